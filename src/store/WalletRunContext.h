#pragma once

#include <QString>

#include <functional>
#include <optional>

// The run identifier of this launch: 32 bytes of the system's secure random
// source as 64 lowercase hexadecimal digits, made once per process on first
// use and kept only in memory (never stored, shown or logged). Sent as
// "X-Dodazu-Run-ID" to the service base.
struct WalletRunContext {
    QString id;

    // The value of this process, or none when no secure random bytes could
    // be had (not tried again until the next launch).
    static const std::optional<WalletRunContext> &current();

    // Fills a buffer of the given size completely or reports failure.
    using RandomSource = std::function<bool(unsigned char *buffer, size_t size)>;
    // A run context from one call of source for 32 bytes; none on failure.
    static std::optional<WalletRunContext> make(const RandomSource &source);
    // The system's source: getrandom(2), all 32 bytes in one call.
    static bool systemRandom(unsigned char *buffer, size_t size);

    // Tests only: replaces what current() returns (an outer none restores the
    // process value; an inner none plays a failed random source).
    static void overrideCurrentForTests(std::optional<std::optional<WalletRunContext>> value);
};
