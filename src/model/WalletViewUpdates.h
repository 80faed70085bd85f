#pragma once

#include "model/Json.h"

#include <concepts>
#include <optional>

// Whether a fresh record differs from the one on show: both are written as
// sorted-key JSON and the bytes compared; a value that cannot be written
// counts as different.
namespace WalletViewUpdates {

template<typename R>
bool differs(const R &fresh, const R &shown)
{
    // Records compare member by member (defaulted ==), and members that
    // compare equal write the same text: texts and integers exactly, finite
    // times by their shortest form (0 and -0 both as "0"). So equal records
    // are known to write equal bytes without writing them; only records that
    // may differ pay for the two writes. The poll compares its whole state
    // on every tick, and it is nearly always unchanged.
    if constexpr (std::equality_comparable<R>) {
        if (fresh == shown)
            return false;
    }
    try {
        // Compared member by member, writing only what is not equal (the
        // same answer as comparing Json::write(toJson()) of both).
        return !Json::sameText(fresh, shown);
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
