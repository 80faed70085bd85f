/*
 * Follows a session PIN from typed text to the unlock result: filtering the input, reading the
 * attempts left out of a refusal text, translating that refusal, and decoding the JSON answer into
 * an outcome. The functions are called directly with literals, so the slots keep no state and can
 * run in any order. The Russian refusal is matched as a fixed pattern, and several rows mark where
 * that match must fail.
 */
#include "TestMain.h"

#include "store/WalletSessionPin.h"
#include "localization/L.h"
#include "model/Json.h"
#include "store/WalletClientError.h"

#include <QTest>

using namespace WalletSessionPin;

class SessionPinTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sanitizes_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The text holds five digits; collecting stops after four, so the 5 is dropped.
        QTest::newRow("digits among letters and blanks") << QStringLiteral("a1 2b3-4 5") << QStringLiteral("1234");
        QTest::newRow("fewer than four") << QStringLiteral("x7y") << QStringLiteral("7");
        QTest::newRow("no digits") << QStringLiteral("abc") << QString();
        // This is a digit to QChar::isDigit, as are the fullwidth ones below, yet both are
        // dropped: what passes the filter is plain ASCII.
        QTest::newRow("arabic-indic three") << QStringLiteral("\u0663") << QString();
        QTest::newRow("fullwidth digits") << QStringLiteral("\uFF11\uFF12") << QString();
    }
    void sanitizes()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(sanitized(input), expected);
    }

    void readsAttemptsLeft_data()
    {
        QTest::addColumn<QString>("message");
        // The marker has to be a number that no row expects as a real count; zero would not do,
        // because it could be read as no attempts left.
        QTest::addColumn<qint64>("expected"); // -100 for none
        const qint64 none = -100;
        QTest::newRow("two") << QStringLiteral("Неверный код. Осталось попыток: 2.") << qint64(2);
        // The part between the colon and the dot is parsed as a signed number, so a plus sign is
        // accepted.
        QTest::newRow("signed") << QStringLiteral("Неверный код. Осталось попыток: +3.") << qint64(3);
        // The closing dot belongs to the pattern; without it the number is not read, even though
        // it is there.
        QTest::newRow("no final dot") << QStringLiteral("Неверный код. Осталось попыток: 2") << none;
        QTest::newRow("in words") << QStringLiteral("Неверный код. Осталось попыток: два.") << none;
        QTest::newRow("empty middle") << QStringLiteral("Неверный код. Осталось попыток: .") << none;
        QTest::newRow("other text") << QStringLiteral("Сессия истекла.") << none;
    }
    void readsAttemptsLeft()
    {
        QFETCH(QString, message);
        QFETCH(qint64, expected);
        const auto left = attemptsLeft(message);
        QCOMPARE(left.value_or(-100), expected);
    }

    // Translation needs both the refusal text and the Message kind. The same text in a
    // reauthentication error keeps its kind and wording, so the caller can still tell that a new
    // sign-in is required.
    void customerErrorTranslatesOnlyTheRefusal()
    {
        const QString refusal = QStringLiteral("Неверный код. Осталось попыток: 1.");
        // An exception_ptr can only be inspected by throwing it again. Anything other than
        // WalletClientError escapes the lambda and fails the test.
        auto rethrown = [](std::exception_ptr p) -> WalletClientError {
            try {
                std::rethrow_exception(p);
            } catch (const WalletClientError &e) {
                return e;
            }
        };
        const WalletClientError message = rethrown(customerError(std::make_exception_ptr(WalletClientError::message(refusal))));
        QCOMPARE(message.kind(), WalletClientError::Kind::Message);
        QCOMPARE(message.text(), L("Неверный код. Осталось попыток: {0}.", 1));

        const WalletClientError reauth = rethrown(customerError(std::make_exception_ptr(WalletClientError::reauthRequired(refusal))));
        QCOMPARE(reauth.kind(), WalletClientError::Kind::ReauthRequired);
        QCOMPARE(reauth.text(), refusal);

        const auto other = std::make_exception_ptr(std::runtime_error("transport"));
        // Two exception_ptr values are equal when they refer to the same exception object, so this
        // proves that a foreign error is passed on and not wrapped or copied.
        QCOMPARE(customerError(other), other);
    }

    void editorModes()
    {
        QCOMPARE(editorFromRaw(QStringLiteral("change")), std::optional(Editor::Change));
        // Raw names are case-sensitive, and an unknown one gives no mode instead of a default.
        QCOMPARE(editorFromRaw(QStringLiteral("Create")), std::nullopt);
        for (Editor e : {Editor::Create, Editor::Change, Editor::Remove})
            QCOMPARE(editorFromRaw(rawText(e)), std::optional(e));
    }

    void unlockOutcomes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("left");
        QTest::newRow("accepted") << QByteArray(R"({"ok":true})") << int(Outcome::Kind::Unlocked) << qint64(0);
        QTest::newRow("wrong with count") << QByteArray(R"({"ok":false,"pinEnabled":true,"attemptsLeft":2})") << int(Outcome::Kind::Wrong) << qint64(2);
        // A missing count is reported as 0, so attemptsLeft alone cannot tell "none left" from
        // "not stated"; the kind has to be read first.
        QTest::newRow("wrong without count") << QByteArray(R"({"ok":false,"pinEnabled":true})") << int(Outcome::Kind::Wrong) << qint64(0);
        // A refusal counts as Wrong only when pinEnabled is true. A missing flag is treated like
        // false and ends the attempts, and a null count decodes as an absent one.
        QTest::newRow("pin state missing") << QByteArray(R"({"ok":false,"attemptsLeft":null})") << int(Outcome::Kind::Exhausted) << qint64(0);
        QTest::newRow("pin switched off") << QByteArray(R"({"ok":false,"pinEnabled":false,"expires":1.5})") << int(Outcome::Kind::Exhausted) << qint64(0);
    }
    void unlockOutcomes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        QFETCH(qint64, left);
        const Outcome outcome = decodeJson<WalletPinResult>(answer).unlockOutcome();
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.attemptsLeft, left);
    }

    // The field ok is required, while pinEnabled may be missing but must be a boolean when
    // present: "yes" is an error, not true.
    void pinResultIsStrict()
    {
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, decodeJson<WalletPinResult>(R"({"attemptsLeft":1})"));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, decodeJson<WalletPinResult>(R"({"ok":true,"pinEnabled":"yes"})"));
    }
};

WALLET_TEST_GUILESS_MAIN(SessionPinTest)
#include "tst_sessionpin.moc"
