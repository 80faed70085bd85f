// Random identifiers, digests and base64 for every area of the double.
#include "Double.h"

#include <openssl/sha.h>

#include <cstdio>
#include <random>

namespace dbl {

namespace {

// One engine serves all the random helpers and has no lock of its own, so draws must not overlap.
// Handlers run by Router::handle draw under the state lock.
std::mt19937_64 &generator()
{
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and writes them as four 6-bit characters. Missing bytes at the
// end count as zero and their characters become "=": the single byte "A" gives "QQ==".
std::string base64(const unsigned char *bytes, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const unsigned value = (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0) | (i + 2 < size ? bytes[i + 2] : 0);
        out.push_back(base64Alphabet[(value >> 18) & 63]);
        out.push_back(base64Alphabet[(value >> 12) & 63]);
        out.push_back(i + 1 < size ? base64Alphabet[(value >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? base64Alphabet[value & 63] : '=');
    }
    return out;
}

// Knows the standard alphabet alone: "-" and "_" of the URL form give -1, as does "=", which
// base64Decode deals with before calling this.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

// Gives 0 to bound - 1. A bound of zero or less gives 0 and takes nothing from the engine, which
// also avoids a division by zero.
long long randomBelow(long long bound)
{
    return bound <= 0 ? 0 : static_cast<long long>(generator()() % static_cast<unsigned long long>(bound));
}

std::string randomHex(std::size_t digits)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < digits; ++i)
        out.push_back(hex[generator()() % 16]);
    return out;
}

std::string randomDigits(std::size_t digits)
{
    std::string out;
    for (std::size_t i = 0; i < digits; ++i)
        out.push_back(static_cast<char>('0' + generator()() % 10));
    return out;
}

std::string newUuid()
{
    std::string hex = randomHex(32);
    // Positions count in the hex text before the dashes go in. Digit 12 carries the version, 4,
    // and digit 16 the variant, whose top bits 10 leave just 8, 9, a or b.
    hex[12] = '4';
    hex[16] = "89ab"[generator()() % 4];
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' + hex.substr(20);
}

// The digest's 32 bytes make 44 base64 characters with one "=" at the end; without it the result
// is 43 characters long.
std::string sha256Base64Url(const std::string &bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), digest);
    std::string out = base64(digest, sizeof digest);
    for (char &c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    return out;
}

// Text and out must be different strings, as out is emptied before text is read. On false, out may
// hold the groups decoded so far. Empty text decodes to an empty result.
bool base64Decode(const std::string &text, std::string &out)
{
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts in the last two places of the last group and nowhere else. An "="
            // elsewhere falls through to base64Value and is refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) // a character after "="
                return false;
            v[k] = base64Value(c);
            if (v[k] < 0)
                return false;
        }
        const unsigned value = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((value >> 16) & 0xff));
        // Each "=" stands for one byte that isn't there: "QQ==" has two, so its group yields the
        // first byte alone.
        if (padding < 2)
            out.push_back(static_cast<char>((value >> 8) & 0xff));
        if (padding < 1)
            out.push_back(static_cast<char>(value & 0xff));
    }
    return true;
}

} // namespace dbl
