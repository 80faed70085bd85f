// ctest: run-serial (window focus)
#include "TestMain.h"
#include "WindowFixture.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Motion.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"
#include "ui/kit/KitFonts.h"
#include "features/home/ReleaseMarks.h"
#include "update/views/PatchNotes.h"
#include "update/views/WhatsNewModel.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The what's-new view over a window as the root view lays it: opened by the
// release corner notice on the newest release, or on every release; its
// dates in the interface language; a broken notes file shows the heading
// alone; Esc, Return, "Продолжить" and the corner button all close it.
// Russian and Arabic, no QML warning. Screenshots go to WALLET_ARTIFACTS_DIR.
namespace {
// The Loader is bound to the store's mode: 0 leaves it inactive, so no view exists, 2 opens the
// full list, and another value opens the newest release. These numbers must stay those of
// WhatsNewMode. Since closing only writes 0, the view is unloaded and the next opening builds a
// fresh one.
const QByteArray kWhatsNewHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    width: 1000
    height: 820
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    WalletCornerNoticesView {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
    Loader {
        objectName: "whatsNewLayer"
        anchors.fill: parent
        active: WalletStore.whatsNew !== 0
        sourceComponent: WhatsNewView {
            showAll: WalletStore.whatsNew === 2
            onClose: WalletStore.whatsNew = 0
        }
    }
    SheetHost {}
}
)";

// Three releases with two, one and no items, three items in all. The last has a date that is no
// ISO date and an empty item list; both must survive decoding. "Тридцать языков" is an item title
// in the first release and a release title in the last, so the checks look each up by its own
// object name.
const QByteArray kThree = R"([
  {"version": "1.4.0", "date": "2026-03-01", "title": "Dodazu для Linux", "items": [
    {"title": "Баланс и пополнение Steam", "text": "Баланс Dodazu, быстрое пополнение Steam и сохранённые логины — на главной странице."},
    {"title": "Тридцать языков", "text": "Язык интерфейса и валюта отображения меняются в любой момент; арабский, персидский и иврит читаются справа налево."}]},
  {"version": "1.3.2", "date": "2025-12-31", "title": "Обновления с проверкой подписи", "items": [
    {"title": "Вход и защита сессии", "text": "Вход по одноразовому коду, PIN-код сессии, а ключ входа хранится в хранилище паролей системы."}]},
  {"version": "1.3.0", "date": "осенью", "title": "Тридцать языков", "items": []}
])";
} // namespace

// A case sets the store's mode, or lets a click set it, and then looks items up by object name in
// the window. Each case gets a new store and a new window; release source and language are
// process-wide and are put back in cleanup().
class WhatsNewWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletStore> store;
    // Declared after the store, so it is destroyed before it, the same order cleanup() follows.
    WindowFixture ui;

    // Only an item on show counts.
    QQuickItem *find(const QString &name) const
    {
        // Null stands for absent and for hidden alike, so a !find() check passes in either case.
        // isVisible() takes the parents into account but not scrolling: an item scrolled out of
        // sight is still found.
        QQuickItem *item = ui.find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // Top to bottom.
    QList<QQuickItem *> findAll(const QString &name) const
    {
        // Unlike find(), this does not leave out hidden items.
        QList<QQuickItem *> out = ui.findAll(name);
        // Compared in scene coordinates, because items with different parents have y values that
        // cannot be compared directly.
        std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        return out;
    }
    QString text(const QString &name) const { return ui.text(name); }
    QStringList texts(const QString &name) const
    {
        // An item without a text property adds an empty string instead of being left out, so a
        // comparison with the expected list still notices it.
        QStringList out;
        for (QQuickItem *item : findAll(name))
            out.append(item->property("text").toString());
        return out;
    }
    void click(const QString &name) { ui.click(name); }
    // Every text on show in the view is read out as what it shows.
    void everyTextIsRead()
    {
        // Walks the visible item tree and gathers every mismatch before checking, so one failure
        // names all the unread texts at once. Call it only with the view on show.
        QStringList unread;
        const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
            // A hidden item ends the walk for its whole subtree.
            if (!isShown(item))
                return;
            const QString text = item->property("text").toString();
            bool inButton = false;
            // Climbs to the root or to the nearest button, whichever comes first.
            for (QQuickItem *up = item->parentItem(); up && !inButton; up = up->parentItem())
                inButton = up->inherits("QQuickAbstractButton"); // the button speaks for its label
            // Icons drawn with the symbol font are Text items too, but their characters are no
            // words to read out.
            const bool glyph = item->property("font").value<QFont>().family() == KitFonts::symbolFamily();
            if (item->inherits("QQuickText") && !text.isEmpty() && !inButton && !glyph) {
                // Null when the item has no accessible interface, which counts as unread. Qt keeps
                // ownership of the interface, so it is not deleted here.
                QAccessibleInterface *own = QAccessible::queryAccessibleInterface(item);
                if (!own || own->text(QAccessible::Name) != text)
                    unread.append(text);
            }
            for (QQuickItem *child : item->childItems())
                visit(child);
        };
        visit(find(u"whatsNewView"_s));
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u" | "_s)));
    }
    // Opens the view in a mode on these releases.
    void open(WalletStore::WhatsNewMode mode, const QList<PatchRelease> &releases)
    {
        // The mode comes first: the view and its model exist only while the Loader is active, so
        // the releases can be replaced only after the view has appeared.
        store->setWhatsNew(mode);
        QTRY_VERIFY(find(u"whatsNewView"_s));
        setReleases(releases);
    }
    void setReleases(const QList<PatchRelease> &releases)
    {
        // The property gives null if it holds another type, hence the check before use.
        auto *model = find(u"whatsNewView"_s)->property("model").value<WhatsNewModel *>();
        QVERIFY(model);
        model->setReleases(releases);
        // Laid out again before anything is clicked.
        QTest::qWait(50);
    }

