/*
 * Shows the gallery page in one 1440 by 900 view and saves three pictures of it: the top, the page
 * scrolled to 800, and the top again with the layout mirrored. The warning guard is created before
 * the view and read after the last picture, so a warning it caught at any of these steps fails the
 * test.
 */
#include "QmlTestSupport.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "store/WalletStore.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

// The kit gallery loads without a warning and shows every component; the
// screenshots are looked at by people.
class KitGalleryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    void showsTheKit()
    {
        // Declared before the view, so it is destroyed after it: the page's bindings go away while
        // the store still exists.
        WalletStore store;
        WarningGuard guard;
        QQuickView view;
        prepareEngine(*view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1440, 900);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wallet/ui/kit/KitGallery.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(300);
        saveScreenshot(&view, QStringLiteral("kit-gallery-1"));
        auto *page = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("galleryPage"));
        QVERIFY(page);
        page->setProperty("contentY", 800);
        QTest::qWait(100);
        saveScreenshot(&view, QStringLiteral("kit-gallery-2"));

        // Right to left: rows, anchors and text alignment mirror; the wordmark
        // still reads left to right.
        page->setProperty("contentY", 0);
        QQmlContext *context = qmlContext(view.rootObject());
        // LayoutMirroring is an attached property, so its name has to be resolved through the
        // root's QML context and the imports there; a plain setProperty would not reach it.
        QQmlProperty::write(view.rootObject(), QStringLiteral("LayoutMirroring.enabled"), true, context);
        QQmlProperty::write(view.rootObject(), QStringLiteral("LayoutMirroring.childrenInherit"), true, context);
        QTest::qWait(100);
        saveScreenshot(&view, QStringLiteral("kit-gallery-rtl"));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }
};

WALLET_TEST_MAIN(KitGalleryTest)
#include "tst_kitgallery.moc"
