/*
 * Runs a single-shot timer while the pointer rests and raises due when it fires; ending the rest
 * stops the timer and drops due before restingChanged goes out, so its listeners find both values
 * settled.
 */
#include "ui/kit/PointerRest.h"

PointerRest::PointerRest(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { setDue(true); });
}

void PointerRest::setResting(bool resting)
{
    if (m_resting == resting)
        return;
    m_resting = resting;
    if (resting) {
        m_timer.start();
    } else {
        m_timer.stop();
        setDue(false);
    }
    Q_EMIT restingChanged();
}

void PointerRest::setInterval(int ms)
{
    if (m_timer.interval() == ms)
        return;
    m_timer.setInterval(ms);
    Q_EMIT intervalChanged();
}

void PointerRest::setDue(bool due)
{
    if (m_due == due)
        return;
    m_due = due;
    Q_EMIT dueChanged();
}
