#pragma once

#include "features/catalogue/CatalogueRecords.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The rows of a product sheet's offer list: the offers on show in display
// order, with the texts a row shows worked out here. A new selection only
// redraws the rows; a new list or order makes the rows again.
class CatalogueOfferListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        OfferIndexRole = Qt::UserRole + 1, // the offer's position in the details
        NameRole,          // shown as it stands
        RegionRole,        // the region's label in the interface language
        PriceRole,         // the total as money, or "Недоступно" (looked up)
        TotalRole,         // kopecks, or -1 without a price
        ChoosableRole,     // available and the product not blocked
        ChosenRole,        // the chosen offer
    };

    explicit CatalogueOfferListModel(QObject *parent = nullptr);

    // offers: every offer of the details; shown: the indices on show.
    void update(const QList<CatalogueOffer> &offers, const QList<int> &shown, int chosen, bool blocked);
    // Region labels and prices follow the interface language.
    void relabel();
    int count() const { return int(m_shown.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<CatalogueOffer> m_offers;
    QList<int> m_shown;
    int m_chosen = -1;
    bool m_blocked = false;
};
