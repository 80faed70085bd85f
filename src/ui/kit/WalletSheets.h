#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <QQuickItem>

// The open sheets of the one window, bottom to top, and the rules they share:
// the height cap, the click outside a sheet, the order of the layers, where
// the keyboard is and when a press on a sheet counts as seen. The window's
// SheetHost sets `layer` (the item sheets are shown in); every WalletSheet
// registers its card here while it is presented.
//
// Layers, bottom to top: the page; the ordinary sheets (in the order they
// were presented); the sheets that ask for an answer (the outcomes sheet,
// kind Answer); the notice layer's question or error card. A sheet that asks
// for an answer is never covered once shown: presented while a card shows
// (noticeShown), it waits off the screen until the card goes, then shows on
// top and takes the keyboard; once it shows, the notice layer holds its
// cards back (holdsNotices) until the sheet goes. No sheet takes the
// keyboard while a card shows or another sheet is above it.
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
    // The notice layer shows a question or an error card over the sheets
    // (set by the window's NoticeLayer).
    Q_PROPERTY(bool noticeShown READ noticeShown WRITE setNoticeShown NOTIFY noticeShownChanged)
    // A sheet that asks for an answer shows: the notice layer shows nothing
    // until it goes.
    Q_PROPERTY(bool holdsNotices READ holdsNotices NOTIFY stackChanged)
    // Changes with every change of the stack or of the sheets that wait.
    Q_PROPERTY(int revision READ revision NOTIFY stackChanged)
    // The notice layer's toast plate (set by the notice layer). A toast
    // takes the clicks on it; over a control of the top sheet that reads what
    // it tells (its card's "readers"), it covers the sheet.
    Q_PROPERTY(QQuickItem *toast READ toast WRITE setToast NOTIFY toastChanged)
    // Where the toast lies now, in scene coordinates (empty while none
    // shows): it moves with whatever carries it (the top sheet's card when
    // the window is resized), and is followed there.
    Q_PROPERTY(QRectF toastRect READ toastRect NOTIFY toastRectChanged)
public:
    // A sheet's kind: its card's "kind" property.
    enum Kind { Ordinary = 0, Answer = 1 };
    Q_ENUM(Kind)
    // How long a sheet must have been the uncovered top layer of the active
    // window (on the injected clock) before a press on it counts as seen.
    static constexpr qint64 seenPauseMs = 500;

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

    bool noticeShown() const { return m_noticeShown; }
    // A card that goes lets the sheets that waited for it show (on top, with
    // the keyboard).
    void setNoticeShown(bool shown);
    bool holdsNotices() const;
    int revision() const { return m_revision; }
    QQuickItem *toast() const { return m_toast; }
    void setToast(QQuickItem *toast);
    QRectF toastRect() const;
    // A control of the card that reads what it tells lies under the toast.
    bool underToast(QQuickItem *card) const;

    // A sheet card enters or leaves the stack: above the cards of its kind
    // and below those of a higher kind, or (a sheet that asks for an answer
    // while a card shows) among the waiting ones. One that leaves forgets
    // which of its controls had the focus.
    Q_INVOKABLE void present(QQuickItem *card);
    Q_INVOKABLE void dismissed(QQuickItem *card);
    Q_INVOKABLE bool isTop(QQuickItem *card) const { return card && top() == card; }
    Q_INVOKABLE int indexOf(QQuickItem *card) const;
    Q_INVOKABLE bool isWaiting(QQuickItem *card) const { return card && m_waiting.contains(card); }
    // The card may take the keyboard now: it is the top sheet and no card
    // of the notice layer shows.
    Q_INVOKABLE bool mayTakeFocus(QQuickItem *card) const { return isTop(card) && !m_noticeShown; }
    // Gives the keyboard to the top sheet (its card's "firstFocus" item,
    // with its ring, else the card itself), when it may take it: not while
    // a popup of the window (a menu) holds it. A sheet that asks for an
    // answer took it unasked: when it goes, a control of the page that had
    // it (a field the customer typed in) has it back.
    Q_INVOKABLE void focusTop();
    // The card, on top and shown afresh (what it shows changed): the
    // keyboard goes back to where it starts, even from a control of its own.
    Q_INVOKABLE void focusStart(QQuickItem *card);
    // A card of the notice layer went: the keyboard goes back to what had
    // it before, unless a sheet came over that meanwhile (then the top sheet
    // takes it) or it is no longer on show.
    Q_INVOKABLE void restoreFocus(QQuickItem *before);
    // The card has been the top layer, uncovered (no card of the notice
    // layer, no toast over a control that reads, the keyboard inside it) in
    // the active window for seenPauseMs: what the customer presses on it now
    // was pressed on what they saw.
    Q_INVOKABLE bool isSeen(QQuickItem *card) const { return card && m_seen == card && !underToast(card); }
    // What the card shows changed: a press counts again only after the pause.
    void rearm(QQuickItem *card);
    // The sheet's backdrop got a press at a scene point: true when that press
    // closes this card's sheet (the card reads its "closable" property).
    Q_INVOKABLE bool closesOnClick(QQuickItem *card, qreal sceneX, qreal sceneY, int button) const;

Q_SIGNALS:
    void layerChanged();
    void stackChanged();
    void topRectChanged();
    void heightLimitChanged();
    void heldChanged();
    void noticeShownChanged();
    void toastChanged();
    void toastRectChanged();
    // The card that counts as seen changed (isSeen).
    void seenChanged();

private:
    WalletSheets() = default;
    void prune();
    void updateHeightLimit();
    void watchWindow();
    void changed();
    // Starts the pause again when the uncovered top card changed.
    void updateSeen();
    // The window's keyboard moved: the seen pause, and the keyboard back to
    // the top sheet when a popup that held it closed.
    void focusMoved();
    void restartPause();
    // The toast showed, went or moved (or an item that carries it did).
    void toastMoved();
    void watchToast();
    // A control of the card that reads lies under the rect.
    static bool readerUnder(QQuickItem *card, const QRectF &rect);
    void place(QQuickItem *card);
    void giveFocus(QQuickItem *card);
    QQuickItem *uncoveredTop() const;
    static int kindOf(QQuickItem *card);

    QPointer<QQuickItem> m_layer;
    QList<QPointer<QQuickItem>> m_cards;
    QList<QPointer<QQuickItem>> m_waiting;
    bool m_noticeShown = false;
    QPointer<QQuickItem> m_toast;
    // Where the toast lay when last looked at.
    QRectF m_toastRect;
    QList<QMetaObject::Connection> m_toastConnections;
    int m_revision = 0;
    bool m_focusInPopup = false;
    // The page control that had the keyboard when a sheet that asks for an
    // answer took it, and that sheet.
    QPointer<QQuickItem> m_answering;
    QPointer<QQuickItem> m_focusBefore;
    QPointer<QQuickItem> m_uncovered;
    QPointer<QQuickItem> m_seen;
    quint64 m_pause = 0;
    qreal m_heightLimit = 760;
    bool m_held = false;
    QList<QMetaObject::Connection> m_windowConnections;
};
