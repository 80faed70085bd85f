#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QVariantAnimation;
class AssemblyShift;

// The dashboard entrance: top-level blocks of the window (the sidebar, page
// headings, cards) slide a few points into place and fade in, one after
// another, when the dashboard shows and whenever a page is opened.
//     ColumnLayout {                           // a page wrapper
//         WalletAssembly.scope: true
//         WalletAssembly.shown: vm.dashboardVisible && appeared
//         GlassCard { WalletAssembly.block: WalletAssembly.Balance }
//     }
// A block follows the nearest ancestor marked as a scope; without one it
// shows at once and never moves. The block drives its item's opacity and
// adds a translation of its own, so a marked item sets no opacity itself.
//     Text { WalletAssembly.reveal: 3 }        // a one-shot rise, by order
class WalletAssemblyAttached;

class WalletAssembly : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WalletAssembly is used as an attached property")
    QML_ATTACHED(WalletAssemblyAttached)
public:
    // The entrance order.
    enum Block { Sidebar, Header, Introduction, Balance, Steam, Bonus, Plan, Spending, Accounts, History, Footer };
    Q_ENUM(Block)

    static constexpr int blockMs = 280;
    static constexpr int reducedBlockMs = 120;
    static constexpr int revealMs = 550;
    static constexpr qreal revealRise = 16;

    // Where a hidden block waits, in points; horizontal parts turn over in a
    // right-to-left layout. (0, 0) for a value that names no block.
    static QPointF hiddenOffset(int block, bool rightToLeft);
    // The delay of a block's entrance (0 with reduce motion, and for values
    // that name no block).
    static int delayMs(int block, bool reduceMotion);
    static int durationMs(bool reduceMotion) { return reduceMotion ? reducedBlockMs : blockMs; }
    // The delay of a reveal of this order.
    static int revealDelayMs(int order) { return order <= 0 ? 0 : order * 55; }

    static WalletAssemblyAttached *qmlAttachedProperties(QObject *object);
};

class WalletAssemblyAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // A block of the entrance (WalletAssembly.Sidebar ...); -1: none.
    Q_PROPERTY(int block READ block WRITE setBlock NOTIFY blockChanged)
    // This item tells the blocks below it whether they may show.
    Q_PROPERTY(bool scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // A one-shot reveal of this order when the item comes on screen; -1: none.
    Q_PROPERTY(int reveal READ reveal WRITE setReveal NOTIFY revealChanged)
    // Whether the block shows now (its scope's value, true without a scope).
    Q_PROPERTY(bool visibleNow READ visibleNow NOTIFY visibleNowChanged)
public:
    explicit WalletAssemblyAttached(QObject *parent);
    ~WalletAssemblyAttached() override;

    int block() const { return m_block; }
    void setBlock(int block);
    bool scope() const { return m_scope; }
    void setScope(bool scope);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    int reveal() const { return m_reveal; }
    void setReveal(int order);
    bool visibleNow() const { return m_visibleNow; }

Q_SIGNALS:
    void blockChanged();
    void scopeChanged();
    void shownChanged();
    void revealChanged();
    void visibleNowChanged();

private:
    void resolveScope();
    void follow(bool visible, bool animate);
    void startReveal();
    void apply();
    void ensureShift();

    QPointer<QQuickItem> m_item;
    QPointer<WalletAssemblyAttached> m_scopeOwner;
    QMetaObject::Connection m_scopeConnection;
    int m_block = -1;
    bool m_scope = false;
    bool m_shown = true;
    int m_reveal = -1;
    bool m_revealed = false;
    bool m_visibleNow = true;
    // 0 hidden ... 1 in place, for the block and the reveal.
    qreal m_blockProgress = 1;
    qreal m_revealProgress = 1;
    QVariantAnimation *m_blockAnimation = nullptr;
    QVariantAnimation *m_revealAnimation = nullptr;
    AssemblyShift *m_shift = nullptr;
};
