// A stand-in for the purchase screens, for tests that kill a process in the
// middle of a purchase. It launches the store as the application does (the
// token from the keychain, "cloudAccount" from the defaults), confirms the
// launch at the double when it asks for it (the purchase screens are reached
// only in a confirmed run; a customer would type a one-time code), then buys
// once through the action runner:
//     store-checkout-driver <service base> <route> <fields as a JSON object>
// It prints "payment <operation id>" and exits 0, or "failure <text>" and
// exits 1. Its keychain and defaults are those of the session it runs in.
#include "store/WalletService.h"
#include "features/money/Checkout.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cstdio>

namespace {
void report(const char *word, const QString &text)
{
    std::printf("%s %s\n", word, text.toUtf8().constData());
    std::fflush(stdout);
}

QNetworkRequest confirmRequest(const QString &base)
{
    QNetworkRequest request(QUrl(base + QStringLiteral("/__double/runs/confirm")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    return request;
}

QByteArray confirmBody(const QString &account)
{
    const QJsonObject body{{QStringLiteral("account"), account},
                           {QStringLiteral("runId"), WalletRunContext::current()->id},
                           {QStringLiteral("byPin"), false}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// This launch confirmed at the double, and the store told so.
QCoro::Task<void> confirmLaunch(WalletStore *store, QString base)
{
    if (!store->needsRunConfirmation() || !store->user() || !WalletRunContext::current())
        co_return;
    const QNetworkRequest request = confirmRequest(base);
    const QByteArray body = confirmBody(store->user()->id);
    QNetworkReply *reply = store->session()->post(request, body);
    co_await reply;
    reply->deleteLater();
    co_await store->refresh();
}

// The purchase as the store's action runner takes it.
QCoro::Task<void> buy(WalletStore *store, QString route, QJsonObject fields)
{
    co_await Checkout::run(store, std::move(route), std::move(fields));
}

QCoro::Task<void> launchAndBuy(WalletStore *store, QString base, QString route, QJsonObject fields)
{
    co_await store->start();
    try {
        co_await confirmLaunch(store, base);
    } catch (...) {
        report("failure", QStringLiteral("the launch could not be confirmed"));
        QCoreApplication::exit(1);
        co_return;
    }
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
    store->perform([store, route, fields] { return buy(store, route, fields); });
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: store-checkout-driver <service base> <route> <fields>\n");
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);
    WalletService::overrideBaseForTests(base);
    const QString route = QString::fromLocal8Bit(argv[2]);
    const QJsonObject fields = QJsonDocument::fromJson(argv[3]).object();

    WalletStore store;
    // A hung run must not outlive its test.
    QTimer::singleShot(60000, &app, [] {
        report("failure", QStringLiteral("timed out"));
        QCoreApplication::exit(3);
    });
    launchAndBuy(&store, base, route, fields);
    return app.exec();
}
