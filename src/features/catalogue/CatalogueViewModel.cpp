/*
 * Runs the catalogue page: it loads a product family, filters it by brand, refreshes it on a timer
 * and opens products. An answer becomes a CatalogueIndex on a worker thread, then setIndex() and
 * visibleItems() feed the grid model. m_loadID ties the asynchronous parts together: a load or an
 * account change replaces it, and work begun under an older id drops its result. A second index,
 * in the m_complete members, keeps the last whole family so that a product opened from search
 * results can show its other variants. setSelection() alone creates and retires the details model.
 */
#include "features/catalogue/CatalogueViewModel.h"

#include "features/catalogue/CatalogueLog.h"
#include "features/catalogue/CatalogueLookups.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Motion.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletStore.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

const QList<CatalogueViewModel::Family> &CatalogueViewModel::familyTable()
{
    static const QList<Family> table{
        {QStringLiteral("cards"), Lraw("Подарочные карты")},  {QStringLiteral("topups"), Lraw("Прямое пополнение")},
        {QStringLiteral("keys"), Lraw("Ключи игр")},          {QStringLiteral("gifts"), Lraw("Steam Gifts")},
        {QStringLiteral("stars"), Lraw("Telegram Stars")},    {QStringLiteral("premium"), Lraw("Telegram Premium")},
    };
    return table;
}

CatalogueViewModel::CatalogueViewModel(QObject *parent)
    : QObject(parent)
{
    if (WalletStore *store = WalletStore::current()) {
        connect(store, &WalletStore::userChanged, this, &CatalogueViewModel::signedInChanged);
        connect(store, &WalletStore::browsingAsGuestChanged, this, &CatalogueViewModel::signedInChanged);
        connect(store, &WalletStore::accountChanged, this, &CatalogueViewModel::accountChanged);
        connect(store, &WalletStore::isStartingChanged, this, &CatalogueViewModel::loadForAccount);
        // The application lock closes an open product.
        connect(store, &WalletStore::sessionLocked, this, [this] { setSelection(std::nullopt); });
        // The product sheet closed by its own means (or with every sheet)
        // closes the product.
        m_navigation = store->navigation();
        connect(m_navigation, &WalletNavigation::sheetChanged, this, [this](WalletNavigation::Sheet sheet) {
            // setSelection() empties m_selection before it closes the sheet, so a signal from that
            // close finds nothing left to do here.
            if (sheet == WalletNavigation::Sheet::catalogueProduct && m_selection
                && !m_navigation->isOpen(WalletNavigation::Sheet::catalogueProduct))
                setSelection(std::nullopt);
        });
    }
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, [this] {
        // The detail lines and the failure are translated when read, so a new language needs only
        // fresh signals. The rail is included because its edge and chevron depend on the reading
        // direction.
        m_products.relabel();
        Q_EMIT failureChanged();
        Q_EMIT railChanged();
    });
    connect(&Motion::instance(), &Motion::reduceMotionChanged, this, &CatalogueViewModel::railChanged);
}

// Closes the sheet only if it still shows this page's own details model, so one opened with
// another argument stays. m_details is a child of this object and has not been deleted yet, as
// QObject deletes its children after this body.
CatalogueViewModel::~CatalogueViewModel()
{
    // The page goes: its product's sheet goes with it.
    if (m_details && m_navigation
        && m_navigation->argument(WalletNavigation::Sheet::catalogueProduct).value<QObject *>() == m_details)
        m_navigation->close(WalletNavigation::Sheet::catalogueProduct);
}

void CatalogueViewModel::setPlaystation(bool playstation)
{
    if (m_playstation == playstation)
        return;
    m_playstation = playstation;
    Q_EMIT playstationChanged();
    Q_EMIT indexChanged(); // the brand rail depends on the page
    // The loaded index stays until the new answer comes, but it is filtered anew because the
    // PlayStation page ignores the brand.
    refreshProducts();
    restartTask();
}

QVariantList CatalogueViewModel::families() const
{
    QVariantList out;
    for (const Family &family : familyTable())
        out.append(QVariantMap{{QStringLiteral("id"), family.id}, {QStringLiteral("title"), family.title}});
    return out;
}

void CatalogueViewModel::setSearch(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text; // typing alone loads nothing
    Q_EMIT searchChanged();
}

