/*
 * Pins the JSON form of ContactStatus and OTPRequest and the rule for which contact channels are
 * eligible. Literal JSON goes through decodeJson, and the record is then read directly or written
 * back with toJson and Json::write to compare bytes. Missing required members must throw
 * JsonDecodeError, while optional ones may be absent or null. The eligibility rows combine two
 * inputs, a verified contact and the availability flag of its channel.
 */
#include "TestMain.h"

#include "model/ContactStatus.h"
#include "model/OTPRequest.h"
#include "model/Json.h"

#include <QTest>

class ContactStatusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesOptionalsAndFailsOnRequired()
    {
        // A verified of 0 is a present value, so this contact decodes; it merely does not count as
        // confirmed.
        const auto s = decodeJson<ContactStatus>(
            R"({"contacts":[{"channel":"email","target":"a@b.c","verified":0}],"emailAvailable":true,"phoneAvailable":false,"confirmedForRun":null,"extra":1})");
        QCOMPARE(s.contacts.size(), 1);
        // confirmedForRun is null and the two pin members are absent; both forms read as unset.
        QVERIFY(!s.confirmedForRun && !s.pinEnabled && !s.pinRun);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError,
            decodeJson<ContactStatus>(R"({"contacts":[],"emailAvailable":true})"));
        // The contact lacks verified. An error inside a list element fails the whole status
        // instead of dropping the element.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError,
            decodeJson<ContactStatus>(R"({"contacts":[{"channel":"email","target":"x"}],"emailAvailable":true,"phoneAvailable":true})"));
    }

    void encodingIsCompleteAndCanonical()
    {
        // a and b hold the same members in a different order, so their encodings must match byte
        // for byte. That lets encoded text stand in for a comparison of statuses.
        const QByteArray a = R"({"phoneAvailable":true,"emailAvailable":false,"contacts":[],"pinRun":true})";
        const QByteArray b = R"({"pinRun":true,"contacts":[],"emailAvailable":false,"phoneAvailable":true})";
        const QByteArray encoded = Json::write(decodeJson<ContactStatus>(a).toJson());
        QCOMPARE(encoded, Json::write(decodeJson<ContactStatus>(b).toJson()));
        // An unset optional is left out of the output altogether, not written as null.
        QVERIFY(!encoded.contains("pinEnabled"));
        QVERIFY(!encoded.contains("confirmedForRun"));

        // The same contacts in another order are another status.
        const auto one = decodeJson<ContactStatus>(
            R"({"contacts":[{"channel":"email","target":"a","verified":1},{"channel":"phone","target":"1","verified":1}],"emailAvailable":true,"phoneAvailable":true})");
        auto two = one;
        std::swap(two.contacts[0], two.contacts[1]);
        QVERIFY(Json::write(one.toJson()) != Json::write(two.toJson()));
        // Decoding its own output gives an equal record, so nothing that the comparison covers is
        // lost on the way.
        QCOMPARE(decodeJson<ContactStatus>(Json::write(one.toJson())), one);
    }

    void eligibility_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("emailEligible");
        QTest::addColumn<bool>("phoneEligible");
        QTest::addColumn<bool>("emailConfirmed");
        QTest::newRow("unconfirmed contact") << QByteArray(R"({"contacts":[{"channel":"email","target":"a","verified":0}],"emailAvailable":true,"phoneAvailable":true})") << false << false << false;
        // Confirmed and eligible differ here: 17.5 is a non-zero verified, so the address is
        // confirmed, but emailAvailable is false. The phone is available yet has no contact, so it
        // is not eligible either.
        QTest::newRow("e-mail not allowed") << QByteArray(R"({"contacts":[{"channel":"email","target":"a","verified":17.5}],"emailAvailable":false,"phoneAvailable":true})") << false << false << true;
        QTest::newRow("both") << QByteArray(R"({"contacts":[{"channel":"email","target":"a","verified":1},{"channel":"phone","target":"+7","verified":2}],"emailAvailable":true,"phoneAvailable":true})") << true << true << true;
        QTest::newRow("no contacts") << QByteArray(R"({"contacts":[],"emailAvailable":true,"phoneAvailable":true})") << false << false << false;
    }
    void eligibility()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, emailEligible);
        QFETCH(bool, phoneEligible);
        QFETCH(bool, emailConfirmed);
        // channelEligible takes an optional status, so that callers can ask before one has been
        // loaded.
        const std::optional<ContactStatus> s = decodeJson<ContactStatus>(status);
        QCOMPARE(channelEligible(s, QStringLiteral("email")), emailEligible);
        QCOMPARE(channelEligible(s, QStringLiteral("phone")), phoneEligible);
        QCOMPARE(s->emailConfirmed(), emailConfirmed);
        // With no status at all, the channel is not eligible.
        QVERIFY(!channelEligible(std::nullopt, QStringLiteral("email")));
    }

    void otpRequest()
    {
        const auto o = decodeJson<OTPRequest>(R"({"id":"r1","expires":1800000300,"message":"Код отправлен"})");
        QCOMPARE(o.id, QStringLiteral("r1"));
        // The Cyrillic message takes part in the comparison, so non-ASCII text has to survive the
        // round trip.
        QCOMPARE(decodeJson<OTPRequest>(Json::write(o.toJson())), o);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, decodeJson<OTPRequest>(R"({"id":"r1","expires":1})"));
    }
};

WALLET_TEST_GUILESS_MAIN(ContactStatusTest)
#include "tst_contactstatus.moc"
