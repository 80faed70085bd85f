/*
 * Pins down the rules of a top-up from choosing a login and an amount, through fees and limits, to
 * the stages, notes and QR code of the payment. Money is passed as whole minor units, so 100000 is
 * 1,000 roubles, and the current time is an argument in seconds, so no slot waits for a clock.
 * Operations come from one small builder and are then changed field by field. Russian is selected
 * first because some expected texts are literals, while others go through L.
 */
#include "QrDecode.h"
#include "TestMain.h"
#include "features/steam/PaymentQrCode.h"
#include "features/steam/PaymentRules.h"
#include "features/steam/SteamLoginsModel.h"
#include "features/steam/SteamTopUpRules.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletSnapshot.h"

#include <QTest>


#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// The rules of the Steam page, the login picker and the payment sheet, in
// tables, and the QR code read back.
namespace {
// Builds an operation with no payment time, charge or queue flags, so each test sets only what its
// rule looks at. The total exceeds the amount by 3900, which is 390 basis points of 100000.
WalletOperation steamOperation(const QString &status)
{
    WalletOperation op;
    op.id = u"op-1"_s;
    op.kind = u"steam"_s;
    op.status = status;
    op.mode = u"live"_s;
    op.total = 103900;
    op.amount = 100000;
    return op;
}

SteamAccount account(const QString &login, const QString &name)
{
    SteamAccount out;
    out.login = login;
    out.name = name;
    return out;
}

} // namespace

class SteamRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { WalletLocalization::instance().select(u"ru"_s); }

    void fee_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("first");
        // Basis points are hundredths of a percent: 790 is shown as 7.9 %.
        QTest::addColumn<int>("bps");
        QTest::addColumn<QString>("text");
        QTest::newRow("card, first") << u"card"_s << u"standard"_s << true << 790 << u"7,9 %"_s;
        // Being first changes the wording, not the rate: feeBps is not told about it and still
        // gives 390. The card row above keeps its plain percentage even for a first top-up.
        QTest::newRow("sbp, first") << u"sbp"_s << u"standard"_s << true << 390 << u"от 0%"_s;
        QTest::newRow("sbp, ultra") << u"sbp"_s << u"ultra"_s << false << 0 << u"0 %"_s;
        QTest::newRow("wallet, lite") << u"wallet"_s << u"lite"_s << false << 190 << u"1,9 %"_s;
        // An unknown plan is charged at the standard rate for the method, so a new plan name from
        // the service does not produce a zero fee.
        QTest::newRow("unknown plan") << u"sbp"_s << u"gold"_s << false << 390 << u"3,9 %"_s;
    }
    void fee()
    {
        QFETCH(QString, method);
        QFETCH(QString, plan);
        QFETCH(bool, first);
        QFETCH(int, bps);
        QFETCH(QString, text);
        QCOMPARE(SteamTopUpRules::feeBps(method, plan), bps);
        // ICU may put a no-break space before the sign.
        QCOMPARE(SteamTopUpRules::feeText(method, plan, first).replace(QChar(0xA0), u' ').replace(QChar(0x202F), u' '), text);
        // The explanation depends on the first top-up alone, not on the method or the plan.
        QCOMPARE(SteamTopUpRules::feeExplanation(first),
                 first ? L("Первое пополнение до 1 000 ₽ через СБП или Dodazu — без комиссии.")
                       : L("Точная комиссия рассчитывается по вашему тарифу, сумме и остаткам лимита."));
    }

    void amountLimits_data()
    {
        QTest::addColumn<std::optional<qint64>>("rub");
        // With no maximum given, a limit of 15,000 roubles applies. Both ends of the range are
        // accepted, and one kopeck beyond either is refused.
        QTest::addColumn<std::optional<qint64>>("maximum");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("99.99") << std::optional<qint64>(9999) << std::optional<qint64>() << false;
        QTest::newRow("100") << std::optional<qint64>(10000) << std::optional<qint64>() << true;
        QTest::newRow("15 000 by default") << std::optional<qint64>(1500000) << std::optional<qint64>() << true;
        QTest::newRow("15 000.01") << std::optional<qint64>(1500001) << std::optional<qint64>() << false;
        QTest::newRow("123.45 of 12345") << std::optional<qint64>(12345) << std::optional<qint64>(12345) << true;
        QTest::newRow("123.46 of 12345") << std::optional<qint64>(12346) << std::optional<qint64>(12345) << false;
        // A maximum below the minimum does not lower the minimum: 50 roubles equals the maximum
        // here, yet no amount can pass.
        QTest::newRow("no valid amount under 100") << std::optional<qint64>(5000) << std::optional<qint64>(5000) << false;
        QTest::newRow("unreadable") << std::optional<qint64>() << std::optional<qint64>() << false;
    }
    void amountLimits()
    {
        QFETCH(std::optional<qint64>, rub);
        QFETCH(std::optional<qint64>, maximum);
        QFETCH(bool, accepted);
        const auto checked = SteamTopUpRules::checkedAmount(BalanceCurrency::rub, BalanceCurrency::rub, rub, maximum);
        // A result carries either an amount in minor or a text in failure, so callers test minor
        // first.
        QCOMPARE(checked.minor.has_value(), accepted);
        if (!accepted)
            QCOMPARE(checked.failure, L("Проверьте сумму и допустимый лимит пополнения."));
    }

    void amountInAnUnusableCurrency()
    {
        // The amount of 1,000 roubles is within the limits, so it is the differing currencies that
        // refuse it, with the message about the rate instead of the one about limits.
        const auto checked = SteamTopUpRules::checkedAmount(BalanceCurrency::usd, BalanceCurrency::rub, 100000, {});
        QVERIFY(!checked.minor);
        QCOMPARE(checked.failure, L("Курс недоступен. Суммы показаны в RUB."));
    }

    void placeholderAndChips()
    {
        QCOMPARE(SteamTopUpRules::amountPlaceholder(BalanceCurrency::rub, {}), u"100–15000"_s);
        // The maximum of 123.45 is cut down to whole roubles. Rounding up would suggest 124, which
        // the limit refuses.
        QCOMPARE(SteamTopUpRules::amountPlaceholder(BalanceCurrency::rub, 12345), u"100–123"_s);
        QCOMPARE(SteamTopUpRules::amountPlaceholder(BalanceCurrency::usd, 12345), QString());
        // Chips take whole units of the currency, unlike the amounts elsewhere, which are in minor
        // units.
        QCOMPARE(SteamTopUpRules::chipLabel(500, BalanceCurrency::rub), u"500 ₽"_s);
        QCOMPARE(SteamTopUpRules::chipLabel(10, BalanceCurrency::usd), u"10 USD"_s);
    }

    void resolveLogin_data()
    {
        // The order of choice is a requested login that is saved, then a current one that is not
        // empty, then the first saved login, then nothing.
        QTest::addColumn<std::optional<QString>>("requested");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("result");
        const QStringList saved{u"alpha"_s, u"beta"_s};
        QTest::newRow("saved request wins") << std::optional<QString>(u"beta"_s) << u"alpha"_s << saved << u"beta"_s;
        QTest::newRow("unsaved request ignored") << std::optional<QString>(u"gamma"_s) << u"alpha"_s << saved << u"alpha"_s;
        // The current login need not be saved, so a name the user is typing is not replaced. A
        // requested login has to be saved.
        QTest::newRow("unsaved current stays") << std::optional<QString>() << u"typed"_s << saved << u"typed"_s;
        // The test is for an empty string, not a blank one: a single space counts as input and
        // keeps the field from being overwritten.
        QTest::newRow("spaces are not empty") << std::optional<QString>() << u" "_s << saved << u" "_s;
        QTest::newRow("empty takes the first") << std::optional<QString>() << QString() << saved << u"alpha"_s;
        QTest::newRow("nothing saved") << std::optional<QString>(u"alpha"_s) << QString() << QStringList() << QString();
    }
    void resolveLogin()
    {
        QFETCH(std::optional<QString>, requested);
        QFETCH(QString, current);
        QFETCH(QStringList, accounts);
        QFETCH(QString, result);
        QCOMPARE(SteamLoginSelection::resolve(requested, current, accounts), result);
    }

    void pickerSearch()
    {
        // Two of the logins differ only in letter case, to show that the search treats them alike
        // but still returns both.
        const QList<SteamAccount> saved{account(u"Gamer"_s, u"Мой Steam"_s), account(u"gamer"_s, u"Брат"_s),
                                        account(u"other"_s, u"Сестра"_s)};
        // The search text is trimmed first, line breaks included, and an empty search matches
        // every account.
        QCOMPARE(SteamLoginSelection::matches(saved, u" \n "_s).size(), 3);
        QCOMPARE(SteamLoginSelection::matches(saved, u"  GAMER "_s).size(), 2);
        // The match is on the account's name, not its login. Calling value(0) on an empty list
        // gives a default account, so a failed search fails the comparison without reading past
        // the end.
        QCOMPARE(SteamLoginSelection::matches(saved, u"брат"_s).value(0).login, u"gamer"_s);
        QVERIFY(SteamLoginSelection::matches(saved, u"zzz"_s).isEmpty());
        // The heights fit 88 per row held between 90 and 320: two rows take 176 and three take
        // 264, while four would need 352 and are cut to 320. An empty list keeps the height of one
        // row.
        for (const auto &[count, height] : QList<std::pair<int, int>>{{0, 90}, {1, 90}, {2, 176}, {3, 264}, {4, 320}, {9, 320}})
            QCOMPARE(SteamLoginSelection::listHeight(count), height);
    }

    void blankLogins()
    {
        QVERIFY(SteamLoginsModel::blankLogin(QString()));
        QVERIFY(SteamLoginsModel::blankLogin(u" \t "_s));
        // Only spaces and tabs count as blank; a line break is kept.
        QVERIFY(!SteamLoginsModel::blankLogin(u"\n"_s));
        QVERIFY(!SteamLoginsModel::blankLogin(u" Бро "_s));
    }

    void stages_data()
    {
        QTest::addColumn<QString>("status");
        // Number of stages already passed, from 0 to 4. A finished order goes to 4 and leaves no
        // stage open.
        QTest::addColumn<int>("reached");
        QTest::newRow("pending") << u"PAYMENT_PENDING"_s << 0;
        QTest::newRow("creating") << u"PAYMENT_CREATING"_s << 0;
        QTest::newRow("paid") << u"PAID"_s << 1;
        QTest::newRow("submitting") << u"SUBMITTING"_s << 2;
        QTest::newRow("processing") << u"TOPUP_PROCESSING"_s << 2;
        QTest::newRow("completed") << u"COMPLETED"_s << 4;
        // Status names are case-sensitive. An unknown one falls back to the start, so progress is
        // never claimed on a status that was not understood.
        QTest::newRow("unknown") << u"paid"_s << 0;
    }
    void stages()
    {
        QFETCH(QString, status);
        QFETCH(int, reached);
        QCOMPARE(PaymentRules::stageReached(status), reached);
        // Exactly one of the four stages is marked current until the order is complete, and then
        // none is. Each comparison adds 0 or 1 to the count.
        int current = 0;
        for (int i = 0; i < 4; ++i)
            current += PaymentRules::stageLook(i, reached) == PaymentRules::StageLook::Current;
        QCOMPARE(current, reached == 4 ? 0 : 1);
    }

    void stepsKeepEveryRowInOrder()
    {
        // A code that repeats is drawn twice, in the service's order.
        TransactionActivity activity;
        activity.code = u"verification"_s;
        activity.updatedAt = 1.8e9;
        // Each step is a code, a state and an optional time. The fourth has both an unknown code
        // and an unknown state, to exercise the fallbacks.
        activity.steps = {{u"payment"_s, u"done"_s, 1.8e9}, {u"verification"_s, u"failed"_s, std::nullopt},
                          {u"verification"_s, u"current"_s, std::nullopt}, {u"mystery"_s, u"odd"_s, std::nullopt},
                          {u"queued"_s, u"waiting"_s, std::nullopt}, {u"payment"_s, u"review"_s, std::nullopt}};
        const QList<PaymentRules::StepRow> rows = PaymentRules::stepRows(activity);
        using Tone = PaymentRules::StepRow::Tone;
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0].title, L("Подтверждение оплаты"));
        QCOMPARE(rows[0].symbolTone, Tone::Green);
        // The finished step has a time and so gets a note. The failed one below has none, and its
        // note stays empty.
        QVERIFY(!rows[0].note.isEmpty());
        QCOMPARE(rows[1].title, L("Проверка зачисления"));
        QCOMPARE(rows[1].titleTone, Tone::Red);
        QCOMPARE(rows[1].note, QString());
        QCOMPARE(rows[2].title, L("Проверка зачисления"));
        QCOMPARE(rows[2].note, L("В обработке"));
        QCOMPARE(rows[2].noteTone, Tone::Blue);
        // An unknown step is kept with a general title and a plain circle. Dropping it would shift
        // the rows that follow and hide that something happened.
        QCOMPARE(rows[3].title, L("В обработке"));
        QCOMPARE(rows[3].symbol, u"circle"_s);
        QCOMPARE(rows[3].symbolTone, Tone::Blue);
        QCOMPARE(rows[3].note, QString());
        QCOMPARE(rows[4].symbolTone, Tone::Muted);
        QCOMPARE(rows[5].symbol, u"exclamationmark.circle"_s);
        QCOMPARE(PaymentRules::activityMessage(u"restored"_s), L("Возврат не выполнен. Средства восстановлены в Dodazu."));
        // A code that is not recognised, here one with a capital letter, gives the general
        // processing text and not an empty line.
        QCOMPARE(PaymentRules::activityMessage(u"Credited"_s), L("В обработке"));
    }

    void queueClock_data()
    {
        // The countdown runs 600 seconds from the payment. A missing, zero, negative or non-finite
        // time gives no countdown at all, which is different from a countdown that has reached 0.
        QTest::addColumn<std::optional<double>>("paidAt");
        QTest::addColumn<double>("now");
        QTest::addColumn<std::optional<int>>("left");
        const double now = 1.8e9;
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("absent") << std::optional<double>() << now << std::optional<int>();
        QTest::newRow("zero") << std::optional<double>(0) << now << std::optional<int>();
        QTest::newRow("negative") << std::optional<double>(-5) << now << std::optional<int>();
        QTest::newRow("nan") << std::optional<double>(std::nan("")) << now << std::optional<int>();
        // The current time is checked as well: converting an infinite difference to an integer
        // would be undefined.
        QTest::newRow("now infinite") << std::optional<double>(now) << inf << std::optional<int>();
        QTest::newRow("just paid") << std::optional<double>(now) << now << std::optional<int>(600);
        // Part seconds round up: 599.8 left shows as 600, and 0.5 left in the next row as 1. Zero
        // therefore appears only when the time has really run out.
        QTest::newRow("0.2 s ago") << std::optional<double>(now - 0.2) << now << std::optional<int>(600);
        QTest::newRow("599.5 s ago") << std::optional<double>(now - 599.5) << now << std::optional<int>(1);
        QTest::newRow("ten minutes ago") << std::optional<double>(now - 600) << now << std::optional<int>(0);
        // A payment time ahead of the local clock would give 1500 seconds. The result is capped at
        // 600, so clock differences cannot lengthen the wait.
        QTest::newRow("in the future") << std::optional<double>(now + 900) << now << std::optional<int>(600);
    }
    void queueClock()
    {
        QFETCH(std::optional<double>, paidAt);
        QFETCH(double, now);
        QFETCH(std::optional<int>, left);
        QCOMPARE(PaymentRules::queueRemaining(paidAt, now), left);
        QCOMPARE(PaymentRules::countdown(600), u"10:00"_s);
        QCOMPARE(PaymentRules::countdown(61), u"01:01"_s);
    }

    void cancellationNotes()
    {
        WalletOperation queued = steamOperation(u"PAID"_s);
        // A queued order gets no note until the service also says it can be cancelled; being
        // deferred is not enough to promise that.
        queued.deferred = true;
        QCOMPARE(PaymentRules::cancellationStateNote(queued), std::nullopt);
        queued.canCancelQueued = true;
        QCOMPARE(PaymentRules::cancellationStateNote(queued), std::optional<QString>(u"Заказ ещё можно отменить."_s));
        QCOMPARE(PaymentRules::cancellationStateNote(steamOperation(u"SUBMITTING"_s)),
                 std::optional<QString>(u"Заказ уже передан в исполнение, отменить его нельзя."_s));
        QCOMPARE(PaymentRules::cancellationStateNote(steamOperation(u"COMPLETED"_s)), std::nullopt);
        // The status is the same as in the check above, but the kind decides: a completed
        // catalogue order gets a note about its code, a completed Steam order none.
        WalletOperation catalogue = steamOperation(u"COMPLETED"_s);
        catalogue.kind = u"catalog"_s;
        QCOMPARE(PaymentRules::cancellationStateNote(catalogue),
                 std::optional<QString>(u"Код выдан. Отменять заказ не нужно: окно можно просто закрыть."_s));
        WalletOperation deposit = steamOperation(u"PAID"_s);
        deposit.kind = u"deposit"_s;
        QCOMPARE(PaymentRules::cancellationStateNote(deposit), std::nullopt);
        // The warning after a refused cancel.
        QCOMPARE(PaymentRules::refusedWarning(steamOperation(u"PAYMENT_PENDING"_s)),
                 L("Не оплачивайте этот заказ: без оплаты он отменится сам."));
        QCOMPARE(PaymentRules::refusedWarning(steamOperation(u"SUBMITTING"_s)),
                 L("Заказ уже в обработке, отменить его сейчас нельзя. Если нужна помощь, напишите в поддержку."));
    }

    void delayNotice()
    {
        const double now = 1.8e9;
        WalletOperation paid = steamOperation(u"PAID"_s);
        // Ten minutes after payment the order still counts as normal, with a text that asks the
        // user not to pay again.
        paid.paidAt = now - 600;
        QCOMPARE(PaymentRules::delayNotice(paid, now).text,
                 L("Оплата получена, пополнение обрабатывается. Дождитесь подтверждения — не оплачивайте повторно."));
        // An hour later the same copy reads as delayed, with the support link.
        const PaymentRules::DelayNotice later = PaymentRules::delayNotice(paid, now + 3000);
        QVERIFY(later.supportLink);
        // Only the first ten characters are compared, so the text may go on differently from the
        // message given here.
        QVERIFY(later.text.startsWith(L("Пополнение задерживается. Мы ожидаем его выполнения; точный срок пока неизвестен. Не оплачивайте повторно — свяжитесь с поддержкой.").left(10)));
        QCOMPARE(PaymentRules::delayNotice(steamOperation(u"COMPLETED"_s), now).text,
                 L("Оплата прошла, пополнение подтверждено. Если баланс Steam ещё не обновился, подождите 5–10 минут и проверьте его снова."));
        QCOMPARE(PaymentRules::delayNotice(steamOperation(u"PAYMENT_PENDING"_s), now).text, QString());
        // The copy keeps its payment time, now 9600 seconds back. Being deferred silences the
        // notice however long the wait has been.
        WalletOperation queued = paid;
        queued.deferred = true;
        QCOMPARE(PaymentRules::delayNotice(queued, now + 9000).text, QString());
    }

    void amounts()
    {
        WalletOperation op = steamOperation(u"PAYMENT_PENDING"_s);
        QCOMPARE(PaymentRules::chargeLine(op), QString());
        // The charge line needs an amount and the exact currency code USD. Lower-case usd gives an
        // empty line, not a guess at the currency.
        op.chargeAmount = 1250;
        op.chargeCurrency = u"usd"_s;
        QCOMPARE(PaymentRules::chargeLine(op), QString());
        op.chargeCurrency = u"USD"_s;
        QCOMPARE(PaymentRules::chargeLine(op), L("К оплате: {0} USD", u"12.50"_s));
        // Whole cents, never through a double: the largest amounts stay exact.
        QCOMPARE(PaymentRules::centsText(900719925474099301), u"9007199254740993.01"_s);
        QCOMPARE(PaymentRules::centsText(5), u"0.05"_s);
        // Dividing a negative number in C++ gives -12 and a remainder of -50, so the sign has to
        // be handled apart from the digits or it would appear twice.
        QCOMPARE(PaymentRules::centsText(-1250), u"-12.50"_s);
        // The sign depends on the kind: a deposit adds money and is shown with a plus.
        op.kind = u"deposit"_s;
        QVERIFY(PaymentRules::amountText(op).startsWith(u'+'));
    }

    void qrCodeReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("sbp link") << u"https://qr.nspk.ru/AS1000670LSS7DN18SJQDNP4B05KLJL2?type=01&bank=100000000111&sum=103900&cur=RUB"_s;
        QTest::newRow("crypto address") << u"TQ5hF3c1mX9o8wZ6uDrVgJ4kLpN2sE7aYb"_s;
        // The percent escapes must come back as they were written. Decoding them on the way into
        // the code would change the link.
        QTest::newRow("encoded text") << u"https://securepay.tbank.ru/pay/form?order=%D0%B7%D0%B0%D0%BA%D0%B0%D0%B7&x=1"_s;
    }
    void qrCodeReadsBack()
    {
        QFETCH(QString, text);
        const QImage code = PaymentQrCode::image(text);
        // A null image is 0 by 0 and would pass the square check below, so it is ruled out first.
        QVERIFY(!code.isNull());
        QCOMPARE(code.width(), code.height());
        QCOMPARE(decodeQrModules(code), text);
        // Empty text gives a null image instead of a code that encodes nothing, so callers can
        // test for it. This does not depend on the row.
        QVERIFY(PaymentQrCode::image(QString()).isNull());
    }
};

WALLET_TEST_MAIN(SteamRulesTest)
#include "tst_steamrules.moc"
