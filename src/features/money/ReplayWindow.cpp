#include "features/money/ReplayWindow.h"

#include <algorithm>

namespace ReplayWindow {

bool open(double at, std::optional<double> seen, double now)
{
    const double latest = std::max(at, seen.value_or(at));
    if (now + slack < latest)
        return false;
    return now - at < length - slack;
}

std::optional<double> touched(std::optional<double> seen, double now)
{
    // A clock behind the seen time leaves it too (now - *seen is negative).
    if (seen && now - *seen < seenStep)
        return std::nullopt;
    return now;
}

} // namespace ReplayWindow
