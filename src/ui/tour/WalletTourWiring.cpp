/*
 * Holds the root view's state as bound properties and turns changes into calls on the tour. Each
 * setter ignores an unchanged value and emits its signal before acting. Until appear() sets
 * m_appeared, setters only store, so the order in which bindings arrive does not matter.
 */
#include "ui/tour/WalletTourWiring.h"

#include "ui/tour/WalletTour.h"

WalletTourWiring::WalletTourWiring(QObject *parent)
    : QObject(parent)
{
}

void WalletTourWiring::setTour(WalletTour *tour)
{
    if (m_tour == tour)
        return;
    m_tour = tour;
    Q_EMIT tourChanged();
}

void WalletTourWiring::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged();
    // Runs when ready turns false too: nothing begins then, but a current step's page is still
    // requested.
    if (m_appeared)
        readinessRule();
}

void WalletTourWiring::setUserId(const QString &userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
    if (m_appeared && m_tour && userId != m_tour->owner())
        m_tour->dropOwner();
}

void WalletTourWiring::setSectionValue(int section)
{
    // Other ints are ignored and the last section stays. The check relies on home and
    // notifications being the lowest and highest values of Section.
    if (section >= int(Section::home) && section <= int(Section::notifications))
        setSection(Section(section));
}

void WalletTourWiring::setSection(Section section)
{
    if (m_section == section)
        return;
    m_section = section;
    Q_EMIT sectionChanged();
}

void WalletTourWiring::setNeedsRunConfirmation(bool needs)
{
    if (m_needsRunConfirmation == needs)
        return;
    m_needsRunConfirmation = needs;
    Q_EMIT needsRunConfirmationChanged();
    if (m_appeared && needs && m_tour)
        m_tour->stop();
}

void WalletTourWiring::setHasModal(bool hasModal)
{
    if (m_hasModal == hasModal)
        return;
    m_hasModal = hasModal;
    Q_EMIT hasModalChanged();
    if (m_appeared && hasModal && m_tour)
        m_tour->stop();
}

void WalletTourWiring::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    readinessRule();
}

void WalletTourWiring::readinessRule()
{
    if (!m_tour)
        return;
    if (m_ready && !m_userId.isEmpty() && !m_tour->running() && !m_tour->wasOffered(m_userId)
        && !m_tour->isDone(m_userId))
        m_tour->begin(m_userId, m_section);
    // Needed after begin(), which changes no page itself; a tour already running gets its page
    // requested again.
    m_tour->showStepSection();
}
