/*
 * Seeds the service double, the keychain item and the defaults with one matching customer, then
 * builds a store over them and waits for its dashboard. The seeding comes before the store starts,
 * so that the start finds a session to restore. The waits follow the launch in order: the store's
 * start, then the dashboard taking input, then the launch screen going.
 */
#include "SignedInCustomer.h"

#include "ServiceDouble.h"
#include "WindowFixture.h"

#include "localization/WalletLocalization.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"
#include "ui/tour/WalletTour.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

void seedSignedInCustomer(ServiceDouble &service, MemorySecretBackend &secrets, const SeededCustomer &customer)
{
    QJsonObject account{{QStringLiteral("id"), customer.id},
                        {QStringLiteral("name"), customer.name},
                        {QStringLiteral("email"), customer.email},
                        {QStringLiteral("token"), customer.token}};
    // Without a PIN the account carries no "data" member at all, rather than an empty one.
    if (customer.pin)
        account.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("pin"), *customer.pin}});
    service.control("POST", QStringLiteral("/__double/seed"), QJsonObject{{QStringLiteral("accounts"), QJsonArray{account}}});
    // The confirmation names the run that is current at this moment, so it counts for that run id
    // alone.
    if (customer.confirmRun)
        service.control("POST", QStringLiteral("/__double/runs/confirm"),
                        QJsonObject{{QStringLiteral("account"), customer.id},
                                    {QStringLiteral("runId"), WalletRunContext::current()->id},
                                    {QStringLiteral("byPin"), false}});
    secrets.items.insert(QStringLiteral("cloud"), customer.token.toUtf8());
    UserDefaults::standard().setValue(QStringLiteral("cloudAccount"), true);
}

bool openSignedInDashboard(ServiceDouble &service, MemorySecretBackend &secrets, WindowFixture &ui,
                           std::unique_ptr<WalletStore> &store, const QString &language)
{
    WalletLocalization::instance().select(language);
    SeededCustomer anna;
    anna.pin = QStringLiteral("2580"); // no PIN offer
    seedSignedInCustomer(service, secrets, anna);
    UserDefaults::standard().setValue(WalletTour::key(anna.id), true); // no tour

    store = std::make_unique<WalletStore>();
    // A false return from here on leaves the new store with the caller, who still owns it.
    if (!ui.load(QUrl(QStringLiteral("qrc:/qt/qml/Wallet/ui/shell/Main.qml"))))
        return false;
    store->startInBackground();
    if (!QTest::qWaitFor([&] { return !store->isStarting(); }, WalletTestMain::waitMs)) {
        qWarning("the store did not start");
        return false;
    }
    QQuickItem *root = ui.find(QStringLiteral("rootView"));
    QObject *model = root ? root->property("model").value<QObject *>() : nullptr;
    // A missing root or model ends here at once, before the wait could use a null pointer.
    if (!model || !QTest::qWaitFor([model] { return model->property("dashboardInteractive").toBool(); }, WalletTestMain::waitMs)) {
        qWarning("the dashboard never took input");
        return false;
    }
    // Looks the item up afresh on each poll, since a pointer kept from an earlier look could
    // dangle once the screen is destroyed.
    if (!QTest::qWaitFor([&] { return !ui.find(QStringLiteral("launchScreen")); }, WalletTestMain::waitMs)) {
        qWarning("the launch screen stayed");
        return false;
    }
    return true;
}
