#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The shared holder of the interface language, for C++ and QML.
// QML reads texts through the L singleton: L.t("Выберите язык").
class WalletLocalization : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
public:
    static WalletLocalization &instance();
    static WalletLocalization *create(class QQmlEngine *, class QJSEngine *);

    QString language() const { return m_language; }

    // The lookup for QML; arguments are turned into text.
    Q_INVOKABLE QString text(const QString &key, const QVariantList &arguments = {}) const;

Q_SIGNALS:
    void languageChanged();

private:
    WalletLocalization() = default;
    QString m_language = QStringLiteral("ru");
};
