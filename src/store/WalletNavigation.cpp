/*
 * Keeps the current section and an ordered stack of open sheets, and maps both to QML pages
 * through two static tables. Opening a sheet first asks the table and the confirming flag whether
 * it may open, then inserts it at its enum position or gives an open one its new argument. Table
 * lookups use the enum value as the row index, so row order and enum order must agree. When
 * confirming turns on, the sheets that may not stay are closed through the same close() that
 * callers use. Signals follow the change they report, so a handler reads the new state.
 */
#include "store/WalletNavigation.h"

#include "store/WalletStore.h"

#include <QJSEngine>

using namespace Qt::StringLiterals;

namespace {
// The path has no leading slash, since the prefix ends in one, and is read as Latin-1.
QUrl page(const char *path)
{
    return QUrl(u"qrc:/qt/qml/Wallet/"_s + QLatin1String(path));
}
} // namespace

// The page table. A new sheet: its enum value, its row here (in the same
// place as in the enum) and its QML file. Only the sign-in and the full
// confirmation open while the session waits for confirmation: everything
// else shows the account.
const QList<WalletNavigation::SheetPage> &WalletNavigation::sheetPages()
{
    using S = Sheet;
    // Built on the first call and kept until the process ends, so references to rows stay valid.
    // Fields left out at the end of a row take the defaults of SheetPage: the deposit row is
    // Modal, closable while busy and refused while confirming, and the reauth row turns the last
    // two around.
    static const QList<SheetPage> table{
        {S::feedback, u"feedback"_s, page("features/account/FeedbackView.qml"), {}},
        {S::deposit, u"deposit"_s, page("features/money/DepositSheet.qml"), {}},
        {S::balanceReturn, u"return"_s, page("features/money/BalanceReturnSheet.qml"), {}},
        {S::account, u"account"_s, page("features/steam/AddAccountSheet.qml"), {}},
        {S::catalogueProduct, u"product"_s, page("features/catalogue/CatalogueDetailsSheet.qml"), {}, Layer::Modal, false},
        {S::reauth, u"reauth"_s, page("features/security/FullConfirmationSheet.qml"), {}, Layer::Modal, false, true},
        {S::signIn, u"signIn"_s, page("features/security/SignInView.qml"), {}, Layer::Modal, false, true},
        {S::pinOffer, u"pinOffer"_s, page("features/security/PinOfferSheet.qml"), {}, Layer::View, false},
        {S::update, u"update"_s, page("update/views/WalletUpdateSheet.qml"), {}, Layer::View},
        {S::payment, u"payment"_s, page("features/steam/PaymentSheet.qml"), {}},
        {S::outcomes, u"outcomes"_s, page("features/money/DoubtOutcomesSheet.qml"), {}},
    };
    return table;
}

const QList<WalletNavigation::SectionPage> &WalletNavigation::sectionPages()
{
    // Rows are made by walking Sections::allCases(), so their order follows that list. A section
    // with no branch here gets the placeholder page, which receives the section's integer as a
    // property.
    static const QList<SectionPage> table = [] {
        const QUrl placeholder = page("ui/shell/SectionPlaceholder.qml");
        QList<SectionPage> rows;
        for (Section section : Sections::allCases()) {
            if (section == Section::home)
                rows.append({section, page("features/home/OverviewPage.qml"), {}});
            else if (section == Section::catalogue || section == Section::playstation)
                rows.append({section, page("features/catalogue/CatalogueView.qml"),
                             {{u"playstation"_s, section == Section::playstation}}});
            else if (section == Section::history)
                rows.append({section, page("features/account/HistoryView.qml"), {}});
            else if (section == Section::notifications)
                rows.append({section, page("features/account/NotificationsView.qml"), {}});
            else if (section == Section::settings)
                rows.append({section, page("features/account/ProfileView.qml"), {}});
            else if (section == Section::steam)
                rows.append({section, page("features/steam/SteamTopUpView.qml"), {}});
            else if (section == Section::accounts)
                rows.append({section, page("features/steam/AccountsView.qml"), {}});
            else if (section == Section::plans)
                rows.append({section, page("features/plans/PlansView.qml"), {}});
            else
                rows.append({section, placeholder, {{u"section"_s, int(section)}}});
        }
        return rows;
    }();
    return table;
}

const WalletNavigation::SheetPage &WalletNavigation::sheetPage(Sheet sheet)
{
    // Works by position alone: payment is 9 in the enum and must be the row at index 9. A row out
    // of place would give another sheet's page and rules.
    return sheetPages().at(int(sheet));
}

