#include "SignedInCustomer.h"

#include "ServiceDouble.h"

#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/WalletRunContext.h"

#include <QJsonArray>
#include <QJsonObject>

void seedSignedInCustomer(ServiceDouble &service, MemorySecretBackend &secrets, const SeededCustomer &customer)
{
    QJsonObject account{{QStringLiteral("id"), customer.id},
                        {QStringLiteral("name"), customer.name},
                        {QStringLiteral("email"), customer.email},
                        {QStringLiteral("token"), customer.token}};
    if (customer.pin)
        account.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("pin"), *customer.pin}});
    service.control("POST", QStringLiteral("/__double/seed"), QJsonObject{{QStringLiteral("accounts"), QJsonArray{account}}});
    if (customer.confirmRun)
        service.control("POST", QStringLiteral("/__double/runs/confirm"),
                        QJsonObject{{QStringLiteral("account"), customer.id},
                                    {QStringLiteral("runId"), WalletRunContext::current()->id},
                                    {QStringLiteral("byPin"), false}});
    secrets.items.insert(QStringLiteral("cloud"), customer.token.toUtf8());
    UserDefaults::standard().setValue(QStringLiteral("cloudAccount"), true);
}
