#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The rule of CryptoAssetPicker for QML: the selection it settles on when it
// comes on screen.
class CryptoAssetChoices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit CryptoAssetChoices(QObject *parent = nullptr) : QObject(parent) {}
    // selection when a choice has that id, else the first choice's id, else "".
    Q_INVOKABLE static QString settled(const QVariantList &choices, const QString &selection);
};
