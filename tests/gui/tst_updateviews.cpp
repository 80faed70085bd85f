// ctest: run-serial (window focus)
#include "FakeUpdateEngine.h"
#include "TestMain.h"
#include "WindowFixture.h"
#include "app/WalletApp.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletOperation.h"
#include "platform/Motion.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletSheets.h"
#include "update/offer/WalletUpdater.h"

#include <QAccessible>
#include <QCoro/QCoroTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using Phase = WalletUpdatePhase;

// The update sheet, the announcement plate and the header indicator in a
// window, driven through every phase by a fake engine, in Russian and in
// Arabic, with the install held while a payment, feedback or sign-in sheet is
// open or an action runs. Screenshots go to WALLET_ARTIFACTS_DIR.
namespace {
// Inline QML, loaded afresh for each test. The mirroring flags are bound to
// WalletLocalization.isRTL, so selecting Arabic flips the whole tree with no second copy of the
// harness. The tests look items up by objectName, so renaming one in the kit breaks them here.
const QByteArray kUpdateViewsHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    width: 1100
    height: 760
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    Row {
        objectName: "header"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 28
        spacing: 8
        WalletUpdateIndicator {}
        SecondaryButton { compact: true; symbol: "bell"; Accessible.name: L.t("Уведомления") }
    }
    WalletUpdatePlate { z: 50 }
    WalletUpdateSheet {}
    SheetHost {}
}
)";

QCoro::Task<void> backedUp(QString, QString)
{
    // This statement is what makes the function a coroutine. Without it the body would run off its
    // end without returning a Task.
    co_return;
}

// A customer action that runs until released.
QCoro::Task<void> heldAction(std::shared_ptr<bool> released)
{
    // Polls the flag every 10 ms and yields to the event loop in between, so the test body keeps
    // running while the action counts as busy. The pointer is taken by value, so the coroutine
    // frame shares ownership of the flag for as long as it is suspended.
    while (!*released)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

// Every element of the accessibility tree under iface: "role|name".
void collect(QAccessibleInterface *iface, QStringList &out, int depth = 0)
{
    // The depth limit ends the recursion even if the tree is very deep or loops back on itself.
    if (!iface || depth > 40)
        return;
    // An invisible element is left out of the list, but its children are still visited below,
    // because a hidden container does not settle the state of what it holds.
    if (!iface->state().invisible)
        out.append(QString::number(int(iface->role())) + u'|' + iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out, depth + 1);
}
} // namespace

