#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Biometric unlock of a locked session. This platform offers no biometric
// prompt the application can use, so the switch reports it unavailable and no
// PIN is ever kept on this computer.
class WalletAppLock
{
public:
    // The name of the biometry ("Face ID", "Touch ID"); none here.
    static std::optional<QString> biometryName();
    // Whether the biometric switch may be offered at all.
    static bool biometricAvailable() { return biometryName().has_value(); }
    // The biometric prompt; without biometry it always answers false.
    static QCoro::Task<bool> authenticate(QString reason);
    // Would keep the PIN for the biometric prompt; without biometry it keeps
    // nothing, whatever "wallet.appLock.biometric" says.
    static void remember(const QString &code, const std::optional<QString> &owner);
};
