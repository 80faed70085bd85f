/*
 * Checks which item the anchor table returns for a name. Items are built as a tree under a
 * window's content item and marked by name, and a lookup must then answer from the tree as it
 * stands, so hiding, deleting or renaming an item changes the next answer. The table is shared
 * through instance(), so each test works in a window of its own.
 */
#include "TestMain.h"

#include "ui/tour/WalletTourAnchors.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The anchor table: items on show only, and when one id is used twice, the
// later in layout order.
class TourAnchorsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickWindow> m_window;

    QQuickItem *item(QQuickItem *parent, const QString &name = {})
    {
        auto *child = new QQuickItem(parent);
        child->setSize(QSizeF(10, 10));
        if (!name.isEmpty())
            mark(child, name);
        return child;
    }
    // What "TourTarget.name: name" does in QML.
    static void mark(QQuickItem *item, const QString &name)
    {
        // A direct call to qmlAttachedProperties goes past the QML engine's one-per-item
        // bookkeeping, so an object attached earlier is looked up first among the item's direct
        // children. Without this a renaming would leave two objects on one item.
        auto *attached = item->findChild<TourTargetAttached *>(QString(), Qt::FindDirectChildrenOnly);
        if (!attached)
            attached = TourTarget::qmlAttachedProperties(item);
        attached->setName(name);
    }

private Q_SLOTS:
    void init() { m_window = std::make_unique<QQuickWindow>(); }
    // The items are children of the window's content item, so they go with the window and do not
    // stay in the shared table for the next test.
    void cleanup() { m_window.reset(); }

    void laterSiblingWins()
    {
        QQuickItem *page = item(m_window->contentItem());
        // The first item sits one level deeper than the second, so what counts is the order of
        // their branches under the page.
        QQuickItem *first = item(item(page), QStringLiteral("dup"));
        QQuickItem *second = item(page, QStringLiteral("dup"));
        QCOMPARE(WalletTourAnchors::instance().item(QStringLiteral("dup")), second);
        second->setVisible(false);
        QCOMPARE(WalletTourAnchors::instance().item(QStringLiteral("dup")), first);
    }

    // A marked item is published over what its own descendants published.
    void ancestorWinsOverDescendant()
    {
        QQuickItem *outer = item(m_window->contentItem(), QStringLiteral("card"));
        QQuickItem *inner = item(item(outer), QStringLiteral("card"));
        QCOMPARE(WalletTourAnchors::instance().item(QStringLiteral("card")), outer);
        // An ancestor counts as later than its descendant, here two levels down.
        QVERIFY(WalletTourAnchors::laterInLayoutOrder(outer, inner));
        QVERIFY(!WalletTourAnchors::laterInLayoutOrder(inner, outer));
    }

    // A page that is not shown (hidden, or its item gone) publishes nothing.
    void onlyItemsOnShow()
    {
        QQuickItem *page = item(m_window->contentItem());
        item(page, QStringLiteral("balance"));
        QVERIFY(WalletTourAnchors::instance().names().contains(QStringLiteral("balance")));
        page->setVisible(false);
        QVERIFY(!WalletTourAnchors::instance().item(QStringLiteral("balance")));
        QVERIFY(!WalletTourAnchors::instance().names().contains(QStringLiteral("balance")));
        page->setVisible(true);
        // Watched only from here on, so that the changes of visibility above are not counted.
        QSignalSpy changed(&WalletTourAnchors::instance(), &WalletTourAnchors::changed);
        delete page;
        QVERIFY(!WalletTourAnchors::instance().item(QStringLiteral("balance")));
        QVERIFY(changed.count() >= 1);
        // Outside any window nothing is on show.
        QQuickItem loose;
        mark(&loose, QStringLiteral("loose"));
        QVERIFY(!WalletTourAnchors::instance().item(QStringLiteral("loose")));
    }

    void renaming()
    {
        QQuickItem *target = item(m_window->contentItem(), QStringLiteral("history"));
        // The same attached object gets the new name, so the old one has to be withdrawn.
        mark(target, QStringLiteral("plans"));
        QVERIFY(!WalletTourAnchors::instance().item(QStringLiteral("history")));
        QCOMPARE(WalletTourAnchors::instance().item(QStringLiteral("plans")), target);
    }
};

WALLET_TEST_MAIN(TourAnchorsTest)
#include "tst_touranchors.moc"
