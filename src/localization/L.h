#pragma once

#include <QString>
#include <QStringList>
#include <concepts>

// The one text lookup: the Russian source text in, the text in the current
// interface language with {0}, {1} ... filled in out.
//     L("Войдите в свой Dodazu")
//     L("Осталось {0} из {1}", used, limit)
// The key must be a literal where possible: a test collects every literal key
// passed to L(...) in C++ and L.t(...) in QML and checks that
// resources/Localization.json has its English, Chinese and Arabic row.
QString lookupText(const QString &key, const QStringList &arguments);

namespace wallet::detail {
inline QString argumentText(const QString &v) { return v; }
inline QString argumentText(QStringView v) { return v.toString(); }
inline QString argumentText(const char *v) { return QString::fromUtf8(v); }
inline QString argumentText(const QByteArray &v) { return QString::fromUtf8(v); }
template<std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
QString argumentText(T v) { return QString::number(v); }
inline QString argumentText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace wallet::detail

// A Russian source text kept as it is, to be translated where it is shown
// (error texts carried by WalletClientError, texts stored in records). The key
// test collects Lraw("...") keys as well.
inline QString Lraw(const char *key)
{
    return QString::fromUtf8(key);
}

template<typename... Args>
QString L(const QString &key, const Args &...args)
{
    return lookupText(key, QStringList{wallet::detail::argumentText(args)...});
}

template<typename... Args>
QString L(const char *key, const Args &...args)
{
    return lookupText(QString::fromUtf8(key), QStringList{wallet::detail::argumentText(args)...});
}
