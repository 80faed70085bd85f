/*
 * Drives one product sheet from picking an offer, through a quote, to an order paid from the
 * balance. The setters write into m_state and end in refresh() when the offer list may change, or
 * in a bare changed() when it can't. m_shown caches the visible list, and chosen() relies on it,
 * so it has to follow each change of the offers or filters. Network work runs in coroutines that
 * hold the sheet through a QPointer and check it again after waiting. calculate() leads to
 * quoteWork(), which stores the quote and its purchase together; pay() hands copies of both to
 * orderWork().
 */
#include "features/catalogue/CatalogueDetailsViewModel.h"

#include "features/catalogue/CatalogueLookups.h"
#include "features/catalogue/CatalogueOrderRules.h"
#include "features/catalogue/CataloguePresentation.h"
#include "features/money/Checkout.h"
#include "features/money/PurchaseAbout.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "platform/Clock.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletStore.h"

#include <algorithm>

namespace {

// Asked again on each call, so choices and region names built after a language change use the new
// locale.
QString localeIdentifier()
{
    return WalletLocalization::instance().localeIdentifier();
}

QString staleQuoteText()
{
    return L("Расчёт устарел. Рассчитайте сумму ещё раз.");
}

QString unavailableText()
{
    return L("Каталог временно недоступен. Деньги не списаны.");
}

} // namespace

CatalogueDetailsViewModel::CatalogueDetailsViewModel(CatalogueSelection selection, QObject *parent)
    : QObject(parent)
    , m_state(std::move(selection.details), std::move(selection.variants))
{
    // busy(), quoteEnabled() and payEnabled() read the store directly, so its busy signal has to
    // be passed on as changed() for the views to ask again.
    if (WalletStore *store = WalletStore::current())
        connect(store, &WalletStore::busyChanged, this, &CatalogueDetailsViewModel::changed);
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, [this] {
        // The rows are relabelled before changed() goes out; the other texts are built when read,
        // so the signal is enough for them.
        m_offers.relabel();
        Q_EMIT changed();
    });
    // Only fills the list. The choice stays as it is until appear(), which repairs it.
    m_shown = m_state.visible();
    m_offers.update(m_state.details.offers, m_shown, m_state.offerIndex, m_state.blocked());
}

CatalogueDetailsViewModel::~CatalogueDetailsViewModel() = default;

QString CatalogueDetailsViewModel::title() const
{
    return m_state.quote ? m_state.quote->name : m_state.details.name;
}

QVariantList CatalogueDetailsViewModel::variantChoices() const
{
    return GlassChoice::toVariantList(CatalogueOrder::variantChoices(m_state.variants, localeIdentifier()));
}

QString CatalogueDetailsViewModel::regionFailure() const
{
    // The text is kept untranslated in the state and translated on each read, so it follows a
    // language change.
    return m_state.regionFailure.isEmpty() ? QString() : L(m_state.regionFailure);
}

void CatalogueDetailsViewModel::setOfferSearch(const QString &text)
{
    if (m_state.offerSearch == text)
        return;
    m_state.offerSearch = text;
    // The search alters which offers are on show, so the choice may need repair as well; a plain
    // changed() would leave m_shown behind.
    refresh();
}

QVariantList CatalogueDetailsViewModel::regionFilterChoices() const
{
    return GlassChoice::toVariantList(CatalogueOrder::regionFilterChoices(m_state.regions(), localeIdentifier()));
}

void CatalogueDetailsViewModel::setFilterRegion(const QString &region)
{
    if (m_state.filterRegion == region)
        return;
    m_state.filterRegion = region;
    refresh();
}

QVariantList CatalogueDetailsViewModel::unitFilterChoices() const
{
    return GlassChoice::toVariantList(CatalogueOrder::unitFilterChoices(m_state.units()));
}

void CatalogueDetailsViewModel::setFilterUnit(const QString &unit)
{
    if (m_state.filterUnit == unit)
        return;
    m_state.filterUnit = unit;
    refresh();
}

QVariantList CatalogueDetailsViewModel::sortChoices() const
{
    return GlassChoice::toVariantList(CatalogueOrder::sortChoices());
}

void CatalogueDetailsViewModel::setSort(const QString &sort)
{
    if (m_state.sort == sort)
        return;
    m_state.sort = sort;
    refresh();
}