bool CatalogueViewModel::signedIn() const
{
    const WalletStore *store = WalletStore::current();
    return store && store->user() && !store->browsingAsGuest();
}

QString CatalogueViewModel::failure() const
{
    return m_failure.isEmpty() ? QString() : L(m_failure);
}

QString CatalogueViewModel::title() const
{
    return m_playstation ? Lraw("PlayStation") : Lraw("Игры и приложения");
}

QString CatalogueViewModel::subtitle() const
{
    return m_playstation ? Lraw("Карты PlayStation Store. Выберите регион своего аккаунта.") : QString();
}

QString CatalogueViewModel::searchPlaceholder() const
{
    return m_playstation ? Lraw("Например: US, TR, AE") : Lraw("Название игры, приложения или Steam App ID");
}

QString CatalogueViewModel::pageId() const
{
    return m_playstation ? QStringLiteral("playstation") : QStringLiteral("catalogue");
}

// More tabs lie towards the end of the reading direction: the left edge counts in a right-to-left
// language, the right edge otherwise. moreTabsSymbol() must choose its side by the same test.
bool CatalogueViewModel::showMoreTabs() const
{
    return WalletLocalization::instance().isRTL() ? m_railEdges.left : m_railEdges.right;
}

QString CatalogueViewModel::moreTabsSymbol() const
{
    return WalletLocalization::instance().isRTL() ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right");
}

bool CatalogueViewModel::moreTabsPulsing() const
{
    // The hint pulses until noteMoreTabsUsed() is first called, and not at all under reduced
    // motion.
    return !Motion::instance().reduceMotion() && !m_categoriesMoved;
}

QString CatalogueViewModel::requestFamily() const
{
    return m_playstation ? QStringLiteral("cards") : m_family;
}

// Tells apart what the page loads for. With m_family "keys" the PlayStation page gives "true-keys"
// although it requests "cards", and the ordinary page gives "false-keys". openProduct() compares
// the key as well, to notice that the page has moved on.
QString CatalogueViewModel::taskKey() const
{
    return (m_playstation ? QStringLiteral("true-") : QStringLiteral("false-")) + m_family;
}

QList<CatalogueProductGroup> CatalogueViewModel::visibleItems() const
{
    if (m_playstation || m_brand == QLatin1String("*"))
        return m_index.products;
    // A brand the index does not hold gives an empty grid; load() returns to "*" when a new index
    // has lost the chosen brand.
    return m_index.productsByBrand.value(m_brand);
}

// Empty when there is no user. openProduct() keeps its user in an optional instead, so that having
// no user cannot match a cache owner.
QString CatalogueViewModel::ownerId() const
{
    const WalletStore *store = WalletStore::current();
    return store && store->user() ? store->user()->id : QString();
}

void CatalogueViewModel::appear()
{
    setBrand(QStringLiteral("*"));
    m_shown = true;
    restartTask();
}

void CatalogueViewModel::accountChanged()
{
    // Nothing of the last account stays under the sign-in prompt or under
    // the next account: its grid, its cache, its search and its product.
    // A load still running for it is dropped (a new load id), and the
    // loading flag it owned goes with it.
    m_loadID = QUuid::createUuid();
    setSelection(std::nullopt);
    m_completeIndex.reset();
    m_completeFamily.clear();
    m_completeOwner.clear();
    setSearch(QString());
    setBrand(QStringLiteral("*"));
    setIndex(CatalogueIndex());
    setFailure(QString());
    setLoading(false);
    // Someone signed in with the page on show (from its own prompt, most
    // often): the page loads for them as soon as the store has started for
    // the new account (a sign-in restarts it in the same turn).
    m_loadForAccount = signedIn();
    // Waits for the next turn of the event loop, so that a store restart begun in this turn
    // already shows in isStarting().
    QTimer::singleShot(0, this, &CatalogueViewModel::loadForAccount);
}

void CatalogueViewModel::loadForAccount()
{
    const WalletStore *store = WalletStore::current();
    // Called by the timer of accountChanged() and by isStartingChanged. While the store is
    // starting the flag is kept for the next call; after that it is cleared, so later starts of
    // the same account do not reload the page.
    if (!m_loadForAccount || !store || store->isStarting())
        return;
    m_loadForAccount = false;
    if (signedIn())
        restartTask();
}

