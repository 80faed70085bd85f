/*
 * Carries picker options to and from the maps QML works with, and answers the searches a picker
 * needs on a plain list, without state of its own.
 */
#include "ui/kit/GlassChoice.h"

#include <QJSValue>
#include <algorithm>

QVariantMap GlassChoice::toVariant() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}, {QStringLiteral("detail"), detail}};
}

GlassChoice GlassChoice::fromVariant(const QVariant &value)
{
    QVariant v = value;
    // A JS object can come wrapped in a QJSValue and is unwrapped before its keys are read.
    // Missing keys give empty strings.
    if (v.canConvert<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    const QVariantMap map = v.toMap();
    return {map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("title")).toString(),
            map.value(QStringLiteral("detail")).toString()};
}

QVariantList GlassChoice::toVariantList(const QList<GlassChoice> &choices)
{
    QVariantList out;
    out.reserve(choices.size());
    for (const GlassChoice &c : choices)
        out.append(c.toVariant());
    return out;
}

bool GlassChoice::matches(const QString &query) const
{
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return true;
    // With title "Main" and detail "EUR", "main eur" matches and "eur main" does not.
    const QString haystack = title + QLatin1Char(' ') + detail + QLatin1Char(' ') + id;
    return haystack.contains(needle, Qt::CaseInsensitive);
}

QList<GlassChoice> GlassChoice::filter(const QList<GlassChoice> &choices, const QString &query)
{
    QList<GlassChoice> out;
    for (const GlassChoice &c : choices)
        if (c.matches(query))
            out.append(c);
    return out;
}

// The result points into choices, so it holds only while that list lives unchanged.
const GlassChoice *GlassChoice::selected(const QList<GlassChoice> &choices, const QString &selection)
{
    for (const GlassChoice &c : choices)
        if (c.id == selection)
            return &c;
    return nullptr;
}

qreal GlassChoice::listHeight(int matches)
{
    // No match gives 80, three give 240, and four would give 320 but stop at 300.
    return std::clamp(80.0 * matches, 80.0, 300.0);
}
