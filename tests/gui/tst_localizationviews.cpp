// ctest: run-serial (window focus)
#include "StoreWriter.h"
#include "DisplayRatesFixture.h"
#include "TestMain.h"
#include "WindowFixture.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/AppEvents.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"

#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Every text follows a change of language, the window mirrors for
// right-to-left languages, and the language chooser and display-currency
// views load without warnings, draw, and answer clicks.
namespace {
// One window with the texts and currency views under test. The column is anchored left with a
// margin of 40, and mirroring turns that into the right side, which is why the tests expect its
// right edge at the window's width less 40 in Arabic. SheetHost stands outside the column, next to
// it in the window.
const QByteArray kLocalizationViewsHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    width: 900
    height: 720
    visible: true
    color: "#05070d"
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true
    Column {
        objectName: "column"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 40
        spacing: 24
        Text { objectName: "title"; text: L.t("Выберите язык"); color: "white"; font.pixelSize: 18 }
        Text { objectName: "withArgument"; text: L.t("Авто · {0}", "USD"); color: "white" }
        LanguageFlags { objectName: "flags" }
        DisplayCurrencyButton { objectName: "currencyButton" }
        DisplayCurrencyPicker { objectName: "picker" }
        ApproxMoney { objectName: "approx"; minor: 150000 }
        Text { objectName: "after"; text: "—"; color: "white" }
    }
    SheetHost {}
}
)";

// The choice sheet a display-currency button owns, whether it is open, and
// an item on its card.
QObject *sheetOf(QObject *button)
{
    // findChild searches the whole object tree under the button and gives null when the name is
    // not there, so a caller checks the result before the first use.
    return button->findChild<QObject *>(QStringLiteral("displayCurrencySheet"));
}

bool isShown(QObject *sheet)
{
    // Turns true as soon as the sheet is asked to show, so it suits checks of state; a picture
    // needs isSettled().
    return sheet->property("presented").toBool();
}

// Presented and done fading in: ready for a picture.
bool isSettled(QObject *sheet)
{
    // The presented flag is tested first, so the card is not read while the sheet is closed.
    return isShown(sheet) && sheet->property("card").value<QQuickItem *>()->opacity() == 1.0;
}

QQuickItem *card(QObject *sheet)
{
    return sheet->property("card").value<QQuickItem *>();
}

} // namespace

// The store lives as long as the test object and is shared by the test methods, while the chosen
// language and the stored defaults are shared by the whole process. init() therefore puts all of
// them back to a known start before a test or data row, and each test loads its own window through
// m_ui. The store is declared before m_ui, so it is destroyed after it.
class LocalizationViewsTest : public QObject
{
    Q_OBJECT
    WalletStore m_store;
    WindowFixture m_ui;

    QObject *find(const QString &name) const { return m_ui.findObject(name); }
    // The name must exist in the loaded window, because the result of find() is used unchecked.
    QString text(const QString &name) const { return find(name)->property("text").toString(); }
    // Takes a QObject so that the result of find() can be passed straight in. The returned bool
    // tells whether the click was made, hence the QVERIFY around the calls.
    bool click(QObject *object) { return m_ui.click(qobject_cast<QQuickItem *>(object)); }
    // Searches from the sheet's card down, so an item of the same name elsewhere in the window is
    // not picked up.
    QQuickItem *inSheet(QObject *sheet, const QString &name) const { return m_ui.find(name, card(sheet)); }

private Q_SLOTS:
    void init()
    {
        // Earlier tests leave traces: one stores KZT, and a data row ends with Arabic selected.
        // With both currency keys removed, the currency follows the language again, which the
        // automatic row's check mark depends on.
        WalletLocalization::instance().select(WalletLanguage::en);
        UserDefaults::standard().remove(QStringLiteral("wallet.balanceCurrency"));
        UserDefaults::standard().remove(QStringLiteral("wallet.balanceCurrencyLanguage"));
        StoreWriter(m_store).setDisplayRates(std::nullopt);
        StoreWriter(m_store).setDisplayRatesLoading(false);
    }