QVariantList CatalogueDetailsViewModel::stockChoices() const
{
    return GlassChoice::toVariantList(CatalogueOrder::stockChoices());
}

void CatalogueDetailsViewModel::setFilterStock(const QString &stock)
{
    if (m_state.filterStock == stock)
        return;
    m_state.filterStock = stock;
    refresh();
}

QString CatalogueDetailsViewModel::foundText() const
{
    // With 12 offers of which the filters let 3 through, this says 3 of 12.
    return L("Найдено: {0} из {1}", WalletFormat::count(m_shown.size()), WalletFormat::count(m_state.details.offers.size()));
}

// Same rule as CatalogueDetailsState::offer(), but tested against the cached m_shown instead of
// filtering again for every property read. The pointer leads into m_state.details and ends with
// it, so work that outlives the call takes a copy of the offer.
const CatalogueOffer *CatalogueDetailsViewModel::chosen() const
{
    const int index = m_state.offerIndex;
    if (index < 0 || index >= m_state.details.offers.size() || !m_shown.contains(index))
        return nullptr;
    return &m_state.details.offers.at(index);
}

QString CatalogueDetailsViewModel::offerName() const
{
    const CatalogueOffer *offer = chosen();
    return offer ? offer->name : QString();
}

QString CatalogueDetailsViewModel::offerRegion() const
{
    const CatalogueOffer *offer = chosen();
    return offer ? CataloguePresentation::region(offer->region, localeIdentifier()) : QString();
}

QString CatalogueDetailsViewModel::offerNote() const
{
    const CatalogueOffer *offer = chosen();
    return offer ? offer->note : QString();
}

QString CatalogueDetailsViewModel::offerPrice() const
{
    const CatalogueOffer *offer = chosen();
    if (!offer)
        return {};
    // A chosen offer may have no price, which differs from having no choice: the first gives a
    // text, the second an empty string.
    return offer->price ? WalletFormat::money(offer->price->total) : L("Недоступно");
}

QString CatalogueDetailsViewModel::quantityLabel() const
{
    return L(CatalogueOrder::quantityLabel(m_state.details.family));
}

void CatalogueDetailsViewModel::setQuantity(const QString &text)
{
    if (m_state.quantity == text)
        return;
    // Stored as typed, even when it is no number, so that the field can pass through half-written
    // values. quoteWork() checks the range. The list doesn't depend on the quantity, so refresh()
    // isn't needed.
    m_state.quantity = text;
    Q_EMIT changed();
}

QString CatalogueDetailsViewModel::rangeText() const
{
    const CatalogueOffer *offer = chosen();
    if (!offer)
        return {};
    return L("Номинал: {0}. Количество: от {1} до {2} шт.", offer->name, WalletFormat::count(offer->quantityMin),
             WalletFormat::count(offer->quantityMax));
}

QVariantList CatalogueDetailsViewModel::fields() const
{
    QVariantList out;
    for (const CatalogueField &field : m_state.details.fields) {
        // While a variant loads the inputs map is empty, and value() then gives an empty text for
        // each field.
        out.append(QVariantMap{{QStringLiteral("id"), field.id},
                               {QStringLiteral("name"), field.name},
                               {QStringLiteral("value"), m_state.inputs.value(field.id)}});
    }
    return out;
}

QVariantList CatalogueDetailsViewModel::countryChoices() const
{
    return GlassChoice::toVariantList(CatalogueOrder::countryChoices(m_state.details.restrictions));
}

void CatalogueDetailsViewModel::setCountry(const QString &code)
{
    if (m_state.country == code)
        return;
    m_state.country = code;
    Q_EMIT changed();
}

QString CatalogueDetailsViewModel::fundingNote() const
{
    const std::optional<QString> &note = m_state.details.fundingNote;
    // An absent note and an empty one both come out as an empty string.
    return note && !note->isEmpty() ? L(*note) : QString();
}

bool CatalogueDetailsViewModel::quoteEnabled() const
{
    // Being chosen isn't enough: reconcileSelection() falls back to an unavailable offer when no
    // available one is on show, so availability is asked separately.
    const CatalogueOffer *offer = chosen();
    return !busy() && !m_state.regionPending() && m_state.regionFailure.isEmpty() && !blocked() && offer
        && offer->available;
}

QString CatalogueDetailsViewModel::amountText() const
{
    return m_state.quote ? WalletFormat::money(m_state.quote->amount) : QString();
}

