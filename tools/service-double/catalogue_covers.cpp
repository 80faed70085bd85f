// The cover pictures: a drawn PNG for every cover name of the catalogue
// (bands of colour and a few discs, coloured by the name), the JPEG and
// WebP pictures compiled in for the other extensions, and the fault covers
// tests ask for. Every picture is immutable and cached for a year.
#include "CatalogueCovers.h"

#include <set>

namespace dbl {

namespace {

constexpr const char *coverCacheControl = "public, max-age=31536000, immutable";
constexpr size_t coverLimitBytes = 20 * 1024 * 1024;

// Mixes each 8-bit channel on its own, in signed ints because y - x may be negative. Step 0 gives
// a and step == steps gives b exactly; 16 towards 64 at step 5 of 15 is 16 + 48 * 5 / 15 = 32.
// steps must not be zero.
uint32_t coverBlend(uint32_t a, uint32_t b, int step, int steps)
{
    const auto channel = [&](int shift) {
        const int x = int((a >> shift) & 0xff), y = int((b >> shift) & 0xff);
        return uint32_t(x + (y - x) * step / steps) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// Reads up to six hex digits from that offset. std::stoul throws when there is no digit to read,
// so the name must be long enough: drawnCover reads up to digit 52.
uint32_t coverColour(const std::string &hex, size_t at)
{
    return uint32_t(std::stoul(hex.substr(at, 6), nullptr, 16));
}

// 640 × 360: sixteen bands from one colour to another, three discs.
std::string drawnCover(const std::string &hex)
{
    const int width = 640, height = 360, bands = 16;
    // The mask keeps every channel of the first colour at 127 or below, and the OR lifts every
    // channel of the last to at least 48, so the bands tend from dark to lighter.
    const uint32_t from = coverColour(hex, 0) & 0x7f7f7f, to = coverColour(hex, 6) | 0x303030;
    std::vector<uint32_t> palette;
    for (int i = 0; i < bands; ++i)
        palette.push_back(coverBlend(from, to, i, bands - 1));
    // Discs take palette entries 16 to 18, right after the bands; the row callback relies on this
    // order.
    for (int d = 0; d < 3; ++d)
        palette.push_back(coverColour(hex, 12 + 6 * d) | 0x404040);
    struct Disc { int x, y, r; };
    std::vector<Disc> discs;
    for (int d = 0; d < 3; ++d) {
        const uint32_t v = coverColour(hex, 30 + 8 * d);
        // The 24-bit value gives position and radius from different shifts. 0x123456 (1193046)
        // puts the centre at x = 86, y = 1165 % 360 = 85 with radius 40 + 1 = 41. The top four
        // bits are at most 15, so radii run from 40 to 55.
        discs.push_back({int(v % width), int((v >> 10) % height), 40 + int((v >> 20) % 90)});
    }
    return encodePalettePng(width, height, palette, [&](int y, std::vector<unsigned char> &row) {
        // Bands are 22 or 23 rows high: row 22 gives 352 / 360 = 0, row 23 gives 368 / 360 = 1,
        // and row 359 gives 15, the last band.
        const unsigned char band = static_cast<unsigned char>(y * bands / height);
        for (int x = 0; x < width; ++x) {
            row[x] = band;
            // No early exit, so where discs overlap the later one is on top.
            for (int d = 0; d < 3; ++d) {
                const int dx = x - discs[d].x, dy = y - discs[d].y;
                if (dx * dx + dy * dy < discs[d].r * discs[d].r)
                    row[x] = static_cast<unsigned char>(bands + d);
            }
        }
    });
}

// A large picture of two halves.
std::string largeCover(int width, int height)
{
    return encodePalettePng(width, height, {0x1a3a8a, 0xe8a23a, 0xffffff}, [&](int y, std::vector<unsigned char> &row) {
        // The encoder hands over the same buffer for every row, so the whole row is refilled;
        // otherwise the bar would stay in the rows below it.
        std::fill(row.begin(), row.end(), static_cast<unsigned char>(y < height / 2 ? 0 : 1));
        // A white bar across the middle, so a shown picture is recognisable.
        if (y > height * 9 / 20 && y < height * 11 / 20)
            std::fill(row.begin() + width / 4, row.begin() + width * 3 / 4, static_cast<unsigned char>(2));
    });
}

// Makes a picture on the first request for its key and keeps it. Nothing is ever erased and
// std::map does not move its entries, so the returned reference stays valid. The key alone must
// determine the bytes, since a later make is ignored.
const std::string &cachedPicture(const std::string &key, const std::function<std::string()> &make)
{
    // Handlers run under the state lock.
    static std::map<std::string, std::string> pictures;
    auto it = pictures.find(key);
    if (it == pictures.end())
        it = pictures.emplace(key, make()).first;
    return it->second;
}

const char *coverContentType(const std::string &extension)
{
    if (extension == "png")
        return "image/png";
    if (extension == "webp")
        return "image/webp";
    return "image/jpeg";
}

void sendPicture(Response &res, const std::string &bytes, const std::string &extension)
{
    res.status = 200;
    res.headers.emplace_back("Cache-Control", coverCacheControl);
    res.body = bytes;
    res.contentType = coverContentType(extension);
}

// The pointer goes into the static list and stays valid for the whole run.
const FaultCoverName *faultCoverOf(const std::string &hex)
{
    for (const FaultCoverName &fault : faultCovers()) {
        if (fault.hex == hex)
            return &fault;
    }
    return nullptr;
}

} // namespace

// RedirectTarget must stay the last entry: the Redirect answer takes its target from back().
const std::vector<FaultCoverName> &faultCovers()
{
    static const std::vector<FaultCoverName> covers{
        {FaultCover::Huge, "huge", coverHex("fault-huge"), "png"},
        {FaultCover::TooManyPixels, "tooManyPixels", coverHex("fault-too-many-pixels"), "png"},
        {FaultCover::Rotated, "rotated", coverHex("fault-rotated"), "jpg"},
        {FaultCover::Webp, "webp", coverHex("fault-webp"), "webp"},
        {FaultCover::Garbage, "garbage", coverHex("fault-garbage"), "png"},
        {FaultCover::ExactLimit, "exactLimit", coverHex("fault-exact-limit"), "png"},
        {FaultCover::OverLimit, "overLimit", coverHex("fault-over-limit"), "png"},
        {FaultCover::OverLimitStreamed, "overLimitStreamed", coverHex("fault-over-limit-streamed"), "png"},
        {FaultCover::Redirect, "redirect", coverHex("fault-redirect"), "png"},
        {FaultCover::RedirectTarget, "redirectTarget", coverHex("fault-redirect-target"), "png"},
    };
    return covers;
}

// Fills res and returns true, or returns false with res untouched when the name is no cover. Fault
// names are looked up first, so they need not be in the catalogue.
bool answerCover(const std::string &hex, const std::string &extension, Response &res)
{
    if (const FaultCoverName *fault = faultCoverOf(hex)) {
        // A fault cover exists under its own extension only.
        if (fault->extension != extension)
            return false;
        switch (fault->kind) {
        case FaultCover::Huge:
            sendPicture(res, cachedPicture("huge", [] { return largeCover(8000, 8000); }), extension);
            return true;
        // One column more than Huge: 64,008,000 pixels against 64,000,000.
        case FaultCover::TooManyPixels:
            sendPicture(res, cachedPicture("tooManyPixels", [] { return largeCover(8001, 8000); }), extension);
            return true;
        case FaultCover::Rotated:
            sendPicture(res, catalogueAssets().at("cover-rotated.jpg"), extension);
            return true;
        case FaultCover::Webp:
            sendPicture(res, catalogueAssets().at("cover-a.webp"), extension);
            return true;
        case FaultCover::Garbage:
            // PNG's signature, then no picture.
            sendPicture(res, std::string("\x89PNG\r\n\x1a\n this is not a picture at all"), extension);
            return true;
        case FaultCover::ExactLimit:
        case FaultCover::OverLimit: {
            // A real picture, padded after its end to the limit (plus one).
            const std::string &padded = cachedPicture(fault->name, [fault, &hex] {
                std::string bytes = drawnCover(hex);
                // The limit is 20,971,520 bytes. The drawing has 230,400 pixels at no more than
                // nine bits each, far below that, so resize only ever adds zeros. The two kinds
                // have different names and so separate cache entries.
                bytes.resize(coverLimitBytes + (fault->kind == FaultCover::OverLimit ? 1 : 0), '\0');
                return bytes;
            });
            sendPicture(res, padded, extension);
            return true;
        }
        case FaultCover::OverLimitStreamed:
            sendPicture(res, cachedPicture(fault->name, [&hex] {
                std::string padded = drawnCover(hex);
                padded.resize(coverLimitBytes + 1, '\0');
                return padded;
            }), extension);
            // The same size as OverLimit; the answer differs by this flag.
            res.streamed = true;
            return true;
        case FaultCover::Redirect: {
            const FaultCoverName &target = faultCovers().back();
            // Built by hand and not through sendPicture, so the redirect carries no Cache-Control
            // header.
            res.status = 302;
            res.headers.emplace_back("Location", "/catalogue-covers/" + target.hex + "." + target.extension + "?v=20261105-media");
            res.contentType = "text/plain";
            return true;
        }
        case FaultCover::RedirectTarget:
            sendPicture(res, cachedPicture("redirectTarget", [&hex] { return drawnCover(hex); }), extension);
            return true;
        }
        return false;
    }
    // Checked before anything is drawn, so the cache grows only by names the catalogue accepts.
    if (!isCatalogueCover(hex + "." + extension))
        return false;
    if (extension == "png") {
        // Keyed by the hex name, which cannot clash with word keys such as "huge" that contain
        // other letters.
        sendPicture(res, cachedPicture(hex, [&hex] { return drawnCover(hex); }), extension);
    } else if (extension == "webp") {
        // The last digit picks the picture: 0 to 7 the first, 8, 9 and the letters the second, as
        // letters sort after digits in ASCII.
        sendPicture(res, catalogueAssets().at(hex.back() < '8' ? "cover-a.webp" : "cover-b.webp"), extension);
    } else if (extension == "jpg" || extension == "jpeg") {
        sendPicture(res, catalogueAssets().at(hex.back() < '8' ? "cover-a.jpg" : "cover-b.jpg"), extension);
    } else {
        return false;
    }
    return true;
}

} // namespace dbl
