#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The 30 interface languages, in the order of the language chooser. A
// language's identity is its two-letter code; Indonesian's case is
// `indonesian`, its code "id".
enum class WalletLanguage {
    ru, en, zh, ar, es, pt, fr, de, it, nl, pl, tr, uk, be, kk,
    uz, az, ja, ko, hi, indonesian, vi, th, fa, he, cs, ro, el, sv, hu,
};

namespace WalletLanguages {

// All 30, in chooser order.
const QList<WalletLanguage> &all();
// The code ("ru", "id" ...).
QString code(WalletLanguage language);
// The language whose code equals text exactly (case-sensitive), or none.
std::optional<WalletLanguage> fromCode(const QString &text);
// First preferred identifier whose first two letters (lower-cased) are a
// code; English when none is.
WalletLanguage preferred(const QStringList &identifiers);
// The system's ordered preferred languages (from the locale environment).
QStringList systemPreferred();
// The stored choice under "wallet.language" when it is a code, else
// preferred(systemPreferred()). Read anew on every call; safe from any
// thread (the stored code is mirrored for other threads on every write).
WalletLanguage current();
// Formatting locale: the code, except "zh_Hans" and "uz_Latn".
QString localeIdentifier(WalletLanguage language);
// From the language list among the resources; without an entry: empty flag,
// the code as name, left to right.
QString flag(WalletLanguage language);
QString name(WalletLanguage language);
bool isRTL(WalletLanguage language);

} // namespace WalletLanguages
