#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class UserDefaults;
class WalletStore;
struct WalletSnapshot;

// The overview page's texts and actions, apart from the balance card and the
// banners: the quick Steam top-up card, the plan and spending tiles, the saved
// logins and the three most recent operations, and the release check. The
// page sends nothing to the service; it only switches pages and opens sheets.
class OverviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Quick top-up card.
    Q_PROPERTY(QString offerLine READ offerLine NOTIFY changed)
    Q_PROPERTY(QString methodsLine READ methodsLine NOTIFY changed)
    Q_PROPERTY(QString footerLine READ footerLine NOTIFY changed)
    // Plan and spending tiles.
    Q_PROPERTY(QString planValue READ planValue NOTIFY changed)
    Q_PROPERTY(QString planCaption READ planCaption NOTIFY changed)
    Q_PROPERTY(bool planOffersUpgrade READ planOffersUpgrade NOTIFY changed)
    Q_PROPERTY(QString spendingValue READ spendingValue NOTIFY changed)
    // Lists: steamAccount and walletOperation values.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    Q_PROPERTY(QVariantList recentOperations READ recentOperations NOTIFY changed)
public:
    explicit OverviewModel(QObject *parent = nullptr);
    OverviewModel(WalletStore *store, UserDefaults *defaults, QObject *parent = nullptr);

    // The rules, on a snapshot (for tests and the properties above).
    static QString offerLine(const WalletSnapshot &snapshot);
    static QString methodsLine(const WalletSnapshot &snapshot);
    static QString footerLine(const WalletSnapshot &snapshot);
    // "standard" → "Стандарт"; any other code with every word capitalised.
    static QString planValue(const QString &plan);
    static QString planCaption(const QString &plan);
    static bool planOffersUpgrade(const QString &plan) { return plan != QLatin1String("ultra"); }

    QString offerLine() const;
    QString methodsLine() const;
    QString footerLine() const;
    QString planValue() const;
    QString planCaption() const;
    bool planOffersUpgrade() const;
    QString spendingValue() const;
    QVariantList accounts() const;
    QVariantList recentOperations() const;

    // Page switches and sheets.
    Q_INVOKABLE void openSteam();
    Q_INVOKABLE void openPlans();
    Q_INVOKABLE void openHistory();
    // Plus icon and "Сохранить логин Steam": the add-login sheet, or sign-in.
    Q_INVOKABLE void addLogin();
    // The arrow of a saved login: the Steam page with it preselected.
    Q_INVOKABLE void openLogin(const QString &login);
    // The banner came on screen: raise the release notice when one is due.
    Q_INVOKABLE void releaseCheck();

Q_SIGNALS:
    void changed();

private:
    QPointer<WalletStore> m_store;
    UserDefaults *m_defaults;
};
