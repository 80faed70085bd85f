/*
 * Feeds tables of inputs to the functions and small models behind sign-in, sessions and PIN entry,
 * and compares what comes back. Each slot ending in _data fills a table, and the slot with the
 * same name minus that ending runs once per row and reads the columns by name, so names and types
 * must agree in both. Rows carry the edge cases, and the row name is what a failure prints. Slots
 * pass nothing to each other; they share just the language that initTestCase sets before the first
 * of them.
 */
#include "TestEnvironment.h"
#include "TestMain.h"

#include "features/security/ContactMask.h"
#include "features/security/PinEditorModel.h"
#include "features/security/SessionConfirmationModel.h"
#include "features/security/VerificationModel.h"
#include "features/security/WalletAuthentication.h"
#include "features/security/WalletSessions.h"
#include "localization/L.h"
#include "model/Json.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using Editor = WalletSessionPin::Editor;

namespace {
// Ids count up from s0 and the first item alone is marked current, so the id of a page's first row
// tells exactly where the page was cut.
QList<WalletSessions::Item> items(int count)
{
    QList<WalletSessions::Item> out;
    for (int i = 0; i < count; ++i)
        out.append({u"s%1"_s.arg(i), 0, 0, 0, QString(), i == 0});
    return out;
}
} // namespace

