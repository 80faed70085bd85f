// ctest: run-serial (window focus, clipboard)
#include "LogCapture.h"
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TaskRunner.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "features/catalogue/CatalogueOrderRules.h"
#include "features/catalogue/CatalogueRecords.h"
#include "features/money/BalanceReturnSheetModel.h"
#include "features/money/Checkout.h"
#include "features/money/DepositSheetModel.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/DoubtOutcomesModel.h"
#include "features/money/OrdersInDoubt.h"
#include "features/money/PaymentIntent.h"
#include "features/money/PurchaseAbout.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/steam/SteamLoginsModel.h"
#include "features/steam/SteamTopUpModel.h"
#include "model/WalletFormat.h"
#include "store/WalletNavigation.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Motion.h"
#include "store/WalletStore.h"
#include "ui/kit/KitClipboard.h"
#include "ui/kit/NoticePresenter.h"
#include "ui/kit/WalletSheets.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>

using namespace Qt::StringLiterals;

// The deposit and balance-return sheets in a window over the real store and
// the service double, in Russian and Arabic: each face of both sheets, the
// crypto invoice with its copy button and QR code, with no QML warning and
// with what assistive technology reads. Screenshots go to
// WALLET_ARTIFACTS_DIR.
namespace {

const QByteArray kMoneySheetsHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    id: window
    width: 1100
    height: 960
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    CryptoInvoiceCard {
        objectName: "invoice"
        x: 40; y: 40; width: 640
        operation: WalletStore.payment
    }
    DepositSheet {
        objectName: "depositSheet"
        presented: WalletStore.showDeposit
        onDismissed: WalletStore.showDeposit = false
    }
    BalanceReturnSheet {
        objectName: "returnSheet"
        presented: WalletStore.showReturn
        onDismissed: WalletStore.showReturn = false
    }
    DoubtOutcomesSheet {
        objectName: "outcomesSheet"
        presented: WalletNavigation.openSheets.indexOf("outcomes") >= 0
        // As the root view does, before the sheet's own model hears it.
        onDismissed: WalletNavigation.close(OUTCOMES_SHEET)
    }
    // The Steam page's quote sheet, on a model of its own.
    SteamTopUpModel { id: steam }
    SteamQuoteSheet {
        objectName: "quoteSheet"
        model: steam
    }
    // PAYMENT_SHEET
    // The window's layers, in Main.qml's order.
    SheetHost {}
    NoticeLayer {}
    FocusRingLayer {}
}
)";

