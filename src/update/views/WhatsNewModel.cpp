// The what's-new view's model (WhatsNewModel.h).
#include "update/views/WhatsNewModel.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"

using namespace Qt::StringLiterals;

WhatsNewModel::WhatsNewModel(QObject *parent)
    : QObject(parent)
    , m_releases(PatchNotes::releases())
{
    // The stored releases stay untranslated; describe() translates them at each read, so changed()
    // alone makes bindings fetch them in the new language.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &WhatsNewModel::changed);
}

void WhatsNewModel::setReleases(const QList<PatchRelease> &releases)
{
    m_releases = releases;
    Q_EMIT changed();
}

void WhatsNewModel::setShowAll(bool on)
{
    if (m_showAll || !on)
        return;
    // Set before the signals, so that handlers already read showsLatest() and offersAll() as
    // false.
    m_showAll = true;
    Q_EMIT showAllChanged();
    // showsLatest and offersAll name changed() as their notifier, so showAllChanged() alone would
    // leave their bindings stale.
    Q_EMIT changed();
}

QVariantMap WhatsNewModel::describe(const PatchRelease &release, bool newestOnly) const
{
    const QString date = PatchNotes::dated(release.date, WalletLocalization::instance().language());
    // For version 1.2 the heading starts with "Что нового" when newestOnly is set, otherwise with
    // "Версия 1.2"; the date follows either.
    const QString lead = newestOnly ? L("Что нового") : L("Версия {0}", release.version);
    QVariantList items;
    for (const PatchItem &item : release.items)
        items.append(QVariantMap{{u"title"_s, L(item.title)}, {u"text"_s, L(item.text)}});
    return {
        {u"version"_s, release.version},
        {u"heading"_s, lead + u" · "_s + date},
        {u"title"_s, L(release.title)},
        {u"items"_s, items},
    };
}

QVariantList WhatsNewModel::releases() const
{
    QVariantList out;
    for (const PatchRelease &release : m_releases)
        out.append(describe(release, false));
    return out;
}

QVariantMap WhatsNewModel::latest() const
{
    // Nothing here sorts the list: the newest release must come first. first() needs a non-empty
    // list, hence the check.
    return m_releases.isEmpty() ? QVariantMap() : describe(m_releases.first(), true);
}
