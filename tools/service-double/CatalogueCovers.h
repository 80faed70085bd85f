#pragma once
// The catalogue area of the double: its seed data (catalogue_seed.cpp) and
// the cover pictures it serves (catalogue_covers.cpp, catalogue_png.cpp).

#include "Double.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dbl {

// The six families the items answer knows.
const std::vector<std::string> &catalogueFamilies();

// Every item of a family as the service sends it (the PlayStation Store
// cards are the "cards" of the PlayStation page only).
const std::vector<json> &catalogueItems(const std::string &family, bool playstation);

// Items named by a search: the family's items whose name holds the text
// (letter case ignored) or whose region is it; a Steam App ID (digits only)
// in "gifts" also gives "Steam App <id>".
std::vector<json> searchCatalogue(const std::vector<json> &items, const std::string &family, const std::string &search);

// The answer of POST /v1/catalogue/offers for an item of the family
// (catalogue_offers.cpp).
json catalogueDetailsOf(const std::string &family, const json &item);
// The details of a family's item (routes_catalogue.cpp): a seeded
// replacement for the category first, then the item of the family (the
// PlayStation Store cards count as cards); none for an unknown category.
std::optional<json> catalogueDetailsFor(const std::string &family, const std::string &category);
// Quote, order and delivery routes (catalogue_purchase.cpp).
void registerCataloguePurchaseRoutes(Router &router, State &state);
// The n-th delivered code of an order, made up from a seed (its id).
std::string catalogueCode(const std::string &seed, int n);

// Whether "<hex>.<ext>" is the cover of an item the double has handed out.
bool isCatalogueCover(const std::string &file);

// 64 lower-case hex digits derived from a text.
std::string coverHex(const std::string &seed);

// The cover pictures with something wrong (or right) about them, for tests:
// kind → {hex, extension}.
enum class FaultCover {
    Huge,          // 8000 × 8000 PNG: shown
    TooManyPixels, // 8001 × 8000 PNG: refused
    Rotated,       // JPEG stored sideways with EXIF orientation 6: shown upright
    Webp,          // a plain WebP: shown
    Garbage,       // bytes that are no picture
    ExactLimit,    // a PNG padded to exactly 20 MiB: shown
    OverLimit,     // the same plus one byte, with its length announced
    OverLimitStreamed, // the same, sent in chunks without a length
    Redirect,      // a 302 to another cover (which must never be asked for)
    RedirectTarget,
};
struct FaultCoverName {
    FaultCover kind;
    const char *name; // as the control route lists it
    std::string hex;
    std::string extension;
};
const std::vector<FaultCoverName> &faultCovers();

// The answer for a cover file "<hex>.<ext>": false when there is none.
bool answerCover(const std::string &hex, const std::string &extension, Response &res);

// A palette PNG: row(y, indices) fills one row of palette indices.
std::string encodePalettePng(int width, int height, const std::vector<uint32_t> &palette,
                             const std::function<void(int y, std::vector<unsigned char> &row)> &row);

// Pictures compiled in from tools/service-double/covers, by file name.
const std::map<std::string, std::string> &catalogueAssets();

} // namespace dbl