    // Also runs when a failed check has left a test early with its window open. After a test that
    // ran to its end this is a second close().
    void cleanup() { m_ui.close(); }

    void mainWindowMirrorsForRightToLeft()
    {
        QVERIFY(m_ui.load(QUrl(QStringLiteral("qrc:/qt/qml/Wallet/ui/shell/Main.qml"))));
        QQuickWindow *window = m_ui.window();
        QQmlComponent probeComponent(m_ui.engine());
        // An item's attached LayoutMirroring.enabled gives the value in effect, inherited ones
        // included. The probe placed in the window thus tells whether mirroring really reaches the
        // window's content.
        probeComponent.setData("import QtQuick\nItem { readonly property bool mirrored: LayoutMirroring.enabled }", QUrl());
        std::unique_ptr<QQuickItem> probe(qobject_cast<QQuickItem *>(probeComponent.create()));
        QVERIFY(probe);
        // This sets the visual parent, which does not own the item; the unique_ptr still deletes
        // it.
        probe->setParentItem(window->contentItem());

        QCOMPARE(probe->property("mirrored").toBool(), false);
        WalletLocalization::instance().select(WalletLanguage::ar);
        // Compared without waiting: the binding has to be updated by the time select() returns.
        // Hebrew after Arabic checks that going from one right-to-left language to another keeps
        // the mirroring, and German that it is taken back.
        QCOMPARE(probe->property("mirrored").toBool(), true);
        WalletLocalization::instance().select(WalletLanguage::he);
        QCOMPARE(probe->property("mirrored").toBool(), true);
        WalletLocalization::instance().select(WalletLanguage::de);
        QCOMPARE(probe->property("mirrored").toBool(), false);
        // The probe is deleted while the window it sits in is still open.
        probe.reset();
        m_ui.close();
    }

