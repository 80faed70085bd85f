#pragma once

#include "model/WalletOperation.h"

#include <QList>
#include <QString>
#include <optional>

// The rules of the history page, as pure functions of its state.
namespace HistoryRules {

inline constexpr qint64 pageSize = 100;
// The wait after typing before a search is asked for.
inline constexpr qint64 searchDebounceMs = 300;

// The time window that pins a listing while it is paged: the listing it
// belongs to and the upper time bound sent with each of its pages.
struct Window
{
    QString selection;
    std::optional<double> before;
    bool operator==(const Window &) const = default;
};

// filter, NUL, query: equal keys are the same listing.
QString listingKey(const QString &filter, const QString &query);
// Changes whenever the page on screen must be loaded again: its page,
// filter, search text, or the identity, status or progress time of any of
// the store's recent operations.
QString reloadKey(qint64 page, const QString &filter, const QString &query, const QList<WalletOperation> &recent);
// Later pages of one listing keep the window's bound; page 1 and a new
// listing move it to now. Returns the bound and writes the new window.
double windowBefore(qint64 page, const QString &listing, Window &window, double now);
bool hasNextPage(qint64 page, qint64 total);
bool hasPreviousPage(qint64 page);

// The kind chips, in display order: key and label (a source text, or a
// name that stays the same in every language).
struct Kind
{
    QString key;
    QString label;
    bool translated;
};
const QList<Kind> &kinds();
// The label as shown in the interface language.
QString kindTitle(const Kind &kind);

} // namespace HistoryRules