QString CatalogueDetailsViewModel::feeText() const
{
    return m_state.quote ? WalletFormat::money(m_state.quote->fee) : QString();
}

QString CatalogueDetailsViewModel::totalText() const
{
    return m_state.quote ? WalletFormat::money(m_state.quote->total) : QString();
}

QString CatalogueDetailsViewModel::consentLabel() const
{
    return m_state.quote ? L(CatalogueOrder::consentLabel(*m_state.quote)) : QString();
}

void CatalogueDetailsViewModel::setConsent(bool on)
{
    if (m_state.consent == on)
        return;
    m_state.consent = on;
    Q_EMIT changed();
}

bool CatalogueDetailsViewModel::payEnabled() const
{
    // Consent belongs to the held quote: quoteWork() and back() both clear it, so a tick never
    // carries over from one sum to the next.
    return m_state.quote && m_state.consent && !busy();
}

bool CatalogueDetailsViewModel::busy() const
{
    const WalletStore *store = WalletStore::current();
    return store && store->busy();
}

// Empty when there is no store or no user. loadRegion() compares the value from before its request
// with the one after, to notice a change of account.
QString CatalogueDetailsViewModel::ownerId() const
{
    const WalletStore *store = WalletStore::current();
    return store && store->user() ? store->user()->id : QString();
}

// Narrowing the list from 0, 1, 2 to just 2 moves a choice of 0 to 2. The row model is updated
// even when the list is the same, because the chosen index or the blocked state may have changed
// alone.
void CatalogueDetailsViewModel::refresh()
{
    const QList<int> shown = m_state.visible();
    // The list changed (its order too): the choice is repaired, except while
    // a variant loads, when nothing is chosen until its offers arrive.
    if (shown != m_shown) {
        m_shown = shown;
        if (m_appeared && !m_state.regionLoading)
            m_state.reconcileSelection();
    }
    m_offers.update(m_state.details.offers, m_shown, m_state.offerIndex, m_state.blocked());
    Q_EMIT changed();
}

void CatalogueDetailsViewModel::appear()
{
    // A second call must do nothing, since resetInputs() would wipe what has been typed.
    if (m_appeared)
        return;
    m_appeared = true;
    // Called directly because the constructor has already filled m_shown: refresh() would find the
    // same list and skip the repair.
    m_state.reconcileSelection();
    m_state.resetInputs();
    refresh();
    Q_EMIT fieldsChanged();
    m_regionJob.start([this](CancelToken token) { return regionTask(token); }, this);
}

void CatalogueDetailsViewModel::chooseVariant(const QString &category)
{
    if (m_state.selectedCategory == category)
        return;
    m_state.selectedCategory = category;
    // The chosen variant now differs from the one shown, so regionPending() turns true here,
    // before the job starts, and quoting is barred at once.
    refresh();
    // A job keyed by the chosen variant: a new choice cancels the one before.
    m_regionJob.start([this](CancelToken token) { return regionTask(token); }, this);
}

void CatalogueDetailsViewModel::retryRegion()
{
    // Goes straight to loadRegion() in a job of its own. Should a load of the variant job overlap
    // with it, the revision decides which of them may write.
    m_retryJob.start([this](CancelToken token) { return loadRegion(token); }, this);
}

QCoro::Task<void> CatalogueDetailsViewModel::regionTask(CancelToken cancel)
{
    // Nothing to fetch when the shown variant is the chosen one and the last switch neither runs
    // nor failed. Going back from B to A while B loads does not stop here: regionLoading is still
    // true, so A is fetched again.
    if (m_state.selectedCategory == m_state.details.category && !m_state.regionLoading && m_state.regionFailure.isEmpty())
        co_return;
    co_await loadRegion(cancel);
}

