#pragma once

#include "features/catalogue/CataloguePresentation.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The product cards of the catalogue grid, one row per product group, with
// the texts a card shows worked out here.
class CatalogueProductModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the group's name, shown as it stands
        HelpRole,                    // the first variant's own name (hover help)
        DetailRole,                  // "platform · region", or "Регионы: {0}"
        CoverRole,                   // the first variant's cover path, or ""
        CoverNameRole,               // the first variant's name, for the placeholder
        GroupIdRole,
    };

    explicit CatalogueProductModel(QObject *parent = nullptr);

    void setGroups(QList<CatalogueProductGroup> groups);
    const QList<CatalogueProductGroup> &groups() const { return m_groups; }
    // Region names follow the interface language: redraws every row.
    void relabel();
    int count() const { return int(m_groups.size()); }

    // The detail line of a group in the locale (an ICU identifier).
    static QString detail(const CatalogueProductGroup &group, const QString &localeIdentifier);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<CatalogueProductGroup> m_groups;
};