    void viewsFollowTheLanguageAndTheRates()
    {
        QVERIFY(m_ui.loadData(kLocalizationViewsHarness));
        QQuickWindow *window = m_ui.window();

        // English, nothing chosen, no rates: roubles, the unavailable note, no approximation.
        QCOMPARE(text(QStringLiteral("title")), QStringLiteral("Choose a language"));
        QCOMPARE(text(QStringLiteral("withArgument")), QStringLiteral("Auto · USD"));
        // English would give USD, as it does below once rates are there; without rates the amounts
        // cannot be converted, so the code falls back to RUB.
        QCOMPARE(text(QStringLiteral("displayCurrencyCode")), QStringLiteral("RUB"));
        QCOMPARE(text(QStringLiteral("displayCurrencyRateNote")),
                 QStringLiteral("The rate is unavailable. Amounts are shown in RUB."));
        QObject *refresh = find(QStringLiteral("displayCurrencyRefresh"));
        QVERIFY(refresh->property("visible").toBool());
        QVERIFY(refresh->property("enabled").toBool());
        QVERIFY(!find(QStringLiteral("approx"))->property("visible").toBool());
        QSignalSpy requests(&m_store, &WalletStore::displayRatesRequested);
        QVERIFY(click(refresh));
        QCOMPARE(requests.count(), 1);
        // A refresh asked for by hand sends true; picking a currency in the sheet sends false, as
        // choiceSheetStoresTheChoice() checks.
        QCOMPARE(requests.first().at(0).toBool(), true);
        StoreWriter(m_store).setDisplayRatesLoading(true);
        QVERIFY(!refresh->property("enabled").toBool());
        QTRY_COMPARE(refresh->property("opacity").toReal(), 0.4); // dimmed while a fetch runs
        // The window must be on screen before its picture is taken.
        QVERIFY(QTest::qWaitFor([&] { return window->isExposed(); }));
        QVERIFY(m_ui.shot(QStringLiteral("localization-views-loading")));

        // Valid rates arrive.
        StoreWriter(m_store).setDisplayRatesLoading(false);
        StoreWriter(m_store).setDisplayRates(validDisplayRates(Clock::instance().wallSeconds()));
        // Nothing was chosen in between: the arrival of rates alone moves the code from RUB to
        // USD, brings up the approximation and hides the refresh button.
        QCOMPARE(text(QStringLiteral("displayCurrencyCode")), QStringLiteral("USD"));
        QCOMPARE(text(QStringLiteral("approx")), QStringLiteral("≈ $16.67"));
        QVERIFY(find(QStringLiteral("approx"))->property("visible").toBool());
        QVERIFY(!refresh->property("visible").toBool());
        QVERIFY(m_ui.shot(QStringLiteral("localization-views-rates")));

        // The chooser opens, and choosing Arabic redraws every text and mirrors the window.
        QVERIFY(click(find(QStringLiteral("languageFlagsTrigger"))));
        // A Qt Quick popup reports opened after its entrance has finished, and visible turns false
        // after its exit has, so waiting for these two keeps clicks and pictures out of the
        // animations.
        QTRY_VERIFY(find(QStringLiteral("languageFlagsPopup"))->property("opened").toBool());
        QVERIFY(m_ui.shot(QStringLiteral("language-chooser")));
        QVERIFY(click(find(QStringLiteral("language_ar"))));
        QTRY_VERIFY(!find(QStringLiteral("languageFlagsPopup"))->property("visible").toBool());
        QCOMPARE(WalletLocalization::instance().language(), QStringLiteral("ar"));
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("wallet.language")), QStringLiteral("ar"));
        QCOMPARE(text(QStringLiteral("title")), QStringLiteral("اختر اللغة"));
        QCOMPARE(text(QStringLiteral("withArgument")), QStringLiteral("تلقائي · USD"));
        // No currency is stored, so the automatic one moves with the language, from USD to AED.
        QCOMPARE(text(QStringLiteral("displayCurrencyCode")), QStringLiteral("AED"));
        auto *column = qobject_cast<QQuickItem *>(find(QStringLiteral("column")));
        // The point (width, 0) is the column's right edge: in a window 900 wide it lies at 860.
        QCOMPARE(column->mapToScene(QPointF(column->width(), 0)).x(), window->width() - 40.0); // laid out from the right
        // The picker's button keeps to the leading edge, above the start of its note.
        auto *picker = qobject_cast<QQuickItem *>(find(QStringLiteral("picker")));
        auto *pickerButton = qobject_cast<QQuickItem *>(find(QStringLiteral("displayCurrencyPickerButton")));
        // Checked first because it gives the next comparison its meaning: a button as wide as the
        // picker would have the same right edge whichever side it kept to.
        QVERIFY(pickerButton->width() < picker->width());
        QCOMPARE(pickerButton->mapToScene(QPointF(pickerButton->width(), 0)).x(), picker->mapToScene(QPointF(picker->width(), 0)).x());
        QVERIFY(m_ui.shot(QStringLiteral("localization-views-arabic")));

        // The choice outlives the view: it is on disk, a holder made afresh
        // from that file starts in Arabic, and so does the view loaded anew.
        {
            // Reads the file itself, so a value held just in memory would not pass.
            QFile file(UserDefaults::standard().filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("wallet.language=ar"));
            UserDefaults onDisk(UserDefaults::standard().filePath());
            // The holder is given en-US, so Arabic can come from the stored choice alone, which
            // has to win.
            QCOMPARE(WalletLocalization(onDisk, {QStringLiteral("en-US")}).language(), QStringLiteral("ar"));
            // Warnings so far first: the second window's check takes them all.
            m_ui.checkWarnings();
            // Here the view is built with Arabic already selected, whereas the first window was
            // switched to it while open; both ways must end in the same layout.
            WindowFixture again;
            QVERIFY(again.loadData(kLocalizationViewsHarness));
            QCOMPARE(again.text(QStringLiteral("title")), QStringLiteral("اختر اللغة"));
            QQuickItem *laidOut = again.find(QStringLiteral("column"));
            QVERIFY(laidOut);
            QCOMPARE(laidOut->mapToScene(QPointF(laidOut->width(), 0)).x(), again.window()->width() - 40.0);
            again.close();
        }

        // Back to English through the chooser.
        QVERIFY(click(find(QStringLiteral("languageFlagsTrigger"))));
        QTRY_VERIFY(find(QStringLiteral("languageFlagsPopup"))->property("opened").toBool());
        QVERIFY(click(find(QStringLiteral("language_en"))));
        QTRY_COMPARE(text(QStringLiteral("title")), QStringLiteral("Choose a language"));
        m_ui.close();
    }

    void choiceSheetStoresTheChoice()
    {
        QVERIFY(m_ui.loadData(kLocalizationViewsHarness));
        // The Escape key below needs an active window to go to.
        QVERIFY(m_ui.activate());
        QQuickWindow *window = m_ui.window();
        StoreWriter(m_store).setDisplayRates(validDisplayRates(Clock::instance().wallSeconds()));
        // Created after the rates are set, so the counts below start from the opening of the
        // sheet.
        QSignalSpy requests(&m_store, &WalletStore::displayRatesRequested);

        QObject *button = find(QStringLiteral("currencyButton"));
        QObject *sheet = sheetOf(button);
        QVERIFY(sheet);
        QVERIFY(click(button));
        QTRY_VERIFY(isSettled(sheet));
        QVERIFY(m_ui.shot(QStringLiteral("display-currency-sheet")));

        QVERIFY(click(inSheet(sheet, QStringLiteral("currencyRow_KZT"))));
        QTRY_VERIFY(!isShown(sheet));
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("wallet.balanceCurrency")), QStringLiteral("KZT"));
        // The language in which the currency was picked is stored along with it.
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("wallet.balanceCurrencyLanguage")), QStringLiteral("en"));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).toBool(), false);
        QCOMPARE(text(QStringLiteral("displayCurrencyCode")), QStringLiteral("KZT"));

        // Esc, the close button and a click outside close the sheet without
        // storing anything, and the button opens it again afterwards.
        const auto closesWithoutStoring = [&](const std::function<void()> &close) {
            // On failure the check macros do a plain return, so this lambda and the closers passed
            // to it return nothing. The count staying at 1 shows that neither opening nor
            // dismissing the sheet asks for rates.
            QVERIFY(click(button));
            QTRY_VERIFY(isShown(sheet));
            close();
            QTRY_VERIFY(!isShown(sheet));
            QCOMPARE(UserDefaults::standard().string(QStringLiteral("wallet.balanceCurrency")), QStringLiteral("KZT"));
            QCOMPARE(requests.count(), 1);
        };
        closesWithoutStoring([&] { QTest::keyClick(window, Qt::Key_Escape); });
        closesWithoutStoring([&] { QVERIFY(click(inSheet(sheet, QStringLiteral("sheetCloseButton")))); });
        // The corner point lies outside the card and also within the column's margin of 40, so
        // there is no control of the column under it.
        closesWithoutStoring([&] { QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(8, 8)); });
        // The app lock closes it too.
        closesWithoutStoring([] { AppEvents::instance().postAppLocked(); });
        m_ui.close();
    }

    // The sheet in Russian and right to left in Arabic: the automatic row
    // names the language's own currency and carries the check mark, which
    // sits at the row's trailing edge.
    void choiceSheetFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("automaticLabel");
        QTest::addColumn<bool>("rightToLeft");
        // No currency is stored at this point, so the automatic row is the selected one in both
        // languages.
        QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Авто · RUB") << false;
        QTest::newRow("ar") << QStringLiteral("ar") << QStringLiteral("تلقائي · AED") << true;
    }

    void choiceSheetFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, automaticLabel);
        QFETCH(bool, rightToLeft);
        // Language and rates are set before loading, after init() has selected English for this
        // row. The views are thus checked as first built, not as changed later.
        WalletLocalization::instance().select(language);
        StoreWriter(m_store).setDisplayRates(validDisplayRates(Clock::instance().wallSeconds()));
        QVERIFY(m_ui.loadData(kLocalizationViewsHarness));
        QVERIFY(m_ui.activate());
        QQuickWindow *window = m_ui.window();

        // The chooser's grid, in the language.
        QVERIFY(click(find(QStringLiteral("languageFlagsTrigger"))));
        QTRY_VERIFY(find(QStringLiteral("languageFlagsPopup"))->property("opened").toBool());
        // The expected title is looked up in the language just selected, so the same line serves
        // both data rows.
        QCOMPARE(text(QStringLiteral("languageFlagsTitle")), L(Lraw("Выберите язык")));
        QVERIFY(m_ui.shot(QStringLiteral("language-chooser-%1").arg(language)));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("languageFlagsPopup"))->property("visible").toBool());
        // The trigger toggles: a second click closes the grid again.
        QVERIFY(click(find(QStringLiteral("languageFlagsTrigger"))));
        QTRY_VERIFY(find(QStringLiteral("languageFlagsPopup"))->property("opened").toBool());
        QVERIFY(click(find(QStringLiteral("languageFlagsTrigger"))));
        QTRY_VERIFY(!find(QStringLiteral("languageFlagsPopup"))->property("visible").toBool());
        // Neither Escape nor the second click on the trigger picks a language.
        QCOMPARE(WalletLocalization::instance().language(), language);

        QObject *button = find(QStringLiteral("currencyButton"));
        QObject *sheet = sheetOf(button);
        QVERIFY(click(button));
        QTRY_VERIFY(isShown(sheet));
        QQuickItem *automatic = inSheet(sheet, QStringLiteral("currencyRow_auto"));
        QVERIFY(automatic);
        // The labels and the selected flag come from the row data behind the sheet, with the
        // automatic row first; the mark is then checked on the drawn item.
        const QVariantList rows = sheet->property("choice").value<QObject *>()->property("rows").toList();
        QCOMPARE(rows.first().toMap().value(QStringLiteral("label")).toString(), automaticLabel);
        QVERIFY(rows.first().toMap().value(QStringLiteral("selected")).toBool());
        QQuickItem *mark = m_ui.find(QStringLiteral("currencyCheck"), automatic);
        QVERIFY(mark && mark->isVisible());
        const qreal rowMiddle = automatic->mapToScene(QPointF(automatic->width() / 2, 0)).x();
        const qreal markX = mark->mapToScene(QPointF(mark->width() / 2, 0)).x();
        // Middles are compared, so the sizes of mark and row do not matter. In Russian the
        // trailing edge is on the right and the mark lies past the middle, giving false; in Arabic
        // it is on the left, giving true.
        QCOMPARE(markX < rowMiddle, rightToLeft);
        // An unselected row has its mark too, but hidden, so visibility is what tells the rows
        // apart.
        QVERIFY(!m_ui.find(QStringLiteral("currencyCheck"), inSheet(sheet, QStringLiteral("currencyRow_USD")))->isVisible());
        // The checks above hold during the fade; the picture has to wait for its end.
        QTRY_VERIFY(isSettled(sheet));
        QVERIFY(m_ui.shot(QStringLiteral("display-currency-sheet-%1").arg(language)));
        AppEvents::instance().postAppLocked();
        QTRY_VERIFY(!isShown(sheet));
        m_ui.close();
    }
};

WALLET_TEST_MAIN(LocalizationViewsTest)
#include "tst_localizationviews.moc"
