#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One option of a GlassChoicePicker. `id` is what the picker writes into its
// selection; `title` (already localised) is the first line, `detail` a muted
// second line (empty when there is none). Ids are unique within one list.
struct GlassChoice
{
    QString id;
    QString title;
    QString detail;

    friend bool operator==(const GlassChoice &, const GlassChoice &) = default;

    // {id, title, detail} for QML; fromVariant reads a map or a JS object.
    QVariantMap toVariant() const;
    static GlassChoice fromVariant(const QVariant &value);
    static QVariantList toVariantList(const QList<GlassChoice> &choices);

    // The option matches a search: the trimmed query is empty, or "title
    // detail id" contains it as one piece, ignoring case.
    bool matches(const QString &query) const;
    static QList<GlassChoice> filter(const QList<GlassChoice> &choices, const QString &query);
    // The option whose id equals selection (the first match), or none.
    static const GlassChoice *selected(const QList<GlassChoice> &choices, const QString &selection);
    // The list area: 80 per matching option, at least 80 and at most 300.
    static qreal listHeight(int matches);
};
