/*
 * Supplies the overview page with texts, lists and navigation, all read from the wallet store at
 * the moment QML asks. Static functions turn a snapshot or plan code into text, and the member
 * functions of the same name feed them the store's current data or a fallback when there is no
 * store. Nothing is cached: store and language signals are forwarded to changed, and QML then
 * reads every property again. Actions travel the other way, as calls that set the store's section,
 * sheet or requested login.
 */
#include "features/home/OverviewModel.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"
#include "features/home/ReleaseMarks.h"

#include <QStringList>

OverviewModel::OverviewModel(QObject *parent)
    : OverviewModel(nullptr, nullptr, parent)
{
}

OverviewModel::OverviewModel(WalletStore *store, UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_store(store ? store : WalletStore::current())
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    if (m_store) {
        connect(m_store, &WalletStore::snapshotChanged, this, &OverviewModel::changed);
        connect(m_store, &WalletStore::sessionStateChanged, this, &OverviewModel::changed);
    }
    // Connected even without a store, because the plan texts are translated in that case too.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &OverviewModel::changed);
}

QString OverviewModel::offerLine(const WalletSnapshot &snapshot)
{
    return snapshot.firstEligible ? L("Первое СБП или Dodazu до 1 000 ₽ — без комиссии.") : L("Любимая игра уже ближе.");
}

QString OverviewModel::methodsLine(const WalletSnapshot &snapshot)
{
    QStringList parts{L("Steam: СБП, карта или баланс Dodazu.")};
    // An absent flag counts as unavailable, so the extra sentence appears only when the snapshot
    // says true.
    if (snapshot.stripeDepositsAvailable.value_or(false))
        parts.append(L("Пополнение Dodazu: Stripe в USD."));
    if (snapshot.cryptoAvailable.value_or(false))
        parts.append(L("Также доступны криптопополнения Dodazu."));
    // Drops empty sentences, which would otherwise leave doubled or stray spaces after the join.
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

QString OverviewModel::footerLine(const WalletSnapshot &snapshot)
{
    return snapshot.stripeDepositsAvailable.value_or(false) ? L("От 100 ₽ · СБП / Dodazu · Stripe — USD")
                                                            : L("От 100 ₽ · СБП или карта");
}

QString OverviewModel::planValue(const QString &plan)
{
    if (plan == QLatin1String("standard"))
        return L("Стандарт");
    // Each word: first letter upper case, the rest lower case.
    QString out = plan.toLower();
    // start is true at the beginning of a word. Only white space sets it again, so "ULTRA family"
    // becomes "Ultra Family" but "pro-max" becomes "Pro-max".
    bool start = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return out;
}

QString OverviewModel::planCaption(const QString &plan)
{
    return plan == QLatin1String("standard") ? L("СБП — 3,9% · карта — 7,9%") : L("Преимущества на 30 дней");
}

QString OverviewModel::offerLine() const
{
    return m_store ? offerLine(m_store->snapshot()) : QString();
}

QString OverviewModel::methodsLine() const
{
    return m_store ? methodsLine(m_store->snapshot()) : QString();
}

QString OverviewModel::footerLine() const
{
    return m_store ? footerLine(m_store->snapshot()) : QString();
}

QString OverviewModel::planValue() const
{
    // Without a store the customer is treated as being on the standard plan, here as in the
    // caption and the upgrade flag.
    return planValue(m_store ? m_store->customerPlan() : QStringLiteral("standard"));
}

QString OverviewModel::planCaption() const
{
    return planCaption(m_store ? m_store->customerPlan() : QStringLiteral("standard"));
}

bool OverviewModel::planOffersUpgrade() const
{
    return planOffersUpgrade(m_store ? m_store->customerPlan() : QStringLiteral("standard"));
}

QString OverviewModel::spendingValue() const
{
    // A dash means there is no store; a snapshot without monthSpent shows zero money instead.
    return m_store ? m_store->customerMoney(m_store->snapshot().monthSpent.value_or(0)) : QStringLiteral("\u2014");
}

QVariantList OverviewModel::accounts() const
{
    QVariantList out;
    if (m_store) {
        for (const SteamAccount &account : m_store->snapshot().accounts)
            out.append(QVariant::fromValue(account));
    }
    return out;
}

QVariantList OverviewModel::recentOperations() const
{
    QVariantList out;
    if (m_store) {
        const QList<WalletOperation> operations = m_store->customerTransactions();
        // Takes the first three in the store's own order; nothing is sorted here, and a shorter
        // list is returned whole.
        for (qsizetype i = 0; i < operations.size() && i < 3; ++i)
            out.append(QVariant::fromValue(operations.at(i)));
    }
    return out;
}

void OverviewModel::openSteam()
{
    if (m_store)
        m_store->setSection(Section::steam);
}

void OverviewModel::openPlans()
{
    if (m_store)
        m_store->setSection(Section::plans);
}

void OverviewModel::openHistory()
{
    if (m_store)
        m_store->setSection(Section::history);
}

void OverviewModel::addLogin()
{
    // requireAccount() is asked first, and the sheet opens only if it returns true.
    if (m_store && m_store->requireAccount())
        m_store->setShowAccount(true);
}

void OverviewModel::openLogin(const QString &login)
{
    if (!m_store)
        return;
    // The login is set before the section changes, so the Steam page can already find it when it
    // appears.
    m_store->setRequestedSteamLogin(login);
    m_store->setSection(Section::steam);
}

void OverviewModel::releaseCheck()
{
    if (m_store)
        ReleaseMarks::check(*m_store, *m_defaults, ReleaseMarks::releases());
}
