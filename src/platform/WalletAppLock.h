#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

// Biometric unlock of a locked session. This platform offers no biometric
// prompt the application can use, so the switch reports it unavailable and no
// PIN is ever kept on this computer. QML reads the singleton "WalletAppLock"
// (biometricAvailable false, biometryName empty) to show the switch off and
// disabled.
class WalletAppLock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool biometricAvailable READ biometricAvailable CONSTANT)
    Q_PROPERTY(QString biometryName READ biometryNameText CONSTANT)
public:
    static WalletAppLock *create(QQmlEngine *, QJSEngine *);

    // The name of the biometry ("Face ID", "Touch ID"); none here.
    static std::optional<QString> biometryName();
    static QString biometryNameText() { return biometryName().value_or(QString()); }
    // Whether the biometric switch may be offered at all.
    static bool biometricAvailable() { return biometryName().has_value(); }
    // The biometric prompt; without biometry it always answers false.
    static QCoro::Task<bool> authenticate(QString reason);
    // Would keep the PIN for the biometric prompt; without biometry it keeps
    // nothing, whatever "wallet.appLock.biometric" says.
    static void remember(const QString &code, const std::optional<QString> &owner);

private:
    WalletAppLock() = default;
};
