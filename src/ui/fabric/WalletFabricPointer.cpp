/*
 * Packs a pointer position into one 64-bit atomic that one thread can write while others read it,
 * and gives the tracker object its shared cell.
 */
#include "ui/fabric/WalletFabricPointer.h"

#include "ui/fabric/FabricField.h"

#include <cstring>

static_assert(std::atomic<quint64>::is_always_lock_free);

namespace {
quint64 pack(QPointF p)
{
    // Narrowing to float makes both coordinates fit into 64 bits.
    const float xy[2] = {float(p.x()), float(p.y())};
    quint64 bits;
    std::memcpy(&bits, xy, sizeof bits);
    return bits;
}

QPointF unpack(quint64 bits)
{
    float xy[2];
    std::memcpy(xy, &bits, sizeof xy);
    return {xy[0], xy[1]};
}
} // namespace

FabricPointerCell::FabricPointerCell()
    : m_packed(pack(FabricField::parkedPointer()))
{
}

void FabricPointerCell::store(QPointF p)
{
    // Relaxed order is enough because no other data is published along with the position.
    m_packed.store(pack(p), std::memory_order_relaxed);
}

QPointF FabricPointerCell::load() const
{
    return unpack(m_packed.load(std::memory_order_relaxed));
}

WalletFabricPointer::WalletFabricPointer(QObject *parent)
    : QObject(parent)
    , m_cell(std::make_shared<FabricPointerCell>())
{
}

void WalletFabricPointer::park()
{
    m_cell->store(FabricField::parkedPointer());
}
