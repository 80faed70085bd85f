// A small PNG writer for the catalogue's cover pictures: 8-bit palette
// images, compressed with runs of repeated bytes (DEFLATE with the fixed
// Huffman codes and back-references of distance 1). Flat shapes and bands
// compress to a few kilobytes; an 8000 × 8000 picture to well under a
// megabyte.
#include "CatalogueCovers.h"

#include <array>
#include <cstdint>

namespace dbl {

namespace {

// The CRC-32 remainder of every byte value, built once on first use. Byte 128 shifts down to 1 in
// seven steps and the eighth turns it into 0xedb88320.
const std::array<uint32_t, 256> &pngCrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

uint32_t pngCrc32(const std::string &bytes, size_t from)
{
    uint32_t c = 0xffffffffu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = pngCrcTable()[(c ^ static_cast<unsigned char>(bytes[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Big-endian, as PNG wants its numbers: 640 becomes 00 00 02 80.
void pngPut32(std::string &out, uint32_t v)
{
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The length counts the data alone, while the CRC covers type and data; hence start is taken after
// the length is written.
void pngChunk(std::string &png, const char *type, const std::string &data)
{
    pngPut32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.append(type, 4);
    png += data;
    pngPut32(png, pngCrc32(png, start));
}

// DEFLATE bits: least significant first; Huffman codes most significant
// first.
class PngBits
{
public:
    explicit PngBits(std::string &out) : m_out(out) {}
    void bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    // Pads a started byte with zero bits. Apart from the call in bit() for a full byte, it belongs
    // at the end of the stream, as padding in the middle would be read as codes.
    void flush()
    {
        if (m_used)
            m_out.push_back(static_cast<char>(m_byte));
        m_byte = 0;
        m_used = 0;
    }

private:
    void bit(uint32_t b)
    {
        m_byte |= b << m_used;
        if (++m_used == 8)
            flush();
    }
    std::string &m_out;
    uint32_t m_byte = 0;
    int m_used = 0;
};

// The fixed code has four ranges of 8, 9, 7 and 8 bits. Symbol 0 is written as 00110000, and 256,
// the end of the block, as seven zeros.
void pngLiteral(PngBits &w, int symbol)
{
    if (symbol < 144)
        w.code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.code(symbol - 256, 7);
    else
        w.code(0xc0 + symbol - 280, 8);
}

// A back-reference of length 3…258 at distance 1.
void pngRepeat(PngBits &w, int length)
{
    static const int base[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int i = 28;
    // Finds the largest base not above the length. Length 100 stops at base 99 (i = 22): symbol
    // 279, then the rest, 1, in four extra bits. A length under 3 would run off the table;
    // endRun() never passes one.
    while (base[i] > length)
        --i;
    pngLiteral(w, 257 + i);
    w.bits(static_cast<uint32_t>(length - base[i]), extra[i]);
    w.code(0, 5); // distance code 0: distance 1
}

// Turns raw bytes into one DEFLATE block, holding back repeats of the last byte until the run
// ends. Call finish() once, after the last add().
class PngDeflater
{
public:
    explicit PngDeflater(std::string &out) : m_writer(out)
    {
        m_writer.bits(1, 1); // the final block
        m_writer.bits(1, 2); // fixed codes
    }
    void add(const unsigned char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            add(data[i]);
    }
    void add(unsigned char byte)
    {
        // The Adler-32 sums cover every raw byte, so they are updated before a repeat returns
        // early.
        m_a = (m_a + byte) % 65521;
        m_b = (m_b + m_a) % 65521;
        // m_hasLast matters for the first byte: it is a zero filter byte and equals the initial
        // m_last, but there is nothing yet to refer back to.
        if (m_hasLast && byte == m_last) {
            // 258 is the longest back-reference. A band row of 640 equal bytes becomes one literal
            // and repeats of 258, 258 and 123.
            if (++m_run == 258)
                endRun();
            return;
        }
        // Must come before m_last changes, because short runs are written as literals of the old
        // byte.
        endRun();
        pngLiteral(m_writer, byte);
        m_last = byte;
        m_hasLast = true;
    }
    uint32_t finish()
    {
        endRun();
        pngLiteral(m_writer, 256);
        m_writer.flush();
        return (m_b << 16) | m_a;
    }

private:
    void endRun()
    {
        if (m_run >= 3)
            pngRepeat(m_writer, m_run);
        else
            for (int i = 0; i < m_run; ++i)
                pngLiteral(m_writer, m_last);
        m_run = 0;
    }
    PngBits m_writer;
    unsigned char m_last = 0;
    bool m_hasLast = false;
    int m_run = 0;
    uint32_t m_a = 1;
    uint32_t m_b = 0;
};

} // namespace

// The callback gets rows from top to bottom in one reused buffer. It must keep the buffer's size
// and write only indices the palette has.
std::string encodePalettePng(int width, int height, const std::vector<uint32_t> &palette,
                             const std::function<void(int y, std::vector<unsigned char> &row)> &row)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    pngPut32(header, static_cast<uint32_t>(width));
    pngPut32(header, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x03\x00\x00\x00", 5); // 8-bit palette, no interlace
    pngChunk(png, "IHDR", header);

    std::string colours;
    for (uint32_t rgb : palette) {
        colours.push_back(static_cast<char>(rgb >> 16));
        colours.push_back(static_cast<char>(rgb >> 8));
        colours.push_back(static_cast<char>(rgb));
    }
    pngChunk(png, "PLTE", colours);

    // The two-byte zlib header; the deflater appends to the same string, so nothing else may write
    // to it before finish().
    std::string data("\x78\x01", 2);
    PngDeflater deflater(data);
    std::vector<unsigned char> line(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        row(y, line);
        deflater.add(0); // filter: none
        deflater.add(line.data(), line.size());
    }
    const uint32_t adler = deflater.finish();
    pngPut32(data, adler);
    pngChunk(png, "IDAT", data);
    pngChunk(png, "IEND", std::string());
    return png;
}

} // namespace dbl
