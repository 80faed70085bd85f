/*
 * Keeps decoded covers in a hash for look-up and a list for order of use, changing both and the
 * running cost together, so that an entry is in both or in neither.
 */
#include "features/catalogue/CatalogueImageCache.h"

std::shared_ptr<const CatalogueDecodedImage> CatalogueImageCache::find(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    // Relinks the node without copying it, so the iterator stored in the entry stays valid.
    m_uses.splice(m_uses.begin(), m_uses, found->use);
    return found->image;
}

void CatalogueImageCache::insert(const QString &key, std::shared_ptr<const CatalogueDecodedImage> image)
{
    remove(key);
    if (!image)
        return;
    const qint64 cost = image->cost();
    if (cost > m_costLimit)
        return;
    m_uses.push_front(key);
    m_entries.insert(key, Entry{std::move(image), cost, m_uses.begin()});
    m_cost += cost;
    while (!m_uses.empty() && (m_cost > m_costLimit || int(m_entries.size()) > m_countLimit))
        remove(m_uses.back());
}

void CatalogueImageCache::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_cost = 0;
}

void CatalogueImageCache::remove(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    m_cost -= found->cost;
    // From the eviction loop, key is this node's own string, so it must not be read after this
    // line.
    m_uses.erase(found->use);
    m_entries.erase(found);
}