// The rules of the sign-in and session screens that need no window: the
// callback check, PKCE values, session paging and records, the PIN editor's
// local check, the PIN gate's typing filter.
class SecurityRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        // The PIN editor's expected messages below are Russian literals that do not go through L,
        // so those rows would fail in another language.
        setInterfaceLanguage(u"ru"_s);
    }

    void callbackState_data()
    {
        QTest::addColumn<QString>("url");
        // An empty state that is present and a state that is absent are different results, so
        // absence needs a marker of its own. No row can use "-" as a real state.
        QTest::addColumn<QString>("state"); // "-": none
        QTest::newRow("code") << u"velmorrantwallet://oauth?code=abc&state=S1"_s << u"S1"_s;
        QTest::newRow("error") << u"velmorrantwallet://oauth?error=access_denied&state=S1"_s << u"S1"_s;
        // The state is compared after percent-decoding: a%2Db in the URL comes back as a-b.
        QTest::newRow("escaped state") << u"velmorrantwallet://oauth?state=a%2Db&code=1"_s << u"a-b"_s;
        QTest::newRow("empty state") << u"velmorrantwallet://oauth?state=&code=1"_s << QString();
        // A repeated state is refused even when both copies are equal, so the function never has
        // to choose between two values.
        QTest::newRow("two states") << u"velmorrantwallet://oauth?state=S1&state=S1&code=1"_s << u"-"_s;
        QTest::newRow("no state") << u"velmorrantwallet://oauth?code=1"_s << u"-"_s;
        QTest::newRow("no query") << u"velmorrantwallet://oauth"_s << u"-"_s;
        QTest::newRow("other host") << u"velmorrantwallet://evil?state=S1&code=1"_s << u"-"_s;
        // Text before @ in a URL's authority is the user name, so the host here is evil and oauth
        // only looks like it.
        QTest::newRow("host with user") << u"velmorrantwallet://oauth@evil?state=S1&code=1"_s << u"-"_s;
        QTest::newRow("other scheme") << u"https://oauth?state=S1&code=1"_s << u"-"_s;
        // QUrl lower-cases the host while parsing, so this is the same address as the first row.
        QTest::newRow("host case") << u"velmorrantwallet://OAUTH?state=S1&code=1"_s << u"S1"_s;
    }
    void callbackState()
    {
        QFETCH(QString, url);
        QFETCH(QString, state);
        const std::optional<QString> found = WalletAuthentication::callbackState(QUrl(url));
        if (state == u"-"_s)
            QVERIFY(!found);
        else
            QCOMPARE(found.value_or(u"<none>"_s), state);
    }

    void pkceValues()
    {
        // Worked out independently (Python's hashlib and base64).
        QCOMPARE(WalletAuthentication::challengeFor(u"dBjftJeZ4CVP-mJ92K9qpgzvR4qyPNR8dEdUpxhFIqE"_s),
                 u"JQ7VWER4LasI7hlKrbf-EejO3gAeoqHVfiCJYukt_5o"_s);
        // The bytes fb ff fe split into the 6-bit values 62, 63, 63, 62, the two places where the
        // URL alphabet differs from plain base64: "-" replaces "+" and "_" replaces "/".
        QCOMPARE(WalletAuthentication::base64Url(QByteArray("\xfb\xff\xfe", 3)), u"-__-"_s);
        // PKCE allows verifiers of 43 to 128 unreserved characters; 64 upper-case hex digits meet
        // both limits. The value differs between calls, so only its shape is checked.
        const QString verifier = VerificationModel::makeVerifier();
        QCOMPARE(verifier.size(), 64);
        QVERIFY(QRegularExpression(u"^[0-9A-F]{64}$"_s).match(verifier).hasMatch());
    }

    void paging_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("rows");
        // No sessions still make one page, so page 1 of 1 is a valid position for an empty list.
        QTest::newRow("empty") << 0 << 1 << 1 << 1 << 0;
        QTest::newRow("ten") << 10 << 1 << 1 << 1 << 10;
        QTest::newRow("eleven, second") << 11 << 2 << 2 << 2 << 1;
        // A page past the end is pulled back to the last one: 12 items make two pages, so page 3
        // becomes page 2 with the 2 items left over from the first ten.
        QTest::newRow("past the end") << 12 << 3 << 2 << 2 << 2;
        // Numbers below one are raised to page 1 in the same way.
        QTest::newRow("below one") << 25 << 0 << 1 << 3 << 10;
        QTest::newRow("last of three") << 25 << 3 << 3 << 3 << 5;
    }
    void paging()
    {
        QFETCH(int, count);
        QFETCH(int, wanted);
        const WalletSessions::Page page = WalletSessions::page(items(count), wanted);
        // QTEST compares with the named column of the current row, which is why these three
        // columns are not fetched above.
        QTEST(page.number, "number");
        QTEST(page.pages, "pages");
        QTEST(int(page.items.size()), "rows");
        // Pages hold ten items, so page 3 must begin with s20. An empty page has no first item to
        // read.
        if (!page.items.isEmpty())
            QCOMPARE(page.items.first().id, u"s%1"_s.arg((page.number - 1) * 10));
    }

    // Decoding is all or nothing: one faulty entry rejects the answer instead of being dropped
    // from a shorter list.
    void sessionsDecodeWhole()
    {
        const QByteArray good
            = R"({"sessions":[{"id":"a","expires":3,"created":1,"seen":0,"label":"x","current":true}]})";
        QCOMPARE(decodeJson<WalletSessions>(good).sessions.size(), 1);
        // The three faults are a missing label, a number where current must be a boolean, and an
        // object without the sessions key.
        for (const QByteArray &bad : {QByteArray(R"({"sessions":[{"id":"a","expires":3,"created":1,"seen":0,"current":true}]})"),
                                      QByteArray(R"({"sessions":[{"id":"a","expires":3,"created":1,"seen":0,"label":"x","current":1}]})"),
                                      QByteArray(R"({"items":[]})")}) {
            bool failed = false;
            try {
                decodeJson<WalletSessions>(bad);
            } catch (...) {
                failed = true;
            }
            QVERIFY2(failed, bad.constData());
        }
    }

    void pinEditorCheck_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("message");
        const QString digits = u"Код должен состоять из 4 цифр."_s;
        const QString mismatch = u"Коды не совпадают."_s;
        QTest::newRow("create short") << u"create"_s << QString() << u"123"_s << u"123"_s << digits;
        QTest::newRow("create mismatch") << u"create"_s << QString() << u"1234"_s << u"1235"_s << mismatch;
        QTest::newRow("create ok") << u"create"_s << QString() << u"1234"_s << u"1234"_s << QString();
        // The new PIN is valid and repeated correctly, so the message can only come from the empty
        // current PIN.
        QTest::newRow("change, current first") << u"change"_s << QString() << u"1234"_s << u"1234"_s << digits;
        QTest::newRow("change mismatch") << u"change"_s << u"0000"_s << u"1234"_s << u"4321"_s << mismatch;
        QTest::newRow("change ok") << u"change"_s << u"0000"_s << u"1234"_s << u"1234"_s << QString();
        // Removing looks at the current PIN alone: the empty new one and the stray "9" in the
        // repeat field do not matter.
        QTest::newRow("remove ok, no new") << u"remove"_s << u"0000"_s << QString() << u"9"_s << QString();
        QTest::newRow("remove letters") << u"remove"_s << u"12a4"_s << QString() << QString() << digits;
        // QChar::isDigit would accept these characters, so the check has to compare with 0 to 9
        // itself.
        QTest::newRow("arabic digits") << u"create"_s << QString() << u"١٢٣٤"_s << u"١٢٣٤"_s << digits;
    }
    void pinEditorCheck()
    {
        QFETCH(QString, mode);
        QFETCH(QString, current);
        QFETCH(QString, pin);
        QFETCH(QString, repeated);
        QFETCH(QString, message);
        // The optional is dereferenced without a test, so each row's mode must be a raw name that
        // editorFromRaw knows. No message means the input passed, which the table writes as an
        // empty string.
        const auto found = PinEditorModel::check(*WalletSessionPin::editorFromRaw(mode), current, pin, repeated);
        QCOMPARE(found.value_or(QString()), message);
    }

    // A contact of the account while its run is not confirmed: enough to
    // know where a code goes, never the address or the number.
    void contactMasking_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shown");
        QTest::newRow("e-mail") << u"email"_s << u"ilya@example.com"_s << u"i***@example.com"_s;
        QTest::newRow("one letter") << u"email"_s << u"i@example.com"_s << u"i***@example.com"_s;
        QTest::newRow("no local part") << u"email"_s << u"@example.com"_s << u"***@example.com"_s;
        // A quoted local part may contain @ itself. Splitting at the first one would leave b"
        // visible in the result.
        QTest::newRow("the last @ splits") << u"email"_s << u"\"a@b\"@example.com"_s << u"\"***@example.com"_s;
        QTest::newRow("no @") << u"email"_s << u"ilya"_s << u"i***"_s;
        // This letter lies outside the basic plane and takes two QChars. Keeping just the first
        // QChar would leave half a surrogate pair.
        QTest::newRow("first character whole") << u"email"_s << u"\U0001D4D8lya@пример.рф"_s << u"\U0001D4D8***@пример.рф"_s;
        QTest::newRow("Russian number") << u"phone"_s << u"+79001234567"_s << u"+7 *** ***-45-67"_s;
        QTest::newRow("as typed") << u"phone"_s << u"+7 (900) 123-45-67"_s << u"+7 *** ***-45-67"_s;
        // Spacing is ignored and the last four digits are regrouped: 0958 becomes 09-58, whatever
        // the grouping in the input.
        QTest::newRow("two-digit code") << u"phone"_s << u"+44 20 7946 0958"_s << u"+44 *** ***-09-58"_s;
        QTest::newRow("three-digit code") << u"phone"_s << u"+998 90 123 45 67"_s << u"+998 *** ***-45-67"_s;
        // Without a leading plus no country code is assumed, so the 8 stays hidden.
        QTest::newRow("no country code") << u"phone"_s << u"89001234567"_s << u"*** ***-45-67"_s;
        // Just five digits follow the code here, and showing four of them would give away nearly
        // the whole number.
        QTest::newRow("too short to keep digits") << u"phone"_s << u"+7 12345"_s << u"+7 ***"_s;
        QTest::newRow("no digits") << u"phone"_s << u"telegram"_s << u"***"_s;
        // For a channel of another name the target decides: this one has an @ and is masked as an
        // address, the next one as a number.
        QTest::newRow("other channel, address") << u"other"_s << u"ilya@example.com"_s << u"i***@example.com"_s;
        QTest::newRow("other channel, number") << u"other"_s << u"+79001234567"_s << u"+7 *** ***-45-67"_s;
    }
    void contactMasking()
    {
        QFETCH(QString, channel);
        QFETCH(QString, target);
        QFETCH(QString, shown);
        QCOMPARE(maskedContact(channel, target), shown);
    }

    void pinGateTyping()
    {
        // No store: the gate only filters (the fourth digit would submit).
        SessionConfirmationModel gate(static_cast<WalletStore *>(nullptr));
        gate.setPin(u"1a2 "_s);
        QCOMPARE(gate.pin(), u"12"_s);
        // Input beyond four digits is cut, not refused. With a null store the full code also
        // leaves the visual state at idle.
        gate.setPin(u"12345"_s);
        QCOMPARE(gate.pin(), u"1234"_s);
        QCOMPARE(gate.visual(), u"idle"_s);
        QVERIFY(!gate.canUnlock()); // nothing to unlock with
    }
};

WALLET_TEST_GUILESS_MAIN(SecurityRulesTest)
#include "tst_securityrules.moc"
