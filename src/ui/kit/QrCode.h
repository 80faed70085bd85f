#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A QR code of a text (byte mode, error correction level M), black modules on
// white with a quiet zone of four modules, drawn crisp: every module is a
// whole number of pixels, no smoothing. The item's smaller side decides the
// module size; what is left is white margin.
//     QrCode { text: invoice.address; width: 196; height: 196 }
class QrCode : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The symbol was made (false for an empty or too long text).
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)

public:
    static constexpr int quietZone = 4;

    explicit QrCode(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool valid() const { return !m_modules.isNull(); }

    // One pixel per module, quiet zone included; null when no symbol can be
    // made of the text.
    static QImage modules(const QString &text);
    // The symbol at `scale` pixels per module.
    static QImage render(const QString &text, int scale);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    QImage m_modules;
};
