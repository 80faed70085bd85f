#pragma once

#include <QList>
#include <QString>

// Helpers for amounts typed in the digits of any script.
namespace TypedDigits {

// Every user-perceived character that is one code point with a whole Unicode
// numeric value from 0 to 9 (Arabic-Indic, Devanagari, full-width, superscript
// digits ...) becomes that ASCII digit; everything else stays as it is.
QString fold(const QString &text);

// True for code points with the Unicode White_Space property.
bool isWhiteSpace(char32_t c);

// Walks text by code point.
template<typename F>
QString filterCodePoints(const QString &text, F keep)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (keep(c))
            out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

} // namespace TypedDigits
