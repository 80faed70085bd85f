#pragma once

#include <QString>

#include <optional>

class MemorySecretBackend;
class ServiceDouble;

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
