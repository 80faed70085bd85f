/*
 * Keeps the position in the guided tour and remembers per user that it was closed. begin() stores
 * the owner and the section to return to, advance() moves and asks for the new step's section, and
 * close() saves the mark and asks for the stored section. An index of -1 means that no step is
 * current.
 */
#include "ui/tour/WalletTour.h"

#include "platform/UserDefaults.h"

#include <QCryptographicHash>

#include <algorithm>

WalletTour::WalletTour(QObject *parent)
    : WalletTour(UserDefaults::standard(), parent)
{
}

WalletTour::WalletTour(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

QString WalletTour::key(const QString &uid)
{
    // The stored key holds a SHA-256 digest in hex instead of the uid itself. Changing the prefix
    // or the hash would lose the marks already saved.
    const QByteArray digest = QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("wallet.tour.v1.") + QString::fromLatin1(digest.toHex());
}

int WalletTour::stepCount() const
{
    return int(WalletTourStep::all().size());
}

std::optional<WalletTourStep> WalletTour::step() const
{
    if (m_index < 0 || m_index >= stepCount())
        return std::nullopt;
    return WalletTourStep::all().at(m_index);
}

QString WalletTour::target() const
{
    const auto s = step();
    return s ? s->target : QString();
}

std::optional<Section> WalletTour::section() const
{
    const auto s = step();
    return s ? std::optional(s->section) : std::nullopt;
}

int WalletTour::sectionValue() const
{
    const auto s = section();
    return s ? int(*s) : -1;
}

bool WalletTour::isDone(const QString &uid) const
{
    return m_defaults.boolean(key(uid));
}

void WalletTour::begin(const QString &uid, int section)
{
    if (section < int(Section::home) || section > int(Section::notifications))
        section = int(Section::home);
    begin(uid, Section(section));
}

void WalletTour::begin(const QString &uid, Section section)
{
    m_owner = uid;
    m_offered.insert(uid);
    m_original = section;
    m_index = 0;
    // Emitted directly because setIndex() is silent when the index is already 0, and a restart
    // must be announced too.
    Q_EMIT indexChanged();
}

void WalletTour::move(int count)
{
    if (m_index < 0)
        return;
    // Stops at both ends: with 13 steps, index 12 plus 1 stays 12. The signal is sent even then.
    m_index = std::clamp(m_index + count, 0, stepCount() - 1);
    Q_EMIT indexChanged();
}

void WalletTour::advance(int count)
{
    // The move comes first, since showStepSection() reads the new index.
    move(count);
    showStepSection();
}

void WalletTour::close()
{
    if (!m_owner.isEmpty())
        m_defaults.setValue(key(m_owner), true);
    setIndex(-1);
    Q_EMIT sectionRequested(int(m_original));
}

void WalletTour::stop()
{
    // Unlike close(), this saves no mark and requests no section.
    setIndex(-1);
}

void WalletTour::dropOwner()
{
    setIndex(-1);
    m_owner.clear();
}

void WalletTour::showStepSection()
{
    if (const auto s = step())
        Q_EMIT sectionRequested(int(s->section));
}

void WalletTour::setIndex(int index)
{
    if (index < -1 || index >= stepCount())
        index = -1;
    if (m_index == index)
        return;
    m_index = index;
    Q_EMIT indexChanged();
}
