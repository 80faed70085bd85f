#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The QR code of a payment: the text's UTF-8 bytes in byte mode at level M
// (libqrencode). image() keeps one pixel per module, black on white, no quiet
// zone; the item draws the modules crisp at its size, one cell per module,
// without smoothing (the white card around it is the quiet zone).
class PaymentQrCode : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)

public:
    explicit PaymentQrCode(QQuickItem *parent = nullptr);

    // A null image when the text is empty or cannot be encoded.
    static QImage image(const QString &text);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool valid() const { return !m_image.isNull(); }
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    QImage m_image;
};
