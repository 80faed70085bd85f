#include "features/account/HistoryRules.h"

#include "localization/L.h"
#include "store/WalletPaths.h"

namespace HistoryRules {

QString listingKey(const QString &filter, const QString &query)
{
    return filter + QChar(u'\0') + query;
}

QString reloadKey(qint64 page, const QString &filter, const QString &query, const QList<WalletOperation> &recent)
{
    QString key = QString::number(page) + u'|' + filter + u'|' + query + u'|';
    for (const WalletOperation &operation : recent) {
        key += operation.id;
        key += operation.status;
        key += WalletPaths::moment(operation.activity ? operation.activity->updatedAt : 0.0);
    }
    return key;
}

double windowBefore(qint64 page, const QString &listing, Window &window, double now)
{
    const double before = page > 1 && window.selection == listing && window.before ? *window.before : now;
    window = Window{listing, before};
    return before;
}

bool hasNextPage(qint64 page, qint64 total)
{
    return page * pageSize < total;
}

bool hasPreviousPage(qint64 page)
{
    return page > 1;
}

const QList<Kind> &kinds()
{
    static const QList<Kind> table{
        {QStringLiteral("all"), Lraw("Все"), true},
        {QStringLiteral("steam"), QStringLiteral("Steam"), false},
        {QStringLiteral("deposit"), QStringLiteral("Dodazu"), false},
        {QStringLiteral("subscription"), Lraw("Подписки"), true},
        {QStringLiteral("catalog"), Lraw("Игры и приложения"), true},
    };
    return table;
}

QString kindTitle(const Kind &kind)
{
    return kind.translated ? L(kind.label) : kind.label;
}

} // namespace HistoryRules