QCoro::Task<void> CatalogueDetailsViewModel::loadRegion(CancelToken cancel)
{
    WalletStore *store = WalletStore::current();
    // These are copies from before the request. The members may change while it is awaited, and
    // the answer is judged against what was asked.
    const QString category = m_state.selectedCategory;
    const QString family = m_state.details.family;
    const QString owner = ownerId();
    const bool known = std::any_of(m_state.variants.cbegin(), m_state.variants.cend(),
                                   [&category](const CatalogueItem &item) { return item.id == category; });
    // A category outside the product's own variants is ignored before anything is reset.
    if (!store || !known)
        co_return;
    const QUuid revision = QUuid::createUuid();
    m_state.beginRegionSwitch(revision);
    refresh();
    Q_EMIT fieldsChanged();

    const QPointer<CatalogueDetailsViewModel> self(this);
    std::optional<CatalogueDetails> answer;
    std::exception_ptr failure;
    try {
        answer = co_await store->catalogueMetadata<CatalogueDetails>(
            CatalogueLookups::offersPath.toString(), CatalogueLookups::offersBody(family, category), cancel);
    } catch (...) {
        // Kept for later instead of handled here: self has to be checked before any member is
        // touched, and a mismatched answer takes the same failure path.
        failure = std::current_exception();
    }
    // The sheet is gone: nothing to write into.
    if (!self)
        co_return;
    // The answer may be written only if the load wasn't cancelled, no later switch has begun, the
    // same variant is still chosen and the same user is signed in.
    const bool current = !cancel.isCancelled() && m_state.regionRevision == revision
        && m_state.selectedCategory == category && ownerId() == owner;
    if (current) {
        // An answer for another product or variant is turned into a failure. Emptying it sends the
        // code into the failure branch below.
        if (answer && (answer->family != family || answer->category != category)) {
            failure = std::make_exception_ptr(WalletClientError::message(unavailableText()));
            answer.reset();
        }
        if (answer) {
            m_state.details = std::move(*answer);
            m_state.resetInputs();
            m_state.regionLoading = false;
            // Set here, with the repair called directly, because refresh() compares indices and
            // not offers. If the old and the new variant both list 0, 1, 2, it would see no change
            // and leave the choice at -1.
            m_shown = m_state.visible();
            m_state.reconcileSelection();
            Q_EMIT fieldsChanged();
        } else {
            m_state.regionFailure = WalletFailure::of(failure).shownText();
        }
    }
    // Outside the check above on purpose: a cancelled load that is still the latest must end the
    // loading state too. When a later switch has taken over, its revision differs and its loading
    // flag stays set.
    if (m_state.regionRevision == revision)
        m_state.regionLoading = false;
    refresh();
}

void CatalogueDetailsViewModel::select(int offerIndex)
{
    if (offerIndex < 0 || offerIndex >= m_state.details.offers.size() || blocked()
        || !m_state.details.offers.at(offerIndex).available)
        return;
    // Clicking the row already chosen also puts the quantity back to the offer's smallest.
    m_state.select(offerIndex);
    refresh();
}

void CatalogueDetailsViewModel::setInput(const QString &fieldId, const QString &text)
{
    // value() gives an empty text for a missing field too, so contains() is needed to tell an
    // unchanged empty input from one not stored yet.
    if (m_state.inputs.value(fieldId) == text && m_state.inputs.contains(fieldId))
        return;
    m_state.inputs.insert(fieldId, text);
    Q_EMIT changed();
}

void CatalogueDetailsViewModel::calculate()
{
    const CatalogueOffer *offer = chosen();
    WalletStore *store = WalletStore::current();
    if (!store || !offer || blocked() || m_state.regionPending() || !m_state.regionFailure.isEmpty())
        return;
    // The offer chosen at the press, whatever is chosen when the work runs.
    store->perform([self = QPointer<CatalogueDetailsViewModel>(this), details = m_state.details, offer = *offer,
                    quantity = m_state.quantity, inputs = m_state.inputs, country = m_state.country] {
        return quoteWork(self, details, offer, quantity, inputs, country);
    });
}

