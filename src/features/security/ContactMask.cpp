#include "features/security/ContactMask.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {
const QString hidden = u"***"_s;

// The first character, a pair of surrogates kept whole.
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return text.left(text.size() > 1 && text.at(0).isHighSurrogate() ? 2 : 1);
}

QString maskedAddress(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0)
        return firstCharacter(address) + hidden;
    return firstCharacter(address.left(at)) + hidden + address.mid(at);
}

// How many digits the country code of an international number takes: the
// codes are prefix-free, one digit for 1 and 7, two for the codes listed,
// three for the rest.
qsizetype countryCodeLength(const QString &digits)
{
    static constexpr std::array<int, 44> twoDigit{20, 27, 30, 31, 32, 33, 34, 36, 39, 40, 41, 43, 44, 45, 46,
                                                  47, 48, 49, 51, 52, 53, 54, 55, 56, 57, 58, 60, 61, 62, 63,
                                                  64, 65, 66, 81, 82, 84, 86, 90, 91, 92, 93, 94, 95, 98};
    if (digits.isEmpty())
        return 0;
    if (digits.at(0) == u'1' || digits.at(0) == u'7')
        return 1;
    if (digits.size() >= 2 && std::binary_search(twoDigit.begin(), twoDigit.end(), digits.left(2).toInt()))
        return 2;
    return std::min<qsizetype>(3, digits.size());
}

QString maskedNumber(const QString &number)
{
    QString digits;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    const bool international = number.trimmed().startsWith(u'+');
    const qsizetype code = international ? countryCodeLength(digits) : 0;
    const QString national = digits.mid(code);
    // Four digits kept of a number that has little more would give it away.
    const QString rest = national.size() > 6
        ? hidden + u' ' + hidden + u'-' + national.right(4).left(2) + u'-' + national.right(2)
        : hidden;
    return code > 0 ? u'+' + digits.left(code) + u' ' + rest : rest;
}
} // namespace

QString maskedContact(const QString &channel, const QString &target)
{
    if (channel == u"email"_s)
        return maskedAddress(target);
    if (channel == u"phone"_s)
        return maskedNumber(target);
    return target.contains(u'@') ? maskedAddress(target) : maskedNumber(target);
}
