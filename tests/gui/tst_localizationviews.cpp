// ctest: run-serial (window focus)
#include "StoreWriter.h"
#include "DisplayRatesFixture.h"
#include "QmlTestSupport.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/AppEvents.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

// Every text follows a change of language, the window mirrors for
// right-to-left languages, and the language chooser and display-currency
// views load without warnings, draw, and answer clicks.
namespace {
const QByteArray kHarness = R"(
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

QObject *findItem(QQuickItem *item, const QString &name, bool visibleOnly)
{
    if (visibleOnly && !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QObject *found = findItem(child, name, visibleOnly))
            return found;
    }
    return nullptr;
}

// By object name, what is on show first: the item tree holds what repeaters
// and open popups show; popups themselves are only QObject children.
QObject *find(QQuickWindow *window, const QString &name)
{
    if (QObject *found = findItem(window->contentItem(), name, true))
        return found;
    if (QObject *found = window->findChild<QObject *>(name))
        return found;
    return findItem(window->contentItem(), name, false);
}

// Breadth first through the visual tree.
QQuickItem *findVisual(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item)
            continue;
        if (item->objectName() == name)
            return item;
        queue.append(item->childItems());
    }
    return nullptr;
}

// The choice sheet a display-currency button owns, whether it is open, and
// an item on its card.
QObject *sheetOf(QObject *button)
{
    return button->findChild<QObject *>(QStringLiteral("displayCurrencySheet"));
}

bool isShown(QObject *sheet)
{
    return sheet->property("presented").toBool();
}

// Presented and done fading in: ready for a picture.
bool isSettled(QObject *sheet)
{
    return isShown(sheet) && sheet->property("card").value<QQuickItem *>()->opacity() == 1.0;
}

QQuickItem *inSheet(QObject *sheet, const char *name)
{
    return findVisual(sheet->property("card").value<QQuickItem *>(), QString::fromLatin1(name));
}

void click(QQuickWindow *window, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    QVERIFY2(item, "nothing to click");
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}
} // namespace

class LocalizationViewsTest : public QObject
{
    Q_OBJECT
    WalletStore m_store;

private Q_SLOTS:
    void init()
    {
        WalletLocalization::instance().select(WalletLanguage::en);
        UserDefaults::standard().remove(QStringLiteral("wallet.balanceCurrency"));
        UserDefaults::standard().remove(QStringLiteral("wallet.balanceCurrencyLanguage"));
        StoreWriter(m_store).setDisplayRates(std::nullopt);
        StoreWriter(m_store).setDisplayRatesLoading(false);
    }

    void mainWindowMirrorsForRightToLeft()
    {
        WarningGuard guard;
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Wallet/ui/shell/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QQmlComponent probeComponent(&engine);
        probeComponent.setData("import QtQuick\nItem { readonly property bool mirrored: LayoutMirroring.enabled }", QUrl());
        std::unique_ptr<QQuickItem> probe(qobject_cast<QQuickItem *>(probeComponent.create()));
        QVERIFY(probe);
        probe->setParentItem(window->contentItem());

        QCOMPARE(probe->property("mirrored").toBool(), false);
        WalletLocalization::instance().select(WalletLanguage::ar);
        QCOMPARE(probe->property("mirrored").toBool(), true);
        WalletLocalization::instance().select(WalletLanguage::he);
        QCOMPARE(probe->property("mirrored").toBool(), true);
        WalletLocalization::instance().select(WalletLanguage::de);
        QCOMPARE(probe->property("mirrored").toBool(), false);
        probe.reset();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    void viewsFollowTheLanguageAndTheRates()
    {
        WarningGuard guard;
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        engine.loadData(kHarness);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // English, nothing chosen, no rates: roubles, the unavailable note, no approximation.
        QCOMPARE(find(window, "title")->property("text").toString(), QStringLiteral("Choose a language"));
        QCOMPARE(find(window, "withArgument")->property("text").toString(), QStringLiteral("Auto · USD"));
        QCOMPARE(find(window, "displayCurrencyCode")->property("text").toString(), QStringLiteral("RUB"));
        QCOMPARE(find(window, "displayCurrencyRateNote")->property("text").toString(),
                 QStringLiteral("The rate is unavailable. Amounts are shown in RUB."));
        QObject *refresh = find(window, "displayCurrencyRefresh");
        QVERIFY(refresh->property("visible").toBool());
        QVERIFY(refresh->property("enabled").toBool());
        QVERIFY(!find(window, "approx")->property("visible").toBool());
        QSignalSpy requests(&m_store, &WalletStore::displayRatesRequested);
        click(window, refresh);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).toBool(), true);
        StoreWriter(m_store).setDisplayRatesLoading(true);
        QVERIFY(!refresh->property("enabled").toBool());
        QTRY_COMPARE(refresh->property("opacity").toReal(), 0.4); // dimmed while a fetch runs
        QVERIFY(QTest::qWaitFor([&] { return window->isExposed(); }));
        QVERIFY(!saveScreenshot(window, QStringLiteral("localization-views-loading")).isEmpty());