void CatalogueViewModel::selectFamily(const QString &id)
{
    // Taken before m_family changes. Choosing the family already shown leaves the key equal and
    // starts no load.
    const QString key = taskKey();
    if (signedIn()) {
        setSearch(QString());
        setBrand(QStringLiteral("*"));
    }
    if (m_family != id) {
        m_family = id;
        Q_EMIT familyChanged();
    }
    if (taskKey() != key)
        restartTask();
}

void CatalogueViewModel::selectBrand(const QString &brand)
{
    setBrand(brand);
}

void CatalogueViewModel::find()
{
    // A search during a running load is ignored, not queued. m_find is separate from m_task, so a
    // search does not restart the page's reload loop.
    if (m_loading)
        return;
    m_find.start([this](CancelToken token) { return findJob(token); }, this);
}

QCoro::Task<void> CatalogueViewModel::findJob(CancelToken cancel)
{
    co_await load(false, cancel);
}

void CatalogueViewModel::signIn()
{
    if (WalletStore *store = WalletStore::current())
        store->setShowSignIn(true);
}

void CatalogueViewModel::updateRail(qreal contentWidth, qreal containerWidth, qreal contentX)
{
    const CatalogueRailEdges edges = CatalogueRailEdges::compute(contentWidth, containerWidth, contentX);
    // Scrolling can report many positions with the same edges; only a change of edges is worth a
    // signal.
    if (edges == m_railEdges)
        return;
    m_railEdges = edges;
    Q_EMIT railChanged();
}

qreal CatalogueViewModel::railFade(qreal width)
{
    return CatalogueRailEdges::fadeStop(width);
}

void CatalogueViewModel::noteMoreTabsUsed()
{
    if (m_categoriesMoved)
        return;
    m_categoriesMoved = true;
    Q_EMIT railChanged();
}

void CatalogueViewModel::open(int row)
{
    const QList<CatalogueProductGroup> &groups = m_products.groups();
    WalletStore *store = WalletStore::current();
    if (!store || row < 0 || row >= groups.size())
        return;
    // The group is copied now because the model may be reset before the work runs, and the row
    // would then name another product. The QPointer covers the page going away in the meantime.
    store->perform([self = QPointer<CatalogueViewModel>(this), group = groups.at(row)] { return openWork(self, group); });
}

// Takes both arguments by value, so they live in the coroutine's frame and do not depend on the
// lambda that called it.
QCoro::Task<void> CatalogueViewModel::openWork(QPointer<CatalogueViewModel> self, CatalogueProductGroup group)
{
    if (self)
        co_await self->openProduct(std::move(group));
}

void CatalogueViewModel::closeSelection()
{
    setSelection(std::nullopt);
}

// Prefers the variants the whole-family index holds under the group's key, and falls back to the
// group's own. The result must include the item whose id is group.id, since its details are the
// ones requested: if the index gives US and AE but the group was opened as TR, the group's first
// variant goes in front, giving TR, US, AE.
QList<CatalogueItem> CatalogueViewModel::gatherVariants(const CatalogueProductGroup &group, const CatalogueIndex *index)
{
    QList<CatalogueItem> variants = group.variants;
    if (index) {
        if (const CatalogueProductGroup *found = index->product(group.key))
            variants = found->variants;
    }
    const bool present = std::any_of(variants.cbegin(), variants.cend(),
                                     [&group](const CatalogueItem &item) { return item.id == group.id; });
    if (!present && !group.variants.isEmpty())
        variants.prepend(group.variants.front());
    return variants;
}

