// The plans page, its subscription checkout and the benefits calculator with
// the real store against the service double: the card states, each way to
// pay, the crypto quote in two presses and every quote that must not be
// ordered, a retried order, and the calculator's amount rule and failures.
#include "FailingWrites.h"
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TaskRunner.h"
#include "TestMain.h"
#include "features/money/Checkout.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/plans/BenefitsViewModel.h"
#include "features/plans/PlansViewModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletCredentials.h"
#include "model/WalletFormat.h"
#include "platform/AppEvents.h"
#include "store/SecureStore.h"
#include "store/WalletNavigation.h"
#include "store/WalletStore.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every asset gets the same name and six decimals, btc included; the tests tell the coins apart by
// code alone.
QJsonObject asset(const QString &code, const QString &network)
{
    return {{u"code"_s, code}, {u"name"_s, u"Tether USD"_s}, {u"network"_s, network}, {u"decimals"_s, 6}};
}

// The text a refused quote leaves in the store's error. It is looked up on each call, so it
// follows the language selected at that moment.
QString mismatch()
{
    return L("Расчёт не соответствует операции. Рассчитайте сумму снова.");
}

// Titles in card order, which the tests rely on by index: 0 is Standard, 1 is Lite, 2 is Ultra.
QStringList titles(const PlansViewModel &vm)
{
    QStringList out;
    for (const QVariant &card : vm.cards())
        out.append(card.toMap()[u"title"_s].toString());
    return out;
}

QList<bool> enabled(const PlansViewModel &vm)
{
    QList<bool> out;
    for (const QVariant &card : vm.cards())
        out.append(card.toMap()[u"enabled"_s].toBool());
    return out;
}

} // namespace

