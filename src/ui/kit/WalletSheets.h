#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <QQuickItem>

// The open sheets of the one window, bottom to top, and the rules they share:
// the height cap and the click outside a sheet. The window's SheetHost sets
// `layer` (the item sheets are shown in); every WalletSheet registers its card
// here while it is presented.
class WalletSheets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem *layer READ layer WRITE setLayer NOTIFY layerChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QQuickItem *top READ top NOTIFY stackChanged)
    // The top sheet's card in scene coordinates, or the whole layer when no
    // sheet is open: the area the notices float over.
    Q_PROPERTY(QRectF topRect READ topRect NOTIFY topRectChanged)
    // The screen's visible height minus 40, or 760 without a screen.
    Q_PROPERTY(qreal heightLimit READ heightLimit NOTIFY heightLimitChanged)
    // heightLimit, also kept inside the window with a margin on both edges
    // (the sheets are drawn inside the one window here).
    Q_PROPERTY(qreal fittedHeightLimit READ fittedHeightLimit NOTIFY heightLimitChanged)
    // The window holds the account back (its run waits for confirmation):
    // every sheet but one that confirms the run leaves the layer at once,
    // without its exit, and shows nothing until the hold ends (WalletSheet).
    // Set by the window's root view.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
public:
    static WalletSheets &instance();
    static WalletSheets *create(class QQmlEngine *, class QJSEngine *);

    struct OpenSheet {
        QRectF rect;
        bool closable = true;
    };
    // Which sheet a click at point closes: the top sheet, when the click is a
    // left click on the window right below it (the sheet it is attached to,
    // or the main window for the first sheet), the top sheet is closable and
    // no blocking notice takes the mouse. -1 when none.
    static int outsideClickTarget(const QList<OpenSheet> &stack, QPointF point, Qt::MouseButton button,
                                  bool noticeBlocking);
    static qreal heightLimit(std::optional<qreal> screenVisibleHeight);
    // A money sheet is as tall as its content up to 680 and scrolls beyond;
    // 680 until the content has been measured (0).
    static qreal moneySheetHeight(qreal measuredContentHeight);
    static bool moneySheetScrolls(qreal measuredContentHeight);
    Q_INVOKABLE static qreal moneyHeight(qreal measuredContentHeight) { return moneySheetHeight(measuredContentHeight); }
    Q_INVOKABLE static bool moneyScrolls(qreal measuredContentHeight) { return moneySheetScrolls(measuredContentHeight); }

    static constexpr qreal moneySheetLimit = 680;
    static constexpr qreal windowMargin = 20;

    QQuickItem *layer() const { return m_layer; }
    void setLayer(QQuickItem *layer);
    int depth() const { return int(m_cards.size()); }
    QQuickItem *top() const;
    QRectF topRect() const;
    qreal heightLimit() const { return m_heightLimit; }
    qreal fittedHeightLimit() const;
    bool held() const { return m_held; }
    void setHeld(bool held);

    // A sheet card enters or leaves the stack (in presentation order); one
    // that leaves forgets which of its controls had the focus.
    Q_INVOKABLE void present(QQuickItem *card);
    Q_INVOKABLE void dismissed(QQuickItem *card);
    Q_INVOKABLE bool isTop(QQuickItem *card) const { return card && top() == card; }
    Q_INVOKABLE int indexOf(QQuickItem *card) const;
    // The sheet's backdrop got a press at a scene point: true when that press
    // closes this card's sheet (the card reads its "closable" property).
    Q_INVOKABLE bool closesOnClick(QQuickItem *card, qreal sceneX, qreal sceneY, int button) const;

Q_SIGNALS:
    void layerChanged();
    void stackChanged();
    void topRectChanged();
    void heightLimitChanged();
    void heldChanged();

private:
    WalletSheets() = default;
    void prune();
    void updateHeightLimit();
    void watchWindow();

    QPointer<QQuickItem> m_layer;
    QList<QPointer<QQuickItem>> m_cards;
    qreal m_heightLimit = 760;
    bool m_held = false;
    QList<QMetaObject::Connection> m_windowConnections;
};
