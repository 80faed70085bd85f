#pragma once

#include <QString>
#include <QVarLengthArray>

#include <compare>

// The catalogue's natural order, with the text cut into its runs once so
// that sorting compares without cutting again. A key keeps its own copy of
// the text.
//
// Cutting: a space, no-break space or narrow no-break space standing after a
// digit and before exactly three digits (then a non-digit or the end) is
// dropped, so "1 000 000" reads as one number; the rest is cut into runs of
// ASCII digits (with an optional "." or "," and more digits) and runs of
// everything else.
// Comparing: runs at the same position compare as numbers when both read as
// numbers ("," read as "."), else as texts, case-insensitively with digit
// runs read as numbers; the first difference decides; then fewer runs come
// first; then the whole texts compare case-insensitively.
class CatalogueNaturalKey
{
public:
    CatalogueNaturalKey() = default; // the empty text
    explicit CatalogueNaturalKey(QStringView text);

    static std::weak_ordering compare(const CatalogueNaturalKey &a, const CatalogueNaturalKey &b);

    // Case-insensitive comparison of two texts with digit runs read as
    // numbers (ICU collation of "en_US", secondary strength).
    static std::weak_ordering collate(QStringView a, QStringView b);

private:
    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        bool numeric = false; // reads whole as a floating-point number
        double value = 0;
    };

    QString m_text;   // as given
    QString m_joined; // without the digit-group separators; runs point here
    QVarLengthArray<Run, 8> m_runs;
};