// Drives a real WalletUpdater from both ends: the test plays the engine through engine.driver and
// the customer through clicks and keys, then compares what the window shows with what the fake
// engine recorded. Every test function, and every data row, runs between its own init() and
// cleanup(), so counts start from zero while the singletons (language, sheets, motion) outlive the
// test.
class UpdateViewsWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletStore> store;
    // Both the way in and the record: driver carries engine events to the updater, while checks,
    // replies, acknowledgements, cancellations and retries note what the updater asked of the
    // engine.
    FakeUpdateEngine::Control engine;
    std::unique_ptr<WalletUpdater> updater;
    WindowFixture ui;
    // Suffix for screenshot names. The tests that take screenshots set it from their data row, so
    // the Russian and Arabic images do not overwrite each other.
    QString language;

    QQuickItem *find(const QString &name) const { return ui.find(name); }
    bool on(const QString &name) const { return ui.shown(name); }
    QString text(const QString &name) const { return ui.text(name); }
    QQuickItem *card() const { return WalletSheets::instance().top(); }
    // Full opacity is required, so a card that is still fading in or out does not count as open.
    // That is why callers wait with QTRY_VERIFY after an event that opens the sheet.
    bool sheetOpen() const { return card() && card()->opacity() == 1.0; }
    void click(const QString &name) { ui.click(name); }
    void shot(const QString &name)
    {
        // Runs the event loop for a moment so that the changes just made are drawn before the
        // picture is taken.
        QTest::qWait(120);
        ui.shot(name + u'-' + language);
    }
    // The accessibility tree holds these names (texts and controls).
    void exposes(const QStringList &names)
    {
        // The tree is read anew on each call, so it reflects the phase on show at that moment.
        QStringList tree;
        collect(QAccessible::queryAccessibleInterface(ui.window()), tree);
        for (const QString &name : names) {
            // Entries read "role|name", and the separator is part of the match. The whole name
            // must therefore agree: "Отмена" does not match a longer label that merely ends in it.
            // The role is ignored.
            const bool found = std::any_of(tree.cbegin(), tree.cend(),
                                           [&](const QString &entry) { return entry.endsWith(u'|' + name); });
            // A failure here marks the test as failed but returns from this helper alone; the
            // calling test goes on to its next line.
            QVERIFY2(found, qPrintable(name + u" not in\n"_s + tree.join(u'\n')));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set once, before the first window is loaded, so the sheets and the plate do not spend
        // the tests' waiting time on animation.
        Motion::instance().setReduceMotion(true);
    }

    void init()
    {
        store = std::make_unique<WalletStore>();
        // Clears what the previous test recorded and must come before the updater is built on it.
        // The tests compare exact totals, such as one acknowledgement after the first answer.
        engine = FakeUpdateEngine::Control();
        updater = std::make_unique<WalletUpdater>(fakeUpdaterSetup(engine, backedUp));
        // The rule reads the store to decide whether an install may go ahead. The tests that build
        // their own updater do not set it, as they never get as far as an install.
        updater->installationAllowed = WalletApp::installRule(store.get());
        // Ties the updater to changes in the store. The gates in everyPhase() alter the store and
        // expect the open sheet to follow without any further call.
        updater->watchInstallRule(store.get());
        QVERIFY(ui.loadData(kUpdateViewsHarness));
        // Key presses and activeFocusItem() need the window to be active, so a failure here stops
        // the test before it starts.
        QVERIFY(ui.activate());
        // As when a screen reader starts: every control exposes itself.
        QAccessible::setActive(true);
    }

    void cleanup()
    {
        // Torn down in the reverse of init(): first the window that shows the updater, then the
        // updater, whose install rule was given a plain pointer to the store, and the store last.
        ui.close();
        updater.reset();
        store.reset();
        // The language belongs to a singleton, so an Arabic row would otherwise leak into the
        // tests that select no language.
        WalletLocalization::instance().select(u"ru"_s);
    }

    // Other tests call this from their own _data functions, so a language added here runs through
    // all of them.
    void everyPhase_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    // One continuous story, not a set of separate cases: each block starts from the state the last
    // one left, and the recorded totals keep growing. Moving or removing a block changes the
    // numbers expected further down.
    void everyPhase()
    {
        QFETCH(QString, code);
        language = code;
        WalletLocalization::instance().select(code);
        // The lambda starts the updater before it reads engine.driver, so the reference is bound
        // to the pointer as it stands after the start. From here on the test speaks through it in
        // the engine's place.
        UpdateDriver &driver = *[&] {
            updater->start();
            return engine.driver;
        }();
        QVERIFY(engine.driver);

        // A background check that finds nothing shows nothing.
        QCOMPARE(engine.checks, QList<QString>{u"background"_s});
        // With nobody waiting for the result, the updater acknowledges it at once. After a check
        // by hand, further down, the same event puts up a sheet instead.
        driver.noUpdateFound({}, engine.recordAcknowledgement());
        QCOMPARE(engine.acknowledgements, 1);
        QVERIFY(!card());
        QVERIFY(!on(u"updateIndicator"_s));
        QVERIFY(!on(u"updatePlate"_s));

        // Checking by hand: the sheet, a spinner and "Отмена".
        updater->check(true);
        driver.userInitiatedCheckShown(engine.recordCancellation());
        QTRY_VERIFY(sheetOpen());
        QCOMPARE(text(u"updateTitle"_s), L("Проверяем обновления…"));
        QCOMPARE(text(u"updateBrandLine"_s), u"Dodazu · 1.2.2"_s);
        QVERIFY(on(u"updateSpinner"_s));
        QVERIFY(!on(u"updateVersion"_s));
        QVERIFY(!on(u"updateAction"_s));
        QCOMPARE(text(u"updateCancel"_s), L("Отмена"));
        QVERIFY(text(u"updateExplanation"_s).contains(u"velmorrant.example"_s));
        shot(u"update-checking"_s);
        // Runs the callback handed over by userInitiatedCheckShown(). The fake merely counts it,
        // so the test can go on to deliver a result afterwards.
        click(u"updateCancel"_s);
        QCOMPARE(engine.cancellations, 1);

        // Nothing newer: the result waits for the customer; "Позже" lets the
        // engine know it was seen.
        driver.noUpdateFound({}, engine.recordAcknowledgement());
        QCOMPARE(text(u"updateTitle"_s), L("У вас последняя версия"));
        QCOMPARE(text(u"updateAction"_s), L("Проверить обновления"));
        QVERIFY(!on(u"updateSpinner"_s));
        exposes({L("У вас последняя версия"), text(u"updateExplanation"_s), u"Dodazu · 1.2.2"_s, u"VELMORRANT"_s,
                 L("Позже"), L("Проверить обновления"), L("Закрыть")});
        shot(u"update-none"_s);
        ui.press(u"updateLater"_s);
        QTRY_VERIFY(!card());
        // Two in all: one for the quiet background check at the start and one for this result.
        QCOMPARE(engine.acknowledgements, 2);
        driver.cycleFinished(true, std::nullopt);

        // A background check finds a release: the plate and the indicator.
        updater->check(false);
        // The reply callback passed here stays unanswered through the dismissed plate, the
        // reopened sheet and every gate below. It is used when the download button is finally
        // pressed while enabled.
        driver.updateFound(fakeRelease(u"1.2.3"_s), engine.recordReply());
        QTRY_VERIFY(on(u"updatePlate"_s));
        QVERIFY(!card());
        QVERIFY(on(u"updateIndicator"_s));
        QCOMPARE(text(u"plateVersion"_s), L("Новая версия: {0}", "1.2.3"));
        exposes({L("Доступна новая версия Dodazu"), L("Обновите приложение. Вход, баланс и настройки останутся на месте."),
                 L("Новая версия: {0}", "1.2.3"), L("Доступно обновление"), L("Позже"), L("Обновить")});
        shot(u"update-plate"_s);
        // Putting the plate off clears the announcement but not the release itself, so the
        // indicator stays and the engine gets no answer.
        click(u"plateLater"_s);
        QVERIFY(!on(u"updatePlate"_s));
        QVERIFY(!updater->announced());
        QVERIFY(on(u"updateIndicator"_s));
        QVERIFY(engine.replies.isEmpty());

        // The indicator opens the sheet on the release found.
        click(u"updateIndicator"_s);
        QTRY_VERIFY(sheetOpen());
        QCOMPARE(text(u"updateTitle"_s), L("Доступно обновление"));
        QCOMPARE(text(u"updateVersion"_s), L("Новая версия: {0}", "1.2.3"));
        QCOMPARE(text(u"updateAction"_s), L("Скачать обновление"));
        QVERIFY(find(u"updateAction"_s)->isEnabled());
        QVERIFY(!on(u"updateWarning"_s));

        // Held while a payment, feedback or sign-in sheet is open or an action
        // runs: the warning says why; the plate stays away.
        updater->setAnnounced(true);
        // Each gate pairs a name for failure messages with a setter: true opens the sheet in
        // question, false closes it.
        const QList<std::pair<QString, std::function<void(bool)>>> gates{
            {u"payment"_s,
             [&](bool on) {
                 WalletOperation operation;
                 operation.id = u"op1"_s;
                 // An engaged optional means a payment is open, and nullopt clears it. An id is
                 // all the operation needs for this.
                 store->setPayment(on ? std::optional(operation) : std::nullopt);
             }},
            {u"feedback"_s, [&](bool on) { store->setShowFeedback(on); }},
            {u"sign-in"_s, [&](bool on) { store->setShowSignIn(on); }},
        };
        for (const auto &[name, set] : gates) {
            set(true);
            // Read straight after the setter with no waiting, so the store change has to reach the
            // warning, the button and the plate within that same call.
            QVERIFY2(on(u"updateWarning"_s), qPrintable(name));
            QCOMPARE(text(u"updateWarning"_s), L("Завершите текущую оплату или действие, затем установите обновление."));
            QVERIFY2(!find(u"updateAction"_s)->isEnabled(), qPrintable(name));
            QVERIFY2(!on(u"updatePlate"_s), qPrintable(name));
            if (name == u"payment"_s)
                shot(u"update-held"_s);
            set(false);
            QVERIFY2(!on(u"updateWarning"_s), qPrintable(name));
            QVERIFY2(find(u"updateAction"_s)->isEnabled(), qPrintable(name));
            // The plate's return shows that the gate alone was hiding it.
            QVERIFY2(find(u"updatePlate"_s)->isVisible(), qPrintable(name));
        }
        auto released = std::make_shared<bool>(false);
        // The lambda copies the shared pointer and heldAction() takes its own copy, so the flag
        // stays valid for the coroutine even after the lambda is gone. The action stays busy until
        // the flag is set below.
        store->perform([released] { return heldAction(released); });
        QTRY_VERIFY(on(u"updateWarning"_s));
        QVERIFY(!find(u"updateAction"_s)->isEnabled());
        // A click on the disabled button must send nothing, so the list of replies is still empty.
        click(u"updateAction"_s);
        QVERIFY(engine.replies.isEmpty());
        *released = true;
        QTRY_VERIFY(find(u"updateAction"_s)->isEnabled());
        // Takes back the announcement made for the gates, as the steps that follow concern the
        // sheet.
        updater->setAnnounced(false);

        // Download: progress and "Отмена".
        click(u"updateAction"_s);
        // Exactly one reply: the click made while the action was running left no trace.
        QCOMPARE(engine.replies, QList<UpdateChoice>{UpdateChoice::install});
        driver.downloadStarted(engine.recordCancellation());
        // The total comes before the data so that a share can be worked out: 400 of 1000 bytes is
        // 0.4, and the fill must be that fraction of the track's width.
        driver.expectedContentLength(1000);
        driver.dataReceived(400);
        QCOMPARE(text(u"updateTitle"_s), L("Скачиваем обновление…"));
        QVERIFY(on(u"updateProgress"_s));
        QVERIFY(!on(u"updateSpinner"_s));
        QCOMPARE(find(u"updateProgressFill"_s)->width(), find(u"updateProgress"_s)->width() * 0.4);
        exposes({L("Скачиваем обновление…"), L("Отмена")});
        QCOMPARE(text(u"updateCancel"_s), L("Отмена"));
        shot(u"update-downloading"_s);
        click(u"updateCancel"_s);
        // The second cancellation, after the one made while checking. The fake does not act on it,
        // so the test can carry on to extraction as if the download had finished.
        QCOMPARE(engine.cancellations, 2);

        // Verifying: a spinner and "Позже" alone.
        driver.extractionStarted();
        QCOMPARE(text(u"updateTitle"_s), L("Проверяем подпись и готовим установку…"));
        QVERIFY(on(u"updateSpinner"_s));
        QVERIFY(!on(u"updateAction"_s));
        QVERIFY(!on(u"updateCancel"_s));
        QVERIFY(on(u"updateLater"_s));
        shot(u"update-verifying"_s);

        // Ready: installing closes the sheet, then the install goes out.
        driver.readyToInstall(engine.recordReply());
        QTRY_COMPARE(updater->phase(), Phase::ready);
        QCOMPARE(text(u"updateTitle"_s), L("Всё готово к обновлению"));
        QCOMPARE(text(u"updateAction"_s), L("Обновить и перезапустить"));
        shot(u"update-ready"_s);
        click(u"updateAction"_s);
        // The phase changes within the click, while the reply follows once the sheet has gone.
        // Both lists of waits below rely on that order: the card first, then the second entry in
        // replies.
        QCOMPARE(updater->phase(), Phase::installing);
        QTRY_VERIFY(!card());
        QTRY_COMPARE(engine.replies.size(), 2);
        QCOMPARE(engine.replies.last(), UpdateChoice::install);

        // Installing with the application still running: nothing dismisses
        // the sheet but "Позже"; "Перезапустить Dodazu" restarts.
        driver.installing(false, engine.recordRetry());
        driver.showInFocus();
        QTRY_VERIFY(sheetOpen());
        QCOMPARE(text(u"updateTitle"_s), L("Устанавливаем обновление…"));
        QCOMPARE(text(u"updateAction"_s), L("Перезапустить Dodazu"));
        QVERIFY(!on(u"sheetCloseButton"_s));
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        // Clicks near the bottom left corner, 8 pixels in from both edges, to try dismissal by a
        // press on the backdrop.
        ui.clickAt(QPoint(8, ui.window()->height() - 8));
        // Gives a dismissal time to begin. Without the pause the next two checks could pass before
        // a queued close had taken effect.
        QTest::qWait(50);
        QVERIFY(updater->presented());
        QVERIFY(sheetOpen());
        shot(u"update-installing"_s);
        click(u"updateLater"_s);
        QTRY_VERIFY(!card());
        // "Позже" hid the sheet without ending the installation, so the engine's request for focus
        // brings the same phase back.
        driver.showInFocus();
        QTRY_VERIFY(sheetOpen());
        click(u"updateAction"_s);
        QTRY_VERIFY(!card());
        // One retry in total, so the earlier "Позже" did not ask for a restart.
        QTRY_COMPARE(engine.retries, 1);

        // Failed: the failure text and a new check.
        driver.dismissInstallation();
        updater->check(true);
        // The sheet's wording is chosen by the kind of failure. The detail text passed alongside
        // does not appear in the explanation, which is compared in full.
        driver.updaterError(UpdateFailure::network, u"feed unreachable"_s, engine.recordAcknowledgement());
        QTRY_VERIFY(sheetOpen());
        QCOMPARE(text(u"updateTitle"_s), L("Не удалось обновить Dodazu"));
        QCOMPARE(text(u"updateExplanation"_s),
                 L("Проверьте интернет и попробуйте ещё раз. Текущая версия и ваши данные сохранены."));
        QVERIFY(on(u"sheetCloseButton"_s));
        shot(u"update-failed"_s);
        // Noted just before the click, so the test asserts one more check without depending on how
        // many came earlier.
        const qsizetype checks = engine.checks.size();
        click(u"updateAction"_s);
        QCOMPARE(engine.checks.size(), checks + 1);
        QCOMPARE(engine.checks.last(), u"user"_s);

        // What failed is said: here the release (its signature).
        driver.updaterError(UpdateFailure::release, u"signature does not match"_s, engine.recordAcknowledgement());
        const QString release = L("Новая версия не прошла проверку: её подпись, содержимое или адрес загрузки не те, "
                                  "что ожидались, поэтому мы её не установили. Текущая версия и ваши данные сохранены.");
        QTRY_COMPARE(text(u"updateExplanation"_s), release);
        exposes({L("Не удалось обновить Dodazu"), release, L("Проверить обновления")});
        shot(u"update-failed-release"_s);

        // The kit's close (Esc) tells the updater the sheet has gone.
        const int seen = engine.acknowledgements;
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(!card());
        QVERIFY(!updater->presented());
        QTRY_COMPARE(engine.acknowledgements, seen + 1);

    }

    // A copy that is not an updatable bundle: "Проверить обновления" opens
    // the sheet with what is true of it, "Позже" and no check.
    void aCopyThatCannotUpdateItself_data() { everyPhase_data(); }
    // Replaces the updater and window made by init(). The window is closed first so that it does
    // not outlive the updater it shows. It is not activated again, since this test uses the mouse
    // and no keys.
    void aCopyThatCannotUpdateItself()
    {
        QFETCH(QString, code);
        language = code;
        WalletLocalization::instance().select(code);
        ui.close();
        // The last argument is what sets this copy apart; the other tests leave it at its default.
        updater = std::make_unique<WalletUpdater>(fakeUpdaterSetup(engine, backedUp, true));
        QVERIFY(ui.loadData(kUpdateViewsHarness));
        updater->start();
        updater->check(true);
        QTRY_VERIFY(sheetOpen());
        QCOMPARE(text(u"updateTitle"_s), L("Обновления Dodazu"));
        QCOMPARE(text(u"updateExplanation"_s), L("Эта копия Dodazu не обновляется сама: обновите её тем же способом, каким установили."));
        QVERIFY(!on(u"updateAction"_s));
        QVERIFY(!on(u"updateCancel"_s));
        QVERIFY(on(u"updateLater"_s));
        shot(u"update-not-updatable"_s);
        click(u"updateLater"_s);
        QTRY_VERIFY(!card());
    }

    // A copy whose folder holds other files too: the sheet says why it does
    // not update there and how to mend it, to the eye, to a screen reader
    // and by keyboard alone.
    void aCopyInAFolderWithOtherFilesSaysWhy_data() { everyPhase_data(); }
    void aCopyInAFolderWithOtherFilesSaysWhy()
    {
        QFETCH(QString, code);
        language = code;
        WalletLocalization::instance().select(code);
        ui.close();
        WalletUpdater::Setup setup = fakeUpdaterSetup(engine, backedUp);
        setup.otherFiles = true;
        updater = std::make_unique<WalletUpdater>(setup);
        QVERIFY(ui.loadData(kUpdateViewsHarness));
        QVERIFY(ui.activate());
        updater->start();
        // Even after start() the engine has received no driver, so in such a folder the updater
        // does not set it going.
        QVERIFY(!engine.driver);
        updater->check(true);
        QTRY_VERIFY(sheetOpen());
        const QString why = L("Dodazu не обновляется в этой папке: кроме Dodazu, в ней лежат другие файлы, и обновление "
                              "могло бы их задеть. Установите Dodazu в отдельную папку, где больше ничего нет, и "
                              "обновления заработают.");
        QCOMPARE(text(u"updateTitle"_s), L("Обновления Dodazu"));
        QCOMPARE(text(u"updateExplanation"_s), why);
        QVERIFY(!on(u"updateAction"_s));
        exposes({L("Обновления Dodazu"), why, L("Позже")});
        shot(u"update-other-files"_s);
        // Tabs at most six times and stops once "Позже" has the focus, so the test does not depend
        // on how many controls come before it. If it is never reached, the comparison below fails.
        for (int i = 0; i < 6 && ui.window()->activeFocusItem() != find(u"updateLater"_s); ++i)
            QTest::keyClick(ui.window(), Qt::Key_Tab);
        QCOMPARE(ui.window()->activeFocusItem(), find(u"updateLater"_s));
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_VERIFY(!card());
    }

    // Started again after the trial of the build it installed was left
    // unproved: the sheet opens by itself and says so, to the eye and to a
    // screen reader, with the check that offers the release again.
    void aBuildLeftUnprovedIsShownAtStart_data() { everyPhase_data(); }
    void aBuildLeftUnprovedIsShownAtStart()
    {
        QFETCH(QString, code);
        language = code;
        WalletLocalization::instance().select(code);
        ui.close();
        WalletUpdater::Setup setup = fakeUpdaterSetup(engine, backedUp);
        // Must be in the setup before the updater is built, as start() acts on it: the sheet opens
        // below without any call to check().
        setup.undecidedRelaunch = u"102"_s;
        updater = std::make_unique<WalletUpdater>(setup);
        QVERIFY(ui.loadData(kUpdateViewsHarness));
        QVERIFY(ui.activate());
        updater->start();
        QTRY_VERIFY(sheetOpen());
        const QString why = L("Новую версию не удалось проверить за несколько запусков, поэтому мы вернули прежнюю. "
                              "Обновление предложим снова позже. Ваши данные сохранены.");
        QCOMPARE(text(u"updateTitle"_s), L("Не удалось обновить Dodazu"));
        QCOMPARE(text(u"updateExplanation"_s), why);
        QVERIFY(on(u"updateAction"_s));
        exposes({L("Не удалось обновить Dodazu"), why, L("Проверить обновления"), L("Позже")});
        shot(u"update-left-unproved"_s);
        click(u"updateAction"_s);
        // value(0) gives an empty string when no check was recorded, so that case fails the
        // comparison instead of reading past the list. The first entry being "user" also shows
        // that start() had not run a background check before the click.
        QCOMPARE(engine.checks.value(0), u"user"_s);
    }

    // The indicator follows `available` alone.
    void theIndicatorComesAndGoes()
    {
        updater->start();
        QVERIFY(!on(u"updateIndicator"_s));
        engine.driver->updateFound(fakeRelease(), engine.recordReply());
        QVERIFY(on(u"updateIndicator"_s));
        // No acknowledgement callback is supplied here, so the updater must accept an empty one.
        engine.driver->noUpdateFound({}, {});
        QVERIFY(!on(u"updateIndicator"_s));
        engine.driver->updateFound(fakeRelease(), engine.recordReply());
        QVERIFY(on(u"updateIndicator"_s));
    }

    // The plate takes the keyboard: Tab reaches "Позже", Space presses it;
    // Return means "Обновить".
    void thePlateByKeyboard()
    {
        updater->start();
        engine.driver->updateFound(fakeRelease(), engine.recordReply());
        QTRY_VERIFY(on(u"updatePlate"_s));
        // The plate takes the focus as it appears, before any key is pressed, and puts it on the
        // update button.
        QCOMPARE(ui.window()->activeFocusItem(), find(u"plateUpdate"_s));
        for (int i = 0; i < 6 && ui.window()->activeFocusItem() != find(u"plateLater"_s); ++i)
            QTest::keyClick(ui.window(), Qt::Key_Tab);
        QCOMPARE(ui.window()->activeFocusItem(), find(u"plateLater"_s));
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QVERIFY(!updater->announced());
        QVERIFY(!on(u"updatePlate"_s));
        QVERIFY(engine.replies.isEmpty());

        // Space on "Позже" cleared the announcement, so it is raised again. The release is still
        // known and needs no second updateFound().
        updater->setAnnounced(true);
        QTRY_VERIFY(on(u"updatePlate"_s));
        QTest::keyClick(ui.window(), Qt::Key_Return);
        // A single entry, so the earlier "Позже" sent the engine nothing.
        QCOMPARE(engine.replies, QList<UpdateChoice>{UpdateChoice::install});
        QVERIFY(!on(u"updatePlate"_s));
        QTRY_VERIFY(sheetOpen());
        // The test has not called downloadStarted(), so the updater moves to this phase on the
        // customer's choice, without waiting for the engine.
        QCOMPARE(updater->phase(), Phase::downloading);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included after
// it. Without that include the meta-object code is missing and the test does not link.
WALLET_TEST_MAIN(UpdateViewsWindowTest)
#include "tst_updateviews.moc"
