// ctest: run-serial (window focus, timing)
#include "ServiceDouble.h"
#include "SignedInCustomer.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "localization/WalletLocalization.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletStore.h"
#include "ui/tour/WalletTour.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// An X server of its own with one 1366×768 screen, the smallest laptop
// screen the window is made for. Started before the application connects.
pid_t startSmallScreen()
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(ready[0]);
    if (server < 0 || number.empty())
        return -1;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return server;
}
} // namespace

// The application's window on a 1366×768 screen: it fills the screen, and
// the sidebar is whole down to its update button and version line, in
// Russian and in Arabic.
class SmallScreenTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;

    static bool sidebarIsWhole(const WindowFixture &ui, QQuickItem *sidebar)
    {
        QQuickWindow *window = ui.window();
        const QRectF shownArea = sidebar->mapRectToScene(QRectF(0, 0, sidebar->width(), sidebar->height()))
                                     .intersected(QRectF(QPointF(0, 0), window->size()));
        for (const QString &name : {u"updateCheck"_s, u"versionLine"_s}) {
            QQuickItem *item = ui.find(name, sidebar);
            if (!item || !isShown(item))
                return false;
            const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (!shownArea.contains(area)) {
                qInfo().noquote() << name << "at" << area << "outside the sidebar's" << shownArea;
                return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
    }
    void cleanupTestCase() { SecureStore::setBackend(nullptr); }

    void sidebarIsWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void sidebarIsWhole()
    {
        QFETCH(QString, language);
        WindowFixture ui;
        ui.watch();
        service.reset();
        secrets.items.clear();
        WalletLocalization::instance().select(language);
        SeededCustomer anna;
        anna.pin = u"2580"_s;
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);

        WalletStore store;
        // The window goes before the store it shows.
        const auto closeFirst = qScopeGuard([&] { ui.close(); });
        QVERIFY(ui.load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s)));
        QQuickWindow *window = ui.window();
        QCOMPARE(window->screen()->size(), QSize(1366, 768));
        QTRY_COMPARE(window->geometry(), window->screen()->availableGeometry().marginsRemoved(window->frameMargins()));

        store.startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!store.isStarting(), WalletTestMain::waitMs);
        QObject *model = ui.find(u"rootView"_s)->property("model").value<QObject *>();
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(model->property("dashboardInteractive").toBool(), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.find(u"launchScreen"_s), WalletTestMain::waitMs);
        // The overview is on show and the dashboard's entrance has played.
        QTRY_VERIFY(ui.shown(u"overviewPage"_s));
        QVERIFY(ui.waitForStill());

        // Both last lines of the sidebar lie inside the window and inside
        // the sidebar's own visible area, none of it scrolled away: with
        // the gaps drawn closer on this screen; with the full gaps once the
        // window is tall enough for them, and closer again when it is not.
        QQuickItem *sidebar = ui.find(u"sidebar"_s);
        QVERIFY(sidebar && isShown(sidebar));
        QVERIFY(sidebar->property("compact").toBool());
        QVERIFY(sidebarIsWhole(ui, sidebar));
        QVERIFY(ui.shot(u"small-screen-"_s + language));

        window->resize(1366, 1000);
        QTRY_VERIFY(!sidebar->property("compact").toBool());
        QTRY_VERIFY(sidebarIsWhole(ui, sidebar));
        const qreal fullHeight = sidebar->property("fullHeight").toReal();
        QVERIFY(fullHeight > 768);
        window->resize(1366, int(fullHeight) + 34 - 20);
        QTRY_VERIFY(sidebar->property("compact").toBool());
        QTRY_VERIFY(sidebarIsWhole(ui, sidebar));
        window->resize(1366, int(fullHeight) + 34 + 20);
        QTRY_VERIFY(!sidebar->property("compact").toBool());
        QTRY_VERIFY(sidebarIsWhole(ui, sidebar));

        store.stop();
        ui.checkWarnings();
        WalletLocalization::instance().select(u"ru"_s);
    }
};

static int runSmallScreenTest(int argc, char **argv)
{
    const pid_t server = startSmallScreen();
    if (server <= 0) {
        std::fprintf(stderr, "cannot start Xvfb with a 1366x768 screen\n");
        return 1;
    }
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        SmallScreenTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return status;
}
WALLET_TEST_MAIN_FUNCTION(runSmallScreenTest)
#include "tst_smallscreen.moc"
