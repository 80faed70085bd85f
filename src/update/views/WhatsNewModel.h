// The what's-new view's model: the release notes as the view shows them.
#pragma once

#include "update/views/PatchNotes.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The release notes as the what's-new view shows them: either the newest
// release alone or every release, with titles and texts translated and dates
// written for the interface language. showAll starts from the mode the view
// was opened in and only ever turns on ("Все обновления"); a new showing
// makes a new model.
//     WhatsNewModel { id: notes; showAll: view.showAll }
//     Repeater { model: notes.releases; ... }       // [{version, heading, title, items: [{title, text}]}]
class WhatsNewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showAll READ showAll WRITE setShowAll NOTIFY showAllChanged)
    // Every release, in file order.
    Q_PROPERTY(QVariantList releases READ releases NOTIFY changed)
    // The newest release ({} without releases) and whether only it is shown.
    Q_PROPERTY(QVariantMap latest READ latest NOTIFY changed)
    Q_PROPERTY(bool showsLatest READ showsLatest NOTIFY changed)
    // "Все обновления" is on offer.
    Q_PROPERTY(bool offersAll READ offersAll NOTIFY changed)

public:
    explicit WhatsNewModel(QObject *parent = nullptr);

    // The shipped notes unless replaced.
    void setReleases(const QList<PatchRelease> &releases);

    bool showAll() const { return m_showAll; }
    // Turning it off again is ignored: within one showing it only goes on.
    void setShowAll(bool on);
    Q_INVOKABLE void expand() { setShowAll(true); }

    QVariantList releases() const;
    QVariantMap latest() const;
    bool showsLatest() const { return !m_showAll && !m_releases.isEmpty(); }
    bool offersAll() const { return !m_showAll; }

Q_SIGNALS:
    void showAllChanged();
    void changed();

private:
    QVariantMap describe(const PatchRelease &release, bool newestOnly) const;

    QList<PatchRelease> m_releases;
    bool m_showAll = false;
};