private Q_SLOTS:
    // Set once and not put back in cleanup(), so it holds for every case.
    void initTestCase() { Motion::instance().setReduceMotion(true); }

    void init()
    {
        // The store is made before the window, whose bindings read its mode while loading.
        store = std::make_unique<WalletStore>();
        QVERIFY(ui.loadData(kWhatsNewHarness));
        QVERIFY(ui.activate());
    }

    void cleanup()
    {
        // The window goes first, since its bindings still read the store. This runs after a failed
        // case too, so the next one never starts in Arabic or with an old release source.
        ui.close();
        store.reset();
        ReleaseMarks::setSource({});
        WalletLocalization::instance().select(u"ru"_s);
    }

    void latestThenAll_data()
    {
        // The Arabic row also mirrors the layout, through isRTL in the harness.
        QTest::addColumn<QString>("code");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void latestThenAll()
    {
        QFETCH(QString, code);
        // The window is already loaded by init(), so it has to follow this change while open.
        WalletLocalization::instance().select(code);
        const QList<PatchRelease> three = PatchNotes::decode(kThree);
        QCOMPARE(three.size(), 3);

        // A new release is announced in the corner; opening it shows the
        // newest release alone.
        ReleaseMarks::setSource([three] {
            // The list is captured by value because the source stays set until cleanup(), after
            // this function's locals are gone.
            QList<ReleaseMarks::Release> out;
            for (const PatchRelease &r : three)
                out.append({r.version, r.title});
            return out;
        });
        // With 1.3.2 marked as seen, 1.4.0 is the one newer release, so there is something to
        // announce.
        UserDefaults::standard().setValue(u"wallet.whatsNew.seen"_s, u"1.3.2"_s);
        QVERIFY(ReleaseMarks::check(*store, UserDefaults::standard(), ReleaseMarks::releases()));
        QTRY_VERIFY(find(u"cornerNoticeOpen"_s) && isShown(find(u"cornerNoticeOpen"_s)));
        click(u"cornerNoticeOpen"_s);
        QCOMPARE(store->whatsNew(), WalletStore::WhatsNewMode::Latest);
        QTRY_VERIFY(find(u"whatsNewView"_s));
        // The notice opened this view, not open(), so its model gets the test's releases here.
        setReleases(three);

        QVERIFY(find(u"whatsNewLatest"_s));
        QVERIFY(!find(u"whatsNewHistory"_s));
        // The expected date is made by the same function for the row's language, so the check
        // covers its place in the heading, not the date format.
        const QString dated = PatchNotes::dated(u"2026-03-01"_s, code);
        QCOMPARE(text(u"whatsNewLatestHeading"_s), L("Что нового") + u" · "_s + dated);
        QCOMPARE(text(u"whatsNewLatestTitle"_s), L("Dodazu для Linux"));
        QCOMPARE(texts(u"whatsNewItemTitle"_s), (QStringList{L("Баланс и пополнение Steam"), L("Тридцать языков")}));
        QVERIFY(find(u"whatsNewAll"_s));
        everyTextIsRead();
        QTest::qWait(100);
        QVERIFY(ui.shot(u"whatsnew-latest-"_s + code));

        // "Все обновления": every release in file order, and the button goes.
        click(u"whatsNewAll"_s);
        // Checked without waiting: the view has to switch within the click itself.
        QVERIFY(!find(u"whatsNewAll"_s));
        QVERIFY(!find(u"whatsNewLatest"_s));
        QCOMPARE(text(u"whatsNewHeading"_s), L("Что нового"));
        // The last heading ends in the date exactly as written in the file, in Arabic as well,
        // since it cannot be read as a date.
        QCOMPARE(texts(u"whatsNewReleaseHeading"_s),
                 (QStringList{L("Версия {0}", "1.4.0") + u" · "_s + dated,
                              L("Версия {0}", "1.3.2") + u" · "_s + PatchNotes::dated(u"2025-12-31"_s, code),
                              L("Версия {0}", "1.3.0") + u" · осенью"_s}));
        QCOMPARE(texts(u"whatsNewReleaseTitle"_s),
                 (QStringList{L("Dodazu для Linux"), L("Обновления с проверкой подписи"), L("Тридцать языков")}));
        // Two, one and no items in the three releases.
        QCOMPARE(findAll(u"whatsNewItem"_s).size(), 3);
        everyTextIsRead();
        QTest::qWait(100);
        QVERIFY(ui.shot(u"whatsnew-all-"_s + code));

        // Scrolled to its end, the buttons are in reach.
        auto *scroller = find(u"whatsNewScroller"_s);
        // Content height less visible height is the last scroll position: 1000 of content in a
        // view of 700 ends at 300.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QTest::qWait(100);
        QVERIFY(ui.shot(u"whatsnew-all-end-"_s + code));
        click(u"whatsNewContinue"_s);
        QCOMPARE(store->whatsNew(), WalletStore::WhatsNewMode::Closed);
        QTRY_VERIFY(!find(u"whatsNewView"_s));

    }

    // Opened on every release: the heading and all of them, nothing to expand.
    void allMode()
    {
        open(WalletStore::WhatsNewMode::All, PatchNotes::decode(kThree));
        QCOMPARE(findAll(u"whatsNewReleaseTitle"_s).size(), 3);
        QVERIFY(!find(u"whatsNewAll"_s));
        QVERIFY(find(u"whatsNewContinue"_s));
    }

    // A broken notes file: the heading and the buttons; "Все обновления" only
    // removes itself.
    void aBrokenFileShowsTheHeadingOnly()
    {
        // The JSON is well formed; the release lacks its date, and then none is shown. In kThree
        // an unreadable date is kept, so only a missing one has this effect.
        QTemporaryDir dir;
        QFile broken(dir.filePath(u"PatchNotes.json"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(R"([{"version": "1.4.0", "title": "Без даты", "items": []}])");
        // Closing flushes the buffered text, which load() then reads from disk by name.
        broken.close();
        open(WalletStore::WhatsNewMode::Latest, PatchNotes::load(broken.fileName()));
        QCOMPARE(text(u"whatsNewHeading"_s), L("Что нового"));
        QVERIFY(findAll(u"whatsNewReleaseTitle"_s).isEmpty());
        QVERIFY(!find(u"whatsNewLatest"_s));
        QTest::qWait(100);
        QVERIFY(ui.shot(u"whatsnew-empty-ru"_s));
        click(u"whatsNewAll"_s);
        QVERIFY(!find(u"whatsNewAll"_s));
        QCOMPARE(text(u"whatsNewHeading"_s), L("Что нового"));
        QVERIFY(find(u"whatsNewView"_s));
    }

    void everyWayCloses_data()
    {
        // The value is either a key's name or the object name of the button to click.
        QTest::addColumn<QString>("way");
        QTest::newRow("Esc") << u"esc"_s;
        QTest::newRow("Return") << u"return"_s;
        QTest::newRow("corner button") << u"whatsNewClose"_s;
        QTest::newRow("Продолжить") << u"whatsNewContinue"_s;
    }
    void everyWayCloses()
    {
        QFETCH(QString, way);
        open(WalletStore::WhatsNewMode::Latest, PatchNotes::decode(kThree));
        // Key events need an active window, which init() has made sure of.
        if (way == u"esc"_s)
            QTest::keyClick(ui.window(), Qt::Key_Escape);
        else if (way == u"return"_s)
            QTest::keyClick(ui.window(), Qt::Key_Return);
        else
            click(way);
        // The mode must be back at once, while the view's removal may take a few turns of the
        // event loop.
        QCOMPARE(store->whatsNew(), WalletStore::WhatsNewMode::Closed);
        QTRY_VERIFY(!find(u"whatsNewView"_s));
        // Opened again, it starts from its mode again.
        open(WalletStore::WhatsNewMode::Latest, PatchNotes::decode(kThree));
        // The button is there only before the list is expanded, so it shows that the view is back
        // in its first state.
        QVERIFY(find(u"whatsNewAll"_s));
    }
};

WALLET_TEST_MAIN(WhatsNewWindowTest)
#include "tst_whatsnew.moc"