QCoro::Task<void> CatalogueViewModel::openProduct(CatalogueProductGroup group)
{
    WalletStore *store = WalletStore::current();
    if (!store)
        co_return;
    const QPointer<CatalogueViewModel> self(this);
    const CancelToken cancel = CancelToken::make(this);
    const QString family = requestFamily();
    const std::optional<QString> owner = store->user() ? std::optional<QString>(store->user()->id) : std::nullopt;
    // Together with the family, owner and key this records what the opening was asked for; stale()
    // compares the present state with it after each wait, testing `self` first because the other
    // tests read its members.
    const QUuid loadID = m_loadID;
    const QString key = taskKey();
    // Decided once from the present text of m_search, so typing during the waits below does not
    // change which variants are gathered.
    const bool searching = !m_search.trimmed().isEmpty();
    // Only a change of account, load or family, or the page's end, makes
    // an opening stale.
    const auto stale = [&] {
        if (!self || cancel.isCancelled() || self->m_loadID != loadID || self->taskKey() != key)
            return true;
        const std::optional<QString> now = store->user() ? std::optional<QString>(store->user()->id) : std::nullopt;
        return now != owner;
    };

    // Search results may hold only some variants of the product.
    if (searching && !(m_completeIndex && m_completeFamily == family && owner && m_completeOwner == *owner)) {
        // The empty search text asks for the whole family. The answer fills the cache only and
        // leaves the grid with its search results.
        CatalogueList list = co_await store->catalogueMetadata<CatalogueList>(
            CatalogueLookups::itemsPath.toString(), CatalogueLookups::itemsBody(family, QString(), m_playstation), cancel);
        if (stale())
            co_return;
        QFuture<CatalogueIndex> building = QtConcurrent::run([items = std::move(list.items)] { return CatalogueIndex(items); });
        CatalogueIndex index = co_await building;
        if (stale())
            co_return;
        m_completeIndex = std::move(index);
        m_completeFamily = family;
        m_completeOwner = ownerId();
    }
    // When searching, the cache is filled here: either it matched the family and owner or the
    // block above has just set it. The variants are copied out before the next wait, during which
    // accountChanged() may reset the cache.
    const QList<CatalogueItem> variants = gatherVariants(group, searching ? &*m_completeIndex : nullptr);

    CatalogueDetails details = co_await store->catalogueMetadata<CatalogueDetails>(
        CatalogueLookups::offersPath.toString(), CatalogueLookups::offersBody(family, group.id), cancel);
    if (stale())
        co_return;
    // An answer about another product must not open under this one, so it ends the opening with an
    // error that passes through openWork() to its caller.
    if (details.family != family || details.category != group.id)
        throw WalletClientError::message(L("Каталог временно недоступен. Деньги не списаны."));
    setSelection(CatalogueSelection{std::move(details), variants});
}

void CatalogueViewModel::restartTask()
{
    // Until appear() has run, changes of page or family only set state, and the first load then
    // uses the final values.
    if (!m_shown)
        return;
    m_task.start([this](CancelToken token) { return pageTask(token); }, this);
}

QCoro::Task<void> CatalogueViewModel::pageTask(CancelToken cancel)
{
    const QPointer<CatalogueViewModel> self(this);
    co_await load(false, cancel);
    while (self && !cancel.isCancelled()) {
        // A skipped reload is not made up: the next try is 300 s later.
        co_await cancellableSleep(reloadIntervalMs, cancel);
        if (!self)
            co_return;
        const WalletStore *store = WalletStore::current();
        // An open product, a busy store or an inactive application skips this round. The reload
        // runs as a background one, so it neither raises the loading flag nor shows a failure.
        if (!m_selection && store && !store->busy() && store->applicationActive())
            co_await load(true, cancel);
    }
}

