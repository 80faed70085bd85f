/*
 * Checks the update views at two levels: tables of phases and gate states go straight to the pure
 * functions of UpdateViewRules, and longer scenarios run a real WalletUpdater and UpdateViewModel.
 * In a scenario the test plays the engine: it calls the control's driver to report an event, acts
 * through the view model as a customer would, then reads what reached the engine from the
 * control's replies, checks, cancellations and retries. The order is setup, updater, view model,
 * start(), and only then the driver. Some answers leave on a later turn of the event loop, so
 * those tests pump it with processEvents() or QTRY_COMPARE before they look.
 */
#include "FakeClock.h"
#include "FakeUpdateEngine.h"
#include "TestMain.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "update/bundle/UpdateBackups.h"
#include "update/bundle/UpdateBundle.h"
#include "update/offer/WalletUpdater.h"
#include "update/views/UpdateViewModel.h"
#include "update/views/UpdateViewRules.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Phase = WalletUpdatePhase;
using UpdateViewRules::Action;

// What the update sheet, plate and indicator show in every phase and with
// the install gate open or closed, and how their view-model drives the
// updater over a fake engine.
class UpdateViewsTest : public QObject
{
    Q_OBJECT

    struct Rig {
        // Declaration order matters: the updater is built from engine, and destruction runs
        // backwards, so the sheet goes before the updater it follows and the updater before the
        // engine and clock. The clock is not passed to the updater anywhere; being alive is enough
        // for it to take effect.
        FakeClock clock;
        FakeUpdateEngine::Control engine;
        bool gate = true;
        WalletUpdater updater;
        UpdateViewModel sheet;
        Rig()
            : updater(fakeUpdaterSetup(engine))
        {
            // The callback reads gate at each call through this, so a Rig has to stay where it was
            // built. It is set before start(), so the updater has the gate from its first step.
            updater.installationAllowed = [this] { return gate; };
            sheet.setUpdater(&updater);
            // Only this model is told to report when it goes. The other view models in these tests
            // leave it off, so closing them is not what sends an answer to the engine.
            sheet.setReportsDismissal(true);
            updater.start();
            // Ends the check that start() began, with nothing found. Each scenario then starts
            // from a finished cycle and its own check() is not mixed up with the first one.
            engine.driver->noUpdateFound({}, {});
            engine.driver->cycleFinished(false, std::nullopt);
        }
        UpdateDriver &driver() { return *engine.driver; }
        void setGate(bool open)
        {
            // The value changes first and the refresh follows, because the updater learns of the
            // new state by calling installationAllowed again. Changing gate alone would leave the
            // view model showing the old state.
            gate = open;
            updater.refreshInstallAllowed();
        }
        // A release found by a manual check, its download under way.
        void downloading()
        {
            // The steps follow the engine's real order: a check, a release, the customer's consent
            // through act(), then the start of the download. This leaves one install answer in
            // engine.replies, which later counts have to allow for.
            updater.check(true);
            driver().updateFound(fakeRelease(), engine.recordReply());
            sheet.act();
            driver().downloadStarted(engine.recordCancellation());
        }
        void ready()
        {
            downloading();
            driver().extractionStarted();
            driver().readyToInstall(engine.recordReply());
            // The phase may need turns of the event loop to arrive, so this waits instead of
            // comparing once. On a timeout the macro returns from this helper only, and the
            // calling test goes on to its own checks.
            QTRY_COMPARE(updater.phase(), Phase::ready);
        }
    };

private Q_SLOTS:
    // QTest runs this before every test function and every data row. The expected texts written as
    // Russian literals depend on it; a language left over from elsewhere would fail them.
    void init() { WalletLocalization::instance().select(WalletLanguage::ru); }