const WalletNavigation::SectionPage &WalletNavigation::sectionPage(Section section)
{
    return sectionPages().at(int(section));
}

std::optional<WalletNavigation::Sheet> WalletNavigation::sheetNamed(const QString &name)
{
    // Compares the table's names, not the enum's: "return" finds balanceReturn, while
    // "balanceReturn" finds nothing.
    for (const SheetPage &row : sheetPages()) {
        if (row.name == name)
            return row.sheet;
    }
    return std::nullopt;
}

WalletNavigation::WalletNavigation(QObject *parent)
    : QObject(parent)
{
}

void WalletNavigation::setSection(Section section)
{
    m_section = section;
    Q_EMIT sectionChanged();
}

void WalletNavigation::setSectionIndex(int section)
{
    // An integer out of range is dropped without a signal. The check suits Section values that run
    // from 0 without gaps.
    if (section < 0 || section >= Sections::allCases().size())
        return;
    setSection(Section(section));
}

void WalletNavigation::setConfirming(bool on)
{
    // Unlike setSection, an equal value is silent here.
    if (m_confirming == on)
        return;
    // Set before the sheets close, so a handler of sheetChanged that tries to reopen one is
    // already refused.
    m_confirming = on;
    if (on)
        closeAccountSheets();
    // Comes last: its listeners find the account sheets gone.
    Q_EMIT confirmingChanged();
}

void WalletNavigation::closeAccountSheets()
{
    // Walks a copy of the open sheets, because close() removes entries from m_stack during the
    // loop.
    for (const Sheet sheet : openSheets()) {
        if (!sheetPage(sheet).whileConfirming)
            close(sheet);
    }
}

bool WalletNavigation::open(Sheet sheet, const QVariant &argument)
{
    if (!mayOpen(sheet)) {
        // A refused write notifies too: whoever wrote reads the flag again.
        Q_EMIT sheetChanged(sheet);
        return false;
    }
    // Finds the first entry that is not below the new sheet. With deposit (1) and payment (9)
    // open, account (3) stops at payment and goes in before it, so payment stays on top.
    auto at = m_stack.begin();
    while (at != m_stack.end() && int(at->sheet) < int(sheet))
        ++at;
    // Already open: the entry keeps its place and only the argument changes, so sheetsChanged
    // stays silent. Opening again without an argument clears the earlier one.
    if (at != m_stack.end() && at->sheet == sheet) {
        at->argument = argument;
        Q_EMIT sheetChanged(sheet);
        return true;
    }
    m_stack.insert(at, Entry{sheet, argument});
    Q_EMIT sheetChanged(sheet);
    Q_EMIT sheetsChanged();
    return true;
}

void WalletNavigation::close(Sheet sheet)
{
    // open() keeps at most one entry for each sheet, so this removes one or none.
    const bool removed = m_stack.removeIf([sheet](const Entry &entry) { return entry.sheet == sheet; }) > 0;
    Q_EMIT sheetChanged(sheet);
    if (removed)
        Q_EMIT sheetsChanged();
}

bool WalletNavigation::isOpen(Sheet sheet) const
{
    return std::any_of(m_stack.begin(), m_stack.end(), [sheet](const Entry &entry) { return entry.sheet == sheet; });
}

QVariant WalletNavigation::argument(Sheet sheet) const
{
    for (const Entry &entry : m_stack) {
        if (entry.sheet == sheet)
            return entry.argument;
    }
    return {};
}

QVariant WalletNavigation::argumentOf(const QString &name) const
{
    const std::optional<Sheet> sheet = sheetNamed(name);
    // An unknown name gives the same invalid value as a closed sheet.
    return sheet ? argument(*sheet) : QVariant();
}

QList<WalletNavigation::Sheet> WalletNavigation::openSheets() const
{
    QList<Sheet> out;
    for (const Entry &entry : m_stack)
        out.append(entry.sheet);
    return out;
}

QStringList WalletNavigation::openSheetNames() const
{
    QStringList out;
    for (const Entry &entry : m_stack)
        out.append(name(entry.sheet));
    return out;
}

WalletNavigation *WalletNavigation::create(QQmlEngine *, QJSEngine *)
{
    WalletStore *store = WalletStore::current();
    Q_ASSERT(store);
    WalletNavigation *navigation = store->navigation();
    // The store hands out this object, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(navigation, QJSEngine::CppOwnership);
    return navigation;
}