QCoro::Task<void> CatalogueViewModel::load(bool background, CancelToken cancel)
{
    WalletStore *store = WalletStore::current();
    if (!store || !store->user())
        co_return;
    const QPointer<CatalogueViewModel> self(this);

    const QUuid id = QUuid::createUuid();
    // From here this load owns the page. Older loads, and openings begun under an earlier id, find
    // a different value after their wait and drop what they fetched.
    m_loadID = id;
    const QString family = requestFamily();
    // Family, search text and owner are copied before the wait, so the answer is filed under what
    // was asked even if the members change meanwhile.
    const QString search = m_search;
    // The whole-family cache belongs to the account this load began for.
    const QString owner = ownerId();
    if (!background) {
        setLoading(true);
        setFailure(QString());
    }

    std::optional<CatalogueList> list;
    std::exception_ptr failure;
    // The exception is kept instead of handled in place, so that success and failure both pass the
    // check that the page still exists before a member is touched.
    try {
        list = co_await store->catalogueMetadata<CatalogueList>(
            CatalogueLookups::itemsPath.toString(), CatalogueLookups::itemsBody(family, search, m_playstation), cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (list) {
        if (m_loadID != id)
            co_return; // a newer load runs; its answer counts
        // Only a whole family is sorted; search results keep the service's order.
        const bool whole = search.trimmed().isEmpty();
        // Sorting and indexing run on a pool thread and use only the captured values, never the
        // page's members. The lambda is mutable so that the items can be moved into the sort.
        QFuture<CatalogueIndex> building = QtConcurrent::run([items = std::move(list->items), whole]() mutable {
            return CatalogueIndex(whole ? CataloguePresentation::sortedByName(std::move(items)) : items);
        });
        CatalogueIndex index = co_await building;
        if (!self || m_loadID != id)
            co_return;
        // A cancelled load leaves the grid and the cache alone but still goes on to the end, where
        // it clears the loading flag if it is the newest.
        if (!cancel.isCancelled()) {
            // Search answers stay out of the cache, since they may lack variants. The index is
            // copied here because the grid takes the original by move below.
            if (whole) {
                m_completeIndex = index;
                m_completeFamily = family;
                m_completeOwner = owner;
            }
            setIndex(std::move(index));
            // If the grid was narrowed to a brand and the new answer has no product of it, the
            // page would look empty; going back to "*" shows everything that was loaded.
            if (m_brand != QLatin1String("*") && !m_index.brands.contains(m_brand))
                setBrand(QStringLiteral("*"));
        }
    } else if (m_loadID == id && !cancel.isCancelled()) {
        // A refresh in the background keeps the grid as it is, unsaid.
        if (background)
            logFailure(lcWalletCatalogue, "the catalogue's refresh in the background failed", failure);
        else
            setFailure(WalletFailure::of(failure).shownText());
    }
    // Only the newest load clears the flag, background or not. If a background load overtakes a
    // visible one, the visible one leaves early and the flag it raised is lowered here by the
    // later load.
    if (m_loadID == id)
        setLoading(false);
}

void CatalogueViewModel::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void CatalogueViewModel::setFailure(const QString &source)
{
    if (m_failure == source)
        return;
    m_failure = source;
    Q_EMIT failureChanged();
}

void CatalogueViewModel::setBrand(const QString &brand)
{
    if (m_brand == brand)
        return;
    m_brand = brand;
    Q_EMIT brandChanged();
    // The model follows the brand through refreshProducts(), as it does in setIndex() and
    // setPlaystation(); a new input to visibleItems() needs the same call.
    refreshProducts();
}

void CatalogueViewModel::setIndex(CatalogueIndex index)
{
    m_index = std::move(index);
    Q_EMIT indexChanged();
    refreshProducts();
}

// The one way to open, replace or close a product; an empty optional closes it. A selection that
// is held back also closes a product already open, and closing when nothing is open sends no
// signal.
void CatalogueViewModel::setSelection(std::optional<CatalogueSelection> selection)
{
    // A product sheet the navigation holds back (the session waits for
    // confirmation) is no selection.
    if (selection && m_navigation && !m_navigation->mayOpen(WalletNavigation::Sheet::catalogueProduct))
        selection.reset();
    if (!selection && !m_selection)
        return;
    // Stored before the signal and the navigation calls, so handlers they trigger see the new
    // state. The old details model is deleted later, not at once, because this may be running
    // inside its own closeRequested signal.
    m_selection = std::move(selection);
    // Every opening gets a sheet of its own, which starts from scratch; the
    // old one and whatever it still waits for go with it.
    if (m_details)
        m_details->deleteLater();
    m_details = nullptr;
    if (m_selection) {
        // Built from a copy of the selection and owned by this page. The same pointer becomes the
        // sheet's argument, by which the destructor recognises its own sheet.
        m_details = new CatalogueDetailsViewModel(*m_selection, this);
        connect(m_details, &CatalogueDetailsViewModel::closeRequested, this, &CatalogueViewModel::closeSelection);
    }
    Q_EMIT selectionChanged();
    if (m_navigation) {
        if (m_details)
            m_navigation->open(WalletNavigation::Sheet::catalogueProduct, QVariant::fromValue<QObject *>(m_details));
        else
            m_navigation->close(WalletNavigation::Sheet::catalogueProduct);
    }
}

void CatalogueViewModel::refreshProducts()
{
    m_products.setGroups(visibleItems());
}
