// Money rules the purchase areas share, and the shapes of what customers
// type that go with them.
#include "WalletState.h"

#include <regex>

namespace dbl {

bool plausibleEmail(const std::string &text)
{
    static const std::regex shape("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$");
    return text.size() <= 254 && std::regex_match(text, shape);
}

} // namespace dbl
