// Display rates of the central bank: GET /v1/display-rates?v=2.
// Seed "displayRates" replaces the answer's members (e.g. a stale "fetched").
#include "Double.h"

#include <ctime>

namespace dbl {

namespace {
json g_override = json::object();

std::string dayOf(double seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}
} // namespace

void registerRatesRoutes(Router &router, State &state)
{
    state.onReset([] { g_override = json::object(); });
    state.onSeed("displayRates", [](const json &members) { g_override = members; });

    router.add("GET", "/v1/display-rates", Access::Bearer, [&state](Call &call, Response &res) {
        if (call.query["v"] != "2")
            throw HttpError{400, "Неверный запрос", "bad_request"};
        // Fetched an hour ago, for today; roubles per unit, as decimal text.
        const double fetched = state.now() - 3600;
        json rates{{"base", "RUB"},
                   {"source", "CBR"},
                   {"date", dayOf(fetched)},
                   {"fetched", fetched},
                   {"rates", {{"RUB", "1"}, {"USD", "92.5012"}, {"CNY", "12.7265"}, {"AED", "25.1872"}, {"KZT", "0.18345"}, {"UAH", "2.2351"}}}};
        for (const auto &[key, value] : g_override.items())
            rates[key] = value;
        sendJson(res, 200, rates);
    });
}

} // namespace dbl
