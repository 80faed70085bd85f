#include "StoreRig.h"
#include "TestMain.h"
#include "WindowFixture.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"
#include "ui/kit/Palette.h"
#include "features/home/OperationRowModel.h"

#include <QDir>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The overview page with the real store against the service double: a seeded
// signed-in account shows its balance, plan, saved logins and three most
// recent operations, in Russian and in Arabic (right to left), with no QML
// warning; a guest sees the page's empty states and nothing is asked of the
// account interface. Screenshots go to WALLET_ARTIFACTS_DIR.
namespace {
// The page area of the main window: the glyph background and the page
// column at the root view's margins, in a scrolling area.
const QByteArray kOverviewPageHarness = R"(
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

// The items on show with that objectName, top to bottom.
QList<QQuickItem *> inLayoutOrder(QList<QQuickItem *> items)
{
    std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return items;
}
} // namespace

class OverviewPageTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;

    WindowFixture m_ui;

    // The page in its harness, laid out and drawn; nullptr when it did not load.
    QQuickItem *load()
    {
        if (!m_ui.loadData(kOverviewPageHarness))
            return nullptr;
        QQuickItem *page = m_ui.find(QStringLiteral("overviewPage"));
        return page && m_ui.waitForFrame() ? page : nullptr;
    }
    QQuickItem *find(const QString &name, QQuickItem *from = nullptr) const { return m_ui.find(name, from); }
    bool shown(const QString &name, QQuickItem *from = nullptr) const { return m_ui.shown(name, from); }
    QString textIn(QQuickItem *from, const QString &name) const { return m_ui.text(name, from); }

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

    void cleanup() { m_ui.close(); }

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

        QQuickItem *page = load();
        QVERIFY(page);
        m_rig.drive(1000); // the card's request for display rates
        QVERIFY(m_ui.waitForFrame());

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
        QVERIFY(shown(QStringLiteral("availableLine"), page));
        QVERIFY(shown(QStringLiteral("returnButton"), page));
        QVERIFY(find(QStringLiteral("depositButton"), page)->isEnabled());

        // Plan and spending.
        QQuickItem *plan = find(QStringLiteral("planTile"), page);
        QCOMPARE(textIn(plan, QStringLiteral("tileValue")), QStringLiteral("Lite"));
        QVERIFY(shown(QStringLiteral("tileAction"), plan));
        QCOMPARE(textIn(find(QStringLiteral("spendingTile"), page), QStringLiteral("tileValue")), store.customerMoney(3475000));

        // Saved logins, in the service's order.
        const QList<QQuickItem *> logins = inLayoutOrder(m_ui.findAll(QStringLiteral("steamLogin"), page));
        QCOMPARE(logins.size(), 2);
        QCOMPARE(textIn(logins.at(0), QStringLiteral("steamLoginName")), QStringLiteral("Основной"));
        QCOMPARE(textIn(logins.at(0), QStringLiteral("steamLoginLogin")), QStringLiteral("gabe_newell"));
        QCOMPARE(textIn(logins.at(1), QStringLiteral("steamLoginLogin")), QStringLiteral("little brother"));
        QVERIFY(!shown(QStringLiteral("steamLoginsEmpty"), page));

        // The three most recent operations, compact.
        const QList<WalletOperation> operations = store.customerTransactions();
        QVERIFY(operations.size() > 3);
        const QList<QQuickItem *> rows = inLayoutOrder(m_ui.findAll(QStringLiteral("recentOperation"), page));
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(textIn(rows.at(i), QStringLiteral("operationTitle")), operations.at(i).title());
            QCOMPARE(textIn(rows.at(i), QStringLiteral("operationDetail")), operations.at(i).statusText());
            QCOMPARE(textIn(rows.at(i), QStringLiteral("operationAmount")), OperationRowStyle::amountText(operations.at(i)));
        }

        // Right to left: the web link leads from the right.
        QQuickItem *link = find(QStringLiteral("webVersionLink"), page);
        QQuickItem *controls = find(QStringLiteral("headerControls"), page);
        QVERIFY(link && controls);
        const bool linkRight = link->mapToScene(QPointF()).x() > controls->mapToScene(QPointF()).x();
        QCOMPARE(linkRight, language == WalletLanguage::ar);

        // The banner shows its drawing beside the text at this width.
        QVERIFY(shown(QStringLiteral("bannerArt"), page));

        const QString tag = language == WalletLanguage::ru ? QStringLiteral("ru") : QStringLiteral("ar");
        QVERIFY(m_ui.shot(QStringLiteral("overview-") + tag));

        // A tap on a row opens that operation's payment sheet.
        QVERIFY(m_ui.click(rows.at(0)));
        QVERIFY(store.payment());
        QCOMPARE(store.payment()->id, operations.at(0).id);

        // The next button steps through the four slides and back to the
        // first; in Russian each slide goes into one picture.
        QQuickItem *banner = find(QStringLiteral("homeBanner"), page);
        QQuickItem *next = find(QStringLiteral("bannerNext"), page);
        const QRect bannerRect = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height())).toAlignedRect();
        QImage slides(bannerRect.width(), bannerRect.height() * 4, QImage::Format_ARGB32);
        QPainter painter(&slides);
        const QStringList titles{L("Ваши игры. Один Dodazu."), L("Меньше комиссии. Больше игры."),
                                 L("Ваша творческая экосистема."), L("Здесь могла быть ваша реклама.")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(textIn(page, QStringLiteral("bannerTitle")), titles.at(i));
            if (language == WalletLanguage::ru) {
                // The texts have faded in.
                QTRY_COMPARE(find(QStringLiteral("bannerTexts"), banner)->opacity(), 1.0);
                QVERIFY(m_ui.waitForFrame());
                painter.drawImage(0, bannerRect.height() * i, m_ui.window()->grabWindow().copy(bannerRect));
            }
            QVERIFY(m_ui.click(next));
        }
        painter.end();
        QCOMPARE(textIn(page, QStringLiteral("bannerTitle")), titles.at(0));
        const QString dir = qEnvironmentVariable("WALLET_ARTIFACTS_DIR", QDir::tempPath());
        if (language == WalletLanguage::ru)
            QVERIFY(slides.save(dir + QStringLiteral("/overview-banners-") + tag + QStringLiteral(".png")));

        // The narrowest page the window allows: the column rows stack and
        // the banner drops its picture.
        if (language == WalletLanguage::ru) {
            m_ui.window()->setWidth(796);
            m_ui.window()->setHeight(1900);
            QTRY_VERIFY2(!shown(QStringLiteral("bannerArt"), page),
                         qPrintable(QStringLiteral("window %1 page %2 banner %3").arg(m_ui.window()->width()).arg(page->width())
                                        .arg(find(QStringLiteral("homeBanner"), page)->width())));
            QQuickItem *quick = find(QStringLiteral("quickTopUpCard"), page);
            QQuickItem *balanceCard = find(QStringLiteral("balanceCard"), page);
            QVERIFY(quick && balanceCard);
            QTRY_VERIFY(quick->mapToScene(QPointF()).y() > balanceCard->mapToScene(QPointF()).y() + balanceCard->height() - 1);
            QVERIFY(m_ui.waitForFrame());
            QVERIFY(m_ui.shot(QStringLiteral("overview-narrow-ru")));
        }

        m_ui.close();
    }

    void bannerVideoLoads()
    {
        // The built-in slides carry no video: the view loads cleanly and
        // makes no player without an address.
        QVERIFY(m_ui.loadData(R"(
import QtQuick
import QtQuick.Window
import Wallet
Window {
    width: 300; height: 200; visible: true; color: "black"
    WalletBannerVideo { objectName: "video"; anchors.fill: parent; active: true }
}
)"));
        QQuickItem *video = find(QStringLiteral("video"));
        QVERIFY(video);
        QCOMPARE(video->property("hasPlayer").toBool(), false);
        m_ui.close();
    }

    void fullOperationRows()
    {
        // The history page's form: login (or "Dodazu") and date, and a
        // status column that is green only for a completed operation.
        WalletLocalization::instance().select(WalletLanguage::ru);
        QVERIFY(m_ui.loadData(R"(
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
)"));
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
        QQuickItem *steamRow = find(QStringLiteral("steamRow"));
        QQuickItem *returnRow = find(QStringLiteral("returnRow"));
        QVERIFY(steamRow && returnRow);
        steamRow->setProperty("operation", QVariant::fromValue(steam));
        returnRow->setProperty("operation", QVariant::fromValue(ret));
        QVERIFY(m_ui.waitForFrame());

        QCOMPARE(textIn(steamRow, QStringLiteral("operationDetail")),
                 QStringLiteral("gabe_newell \u00B7 ") + WalletFormat::date(steam.created));
        QCOMPARE(textIn(returnRow, QStringLiteral("operationDetail")), QStringLiteral("Dodazu \u00B7 ") + WalletFormat::date(ret.created));
        QCOMPARE(textIn(steamRow, QStringLiteral("operationStatus")), steam.statusText());
        QCOMPARE(find(QStringLiteral("operationStatus"), steamRow)->property("color").value<QColor>().rgba(), Palette::systemGreen().rgba());
        QCOMPARE(find(QStringLiteral("operationStatus"), returnRow)->property("color").value<QColor>().rgba(), Palette::muted().rgba());
        QCOMPARE(textIn(returnRow, QStringLiteral("operationAmount")), QString(QChar(0x2212)) + WalletFormat::money(105000));
        QVERIFY(m_ui.shot(QStringLiteral("operation-rows-full-ru")));
        m_ui.close();
    }

    void guestSeesEmptyStates()
    {
        WalletLocalization::instance().select(WalletLanguage::ru);
        QVERIFY(m_rig.startStore()); // nothing saved: guest mode
        WalletStore &store = m_rig.store();
        QVERIFY(store.browsingAsGuest());

        QQuickItem *page = load();
        QVERIFY(page);
        m_rig.drive(6000);
        QVERIFY(m_ui.waitForFrame());

        QCOMPARE(textIn(page, QStringLiteral("balanceFigure")), QStringLiteral("\u2014"));
        QCOMPARE(textIn(find(QStringLiteral("planTile"), page), QStringLiteral("tileValue")), L("Стандарт"));
        QCOMPARE(textIn(find(QStringLiteral("spendingTile"), page), QStringLiteral("tileValue")), QStringLiteral("\u2014"));
        QVERIFY(shown(QStringLiteral("steamLoginsEmpty"), page));
        QVERIFY(shown(QStringLiteral("recentOperationsEmpty"), page));
        QVERIFY(find(QStringLiteral("depositButton"), page)->isEnabled());
        QVERIFY(!shown(QStringLiteral("returnButton"), page));
        QVERIFY(m_ui.shot(QStringLiteral("overview-guest-ru")));

        // Saving a login asks to sign in first.
        QVERIFY(m_ui.click(find(QStringLiteral("saveLoginButton"), page)));
        QVERIFY(store.showSignIn());
        QVERIFY(!store.showAccount());

        for (const auto &request : m_rig.service.requests())
            QVERIFY2(!request.path.startsWith(QStringLiteral("/v1/")), qPrintable(request.target));

        m_ui.close();
    }
};

WALLET_TEST_MAIN(OverviewPageTest)
#include "tst_overviewpage.moc"
