/*
 * Keeps the state of a login picker: the selected login, the accounts, the search text and whether
 * the sheet is open. The face texts, the rows and the list height are worked out from these on
 * each read, and changed() tells QML to read again. A pick passes through choose(), which updates
 * this state first and then emits chosen() for the owner.
 */
#include "features/steam/SteamAccountPickerModel.h"

#include "features/steam/SteamTopUpRules.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"

using namespace Qt::StringLiterals;

SteamAccountPickerModel::SteamAccountPickerModel(QObject *parent)
    : QObject(parent)
{
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this,
            &SteamAccountPickerModel::changed);
}

// The login is kept even if no account has it, so the selection may be set before the accounts
// arrive.
void SteamAccountPickerModel::setSelection(const QString &login)
{
    m_selection = login;
    Q_EMIT changed();
}

QVariantList SteamAccountPickerModel::accountsValue() const
{
    QVariantList out;
    for (const SteamAccount &account : m_accounts)
        out.append(QVariant::fromValue(account));
    return out;
}

void SteamAccountPickerModel::setAccountsValue(const QVariantList &accounts)
{
    QList<SteamAccount> list;
    for (const QVariant &value : accounts) {
        // Values that cannot become a SteamAccount are skipped without notice; the others keep
        // their order.
        if (value.canConvert<SteamAccount>())
            list.append(value.value<SteamAccount>());
    }
    setAccounts(list);
}

void SteamAccountPickerModel::setAccounts(const QList<SteamAccount> &accounts)
{
    m_accounts = accounts;
    Q_EMIT changed();
}

void SteamAccountPickerModel::setSearch(const QString &text)
{
    m_search = text;
    Q_EMIT changed();
}

void SteamAccountPickerModel::setShowing(bool on)
{
    m_showing = on;
    Q_EMIT changed();
}

// Compares the login exactly and takes the first match. With none, the face texts fall back to
// their prompts.
std::optional<SteamAccount> SteamAccountPickerModel::selected() const
{
    for (const SteamAccount &account : m_accounts) {
        if (account.login == m_selection)
            return account;
    }
    return std::nullopt;
}

QString SteamAccountPickerModel::title() const
{
    const auto account = selected();
    return account ? account->name : L("Выберите аккаунт");
}

QString SteamAccountPickerModel::subtitle() const
{
    const auto account = selected();
    return account ? account->login : L("Открыть список Steam-аккаунтов");
}

QString SteamAccountPickerModel::accessibleValue() const
{
    const auto account = selected();
    return account ? account->name + u" · "_s + account->login : L("Выберите аккаунт");
}

QVariantList SteamAccountPickerModel::matches() const
{
    QVariantList out;
    for (const SteamAccount &account : SteamLoginSelection::matches(m_accounts, m_search)) {
        out.append(QVariantMap{{u"login"_s, account.login},
                               {u"name"_s, account.name},
                               {u"selected"_s, account.login == m_selection},
                               {u"accessibleName"_s, account.name + u" · "_s + account.login}});
    }
    return out;
}

// Applies the same filter as matches(), so the height follows the rows found and not the full
// list.
int SteamAccountPickerModel::listHeight() const
{
    return SteamLoginSelection::listHeight(int(SteamLoginSelection::matches(m_accounts, m_search).size()));
}

void SteamAccountPickerModel::open()
{
    // Cleared directly, because setShowing() emits the one changed() that covers both fields.
    m_search.clear();
    setShowing(true);
}

void SteamAccountPickerModel::choose(const QString &login)
{
    // Both fields are set before any signal, so no binding sees the new selection with the sheet
    // still open. chosen() comes last, when the picker is already closed.
    m_selection = login;
    m_showing = false;
    Q_EMIT changed();
    Q_EMIT chosen(login);
}
