/*
 * Works out which offers an open product sheet lists, which one is chosen and with what quantity.
 * The filters feed visible(), and both offer() and reconcileSelection() judge the choice by that
 * list, computed afresh on each call. Nothing here signals a change, so the owner has to call
 * reconcileSelection() once the list differs. A variant switch starts with beginRegionSwitch();
 * resetInputs() belongs after the new details are in place.
 */
#include "features/catalogue/CatalogueDetailsState.h"

#include "features/catalogue/CataloguePresentation.h"

#include <algorithm>

// The parameters are moved from, so the category is read from the member, which is ready because
// details is declared first.
CatalogueDetailsState::CatalogueDetailsState(CatalogueDetails details_, QList<CatalogueItem> variants_)
    : details(std::move(details_))
    , variants(std::move(variants_))
    , selectedCategory(details.category)
{
}

namespace {

// Distinct non-empty texts in UTF-16 order, which for the codes and units
// here (ASCII) is code point order.
QStringList distinctSorted(QStringList texts)
{
    // Null and empty strings compare equal in Qt, so both go. Sorting comes before unique, which
    // drops neighbouring repeats only: "US", "", "EU", "US" ends as "EU", "US".
    texts.removeAll(QString());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

} // namespace

QStringList CatalogueDetailsState::regions() const
{
    QStringList out;
    for (const CatalogueOffer &offer : details.offers)
        out.append(offer.region);
    return distinctSorted(out);
}

QStringList CatalogueDetailsState::units() const
{
    QStringList out;
    for (const CatalogueOffer &offer : details.offers)
        out.append(CataloguePresentation::unit(offer.name));
    return distinctSorted(out);
}

QList<int> CatalogueDetailsState::visible() const
{
    return CataloguePresentation::indices(details.offers, offerSearch, filterRegion, filterUnit,
                                          filterStock == QLatin1String("available"), sort);
}

// Points into details.offers, so the result must not be kept once details is replaced.
const CatalogueOffer *CatalogueDetailsState::offer() const
{
    if (offerIndex < 0 || offerIndex >= details.offers.size() || !visible().contains(offerIndex))
        return nullptr;
    return &details.offers.at(offerIndex);
}

bool CatalogueDetailsState::blocked() const
{
    return details.requiresSecureInput || details.chat || details.mode == QLatin1String("transfer");
}

void CatalogueDetailsState::reconcileSelection()
{
    const QList<int> shown = visible();
    const bool keep = offerIndex >= 0 && offerIndex < details.offers.size() && shown.contains(offerIndex)
        && details.offers.at(offerIndex).available;
    if (!keep) {
        // With offers 2, 0, 1 on show and only 1 available, a choice of 2 moves to 1; with none
        // available it falls to 2, the first on show.
        const auto available = std::find_if(shown.cbegin(), shown.cend(),
                                            [this](int i) { return details.offers.at(i).available; });
        offerIndex = available != shown.cend() ? *available : shown.isEmpty() ? -1 : shown.first();
    }
    const CatalogueOffer *chosen = offer();
    if (!chosen)
        return;
    // Unreadable text counts as not fitting: for a range of 1 to 3, both "5" and "abc" become "1".
    const std::optional<qint64> typed = wholeNumber(quantity);
    if (!typed || *typed < chosen->quantityMin || *typed > chosen->quantityMax)
        quantity = QString::number(chosen->quantityMin);
}

void CatalogueDetailsState::select(int index)
{
    if (index < 0 || index >= details.offers.size())
        return;
    offerIndex = index;
    quantity = QString::number(details.offers.at(index).quantityMin);
}

void CatalogueDetailsState::resetInputs()
{
    inputs.clear();
    for (const CatalogueField &field : details.fields)
        inputs.insert(field.id, QString());
}

// Leaves details and selectedCategory alone, so the old offers stay listed, unchosen, while the
// new ones load.
void CatalogueDetailsState::beginRegionSwitch(const QUuid &revision)
{
    regionRevision = revision;
    regionLoading = true;
    regionFailure.clear();
    offerIndex = -1;
    quantity = QStringLiteral("1");
    inputs.clear();
    country.clear();
    quote.reset();
    consent = false;
    offerSearch.clear();
    filterRegion.clear();
    filterUnit.clear();
    filterStock = QStringLiteral("all");
    sort = QStringLiteral("nominal");
}

std::optional<qint64> CatalogueDetailsState::wholeNumber(const QString &text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    // QString::toLongLong would take a leading "+" too, but also spaces;
    // the digits were checked above, so only the range is left to it.
    bool ok = false;
    // Fails beyond 64 bits, as for "9223372036854775808"; "+007" gives 7.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