// The text of the QR code drawn in the window's picture over the item.
QString decodeQr(QQuickWindow *window, QQuickItem *item)
{
    const QImage shot = window->grabWindow().convertToFormat(QImage::Format_Grayscale8);
    const qreal ratio = shot.devicePixelRatio();
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QImage part = shot.copy(QRect((box.topLeft() * ratio).toPoint(), (box.size() * ratio).toSize()).adjusted(-16, -16, 16, 16));
    const ZXing::ImageView view(part.constBits(), part.width(), part.height(), ZXing::ImageFormat::Lum, int(part.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(ZXing::TextUtfEncoding::ToUtf8(result.text())) : QString();
}

// The browser: what the program asked it to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class MoneySheetsWindowTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;
    WindowFixture m_ui;

    QQuickItem *find(const QString &name, QQuickItem *from = nullptr) const { return m_ui.find(name, from); }
    static bool isShown(QQuickItem *item) { return item && ::isShown(item); }
    DepositSheetModel *deposit() const { return find(u"depositSheet"_s)->property("model").value<DepositSheetModel *>(); }
    DoubtOutcomesModel *outcomes() const { return find(u"outcomesSheet"_s)->property("model").value<DoubtOutcomesModel *>(); }
    BalanceReturnSheetModel *returns() const { return find(u"returnSheet"_s)->property("model").value<BalanceReturnSheetModel *>(); }

    // The harness in the window's default size (1280×860), with more in it
    // at the payment sheet's place.
    void openDefaultSize(const QByteArray &more)
    {
        QByteArray harness = kMoneySheetsHarness;
        harness.replace("    width: 1100\n    height: 960", "    width: 1280\n    height: 860");
        harness.replace("    // PAYMENT_SHEET", more);
        harness.replace("PAYMENT_SHEET", QByteArray::number(int(WalletNavigation::Sheet::payment)));
        harness.replace("OUTCOMES_SHEET", QByteArray::number(int(WalletNavigation::Sheet::outcomes)));
        QVERIFY(m_ui.loadData(harness));
    }

    static QRectF sceneRect(QQuickItem *item)
    {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    // The outcomes sheet's heading: its title.
    QQuickItem *outcomesHeading() const
    {
        QQuickItem *heading = find(u"outcomesHeading"_s);
        return heading ? heading->property("titleItem").value<QQuickItem *>() : nullptr;
    }

    // The keyboard is on the outcomes sheet's heading.
    bool keyboardOnHeading() const
    {
        QQuickItem *heading = outcomesHeading();
        return heading && heading->hasActiveFocus();
    }

    // What a screen reader reads of the item and below it, in its order
    // (every named object, depth first).
    static QStringList readingOrder(QQuickItem *item)
    {
        QStringList out;
        const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *face) {
            if (!face || face->state().invisible)
                return;
            const QString name = face->text(QAccessible::Name);
            if (!name.isEmpty())
                out.append(name);
            for (int i = 0; i < face->childCount(); ++i)
                walk(face->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(item));
        return out;
    }

    // The four outcomes of one account: a top-up placed (its operation
    // known), a return of unknown outcome, a catalogue order whose record
    // no longer reads and a top-up never made.
    QList<DoubtOutcome> keepFourOutcomes()
    {
        DoubtOutcome placed = DoubtOutcome::make(u"K-1"_s, u"u1"_s, DoubtOutcome::order, DoubtOutcome::placed,
                                                 PurchaseAbout::steam(u"gabe"_s, 100000), 1);
        placed.operation = m_rig.store().snapshot().transactions.first().id;
        DoubtOutcome lost = DoubtOutcome::make(u"K-2"_s, u"u1"_s, DoubtOutcome::balanceReturn, DoubtOutcome::unknown,
                                               PurchaseAbout::balanceReturn(1230000), 2);
        DoubtOutcome damaged = DoubtOutcome::make(u"K-3"_s, u"u1"_s, DoubtOutcome::order, DoubtOutcome::damaged,
                                                  PurchaseAbout::catalogue(u"Steam Gift Card 25 USD"_s, 245000), 3);
        DoubtOutcome notMade = DoubtOutcome::make(u"K-4"_s, u"u1"_s, DoubtOutcome::order, DoubtOutcome::notMade,
                                                  PurchaseAbout::steam(u"gaben"_s, 50000), 4);
        const QList<DoubtOutcome> four{placed, lost, damaged, notMade};
        for (const DoubtOutcome &outcome : four)
            DoubtOutcomes::add(outcome);
        return four;
    }

    // withPayment: the payment sheet too, for the store's open payment.
    void open(bool withPayment = false)
    {
        // The navigation's sheets are no QML enumeration: the number.
        QByteArray harness = kMoneySheetsHarness;
        if (withPayment) {
            harness.replace("// PAYMENT_SHEET", "PaymentSheet {\n"
                                                "        presented: WalletNavigation.openSheets.indexOf(\"payment\") >= 0\n"
                                                "        onDismissed: WalletNavigation.close(PAYMENT_SHEET)\n"
                                                "    }");
            harness.replace("PAYMENT_SHEET", QByteArray::number(int(WalletNavigation::Sheet::payment)));
        }
        harness.replace("OUTCOMES_SHEET", QByteArray::number(int(WalletNavigation::Sheet::outcomes)));
        QVERIFY(m_ui.loadData(harness));
    }

    void startDemo()
    {
        m_rig.signedInAccount();
        m_rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"preset"_s, u"demo"_s}}}}}});
        m_rig.confirmRun(false);
        QVERIFY(m_rig.startStore());
        m_rig.store().stop();
        m_rig.store().setEmail(u"anna@example.com"_s);
        StoreWriter(m_rig.store()).setRunConfirmed(true);
        m_rig.service.clearRequests();
    }

    // A signed-in account with 4 000 ₽ on the balance and the quotes w-1
    // and w-2 for a top-up of 1 000 ₽ to "gabe" paid from it.
    void startWithBalance()
    {
        m_rig.signedInAccount();
        const QJsonObject wallet{{u"preset"_s, u"new"_s}, {u"balance"_s, 400000}, {u"balanceAvailable"_s, 400000},
                                 {u"firstEligible"_s, false},
                                 {u"accounts"_s, QJsonArray{QJsonObject{{u"login"_s, u"gabe"_s}, {u"name"_s, u"Основной"_s},
                                                                        {u"verified"_s, 1}, {u"created"_s, 0}}}}};
        m_rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, wallet}}}});
        m_rig.confirmRun(false);
        QVERIFY(m_rig.startStore());
        m_rig.store().stop();
        m_rig.store().setEmail(u"anna@example.com"_s);
        StoreWriter(m_rig.store()).setRunConfirmed(true);
        QJsonArray quotes;
        for (const QString &id : {u"w-1"_s, u"w-2"_s}) {
            quotes.append(QJsonObject{{u"id"_s, id}, {u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"fee"_s, 0},
                                      {u"method"_s, u"wallet"_s}, {u"lifetime"_s, 3600}});
        }
        m_rig.service.control("POST", u"/__double/quotes"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"quotes"_s, quotes}});
        m_rig.service.clearRequests();
    }

    // A press of a balance top-up of 1 000 ₽ to "gabe" with quote.
    Checkout::Result pressTopUp(const QString &quote)
    {
        const QJsonObject purchase{{u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"method"_s, u"wallet"_s}};
        Pending<Checkout::Result> press(Checkout::run(&m_rig.store(), u"/v1/orders"_s, {{u"quoteId"_s, quote}}, purchase,
                                                      PurchaseAbout::steam(u"gabe"_s, 100000)));
        if (!press.wait() || !press.succeeded()) {
            qWarning() << "the press failed:" << press.outcome();
            return Checkout::Result::NothingSent;
        }
        return press.value();
    }

    SteamTopUpModel *steam() const { return find(u"quoteSheet"_s)->property("model").value<SteamTopUpModel *>(); }

    // One outcome kept for the account: a top-up that was not made.
    static void keepOutcome()
    {
        DoubtOutcomes::add(DoubtOutcome::make(u"K-1"_s, u"u1"_s, DoubtOutcome::order, DoubtOutcome::notMade,
                                              PurchaseAbout::steam(u"gabe"_s, 100000), 1));
    }

    void tellOutcomes()
    {
        Pending<void> told(SubmissionsInDoubt::tellOutcomes(&m_rig.store()));
        QVERIFY(told.wait());
    }

    // The item with the keyboard focus lies in the named item.
    bool keyboardIn(const QString &name) const
    {
        QQuickItem *focus = m_ui.window()->activeFocusItem();
        QQuickItem *owner = find(name);
        return focus && owner && (focus == owner || owner->isAncestorOf(focus));
    }

    // What the accessibility tree says of a control: focused or not.
    static bool reportedFocused(QQuickItem *item)
    {
        QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return face && face->state().focused;
    }

    // The named item lies on the top sheet.
    static bool onTopSheet(QQuickItem *item)
    {
        QQuickItem *top = WalletSheets::instance().top();
        return item && top && top->isAncestorOf(item);
    }

    void finish()
    {
        m_rig.settle();
        QTRY_VERIFY(!m_rig.store().busy());
        m_rig.settle();
        // The sheets' motion has ended and the new face is drawn.
        QVERIFY(m_ui.waitForStill());
        QVERIFY(m_ui.waitForFrame());
    }

    void click(const QString &name)
    {
        QVERIFY2(m_ui.click(name), qPrintable(name));
    }

    // What a screen reader hears of a named control.
    QString accessibleName(const QString &name)
    {
        QQuickItem *item = find(name);
        QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return face ? face->text(QAccessible::Name) : QString();
    }

    void shoot(const QString &name)
    {
        QVERIFY(m_ui.shot(name));
    }

    static void useLanguage(const QString &code)
    {
        setInterfaceLanguage(code);
        WalletLocalization::instance().select(code);
    }

    // A top-up of "gabe" placed with the answer lost: what a launch round
    // keeps of it (the order placed, its operation), the payment sheet gone.
    void keepPlacedTopUp(const QString &key, QString *operationOut = nullptr)
    {
        startWithBalance();
        new SubmissionsInDoubt(&m_rig.store());
        QCOMPARE(pressTopUp(u"w-1"_s), Checkout::Result::Placed);
        QVERIFY(m_rig.store().payment());
        const QString operation = m_rig.store().payment()->id;
        m_rig.store().setPayment(std::nullopt);
        const QJsonObject purchase{{u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"method"_s, u"wallet"_s}};
        DoubtOutcome placed = DoubtOutcome::make(key, u"u1"_s, DoubtOutcome::order, DoubtOutcome::placed,
                                                 PurchaseAbout::steam(u"gabe"_s, 100000), 1);
        placed.operation = operation;
        placed.purchase = PaymentIntent::purchaseMark(u"/v1/orders"_s, purchase, u"u1"_s);
        DoubtOutcomes::add(placed);
        if (operationOut)
            *operationOut = operation;
    }

    // A placed order told in place on its payment sheet, the longer toast
    // lying over its "Готово".
    void placedInPlaceUnderAToast(const QString &key)
    {
        keepPlacedTopUp(key);
        if (QTest::currentTestFailed())
            return;
        openDefaultSize(R"(    PaymentSheet {
        presented: WalletNavigation.openSheets.indexOf("payment") >= 0
        onDismissed: WalletNavigation.close(PAYMENT_SHEET)
    })");
        QVERIFY(m_ui.activate());
        QCOMPARE(pressTopUp(u"w-2"_s), Checkout::Result::EarlierShown);
        QTRY_VERIFY(isShown(find(u"paymentOutcomeNotice"_s)));
        QTRY_VERIFY(isShown(find(u"noticeToast"_s)));
        finish();
        QVERIFY(m_ui.waitForFrame());
        shoot(u"payment-in-place-toast-ru"_s);
        // A longer toast reaches "Готово".
        m_rig.store().setToast(Checkout::createdUnreadText());
        finish();
        QVERIFY(m_ui.waitForFrame());
        QQuickItem *done = find(u"paymentDone"_s);
        const QRectF under = sceneRect(find(u"noticeToast"_s)) & sceneRect(done);
        QVERIFY2(!under.isEmpty(), "the toast does not reach «Готово»");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_rig.open());
        Motion::instance().setReduceMotion(true);
    }

    void init() { m_rig.reset(); }

    void cleanup()
    {
        m_ui.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        useLanguage(u"ru"_s);
    }

    void depositSheetFaces_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void depositSheetFaces()
    {
        QFETCH(QString, language);
        m_ui.watch();
        useLanguage(language);
        startDemo();
        open();
        m_rig.store().setShowDeposit(true);
        QTRY_VERIFY(isShown(find(u"sheet-deposit"_s)));
        QVERIFY(isShown(find(u"previewChecking"_s)));
        QCOMPARE(accessibleName(u"depositMain"_s), L("Рассчитать сумму"));
        shoot(u"deposit-checking-"_s + language);
        m_rig.drive(DepositSheetModel::previewPauseMs);
        QTRY_VERIFY(find(u"depositMain"_s)->isEnabled());
        click(u"depositMain"_s);
        finish();
        QTRY_VERIFY(isShown(find(u"quoteSummary"_s)));
        QVERIFY(isShown(find(u"depositBreakdown"_s)));
        QCOMPARE(accessibleName(u"depositMain"_s), L("Перейти к оплате"));
        shoot(u"deposit-quote-"_s + language);
        click(u"editAmount"_s);
        QTRY_VERIFY(isShown(find(u"previewBlock"_s)));

        // Stripe in dollars: the preview shows what reaches the balance.
        deposit()->setMethod(u"stripe"_s);
        deposit()->chooseCurrency(u"USD"_s);
        deposit()->setAmount(u"50"_s);
        m_rig.drive(DepositSheetModel::previewPauseMs);
        QTRY_VERIFY(isShown(find(u"previewBlock"_s)));
        shoot(u"deposit-usd-preview-"_s + language);
        m_ui.checkWarnings();
    }

    // What became of orders and returns in doubt stays on screen until the
    // customer closes it, one card each, named by what it was and its
    // amount; a row's action opens the operation. Read out as it shows, in
    // Russian and Arabic.
    void outcomesStayUntilRead_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void outcomesStayUntilRead()
    {
        QFETCH(QString, language);
        m_ui.watch();
        useLanguage(language);
        startDemo();
        const QString operation = m_rig.store().snapshot().transactions.first().id;
        DoubtOutcome placed;
        placed.key = u"K-1"_s;
        placed.owner = u"u1"_s;
        placed.subject = QString::fromLatin1(DoubtOutcome::order);
        placed.result = QString::fromLatin1(DoubtOutcome::placed);
        placed.about = PurchaseAbout::steam(u"gabe"_s, 100000);
        placed.operation = operation;
        placed.at = 1;
        DoubtOutcome lost = placed;
        lost.key = u"K-2"_s;
        lost.subject = QString::fromLatin1(DoubtOutcome::balanceReturn);
        lost.result = QString::fromLatin1(DoubtOutcome::unknown);
        lost.about = PurchaseAbout::balanceReturn(1230000);
        lost.operation.reset();
        lost.at = 2;
        DoubtOutcome damaged = placed;
        damaged.key = u"K-3"_s;
        damaged.result = QString::fromLatin1(DoubtOutcome::damaged);
        damaged.about = PurchaseAbout::catalogue(u"Steam Gift Card 25 USD"_s, 245000);
        damaged.operation.reset();
        damaged.at = 3;
        DoubtOutcomes::add(placed);
        DoubtOutcomes::add(lost);
        DoubtOutcomes::add(damaged);
        new SubmissionsInDoubt(&m_rig.store());
        open();
        QVERIFY(m_ui.activate()); // a press counts in the active window only
        Pending<void> told(SubmissionsInDoubt::tellOutcomes(&m_rig.store(), SubmissionsInDoubt::PressLine::NothingSent));
        QVERIFY(told.wait());
        QTRY_VERIFY(isShown(find(u"sheet-outcomes"_s)));
        QVERIFY(m_ui.waitForStill());
        QCOMPARE(m_ui.text(u"outcomeTitle_0"_s), L("Пополнение Steam для «{0}»", u"gabe"_s) + u" · "_s + WalletFormat::money(100000));
        QCOMPARE(m_ui.text(u"outcomeTitle_1"_s), L("Возврат средств с баланса") + u" · "_s + WalletFormat::money(1230000));
        QVERIFY(isShown(find(u"outcomesNothingSent"_s)));
        QCOMPARE(accessibleName(u"outcomeAction_0"_s), L("Открыть операцию"));
        QCOMPARE(accessibleName(u"outcomeAction_1"_s), L("Открыть историю"));
        QCOMPARE(accessibleName(u"outcomeText_0"_s), L("Заказ оформлен, деньги списаны один раз."));
        // An order whose kept record no longer reads: named, and where to look.
        QCOMPARE(m_ui.text(u"outcomeTitle_2"_s), L("«{0}» из каталога", u"Steam Gift Card 25 USD"_s) + u" · "_s + WalletFormat::money(245000));
        QCOMPARE(accessibleName(u"outcomeText_2"_s), L(OrdersInDoubt::unreadableText()));
        QCOMPARE(accessibleName(u"outcomeAction_2"_s), L("Открыть историю"));
        shoot(u"outcomes-"_s + language);
        // Taller than the window in Russian: it scrolls to its button.
        QVERIFY(m_ui.reveal(u"outcomesDone"_s));
        QVERIFY(m_ui.waitForFrame());
        shoot(u"outcomes-end-"_s + language);
        // No timer takes it away.
        m_rig.drive(60000);
        QVERIFY(isShown(find(u"sheet-outcomes"_s)));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 3);
        // The operation's button, pressed as a screen reader does: its own
        // outcome is read, the operation opens. The others were not read:
        // kept, and told again.
        QVERIFY(m_ui.press(u"outcomeAction_0"_s));
        finish();
        QVERIFY(!m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(m_rig.store().payment()->id, operation);
        const auto keptKeys = [] {
            QStringList keys;
            for (const DoubtOutcome &outcome : DoubtOutcomes::of(u"u1"_s))
                keys.append(outcome.key);
            return keys;
        };
        QCOMPARE(keptKeys(), (QStringList{u"K-2"_s, u"K-3"_s}));
        m_rig.drive(2000);
        finish();
        QVERIFY(m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(outcomes()->keys(), (QStringList{u"K-2"_s, u"K-3"_s}));
        QTRY_COMPARE(accessibleName(u"outcomeText_1"_s), L(OrdersInDoubt::unreadableText()));

        // "Понятно" lets them go; a lock closes the sheet but keeps them.
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QVERIFY(m_ui.reveal(u"outcomesDone"_s));
        click(u"outcomesDone"_s);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        DoubtOutcomes::add(lost);
        QVERIFY(m_rig.store().navigation()->open(WalletNavigation::Sheet::outcomes));
        QTRY_VERIFY(isShown(find(u"outcomesDone"_s)));
        StoreWriter(m_rig.store()).setAppLocked(true);
        finish();
        QVERIFY(!m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        StoreWriter(m_rig.store()).setAppLocked(false);
        QVERIFY(m_rig.store().navigation()->open(WalletNavigation::Sheet::outcomes));
        QTRY_VERIFY(isShown(find(u"outcomesDone"_s)));
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        click(u"outcomesDone"_s);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        m_ui.checkWarnings();
    }

    // The outcomes sheet asks for an answer: Esc and a click on the veil
    // take it away no more than time does, and what it lists stays kept.
    void outcomesSheetStaysThroughEscAndTheVeil_data()
    {
        QTest::addColumn<bool>("escape"); // else a click on the veil
        QTest::newRow("Esc") << true;
        QTest::newRow("veil") << false;
    }
    void outcomesSheetStaysThroughEscAndTheVeil()
    {
        QFETCH(bool, escape);
        m_ui.watch();
        useLanguage(u"ru"_s);
        startDemo();
        DoubtOutcomes::add(DoubtOutcome::make(u"K-1"_s, u"u1"_s, DoubtOutcome::order, DoubtOutcome::notMade,
                                              PurchaseAbout::steam(u"gabe"_s, 100000), 1));
        open();
        QVERIFY(m_ui.activate()); // Esc is a shortcut of the active window
        QVERIFY(m_rig.store().navigation()->open(WalletNavigation::Sheet::outcomes));
        QTRY_VERIFY(isShown(find(u"outcomeTitle_0"_s)));
        finish();
        if (escape)
            QTest::keyClick(m_ui.window(), Qt::Key_Escape);
        else
            QTest::mouseClick(m_ui.window(), Qt::LeftButton, {}, QPoint(8, 8));
        finish();
        QVERIFY(m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(isShown(find(u"outcomeTitle_0"_s)));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        m_ui.checkWarnings();
    }

    // What a round adds while "Понятно" is held down was not on screen:
    // the key's release reads what the sheet showed, and the rest comes in
    // a showing of its own.
    void acknowledgementKeepsWhatCameDuringIt()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        startDemo();
        new SubmissionsInDoubt(&m_rig.store());
        const auto keep = [](const QString &key) {
            DoubtOutcomes::add(DoubtOutcome::make(key, u"u1"_s, DoubtOutcome::order, DoubtOutcome::notMade,
                                                  PurchaseAbout::steam(u"gabe"_s, 100000), 1));
        };
        const auto tell = [this] {
            Pending<void> told(SubmissionsInDoubt::tellOutcomes(&m_rig.store()));
            QVERIFY(told.wait());
        };
        keep(u"K-1"_s);
        open();
        QVERIFY(m_ui.activate());
        tell();
        QTRY_VERIFY(keyboardOnHeading());
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QTRY_VERIFY(find(u"outcomesDone"_s)->hasActiveFocus());
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        finish();
        QTest::keyPress(m_ui.window(), Qt::Key_Space);
        keep(u"K-2"_s);
        tell();
        QTest::keyRelease(m_ui.window(), Qt::Key_Space);
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s)[0].key, u"K-2"_s);
        m_rig.drive(1000);
        finish();
        QVERIFY(m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(outcomes()->keys(), QStringList{u"K-2"_s});
        m_ui.checkWarnings();
    }

    // A window that was never activated (it came up behind another one)
    // after an order placed whose answer was lost: the outcome shows there,
    // with the focus on "Понятно" and read out as an alert. The click on the
    // veil that brings the window forward closes nothing and reads nothing;
    // the same purchase pressed again sends nothing and tells it. Only the
    // acknowledgement (Space on the focused button, or the press action of
    // assistive technology) reads it, and the next press buys.
    void outcomeInAWindowNeverActivated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("keyboard"); // else the accessibility press action
        QTest::newRow("ru") << u"ru"_s << true;
        QTest::newRow("ar") << u"ar"_s << false;
    }
    void outcomeInAWindowNeverActivated()
    {
        QFETCH(QString, language);
        QFETCH(bool, keyboard);
        m_ui.watch();
        useLanguage(language);
        m_rig.windowInFront = false;
        m_rig.relaunch();
        QString operation;
        keepPlacedTopUp(u"6B1C9E52-0000-4000-8000-00000000C3C3"_s, &operation);
        if (QTest::currentTestFailed())
            return;
        m_rig.service.clearRequests();

        open();
        QVERIFY(!m_rig.store().applicationActive());
        Pending<void> told(SubmissionsInDoubt::tellOutcomes(&m_rig.store()));
        QVERIFY(told.wait());
        QTRY_VERIFY(isShown(find(u"sheet-outcomes"_s)));
        finish();
        QTRY_VERIFY(keyboardOnHeading());
        // An Enter (or a press) on its way as the sheet came was meant for
        // what was there before: not its answer.
        if (keyboard)
            QTest::keyClick(m_ui.window(), Qt::Key_Return);
        else
            QVERIFY(m_ui.press(u"outcomesDone"_s));
        finish();
        QVERIFY(isShown(find(u"sheet-outcomes"_s)));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        // The keyboard's answer is the next stop, with its ring.
        QVERIFY(keyboardOnHeading());
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QTRY_VERIFY2(find(u"outcomesDone"_s)->property("visualFocus").toBool(),
                     qPrintable(find(u"outcomesDone"_s)->property("focusReason").toString()));
        QVERIFY(m_ui.waitForFrame());
        QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(find(u"sheet-outcomes"_s));
        QVERIFY(alert);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), L("Чем закончилась прежняя операция"));
        shoot(u"outcomes-focus-"_s + language);

        // The click that brings the window forward lands on the veil.
        QTest::mouseClick(m_ui.window(), Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(m_ui.activate());
        finish();
        QVERIFY(isShown(find(u"sheet-outcomes"_s)));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);

        // The same top-up pressed again: nothing goes, the order shows.
        QCOMPARE(pressTopUp(u"w-2"_s), Checkout::Result::EarlierShown);
        QVERIFY(m_rig.requestsTo(u"/v1/orders"_s).isEmpty());
        QVERIFY(m_rig.store().payment());
        QCOMPARE(m_rig.store().payment()->id, operation);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        m_rig.store().setPayment(std::nullopt);
        finish();

        // Acknowledged once it has been up a moment: read, and the next
        // press buys.
        QVERIFY(isShown(find(u"sheet-outcomes"_s)));
        QTRY_VERIFY(find(u"outcomesDone"_s)->hasActiveFocus());
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        if (keyboard)
            QTest::keyClick(m_ui.window(), Qt::Key_Space);
        else
            QVERIFY(m_ui.press(u"outcomesDone"_s));
        finish();
        QVERIFY(!m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QCOMPARE(pressTopUp(u"w-2"_s), Checkout::Result::Placed);
        QCOMPARE(m_rig.requestsTo(u"/v1/orders"_s).size(), 1);
        m_ui.checkWarnings();
    }

    // An outcome told while a question (the customer's own, a saved login
    // to delete) or a press's error card is up waits behind the card: the
    // outcomes sheet is not shown, takes no keyboard and is not reported
    // focused, and no key or press meant for the card reads it, however long
    // the card stays. Once the card is answered the sheet shows on top with
    // the keyboard on its heading; an Enter there is no answer either. Only
    // "Понятно" pressed once its sheet has been seen on top reads the
    // outcome.
    void keysAroundACardReadNothing_data()
    {
        QTest::addColumn<bool>("question"); // else a press's error card
        QTest::addColumn<QList<int>>("keys"); // 0: a screen reader's press on "Понятно"
        QTest::newRow("question, Return") << true << QList<int>{Qt::Key_Return};
        QTest::newRow("question, Space") << true << QList<int>{Qt::Key_Space};
        QTest::newRow("question, Tab then Space") << true << QList<int>{Qt::Key_Tab, Qt::Key_Space};
        QTest::newRow("question, screen reader") << true << QList<int>{0};
        QTest::newRow("error, Space") << false << QList<int>{Qt::Key_Space};
        QTest::newRow("error, Return twice") << false << QList<int>{Qt::Key_Return, Qt::Key_Return};
        QTest::newRow("error, Tab then Space") << false << QList<int>{Qt::Key_Tab, Qt::Key_Space};
        QTest::newRow("error, screen reader") << false << QList<int>{0};
    }
    void keysAroundACardReadNothing()
    {
        QFETCH(bool, question);
        QFETCH(QList<int>, keys);
        m_ui.watch();
        useLanguage(u"ru"_s);
        startDemo();
        new SubmissionsInDoubt(&m_rig.store());
        keepOutcome();
        open();
        QVERIFY(m_ui.activate());
        SteamLoginsModel logins(&m_rig.store());
        if (question) {
            QVERIFY(!m_rig.store().snapshot().accounts.isEmpty());
            logins.askDelete(m_rig.store().snapshot().accounts.first().login);
        } else {
            m_rig.store().setError(Checkout::inDoubtText());
        }
        QTRY_VERIFY(isShown(find(u"noticeCard"_s)));
        tellOutcomes();
        finish();
        QVERIFY(m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QQuickItem *done = find(u"outcomesDone"_s);
        QVERIFY(done);
        QVERIFY(!isShown(find(u"sheet-outcomes"_s)));
        QVERIFY(!done->hasActiveFocus());
        QVERIFY(!reportedFocused(done));
        QVERIFY(keyboardIn(u"noticeLayer"_s));
        // The customer reads the card a while.
        m_rig.drive(4 * DoubtOutcomesModel::answerPauseMs);
        for (const int key : keys) {
            if (key == 0)
                QVERIFY(m_ui.press(done));
            else
                QTest::keyClick(m_ui.window(), Qt::Key(key));
            finish();
        }
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        // The card answered (when the keys left it up): the sheet shows on
        // top, the keyboard on its heading.
        if (isShown(find(u"noticeCard"_s)))
            click(question ? u"noticeCancel"_s : u"noticeAction"_s);
        finish();
        QVERIFY(!m_rig.store().hasConfirmation());
        QVERIFY(m_rig.store().error().isEmpty());
        QTRY_VERIFY(isShown(find(u"sheet-outcomes"_s)));
        QTRY_VERIFY(keyboardOnHeading());
        QVERIFY(reportedFocused(outcomesHeading()));
        QVERIFY(!reportedFocused(done));
        QVERIFY(onTopSheet(done));
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        // On "Понятно" by Tab, with the pause after it, it reads it.
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QTRY_VERIFY(done->hasActiveFocus());
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QVERIFY(!m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        m_ui.checkWarnings();
    }

    // A popup of the window (a menu of the menu bar, the language chooser)
    // floats over every sheet and holds the keyboard. Outcomes told while
    // it is open leave it the keyboard: nothing pressed while it covers the
    // sheet reads them; closed, the sheet is on top with the keyboard on
    // its heading, and "Понятно" reads them once seen.
    void popupOverTheOutcomesReadsNothing_data()
    {
        QTest::addColumn<int>("key"); // 0: a screen reader's press on "Понятно"
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("screen reader") << 0;
    }
    void popupOverTheOutcomesReadsNothing()
    {
        QFETCH(int, key);
        m_ui.watch();
        useLanguage(u"ru"_s);
        startDemo();
        new SubmissionsInDoubt(&m_rig.store());
        keepOutcome();
        QByteArray harness = kMoneySheetsHarness;
        harness.replace("import Wallet", "import QtQuick.Templates as T\nimport Wallet");
        harness.replace("    // PAYMENT_SHEET", R"(    property alias cover: popup
    T.Popup {
        id: popup
        x: 0; y: 0; width: window.width; height: window.height
        focus: true
        closePolicy: T.Popup.NoAutoClose
        contentItem: Rectangle { color: "grey"; focus: true }
    })");
        harness.replace("OUTCOMES_SHEET", QByteArray::number(int(WalletNavigation::Sheet::outcomes)));
        QVERIFY(m_ui.loadData(harness));
        QVERIFY(m_ui.activate());
        auto *popup = m_ui.window()->property("cover").value<QObject *>();
        QVERIFY(popup);
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
        tellOutcomes();
        finish();
        QVERIFY(popup->property("visible").toBool());
        QQuickItem *done = find(u"outcomesDone"_s);
        QVERIFY(done);
        QVERIFY(!done->hasActiveFocus());
        QVERIFY(!reportedFocused(done));
        m_rig.drive(4 * DoubtOutcomesModel::answerPauseMs);
        if (key == 0)
            m_ui.press(done);
        else
            QTest::keyClick(m_ui.window(), Qt::Key(key));
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
        QTRY_VERIFY(!popup->property("visible").toBool());
        finish();
        QTRY_VERIFY(keyboardOnHeading());
        QVERIFY(reportedFocused(outcomesHeading()));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QTRY_VERIFY(done->hasActiveFocus());
        QVERIFY(reportedFocused(done));
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        m_ui.checkWarnings();
    }

    // Shown, the outcomes sheet holds the cards back: a question or an error
    // raised while it is up waits until it has been answered, and nothing
    // pressed meanwhile is lost to a card over it.
    void cardRaisedOverTheOutcomesWaitsForThem()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        startDemo();
        new SubmissionsInDoubt(&m_rig.store());
        keepOutcome();
        open();
        QVERIFY(m_ui.activate());
        tellOutcomes();
        finish();
        QQuickItem *done = find(u"outcomesDone"_s);
        QTRY_VERIFY(keyboardOnHeading());
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QTRY_VERIFY(done->hasActiveFocus());
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        m_rig.store().setError(Checkout::inDoubtText());
        finish();
        QVERIFY(!isShown(find(u"noticeCard"_s)));
        QVERIFY(done->hasActiveFocus());
        QVERIFY(onTopSheet(done));
        QTest::keyClick(m_ui.window(), Qt::Key_Space);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        // Then the card shows, with the keyboard.
        QTRY_VERIFY(isShown(find(u"noticeCard"_s)));
        QVERIFY(keyboardIn(u"noticeLayer"_s));
        m_ui.checkWarnings();
    }

    // A Steam press that sent nothing because an earlier top-up turned out
    // placed: the outcomes sheet tells it, and the quote shown again for one
    // more press stays under it, the keyboard on the sheet's heading. Read
    // once "Понятно" is pressed on top; then the quote is on top with the
    // keyboard, and one more press buys it.
    void quoteShownAgainStaysUnderTheOutcomes()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        m_rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));
        m_rig.signedInAccount();
        m_rig.confirmRun(false);
        m_rig.service.control("POST", u"/__double/seed"_s,
                              QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"preset"_s, u"demo"_s},
                                                                                          {u"deferredAvailable"_s, false}}}}}});
        QVERIFY(m_rig.startStore());
        m_rig.store().setEmail(u"anna@example.com"_s);
        new SubmissionsInDoubt(&m_rig.store());
        open();
        LogCapture money({u"wallet.money"_s}); // the order in doubt is logged
        QVERIFY(m_ui.activate());
        SteamTopUpModel *model = steam();
        model->appear();
        model->setMethod(u"wallet"_s);
        model->requestQuote();
        finish();
        QVERIFY(model->showingQuote());
        m_rig.service.loseNextAnswer(u"/v1/orders"_s, true);
        model->setConfirmed(true);
        model->order();
        finish();
        QVERIFY(m_rig.store().error().startsWith(Checkout::inDoubtText()));
        m_rig.store().setError(QString());

        model->setAmount(u"500"_s);
        model->requestQuote();
        finish();
        QVERIFY(model->showingQuote());
        model->setConfirmed(true);
        model->order();
        finish();
        QCOMPARE(m_rig.requestsTo(u"/v1/orders"_s).size(), 2);
        QVERIFY(m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(model->showingQuote());
        QTRY_VERIFY(isShown(find(u"steamQuoteSheet"_s)));
        QTRY_VERIFY(isShown(find(u"outcomesNothingSent"_s)));
        QQuickItem *done = find(u"outcomesDone"_s);
        QVERIFY(onTopSheet(find(u"outcomesNothingSent"_s)));
        QVERIFY(!onTopSheet(find(u"steamQuoteSheet"_s)));
        QTRY_VERIFY(keyboardOnHeading());
        QVERIFY(m_ui.waitForFrame());
        shoot(u"outcomes-over-quote"_s);
        // An Enter meant for the quote's button is no answer.
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QCOMPARE(m_rig.requestsTo(u"/v1/orders"_s).size(), 2);

        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QTRY_VERIFY(done->hasActiveFocus());
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Space);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QVERIFY(!m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QTRY_VERIFY(onTopSheet(find(u"steamQuoteSheet"_s)));
        QTRY_VERIFY(WalletSheets::instance().top()->hasActiveFocus());
        model->order();
        finish();
        QCOMPARE(m_rig.requestsTo(u"/v1/orders"_s).size(), 3);
        QVERIFY(m_rig.store().payment());
        m_ui.checkWarnings();
    }

    // A placed order told in place, on its payment sheet: "Готово" pressed
    // as the sheet comes (an Enter or a press meant for what was there
    // before) reads nothing and leaves the sheet up; pressed once the sheet
    // has been seen, it reads the outcome and closes the sheet.
    void doneOnThePaymentSheetWaitsUntilSeen()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        keepPlacedTopUp(u"6B1C9E52-0000-4000-8000-00000000D4D4"_s);
        if (QTest::currentTestFailed())
            return;
        open(true);
        QVERIFY(m_ui.activate());
        // The same top-up pressed again: its order shows, told in place.
        QCOMPARE(pressTopUp(u"w-2"_s), Checkout::Result::EarlierShown);
        QTRY_VERIFY(isShown(find(u"paymentOutcomeNotice"_s)));
        QVERIFY(m_ui.press(u"paymentDone"_s));
        finish();
        QVERIFY(isShown(find(u"paymentOutcomeNotice"_s)));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QVERIFY(m_ui.press(u"paymentDone"_s));
        finish();
        QVERIFY(!m_rig.store().payment());
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        m_ui.checkWarnings();
    }

    // However the outcomes sheet comes, it starts at its top, taller than
    // the window as it is with four outcomes: the keyboard on its heading,
    // which a screen reader reads, then the first outcome, all in sight. No
    // key reads anything there, however long it has been up; "Понятно" is
    // the next Tab stop (and the one before), and there it reads all four.
    void outcomesSheetStartsAtItsTop_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("move"); // the key to "Понятно"
        QTest::newRow("ru") << u"ru"_s << int(Qt::Key_Tab);
        QTest::newRow("ar") << u"ar"_s << int(Qt::Key_Backtab);
    }
    void outcomesSheetStartsAtItsTop()
    {
        QFETCH(QString, language);
        QFETCH(int, move);
        m_ui.watch();
        useLanguage(language);
        startDemo();
        new SubmissionsInDoubt(&m_rig.store());
        keepFourOutcomes();
        openDefaultSize({});
        QVERIFY(m_ui.activate());
        tellOutcomes();
        finish();
        QTRY_VERIFY(isShown(find(u"sheet-outcomes"_s)));
        QQuickItem *heading = outcomesHeading();
        QQuickItem *done = find(u"outcomesDone"_s);
        QVERIFY(heading && done);
        QTRY_VERIFY(heading->hasActiveFocus());
        QVERIFY(reportedFocused(heading));
        QVERIFY(!reportedFocused(done));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(heading);
        QCOMPARE(face->role(), QAccessible::Heading);
        QCOMPARE(face->text(QAccessible::Name), L("Чем закончились прежние операции"));
        // The sheet is taller than the window; its top is in sight, the
        // first outcome whole inside the card, "Понятно" out of sight.
        const QRectF card = WalletSheets::instance().topRect();
        QVERIFY(sceneRect(heading).top() >= card.top());
        QVERIFY2(card.contains(sceneRect(find(u"outcomeTitle_0"_s))), "the first outcome is out of sight");
        QVERIFY(card.contains(sceneRect(find(u"outcomeText_0"_s))));
        QVERIFY(!card.contains(sceneRect(done)));
        // Read from the heading on: the heading, then the first outcome.
        const QStringList read = readingOrder(find(u"sheet-outcomes"_s));
        const qsizetype from = read.indexOf(L("Чем закончились прежние операции"));
        QVERIFY(from >= 0);
        QVERIFY(read.indexOf(m_ui.text(u"outcomeTitle_0"_s)) > from);
        QVERIFY(read.indexOf(m_ui.text(u"outcomeTitle_0"_s)) < read.indexOf(L("Понятно")));
        QVERIFY(m_ui.waitForFrame());
        shoot(u"outcomes-four-"_s + language);

        // Keys on the heading read nothing, long after it came.
        m_rig.drive(4 * DoubtOutcomesModel::answerPauseMs);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter})
            QTest::keyClick(m_ui.window(), key);
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 4);
        QVERIFY(heading->hasActiveFocus());
        QVERIFY(card.contains(sceneRect(find(u"outcomeTitle_0"_s))));

        // "Понятно", the next stop either way, with its ring and in sight.
        QTest::keyClick(m_ui.window(), Qt::Key(move), move == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_VERIFY(done->hasActiveFocus());
        QVERIFY(done->property("visualFocus").toBool());
        QTRY_VERIFY(card.contains(sceneRect(done)));
        QVERIFY(m_ui.waitForFrame());
        shoot(u"outcomes-four-done-"_s + language);
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QVERIFY(!m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        m_ui.checkWarnings();
    }

    // The program's own check tells outcomes while the customer types, in
    // the feedback form or in the Steam page's amount: the keyboard leaves
    // the field for the sheet's heading, so nothing typed on reads them,
    // however long the typing goes on, and the field keeps what was typed
    // in it. Acknowledged, the sheet goes and the field has the keyboard
    // again.
    void typingUnderTheOutcomesReadsNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("feedback message") << u"feedback"_s;
        QTest::newRow("Steam amount") << u"amount"_s;
    }
    void typingUnderTheOutcomesReadsNothing()
    {
        QFETCH(QString, field);
        m_ui.watch();
        useLanguage(u"ru"_s);
        startDemo();
        new SubmissionsInDoubt(&m_rig.store());
        keepOutcome();
        openDefaultSize(R"(    Flickable {
        anchors.fill: parent
        contentHeight: steamPage.implicitHeight + 56
        SteamTopUpView { id: steamPage; x: 28; y: 28; width: parent.width - 56 }
    }
    FeedbackView {
        objectName: "feedback"
        onDismissed: presented = false
    })");
        QVERIFY(m_ui.activate());
        QQuickItem *input = nullptr;
        if (field == u"feedback"_s) {
            QObject *feedback = m_ui.findObject(u"feedback"_s);
            QVERIFY(feedback);
            feedback->setProperty("presented", true);
            QTRY_VERIFY(isShown(find(u"sheet-feedback"_s)));
            finish();
            input = find(u"feedbackMessage"_s);
        } else {
            QQuickItem *amount = find(u"steamAmountField"_s);
            QVERIFY(amount);
            input = amount->property("input").value<QQuickItem *>();
        }
        QVERIFY(input);
        QVERIFY(m_ui.click(input));
        QTRY_VERIFY(input->hasActiveFocus());
        m_ui.type(field == u"feedback"_s ? u"Код не пришёл"_s : u"5"_s);
        const QString typed = input->property("text").toString();
        QVERIFY(!typed.isEmpty());

        // A round tells an outcome as the customer types on.
        tellOutcomes();
        m_ui.type(u" "_s);
        finish();
        QTRY_VERIFY(keyboardIn(u"sheet-outcomes"_s));
        QVERIFY(keyboardOnHeading());
        const QString kept = input->property("text").toString();
        QVERIFY(kept.startsWith(typed));
        for (int i = 0; i < 3; ++i) {
            m_rig.drive(DoubtOutcomesModel::answerPauseMs);
            m_ui.type(u"и ещё "_s);
            QTest::keyClick(m_ui.window(), Qt::Key_Return);
            QTest::keyClick(m_ui.window(), Qt::Key_Space);
            finish();
        }
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QVERIFY(isShown(find(u"sheet-outcomes"_s)));
        QCOMPARE(input->property("text").toString(), kept);

        // A Tab and a space typed on reach "Понятно" and read nothing: the
        // pause starts again when the keyboard comes to it.
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QTest::keyClick(m_ui.window(), Qt::Key_Space);
        finish();
        QVERIFY(find(u"outcomesDone"_s)->hasActiveFocus());
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        // The customer reads it there: the field has the keyboard again, its
        // text as it was.
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Space);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QTRY_VERIFY(input->hasActiveFocus());
        m_ui.type(u"7"_s);
        QCOMPARE(input->property("text").toString(), kept + u"7"_s);
        m_ui.checkWarnings();
    }

    // A press that sends nothing while the outcomes sheet is up (an order
    // nothing can prove any more is told first) is told there too: the
    // sheet shows afresh, at its top, with the line that nothing went now
    // and that the earlier order, which was of this top-up, may have been
    // charged, and a key that was on its way reads nothing. Acknowledged,
    // the next press buys.
    void nothingSentIsToldOnTheSheetAlreadyUp()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        startWithBalance();
        new SubmissionsInDoubt(&m_rig.store());
        DoubtOutcomes::add(DoubtOutcome::make(u"K-1"_s, u"u1"_s, DoubtOutcome::order, DoubtOutcome::unknown,
                                              PurchaseAbout::steam(u"gabe"_s, 100000), 1));
        openDefaultSize({});
        QVERIFY(m_ui.activate());
        tellOutcomes();
        finish();
        QTRY_VERIFY(isShown(find(u"sheet-outcomes"_s)));
        QVERIFY(!isShown(find(u"outcomesNothingSent"_s)));
        // The customer is on "Понятно" when the press is told.
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QQuickItem *done = find(u"outcomesDone"_s);

        QCOMPARE(pressTopUp(u"w-1"_s), Checkout::Result::NothingSent);
        QTRY_VERIFY2(isShown(find(u"outcomesNothingSent"_s)), "the press that sent nothing is not told");
        QCOMPARE(m_ui.text(u"outcomesNothingSent"_s), L(Checkout::mayBeChargedText()));
        QVERIFY(m_rig.requestsTo(u"/v1/orders"_s).isEmpty());
        // Shown afresh: from its top, and a key on its way reads nothing.
        QTRY_VERIFY(keyboardOnHeading());
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        QTRY_VERIFY(done->hasActiveFocus());
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QVERIFY(m_ui.waitForFrame());
        shoot(u"outcomes-nothing-sent-ru"_s);
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QVERIFY(!m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(pressTopUp(u"w-2"_s), Checkout::Result::Placed);
        QCOMPARE(m_rig.requestsTo(u"/v1/orders"_s).size(), 1);
        m_ui.checkWarnings();
    }

    // A toast over the payment sheet covers its reference and its support
    // link: a click on the toast stays on the toast (the support chat does
    // not open); beside it, the link opens as ever.
    void toastTakesTheClicksOnItsArea()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        startDemo();
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(u"https"_s, &browser, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"https"_s); });
        QByteArray payment = R"(    PaymentSheet {
        presented: WalletNavigation.openSheets.indexOf("payment") >= 0
        onDismissed: WalletNavigation.close(PAYMENT_SHEET)
    })";
        openDefaultSize(payment);
        QVERIFY(m_ui.activate());
        m_rig.store().setPayment(m_rig.store().snapshot().transactions.first());
        QTRY_VERIFY(isShown(find(u"paymentSupport"_s)));
        finish();
        m_rig.store().setToast(Checkout::placedEarlierText());
        QTRY_VERIFY(isShown(find(u"noticeToast"_s)));
        QVERIFY(m_ui.waitForFrame());
        shoot(u"payment-toast-ru"_s);
        const QRectF toast = sceneRect(find(u"noticeToast"_s));
        const QRectF link = sceneRect(find(u"paymentSupport"_s));
        const QRectF under = toast & link;
        QVERIFY2(!under.isEmpty(), "the toast does not lie over the support link");
        QTest::mouseClick(m_ui.window(), Qt::LeftButton, {}, under.center().toPoint());
        finish();
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(isShown(find(u"noticeToast"_s)));
        // Gone, the link answers.
        m_rig.drive(NoticePresenter::toastMs);
        QTRY_VERIFY(!isShown(find(u"noticeToast"_s)));
        click(u"paymentSupport"_s);
        QCOMPARE(browser.opened.size(), 1);
        m_ui.checkWarnings();
    }

    // An earlier order of the same gift card, quoted then at another price,
    // is settled first and found placed: the outcomes sheet says that this
    // card was bought by it, once, that nothing more was, and that a second
    // one comes only from a new press; nothing in it asks to pay again. One
    // debit.
    void sameItemSettledFirstIsNamedAsSuch()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        startWithBalance();
        new SubmissionsInDoubt(&m_rig.store());
        const QJsonObject body{{u"family"_s, u"cards"_s}, {u"category"_s, u"steam-card-us"_s}, {u"offer"_s, u"steam-card-us-o1"_s},
                               {u"region"_s, u"US"_s}, {u"quantity"_s, 1}, {u"fields"_s, QJsonObject()},
                               {u"activationCountry"_s, QString()}};
        const auto quote = [&] {
            Pending<CatalogueQuote> asked(m_rig.store().request<CatalogueQuote>(u"/v1/catalogue/quote"_s, u"POST"_s, body));
            return asked.wait() && asked.succeeded() ? asked.value() : CatalogueQuote();
        };
        const auto pay = [&](CatalogueQuote quoted) {
            const QJsonObject about = PurchaseAbout::catalogue(quoted.name, quoted.total);
            return Checkout::run(&m_rig.store(), u"/v1/catalogue/orders"_s, CatalogueOrder::orderFields(quoted),
                                 CatalogueOrder::balancePurchase(body, quoted), about);
        };
        const CatalogueQuote first = quote();
        QVERIFY(!first.id.isEmpty());
        LogCapture money({u"wallet.money"_s}); // the order in doubt is logged
        m_rig.service.loseNextAnswer(u"/v1/catalogue/orders"_s, true);
        Pending<Checkout::Result> lost(pay(first));
        QVERIFY(lost.wait());
        QVERIFY(!lost.succeeded());
        m_rig.store().setError(QString());

        // The card quoted again, at a new price (the double prices every
        // quote alike: the sheet's quote says what the customer saw).
        CatalogueQuote again = quote();
        QVERIFY(!again.id.isEmpty());
        again.amount += 5000;
        again.total += 5150;
        openDefaultSize({});
        QVERIFY(m_ui.activate());
        Pending<Checkout::Result> press(pay(again));
        QVERIFY(press.wait() && press.succeeded());
        QCOMPARE(press.value(), Checkout::Result::NothingSent);
        finish();
        QTRY_VERIFY(isShown(find(u"outcomesNothingSent"_s)));
        const QString line = m_ui.text(u"outcomesNothingSent"_s);
        QCOMPARE(line, L(Checkout::sameItemPlacedText()));
        QCOMPARE(accessibleName(u"outcomeText_0"_s), L("Заказ оформлен, деньги списаны один раз."));
        for (const QString &text : readingOrder(find(u"sheet-outcomes"_s)))
            QVERIFY2(!text.contains(u"подтвердите оплату"_s), qPrintable(text));
        QCOMPARE(m_rig.requestsTo(u"/v1/catalogue/orders"_s).size(), 2);
        Pending<void> refreshed(m_rig.store().refresh());
        QVERIFY(refreshed.wait());
        QCOMPARE(m_rig.store().snapshot().balance, 400000 - first.total);
        QVERIFY(m_ui.waitForFrame());
        shoot(u"outcomes-same-item-ru"_s);
        m_ui.checkWarnings();
    }

    // A placed order told in place on its payment sheet, with the toast
    // that says so: the toast takes the clicks on itself, and while it lies
    // over "Готово" that button reads nothing, by the keyboard or a screen
    // reader either; once the toast has gone and the sheet has been seen
    // again, "Готово" reads the outcome.
    void toastOverDoneReadsNothing()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        placedInPlaceUnderAToast(u"6B1C9E52-0000-4000-8000-00000000E5E5"_s);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *done = find(u"paymentDone"_s);
        const QRectF under = sceneRect(find(u"noticeToast"_s)) & sceneRect(done);
        shoot(u"payment-toast-over-done-ru"_s);
        m_rig.drive(2 * DoubtOutcomesModel::answerPauseMs);
        // A click on the toast where it covers the button, the keyboard on
        // the button, a screen reader's press: none reads it.
        QTest::mouseClick(m_ui.window(), Qt::LeftButton, {}, under.center().toPoint());
        finish();
        done->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QVERIFY(m_ui.press(done));
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QVERIFY(isShown(find(u"paymentOutcomeNotice"_s)));
        // The toast gone, the sheet is seen again after the pause.
        QVERIFY(QTest::qWaitFor([&] {
            m_rig.drive(50);
            return !isShown(find(u"noticeToast"_s));
        }));
        QVERIFY(!WalletSheets::instance().isSeen(WalletSheets::instance().top()));
        QVERIFY(m_ui.press(done));
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        m_rig.drive(DoubtOutcomesModel::answerPauseMs);
        QVERIFY(m_ui.press(done));
        finish();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QVERIFY(!m_rig.store().payment());
        m_ui.checkWarnings();
    }

    // The window resized under a toast that covers "Готово": the sheet and
    // the toast move together, so the toast still covers the button, and
    // the keyboard brought there, a pause, Enter and a screen reader's
    // press read nothing.
    void toastMovedWithItsSheetStillCovers_data()
    {
        QTest::addColumn<int>("taller");
        QTest::newRow("taller") << 240;
        QTest::newRow("shorter") << -100;
    }
    void toastMovedWithItsSheetStillCovers()
    {
        QFETCH(int, taller);
        m_ui.watch();
        useLanguage(u"ru"_s);
        placedInPlaceUnderAToast(u"6B1C9E52-0000-4000-8000-00000000F6F6"_s);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *done = find(u"paymentDone"_s);
        const QRectF before = sceneRect(done);
        m_ui.window()->resize(m_ui.window()->width(), m_ui.window()->height() + taller);
        QTRY_VERIFY(sceneRect(done) != before);
        finish();
        QVERIFY(m_ui.waitForFrame());
        QVERIFY2(!(sceneRect(find(u"noticeToast"_s)) & sceneRect(done)).isEmpty(), "the toast no longer covers «Готово»");
        done->forceActiveFocus(Qt::TabFocusReason);
        m_rig.drive(2 * DoubtOutcomesModel::answerPauseMs);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        finish();
        QVERIFY(m_ui.press(done));
        finish();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QVERIFY(isShown(find(u"paymentOutcomeNotice"_s)));
        m_ui.checkWarnings();
    }

    void cryptoInvoiceCopiesAndShowsTheAddress()
    {
        m_ui.watch();
        useLanguage(u"ru"_s);
        startDemo();
        open();
        m_rig.store().setShowDeposit(true);
        QTRY_VERIFY(isShown(find(u"sheet-deposit"_s)));
        deposit()->setAmount(u"3000"_s);
        deposit()->setMethod(u"crypto"_s);
        QTRY_VERIFY(isShown(find(u"depositCoin"_s)));
        QTRY_COMPARE(deposit()->coin(), u"usdttrc20"_s); // the picker settled on the first coin
        m_rig.drive(DepositSheetModel::previewPauseMs);
        QTRY_VERIFY(deposit()->mainEnabled());
        shoot(u"deposit-crypto-preview-ru"_s);
        deposit()->confirm();
        finish();
        QVERIFY(deposit()->hasQuote());
        shoot(u"deposit-crypto-quote-ru"_s);
        deposit()->confirm();
        finish();
        QVERIFY(!m_rig.store().showDeposit()); // the order closed the sheet
        QVERIFY(m_rig.store().payment() && m_rig.store().payment()->crypto);
        const QString address = m_rig.store().payment()->crypto->address;
        QTRY_VERIFY(isShown(find(u"invoiceQr"_s)));
        QVERIFY(m_ui.waitForFrame());
        shoot(u"crypto-invoice-ru"_s);
        click(u"copyAddress"_s);
        QCOMPARE(KitClipboard::text(), address);
        QCOMPARE(decodeQr(m_ui.window(), find(u"qrCode"_s)), address);
        m_ui.checkWarnings();
    }

    void returnSheetFaces_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void returnSheetFaces()
    {
        QFETCH(QString, language);
        m_ui.watch();
        useLanguage(language);
        startDemo();
        open();
        m_rig.store().setShowReturn(true);
        QTRY_VERIFY(isShown(find(u"sheet-return"_s)));
        QVERIFY(isShown(find(u"returnForm"_s)));
        QVERIFY(isShown(find(u"recentReturns"_s)));
        QVERIFY(isShown(find(u"otherRoutes"_s)));
        shoot(u"return-form-"_s + language);

        // Typed from the keyboard into the amount field.
        QQuickItem *amount = find(u"returnAmount"_s)->property("input").value<QQuickItem *>();
        amount->forceActiveFocus();
        for (const char key : {'1', '0', '0', '0'})
            QTest::keyClick(m_ui.window(), key);
        QCOMPARE(returns()->amount(), u"1000"_s);
        click(u"returnQuote"_s);
        finish();
        QTRY_VERIFY(isShown(find(u"quoteBreakdown"_s)));
        click(u"quoteBreakdownChannelsToggle"_s);
        QVERIFY(m_ui.waitForFrame());
        shoot(u"return-quote-"_s + language);
        QCOMPARE(accessibleName(u"returnConfirm"_s), L("Подтвердить возврат"));
        click(u"returnConfirm"_s);
        finish();
        QTRY_VERIFY(isShown(find(u"returnStatus"_s)));
        QVERIFY(isShown(find(u"returnCancel"_s)));
        QCOMPARE(find(u"returnId"_s)->property("text").toString(), returns()->resultId());
        // The service's step log, drawn as the payment sheet draws it: a new
        // return has its amount reserved and waits for the provider.
        QQuickItem *progress = find(u"returnProgress"_s);
        QVERIFY(isShown(progress));
        QCOMPARE(find(u"transactionMessage"_s, progress)->property("text").toString(),
                 L("Сумма зарезервирована для возврата. Повторный запрос не нужен."));
        QVERIFY(isShown(find(u"transactionStep_3"_s, progress)));
        QVERIFY(!find(u"transactionStep_4"_s, progress));
        shoot(u"return-status-"_s + language);
        m_ui.checkWarnings();
    }
};

WALLET_TEST_MAIN(MoneySheetsWindowTest)
#include "tst_moneysheets.moc"
