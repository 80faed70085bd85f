// The catalogue the double sells, the same for every account: about 60
// gift-card products in some 220 regional items (one product in 8 regions,
// App Store & iTunes, iTunes and Apple cards under one brand, regions such
// as "LATAM" and "EU-1" that stay cards of their own), the PlayStation
// Store cards of the PlayStation page, 25 direct top-ups, 320 game keys,
// 40 Steam gifts, and one product each of Telegram Stars and Premium.
// About one item in ten has no cover and a few carry malformed cover paths.
#include "CatalogueCovers.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>

namespace dbl {

namespace {

// Builds the whole catalogue once, on first use, and serves it by family, by search and by cover
// name. Choices come from fixed tables, positions and hashes of names or ids, never from random
// numbers, so every run gives the same items. One running counter spans all families and decides
// each item's cover, which makes the order of the build calls part of the data: an item inserted
// early shifts the covers of all that follow. Well-formed cover names are collected in a shared
// set while items are built or found, and the cover check reads that set.
uint64_t catalogueMix(uint64_t x)
{
    // The SplitMix64 step. Unsigned arithmetic wraps by definition, and each line can be reversed,
    // so two different inputs never give the same result.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// 64-bit FNV-1a over the bytes. It is written out because std::hash may differ between libraries,
// which would change regions, app ids and covers. Reading unsigned bytes keeps non-ASCII text
// independent of the signedness of char.
uint64_t catalogueHash(const std::string &text)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

std::string upperAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// "<hex>.<ext>" of every well-formed cover path handed out.
std::set<std::string> &servedCoverFiles()
{
    // Filled by coverFor during the build and by searchCatalogue for gifts made up on the fly. A
    // path that is not entered here is unknown to isCatalogueCover.
    static std::set<std::string> files;
    return files;
}

// The cover path of the n-th item of the whole catalogue: mostly a PNG,
// some JPEG and WebP; every tenth none; a few malformed.
std::optional<std::string> coverFor(int n, const std::string &id)
{
    // Comes first and so wins over the malformed case: item 127 meets both conditions and simply
    // has no cover.
    if (n % 10 == 7)
        return std::nullopt;
    const std::string hex = coverHex(id);
    // Items 11, 40, 69 and 98 get the four malformed shapes in turn: upper-case digits, a wrong
    // folder, a wrong extension and a trailing query. None of them is entered in the set of served
    // files.
    if (n % 29 == 11) {
        switch ((n / 29) % 4) {
        case 0: return "/catalogue-covers/" + upperAscii(hex) + ".png";
        case 1: return "/covers/" + hex + ".png";
        case 2: return "/catalogue-covers/" + hex + ".gif";
        default: return "/catalogue-covers/" + hex + ".png?size=2";
        }
    }
    // The tests are ordered: item 43 fits both the first and the third and becomes "jpg". Item 3
    // is "webp", item 4 "jpeg" and item 0 "png".
    const std::string extension = n % 6 == 1 ? "jpg" : n % 6 == 3 ? "webp" : n % 13 == 4 ? "jpeg" : "png";
    servedCoverFiles().insert(hex + "." + extension);
    return "/catalogue-covers/" + hex + "." + extension;
}

// The PlayStation cards are kept apart from the families because they replace the "cards" list on
// request and must not show up in it otherwise.
struct CatalogueData {
    std::map<std::string, std::vector<json>> families;
    std::vector<json> playstation;
};

// Appends to a vector owned by the caller, which must outlive the builder. Builders are cheap and
// short-lived; what they share is the static counter.
class CatalogueBuilder
{
public:
    explicit CatalogueBuilder(std::vector<json> &out) : m_out(out) {}
    void add(const std::string &id, const std::string &name, const std::string &region, const char *platform,
             const std::string &note = std::string())
    {
        // "note" is present even when empty, because searchCatalogue reads it with at(), which
        // throws on a missing member. "platform" and "cover" are left out when there is none.
        json item{{"id", id}, {"name", name}, {"region", region}, {"note", note}};
        if (platform)
            item["platform"] = platform;
        // The counter moves on for items without a cover as well, so it is the item's position in
        // the whole catalogue, starting at 0.
        if (const auto cover = coverFor(counter()++, id))
            item["cover"] = *cover;
        m_out.push_back(std::move(item));
    }
    // One product sold in several regions: "<name> (<region>)" each.
    void regional(const std::string &slug, const std::string &name, const std::vector<std::string> &regions,
                  const char *platform)
    {
        // For "razer" and "EU-1" this gives the id "razer-eu-1" and the name "Razer Gold (EU-1)",
        // while the region keeps its upper case.
        for (const std::string &region : regions)
            add(slug + "-" + lowerAscii(region), name + " (" + region + ")", region, platform);
    }
    // Static, so that numbering goes on from one family to the next and does not restart with each
    // builder.
    static int &counter()
    {
        static int n = 0;
        return n;
    }

private:
    std::vector<json> &m_out;
};

// Hand-picked products come first, followed by a list of brands whose regions are drawn from a
// hash of the name. Renaming such a brand therefore changes its regions as well as its ids.
void buildCards(std::vector<json> &cards)
{
    CatalogueBuilder b(cards);
    b.regional("steam-card", "Steam Gift Card", {"US", "TR", "KZ", "AE", "BR", "IN", "PL", "GLOBAL"}, "Steam");
    b.regional("app-store", "App Store & iTunes", {"US", "TR", "GB", "DE", "AE"}, nullptr);
    b.regional("itunes", "iTunes", {"US", "CA"}, nullptr);
    b.regional("apple-card", "Apple Gift Card", {"US", "AE", "TR"}, nullptr);
    b.regional("airbnb", "Airbnb", {"US", "GB"}, nullptr);
    b.add("google-play-500-rub", "Google Play 500 RUB", "RU", "Android");
    b.add("google-play-1000-rub", "Google Play 1 000 RUB", "RU", "Android");
    b.add("google-play-2500-rub", "Google Play 2 500 RUB", "RU", "Android");
    b.regional("google-play", "Google Play", {"US", "TR", "IN", "GB"}, "Android");
    b.regional("netflix", "Netflix", {"TR", "US", "IN", "BR", "GLOBAL"}, nullptr);
    b.regional("spotify", "Spotify Premium", {"TR", "IN", "BR", "US"}, nullptr);
    b.regional("xbox", "Xbox Gift Card", {"US", "GB", "TR", "BR"}, "Xbox");
    b.regional("eshop", "Nintendo eShop", {"US", "GB", "JP"}, "Nintendo Switch");
    b.regional("razer", "Razer Gold", {"GLOBAL", "LATAM", "EU-1"}, nullptr);
    b.regional("roblox", "Roblox", {"GLOBAL", "US"}, "PC");

    static const char *const names[] = {
        "Amazon Gift Card", "Uber Gift Card", "Twitch Gift Card", "Blizzard Balance", "EA Play",
        "Ubisoft Connect Wallet", "Riot Points", "Valorant Points", "PUBG G-Coin", "Fortnite V-Bucks",
        "Minecraft Minecoins", "Discord Nitro", "Zalando Gift Card", "IKEA Gift Card", "H&M Gift Card",
        "Sephora Gift Card", "Starbucks Card", "Deliveroo Gift Card", "Skype Credit", "Hulu Gift Card",
        "Disney+ Gift Card", "YouTube Premium", "Microsoft Gift Card", "Battle.net Gift Card", "GOG Gift Card",
        "Epic Games Gift Card", "Humble Gift Card", "Rockstar Cash Card", "Garena Shells", "Nexon Game Card",
        "Wargaming Gold", "Square Enix Crystals", "Bethesda Credits", "Paramount+ Gift Card", "Crunchyroll Gift Card",
        "DAZN Gift Card", "Deezer Premium", "Tinder Plus", "Duolingo Plus", "NordVPN",
        "Kaspersky Total Security", "Avast Premium", "Lyca Mobile Top-Up", "Zara Gift Card", "Noon Gift Card",
    };
    static const char *const pool[] = {"US", "TR", "GB", "DE", "FR", "PL", "BR", "IN", "AE", "SA", "KZ",
                                       "JP", "CA", "AU", "MX", "AR", "GLOBAL", "LATAM", "EU-1"};
    static const char *const platforms[] = {nullptr, "PC", nullptr, "Android", "iOS", nullptr, "PC"};
    const int poolSize = int(std::size(pool));
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string name = names[i];
        const uint64_t h = catalogueMix(catalogueHash(name));
        // Gives 1 to 6 regions.
        const int count = 1 + int(h % 6);
        std::vector<std::string> regions;
        // Each k draws again from the pool and repeats are dropped, so no product lists a region
        // twice. The limit of 40 draws ends the loop even if repeats leave fewer regions than
        // wanted.
        for (int k = 0; int(regions.size()) < count && k < 40; ++k) {
            const std::string region = pool[catalogueMix(h + k) % poolSize];
            if (std::find(regions.begin(), regions.end(), region) == regions.end())
                regions.push_back(region);
        }
        std::string slug = lowerAscii(name);
        // Every other character becomes its own hyphen and runs are not merged: "H&M Gift Card"
        // turns into "h-m-gift-card", but "Disney+ Gift Card" into "disney--gift-card".
        std::replace_if(slug.begin(), slug.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        // The platform depends on the position in the list, repeating after seven names; a null
        // entry means no platform.
        b.regional(slug, name, regions, platforms[i % std::size(platforms)]);
    }
}

// Goes to its own list but draws on the same counter, so its covers continue where the cards
// stopped.
void buildPlaystation(std::vector<json> &items)
{
    CatalogueBuilder b(items);
    b.regional("psn", "PlayStation Store", {"TR", "US", "PL", "IN", "AE", "SA", "GB", "DE", "BR", "UA"}, "PlayStation");
    b.regional("ps-plus", "PlayStation Plus Essential", {"TR", "US", "PL"}, "PlayStation");
    b.add("psn-latam", "PlayStation Store (LATAM)", "LATAM", "PlayStation");
    b.add("psn-eu-1", "PlayStation Store (EU-1)", "EU-1", "PlayStation");
}

void buildTopups(std::vector<json> &items)
{
    CatalogueBuilder b(items);
    b.regional("mlbb", "Mobile Legends Diamonds", {"GLOBAL", "ID", "PH", "MY"}, "Android");
    b.regional("pubgm", "PUBG Mobile UC", {"GLOBAL", "TR", "KZ"}, "Android");
    b.regional("genshin", "Genshin Impact Genesis Crystals", {"GLOBAL", "US"}, "PC");
    b.regional("freefire", "Free Fire Diamonds", {"GLOBAL", "BR", "ID"}, "Android");
    b.regional("hsr", "Honkai: Star Rail Oneiric Shards", {"GLOBAL", "US"}, "PC");
    b.regional("codm", "Call of Duty Mobile CP", {"GLOBAL", "US"}, "Android");
    b.add("coc", "Clash of Clans Gems", "GLOBAL", "iOS");
    b.add("brawl", "Brawl Stars Gems", "GLOBAL", "iOS");
    b.add("robux", "Roblox Robux", "GLOBAL", "PC");
    // Added singly because the id carries no region suffix, which regional() would append.
    b.add("lol-rp", "League of Legends RP (EU-1)", "EU-1", "PC");
    b.add("lol-rp-latam", "League of Legends RP (LATAM)", "LATAM", "PC");
    b.add("wot", "World of Tanks Gold", "GLOBAL", "PC");
    b.add("afk", "AFK Arena Diamonds", "GLOBAL", "Android");
}

// Combines 20 first words with 16 second words into 320 names, numbered from "key-000" to
// "key-319".
void buildKeys(std::vector<json> &items)
{
    CatalogueBuilder b(items);
    static const char *const first[] = {"Crimson", "Hollow", "Silent", "Iron", "Starlit", "Frozen", "Broken", "Golden",
                                        "Shadow", "Lost", "Electric", "Ancient", "Neon", "Savage", "Quiet", "Burning",
                                        "Distant", "Hidden", "Last", "Wild"};
    static const char *const second[] = {"Frontier", "Odyssey", "Kingdom", "Harbor", "Protocol", "Legacy", "Horizon",
                                         "Citadel", "Requiem", "Voyage", "Empire", "Descent", "Reckoning", "Orbit",
                                         "Garden", "Tides"};
    static const char *const platforms[] = {"Steam", "Steam", "EA App", "Ubisoft Connect", "Epic Games", "GOG"};
    static const char *const regions[] = {"GLOBAL", "GLOBAL", "GLOBAL", "RU", "TR", "US", "EU-1"};
    int n = 0;
    for (const char *a : first) {
        for (const char *c : second) {
            std::string name = std::string(a) + " " + c;
            // Gives some titles a sequel number from 2 to 4: n = 3 adds 2, n = 10 adds 3 and n =
            // 17 adds 4.
            if (n % 7 == 3)
                name += " " + std::to_string(2 + n % 3);
            char id[24];
            std::snprintf(id, sizeof id, "key-%03d", n);
            // Repeated table entries act as weights: three of seven regions are GLOBAL and two of
            // six platforms are Steam. As 7 and 6 share no factor, the pairs repeat only after 42
            // keys.
            b.add(id, name, regions[n % std::size(regions)], platforms[n % std::size(platforms)]);
            ++n;
        }
    }
}

void buildGifts(std::vector<json> &items)
{
    CatalogueBuilder b(items);
    static const char *const titles[] = {
        "Starfall Tactics", "Harbor Lights", "Moonlit Run", "Deep Rock Lanterns", "Pixel Raiders", "Sky Forge",
        "Rusty Engines", "Ember Saga", "Night Market", "Copper Valley", "Glass Garden", "Last Orbit",
        "Ocean Keeper", "Thunder Road", "Paper Kingdoms", "Frost Line", "Desert Bloom", "Clockwork Hearts",
        "Silver Lake", "Monster Bakery", "Velvet Dungeon", "Granite Knights", "Wandering Inn", "Solar Drift",
        "Quiet Hollow", "Blue Harvest", "Iron Lanterns", "Crystal Mines", "Neon Alley", "Wild Meadow",
        "Storm Harbor", "Falling Stars", "Amber Trail", "Broken Compass", "Lantern Keeper", "Mossy Ruins",
        "Rocket Garden", "Crimson Tide", "Echo Chamber", "Hidden Depths",
    };
    int n = 0;
    for (const char *title : titles) {
        // Dividing and multiplying by 10 clears the last digit, so ids are multiples of 10 from
        // 200000 to 2199990. A remainder of 1234567 becomes 1234560 and then 1434560.
        const int appId = 200000 + (int(catalogueMix(catalogueHash(title)) % 2000000) / 10) * 10;
        // The number also goes into the note, which is how a search for it finds the titled gift.
        b.add("gift-" + std::to_string(appId), title, "GLOBAL", "Steam", "Steam App " + std::to_string(appId));
        ++n;
    }
}

const CatalogueData &catalogueData()
{
    // A function-local static is initialised once, even when several threads arrive together. The
    // references handed to the builders stay valid while families are added, since a std::map does
    // not move its elements.
    static const CatalogueData built = [] {
        CatalogueData c;
        buildCards(c.families["cards"]);
        buildPlaystation(c.playstation);
        buildTopups(c.families["topups"]);
        buildKeys(c.families["keys"]);
        buildGifts(c.families["gifts"]);
        CatalogueBuilder(c.families["stars"]).add("tg-stars", "Telegram Stars", "GLOBAL", nullptr);
        CatalogueBuilder(c.families["premium"]).add("tg-premium", "Telegram Premium", "GLOBAL", nullptr);
        return c;
    }();
    return built;
}

bool allAsciiDigits(const std::string &text)
{
    // The explicit test is needed because all_of would accept an empty text.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string trimmedSearch(const std::string &text)
{
    // Once a first character is found, the search from the end must find one too, so the length
    // cannot underflow: two spaces, "ab" and a space give 3 - 2 + 1 = 2 characters.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

// Four chained 64-bit words of 16 digits each make 64 lower-case hex digits. The same seed gives
// the same name every time, so an item's cover can be worked out again from its id.
std::string coverHex(const std::string &seed)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    uint64_t state = catalogueHash(seed);
    for (int word = 0; word < 4; ++word) {
        state = catalogueMix(state + word);
        // Highest four bits first: the shift runs from 60 down to 0.
        for (int i = 0; i < 16; ++i)
            hex.push_back(digits[(state >> (60 - 4 * i)) & 0xf]);
    }
    return hex;
}

bool isCatalogueCover(const std::string &file)
{
    // Called for its side effect. Without it, a cover asked for before any catalogue page would be
    // unknown, because the set is filled by the build.
    catalogueData();
    return servedCoverFiles().count(file) > 0;
}

// These names must match the keys filled in catalogueData(), as catalogueItems() throws
// std::out_of_range for any other family.
const std::vector<std::string> &catalogueFamilies()
{
    static const std::vector<std::string> families{"cards", "topups", "keys", "gifts", "stars", "premium"};
    return families;
}

// The PlayStation flag only matters for cards. The returned reference points into static data and
// stays valid after the call.
const std::vector<json> &catalogueItems(const std::string &family, bool playstation)
{
    if (playstation && family == "cards")
        return catalogueData().playstation;
    return catalogueData().families.at(family);
}

// Returns copies in catalogue order, so the caller may change them. A blank search returns
// everything unfiltered.
std::vector<json> searchCatalogue(const std::vector<json> &items, const std::string &family, const std::string &search)
{
    const std::string query = trimmedSearch(search);
    if (query.empty())
        return items;
    std::vector<json> found;
    // The made-up gift comes first, and catalogue items that match the digits follow it.
    if (family == "gifts" && allAsciiDigits(query)) {
        // Any Steam App ID can be gifted.
        const std::string id = "app-" + query;
        json item{{"id", id}, {"name", "Steam App " + query}, {"region", "GLOBAL"}, {"platform", "Steam"}, {"note", ""}};
        item["cover"] = "/catalogue-covers/" + coverHex(id) + ".png";
        // Needed so that isCatalogueCover accepts the path just handed out; repeating the same
        // search adds nothing, as this is a set.
        servedCoverFiles().insert(coverHex(id) + ".png");
        found.push_back(std::move(item));
    }
    const std::string needle = lowerAscii(query);
    for (const json &item : items) {
        const std::string name = lowerAscii(item.at("name").get<std::string>());
        // Names and notes match on any part, but a region only as a whole: "tr" finds all items of
        // TR, while "eu" finds an EU-1 item only if its name or note contains those letters.
        if (name.find(needle) != std::string::npos || item.at("region").get<std::string>() == upperAscii(query)
            || lowerAscii(item.at("note").get<std::string>()).find(needle) != std::string::npos)
            found.push_back(item);
    }
    return found;
}

} // namespace dbl
