#pragma once

#include "model/Json.h"

#include <optional>

// Whether a fresh record differs from the one on show: both are written as
// sorted-key JSON and the bytes compared; a value that cannot be written
// counts as different.
namespace WalletViewUpdates {

template<typename R>
bool differs(const R &fresh, const R &shown)
{
    try {
        return Json::write(QJsonValue(fresh.toJson())) != Json::write(QJsonValue(shown.toJson()));
    } catch (...) {
        return true;
    }
}

template<typename R>
bool differs(const std::optional<R> &fresh, const std::optional<R> &shown)
{
    if (fresh.has_value() != shown.has_value())
        return true;
    return fresh && differs(*fresh, *shown);
}

} // namespace WalletViewUpdates
