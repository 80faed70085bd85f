// The catalogue:
//   POST /v1/catalogue/items {"family", "search", "playstation"}
//        → {"items": [...], "providerTotal", "limited"}
//   POST /v1/catalogue/offers {"family", "category"} → the product's details
//        (catalogue_offers.cpp); quote, order and delivery are in
//        catalogue_purchase.cpp
//   GET  /catalogue-covers/<64 hex>.<png|jpg|jpeg|webp>?v=20261105-media
//        (public: no token, no run id; cached for a year)
// Test controls:
//   seed {"catalogue": {"faultCovers": true}}: the catalogue's own cards
//        start with one item per fault cover (see CatalogueCovers.h);
//   seed {"catalogue": {"families": {"keys": [items...]}}}: a family's list
//        replaced (the PlayStation page keeps its own);
//   seed {"catalogue": {"details": {"<category>": {details...}}}}: the
//        offers answer for a category replaced (its "family" must match);
//   GET  /__double/catalogue/covers → {"<kind>": "<cover path>"} of the
//        fault covers;
//   GET  /__double/catalogue/items?family=F[&playstation=1] → {"items"} as
//        the items answer gives them (no account needed).
#include "CatalogueCovers.h"

#include <algorithm>
#include <regex>

namespace dbl {

namespace {

struct CatalogueSettings {
    bool faultCovers = false;
    std::map<std::string, std::vector<json>> families;
    std::map<std::string, json> details; // by category
};

CatalogueSettings &catalogueSettings()
{
    static CatalogueSettings values;
    return values;
}

std::string faultCoverPath(const FaultCoverName &fault)
{
    return "/catalogue-covers/" + fault.hex + "." + fault.extension;
}

std::vector<json> faultCoverItems()
{
    std::vector<json> items;
    for (const FaultCoverName &fault : faultCovers()) {
        if (fault.kind == FaultCover::RedirectTarget)
            continue; // reached only through the redirect
        items.push_back(json{{"id", std::string("fault-") + fault.name},
                             {"name", std::string("Cover ") + fault.name},
                             {"region", "GLOBAL"},
                             {"note", ""},
                             {"cover", faultCoverPath(fault)}});
    }
    return items;
}

std::vector<json> catalogueItemsOf(const std::string &family, bool playstation)
{
    const CatalogueSettings &s = catalogueSettings();
    const bool ownCards = !(playstation && family == "cards");
    if (ownCards) {
        if (const auto it = s.families.find(family); it != s.families.end())
            return it->second;
    }
    std::vector<json> items = catalogueItems(family, playstation);
    if (ownCards && family == "cards" && s.faultCovers) {
        std::vector<json> faults = faultCoverItems();
        items.insert(items.begin(), faults.begin(), faults.end());
    }
    return items;
}

} // namespace

std::optional<json> catalogueDetailsFor(const std::string &family, const std::string &category)
{
    const auto &families = catalogueFamilies();
    if (std::find(families.begin(), families.end(), family) == families.end())
        return std::nullopt;
    const CatalogueSettings &s = catalogueSettings();
    if (const auto it = s.details.find(category); it != s.details.end())
        return it->second.value("family", std::string()) == family ? std::optional<json>(it->second) : std::nullopt;
    std::vector<json> items = catalogueItemsOf(family, false);
    if (family == "cards") {
        const std::vector<json> &playstation = catalogueItemsOf(family, true);
        items.insert(items.end(), playstation.begin(), playstation.end());
    }
    // Any Steam App ID found by a search can be gifted.
    if (family == "gifts" && category.rfind("app-", 0) == 0)
        items = searchCatalogue({}, family, category.substr(4));
    for (const json &item : items) {
        if (item.at("id") == category)
            return catalogueDetailsOf(family, item);
    }
    return std::nullopt;
}

void registerCatalogueRoutes(Router &router, State &state)
{
    state.onReset([] { catalogueSettings() = CatalogueSettings(); });
    state.onSeed("catalogue", [](const json &spec) {
        CatalogueSettings &s = catalogueSettings();
        if (spec.contains("faultCovers"))
            s.faultCovers = spec.at("faultCovers").get<bool>();
        if (spec.contains("families")) {
            for (const auto &[family, items] : spec.at("families").items())
                s.families[family] = items.get<std::vector<json>>();
        }
        if (spec.contains("details")) {
            for (const auto &[category, details] : spec.at("details").items())
                s.details[category] = details;
        }
    });

    router.add("POST", "/v1/catalogue/offers", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        // Exactly the two members, both texts.
        if (body.size() != 2)
            throw HttpError{400, "Неверный запрос", "bad_request"};
        const std::string family = call.text(body, "family");
        const std::string category = call.text(body, "category");
        const std::optional<json> details = catalogueDetailsFor(family, category);
        if (!details)
            throw HttpError{404, "Товар не найден. Обновите каталог.", "catalogue_not_found"};
        sendJson(res, 200, *details);
    });
    registerCataloguePurchaseRoutes(router, state);

    router.add("POST", "/v1/catalogue/items", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        // Exactly the three members, each of its type.
        if (body.size() != 3)
            throw HttpError{400, "Неверный запрос", "bad_request"};
        const std::string family = call.text(body, "family");
        const std::string search = call.text(body, "search");
        const bool playstation = call.flag(body, "playstation");
        const auto &families = catalogueFamilies();
        if (std::find(families.begin(), families.end(), family) == families.end())
            throw HttpError{422, "Каталог временно недоступен. Деньги не списаны.", "catalogue_unknown_family"};
        const std::vector<json> all = catalogueItemsOf(family, playstation);
        const std::vector<json> found = searchCatalogue(all, family, search);
        sendJson(res, 200, json{{"items", found}, {"providerTotal", all.size()}, {"limited", false}});
    });

    router.add("GET", "/catalogue-covers/{file}", Access::Unscoped, [](Call &call, Response &res) {
        static const std::regex name("^([0-9a-f]{64})\\.(png|jpg|jpeg|webp)$");
        std::smatch match;
        const std::string &file = call.params.at("file");
        const auto version = call.query.find("v");
        const bool versioned = call.query.size() == 1 && version != call.query.end() && version->second == "20261105-media";
        if (!versioned || !std::regex_match(file, match, name) || !answerCover(match[1], match[2], res))
            throw HttpError{404, "Не найдено", "not_found"};
    });

    router.control("GET", "/__double/catalogue/items", [](Call &call, Response &res) {
        const auto family = call.query.find("family");
        const auto &families = catalogueFamilies();
        if (family == call.query.end() || std::find(families.begin(), families.end(), family->second) == families.end())
            throw HttpError{400, "unknown family", "bad_request"};
        const auto playstation = call.query.find("playstation");
        sendJson(res, 200, json{{"items", catalogueItemsOf(family->second, playstation != call.query.end() && playstation->second == "1")}});
    });

    router.control("GET", "/__double/catalogue/covers", [](Call &, Response &res) {
        json out = json::object();
        for (const FaultCoverName &fault : faultCovers())
            out[fault.name] = faultCoverPath(fault);
        sendJson(res, 200, out);
    });
}

} // namespace dbl
