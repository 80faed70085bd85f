// What the double sells of each catalogue item: the answer of
// POST /v1/catalogue/offers, made up the same way every time from the item.
// Each variant has 4 to 14 offers in its region's currency (a GLOBAL card
// also in US dollars and pounds), about one in ten unavailable and a few
// without a price; prices are the nominal at a fixed rate plus a 3 % fee.
// Recipient inputs by family (a player id for top-ups, a Telegram name for
// Stars and Premium, a profile link for Steam gifts). A few products cannot
// be ordered online: Telegram Premium is handed over by transfer, Discord
// Nitro through a chat, NordVPN needs secure input. The Steam Gift Card of
// region GLOBAL and every fifth game key may only be activated in some
// countries, listed with lower-case codes as the provider sends them.
#include "CatalogueCovers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace dbl {

namespace {

uint64_t offerHash(const std::string &text)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ULL;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 32);
}

struct OfferCurrency {
    const char *code;
    long long kopecks; // one unit in kopecks
    long long step;    // the smallest nominal
};

OfferCurrency currencyOfRegion(const std::string &region)
{
    static const std::map<std::string, OfferCurrency> table{
        {"US", {"USD", 9000, 5}},    {"TR", {"TRY", 280, 50}},    {"KZ", {"KZT", 19, 2000}},
        {"AE", {"AED", 2450, 25}},   {"BR", {"BRL", 1650, 20}},   {"IN", {"INR", 108, 250}},
        {"PL", {"PLN", 2300, 20}},   {"GB", {"GBP", 11500, 5}},   {"DE", {"EUR", 9800, 5}},
        {"FR", {"EUR", 9800, 5}},    {"SA", {"SAR", 2400, 25}},   {"JP", {"JPY", 60, 1000}},
        {"CA", {"CAD", 6600, 10}},   {"AU", {"AUD", 5900, 10}},   {"MX", {"MXN", 450, 100}},
        {"AR", {"ARS", 9, 5000}},    {"RU", {"RUB", 100, 500}},   {"ID", {"IDR", 1, 50000}},
        {"PH", {"PHP", 160, 250}},   {"EU-1", {"EUR", 9800, 5}},  {"LATAM", {"USD", 9000, 5}},
        {"UA", {"UAH", 220, 100}},
    };
    const auto it = table.find(region);
    return it == table.end() ? OfferCurrency{"USD", 9000, 5} : it->second;
}

const long long nominalSteps[] = {1, 2, 3, 4, 5, 6, 8, 10, 15, 20, 25, 30, 40, 50};

json offerRecord(const std::string &id, const std::string &name, const std::string &region, long long amount,
                 long long quantityMax, bool available, bool priced, const std::string &note, int deliveryMinutes)
{
    json offer{{"id", id},
               {"name", name},
               {"region", region},
               {"quantityMin", 1},
               {"quantityMax", quantityMax},
               {"available", available},
               {"note", note},
               {"deliveryMinutes", deliveryMinutes}};
    if (priced) {
        const long long fee = (amount * 3 + 50) / 100;
        offer["price"] = json{{"amount", amount}, {"fee", fee}, {"total", amount + fee}};
    } else {
        offer["price"] = nullptr;
    }
    return offer;
}

// "<nominal> <what>" offers for a family without currency nominals.
struct UnitOffers {
    const char *unit;
    long long first;
    long long kopecksEach;
};

UnitOffers unitOffersOf(const std::string &family, const std::string &category)
{
    if (family == "stars")
        return {"Stars", 50, 180};
    if (family == "premium")
        return {"мес.", 1, 39900};
    if (family == "gifts")
        return {"копия", 1, 0};
    if (category.rfind("mlbb", 0) == 0 || category.rfind("freefire", 0) == 0)
        return {"Diamonds", 50, 1400};
    if (category.rfind("pubgm", 0) == 0)
        return {"UC", 60, 1500};
    return {"кристаллов", 60, 1600};
}

