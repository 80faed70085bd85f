// A stand-in for the purchase screens, for tests that kill a process in the
// middle of a purchase. It launches the store as the application does (the
// token from the keychain, "cloudAccount" from the defaults), then buys once
// through the action runner:
//     store-checkout-driver <service base> <route> <fields as a JSON object>
// It prints "payment <operation id>" and exits 0, or "failure <text>" and
// exits 1. Its keychain and defaults are those of the session it runs in.
#include "store/WalletService.h"
#include "features/money/Checkout.h"
#include "store/WalletStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {
void report(const char *word, const QString &text)
{
    std::printf("%s %s\n", word, text.toUtf8().constData());
    std::fflush(stdout);
}

QCoro::Task<void> launchAndBuy(WalletStore *store, QString route, QJsonObject fields)
{
    co_await store->start();
    if (!store->error().isEmpty() || !store->connected()) {
        report("failure", store->error().isEmpty() ? QStringLiteral("not connected") : store->error());
        QCoreApplication::exit(1);
        co_return;
    }
    // The run ends when the store is no longer busy.
    QObject::connect(store, &WalletStore::busyChanged, store, [store] {
        if (store->busy())
            return;
        if (!store->error().isEmpty() || !store->payment()) {
            report("failure", store->error());
            QCoreApplication::exit(1);
        } else {
            report("payment", store->payment()->id);
            QCoreApplication::exit(0);
        }
    });
    store->perform([store, route, fields] { return Checkout::run(store, route, fields); });
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: store-checkout-driver <service base> <route> <fields>\n");
        return 2;
    }
    WalletService::overrideBaseForTests(QString::fromLocal8Bit(argv[1]));
    const QString route = QString::fromLocal8Bit(argv[2]);
    const QJsonObject fields = QJsonDocument::fromJson(argv[3]).object();

    WalletStore store;
    // A hung run must not outlive its test.
    QTimer::singleShot(60000, &app, [] {
        report("failure", QStringLiteral("timed out"));
        QCoreApplication::exit(3);
    });
    launchAndBuy(&store, route, fields);
    return app.exec();
}
