#include "QmlTestSupport.h"
#include "StoreRig.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"
#include "ui/kit/Palette.h"
#include "features/home/OperationRowModel.h"

#include <QDir>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// The overview page with the real store against the service double: a seeded
// signed-in account shows its balance, plan, saved logins and three most
// recent operations, in Russian and in Arabic (right to left), with no QML
// warning; a guest sees the page's empty states and nothing is asked of the
// account interface. Screenshots go to WALLET_ARTIFACTS_DIR.
namespace {
// The page area of the main window: the glyph background and the page
// column at the root view's margins, in a scrolling area.
const QByteArray kHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    width: 1016
    height: 1340
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    WalletFabric {
        anchors.fill: parent
        allowsMotion: false
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.fade(Theme.canvas, 0.06) }
            GradientStop { position: 1; color: Theme.fade(Theme.canvas, 0.33) }
        }
    }
    Flickable {
        objectName: "pageArea"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 44 + 28
        boundsBehavior: Flickable.StopAtBounds
        Item {
            id: column
            x: 28
            y: 44
            width: Math.min(1160, parent.width - 56)
            height: page.implicitHeight
            OverviewPage { id: page }
        }
    }
}
)";

QQuickItem *findVisual(QQuickItem *from, const QString &name, bool visibleOnly = true)
{
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item || (visibleOnly && !item->isVisible()))
            continue;
        if (item->objectName() == name)
            return item;
        queue.append(item->childItems());
    }
    return nullptr;
}

QList<QQuickItem *> findAll(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> out;
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item || !item->isVisible())
            continue;
        if (item->objectName() == name)
            out.append(item);
        queue.append(item->childItems());
    }
    // Layout order: top to bottom.
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return out;
}

QString textOf(QQuickItem *item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

QString textIn(QQuickItem *from, const QString &name)
{
    return textOf(findVisual(from, name));
}
} // namespace

class OverviewPageTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;

    struct Loaded {
        std::unique_ptr<QQmlApplicationEngine> engine;
        QQuickWindow *window = nullptr;
        QQuickItem *page = nullptr;
    };

    Loaded load()
    {
        Loaded out;
        out.engine = std::make_unique<QQmlApplicationEngine>();
        prepareEngine(*out.engine);
        out.engine->loadData(kHarness);
        out.window = qobject_cast<QQuickWindow *>(out.engine->rootObjects().value(0));
        if (out.window) {
            if (!QTest::qWaitForWindowExposed(out.window))
                return out;
            out.page = findVisual(out.window->contentItem(), QStringLiteral("overviewPage"));
            QTest::qWait(200); // layouts settle, shaders compile
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_rig.open());
    }

    void init()
    {
        m_rig.reset();
        for (const char *key : {"wallet.balanceCurrency", "wallet.balanceCurrencyLanguage", "wallet.whatsNew.seen", "wallet.whatsNew.read"})
            UserDefaults::standard().remove(QString::fromLatin1(key));
    }

    void cleanupTestCase()
    {
        WalletLocalization::instance().select(WalletLanguage::ru);
    }

    void seededAccount_data()
    {
        QTest::addColumn<WalletLanguage>("language");
        QTest::newRow("russian") << WalletLanguage::ru;
        QTest::newRow("arabic") << WalletLanguage::ar;
    }

    void seededAccount()
    {
        QFETCH(WalletLanguage, language);
        WalletLocalization::instance().select(language);
        m_rig.signedInAccount();
        QVERIFY(m_rig.startStore());
        m_rig.confirmRun(false);
        m_rig.drive(5000);
        WalletStore &store = m_rig.store();
        QVERIFY(store.snapshot().isLive());
        QCOMPARE(store.snapshot().balance, 1845050);

        WarningGuard guard;
        Loaded loaded = load();
        QVERIFY(loaded.window);
        QVERIFY(loaded.page);
        m_rig.drive(1000); // the card's request for display rates
        QTest::qWait(100);
        QQuickItem *page = loaded.page;

        // Balance: roubles in Russian; in Arabic the dirham approximation
        // with the rouble figure on record beneath it.
        const QString roubles = store.customerMoney(1845050);
        const QString figure = textIn(page, QStringLiteral("balanceFigure"));
        if (language == WalletLanguage::ru) {
            QCOMPARE(figure, roubles);
        } else {
            QVERIFY2(figure == roubles || figure.startsWith(QStringLiteral("\u2248 ")), qPrintable(figure));
        }
        if (language == WalletLanguage::ru)
            QCOMPARE(textIn(page, QStringLiteral("availableLine")), L("Доступно к оплате: {0}", store.customerMoney(1545050)));
        QVERIFY(findVisual(page, QStringLiteral("availableLine")));
        QVERIFY(findVisual(page, QStringLiteral("returnButton")));
        QVERIFY(findVisual(page, QStringLiteral("depositButton"))->isEnabled());

        // Plan and spending.
        QQuickItem *plan = findVisual(page, QStringLiteral("planTile"));
        QCOMPARE(textIn(plan, QStringLiteral("tileValue")), QStringLiteral("Lite"));
        QVERIFY(findVisual(plan, QStringLiteral("tileAction")));
        QCOMPARE(textIn(findVisual(page, QStringLiteral("spendingTile")), QStringLiteral("tileValue")), store.customerMoney(3475000));

        // Saved logins, in the service's order.
        const QList<QQuickItem *> logins = findAll(page, QStringLiteral("steamLogin"));
        QCOMPARE(logins.size(), 2);
        QCOMPARE(textIn(logins.at(0), QStringLiteral("steamLoginName")), QStringLiteral("Основной"));
        QCOMPARE(textIn(logins.at(0), QStringLiteral("steamLoginLogin")), QStringLiteral("gabe_newell"));
        QCOMPARE(textIn(logins.at(1), QStringLiteral("steamLoginLogin")), QStringLiteral("little brother"));
        QVERIFY(!findVisual(page, QStringLiteral("steamLoginsEmpty")));

        // The three most recent operations, compact.
        const QList<WalletOperation> operations = store.customerTransactions();
        QVERIFY(operations.size() > 3);
        const QList<QQuickItem *> rows = findAll(page, QStringLiteral("recentOperation"));
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(textIn(rows.at(i), QStringLiteral("operationTitle")), operations.at(i).title());
            QCOMPARE(textIn(rows.at(i), QStringLiteral("operationDetail")), operations.at(i).statusText());
            QCOMPARE(textIn(rows.at(i), QStringLiteral("operationAmount")), OperationRowStyle::amountText(operations.at(i)));
        }

        // Right to left: the web link leads from the right.
        QQuickItem *link = findVisual(page, QStringLiteral("webVersionLink"));
        QQuickItem *controls = findVisual(page, QStringLiteral("headerControls"));
        QVERIFY(link && controls);
        const bool linkRight = link->mapToScene(QPointF()).x() > controls->mapToScene(QPointF()).x();
        QCOMPARE(linkRight, language == WalletLanguage::ar);

        // The banner shows its drawing beside the text at this width.
        QVERIFY(findVisual(page, QStringLiteral("bannerArt")));

        const QString tag = language == WalletLanguage::ru ? QStringLiteral("ru") : QStringLiteral("ar");
        QVERIFY(!saveScreenshot(loaded.window, QStringLiteral("overview-") + tag).isEmpty());

        // A tap on a row opens that operation's payment sheet.
        QQuickItem *first = rows.at(0);
        const QPointF centre = first->mapToScene(QPointF(first->width() / 2, first->height() / 2));
        QTest::mouseClick(loaded.window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(store.payment());
        QCOMPARE(store.payment()->id, operations.at(0).id);

        // The next button steps through the four slides and back to the
        // first; in Russian each slide goes into one picture.
        QQuickItem *banner = findVisual(page, QStringLiteral("homeBanner"));
        QQuickItem *next = findVisual(page, QStringLiteral("bannerNext"));
        const QRect bannerRect = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height())).toAlignedRect();
        QImage slides(bannerRect.width(), bannerRect.height() * 4, QImage::Format_ARGB32);
        QPainter painter(&slides);
        const QStringList titles{L("Ваши игры. Один Dodazu."), L("Меньше комиссии. Больше игры."),
                                 L("Ваша творческая экосистема."), L("Здесь могла быть ваша реклама.")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(textIn(page, QStringLiteral("bannerTitle")), titles.at(i));
            if (language == WalletLanguage::ru) {
                QTest::qWait(260); // the texts fade in
                painter.drawImage(0, bannerRect.height() * i, loaded.window->grabWindow().copy(bannerRect));
            }
            QTest::mouseClick(loaded.window, Qt::LeftButton, {}, next->mapToScene(QPointF(next->width() / 2, next->height() / 2)).toPoint());
        }
        painter.end();
        QCOMPARE(textIn(page, QStringLiteral("bannerTitle")), titles.at(0));
        const QString dir = qEnvironmentVariable("WALLET_ARTIFACTS_DIR", QDir::tempPath());
        if (language == WalletLanguage::ru)
            QVERIFY(slides.save(dir + QStringLiteral("/overview-banners-") + tag + QStringLiteral(".png")));

        // The narrowest page the window allows: the column rows stack and
        // the banner drops its picture.
        if (language == WalletLanguage::ru) {
            loaded.window->setWidth(796);
            loaded.window->setHeight(1900);
            QTRY_VERIFY2(!findVisual(page, QStringLiteral("bannerArt")),
                         qPrintable(QStringLiteral("window %1 page %2 banner %3").arg(loaded.window->width()).arg(page->width())
                                        .arg(findVisual(page, QStringLiteral("homeBanner"))->width())));
            QTest::qWait(200);
            QQuickItem *quick = findVisual(page, QStringLiteral("quickTopUpCard"));
            QQuickItem *balanceCard = findVisual(page, QStringLiteral("balanceCard"));
            QVERIFY(quick->mapToScene(QPointF()).y() > balanceCard->mapToScene(QPointF()).y() + balanceCard->height() - 1);
            QVERIFY(!saveScreenshot(loaded.window, QStringLiteral("overview-narrow-ru")).isEmpty());
        }

        loaded.engine.reset();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    void bannerVideoLoads()
    {
        // The built-in slides carry no video: the view loads cleanly and
        // makes no player without an address.
        WarningGuard guard;
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        engine.loadData(R"(
import QtQuick
import QtQuick.Window
import Wallet
Window {
    width: 300; height: 200; visible: true; color: "black"
    WalletBannerVideo { objectName: "video"; anchors.fill: parent; active: true }
}
)");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *video = findVisual(window->contentItem(), QStringLiteral("video"));
        QVERIFY(video);
        QCOMPARE(video->property("hasPlayer").toBool(), false);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    void fullOperationRows()
    {
        // The history page's form: login (or "Dodazu") and date, and a
        // status column that is green only for a completed operation.
        WalletLocalization::instance().select(WalletLanguage::ru);
        WarningGuard guard;
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        engine.loadData(R"(
import QtQuick
import QtQuick.Window
import Wallet
Window {
    width: 720; height: 230; visible: true; color: Theme.canvas
    GlassCard {
        x: 20; y: 20; width: 680
        spacing: 0
        OperationRow { objectName: "steamRow" }
        OperationRow { objectName: "returnRow" }
    }
}
)");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        WalletOperation steam;
        steam.id = QStringLiteral("s1");
        steam.kind = QStringLiteral("steam");
        steam.amount = 100000;
        steam.total = 105000;
        steam.login = QStringLiteral("gabe_newell");
        steam.status = QStringLiteral("COMPLETED");
        steam.mode = QStringLiteral("live");
        steam.created = 1'800'000'000;
        WalletOperation ret = steam;
        ret.id = QStringLiteral("r1");
        ret.kind = QStringLiteral("return");
        ret.login.clear();
        ret.status = QStringLiteral("RETURN_PROCESSING");
        QQuickItem *steamRow = findVisual(window->contentItem(), QStringLiteral("steamRow"));
        QQuickItem *returnRow = findVisual(window->contentItem(), QStringLiteral("returnRow"));
        steamRow->setProperty("operation", QVariant::fromValue(steam));
        returnRow->setProperty("operation", QVariant::fromValue(ret));
        QTest::qWait(100);

        QCOMPARE(textIn(steamRow, QStringLiteral("operationDetail")),
                 QStringLiteral("gabe_newell \u00B7 ") + WalletFormat::date(steam.created));
        QCOMPARE(textIn(returnRow, QStringLiteral("operationDetail")), QStringLiteral("Dodazu \u00B7 ") + WalletFormat::date(ret.created));
        QCOMPARE(textIn(steamRow, QStringLiteral("operationStatus")), steam.statusText());
        QCOMPARE(findVisual(steamRow, QStringLiteral("operationStatus"))->property("color").value<QColor>().rgba(), Palette::systemGreen().rgba());
        QCOMPARE(findVisual(returnRow, QStringLiteral("operationStatus"))->property("color").value<QColor>().rgba(), Palette::muted().rgba());
        QCOMPARE(textIn(returnRow, QStringLiteral("operationAmount")), QString(QChar(0x2212)) + WalletFormat::money(105000));
        QVERIFY(!saveScreenshot(window, QStringLiteral("operation-rows-full-ru")).isEmpty());
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    void guestSeesEmptyStates()
    {
        WalletLocalization::instance().select(WalletLanguage::ru);
        QVERIFY(m_rig.startStore()); // nothing saved: guest mode
        WalletStore &store = m_rig.store();
        QVERIFY(store.browsingAsGuest());

        WarningGuard guard;
        Loaded loaded = load();
        QVERIFY(loaded.page);
        m_rig.drive(6000);
        QQuickItem *page = loaded.page;

        QCOMPARE(textIn(page, QStringLiteral("balanceFigure")), QStringLiteral("\u2014"));
        QCOMPARE(textIn(findVisual(page, QStringLiteral("planTile")), QStringLiteral("tileValue")), L("Стандарт"));
        QCOMPARE(textIn(findVisual(page, QStringLiteral("spendingTile")), QStringLiteral("tileValue")), QStringLiteral("\u2014"));
        QVERIFY(findVisual(page, QStringLiteral("steamLoginsEmpty")));
        QVERIFY(findVisual(page, QStringLiteral("recentOperationsEmpty")));
        QVERIFY(findVisual(page, QStringLiteral("depositButton"))->isEnabled());
        QVERIFY(!findVisual(page, QStringLiteral("returnButton")));
        QVERIFY(!saveScreenshot(loaded.window, QStringLiteral("overview-guest-ru")).isEmpty());

        // Saving a login asks to sign in first.
        QQuickItem *save = findVisual(page, QStringLiteral("saveLoginButton"));
        QTest::mouseClick(loaded.window, Qt::LeftButton, {}, save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint());
        QVERIFY(store.showSignIn());
        QVERIFY(!store.showAccount());

        for (const auto &request : m_rig.service.requests())
            QVERIFY2(!request.path.startsWith(QStringLiteral("/v1/")), qPrintable(request.target));

        loaded.engine.reset();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(OverviewPageTest)
#include "tst_overviewpage.moc"