// One rig serves all the tests and is reset before each of them, while the view models live inside
// a single test. A view model may be built before or after signIn(), so it has to follow the
// store's changes and not only read it once.
class PlansJobsTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;

    WalletStore &store() { return m_rig.store(); }

    // Signs "u1" in over a wallet of the double seeded with these members
    // (a new account underneath), with the wall clock at the double's time.
    void signIn(const QJsonObject &members)
    {
        // Tests seed expiry times counted from the machine's current time, such as now plus 17
        // days. The rig's wall clock must agree with it, or a plan meant to be live could look
        // expired.
        m_rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));
        m_rig.signedInAccount();
        m_rig.confirmRun(false); // the account's sheets open only in a confirmed run
        QJsonObject wallet{{u"preset"_s, u"new"_s}};
        // insert() replaces a key that is already there, so a test's members win over the preset.
        for (auto it = members.begin(); it != members.end(); ++it)
            wallet.insert(it.key(), it.value());
        // The seed goes in before the store starts, so what the store first loads is already the
        // seeded wallet.
        m_rig.service.control("POST", u"/__double/seed"_s, {{u"wallet"_s, QJsonObject{{u"u1"_s, wallet}}}});
        QVERIFY(m_rig.startStore());
        store().stop();
        // By default a failed QVERIFY leaves only this helper: the failure is recorded, but the
        // calling test goes on with its next line.
        QVERIFY(store().user());
        // Requests made while starting up are forgotten, so the counts in a test begin with its
        // own presses.
        m_rig.service.clearRequests();
    }

    // Runs the store's action to its end.
    bool finished()
    {
        // qWaitFor keeps the event loop running and gives false on a timeout. When the store is
        // not busy it returns true at once, which is what happens for a press refused before
        // anything is sent.
        const bool done = QTest::qWaitFor([&] { return !store().busy(); }, WalletTestMain::waitMs);
        m_rig.settle();
        return done;
    }

    // Bodies in the order of the requests, including those whose answer was lost or was an error.
    // The size therefore counts attempts, not orders made.
    QList<QJsonObject> bodiesTo(const QString &path)
    {
        QList<QJsonObject> out;
        for (const ServiceDouble::Request &request : m_rig.requestsTo(path))
            out.append(request.json().toObject());
        return out;
    }

    // Lite paid from the balance on vm; the service makes it, and its
    // answer is lost: in doubt.
    void subscribeInDoubt(PlansViewModel &vm)
    {
        vm.choose(u"lite"_s);
        vm.setPayFromWallet(true);
        // Set before the press, because it applies to the next answer on this path.
        m_rig.service.loseNextAnswer(u"/v1/subscriptions"_s, true);
        vm.subscribe();
        QVERIFY(finished());
        // Only the start is compared, so the message may go on after the common text.
        QVERIFY2(store().error().startsWith(Checkout::inDoubtText()), qPrintable(store().error()));
        // Cleared so that a later check of the error sees only what the next press left.
        store().setError(QString());
    }

    // A crypto checkout of Lite over "usdttrc20", before its first press.
    void cryptoCheckout(PlansViewModel &vm)
    {
        // Signing in happens here, so callers pass a view model built while nobody was signed in
        // yet. Two coins are seeded so that a test can switch from one to the other.
        signIn({{u"cryptoAssets"_s, QJsonArray{asset(u"usdttrc20"_s, u"TRON"_s), asset(u"btc"_s, u"Bitcoin"_s)}}});
        vm.choose(u"lite"_s);
        QVERIFY(vm.checkoutOpen());
        vm.setPaymentMethod(u"crypto"_s);
        vm.setPayCurrency(u"usdttrc20"_s);
        // The button's title shows which press comes next: without a quote it calculates, with one
        // it subscribes.
        QCOMPARE(vm.primaryTitle(), L("Рассчитать сумму"));
    }

    void programQuote(const QJsonObject &changes)
    {
        // The base matches a Lite checkout over "usdttrc20" on the points the tests vary: 9900
        // with no fee makes a total of 9900, and it expires 600 seconds ahead. A test changes just
        // what it wants refused.
        QJsonObject quote{{u"id"_s, u"q-1"_s},          {u"kind"_s, u"crypto_subscription"_s}, {u"amount"_s, 9900},
                          {u"total"_s, 9900},           {u"serviceFee"_s, 0},
                          {u"expires"_s, m_rig.clock.wallSeconds() + 600},
                          {u"chargeAmount"_s, 110},     {u"chargeCurrency"_s, u"USD"_s},
                          {u"payCurrency"_s, u"usdttrc20"_s}, {u"estimatedCryptoAmount"_s, u"1.08"_s}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            quote.insert(it.key(), it.value());
        ServiceDouble::Answer answer;
        answer.path = u"/v1/subscription-quote"_s;
        answer.method = u"POST"_s;
        answer.body = QJsonDocument(quote).toJson(QJsonDocument::Compact);
        // One use only: the programmed quote answers a single POST and does not linger for a later
        // press.
        answer.times = 1;
        m_rig.service.program(answer);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_rig.open()); }
    void init() { m_rig.reset(); }

    void standardCustomerCards()
    {
        signIn({});
        PlansViewModel vm;
        QCOMPARE(titles(vm), (QStringList{L("Ваш тариф"), L("Подключить {0}", u"Lite"_s), L("Подключить {0}", u"Ultra"_s)}));
        // The plan the customer already has cannot be pressed; the two paid ones can.
        QCOMPARE(enabled(vm), (QList<bool>{false, true, true}));
        QVERIFY(vm.paymentsAvailable());
        QVERIFY(!vm.showUsage());
        const QVariantMap standard = vm.cards()[0].toMap();
        QCOMPARE(standard[u"priceLine"_s].toString(), L("Бесплатно"));
        // The free card carries -1 here, not 0, so "no amount" stays distinct from a price.
        QCOMPARE(standard[u"approxMinor"_s].toDouble(), -1.0);
        const QVariantMap lite = vm.cards()[1].toMap();
        QVERIFY(lite[u"priceLine"_s].toString().endsWith(L(" / 30 дней")));
        // In Hebrew the price (digits, then its Latin code) is set apart, so
        // the period's "30" does not join its digits ("RUB / 30 99").
        WalletLocalization::instance().select(u"he"_s);
        // The text is taken out and the language switched back before anything is compared. The
        // language is shared by the whole process, and a failed check returns at once, which would
        // leave Hebrew on for the tests that follow.
        const QString hebrew = vm.cards()[1].toMap()[u"priceLine"_s].toString();
        WalletLocalization::instance().select(u"ru"_s);
        // U+2068 opens a directional isolate and U+2069 closes it, so the closing mark has to come
        // right before the slash.
        QCOMPARE(hebrew.first(1), QString(QChar(0x2068)));
        QVERIFY(hebrew.contains(QString(QChar(0x2069)) + u" / 30"_s));
        // Prices are in minor units: 9900 is 99 roubles.
        QCOMPARE(lite[u"approxMinor"_s].toDouble(), 9900.0);
        QVERIFY(vm.cards()[2].toMap()[u"featured"_s].toBool());
    }

    void liteCustomerOverTheLimit()
    {
        const double now = double(QDateTime::currentSecsSinceEpoch());
        // The period's use, 1,250,000, is deliberately above the 1,000,000 limit checked below,
        // and the expiry is 17 days ahead so that Lite counts as live.
        signIn({{u"plan"_s, u"lite"_s}, {u"expires"_s, now + 17 * 86400}, {u"periodUsed"_s, 1'250'000}, {u"dayUsed"_s, 250'000}});
        PlansViewModel vm;
        QCOMPARE(titles(vm), (QStringList{L("По умолчанию"), L("Ваш тариф"), L("Подключить {0}", u"Ultra"_s)}));
        // While Lite runs, Ultra keeps its "connect" title but cannot be pressed.
        QCOMPARE(enabled(vm), (QList<bool>{false, false, false}));
        QVERIFY(vm.showUsage());
        QCOMPARE(vm.usageTotal(), 1'000'000.0);
        // The bar's value is cut to the total, while the text below still names the full
        // 1,250,000.
        QCOMPARE(vm.usageValue(), 1'000'000.0); // the bar is full
        QVERIFY(vm.usageText().contains(u"10 000"_s));
        QVERIFY(vm.usageText().contains(WalletFormat::money(1'250'000)));
        QCOMPARE(vm.usageTitle(), L("Ваш {0} активен", u"Lite"_s));
    }

    void sandboxAndBusy()
    {
        signIn({{u"mode"_s, u"sandbox"_s}, {u"plan"_s, u"ultra"_s}});
        PlansViewModel vm;
        QVERIFY(!vm.paymentsAvailable());
        QVERIFY(!vm.showUsage());
        // With payments unavailable no card can be pressed, whatever plan the wallet names.
        QCOMPARE(enabled(vm), (QList<bool>{false, false, false}));
        QCOMPARE(titles(vm)[0], L("Ваш тариф")); // not live: Standard
    }

    void signedOutOpensSignIn()
    {
        QVERIFY(m_rig.startStore());
        store().stop();
        PlansViewModel vm;
        // The paid cards stay enabled without an account, because the press itself is what leads
        // to signing in.
        QCOMPARE(enabled(vm), (QList<bool>{false, true, true}));
        vm.choose(u"ultra"_s);
        QVERIFY(!vm.checkoutOpen());
        QVERIFY(store().showSignIn());
    }

    void payFromTheBalance()
    {
        signIn({{u"balance"_s, 50000}, {u"balanceAvailable"_s, 50000}});
        PlansViewModel vm;
        vm.choose(u"lite"_s);
        QVERIFY(vm.showWalletSwitch());
        vm.setPayFromWallet(true);
        // Paying from the balance leaves no other method to pick, so the group of methods is
        // hidden.
        QVERIFY(!vm.showMethodGroup());
        QCOMPARE(vm.primaryTitle(), L("Подключить на 30 дней"));
        vm.subscribe();
        QVERIFY(finished());
        QCOMPARE(store().error(), QString());
        const QList<QJsonObject> sent = bodiesTo(u"/v1/subscriptions"_s);
        QCOMPARE(sent.size(), 1);
        QStringList keys = sent[0].keys();
        // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole
        // list also proves that no quoteId or payCurrency is sent for a balance payment.
        QCOMPARE(keys, (QStringList{u"email"_s, u"idempotency"_s, u"method"_s, u"plan"_s}));
        QCOMPARE(sent[0][u"method"_s].toString(), u"wallet"_s);
        QCOMPARE(sent[0][u"plan"_s].toString(), u"lite"_s);
        QVERIFY(!vm.checkoutOpen());
        QCOMPARE(store().snapshot().plan, u"lite"_s);
        // 50000 less the 9900 of Lite.
        QCOMPARE(store().snapshot().balance, 40100);
    }

    // A plan paid from the balance whose answer is lost; the next press of
    // it sends it again, and the service proves it made while the keychain
    // refuses to keep what became of it: the press says that it went
    // through and the checkout closes, and the same plan paid by card is
    // held too, sending nothing. One debit.
    void planProvedMadeWhoseOutcomeCannotBeKeptIsNotOfferedAgain()
    {
        signIn({{u"balance"_s, 50000}, {u"balanceAvailable"_s, 50000}});
        PlansViewModel vm;
        subscribeInDoubt(vm);

        // Wraps the rig's own secrets and refuses writes of this one item, so the earlier record
        // of the doubt can still be read.
        ItemWritesFail refused(m_rig.secrets, u"doubtOutcomes"_s);
        SecureStore::setBackend(&refused);
        // Declared after the failing backend, so it runs before that object is destroyed. The
        // store is never left pointing at a dead backend, even when a check returns early.
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&m_rig.secrets); });
        vm.choose(u"lite"_s);
        vm.setPayFromWallet(true);
        vm.subscribe();
        QVERIFY(finished());
        // The lost request and its repeat.
        QCOMPARE(bodiesTo(u"/v1/subscriptions"_s).size(), 2);
        QCOMPARE(store().error(), Checkout::earlierPlacedText());
        QVERIFY(!vm.checkoutOpen());
        store().setError(QString());

        vm.choose(u"lite"_s);
        // The way to pay changes but the plan does not, and the plan is what holds the order back.
        vm.setPayFromWallet(false);
        vm.setPaymentMethod(u"sbp"_s);
        vm.subscribe();
        QVERIFY(finished());
        // Still two: the card press was answered from what is known locally.
        QCOMPARE(bodiesTo(u"/v1/subscriptions"_s).size(), 2);
        QCOMPARE(store().error(), Checkout::earlierPlacedText());
        QVERIFY(!vm.checkoutOpen());
        QVERIFY(!store().payment());
        QVERIFY(runTask(store().refresh()).succeeded());
        // 50000 less 9900 once; a second debit would leave 30200.
        QCOMPARE(store().snapshot().balance, 40100);
    }

    // A plan paid from the balance whose answer is lost stays in doubt while
    // the service's day goes by unseen: the wall clock set back two hours,
    // then a day asleep while the window is locked (nothing looks at the
    // clock), or set back while the program was closed a day (only the
    // service's own time tells). It is not sent again, whose refusal (the
    // plan runs) would prove nothing: told as of unknown outcome, never as
    // not made. One debit.
    void planInDoubtPastAnUnseenDayIsNotSentAgain_data()
    {
        QTest::addColumn<bool>("relaunch");
        QTest::newRow("locked, set back, asleep") << false;
        QTest::newRow("set back while closed") << true;
    }
    void planInDoubtPastAnUnseenDayIsNotSentAgain()
    {
        QFETCH(bool, relaunch);
        signIn({{u"balance"_s, 50000}, {u"balanceAvailable"_s, 50000}});
        PlansViewModel vm;
        subscribeInDoubt(vm);
        const double day = 24.0 * 3600;
        if (relaunch) {
            m_rig.relaunch();
            new SubmissionsInDoubt(&store());
            // Two hours back and a day on: the wall clock shows only 22 hours gone, less than the
            // day in question, while the service's clock moves the full 24. Only the service's
            // time can reveal that the day is over.
            m_rig.clock.setWall(m_rig.clock.wallSeconds() - 2.0 * 3600 + day);
            m_rig.service.advanceClock(day);
            QVERIFY(m_rig.startStore());
            store().stop();
        } else {
            new SubmissionsInDoubt(&store());
            // Locked before the clocks move and unlocked after, so that nobody notices the change
            // while it happens.
            StoreWriter(store()).setAppLocked(true);
            m_rig.clock.setWall(m_rig.clock.wallSeconds() - 2.0 * 3600);
            m_rig.clock.sleep(day);
            m_rig.service.advanceClock(day);
            StoreWriter(store()).setAppLocked(false);
            // Asked for once the window is unlocked, when the day has already gone by.
            SubmissionsInDoubt::watch(&store());
        }
        m_rig.drive(3000);
        // Just the first request, whose answer was lost; nothing was sent again.
        QCOMPARE(bodiesTo(u"/v1/subscriptions"_s).size(), 1);
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::unknown));
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(runTask(store().refresh()).succeeded());
        // The order had been made after all, which is why the outcome must be told as unknown and
        // not as a failure.
        QCOMPARE(store().snapshot().balance, 40100);
    }

    // The service accepts the subscription, the refresh after it fails: the
    // checkout closes over its payment sheet, and the failed refresh is said
    // apart, never as a failed order.
    void placedWhileTheRefreshFails()
    {
        signIn({{u"balance"_s, 50000}, {u"balanceAvailable"_s, 50000}});
        PlansViewModel vm;
        vm.choose(u"lite"_s);
        vm.setPayFromWallet(true);
        // Programmed after signIn(), so the store's start still gets a working state and only the
        // refresh after the order meets the 503.
        ServiceDouble::Answer down;
        down.path = u"/v1/state"_s;
        down.status = 503;
        down.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
        m_rig.service.program(down);
        vm.subscribe();
        QVERIFY(finished());
        QCOMPARE(bodiesTo(u"/v1/subscriptions"_s).size(), 1);
        // Shows that a refresh was really tried, so the error below comes from it.
        QVERIFY(!m_rig.requestsTo(u"/v1/state"_s).isEmpty());
        QVERIFY(!vm.checkoutOpen());
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->kind, u"subscription"_s);
        QCOMPARE(store().error(), Checkout::refreshFailedText());
    }

    void cardGoesAsSbpWhenStripeIsClosed()
    {
        signIn({{u"stripeAvailable"_s, false}});
        PlansViewModel vm;
        vm.choose(u"ultra"_s);
        vm.setPaymentMethod(u"stripe"_s);
        // The choice of card is kept on the page; the note is what tells the customer that it will
        // go another way.
        QVERIFY(vm.showStripeNote());
        vm.subscribe();
        QVERIFY(finished());
        const QList<QJsonObject> sent = bodiesTo(u"/v1/subscriptions"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0][u"method"_s].toString(), u"sbp"_s);
        QVERIFY(!sent[0].contains(u"payCurrency"_s));
        QVERIFY(store().payment().has_value()); // the payment sheet follows
    }

    void cryptoInTwoPresses()
    {
        PlansViewModel vm;
        cryptoCheckout(vm);
        vm.subscribe();
        QVERIFY(finished());
        QCOMPARE(store().error(), QString());
        const QList<QJsonObject> quotes = bodiesTo(u"/v1/subscription-quote"_s);
        QCOMPARE(quotes.size(), 1);
        // The whole body is compared: asking for a price carries no idempotency key and no method,
        // as it orders nothing.
        QCOMPARE(quotes[0], (QJsonObject{{u"plan"_s, u"lite"_s}, {u"payCurrency"_s, u"usdttrc20"_s}}));
        QVERIFY(bodiesTo(u"/v1/subscriptions"_s).isEmpty());
        QVERIFY(vm.hasQuote());
        // The coin's code is shown in capitals, while the requests keep it in lower case as the
        // service gave it.
        QVERIFY(vm.estimateText().contains(u"USDTTRC20"_s));
        QCOMPARE(vm.primaryTitle(), L("Подключить на 30 дней"));
        // Copied now, because the quote may be gone once the order is placed and the checkout
        // closes.
        const QString quoteId = vm.cryptoQuote()->id;

        vm.subscribe();
        QVERIFY(finished());
        QCOMPARE(store().error(), QString());
        const QList<QJsonObject> orders = bodiesTo(u"/v1/subscriptions"_s);
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0][u"quoteId"_s].toString(), quoteId);
        QCOMPARE(orders[0][u"payCurrency"_s].toString(), u"usdttrc20"_s);
        QCOMPARE(orders[0][u"method"_s].toString(), u"crypto"_s);
        QVERIFY(!vm.checkoutOpen());
        QVERIFY(store().payment().has_value());
        // Reopened, the sheet holds no estimate.
        vm.closeCheckout();
        QVERIFY(!vm.hasQuote());
    }

    void anotherCoinDropsTheQuote()
    {
        PlansViewModel vm;
        cryptoCheckout(vm);
        vm.subscribe();
        QVERIFY(finished());
        QVERIFY(vm.hasQuote());
        // A quote holds for one coin only, so the button must go back to calculating.
        vm.setPayCurrency(u"btc"_s);
        QVERIFY(!vm.hasQuote());
        QCOMPARE(vm.primaryTitle(), L("Рассчитать сумму"));
    }

    void badQuotes_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QJsonObject>("changes");
        // The unchanged quote is priced at 9900, which fits Lite and not Ultra.
        QTest::newRow("Lite's price for Ultra") << u"ultra"_s << QJsonObject{};
        // The total agrees with the fee, 9900 + 1 = 9901, so it is the fee that gets the quote
        // refused and not a sum that does not add up.
        QTest::newRow("a fee") << u"lite"_s << QJsonObject{{u"serviceFee"_s, 1}, {u"total"_s, 9901}};
        // This moment lies in 2001, far behind the wall clock.
        QTest::newRow("expired") << u"lite"_s << QJsonObject{{u"expires"_s, 1'000'000'000.0}};
        QTest::newRow("not USD") << u"lite"_s << QJsonObject{{u"chargeCurrency"_s, u"EUR"_s}};
        // The coin must match letter for letter; the same code in capitals is another coin.
        QTest::newRow("coin in other case") << u"lite"_s << QJsonObject{{u"payCurrency"_s, u"USDTTRC20"_s}};
        QTest::newRow("other kind") << u"lite"_s << QJsonObject{{u"kind"_s, u"wallet_deposit"_s}};
    }

    void badQuotes()
    {
        QFETCH(QString, plan);
        QFETCH(QJsonObject, changes);
        PlansViewModel vm;
        cryptoCheckout(vm);
        // Chosen again after the crypto checkout is set up, so the Ultra row changes the plan
        // while the method and the coin stay.
        vm.choose(plan);
        programQuote(changes);
        vm.subscribe();
        QVERIFY(finished());
        QCOMPARE(store().error(), mismatch());
        QVERIFY(!vm.hasQuote());
        QCOMPARE(bodiesTo(u"/v1/subscription-quote"_s).size(), 1);
        QVERIFY(bodiesTo(u"/v1/subscriptions"_s).isEmpty());
        // The checkout stays open, so the customer can ask for another quote.
        QVERIFY(vm.checkoutOpen());
    }

    // The quote runs out between the presses: it is dropped, never ordered.
    void quoteExpiresBetweenPresses()
    {
        PlansViewModel vm;
        cryptoCheckout(vm);
        vm.subscribe();
        QVERIFY(finished());
        QVERIFY(vm.hasQuote());
        // Only the local clock passes the expiry, by one second; the service's clock stays. The
        // quote must therefore be dropped before anything is sent.
        m_rig.clock.setWall(vm.cryptoQuote()->expires + 1);
        vm.subscribe();
        QVERIFY(finished());
        QCOMPARE(store().error(), mismatch());
        QVERIFY(!vm.hasQuote());
        QVERIFY(bodiesTo(u"/v1/subscriptions"_s).isEmpty());
        QCOMPARE(vm.primaryTitle(), L("Рассчитать сумму"));
    }

    // The service refuses the quote (its clock ran it out): it is dropped.
    void rejectedQuoteIsDropped()
    {
        PlansViewModel vm;
        cryptoCheckout(vm);
        vm.subscribe();
        QVERIFY(finished());
        // The reverse of the test above: the local clock stands still and the service's moves, so
        // the order is sent once and it is the service that says no.
        m_rig.service.advanceClock(601);
        vm.subscribe();
        QVERIFY(finished());
        QCOMPARE(bodiesTo(u"/v1/subscriptions"_s).size(), 1);
        QVERIFY(!store().error().isEmpty());
        QVERIFY(!vm.hasQuote());
        QVERIFY(vm.checkoutOpen());
    }

    // The answer to the order is lost; the retry carries the same key, and
    // the double answers with the same operation: one order exists.
    void retriedOrderKeepsItsKey()
    {
        signIn({});
        PlansViewModel vm;
        vm.choose(u"lite"_s);
        ServiceDouble::Answer lost;
        lost.path = u"/v1/subscriptions"_s;
        lost.method = u"POST"_s;
        lost.hold = true;
        lost.drop = true;
        lost.times = 1;
        m_rig.service.program(lost);
        vm.subscribe();
        QVERIFY(finished());
        // With the answer lost the press ends in an error and the checkout stays open, which is
        // what makes the retry below possible.
        QVERIFY(!store().error().isEmpty());
        QVERIFY(vm.checkoutOpen());
        store().setError(QString());
        vm.subscribe();
        QVERIFY(finished());
        QCOMPARE(store().error(), QString());
        const QList<QJsonObject> sent = bodiesTo(u"/v1/subscriptions"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1][u"idempotency"_s], sent[0][u"idempotency"_s]);
        int subscriptions = 0;
        // The comparison adds 1 for a subscription and 0 for any other operation.
        for (const WalletOperation &operation : store().snapshot().transactions)
            subscriptions += operation.kind == u"subscription"_s;
        QCOMPARE(subscriptions, 1);
        QVERIFY(!vm.checkoutOpen());
    }

    void lockClosesTheCheckout()
    {
        signIn({});
        PlansViewModel vm;
        vm.choose(u"lite"_s);
        vm.setPaymentMethod(u"stripe"_s);
        QVERIFY(vm.checkoutOpen());
        AppEvents::instance().postAppLocked();
        // Checked before the event loop runs again: the checkout must close within the lock event
        // itself. The second check, after settling, shows that nothing reopens it.
        QVERIFY(!vm.checkoutOpen());
        m_rig.settle();
        QVERIFY(!vm.checkoutOpen());
        QCOMPARE(vm.paymentMethod(), u"stripe"_s); // the page state stays
    }

    // Another account, or none, finds no checkout of the last one open and
    // no crypto quote held; the same account's new details keep both.
    void checkoutStartsOverForAnotherAccount_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another account") << u"another"_s << false;
        QTest::newRow("signed out") << u"signOut"_s << false;
        QTest::newRow("same account, new name") << u"details"_s << true;
    }
    void checkoutStartsOverForAnotherAccount()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        PlansViewModel vm;
        cryptoCheckout(vm);
        vm.subscribe();
        QVERIFY(finished());
        // Both things that may have to go, the open checkout and the held quote, must exist before
        // the account changes.
        QVERIFY(vm.hasQuote());

        if (change == u"another"_s) {
            const WalletCredentials boris = m_rig.anotherAccount();
            // The task is held here while drive() runs the event loop for it; only then can its
            // success be checked.
            Pending<void> accepted(store().acceptCredentials(boris));
            m_rig.drive(2000);
            QVERIFY(accepted.succeeded());
        } else if (change == u"signOut"_s) {
            store().signOutAction();
            QVERIFY(m_rig.driveWhileBusy());
            QVERIFY(!store().user());
        } else {
            // A copy with only the name changed, so it is still the same account for the page.
            WalletUser renamed = *store().user();
            renamed.name = u"Анна Петрова"_s;
            StoreWriter(store()).setUser(renamed);
        }
        QCOMPARE(vm.checkoutOpen(), kept);
        // Starting over puts all of it back: no plan, no quote, the method "sbp" and no coin.
        QCOMPARE(vm.selected(), kept ? u"lite"_s : QString());
        QCOMPARE(vm.hasQuote(), kept);
        QCOMPARE(vm.paymentMethod(), kept ? u"crypto"_s : u"sbp"_s);
        QCOMPARE(vm.payCurrency(), kept ? u"usdttrc20"_s : QString());
    }

    // --- the benefits calculator -------------------------------------------

    void benefitsFirstPress()
    {
        signIn({});
        BenefitsViewModel vm;
        vm.calculate();
        QVERIFY(finished());
        const QList<QJsonObject> sent = bodiesTo(u"/v1/benefits"_s);
        QCOMPARE(sent.size(), 1);
        // Nothing was typed, so these are the defaults: 10,000 roubles, sent as 1,000,000 minor
        // units, by "sbp".
        QCOMPARE(sent[0], (QJsonObject{{u"amount"_s, 1'000'000}, {u"method"_s, u"sbp"_s}}));
        QCOMPARE(vm.rows().size(), 3);
        const QVariantMap standard = vm.rows()[0].toMap();
        QCOMPARE(standard[u"title"_s].toString(), L("Стандарт"));
        QCOMPARE(vm.rows()[2].toMap()[u"title"_s].toString(), u"Ultra"_s);
        QVERIFY(!vm.calculating());
        QVERIFY(vm.canCalculate());
    }

    // The rule is 100 to 15,000 roubles with both ends allowed, sent times 100. The rows 99,99 and
    // 15000,01 miss the ends by one kopeck. "1e4" would be 10,000 and within range, so it is
    // refused for the way it is written.
    void benefitsAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("sent"); // 0: refused before sending
        QTest::newRow("100") << u"100"_s << qint64(10'000);
        QTest::newRow("15000") << u"15000"_s << qint64(1'500'000);
        QTest::newRow("99,99") << u"99,99"_s << qint64(0);
        QTest::newRow("0") << u"0"_s << qint64(0);
        QTest::newRow("15000,01") << u"15000,01"_s << qint64(0);
        QTest::newRow("1e4") << u"1e4"_s << qint64(0);
        QTest::newRow("negative") << u"-500"_s << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
    }

    void benefitsAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, sent);
        signIn({});
        BenefitsViewModel vm;
        vm.setAmount(typed);
        vm.calculate();
        // A refused amount never makes the store busy, so this returns at once for those rows.
        QVERIFY(finished());
        const QList<QJsonObject> bodies = bodiesTo(u"/v1/benefits"_s);
        if (sent == 0) {
            QVERIFY(bodies.isEmpty());
            QCOMPARE(store().error(), Lraw("Введите сумму от 100 до 15 000 ₽."));
        } else {
            QCOMPARE(bodies.size(), 1);
            QCOMPARE(bodies[0][u"amount"_s].toInteger(), sent);
        }
        // A refusal must not leave the button disabled, or the amount could not be corrected and
        // tried again.
        QVERIFY(vm.canCalculate());
    }

    void benefitsFailureKeepsRows()
    {
        signIn({{u"plan"_s, u"lite"_s}, {u"expires"_s, double(QDateTime::currentSecsSinceEpoch()) + 86400}});
        BenefitsViewModel vm;
        vm.setMethod(u"card"_s);
        vm.calculate();
        QVERIFY(finished());
        // Rows from a successful answer come first, so that there is something for the failure
        // below to keep.
        QCOMPARE(vm.rows().size(), 3);
        QVERIFY(!vm.rows()[2].toMap()[u"available"_s].toBool()); // Ultra waits for the period's end
        QVERIFY(vm.rows()[1].toMap()[u"available"_s].toBool());

        ServiceDouble::Answer failure;
        failure.path = u"/v1/benefits"_s;
        failure.status = 500;
        failure.body = R"({"error":"Сервис недоступен","code":"internal"})";
        failure.times = 1;
        m_rig.service.program(failure);
        vm.calculate();
        QVERIFY(finished());
        QVERIFY(!store().error().isEmpty());
        // An error leaves the earlier rows in view.
        QCOMPARE(vm.rows().size(), 3);
        QVERIFY(!vm.calculating());
        QVERIFY(vm.canCalculate());

        ServiceDouble::Answer none;
        none.path = u"/v1/benefits"_s;
        // A successful answer that holds nothing is not a failure: it clears the rows where the
        // 500 above kept them.
        none.body = "null";
        none.times = 1;
        m_rig.service.program(none);
        vm.calculate();
        QVERIFY(finished());
        QVERIFY(vm.rows().isEmpty());
    }

    // A press while another action runs is ignored by the store, and leaves
    // the button as it was.
    void benefitsIgnoredPressLeavesNoTrace()
    {
        signIn({});
        BenefitsViewModel vm;
        bool release = false;
        // Keeps the store busy for as long as the test needs. The sleeps hand control back to the
        // event loop, and the flag is read by reference, so the action has to end before this test
        // returns.
        store().perform([&release]() -> QCoro::Task<void> {
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        });
        QVERIFY(store().busy());
        QVERIFY(!vm.canCalculate());
        vm.calculate();
        // Released only after the press, so the press surely met a busy store.
        release = true;
        QVERIFY(finished());
        QVERIFY(!vm.calculating());
        QVERIFY(vm.canCalculate());
        // The press was dropped and not queued: nothing is sent even after the store is free
        // again.
        QVERIFY(bodiesTo(u"/v1/benefits"_s).isEmpty());
    }
};

WALLET_TEST_MAIN(PlansJobsTest)
#include "tst_plansjobs.moc"
