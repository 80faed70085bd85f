/*
 * Builds wallet records purely from an index, with no clock or random source, so the same call
 * gives equal data on every run. The snapshot builder fills its account-wide values with constants
 * and then calls the operation builder once per index. Remainders of that index choose which
 * optional members are set.
 */
#include "SampleState.h"

WalletOperation sampleOperation(int i)
{
    // Both tables are indexed by i % 5, so a kind comes with one fixed status: "deposit" is always
    // PAID, "return" always CRYPTO_CONFIRMING. i must not be negative, since the remainder would
    // then index before the tables.
    static const char *const kinds[] = {"steam", "catalog", "deposit", "subscription", "return"};
    static const char *const statuses[] = {"COMPLETED", "PAYMENT_PENDING", "PAID", "REFUNDED", "CRYPTO_CONFIRMING"};
    WalletOperation o;
    // Zero-padding to 12 digits keeps the id's length fixed and makes it unique per index: i = 7
    // ends in 000000000007.
    o.id = QStringLiteral("3f6d2a9c-5b1e-4c7d-9a08-%1").arg(i, 12, 10, QLatin1Char('0'));
    o.kind = QString::fromLatin1(kinds[i % 5]);
    o.amount = 100000 + i * 137;
    o.fee = o.amount / 20;
    o.total = o.amount + o.fee;
    o.login = QStringLiteral("gabe_newell");
    o.plan = o.kind == QLatin1String("subscription") ? QStringLiteral("ultra") : QString();
    o.status = QString::fromLatin1(statuses[i % 5]);
    o.created = 1700000000.5 + i * 3600;
    o.paymentURL = QStringLiteral("https://securepay.tbank.ru/new/") + o.id;
    // The moduli 7, 3 and 4 here and below differ from the 5 of the kinds, so the optional members
    // fall on different kinds as i grows.
    o.note = i % 7 == 0 ? QStringLiteral("Платёж проверяется банком.") : QString();
    o.source = i % 3 == 0 ? QStringLiteral("wallet") : QStringLiteral("sbp");
    o.mode = QStringLiteral("live");
    o.paidAt = o.created + 30.25;
    o.canCancel = i % 4 == 0;
    if (o.kind == QLatin1String("catalog"))
        o.product = CatalogueProduct{QStringLiteral("PlayStation Plus 12 месяцев"), QStringLiteral("playstation"),
                                     QStringLiteral("TR"), 1};
    if (i % 5 == 4) {
        o.chargeAmount = 1150 + i;
        o.chargeCurrency = QStringLiteral("USD");
        o.crypto = CryptoInvoice{QStringLiteral("usdttrc20"), QStringLiteral("Tether USD"), QStringLiteral("TRON"),
                                 QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"), QStringLiteral("12.345678"),
                                 6, QStringLiteral("waiting")};
    }
    TransactionActivity a{QStringLiteral("credited"), o.created + 300.25, {}};
    for (const char *code : {"requested", "payment", "processing", "credited"})
        a.steps.append({QString::fromLatin1(code), QStringLiteral("done"), o.created + 60});
    o.activity = a;
    return o;
}

WalletSnapshot sampleState(int operationCount)
{
    WalletSnapshot s;
    s.paymentsAvailable = true;
    s.stripeAvailable = true;
    s.cryptoAvailable = true;
    s.walletServiceFeeBps = 100;
    s.mode = QStringLiteral("live");
    s.balance = 1845050;
    s.balanceAvailable = 1545050;
    s.plan = QStringLiteral("lite");
    s.expires = 1800000000;
    s.periodUsed = 250000;
    s.dayUsed = 50000;
    s.notificationSummary = WalletNotificationSummary{3};
    s.cryptoAssets = QList<CryptoAsset>{{QStringLiteral("usdttrc20"), QStringLiteral("Tether USD"), QStringLiteral("TRON"), 6},
                                        {QStringLiteral("btc"), QStringLiteral("Bitcoin"), QStringLiteral("BTC"), 8}};
    s.accounts = {{QStringLiteral("gabe_newell"), QStringLiteral("Основной"), 1, 1690000000},
                  {QStringLiteral("second_login"), QStringLiteral("Второй"), 0, 1690000500}};
    // Index order makes the created times ascend by an hour, oldest first. A count of 0 leaves the
    // list empty.
    for (int i = 0; i < operationCount; ++i)
        s.transactions.append(sampleOperation(i));
    return s;
}
