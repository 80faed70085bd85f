#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The fiat currencies a deposit may be typed in, in the order offered, and
// their signs.
class DepositCurrencies : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList fiat READ fiat CONSTANT)
public:
    static DepositCurrencies *create(class QQmlEngine *, class QJSEngine *);

    static const QStringList &fiat();
    static const QHash<QString, QString> &symbols();
    // The sign of a code, empty when the table has none.
    Q_INVOKABLE static QString symbol(const QString &code) { return symbols().value(code); }

private:
    DepositCurrencies() = default;
};
