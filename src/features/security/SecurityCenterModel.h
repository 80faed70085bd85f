#pragma once

#include "features/security/WalletSessions.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class WalletStore;

// The security block of the profile: the PIN, "ask for the code at every
// opening", the sessions ten to a page with their revocation, and the
// deletion of the account. Made afresh each time the block is shown.
class SecurityCenterModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showPinBlock READ showPinBlock NOTIFY changed)
    Q_PROPERTY(bool pinEnabled READ pinEnabled NOTIFY changed)
    Q_PROPERTY(bool pinButtonsEnabled READ pinButtonsEnabled NOTIFY changed)
    Q_PROPERTY(bool everyOpen READ everyOpen WRITE setEveryOpen NOTIFY changed)
    // The PIN editor's mode while it is open, else "".
    Q_PROPERTY(QString pinEditor READ pinEditor WRITE setPinEditor NOTIFY changed)
    Q_PROPERTY(bool showDeletion READ showDeletion NOTIFY changed)
    Q_PROPERTY(QString deletionText READ deletionText WRITE setDeletionText NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    // [{id, title, seen, current}] of the shown page.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showPager READ showPager NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
    Q_PROPERTY(bool canRevokeOthers READ canRevokeOthers NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit SecurityCenterModel(QObject *parent = nullptr);
    explicit SecurityCenterModel(WalletStore *store, QObject *parent = nullptr);

    bool showPinBlock() const;
    bool pinEnabled() const;
    bool pinButtonsEnabled() const;
    bool fullyConfirmed() const;
    bool everyOpen() const;
    void setEveryOpen(bool on);
    QString pinEditor() const { return m_pinEditor; }
    void setPinEditor(const QString &mode);
    bool showDeletion() const { return m_showDeletion; }
    QString deletionText() const { return m_deletionText; }
    void setDeletionText(const QString &text);
    bool canDelete() const { return m_deletionText == QStringLiteral("DELETE") && !busy(); }
    QVariantList rows() const;
    bool showPager() const { return shownPage().pages > 1; }
    QString counter() const;
    bool canGoBack() const { return shownPage().number >= 2; }
    bool canGoForward() const { return shownPage().number < shownPage().pages; }
    bool canRevokeOthers() const { return !busy() && m_sessions.size() >= 2; }
    bool busy() const;
    const QList<WalletSessions::Item> &sessions() const { return m_sessions; }

    // The first load when the block is shown: not an action; failures other
    // than a cancellation land in the store's error.
    Q_INVOKABLE void load();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void revoke(const QString &id);
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void changePin();
    Q_INVOKABLE void createPin();
    Q_INVOKABLE void removePin();
    Q_INVOKABLE void askDeletion();
    Q_INVOKABLE void closeDeletion();
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void changed();

private:
    WalletSessions::Page shownPage() const { return WalletSessions::page(m_sessions, m_page); }
    static QCoro::Task<void> loadJob(QPointer<SecurityCenterModel> self);
    static QCoro::Task<void> firstLoad(QPointer<SecurityCenterModel> self);
    static QCoro::Task<void> revokeJob(QPointer<SecurityCenterModel> self, QString id);
    static QCoro::Task<void> deleteJob(QPointer<SecurityCenterModel> self);
    void closeOnLock();
    // Another account (or none): the last one's sessions and editors go;
    // the next one's list is read once the store has started for it.
    void startOver();
    void loadForAccount();

    QPointer<WalletStore> m_store;
    QList<WalletSessions::Item> m_sessions;
    int m_page = 1;
    QString m_pinEditor;
    bool m_showDeletion = false;
    QString m_deletionText;
    std::optional<bool> m_lastPinEnabled;
    bool m_loadForAccount = false;
};