    // One row per phase. QTest pairs this function with eachPhase() by the _data suffix, so the
    // two are renamed together, and each QFETCH there must match a column's name and type.
    void eachPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<bool>("closable");
        // The label and the primary flag belong to the action, not to the phase: idle, current and
        // failed all map to Action::check and so share "Проверить обновления" and true. A new
        // phase with an existing action has to repeat that action's pair.
        QTest::newRow("idle") << Phase::idle << "Обновления Dodazu" << Action::check << "Проверить обновления" << true
                              << false << false << true;
        QTest::newRow("checking") << Phase::checking << "Проверяем обновления…" << Action::cancel << "Отмена" << false
                                  << true << false << true;
        QTest::newRow("current") << Phase::current << "У вас последняя версия" << Action::check
                                 << "Проверить обновления" << true << false << false << true;
        QTest::newRow("available") << Phase::available << "Доступно обновление" << Action::download
                                   << "Скачать обновление" << true << false << false << true;
        QTest::newRow("downloading") << Phase::downloading << "Скачиваем обновление…" << Action::cancel << "Отмена"
                                     << false << false << true << true;
        // Verifying is the one row without an action: the label is empty and there is nothing to
        // cancel, yet the sheet may still be closed.
        QTest::newRow("verifying") << Phase::verifying << "Проверяем подпись и готовим установку…" << Action::none
                                   << "" << false << true << false << true;
        QTest::newRow("ready") << Phase::ready << "Всё готово к обновлению" << Action::install
                               << "Обновить и перезапустить" << true << false << false << true;
        // Installing is the one phase whose sheet cannot be closed. It still has a primary action,
        // the restart, next to a spinner.
        QTest::newRow("installing") << Phase::installing << "Устанавливаем обновление…" << Action::restart
                                    << "Перезапустить Dodazu" << true << true << false << false;
        QTest::newRow("failed") << Phase::failed << "Не удалось обновить Dodazu" << Action::check
                                << "Проверить обновления" << true << false << false << true;
    }
    void eachPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, title);
        QFETCH(Action, action);
        QFETCH(QString, label);
        QFETCH(bool, primary);
        QFETCH(bool, spinner);
        QFETCH(bool, progress);
        QFETCH(bool, closable);
        using namespace UpdateViewRules;
        // The locals title, action and closable hide the functions of the same names, so these
        // three calls keep the qualifier although the namespace is open here.
        QCOMPARE(UpdateViewRules::title(phase), title);
        QCOMPARE(UpdateViewRules::action(phase), action);
        QCOMPARE(actionText(action), label);
        QCOMPARE(actionPrimary(action), primary);
        QCOMPARE(showsSpinner(phase), spinner);
        QCOMPARE(showsProgress(phase), progress);
        QCOMPARE(UpdateViewRules::closable(phase), closable);
        // The failure text only when failed; the download text names the host.
        const QString text = explanation(phase, u"velmorrant.example"_s);
        // Comparing two booleans checks both directions: the text must start this way when the
        // phase is failed, and must not in the eight other rows.
        QCOMPARE(text.startsWith(u"Проверьте интернет"_s), phase == Phase::failed);
        // The host stands between U+2068 and U+2069, the Unicode marks that isolate its writing
        // direction from the sentence around it. The download sentence is expected in every phase
        // but failed, even in idle and checking, when nothing is being downloaded.
        QCOMPARE(text.contains(u"скачивается с \u2068velmorrant.example\u2069. Проверим"_s), phase != Phase::failed);
    }

    // The gate holds download, install and restart, and explains itself
    // while a release waits; cancel and check never wait.
    void theGate_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("warning");
        // Two separate answers: enabled depends on the action, warning on the phase. With the gate
        // closed, "installing" has its restart disabled but shows no warning, while "downloading"
        // keeps its cancel enabled.
        QTest::newRow("available, open") << Phase::available << true << true << false;
        QTest::newRow("available, closed") << Phase::available << false << false << true;
        QTest::newRow("ready, closed") << Phase::ready << false << false << true;
        QTest::newRow("installing, closed") << Phase::installing << false << false << false;
        QTest::newRow("downloading, closed") << Phase::downloading << false << true << false;
        QTest::newRow("checking, closed") << Phase::checking << false << true << false;
        QTest::newRow("failed, closed") << Phase::failed << false << true << false;
    }
    void theGate()
    {
        QFETCH(Phase, phase);
        QFETCH(bool, open);
        QFETCH(bool, enabled);
        QFETCH(bool, warning);
        // Only the phase and the gate are filled in; the version, available and announced keep
        // their defaults. The warning therefore has to follow from these two fields alone.
        UpdateViewRules::Inputs in;
        in.phase = phase;
        in.mayInstall = open;
        // The action is derived from the phase first, then judged against the gate. For "ready,
        // closed" that gives install with open false, hence disabled; for "checking, closed" it
        // gives cancel, which stays enabled.
        QCOMPARE(UpdateViewRules::actionEnabled(UpdateViewRules::action(phase), open), enabled);
        QCOMPARE(UpdateViewRules::showsWarning(in), warning);
    }

    void plateIndicatorAndVersionLine_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("plate");
        QTest::addColumn<bool>("versionLine");
        // The plate needs three things at once: the available phase, the announcement and an open
        // gate. The next three rows each take one away and lose the plate, while the indicator
        // stays as long as a release is on offer.
        QTest::newRow("announced") << Phase::available << true << true << "1.2.3" << true << true << true;
        QTest::newRow("gate closed") << Phase::available << true << false << "1.2.3" << true << false << true;
        QTest::newRow("not announced") << Phase::available << false << true << "1.2.3" << true << false << true;
        QTest::newRow("downloading") << Phase::downloading << true << true << "1.2.3" << true << false << true;
        // An empty version drops the version line only. The plate and the indicator do not depend
        // on it.
        QTest::newRow("no version") << Phase::available << true << true << "" << true << true << false;
        QTest::newRow("nothing on offer") << Phase::current << false << true << "1.2.3" << false << false << false;
    }
    void plateIndicatorAndVersionLine()
    {
        QFETCH(Phase, phase);
        QFETCH(bool, announced);
        QFETCH(bool, open);
        QFETCH(QString, version);
        QFETCH(bool, available);
        QFETCH(bool, plate);
        QFETCH(bool, versionLine);
        // The fields are set by position: phase, version, available, announced, open. That is not
        // the order of the columns above, and the last three are all bool, so a swap would compile
        // and quietly test the wrong case.
        const UpdateViewRules::Inputs in{phase, version, available, announced, open};
        QCOMPARE(UpdateViewRules::showsPlate(in), plate);
        QCOMPARE(UpdateViewRules::showsIndicator(in), available);
        QCOMPARE(UpdateViewRules::showsVersionLine(in), versionLine);
        QCOMPARE(UpdateViewRules::versionLine(version), u"Новая версия: "_s + version);
    }

    // Every way the sheet goes tells the updater once, on the next turn: a
    // confirmed install goes out only then.
    void theSheetReportsItsDismissal()
    {
        Rig rig;
        // No setUpdater() is called on this model, and the next line shows that it follows the
        // rig's updater all the same.
        UpdateViewModel plate; // follows the same updater, reports nothing
        QCOMPARE(plate.updater(), &rig.updater);
        rig.ready();
        QCOMPARE(rig.sheet.brandLine(), u"Dodazu · 1.2.2"_s);
        QVERIFY(rig.sheet.presented());
        rig.sheet.act();
        QCOMPARE(rig.updater.phase(), Phase::installing);
        QVERIFY(!rig.sheet.presented());
        // The list already holds the answer that started the download, so the test counts from
        // here and expects exactly one more.
        const qsizetype before = rig.engine.replies.size();
        // act() has already moved the phase to installing and taken the sheet away, but the
        // install answer waits for this turn of the loop. Without the pump the count would still
        // equal before.
        QCoreApplication::processEvents();
        QCOMPARE(rig.engine.replies.size(), before + 1);
        QCOMPARE(rig.engine.replies.last(), UpdateChoice::install);

        // Closed and opened again before the turn: the sheet never went.
        rig.driver().installing(false, rig.engine.recordRetry());
        rig.updater.setPresented(true);
        // The installing phase is not closable, so the dismiss() below must leave the sheet
        // presented.
        QVERIFY(!rig.sheet.closable());
        rig.sheet.dismiss(); // Esc and the backdrop are off while installing
        QVERIFY(rig.updater.presented());
        rig.sheet.act(); // restart
        // Presented again before the loop turns, so the sheet does not count as gone: the restart
        // asked for above is held back and retries stays 0 after the pump.
        rig.updater.setPresented(true);
        QCoreApplication::processEvents();
        QCOMPARE(rig.engine.retries, 0);
        // This time nothing brings the sheet back before the turn, so the dismissal is reported
        // and the held restart goes out, taking retries from 0 to 1.
        rig.sheet.later();
        QCoreApplication::processEvents();
        QCOMPARE(rig.engine.retries, 1);
    }

    void actionsFollowThePhase()
    {
        Rig rig;
        // Failed or current: check again, by hand.
        rig.driver().updaterError(UpdateFailure::network, {}, {});
        QCOMPARE(rig.sheet.actionText(), L("Проверить обновления"));
        rig.sheet.act();
        // Compares the last entry only, because start() and earlier steps may have left checks of
        // their own in the list. "user" marks a check made by hand; the periodic one is recorded
        // as "background".
        QCOMPARE(rig.engine.checks.last(), u"user"_s);
        QVERIFY(rig.sheet.presented());

        rig.driver().noUpdateFound({}, {});
        QVERIFY(!rig.sheet.busy());
        rig.sheet.checkNow();
        QVERIFY(rig.sheet.checking());
        QVERIFY(rig.sheet.busy());
        QCOMPARE(rig.engine.checks.last(), u"user"_s);

        // Found: the gate holds the download, the warning says why.
        rig.driver().updateFound(fakeRelease(u"1.3.0"_s), rig.engine.recordReply());
        // Created after the release was found, so what it counts comes from the gate closing. The
        // views repaint on this signal, so a gate that changed without it would leave an enabled
        // button on screen.
        QSignalSpy changes(&rig.sheet, &UpdateViewModel::changed);
        rig.setGate(false);
        QVERIFY(changes.size() > 0);
        QVERIFY(rig.sheet.showsWarning());
        QVERIFY(!rig.sheet.actionEnabled());
        // A disabled action must also do nothing when it is called directly: the release stays
        // unanswered, so replies is still empty and the same offer can be accepted once the gate
        // opens.
        rig.sheet.act();
        QVERIFY(rig.engine.replies.isEmpty());
        rig.setGate(true);
        QVERIFY(!rig.sheet.showsWarning());
        QCOMPARE(rig.sheet.versionLine(), L("Новая версия: {0}", "1.3.0"));
        rig.sheet.act();
        QCOMPARE(rig.engine.replies, QList<UpdateChoice>{UpdateChoice::install});

        // Downloading: "Отмена" cancels.
        rig.driver().downloadStarted(rig.engine.recordCancellation());
        rig.driver().expectedContentLength(400);
        // 100 of 400 bytes gives 100 / 400 = 0.25, shown as "25 %" with a no-break space, U+00A0,
        // before the sign. A plain space in the expected text would fail the comparison.
        rig.driver().dataReceived(100);
        QVERIFY(rig.sheet.showsProgress());
        QCOMPARE(rig.sheet.progress(), 0.25);
        QCOMPARE(rig.sheet.progressText(), u"25\u00A0%"_s);
        QVERIFY(!rig.sheet.actionPrimary());
        // The same act() that accepted the download now cancels it, because the action follows the
        // phase. The cancellation goes through the callback given to downloadStarted, not through
        // replies.
        rig.sheet.act();
        QCOMPARE(rig.engine.cancellations, 1);
    }

    void thePlateAndTheIndicator()
    {
        Rig rig;
        UpdateViewModel plate;
        plate.setUpdater(&rig.updater);
        QVERIFY(!plate.showsIndicator());
        // A background check, unlike check(true): the release it finds is announced by the plate
        // and the indicator, and the sheet does not open by itself.
        rig.updater.check(false);
        rig.driver().updateFound(fakeRelease(), rig.engine.recordReply());
        QVERIFY(plate.showsPlate());
        QVERIFY(plate.showsIndicator());
        QVERIFY(!rig.updater.presented());

        // "Later" on the plate only withdraws the announcement. The engine gets no answer, so the
        // release stays on offer, the indicator stays lit, and the sheet can still be opened to
        // accept it.
        plate.plateLater();
        QVERIFY(!plate.showsPlate());
        QVERIFY(plate.showsIndicator());
        QVERIFY(rig.engine.replies.isEmpty());
        plate.openSheet();
        QVERIFY(rig.sheet.presented());
        rig.sheet.later();

        // "Обновить": the plate goes, the download starts in the sheet.
        rig.updater.setAnnounced(true);
        // The announcement was switched back on just above, because plateLater() had cleared it.
        // One call then clears it again, accepts the release and presents the sheet.
        plate.plateUpdate();
        QVERIFY(!rig.updater.announced());
        QCOMPARE(rig.engine.replies, QList<UpdateChoice>{UpdateChoice::install});
        // The phase moves to downloading with the answer itself; the driver has not reported
        // downloadStarted yet.
        QCOMPARE(rig.updater.phase(), Phase::downloading);
        QVERIFY(rig.sheet.presented());
    }

    // A copy that cannot update itself (not an updatable bundle: run from
    // the build folder, or installed where the user cannot write):
    // "Проверить обновления" says so, blames no connection and offers no
    // check that cannot work.
    void aCopyThatCannotUpdateItselfSaysSo()
    {
        FakeClock clock;
        FakeUpdateEngine::Control engine;
        // The third argument makes this a copy that does not update itself, as the check after
        // start() confirms. The second, left empty here, is the place for a backup function, which
        // aFailureSaysWhatFailed() fills.
        WalletUpdater updater(fakeUpdaterSetup(engine, {}, true));
        UpdateViewModel sheet;
        sheet.setUpdater(&updater);
        updater.start();
        QVERIFY(!updater.selfUpdating());
        sheet.checkNow();
        QVERIFY(sheet.presented());
        QCOMPARE(sheet.title(), u"Обновления Dodazu"_s);
        QCOMPARE(sheet.explanation(), L("Эта копия Dodazu не обновляется сама: обновите её тем же способом, каким установили."));
        QVERIFY(!sheet.explanation().contains(u"интернет"_s));
        QVERIFY(!sheet.hasAction());
        QVERIFY(sheet.closable());
        QVERIFY(!sheet.showsIndicator());
        QVERIFY(!sheet.showsPlate());

        // A copy that can: a failed check still points at the connection.
        FakeUpdateEngine::Control working;
        WalletUpdater other(fakeUpdaterSetup(working));
        // The same sheet is moved to a second updater. Its title, text and action must now come
        // from that one, with nothing left over from the copy that could not update.
        sheet.setUpdater(&other);
        other.start();
        QVERIFY(other.selfUpdating());
        working.driver->updaterError(UpdateFailure::network, u"offline"_s, working.recordAcknowledgement());
        QCOMPARE(other.phase(), Phase::failed);
        QCOMPARE(sheet.title(), u"Не удалось обновить Dodazu"_s);
        QVERIFY(sheet.explanation().startsWith(u"Проверьте интернет"_s));
        QCOMPARE(sheet.actionText(), u"Проверить обновления"_s);
    }

    // A copy in a folder other users may write, or in one that holds other
    // files too, is never updated there: no engine and no check; the sheet
    // says why and how to mend it.
    void aCopyThatIsNotUpdatedInItsFolderSaysWhy_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("why");
        QTest::newRow("others may write the folder")
            << true
            << L("Dodazu не обновляется в этой папке: в неё могут записывать другие пользователи этого "
                 "компьютера. Перенесите Dodazu в свою папку, и обновления заработают.");
        QTest::newRow("the folder holds other files")
            << false
            << L("Dodazu не обновляется в этой папке: кроме Dodazu, в ней лежат другие файлы, и обновление могло бы их "
                 "задеть. Установите Dodazu в отдельную папку, где больше ничего нет, и обновления заработают.");
    }

    void aCopyThatIsNotUpdatedInItsFolderSaysWhy()
    {
        QFETCH(bool, shared);
        QFETCH(QString, why);
        FakeClock clock;
        FakeUpdateEngine::Control engine;
        WalletUpdater::Setup setup = fakeUpdaterSetup(engine);
        // The two reasons are set as opposites, so each row has exactly one of them and its text
        // can be traced to that reason.
        setup.sharedFolder = shared;
        setup.otherFiles = !shared;
        WalletUpdater updater(setup);
        UpdateViewModel sheet;
        sheet.setUpdater(&updater);
        updater.start();
        // start() must not make an engine in such a folder. For that reason the test reads only
        // made and checks from the control and leaves the driver alone.
        QVERIFY(!engine.made);
        QCOMPARE(updater.sharedFolder(), shared);
        QCOMPARE(updater.otherFiles(), !shared);
        QVERIFY(!updater.selfUpdating());
        sheet.checkNow();
        QVERIFY(sheet.presented());
        // checkNow() still opens the sheet, so the customer gets the explanation, but the request
        // goes no further.
        QVERIFY(engine.checks.isEmpty());
        QCOMPARE(sheet.title(), L("Обновления Dodazu"));
        QCOMPARE(sheet.explanation(), why);
        QVERIFY(!sheet.hasAction());
        QVERIFY(sheet.closable());
    }

    // Files that arrive in the bundle's folder after the start: the install
    // is refused there (nothing moved), and from then on the sheet says why
    // and no check runs.
    void filesThatArriveLaterStopTheUpdateAndTheSheetSaysWhy()
    {
        FakeClock clock;
        QTemporaryDir folder;
        // A bundle as an install lays it out: its tree in builds/, in place.
        const QString bundle = folder.filePath(u"Wallet"_s);
        const QString tree = UpdateBundle::newTreeName(u"122"_s);
        QVERIFY(QDir().mkpath(bundle + u"/builds/"_s + tree + u"/bin"_s));
        // A relative link target is resolved from the link's own folder, so the bare tree name
        // here means builds/<tree>. The links below sit one level up and therefore spell out
        // builds/current.
        QVERIFY(QFile::link(tree, bundle + u"/builds/current"_s));
        QVERIFY(QFile::link(u"builds/current/bin"_s, bundle + u"/bin"_s));
        // This link points at a file that does not exist yet. Opening info for writing below
        // follows it and creates bundle.json inside the tree, so the tree and its links must be in
        // place before either file is opened.
        QVERIFY(QFile::link(u"builds/current/bundle.json"_s, bundle + u"/bundle.json"_s));
        QFile program(bundle + u"/bin/velmorrant-wallet"_s);
        QFile info(bundle + u"/bundle.json"_s);
        QVERIFY(program.open(QIODevice::WriteOnly) && info.open(QIODevice::WriteOnly));
        info.write(R"({"identifier":"com.velmorrant.wallet","version":"1.2.2","build":"122","files":["bin/velmorrant-wallet"]})");
        // Closing writes the buffered text to disk; the updater made below is given this bundle
        // and needs the whole file. The program can stay empty, since only its path appears in the
        // files list.
        info.close();
        FakeUpdateEngine::Control engine;
        WalletUpdater::Setup setup = fakeUpdaterSetup(engine);
        setup.bundle = bundle;
        WalletUpdater updater(setup);
        UpdateViewModel sheet;
        sheet.setUpdater(&updater);
        updater.start();
        QVERIFY(engine.made);
        QVERIFY(updater.selfUpdating());
        // Added only after start() accepted the folder. It is neither part of the layout above nor
        // named in the bundle's files list, so it counts as foreign.
        QVERIFY(QDir().mkpath(bundle + u"/other-program"_s));
        engine.driver->updaterError(UpdateFailure::other, u"install: the bundle's folder holds files no release installed"_s,
                                    engine.recordAcknowledgement());
        // The engine reported only UpdateFailure::other, which elsewhere gives the general "try
        // again later" text. Here the updater must recognise the folder as the cause, so the sheet
        // gives that reason and offers no action.
        QVERIFY(updater.otherFiles());
        QCOMPARE(updater.phase(), Phase::failed);
        QCOMPARE(sheet.explanation(),
                 L("Dodazu не обновляется в этой папке: кроме Dodazu, в ней лежат другие файлы, и обновление могло бы их "
                   "задеть. Установите Dodazu в отдельную папку, где больше ничего нет, и обновления заработают."));
        QVERIFY(!sheet.hasAction());
        // The check made at the start may be in the list already, so the test remembers the count
        // and asks that check(true) add nothing to it.
        const qsizetype checks = engine.checks.size();
        updater.check(true);
        QCOMPARE(engine.checks.size(), checks);
        QCOMPARE(sheet.explanation(), L("Dodazu не обновляется в этой папке: кроме Dodazu, в ней лежат другие файлы, и "
                                        "обновление могло бы их задеть. Установите Dodazu в отдельную папку, где больше "
                                        "ничего нет, и обновления заработают."));
    }

    // Started again after the build it installed could not start: the sheet
    // says so in place of the first check, and a check clears it.
    void anInstalledBuildThatCouldNotStartIsShownAtStart()
    {
        // The sleeps of earlier tests' updaters end first: resumed later,
        // they would cancel this clock's call of the same number.
        QCoreApplication::processEvents();
        FakeClock clock;
        FakeUpdateEngine::Control engine;
        WalletUpdater::Setup setup = fakeUpdaterSetup(engine);
        // The setup tells the updater that build 102 was installed and did not start. With this
        // set, start() presents the sheet and leaves the first check out, so the list of checks is
        // empty.
        setup.failedRelaunch = u"102"_s;
        WalletUpdater updater(setup);
        UpdateViewModel sheet;
        sheet.setUpdater(&updater);
        updater.start();
        QVERIFY(engine.checks.isEmpty());
        QVERIFY(updater.relaunchFailed());
        QVERIFY(sheet.presented());
        QCOMPARE(sheet.title(), L("Не удалось обновить Dodazu"));
        QCOMPARE(sheet.explanation(), L("Новая версия не запустилась, поэтому мы вернули прежнюю. Ваши данные сохранены."));
        QCOMPARE(sheet.actionText(), L("Проверить обновления"));
        QVERIFY(sheet.closable());
        // The engine's dismissal keeps it; the periodic check still runs.
        engine.driver->dismissInstallation();
        QCOMPARE(updater.phase(), Phase::failed);
        sheet.later();
        clock.advance(900'000);
        // Advancing the clock is enough to bring the periodic check, and comparing the whole list
        // proves it is the first since the start. It clears the relaunch failure as a check by
        // hand would.
        QCOMPARE(engine.checks, QList<QString>{u"background"_s});
        QVERIFY(!updater.relaunchFailed());
        engine.driver->updaterError(UpdateFailure::network, u"offline"_s, engine.recordAcknowledgement());
        // An ordinary failure now shows its own text, which proves that the relaunch message is
        // really gone and does not cover later ones.
        QVERIFY(sheet.explanation().startsWith(u"Проверьте интернет"_s));
    }

    // ...and after the build it installed could not be put in place at the
    // bundle's path (the previous build kept its place), or could not have
    // updated itself (its release key, its reading of the feed): the sheet
    // says that.
    void anInstalledBuildThatFailedForAReasonIsShownAtStart_data()
    {
        QTest::addColumn<bool>("placement");
        QTest::addColumn<int>("path"); // UpdateRelaunch::PathFault
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<QString>("failure");
        const QString unplaced = L("Новую версию не удалось поставить на место прежней в папке приложения, поэтому "
                                   "работает прежняя. Ваши данные сохранены.");
        const QString cannotUpdate = L("Новая версия не смогла бы получать обновления, поэтому мы вернули прежнюю. "
                                       "Ваши данные сохранены.");
        // The last three rows share one text for the customer and differ only in failure(), so
        // that column is what tells the key, the feed and the folder apart.
        QTest::newRow("not put in place") << true << int(UpdateRelaunch::PathFault::none) << unplaced
                                          << u"build 102 could not be put in place; the previous build is back"_s;
        QTest::newRow("its release key") << false << int(UpdateRelaunch::PathFault::key) << cannotUpdate
                                         << u"build 102 cannot verify releases with its key; the previous build is back"_s;
        QTest::newRow("its reading of the feed") << false << int(UpdateRelaunch::PathFault::feed) << cannotUpdate
                                                 << u"build 102 cannot read the update feed; the previous build is back"_s;
        QTest::newRow("its refusal of a folder it could update in")
            << false << int(UpdateRelaunch::PathFault::folder) << cannotUpdate
            << u"build 102 refuses a folder it could update in; the previous build is back"_s;
    }

    void anInstalledBuildThatFailedForAReasonIsShownAtStart()
    {
        QFETCH(bool, placement);
        QFETCH(int, path);
        QFETCH(QString, explanation);
        QFETCH(QString, failure);
        // Lets the sleeping updaters of earlier tests finish before this test's clock exists, for
        // the reason given in the test above.
        QCoreApplication::processEvents();
        FakeClock clock;
        FakeUpdateEngine::Control engine;
        WalletUpdater::Setup setup = fakeUpdaterSetup(engine);
        // failedRelaunch names the build that failed; the two fields below only say how. With both
        // at their plain values the sheet would show the "did not start" text of the previous
        // test.
        setup.failedRelaunch = u"102"_s;
        setup.failedPlacement = placement;
        setup.failedPath = UpdateRelaunch::PathFault(path);
        WalletUpdater updater(setup);
        UpdateViewModel sheet;
        sheet.setUpdater(&updater);
        updater.start();
        QCOMPARE(updater.relaunchUnplaced(), placement);
        // The two flags exclude each other: a build that never reached its place was not judged on
        // whether it could update.
        QCOMPARE(updater.relaunchCannotUpdate(), !placement);
        QVERIFY(sheet.presented());
        QCOMPARE(sheet.title(), L("Не удалось обновить Dodazu"));
        QCOMPARE(sheet.explanation(), explanation);
        QCOMPARE(updater.failure(), failure);
    }

    // Started again after the trial of the build it installed was left
    // unproved (started as many times as a trial may take, never accepted):
    // the sheet says so in place of the first check, nothing says the build
    // failed, and a check offers it again.
    void anInstalledBuildLeftUnprovedIsShownAtStart()
    {
        QCoreApplication::processEvents();
        FakeClock clock;
        FakeUpdateEngine::Control engine;
        WalletUpdater::Setup setup = fakeUpdaterSetup(engine);
        // Set in place of failedRelaunch: the trial ran out without a verdict. The title is the
        // same as for a failure, but relaunchFailed() must stay false.
        setup.undecidedRelaunch = u"102"_s;
        WalletUpdater updater(setup);
        UpdateViewModel sheet;
        sheet.setUpdater(&updater);
        updater.start();
        QVERIFY(engine.checks.isEmpty());
        QVERIFY(updater.relaunchUndecided());
        QVERIFY(!updater.relaunchFailed());
        QVERIFY(sheet.presented());
        QCOMPARE(sheet.title(), L("Не удалось обновить Dodazu"));
        QCOMPARE(sheet.explanation(), L("Новую версию не удалось проверить за несколько запусков, поэтому мы вернули "
                                        "прежнюю. Обновление предложим снова позже. Ваши данные сохранены."));
        QCOMPARE(updater.failure(), u"build 102 was not accepted in the starts of its trial; the previous build is back"_s);
        QCOMPARE(sheet.actionText(), L("Проверить обновления"));
        // The sheet's own action is a check by hand. It clears the undecided state at once, before
        // any result, and the release found next is offered normally.
        sheet.act();
        QCOMPARE(engine.checks, QList<QString>{u"user"_s});
        QVERIFY(!updater.relaunchUndecided());
        engine.driver->updateFound(fakeRelease(), engine.recordReply());
        QCOMPARE(updater.phase(), Phase::available);
    }

    // A failure says what failed: the network, the release (its signature,
    // its contents, its entry in the feed), the disk, or this build's own
    // settings; only the network's text sends the customer to the internet.
    void aFailureSaysWhatFailed_data()
    {
        // Names the way the failure is brought about, not its kind: ten ways lead to five texts.
        // The test branches on these strings, so a new row needs a matching branch or an entry in
        // its map.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("text"); // its key: the language is chosen in init()
        // QTest calls the data function before init() has run for its rows. Lraw therefore passes
        // the untranslated key on, and L(text) looks it up inside the test.
        const QString network = Lraw("Проверьте интернет и попробуйте ещё раз. Текущая версия и ваши данные сохранены.");
        const QString release = Lraw("Новая версия не прошла проверку: её подпись, содержимое или адрес загрузки не "
                                     "те, что ожидались, поэтому мы её не установили. Текущая версия и ваши данные "
                                     "сохранены.");
        const QString disk = Lraw("Не удалось записать файлы обновления: возможно, на диске не хватает места. "
                                  "Освободите место и попробуйте ещё раз. Текущая версия и ваши данные сохранены.");
        const QString settings = Lraw("Эта сборка Dodazu не может обновляться сама: в её настройках нет ключа для "
                                      "проверки обновлений или защищённого адреса. Установите Dodazu заново с "
                                      "официального сайта.");
        const QString other = Lraw("Обновление не удалось. Попробуйте ещё раз позже. Текущая версия и ваши данные "
                                   "сохранены.");
        QTest::newRow("the feed out of reach") << u"network"_s << network;
        QTest::newRow("a signature that does not hold") << u"release"_s << release;
        QTest::newRow("an address the policy refuses") << u"refused"_s << release;
        QTest::newRow("a disk full at the download") << u"disk"_s << disk;
        QTest::newRow("a disk full at the backup") << u"backup"_s << disk;
        QTest::newRow("a build without its number at the backup") << u"unnumbered"_s << settings;
        QTest::newRow("no release key, at the start") << u"no key"_s << settings;
        QTest::newRow("no release key, at a check") << u"settings"_s << settings;
        QTest::newRow("another copy trying a build") << u"other"_s << other;
        QTest::newRow("a cycle that ended on an error") << u"cycle"_s << other;
    }
    void aFailureSaysWhatFailed()
    {
        QFETCH(QString, way);
        QFETCH(QString, text);
        QCoreApplication::processEvents();
        FakeClock clock;
        FakeUpdateEngine::Control engine;
        // Has to be set before start(). For "no key" the start itself is the failure, and no later
        // branch adds anything.
        engine.startSucceeds = way != u"no key"_s;
        // Stands in for the backup made before an install; it fails in two of the ten ways. The
        // capture lives in the function object, not in the coroutine's frame, so that object has
        // to outlive the task.
        const auto backup = [way](QString, QString) -> QCoro::Task<void> {
            if (way == u"backup"_s)
                throw UpdateBackupError(UpdateBackupError::Code::platform, u"No space left on device"_s);
            if (way == u"unnumbered"_s)
                throw UpdateBackupError(UpdateBackupError::Code::writeInvalidFileName);
            // This keyword makes the lambda a coroutine, so an exception above is stored in the
            // task and reaches whoever awaits it. Without it the throw would leave the call
            // directly.
            co_return;
        };
        WalletUpdater updater(fakeUpdaterSetup(engine, backup));
        UpdateViewModel sheet;
        sheet.setUpdater(&updater);
        updater.start();
        UpdateDriver &driver = *engine.driver;
        if (way != u"no key"_s) {
            driver.noUpdateFound({}, {});
            updater.check(true);
        } else {
            // No check was made by hand in this case, so nothing has opened the sheet; it is
            // presented here to let the common checks below apply to every row.
            updater.setPresented(true);
        }
        // These five kinds are reported ready-made by the engine. For the remaining ways the
        // updater has to work out the kind itself from the refused address, the backup's
        // exception, the failed start or the failed cycle.
        const std::map<QString, UpdateFailure> reported{{u"network"_s, UpdateFailure::network},
                                                        {u"release"_s, UpdateFailure::release},
                                                        {u"disk"_s, UpdateFailure::disk},
                                                        {u"settings"_s, UpdateFailure::settings},
                                                        {u"other"_s, UpdateFailure::other}};
        if (reported.count(way)) {
            driver.updaterError(reported.at(way), u"what failed"_s, engine.recordAcknowledgement());
        } else if (way == u"refused"_s) {
            UpdateItem item = fakeRelease();
            // Only the download address differs from an ordinary release. The updater must fail on
            // being told of it, with no proceed() and so before any download.
            item.downloadUrl = u"https://elsewhere.example/downloads/VELMORRANT-Dodazu-1.2.3-x86_64.tar.zst"_s;
            driver.updateFound(item, engine.recordReply());
        } else if (way == u"backup"_s || way == u"unnumbered"_s) {
            driver.updateFound(fakeRelease(), engine.recordReply());
            // Accepts the release and walks it through to readyToInstall, since the backup that
            // throws belongs to the install. The empty callback given to downloadStarted is fine
            // because nothing is cancelled here.
            updater.proceed();
            driver.downloadStarted({});
            driver.extractionStarted();
            driver.readyToInstall(engine.recordReply());
        } else if (way == u"cycle"_s) {
            driver.cycleFinished(true, u"ended"_s);
        }
        // The backup's exception travels through a coroutine and may need turns of the loop, so
        // the test waits for the phase. The other ways use the same line.
        QTRY_COMPARE(updater.phase(), Phase::failed);
        QVERIFY(sheet.presented());
        QCOMPARE(sheet.title(), L("Не удалось обновить Dodazu"));
        QCOMPARE(sheet.explanation(), L(text));
        QCOMPARE(sheet.actionText(), L("Проверить обновления"));
        // A new check leaves the failure behind.
        driver.dismissInstallation();
        // The kind must be cleared when the new check begins, without waiting for its result;
        // otherwise the sheet could explain an old failure during a new check.
        updater.check(true);
        QCOMPARE(updater.failureKind(), UpdateFailure::none);
    }

    void withoutAnUpdaterNothingShows()
    {
        UpdateViewModel model;
        // A new model can already follow an updater, as the plate does in
        // theSheetReportsItsDismissal(), so null is set explicitly. From here every question must
        // answer "nothing to show".
        model.setUpdater(nullptr);
        QVERIFY(!model.presented());
        QVERIFY(!model.showsPlate());
        QVERIFY(!model.showsIndicator());
        // With no updater, these two calls must return without doing anything. The brand line then
        // has a dash where it otherwise shows the version, as in "Dodazu · 1.2.2".
        model.act();
        model.openSheet();
        QCOMPARE(model.brandLine(), u"Dodazu · —"_s);
    }
};

// The class is declared in a .cpp file, so the code moc generates for Q_OBJECT has to be included
// after it, below. Without that include the class would lack its meta-object, through which QTest
// finds the test slots.
WALLET_TEST_GUILESS_MAIN(UpdateViewsTest)
#include "tst_updateviews.moc"
