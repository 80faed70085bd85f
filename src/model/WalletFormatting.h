#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// WalletFormat for QML. A binding follows a change of language when it also
// reads the language:
//     text: WalletLocalization.language, WalletFormatting.money(snapshot.balance)
class WalletFormatting : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit WalletFormatting(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString money(qint64 kopecks) const;
    Q_INVOKABLE QString percent(double fraction) const;
    Q_INVOKABLE QString date(double seconds) const;
};
