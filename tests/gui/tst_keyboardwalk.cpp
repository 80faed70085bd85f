// ctest: run-serial (window focus, timing)
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/Motion.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletStore.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/WalletSheets.h"
#include "ui/kit/WalletWindowChrome.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The item the ring goes round for a focused item.
QQuickItem *frameOf(QQuickItem *item)
{
    const KeyboardFocusAttached *attached = KeyboardFocus::attachedTo(item);
    return attached && attached->hasFrame() ? attached->frame() : item;
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// A name for messages: the nearest objectName, else the class.
QString describe(const QQuickItem *item)
{
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            return up->objectName() + (up == item ? QString() : u" (inside)"_s);
    }
    return QString::fromLatin1(item->metaObject()->className());
}

bool insideItem(const QQuickItem *item, const QQuickItem *ancestor)
{
    return ancestor && (item == ancestor || ancestor->isAncestorOf(item));
}

// A pixel of the focus ring: light, and bluer than it is red.
bool ringPixel(QRgb pixel)
{
    return qBlue(pixel) > 200 && qGreen(pixel) > 160 && qRed(pixel) > 120 && qBlue(pixel) > qRed(pixel) + 20;
}

} // namespace

// The window walked with the keyboard alone, as a person who uses no mouse
// does it: every control Tab reaches on the Steam page, in the deposit sheet,
// in a product's sheet of the catalogue and on the history page is on show
// (inside the window and inside every scrolling area around it), and the ring
// is drawn round it; the order follows the reading order (mirrored in Arabic);
// Space and Return press the focused control, Esc closes the top sheet, and
// Tab never leaves an open sheet.
class KeyboardWalkGuiTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;
    std::unique_ptr<WalletStore> store;
    WindowFixture ui;
    QString language;

    QQuickWindow *window() const { return ui.window(); }
    QObject *keyboard() const { return ui.find(u"focusRingLayer"_s)->property("keyboard").value<QObject *>(); }

    void openSignedIn()
    {
        QVERIFY(openSignedInDashboard(service, secrets, ui, store, language));
        // The size the walk was first tried at, after the window has filled
        // the test screen once.
        auto *chrome = window()->findChild<WalletWindowChrome *>();
        QTRY_VERIFY(chrome && chrome->filledScreen());
        window()->resize(1440, 960);
        QTRY_COMPARE(window()->height(), 960);
        QVERIFY(ui.activate());
    }

    void showSection(Section section, const QString &page)
    {
        store->setSection(section);
        QTRY_VERIFY(ui.shown(page));
        QVERIFY(ui.waitForStill());
    }

    void waitForSheet()
    {
        QTRY_VERIFY(WalletSheets::instance().top());
        QTRY_COMPARE(WalletSheets::instance().top()->opacity(), 1.0);
        QVERIFY(ui.waitForFrame());
    }

    // What is wrong with the focus as it stands: the control off the window
    // or out of a scrolling area around it, or without its ring.
    QStringList faultsOfPlace() const
    {
        QQuickItem *focused = window()->activeFocusItem();
        if (!focused)
            return {u"nothing has the focus"_s};
        QQuickItem *box = frameOf(focused);
        const QString name = describe(focused);
        if (!box)
            return {name + u": no frame"_s};
        QStringList faults;
        const QRectF rect = sceneRect(box).adjusted(1, 1, -1, -1);
        if (!QRectF(0, 0, window()->width(), window()->height()).contains(rect))
            faults.append(name + u": outside the window"_s);
        for (QQuickItem *up = box->parentItem(); up; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable") && !sceneRect(up).contains(rect))
                faults.append(name + u": outside its scrolling area "_s + describe(up));
        }
        // The ring: shown for this control, round its frame.
        QObject *ring = keyboard();
        if (!ring->property("ringShown").toBool() || ring->property("target").value<QQuickItem *>() != focused)
            return faults << name + u": no ring"_s;
        QQuickItem *drawn = ui.find(u"focusRing"_s);
        if (!drawn || !isShown(drawn))
            return faults << name + u": the ring is not drawn"_s;
        const QRectF around = sceneRect(drawn);
        const QRectF frame = sceneRect(box);
        if (!around.contains(frame) || around.width() > frame.width() + 12 || around.height() > frame.height() + 12)
            faults.append(name + u": the ring is not round the control"_s);
        return faults;
    }
    // The ring on screen: its colour at the middle of its top and bottom.
    QStringList faultsOfRing(const QImage &picture) const
    {
        QQuickItem *drawn = ui.find(u"focusRing"_s);
        const QRectF around = sceneRect(drawn);
        const qreal dpr = picture.devicePixelRatio();
        QStringList faults;
        for (const qreal y : {around.top() + 1, around.bottom() - 1}) {
            const QPoint at(int(around.center().x() * dpr), int(y * dpr));
            if (!picture.rect().contains(at) || !ringPixel(picture.pixel(at)))
                faults.append(describe(window()->activeFocusItem()) + u": no ring on screen at %1,%2"_s.arg(at.x()).arg(at.y()));
        }
        return faults;
    }
    // Both (the picture taken only when `onScreen`), once what moves into
    // view (an animated scroll) has come to rest.
    QStringList faultsOfFocus(bool onScreen = true)
    {
        QStringList faults;
        if (!QTest::qWaitFor([&] { return faultsOfPlace().isEmpty(); }, WalletTestMain::waitMs))
            faults = faultsOfPlace();
        if (faults.isEmpty() && onScreen && ui.waitForFrame())
            faults = faultsOfRing(window()->grabWindow());
        return faults;
    }

    // Presses Tab (or Shift+Tab) until the focus comes back round to where it
    // was first, at most `limit` times, checking each control reached (the
    // ring on screen at every third, pictures being slow); the controls in
    // the order met, and what was wrong on the way.
    QList<QQuickItem *> walk(int limit, QStringList *faults, bool forward = true)
    {
        QList<QQuickItem *> met;
        for (int press = 0; press < limit; ++press) {
            QTest::keyClick(window(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
            QQuickItem *focused = window()->activeFocusItem();
            if (!met.isEmpty() && focused == met.first())
                break;
            met.append(focused);
            *faults += faultsOfFocus(press % 3 == 0);
        }
        return met;
    }

    static int indexOf(const QList<QQuickItem *> &met, const QString &objectName)
    {
        for (qsizetype i = 0; i < met.size(); ++i) {
            if (met.at(i)->objectName() == objectName)
                return int(i);
        }
        return -1;
    }

    qreal centreX(const QString &objectName) const
    {
        QQuickItem *item = ui.find(objectName);
        return item ? sceneRect(item).center().x() : -1;
    }

    // Tab until a control of that objectName (or one starting so) has the
    // focus.
    bool tabTo(const QString &objectName, bool prefix = false)
    {
        for (int press = 0; press < 200; ++press) {
            QTest::keyClick(window(), Qt::Key_Tab);
            const QString name = window()->activeFocusItem() ? window()->activeFocusItem()->objectName() : QString();
            if (prefix ? name.startsWith(objectName) : name == objectName)
                return ui.waitForFrame();
        }
        qWarning("Tab never reached %s", qPrintable(objectName));
        return false;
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

    void init()
    {
        QFETCH(QString, code);
        language = code;
        // A still window (no background, no animated scrolls) walks in half
        // the time; the walk checks where things come to rest.
        Motion::instance().setReduceMotion(true);
        service.reset();
        secrets.items.clear();
        ui.watch();
    }
    void cleanup()
    {
        ui.close();
        if (store)
            store->stop();
        QTest::qWait(50);
        store.reset();
        WalletLocalization::instance().select(u"ru"_s);
        Motion::instance().setReduceMotion(false);
    }

    void steamPage_data() { languages(); }
    void steamPage()
    {
        openSignedIn();
        showSection(Section::steam, u"steamTopUpPage"_s);
        QStringList faults;
        const QList<QQuickItem *> met = walk(150, &faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // The sidebar first, then the header, then the form in its order; the
        // button under the fold among them.
        const QStringList order{u"nav-"_s + Sections::rawValue(Section::home), u"refreshButton"_s, u"steamMethod_sbp"_s, u"steamMethod_card"_s,
                                u"steamMethod_wallet"_s, u"steamQuoteButton"_s, u"steamLowerFee"_s};
        int last = -1;
        for (const QString &name : order) {
            const int at = indexOf(met, name);
            QVERIFY2(at > last, qPrintable(name));
            last = at;
        }
        // The methods are met in the order of reading: left to right, or
        // right to left in Arabic.
        const bool rtl = language == u"ar"_s;
        QVERIFY((centreX(u"steamMethod_sbp"_s) < centreX(u"steamMethod_card"_s)) != rtl);
        QVERIFY((centreX(u"steamMethod_card"_s) < centreX(u"steamMethod_wallet"_s)) != rtl);

        // Shift+Tab walks back round the same way.
        const QList<QQuickItem *> back = walk(150, &faults, false);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QCOMPARE(back.size(), met.size());

        // The button under the fold, reached, is in view; the picture.
        QVERIFY(tabTo(u"steamQuoteButton"_s));
        QVERIFY(faultsOfFocus().isEmpty());
        QVERIFY(ui.shot(u"keyboard-steam-"_s + language));

        // Space and Return press what has the focus.
        auto *topUp = ui.find(u"steamTopUpPage"_s)->property("model").value<QObject *>();
        QVERIFY(tabTo(u"steamMethod_card"_s));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE(topUp->property("method").toString(), u"card"_s);
        QVERIFY(tabTo(u"steamChip_"_s, true));
        const QString chip = window()->activeFocusItem()->objectName().mid(10);
        QVERIFY(topUp->property("amount").toString() != chip);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(topUp->property("amount").toString(), chip);
        ui.checkWarnings();
    }

    void depositSheet_data() { languages(); }
    void depositSheet()
    {
        openSignedIn();
        showSection(Section::home, u"overviewPage"_s);
        store->setShowDeposit(true);
        waitForSheet();
        QTRY_VERIFY(ui.find(u"depositMain"_s)->isEnabled());
        QQuickItem *card = WalletSheets::instance().top();
        // Round the sheet and back to its first control, never under it.
        QStringList faults;
        const QList<QQuickItem *> met = walk(80, &faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(met.size() >= 3);
        for (QQuickItem *item : met)
            QVERIFY2(insideItem(item, card), qPrintable(describe(item)));
        QVERIFY(indexOf(met, u"depositMain"_s) >= 0);
        QVERIFY(ui.shot(u"keyboard-deposit-"_s + language));
        // Esc closes it.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!store->showDeposit());
        QTRY_VERIFY(!WalletSheets::instance().top());
        ui.checkWarnings();
    }

    void productSheet_data() { languages(); }
    void productSheet()
    {
        openSignedIn();
        showSection(Section::catalogue, u"cataloguePage"_s);
        QObject *catalogue = ui.find(u"cataloguePage"_s)->property("model").value<QObject *>();
        QQuickItem *grid = ui.find(u"catalogueGrid"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!catalogue->property("loading").toBool() && grid->property("count").toInt() > 0, WalletTestMain::waitMs);
        QVERIFY(ui.waitForStill());
        // The page: the rails, the search and the cards, each in view.
        QStringList faults;
        QVERIFY(!walk(150, &faults).isEmpty());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // The cards: the arrows move the ring from card to card, in view.
        QVERIFY(tabTo(u"catalogueCards"_s));
        QVERIFY(faultsOfFocus().isEmpty());
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Down);
        QTRY_VERIFY(faultsOfFocus().isEmpty());
        QVERIFY(ui.shot(u"keyboard-catalogue-"_s + language));
        // Return opens the current card's sheet.
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(ui.shown(u"sheet-product"_s));
        waitForSheet();
        QQuickItem *card = WalletSheets::instance().top();
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(u"catalogueOfferRow"_s), WalletTestMain::waitMs);
        QVERIFY(ui.waitForStill());
        const QList<QQuickItem *> met = walk(120, &faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(met.size() >= 3);
        for (QQuickItem *item : met)
            QVERIFY2(insideItem(item, card), qPrintable(describe(item)));
        QVERIFY(indexOf(met, u"catalogueOfferRow"_s) >= 0);
        QVERIFY(tabTo(u"catalogueOfferRow"_s));
        QVERIFY(ui.shot(u"keyboard-product-"_s + language));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!WalletSheets::instance().top());
        ui.checkWarnings();
    }

    void historyPage_data() { languages(); }
    void historyPage()
    {
        openSignedIn();
        showSection(Section::history, u"historyPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(u"historyRow"_s), WalletTestMain::waitMs);
        QVERIFY(ui.waitForStill());
        QStringList faults;
        const QList<QQuickItem *> met = walk(250, &faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(indexOf(met, u"historyKind-all"_s) >= 0);
        QVERIFY(indexOf(met, u"historyNext"_s) > indexOf(met, u"historyKind-all"_s) || !ui.find(u"historyNext"_s)->isEnabled());
        QVERIFY(tabTo(u"historyRow"_s));
        QVERIFY(ui.shot(u"keyboard-history-"_s + language));
        ui.checkWarnings();
    }

private:
    static void languages()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
};

WALLET_TEST_MAIN(KeyboardWalkGuiTest)
#include "tst_keyboardwalk.moc"
