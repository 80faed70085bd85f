/*
 * Turns a list of product groups into a flat list model for QML, answering each role from the
 * group or from its first variant. setGroups() swaps the whole list inside a model reset, while
 * relabel() keeps the rows and announces only new detail lines. No detail text is stored: detail()
 * works it out at each read with the current locale. Groups need at least one variant, since
 * data() takes the front one before looking at the role.
 */
#include "features/catalogue/CatalogueProductModel.h"
#include "localization/WalletStrings.h"
#include "model/WalletFormat.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"

CatalogueProductModel::CatalogueProductModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void CatalogueProductModel::setGroups(QList<CatalogueProductGroup> groups)
{
    // Compared before the move, while both sizes are still known; 5 groups replaced by 5 others
    // reset the rows without countChanged.
    const bool counted = groups.size() != m_groups.size();
    beginResetModel();
    m_groups = std::move(groups);
    endResetModel();
    if (counted)
        Q_EMIT countChanged();
}

void CatalogueProductModel::relabel()
{
    if (!m_groups.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_groups.size()) - 1), {DetailRole});
}

QString CatalogueProductModel::detail(const CatalogueProductGroup &group, const QString &localeIdentifier)
{
    const CatalogueItem &first = group.variants.front();
    // One variant gives its region's name; three give the text with {0} filled by the count 3.
    // Empty parts are left out below, so the separator appears only between two texts.
    const QString region = group.variants.size() == 1 ? CataloguePresentation::region(first.region, localeIdentifier)
                                                      : L("Регионы: {0}", WalletFormat::count(group.variants.size()));
    QStringList parts;
    if (first.platform && !first.platform->isEmpty())
        parts.append(WalletStrings::isolated(*first.platform, WalletLanguages::current()));
    if (!region.isEmpty())
        parts.append(region);
    return parts.join(QStringLiteral(" \u00B7 "));
}

int CatalogueProductModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant CatalogueProductModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const CatalogueProductGroup &group = m_groups.at(index.row());
    const CatalogueItem &first = group.variants.front();
    switch (role) {
    case NameRole:
        return group.name;
    case HelpRole:
    case CoverNameRole:
        return first.name;
    case DetailRole:
        return detail(group, WalletLocalization::instance().localeIdentifier());
    case CoverRole:
        return first.cover.value_or(QString());
    case GroupIdRole:
        return group.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogueProductModel::roleNames() const
{
    return {{NameRole, "name"},   {HelpRole, "help"},          {DetailRole, "detail"},
            {CoverRole, "cover"}, {CoverNameRole, "coverName"}, {GroupIdRole, "groupId"}};
}
