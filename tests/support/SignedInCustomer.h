#pragma once

#include <QString>

#include <memory>
#include <optional>

class MemorySecretBackend;
class ServiceDouble;
class WalletStore;
class WindowFixture;

struct SeededCustomer {
    QString id = QStringLiteral("u1");
    QString name = QStringLiteral("Анна Соколова");
    QString email = QStringLiteral("anna@example.com");
    QString token = QStringLiteral("token-1");
    std::optional<QString> pin{};
    bool confirmRun = true; // this process's run confirmed on the double
};

// A session as the next start restores it: the customer seeded on the
// double, the token in the keychain's "cloud" item and "cloudAccount" set.
void seedSignedInCustomer(ServiceDouble &service, MemorySecretBackend &secrets, const SeededCustomer &customer = {});

// The main window on a signed-in customer's dashboard in language: the
// customer seeded with a PIN (no PIN offer) and the tour seen, Main.qml loaded
// in ui and a new store started into store. True once the dashboard takes
// input and the launch screen is gone; a failure says what on the log.
bool openSignedInDashboard(ServiceDouble &service, MemorySecretBackend &secrets, WindowFixture &ui,
                           std::unique_ptr<WalletStore> &store, const QString &language);
