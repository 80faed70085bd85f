#pragma once

#include "store/WalletConfirmation.h"
#include "store/WalletCornerNotice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The transient notices: the blocking error, the pending question, the short
// success toast and the corner cards. The kit's notice layer draws them from
// here; the store's operations change them. Texts are absent when empty;
// error and the question block the window (noticeBlocking), a toast alone
// does not. Every assignment notifies, also when the value does not change.
class WalletNotices : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString toast READ toast WRITE setToast NOTIFY toastChanged)
    Q_PROPERTY(bool hasConfirmation READ hasConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(bool noticeBlocking READ noticeBlocking NOTIFY noticeBlockingChanged)
    Q_PROPERTY(int cornerNoticeCount READ cornerNoticeCount NOTIFY cornerNoticesChanged)

public:
    explicit WalletNotices(QObject *parent = nullptr);
    ~WalletNotices() override;

    // The notices of the running store (the kit's default source).
    static WalletNotices *current();
    static WalletNotices *create(QQmlEngine *, QJSEngine *);

    QString error() const { return m_error; }
    void setError(const QString &text);
    QString toast() const { return m_toast; }
    void setToast(const QString &text);
    const std::optional<WalletConfirmation> &confirmation() const { return m_confirmation; }
    bool hasConfirmation() const { return m_confirmation.has_value(); }
    // A question that goes without its action, dropped or replaced by
    // another, is declined (WalletConfirmation::declined).
    void setConfirmation(std::optional<WalletConfirmation> confirmation);
    bool noticeBlocking() const { return !m_error.isEmpty() || m_confirmation.has_value(); }
    // Runs the pending question's action when id is the pending one and no
    // error is shown; the question is cleared before its action runs.
    void confirmNotice(const QUuid &id);
    // Drops (declines) the pending question when id is the pending one.
    void cancelConfirmation(const QUuid &id);

    const QList<WalletCornerNotice> &cornerNotices() const { return m_cornerNotices; }
    int cornerNoticeCount() const { return int(m_cornerNotices.size()); }
    void setCornerNotices(const QList<WalletCornerNotice> &notices);
    void appendCornerNotice(const WalletCornerNotice &notice);
    // Removes every notice with this id, keeping the order of the rest.
    void closeCornerNotice(const QString &id);
    // Closes the card's notice, then asks for its target (cornerNoticeOpened).
    void openCornerNotice(const WalletCornerNotice &notice);

Q_SIGNALS:
    void errorChanged();
    void toastChanged();
    void confirmationChanged();
    void noticeBlockingChanged();
    void cornerNoticesChanged();
    // A corner card was opened: show the notifications page or the latest
    // release notes.
    void cornerNoticeOpened(WalletCornerNotice::Target target);

private:
    void announceBlocking(bool wasBlocking);
    // Puts confirmation in place and notifies; returns the question it replaced.
    std::optional<WalletConfirmation> replaceConfirmation(std::optional<WalletConfirmation> confirmation);

    QString m_error;
    QString m_toast;
    std::optional<WalletConfirmation> m_confirmation;
    QList<WalletCornerNotice> m_cornerNotices;
};

struct WalletNoticesSingleton
{
    Q_GADGET
    QML_FOREIGN(WalletNotices)
    QML_NAMED_ELEMENT(WalletNotices)
    QML_SINGLETON
public:
    static WalletNotices *create(QQmlEngine *engine, QJSEngine *js) { return WalletNotices::create(engine, js); }
};
