#include "features/catalogue/CatalogueNaturalOrder.h"

#include <unicode/ucol.h>

#include <charconv>
#include <memory>

namespace {

bool isNaturalDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The separator class: white space (no-break and narrow no-break spaces are
// white space too).
bool isGroupSeparator(QChar c)
{
    return c.isSpace() || c.unicode() == 0x00A0 || c.unicode() == 0x202F;
}

// A separator at i: a digit before it, exactly three digits after it.
bool separatesDigitGroups(QStringView text, qsizetype i)
{
    if (i == 0 || !isGroupSeparator(text[i]) || !isNaturalDigit(text[i - 1]) || i + 3 >= text.size())
        return false;
    if (!isNaturalDigit(text[i + 1]) || !isNaturalDigit(text[i + 2]) || !isNaturalDigit(text[i + 3]))
        return false;
    return i + 4 == text.size() || !isNaturalDigit(text[i + 4]);
}

// Whether a run reads whole as a floating-point number in the C locale (no
// leading white space), and its value. A run of digits always does; a run
// without digits only as an infinity or a NaN.
bool readNumber(QStringView run, double &value)
{
    if (run.isEmpty() || run.front().isSpace())
        return false;
    std::string ascii;
    ascii.reserve(size_t(run.size()));
    for (QChar c : run) {
        if (c.unicode() > 0x7f)
            return false;
        ascii.push_back(c == QLatin1Char(',') ? '.' : char(c.unicode()));
    }
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    if (*begin == '+')
        ++begin;
    if (begin == end || *begin == '+')
        return false;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    return error == std::errc() && stop == end;
}

struct CollatorClose
{
    void operator()(UCollator *collator) const { ucol_close(collator); }
};

UCollator *threadCollator()
{
    // One per thread: the index is built on worker threads.
    thread_local std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *made = ucol_open("en_US", &status);
        ucol_setStrength(made, UCOL_SECONDARY);
        ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        return std::unique_ptr<UCollator, CollatorClose>(made);
    }();
    return collator.get();
}

} // namespace

CatalogueNaturalKey::CatalogueNaturalKey(QStringView text)
    : m_text(text.toString())
{
    m_joined.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!separatesDigitGroups(text, i))
            m_joined.append(text[i]);
    }

    const QStringView joined(m_joined);
    qsizetype i = 0;
    while (i < joined.size()) {
        Run run;
        run.start = i;
        if (isNaturalDigit(joined[i])) {
            while (i < joined.size() && isNaturalDigit(joined[i]))
                ++i;
            if (i + 1 < joined.size() && (joined[i] == QLatin1Char('.') || joined[i] == QLatin1Char(','))
                && isNaturalDigit(joined[i + 1])) {
                ++i;
                while (i < joined.size() && isNaturalDigit(joined[i]))
                    ++i;
            }
        } else {
            while (i < joined.size() && !isNaturalDigit(joined[i]))
                ++i;
        }
        run.length = i - run.start;
        run.numeric = readNumber(joined.mid(run.start, run.length), run.value);
        m_runs.append(run);
    }
}

std::weak_ordering CatalogueNaturalKey::collate(QStringView a, QStringView b)
{
    const UCollationResult result =
        ucol_strcoll(threadCollator(), reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                     reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()));
    if (result == UCOL_LESS)
        return std::weak_ordering::less;
    if (result == UCOL_GREATER)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

std::weak_ordering CatalogueNaturalKey::compare(const CatalogueNaturalKey &a, const CatalogueNaturalKey &b)
{
    const qsizetype shared = std::min(a.m_runs.size(), b.m_runs.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const Run &x = a.m_runs[i];
        const Run &y = b.m_runs[i];
        if (x.numeric && y.numeric) {
            // Written this way on purpose: a NaN differs from everything and
            // is never smaller.
            if (x.value != y.value)
                return x.value < y.value ? std::weak_ordering::less : std::weak_ordering::greater;
            continue;
        }
        const std::weak_ordering order =
            collate(QStringView(a.m_joined).mid(x.start, x.length), QStringView(b.m_joined).mid(y.start, y.length));
        if (order != std::weak_ordering::equivalent)
            return order;
    }
    if (a.m_runs.size() != b.m_runs.size())
        return a.m_runs.size() < b.m_runs.size() ? std::weak_ordering::less : std::weak_ordering::greater;
    return collate(a.m_text, b.m_text);
}
