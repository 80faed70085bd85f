#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

class WalletNotices;

// What the notice layer shows of the store's error, question and toast, and
// the rules behind it: one notice at a time (error, else question, else
// toast), the texts as the customer reads them, the answers, and the toast
// timer (4 s per toast text; not running while an error or a question shows,
// while the window is hidden or while the notices are held, and started
// afresh afterwards).
class NoticePresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WalletNotices *notices READ notices WRITE setNotices NOTIFY noticesChanged)
    // False while the window is hidden or minimised: nothing is shown then.
    Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    // A sheet that asks for an answer shows (WalletSheets.holdsNotices):
    // nothing is shown until it goes; what came meanwhile shows then.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    Q_PROPERTY(Kind kind READ kind NOTIFY noticeChanged)
    // True while anything shows; a new panel (and a new entrance) starts each
    // time it turns true.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // An error or a question: the layer takes the mouse and the keyboard.
    Q_PROPERTY(bool blocking READ blocking NOTIFY noticeChanged)
    Q_PROPERTY(QString title READ title NOTIFY noticeChanged)
    Q_PROPERTY(QString message READ message NOTIFY noticeChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY noticeChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY noticeChanged)
    Q_PROPERTY(bool destructive READ destructive NOTIFY noticeChanged)
    // The error text as the store holds it (what "Понятно" clears).
    Q_PROPERTY(QString shownError READ shownError NOTIFY noticeChanged)
    Q_PROPERTY(bool toastTimerRunning READ toastTimerRunning NOTIFY toastTimerChanged)
public:
    enum Kind { None, Error, Confirmation, Toast };
    Q_ENUM(Kind)

    explicit NoticePresenter(QObject *parent = nullptr);
    ~NoticePresenter() override;

    static constexpr int toastMs = 4000;
    // The message area: the text's height, at least 28 and at most 210 (the
    // rest scrolls); 64 before the first measurement (negative).
    Q_INVOKABLE static qreal messageViewportHeight(qreal measuredTextHeight);

    WalletNotices *notices() const { return m_notices; }
    void setNotices(WalletNotices *notices);
    bool windowVisible() const { return m_windowVisible; }
    void setWindowVisible(bool visible);
    bool held() const { return m_held; }
    void setHeld(bool held);

    Kind kind() const { return m_kind; }
    bool shown() const { return m_kind != None; }
    bool blocking() const { return m_kind == Error || m_kind == Confirmation; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString symbol() const { return m_symbol; }
    QString actionTitle() const { return m_actionTitle; }
    bool destructive() const { return m_destructive; }
    QString shownError() const { return m_shownError; }
    bool toastTimerRunning() const { return m_toastTimer != 0; }

    // The close button and a click beside the card: clears any error, else
    // cancels the pending question.
    Q_INVOKABLE void closeNotice();
    // "Понятно", Return and Esc on the error card: clears the error only if it
    // is still the text the card was showing.
    Q_INVOKABLE void acknowledgeError(const QString &shownText);
    // The question's buttons (and Esc for cancel).
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void noticesChanged();
    void windowVisibleChanged();
    void heldChanged();
    void noticeChanged();
    void shownChanged();
    void toastTimerChanged();

private:
    void refresh();
    void startToastTimer(const QString &text);
    void cancelToastTimer();

    QPointer<WalletNotices> m_notices;
    bool m_windowVisible = true;
    bool m_held = false;
    Kind m_kind = None;
    QString m_title;
    QString m_message;
    QString m_symbol;
    QString m_actionTitle;
    bool m_destructive = false;
    QString m_shownError;
    QUuid m_shownQuestion;
    quint64 m_toastTimer = 0;
    QString m_timedToast;
};