// Static, with its arguments taken by value: the coroutine owns them across the wait and reaches
// the sheet only through self.
QCoro::Task<void> CatalogueDetailsViewModel::quoteWork(QPointer<CatalogueDetailsViewModel> self, CatalogueDetails details,
                                                       CatalogueOffer offer, QString quantity,
                                                       QMap<QString, QString> inputs, QString country)
{
    WalletStore *store = WalletStore::current();
    if (!self || !store)
        co_return;
    const std::optional<qint64> count = CatalogueDetailsState::wholeNumber(quantity);
    // Text that is no whole number fails like one out of range: for 1 to 10, both "" and "11"
    // throw before anything is sent.
    if (!count || *count < offer.quantityMin || *count > offer.quantityMax)
        throw WalletClientError::message(L("Выберите количество от {0} до {1} шт. Номинал указан отдельно.",
                                           WalletFormat::count(offer.quantityMin), WalletFormat::count(offer.quantityMax)));
    const QString path = CatalogueOrder::quotePath.toString();
    const QString method = QStringLiteral("POST");
    // The same body is sent for the quote and later given to balancePurchase(), so the purchase
    // describes exactly what was priced.
    const QJsonObject body = CatalogueOrder::quoteBody(details, offer, *count, inputs, country);
    const std::optional<CatalogueQuote> quote = co_await store->request<std::optional<CatalogueQuote>>(path, method, body);
    // An answer for a sheet that has closed meanwhile is dropped; a null
    // answer holds no quote.
    if (!self || !quote)
        co_return;
    // The quote and the purchase are replaced together, with no wait between them, because pay()
    // takes them as a pair.
    self->m_state.quote = *quote;
    self->m_purchase = CatalogueOrder::balancePurchase(body, *quote);
    self->m_state.consent = false;
    self->refresh();
}

void CatalogueDetailsViewModel::back()
{
    // Ignored while the store is busy, so the quote isn't dropped from the sheet during an order.
    if (busy())
        return;
    m_state.quote.reset();
    m_purchase = QJsonObject();
    m_state.consent = false;
    refresh();
}

void CatalogueDetailsViewModel::pay()
{
    WalletStore *store = WalletStore::current();
    // payEnabled() also guarantees that a quote is held, which the dereference in the capture
    // below needs.
    if (!store || !payEnabled())
        return;
    store->perform([self = QPointer<CatalogueDetailsViewModel>(this), quote = *m_state.quote, purchase = m_purchase] {
        return orderWork(self, quote, purchase);
    });
}

QCoro::Task<void> CatalogueDetailsViewModel::orderWork(QPointer<CatalogueDetailsViewModel> self, CatalogueQuote quote,
                                                       QJsonObject purchase)
{
    WalletStore *store = WalletStore::current();
    // A sheet closed before its order began orders nothing.
    if (!self || !store)
        co_return;
    // Checked when the work runs, not when the button is pressed, so a quote that ran out in
    // between is refused before the checkout starts.
    if (!CatalogueOrder::quoteCurrent(quote, Clock::instance().wallSeconds()))
        throw WalletClientError::message(staleQuoteText());
    // Paid from the balance: a purchase whose earlier order is in doubt is
    // settled before another is sent. Once the service has accepted the
    // order the checkout ends normally (a failed refresh after it is
    // reported apart), and the sheet closes over the order's payment sheet.
    // When an earlier order of another purchase turned out placed, nothing
    // went for this one: the sheet stays with its quote (asked again once
    // it has run out), so one more press buys it. The same while that order
    // is still being checked (a failure that names it): the sheet stays as
    // it is. When the earlier order of this purchase turned out made while
    // what became of it could not be kept yet, the sheet closes as after
    // it was shown: nothing is offered to pay twice.
    const QString route = CatalogueOrder::ordersPath.toString();
    const QJsonObject fields = CatalogueOrder::orderFields(quote);
    const QJsonObject about = purchase.isEmpty() ? QJsonObject() : PurchaseAbout::catalogue(quote.name, quote.total);
    Checkout::Result result = Checkout::Result::Placed;
    std::exception_ptr failure;
    try {
        result = co_await Checkout::run(store, route, fields, purchase, about);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The sheet closes first and the failure is then passed on all the same, so the caller
        // still learns of it.
        if (self && Checkout::earlierPlaced(failure))
            Q_EMIT self->closeRequested();
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    if (result != Checkout::Result::NothingSent) {
        Q_EMIT self->closeRequested();
        co_return;
    }
    // Reached only when nothing was sent. The quote is renewed only if it has run out, an offer is
    // still chosen and the sheet still holds this very quote; otherwise the sheet is left as it
    // is.
    const CatalogueOffer *offer = self->chosen();
    if (CatalogueOrder::quoteCurrent(quote, Clock::instance().wallSeconds()) || !offer || !self->m_state.quote
        || self->m_state.quote->id != quote.id)
        co_return;
    const CatalogueOffer chosenOffer = *offer;
    // Uses the sheet's present inputs, not those of the old quote. The new quote clears the
    // consent, so the box has to be ticked again before paying.
    co_await quoteWork(self, self->m_state.details, chosenOffer, self->m_state.quantity, self->m_state.inputs, self->m_state.country);
}