json offersOf(const std::string &family, const json &item)
{
    const std::string category = item.at("id");
    const std::string region = item.at("region");
    const uint64_t h = offerHash(family + "/" + category);
    const int count = 4 + int(h % 11);
    const long long quantityMax = family == "cards" ? 10 : family == "keys" ? 5 : 1;
    json offers = json::array();
    for (int k = 0; k < count; ++k) {
        const std::string id = category + "-o" + std::to_string(k + 1);
        const uint64_t r = offerHash(id);
        // The first offer is always on sale with a price.
        const bool available = k == 0 || r % 10 != 3;
        const bool priced = k == 0 || r % 9 != 5;
        const long long step = nominalSteps[k % std::size(nominalSteps)] * (1 + k / int(std::size(nominalSteps)));
        if (family == "cards") {
            std::string offerRegion = region;
            if (region == "GLOBAL")
                offerRegion = k % 3 == 1 ? "US" : k % 3 == 2 ? "GB" : "GLOBAL";
            const OfferCurrency currency = currencyOfRegion(offerRegion == "GLOBAL" ? "US" : offerRegion);
            const long long nominal = currency.step * step;
            offers.push_back(offerRecord(id, std::to_string(nominal) + " " + currency.code, offerRegion,
                                         nominal * currency.kopecks, quantityMax, available, priced, "", 1));
        } else if (family == "keys") {
            static const char *const editions[] = {"Standard Edition", "Deluxe Edition", "Gold Edition",
                                                   "Ultimate Edition", "Season Pass", "Complete Edition"};
            const std::string name = std::string(editions[k % std::size(editions)])
                + (k >= int(std::size(editions)) ? " " + std::to_string(1 + k / int(std::size(editions))) : "");
            const long long amount = 99000 + 65000LL * k;
            offers.push_back(offerRecord(id, name, region, amount, quantityMax, available, priced,
                                         k % 4 == 1 ? "Ключ активируется только в регионе аккаунта." : "", 5));
        } else {
            const UnitOffers units = unitOffersOf(family, category);
            const long long nominal = units.first * step;
            const long long each = units.kopecksEach > 0 ? units.kopecksEach : 45000 + 10000LL * k;
            const std::string name = family == "gifts" ? std::string(item.at("name")) + (k ? " · " + std::to_string(k + 1) + " копии" : "")
                                                       : std::to_string(nominal) + " " + units.unit;
            offers.push_back(offerRecord(id, name, region, family == "gifts" ? each * (k + 1) : nominal * each, quantityMax,
                                         available, priced, "", family == "topups" ? 15 : 5));
        }
    }
    return offers;
}

json fieldsOf(const std::string &family, const std::string &category)
{
    json fields = json::array();
    auto field = [&](const char *id, const char *name, bool sensitive) {
        fields.push_back(json{{"id", id}, {"name", name}, {"sensitive", sensitive}});
    };
    if (family == "topups") {
        field("player", "ID игрока", false);
        if (category.rfind("mlbb", 0) == 0)
            field("server", "Сервер", false);
    } else if (family == "stars" || family == "premium") {
        field("username", "Имя пользователя Telegram", false);
    } else if (family == "gifts") {
        field("profile", "Ссылка на профиль Steam", false);
    }
    return fields;
}

bool restricted(const std::string &family, const std::string &category)
{
    if (category == "steam-card-global")
        return true;
    if (family == "keys" && category.rfind("key-", 0) == 0) {
        const int n = std::atoi(category.c_str() + 4);
        return n % 5 == 0;
    }
    return false;
}

} // namespace

json catalogueDetailsOf(const std::string &family, const json &item)
{
    const std::string category = item.at("id");
    json details{{"family", family},
                 {"category", category},
                 {"name", item.at("name")},
                 {"note", item.value("note", std::string())},
                 {"fields", fieldsOf(family, category)},
                 {"offers", offersOf(family, item)},
                 {"requiresSecureInput", category.rfind("nordvpn", 0) == 0},
                 {"chat", category.rfind("discord-nitro", 0) == 0},
                 {"mode", category == "tg-premium" ? "transfer"
                          : family == "cards" || family == "keys" ? "code"
                                                                  : "topup"}};
    if (restricted(family, category)) {
        details["restrictions"] = json{{"available", json::array({json{{"code", "kz"}, {"name", "Казахстан"}},
                                                                  json{{"code", "am"}, {"name", "Армения"}},
                                                                  json{{"code", "ge"}, {"name", "Грузия"}},
                                                                  json{{"code", "uz"}, {"name", "Узбекистан"}}})}};
    }
    if (family == "topups")
        details["fundingNote"] = "Пополнение выполняется по очереди из резерва поставщика.";
    return details;
}

// Delivered codes look like the provider's: four groups of four.
std::string catalogueCode(const std::string &seed, int n)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    uint64_t h = offerHash(seed + "#" + std::to_string(n));
    std::string code;
    for (int i = 0; i < 16; ++i) {
        if (i && i % 4 == 0)
            code.push_back('-');
        code.push_back(alphabet[h % 32]);
        h = h / 32 ^ offerHash(code);
    }
    return code;
}

} // namespace dbl
