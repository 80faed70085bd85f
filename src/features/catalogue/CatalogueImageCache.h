#pragma once

#include "features/catalogue/CatalogueImageDecoder.h"

#include <QHash>
#include <QString>

#include <list>
#include <memory>

// The decoded covers kept in memory, bounded by their total cost and their
// number; the least recently used go first. Main thread only.
class CatalogueImageCache
{
public:
    static constexpr qint64 defaultCostLimit = 64 * 1024 * 1024;
    static constexpr int defaultCountLimit = 160;

    explicit CatalogueImageCache(qint64 costLimit = defaultCostLimit, int countLimit = defaultCountLimit)
        : m_costLimit(costLimit)
        , m_countLimit(countLimit)
    {
    }

    // The entry, now the most recently used; nullptr when none.
    std::shared_ptr<const CatalogueDecodedImage> find(const QString &key);
    // Keeps the image under key (replacing what was there) and evicts until
    // both limits hold. An image dearer than the whole limit is not kept.
    void insert(const QString &key, std::shared_ptr<const CatalogueDecodedImage> image);
    void clear();

    int count() const { return int(m_entries.size()); }
    qint64 cost() const { return m_cost; }
    bool contains(const QString &key) const { return m_entries.contains(key); }

private:
    struct Entry
    {
        std::shared_ptr<const CatalogueDecodedImage> image;
        qint64 cost = 0;
        std::list<QString>::iterator use;
    };
    void remove(const QString &key);

    qint64 m_costLimit;
    int m_countLimit;
    qint64 m_cost = 0;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_uses; // most recent at the front
};
