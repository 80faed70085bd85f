#pragma once

#include "features/catalogue/CatalogueRecords.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The state of an open product sheet and the rules over it: which offers the
// list shows and in what order, which one is chosen, and whether the product
// can be ordered online. Plain data; the sheet's view-model owns one and
// calls the operations below at the moments their comments give.
struct CatalogueDetailsState
{
    CatalogueDetailsState() = default;
    CatalogueDetailsState(CatalogueDetails details, QList<CatalogueItem> variants);

    CatalogueDetails details;        // the variant shown
    QList<CatalogueItem> variants;   // the product's regional variants; never changes
    QString selectedCategory;        // the variant chosen in the region picker
    bool regionLoading = false;
    QUuid regionRevision = QUuid::createUuid(); // the latest variant switch
    QString regionFailure;           // Russian source text; empty: none
    int offerIndex = 0;              // into details.offers; -1: none
    QString quantity = QStringLiteral("1");
    QMap<QString, QString> inputs;   // recipient inputs by field id
    QString country;                 // the activation country's code, as chosen
    std::optional<CatalogueQuote> quote;
    bool consent = false;
    QString offerSearch;
    QString filterRegion;            // a region code, or "" for all
    QString filterUnit;              // an upper-case currency code, or "" for all
    QString filterStock = QStringLiteral("all"); // "all" or "available"
    QString sort = QStringLiteral("nominal");   // "nominal", "price-up" or "price-down"

    // A variant switch is running, or the chosen variant is not the one shown.
    bool regionPending() const { return regionLoading || selectedCategory != details.category; }
    // Distinct non-empty offer regions, in code point order.
    QStringList regions() const;
    // Distinct non-empty currency units of the offers, in code point order.
    QStringList units() const;
    // Indices of the offers the list shows, in display order.
    QList<int> visible() const;
    // The chosen offer while it is on show; nullptr otherwise.
    const CatalogueOffer *offer() const;
    // Not orderable online: secure input, a chat or a transfer.
    bool blocked() const;

    // After the list changed: keeps a chosen available offer that is on
    // show, else chooses the first available one on show (or the first on
    // show), and keeps the quantity only while it fits the choice.
    void reconcileSelection();
    // An offer row was clicked: it is chosen with its smallest quantity.
    void select(int index);
    // One empty text per recipient field of the details.
    void resetInputs();
    // A variant switch begins: everything the customer set goes back to
    // its start, nothing is chosen, and this revision is the latest.
    void beginRegionSwitch(const QUuid &revision);

    // A typed whole number: an optional "+" or "-" and ASCII digits, nothing
    // else, within 64 bits.
    static std::optional<qint64> wholeNumber(const QString &text);
};
