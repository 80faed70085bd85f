/*
 * Checks how the interface language is chosen, kept and announced. The choice comes from the code
 * stored under one key, else from the system's ordered preferences, else it is English. Tests of
 * the holder's start and of select() give it a store in a temporary directory and a preference
 * list of their own, while the others work on process-wide objects. A stored choice therefore has
 * to be cleared between tests.
 */
#include "TestMain.h"

#include "localization/L.h"
#include "localization/WalletLanguage.h"
#include "localization/WalletLocalization.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

// The interface languages: the system-preferred fallback, the stored choice
// and its holder, locales and directions.
class WalletLanguageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, even a failed one. Without it
    // a choice left in the shared store would decide current() in the next test.
    void cleanup() { UserDefaults::standard().remove(QStringLiteral("wallet.language")); }

    // Each identifier is cut to its first two letters, lower-cased and looked up, and the first
    // one that is a known code wins. "EN-gb" gives "en"; for {"x", "uk-UA"} the "x" matches
    // nothing, so the second entry decides.
    void preferred_data()
    {
        QTest::addColumn<QStringList>("identifiers");
        QTest::addColumn<QString>("code");
        QTest::newRow("region variant") << QStringList{"de-CH", "ru"} << "de";
        QTest::newRow("script and region") << QStringList{"zh-Hant-TW"} << "zh";
        QTest::newRow("upper case") << QStringList{"EN-gb"} << "en";
        QTest::newRow("no match") << QStringList{"nb-NO", "fi"} << "en";
        QTest::newRow("empty") << QStringList{} << "en";
        QTest::newRow("first two letters") << QStringList{"kok-IN"} << "ko";
        QTest::newRow("old indonesian code") << QStringList{"in-ID"} << "en";
        QTest::newRow("indonesian") << QStringList{"id-ID"} << "id";
        QTest::newRow("second one") << QStringList{"x", "uk-UA"} << "uk";
    }

    void preferred()
    {
        QFETCH(QStringList, identifiers);
        QFETCH(QString, code);
        // Comparing codes instead of enum values also checks the way back from language to code.
        QCOMPARE(WalletLanguages::code(WalletLanguages::preferred(identifiers)), code);
    }

    void codes()
    {
        QCOMPARE(WalletLanguages::all().size(), 30);
        QCOMPARE(WalletLanguages::fromCode("id"), std::optional(WalletLanguage::indonesian));
        // Unlike the system identifiers above, codes are matched whole and with their case:
        // neither "ID" nor "ind" is shortened or folded to "id".
        QCOMPARE(WalletLanguages::fromCode("ID"), std::nullopt);
        QCOMPARE(WalletLanguages::fromCode("ind"), std::nullopt);
        // Chinese and Uzbek are written in more than one script, so their locale names one; the
        // other two checked here are just the code.
        QCOMPARE(WalletLanguages::localeIdentifier(WalletLanguage::zh), QStringLiteral("zh_Hans"));
        QCOMPARE(WalletLanguages::localeIdentifier(WalletLanguage::uz), QStringLiteral("uz_Latn"));
        QCOMPARE(WalletLanguages::localeIdentifier(WalletLanguage::indonesian), QStringLiteral("id"));
        QCOMPARE(WalletLanguages::localeIdentifier(WalletLanguage::ru), QStringLiteral("ru"));
    }

    void currentFollowsTheStoredChoice()
    {
        // The fallback depends on the machine running the test, so it is computed instead of
        // written down.
        const WalletLanguage system = WalletLanguages::preferred(WalletLanguages::systemPreferred());
        QCOMPARE(WalletLanguages::current(), system);
        // Written straight to the store, past the holder: current() has to notice the new value
        // without being told.
        UserDefaults::standard().setValue(QStringLiteral("wallet.language"), QStringLiteral("de"));
        QCOMPARE(WalletLanguages::current(), WalletLanguage::de);
        QCOMPARE(L("Выберите язык"), QStringLiteral("Sprache wählen"));

        // Other threads see the same choice.
        WalletLanguage seen = WalletLanguage::ru;
        // Joining before the comparison makes the thread's write visible here; seen starts as
        // another language, so an unwritten value would fail.
        std::thread([&seen] { seen = WalletLanguages::current(); }).join();
        QCOMPARE(seen, WalletLanguage::de);

        // An unknown code counts as no choice at all, not as English.
        UserDefaults::standard().setValue(QStringLiteral("wallet.language"), QStringLiteral("xx"));
        QCOMPARE(WalletLanguages::current(), system);
    }

    void holderStartsFromTheStoreOrThePreferences()
    {
        QTemporaryDir dir;
        // The directory is declared first and so outlives the store whose file lies in it.
        UserDefaults defaults(dir.filePath("defaults.conf"));
        defaults.setValue("wallet.language", "kk");
        QCOMPARE(WalletLocalization(defaults, {"de"}).current(), WalletLanguage::kk);
        // The wrong case makes the stored value unusable, so the preference list decides: "de-AT"
        // becomes de.
        defaults.setValue("wallet.language", "KK");
        QCOMPARE(WalletLocalization(defaults, {"de-AT"}).current(), WalletLanguage::de);
        defaults.remove("wallet.language");
        QCOMPARE(WalletLocalization(defaults, {}).current(), WalletLanguage::en);
        QVERIFY(!defaults.contains("wallet.language")); // constructing writes nothing
    }

    void selectStoresThenPublishes()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.conf"));
        WalletLocalization localization(defaults, {"ru"});
        QSignalSpy changed(&localization, &WalletLocalization::languageChanged);
        QSignalSpy writes(&defaults, &UserDefaults::changed);

        // Already the language in force through the preference list, so there is neither a notice
        // nor a write, although nothing is stored yet.
        localization.select(WalletLanguage::ru);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(writes.count(), 0);

        // Read inside the slot: if the notice came before the write, this would stay empty and the
        // check below would fail.
        QString storedAtNotice;
        connect(&localization, &WalletLocalization::languageChanged, this,
                [&] { storedAtNotice = defaults.string("wallet.language"); });
        localization.select(QStringLiteral("ar"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(defaults.string("wallet.language"), QStringLiteral("ar"));
        QCOMPARE(storedAtNotice, QStringLiteral("ar"));
        QCOMPARE(localization.language(), QStringLiteral("ar"));
        QVERIFY(localization.isRTL());
        QCOMPARE(localization.layoutDirection(), Qt::RightToLeft);

        localization.select(QStringLiteral("xx")); // not a code
        QCOMPARE(changed.count(), 1);
        localization.select(WalletLanguage::zh);
        QCOMPARE(localization.localeIdentifier(), QStringLiteral("zh_Hans"));
        QCOMPARE(localization.locale().language(), QLocale::Chinese);
        QCOMPARE(localization.layoutDirection(), Qt::LeftToRight);
    }

    void textsRedrawnOnTheNoticeAreInTheNewLanguage()
    {
        WalletLocalization &shared = WalletLocalization::instance();
        // Starts from a known language so that the next select() is a real change; choosing the
        // language in force sends no notice.
        shared.select(WalletLanguage::ru);
        QString seen;
        const auto connection = connect(&shared, &WalletLocalization::languageChanged, this,
                                        [&] { seen = shared.text(QStringLiteral("Выберите язык")); });
        shared.select(WalletLanguage::zh);
        // The shared holder outlives this function, and the slot holds a reference to a local
        // string.
        disconnect(connection);
        QCOMPARE(seen, QStringLiteral("选择语言"));
        QCOMPARE(shared.text(QStringLiteral("Авто · {0}"), {QStringLiteral("USD")}), QStringLiteral("自动 · USD"));
        shared.select(WalletLanguage::ru);
        // Russian is the source text and comes back as it is, with the placeholders filled; 7.5
        // keeps its point and gets no decimal comma.
        QCOMPARE(shared.text(QStringLiteral("Осталось {0} из {1}"), {5, 7.5}), QStringLiteral("Осталось 5 из 7.5"));
    }

    void languagesInChooserOrder()
    {
        const QVariantList languages = WalletLocalization::instance().languages();
        QCOMPARE(languages.size(), 30);
        QCOMPARE(languages.first().toMap().value("code").toString(), QStringLiteral("ru"));
        // Positions are part of the contract: the chooser shows the languages in this order,
        // counted from zero.
        QCOMPARE(languages.at(20).toMap().value("code").toString(), QStringLiteral("id"));
        QCOMPARE(languages.at(3).toMap().value("name").toString(), QStringLiteral("العربية"));
        QVERIFY(languages.at(3).toMap().value("rtl").toBool());
    }
};

WALLET_TEST_GUILESS_MAIN(WalletLanguageTest)
#include "tst_walletlanguage.moc"
