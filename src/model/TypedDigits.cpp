/*
 * Splits text into grapheme clusters and swaps digit clusters for ASCII digits, and tests code
 * points for white space, both by ICU's Unicode data and without keeping state.
 */
#include "model/TypedDigits.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

#include <cmath>

namespace TypedDigits {

QString fold(const QString &text)
{
    QString out;
    out.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QStringView cluster = QStringView(text).mid(start, end - start);
        start = end;
        const QList<uint> points = cluster.toUcs4();
        // A digit with a combining mark is one cluster of two code points, so it is copied
        // unchanged.
        if (points.size() == 1) {
            const double value = u_getNumericValue(UChar32(points.first()));
            // ½ is 0.5 and fails the floor test, and Ⅻ is 12 and out of range, so both stay.
            if (value != U_NO_NUMERIC_VALUE && value >= 0 && value <= 9 && std::floor(value) == value) {
                out.append(QChar(u'0' + int(value)));
                continue;
            }
        }
        out.append(cluster);
    }
    return out;
}

bool isWhiteSpace(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

} // namespace TypedDigits
