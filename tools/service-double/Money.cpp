// Money rules the purchase areas share: exact decimal amounts, the rates the
// double converts with, the Steam fee by plan, payment links on the allowed
// payment hosts, crypto invoices and addresses. No floating point touches an
// amount (a long double only screens out absurd sizes before the exact sum).
#include "WalletState.h"

#include <regex>

namespace dbl {

namespace {

// The result is exact while exponent stays at or below 38, the largest power of ten a signed
// 128-bit integer holds. A negative exponent skips the loop and gives 1.
__int128 powerOfTen(int exponent)
{
    __int128 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// Roubles per unit × 10^5. The central bank's figures the display rates
// answer, and a few more currencies and the crypto assets deposits take.
const std::map<std::string, long long> &rates()
{
    // Currency codes are upper case and crypto codes lower case, and lookups match them exactly.
    // USD at 9250120 means 92.5012 roubles for one dollar.
    static const std::map<std::string, long long> table{
        {"RUB", 100000},       {"USD", 9250120},      {"EUR", 9984210},     {"AED", 2518720},
        {"GBP", 11690330},     {"CNY", 1272650},      {"SAR", 2466080},     {"KZT", 18345},
        {"UAH", 223510},       {"CHF", 10422170},     {"TRY", 281140},      {"usdttrc20", 9261000},
        {"usdterc20", 9261000}, {"usdcerc20", 9258000}, {"btc", 604500000000}, {"eth", 23150000000},
        {"tonton", 47830000},
    };
    return table;
}

// The smallest payment a crypto network's provider takes, in the asset.
std::string minimumFor(const std::string &code)
{
    // The minimums are decimal texts, so unitsOfText can turn them into whole asset units without
    // floating point. A code missing here gets a minimum of one whole unit.
    static const std::map<std::string, std::string> table{{"usdttrc20", "10"}, {"usdterc20", "25"}, {"usdcerc20", "25"},
                                                         {"btc", "0.0002"},    {"eth", "0.005"},     {"tonton", "2"}};
    const auto it = table.find(code);
    return it == table.end() ? "1" : it->second;
}

// size must be the alphabet's length without its terminating zero. Passing sizeof of the array
// instead would let a zero byte into the result.
std::string randomFrom(const char *alphabet, std::size_t size, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(alphabet[randomBelow(static_cast<long long>(size))]);
    return out;
}

const char base58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
const char bech32[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
const char urlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const char alphanumeric[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

// Reads plain digits with an optional fraction into mantissa and scale, so that the value is
// mantissa / 10^scale: "10.50" becomes 1050 with scale 2. Signs, spaces, exponents and a bare
// leading or trailing dot fail the pattern. Trailing zeros are kept and count in the scale.
bool parseDecimal(const std::string &text, int maxDecimals, Decimal &out)
{
    // With 12 whole digits and at most 18 decimals the mantissa has at most 30 digits, which fits
    // 128 bits without an overflow check in the loop.
    if (maxDecimals < 0 || maxDecimals > 18)
        return false;
    const std::regex shape(maxDecimals == 0 ? std::string("^[0-9]{1,12}$")
                                            : "^[0-9]{1,12}(\\.[0-9]{1," + std::to_string(maxDecimals) + "})?$");
    if (!std::regex_match(text, shape))
        return false;
    out = Decimal{};
    bool fraction = false;
    for (const char c : text) {
        if (c == '.') {
            fraction = true;
            continue;
        }
        out.mantissa = out.mantissa * 10 + (c - '0');
        if (fraction)
            ++out.scale;
    }
    // Zero has a valid shape but is refused as an amount. By then out has been overwritten, so its
    // content means nothing after a false result.
    return out.mantissa > 0;
}

// Zero stands for an unknown code. kopecksOf turns such a rate into -1, and cryptoPrice replaces
// it before dividing by it.
long long rateOf(const std::string &currency)
{
    const auto it = rates().find(currency);
    return it == rates().end() ? 0 : it->second;
}

// Converts to kopecks and rounds halves up; -1 means no usable rate or an amount above the limit.
// One dollar is mantissa 1, scale 0, rate 9250120: 925012000 / 100000 = 9250.12, so 9250 kopecks.
long long kopecksOf(const Decimal &value, long long rate)
{
    if (rate <= 0)
        return -1;
    const long double approx = static_cast<long double>(value.mantissa) / static_cast<long double>(powerOfTen(value.scale))
        * static_cast<long double>(rate) / 1000.0L;
    // This has to come before the exact product. With the result held to about 10^13 and a scale
    // of at most 18, the doubled numerator stays near 2 × 10^36, within 128 bits, and the quotient
    // fits long long.
    if (approx > 1e13L)
        return -1;
    const __int128 numerator = value.mantissa * rate * 100;
    const __int128 denominator = powerOfTen(value.scale) * 100000;
    return static_cast<long long>((numerator * 2 + denominator) / (denominator * 2));
}

// Turns kopecks into the asset's smallest units; rate must not be zero. 100000 kopecks at rate
// 9261000 with 6 decimals come to 10797969.98 units: 10797970 with roundUp, 10797969 without.
// Rounding up keeps a payment from falling short of the price by a fraction of a unit.
long long assetUnitsFor(long long kopecks, long long rate, int decimals, bool roundUp)
{
    const __int128 numerator = static_cast<__int128>(kopecks) * powerOfTen(decimals) * 100000;
    const __int128 denominator = static_cast<__int128>(rate) * 100;
    const __int128 units = roundUp ? (numerator + denominator - 1) / denominator : numerator / denominator;
    return static_cast<long long>(units);
}

// The reverse of assetUnitsFor, rounded up to a whole kopeck. 10000000 units at rate 9261000 with
// 6 decimals make exactly 92610 kopecks.
long long kopecksForUnits(long long units, long long rate, int decimals)
{
    const __int128 numerator = static_cast<__int128>(units) * rate * 100;
    const __int128 denominator = powerOfTen(decimals) * 100000;
    return static_cast<long long>((numerator + denominator - 1) / denominator);
}

std::string unitsText(long long units, int decimals)
{
    std::string digits = std::to_string(units);
    if (decimals <= 0)
        return digits;
    // Pads with zeros until one digit is left before the point: 5 units with 4 decimals become
    // "00005", which splits into "0" and "0005" and gives "0.0005".
    if (digits.size() <= static_cast<size_t>(decimals))
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - decimals);
    std::string fraction = digits.substr(digits.size() - decimals);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fraction.empty() ? whole : whole + '.' + fraction;
}

// Undoes unitsText: "0.0002" with 8 decimals is mantissa 2, scale 4, hence 2 × 10^4 = 20000 units.
// Text with more decimals than the asset has is refused, so the exponent below can't be negative.
// Zero marks unreadable text, as a real amount is above zero.
long long unitsOfText(const std::string &text, int decimals)
{
    Decimal value;
    if (!parseDecimal(text, decimals, value))
        return 0;
    return static_cast<long long>(value.mantissa * powerOfTen(decimals - value.scale));
}

// Rounds to the nearest cent, halves up: 9250 kopecks at 9250120 are 99.9987 cents, so 100.
long long usdCents(long long kopecks)
{
    const long long rate = rateOf("USD");
    return (kopecks * 100000 * 2 + rate) / (rate * 2);
}

// A basis point is a hundredth of a percent, so 390 is 3.9 %. Adding 5000 before the division
// rounds halves up for amounts that aren't negative: 12345 gives 481.455, so 481.
long long percentOf(long long amount, int basisPoints)
{
    return (amount * basisPoints + 5000) / 10000;
}

// Any name other than "lite" gets the higher price, unknown names included, so the name has to be
// checked elsewhere.
long long planPrice(const std::string &plan)
{
    return plan == "lite" ? 9900 : 24900;
}

// A paid plan counts in live mode while its expiry lies after now; at the very second of expiry it
// is already "standard". A plan stored without an expiry reads as 0 and so as expired.
std::string activePlan(const json &wallet, double now)
{
    if (wallet.value("mode", std::string()) != "live")
        return "standard";
    const std::string plan = wallet.value("plan", std::string("standard"));
    if (plan != "standard" && wallet.value("expires", 0.0) <= now)
        return "standard";
    return plan;
}

// Works out the fee in kopecks without changing the wallet, so the used amounts must be updated
// separately. The order of the branches matters: a card pays 7.9 % whatever the plan, and the free
// first top-up comes before the plan rates. freshPeriod makes both used amounts count as zero.
SteamPrice steamPrice(const json &wallet, const std::string &plan, const std::string &method, long long amount, bool freshPeriod)
{
    SteamPrice price;
    const long long periodUsed = freshPeriod ? 0 : wallet.value("periodUsed", 0LL);
    const long long dayUsed = freshPeriod ? 0 : wallet.value("dayUsed", 0LL);
    if (method == "card") {
        price.fee = percentOf(amount, 790);
    } else if (wallet.value("firstEligible", false) && amount <= 100000) {
        price.firstFree = true;
    } else if (plan == "lite") {
        // Splits the amount at what is left of the 1000000 allowance. With 900000 used, a top-up
        // of 200000 pays 1.9 % on 100000 and 3.9 % on the other 100000: 1900 + 3900 = 5800. The
        // max keeps an overrun allowance from turning negative.
        const long long within = std::min(amount, std::max(0LL, 1000000 - periodUsed));
        price.fee = percentOf(within, 190) + percentOf(amount - within, 390);
    } else if (plan == "ultra") {
        // The smaller of the period's and the day's remainder is free. With 950000 used today and
        // room in the period, 100000 has 50000 free and pays 2.9 % on the rest, 1450. A small
        // top-up that is wholly within the room still gets the minimum fee below.
        const long long room = std::min(std::max(0LL, 10000000 - periodUsed), std::max(0LL, 1000000 - dayUsed));
        const long long within = std::min(amount, room);
        price.fee = percentOf(amount - within, 290);
    } else {
        price.fee = percentOf(amount, 390);
    }
    // Small top-ups cost at least 10 ₽, but for the free first one.
    if (!price.firstFree && amount < 30000 && price.fee < 1000)
        price.fee = 1000;
    return price;
}

std::string paymentLink(const std::string &method)
{
    if (method == "stripe")
        return "https://checkout.stripe.com/c/pay/cs_live_" + randomFrom(alphanumeric, 62, 40);
    if (method == "card")
        return "https://securepay.tbank.ru/new/" + randomFrom(alphanumeric, 62, 8);
    return "https://qr.nspk.ru/AS1A" + randomFrom("0123456789ABCDEF", 16, 28) + "?type=02&bank=100000000004";
}

// Builds the prefix, alphabet and length that plausibleAddress accepts for the same network, so a
// change to one needs the other. The characters are random and no checksum is computed.
std::string cryptoAddress(const std::string &network)
{
    if (network == "TRON")
        return "T" + randomFrom(base58, 58, 33);
    if (network == "Ethereum")
        return "0x" + randomHex(40);
    if (network == "Bitcoin")
        return "bc1q" + randomFrom(bech32, 32, 38);
    if (network == "TON")
        return "UQ" + randomFrom(urlSafe, 64, 46);
    return randomHex(40);
}

// Checks the form alone, not a checksum. A network without its own pattern takes 16 to 128
// printable ASCII characters without spaces, which also admits the 40 hex digits cryptoAddress
// makes for it.
bool plausibleAddress(const std::string &network, const std::string &address)
{
    static const std::regex tron("^T[1-9A-HJ-NP-Za-km-z]{33}$");
    static const std::regex ethereum("^0x[0-9a-fA-F]{40}$");
    static const std::regex bitcoin("^(bc1[02-9ac-hj-np-z]{11,71}|[13][1-9A-HJ-NP-Za-km-z]{25,34})$");
    static const std::regex ton("^(EQ|UQ)[A-Za-z0-9_-]{46}$");
    static const std::regex other("^[!-~]{16,128}$");
    if (network == "TRON")
        return std::regex_match(address, tron);
    if (network == "Ethereum")
        return std::regex_match(address, ethereum);
    if (network == "Bitcoin")
        return std::regex_match(address, bitcoin);
    if (network == "TON")
        return std::regex_match(address, ton);
    return std::regex_match(address, other);
}

// The pointer leads into wallet itself, so it must not be used after the list is changed or the
// wallet is gone. Null covers a missing list, a list that is no array and an unknown code.
const json *findAsset(const json &wallet, const char *list, const std::string &code)
{
    const auto assets = wallet.find(list);
    if (assets == wallet.end() || !assets->is_array())
        return nullptr;
    for (const json &asset : *assets) {
        if (asset.value("code", std::string()) == code)
            return &asset;
    }
    return nullptr;
}

// Both conversions round up: the units cover the full kopeck price, and minimumKopecks is enough
// to buy minimumUnits. If the asset has fewer decimals than its minimum is written with, the
// minimum comes out as zero.
CryptoPrice cryptoPrice(const json &asset, long long kopecks)
{
    CryptoPrice price;
    const std::string code = asset.value("code", std::string());
    const int decimals = asset.value("decimals", 0);
    long long rate = rateOf(code);
    if (rate == 0)
        rate = 10000000; // an asset the double has no figure for: 100 ₽ a unit
    price.decimals = decimals;
    price.units = assetUnitsFor(kopecks, rate, decimals, true);
    price.minimumUnits = unitsOfText(minimumFor(code), decimals);
    price.minimumKopecks = kopecksForUnits(price.minimumUnits, rate, decimals);
    price.rate = rate;
    return price;
}

// A new address is drawn on each call, so an invoice has to be stored if it is to be shown again
// unchanged. The amount goes out as text, which spares the client from reading it as a floating
// point number.
json cryptoInvoice(const json &asset, long long units)
{
    const int decimals = asset.value("decimals", 0);
    return json{{"currency", asset.value("code", std::string())},
                {"name", asset.value("name", std::string())},
                {"network", asset.value("network", std::string())},
                {"address", cryptoAddress(asset.value("network", std::string()))},
                {"amount", unitsText(units, decimals)},
                {"decimals", decimals},
                {"state", "waiting"}};
}

// The length is tested first, so the pattern never runs on text over 254 bytes. It asks for one
// "@" and a dot with something on both sides after it.
bool plausibleEmail(const std::string &text)
{
    static const std::regex shape("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$");
    return text.size() <= 254 && std::regex_match(text, shape);
}

} // namespace dbl
