/*
 * Feeds a view one row per offer on show, through a list of positions into the full offer list, so
 * no filtering or sorting happens here. Callers push a whole state through update, which picks
 * between a model reset and a narrow change signal. Texts are worked out anew at each read, so a
 * language change needs just the signal from relabel.
 */
#include "features/catalogue/CatalogueOfferListModel.h"

#include "features/catalogue/CataloguePresentation.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"

CatalogueOfferListModel::CatalogueOfferListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Each entry of shown must be a valid position in offers, since data looks it up without a check
// of its own.
void CatalogueOfferListModel::update(const QList<CatalogueOffer> &offers, const QList<int> &shown, int chosen, bool blocked)
{
    if (offers != m_offers || shown != m_shown) {
        const bool counted = shown.size() != m_shown.size();
        beginResetModel();
        m_offers = offers;
        m_shown = shown;
        m_chosen = chosen;
        m_blocked = blocked;
        endResetModel();
        // Sent after the reset has ended, so that a listener reading count gets the new size.
        if (counted)
            Q_EMIT countChanged();
        return;
    }
    if (chosen == m_chosen && blocked == m_blocked)
        return;
    m_chosen = chosen;
    m_blocked = blocked;
    // A new choice can alter two rows and blocking can alter them all, so the whole range is
    // announced. An empty list has no valid last index.
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {ChoosableRole, ChosenRole});
}

void CatalogueOfferListModel::relabel()
{
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {RegionRole, PriceRole});
}

int CatalogueOfferListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant CatalogueOfferListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    // With shown {4, 1}, row 0 is offer 4, and chosen must be 4, not 0, to mark it.
    const int position = m_shown.at(index.row());
    const CatalogueOffer &offer = m_offers.at(position);
    switch (role) {
    case OfferIndexRole:
        return position;
    case NameRole:
        return offer.name;
    case RegionRole:
        return CataloguePresentation::region(offer.region, WalletLocalization::instance().localeIdentifier());
    case PriceRole:
        return offer.price ? WalletFormat::money(offer.price->total) : L("Недоступно");
    case TotalRole:
        return offer.price ? QVariant(offer.price->total) : QVariant(qint64(-1));
    case ChoosableRole:
        return offer.available && !m_blocked;
    case ChosenRole:
        return position == m_chosen;
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogueOfferListModel::roleNames() const
{
    return {{OfferIndexRole, "offerIndex"}, {NameRole, "name"},           {RegionRole, "regionLabel"},
            {PriceRole, "priceText"},       {TotalRole, "total"},         {ChoosableRole, "choosable"},
            {ChosenRole, "chosen"}};
}
