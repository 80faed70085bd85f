/*
 * Works out a button's scale, brightness, opacity and animation time from its size, style and
 * state. The static functions hold the formulas, and the getters call them with the stored
 * members, so no result is cached. A setter that changes its value emits the shared changed()
 * signal, which makes bindings read the results again.
 */
#include "ui/kit/ButtonResponse.h"

#include "platform/Motion.h"

#include <algorithm>

// The setting is read once here; later changes arrive only through setReduceMotion().
ButtonResponse::ButtonResponse(QObject *parent)
    : QObject(parent)
    , m_reduceMotion(Motion::instance().reduceMotion())
{
}

qreal ButtonResponse::hoverFactor(qreal extent)
{
    // An extent of 400 gives 1.01, while 200 would give 1.02 and is capped at 1.015. The inner
    // maximum prevents a division by zero.
    return std::min(1.0 + 4.0 / std::max(extent, 1.0), 1.015);
}

QSizeF ButtonResponse::scale(QSizeF size, bool enabled, bool hovered, bool pressed, bool reduceMotion)
{
    // The order of the tests sets the priority: disabled beats pressed, and pressed beats hovered.
    if (reduceMotion || !enabled)
        return {1.0, 1.0};
    if (pressed)
        return {0.97, 0.97};
    if (hovered)
        return {hoverFactor(size.width()), hoverFactor(size.height())};
    return {1.0, 1.0};
}

qreal ButtonResponse::brightness(bool enabled, bool hovered)
{
    return enabled && hovered ? 0.055 : 0.0;
}

qreal ButtonResponse::opacity(Style style, bool enabled, bool pressed)
{
    if (!enabled)
        return 0.4;
    if (!pressed)
        return 1.0;
    switch (style) {
    case Primary:
        return 0.75;
    case Secondary:
        return 0.7;
    case Plain:
        return 0.68;
    }
    // Reached only with a value outside the enum.
    return 1.0;
}

qreal ButtonResponse::xScale() const
{
    return scale({m_width, m_height}, m_enabled, m_hovered, m_pressed, m_reduceMotion).width();
}

qreal ButtonResponse::yScale() const
{
    return scale({m_width, m_height}, m_enabled, m_hovered, m_pressed, m_reduceMotion).height();
}

int ButtonResponse::animationMs() const
{
    if (m_reduceMotion)
        return 0;
    return m_pressChange ? pressAnimationMs : hoverAnimationMs;
}

void ButtonResponse::setStyle(Style style)
{
    if (m_style == style)
        return;
    m_style = style;
    Q_EMIT changed();
}

void ButtonResponse::setWidth(qreal width)
{
    if (m_width == width)
        return;
    m_width = width;
    Q_EMIT changed();
}

void ButtonResponse::setHeight(qreal height)
{
    if (m_height == height)
        return;
    m_height = height;
    Q_EMIT changed();
}

void ButtonResponse::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT changed();
}

void ButtonResponse::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Set before the signal, so that animationMs() already matches this change. Leaving the button
    // counts as a hover change too.
    m_pressChange = false;
    Q_EMIT changed();
}

void ButtonResponse::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    // A release also takes the press timing; changes of size, style or enabled state leave the
    // flag alone.
    m_pressChange = true;
    Q_EMIT changed();
}

void ButtonResponse::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    Q_EMIT changed();
}