        // Valid rates arrive.
        StoreWriter(m_store).setDisplayRatesLoading(false);
        StoreWriter(m_store).setDisplayRates(validDisplayRates(Clock::instance().wallSeconds()));
        QCOMPARE(find(window, "displayCurrencyCode")->property("text").toString(), QStringLiteral("USD"));
        QCOMPARE(find(window, "approx")->property("text").toString(), QStringLiteral("≈ $16.67"));
        QVERIFY(find(window, "approx")->property("visible").toBool());
        QVERIFY(!refresh->property("visible").toBool());
        QVERIFY(!saveScreenshot(window, QStringLiteral("localization-views-rates")).isEmpty());

        // The chooser opens, and choosing Arabic redraws every text and mirrors the window.
        click(window, find(window, "languageFlagsTrigger"));
        QTRY_VERIFY(find(window, "languageFlagsPopup")->property("opened").toBool());
        QVERIFY(!saveScreenshot(window, QStringLiteral("language-chooser")).isEmpty());
        click(window, find(window, "language_ar"));
        QTRY_VERIFY(!find(window, "languageFlagsPopup")->property("visible").toBool());
        QCOMPARE(WalletLocalization::instance().language(), QStringLiteral("ar"));
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("wallet.language")), QStringLiteral("ar"));
        QCOMPARE(find(window, "title")->property("text").toString(), QStringLiteral("اختر اللغة"));
        QCOMPARE(find(window, "withArgument")->property("text").toString(), QStringLiteral("تلقائي · USD"));
        QCOMPARE(find(window, "displayCurrencyCode")->property("text").toString(), QStringLiteral("AED"));
        auto *column = qobject_cast<QQuickItem *>(find(window, "column"));
        QCOMPARE(column->mapToScene(QPointF(column->width(), 0)).x(), window->width() - 40.0); // laid out from the right
        // The picker's button keeps to the leading edge, above the start of its note.
        auto *picker = qobject_cast<QQuickItem *>(find(window, "picker"));
        auto *pickerButton = qobject_cast<QQuickItem *>(find(window, "displayCurrencyPickerButton"));
        QVERIFY(pickerButton->width() < picker->width());
        QCOMPARE(pickerButton->mapToScene(QPointF(pickerButton->width(), 0)).x(), picker->mapToScene(QPointF(picker->width(), 0)).x());
        QVERIFY(!saveScreenshot(window, QStringLiteral("localization-views-arabic")).isEmpty());

        // The choice outlives the view: it is on disk, a holder made afresh
        // from that file starts in Arabic, and so does the view loaded anew.
        {
            QFile file(UserDefaults::standard().filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("wallet.language=ar"));
            UserDefaults onDisk(UserDefaults::standard().filePath());
            QCOMPARE(WalletLocalization(onDisk, {QStringLiteral("en-US")}).language(), QStringLiteral("ar"));
            QQmlApplicationEngine restarted;
            prepareEngine(restarted);
            restarted.loadData(kHarness);
            auto *again = qobject_cast<QQuickWindow *>(restarted.rootObjects().value(0));
            QVERIFY(again);
            QVERIFY(QTest::qWaitForWindowExposed(again));
            QCOMPARE(find(again, "title")->property("text").toString(), QStringLiteral("اختر اللغة"));
            auto *laidOut = qobject_cast<QQuickItem *>(find(again, "column"));
            QCOMPARE(laidOut->mapToScene(QPointF(laidOut->width(), 0)).x(), again->width() - 40.0);
        }

        // Back to English through the chooser.
        click(window, find(window, "languageFlagsTrigger"));
        QTRY_VERIFY(find(window, "languageFlagsPopup")->property("opened").toBool());
        click(window, find(window, "language_en"));
        QTRY_COMPARE(find(window, "title")->property("text").toString(), QStringLiteral("Choose a language"));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    void choiceSheetStoresTheChoice()
    {
        WarningGuard guard;
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        engine.loadData(kHarness);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        StoreWriter(m_store).setDisplayRates(validDisplayRates(Clock::instance().wallSeconds()));
        QSignalSpy requests(&m_store, &WalletStore::displayRatesRequested);

        QObject *button = find(window, "currencyButton");
        QObject *sheet = sheetOf(button);
        QVERIFY(sheet);
        click(window, button);
        QTRY_VERIFY(isSettled(sheet));
        QVERIFY(!saveScreenshot(window, QStringLiteral("display-currency-sheet")).isEmpty());

        click(window, inSheet(sheet, "currencyRow_KZT"));
        QTRY_VERIFY(!isShown(sheet));
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("wallet.balanceCurrency")), QStringLiteral("KZT"));
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("wallet.balanceCurrencyLanguage")), QStringLiteral("en"));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).toBool(), false);
        QCOMPARE(find(window, "displayCurrencyCode")->property("text").toString(), QStringLiteral("KZT"));

        // Esc, the close button and a click outside close the sheet without
        // storing anything, and the button opens it again afterwards.
        const auto closesWithoutStoring = [&](const std::function<void()> &close) {
            click(window, button);
            QTRY_VERIFY(isShown(sheet));
            close();
            QTRY_VERIFY(!isShown(sheet));
            QCOMPARE(UserDefaults::standard().string(QStringLiteral("wallet.balanceCurrency")), QStringLiteral("KZT"));
            QCOMPARE(requests.count(), 1);
        };
        closesWithoutStoring([&] { QTest::keyClick(window, Qt::Key_Escape); });
        closesWithoutStoring([&] { click(window, inSheet(sheet, "sheetCloseButton")); });
        closesWithoutStoring([&] { QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(8, 8)); });
        // The app lock closes it too.
        closesWithoutStoring([] { AppEvents::instance().postAppLocked(); });
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    // The sheet in Russian and right to left in Arabic: the automatic row
    // names the language's own currency and carries the check mark, which
    // sits at the row's trailing edge.
    void choiceSheetFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("automaticLabel");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Авто · RUB") << false;
        QTest::newRow("ar") << QStringLiteral("ar") << QStringLiteral("تلقائي · AED") << true;
    }

    void choiceSheetFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, automaticLabel);
        QFETCH(bool, rightToLeft);
        WalletLocalization::instance().select(language);
        StoreWriter(m_store).setDisplayRates(validDisplayRates(Clock::instance().wallSeconds()));
        WarningGuard guard;
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        engine.loadData(kHarness);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // The chooser's grid, in the language.
        click(window, find(window, "languageFlagsTrigger"));
        QTRY_VERIFY(find(window, "languageFlagsPopup")->property("opened").toBool());
        QCOMPARE(find(window, "languageFlagsTitle")->property("text").toString(), L(Lraw("Выберите язык")));
        QVERIFY(!saveScreenshot(window, QStringLiteral("language-chooser-%1").arg(language)).isEmpty());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(window, "languageFlagsPopup")->property("visible").toBool());
        // The trigger toggles: a second click closes the grid again.
        click(window, find(window, "languageFlagsTrigger"));
        QTRY_VERIFY(find(window, "languageFlagsPopup")->property("opened").toBool());
        click(window, find(window, "languageFlagsTrigger"));
        QTRY_VERIFY(!find(window, "languageFlagsPopup")->property("visible").toBool());
        QCOMPARE(WalletLocalization::instance().language(), language);

        QObject *button = find(window, "currencyButton");
        QObject *sheet = sheetOf(button);
        click(window, button);
        QTRY_VERIFY(isShown(sheet));
        QQuickItem *automatic = inSheet(sheet, "currencyRow_auto");
        QVERIFY(automatic);
        const QVariantList rows = sheet->property("choice").value<QObject *>()->property("rows").toList();
        QCOMPARE(rows.first().toMap().value(QStringLiteral("label")).toString(), automaticLabel);
        QVERIFY(rows.first().toMap().value(QStringLiteral("selected")).toBool());
        QQuickItem *mark = findVisual(automatic, QStringLiteral("currencyCheck"));
        QVERIFY(mark && mark->isVisible());
        const qreal rowMiddle = automatic->mapToScene(QPointF(automatic->width() / 2, 0)).x();
        const qreal markX = mark->mapToScene(QPointF(mark->width() / 2, 0)).x();
        QCOMPARE(markX < rowMiddle, rightToLeft);
        QVERIFY(!findVisual(inSheet(sheet, "currencyRow_USD"), QStringLiteral("currencyCheck"))->isVisible());
        QTRY_VERIFY(isSettled(sheet));
        QVERIFY(!saveScreenshot(window, QStringLiteral("display-currency-sheet-%1").arg(language)).isEmpty());
        AppEvents::instance().postAppLocked();
        QTRY_VERIFY(!isShown(sheet));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(LocalizationViewsTest)
#include "tst_localizationviews.moc"
