#include "store/WalletRunContext.h"

#include <sys/random.h>

#include <array>

std::optional<WalletRunContext> WalletRunContext::make(const RandomSource &source)
{
    std::array<unsigned char, 32> bytes{};
    if (!source(bytes.data(), bytes.size()))
        return std::nullopt;
    static const char hex[] = "0123456789abcdef";
    QString id;
    id.reserve(64);
    for (const unsigned char byte : bytes) {
        id.append(QLatin1Char(hex[byte >> 4]));
        id.append(QLatin1Char(hex[byte & 0xF]));
    }
    return WalletRunContext{id};
}

bool WalletRunContext::systemRandom(unsigned char *buffer, size_t size)
{
    // Blocks only until the kernel's pool is first initialised; a short read
    // or an error is a failure.
    const ssize_t got = getrandom(buffer, size, 0);
    return got == ssize_t(size);
}

namespace {
std::optional<std::optional<WalletRunContext>> &overriddenContext()
{
    static std::optional<std::optional<WalletRunContext>> value;
    return value;
}
} // namespace

const std::optional<WalletRunContext> &WalletRunContext::current()
{
    if (overriddenContext())
        return *overriddenContext();
    // Made once, safely against two first readers on different threads.
    static const std::optional<WalletRunContext> value = make(&WalletRunContext::systemRandom);
    return value;
}

void WalletRunContext::overrideCurrentForTests(std::optional<std::optional<WalletRunContext>> value)
{
    overriddenContext() = std::move(value);
}
