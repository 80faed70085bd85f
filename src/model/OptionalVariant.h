#pragma once

#include <QVariant>
#include <optional>

// An optional record field as QML sees it: the value, or undefined.
template<typename T>
QVariant optionalVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}
