#pragma once

#include "model/Section.h"
#include "ui/tour/WalletTourStep.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <optional>

class UserDefaults;

// The guided tour: 13 steps over the main window, once per customer and
// device (a done flag in the user defaults), replayable from the profile.
// The root view keeps one for its whole life. Whenever the tour wants another
// page on show it emits sectionRequested (a Section, an int in QML as in the
// Sections singleton), which the root view connects to the store's section.
class WalletTour : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // -1 while the tour is not running, else 0 ... 12.
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(bool running READ running NOTIFY indexChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    // The current step's anchor id and page; "" and -1 while not running.
    Q_PROPERTY(QString target READ target NOTIFY indexChanged)
    Q_PROPERTY(int section READ sectionValue NOTIFY indexChanged)
public:
    // With the standard user defaults.
    explicit WalletTour(QObject *parent = nullptr);
    explicit WalletTour(UserDefaults &defaults, QObject *parent = nullptr);

    // "wallet.tour.v1." and the lower-case hex SHA-256 of the id's UTF-8.
    static QString key(const QString &uid);

    int index() const { return m_index; }
    bool running() const { return m_index >= 0; }
    int stepCount() const;
    std::optional<WalletTourStep> step() const;
    QString target() const;
    std::optional<Section> section() const;
    int sectionValue() const;

    QString owner() const { return m_owner; }
    Section original() const { return m_original; }
    bool wasOffered(const QString &uid) const { return m_offered.contains(uid); }
    bool isDone(const QString &uid) const;

    // Starts at step 1 for uid, remembering section to return to. Reads and
    // writes no done flag and changes no page.
    void begin(const QString &uid, Section section);
    // QML (the profile's replay button): section as in Sections.
    Q_INVOKABLE void begin(const QString &uid, int section);
    // Moves by count, clamped to the steps; nothing while not running.
    // Publishes the index even when it stays the same.
    Q_INVOKABLE void move(int count);
    // The overlay's next and back: move, then show the step's page.
    Q_INVOKABLE void advance(int count);
    // Finish, skip or Esc: the owner's done flag, no step, back to the page
    // the tour started from.
    Q_INVOKABLE void close();
    // Stops without writing anything or changing the page.
    Q_INVOKABLE void stop();
    // A different customer signed in (or none): stop and forget the owner.
    void dropOwner();
    // Asks for the current step's page, if a step is current.
    Q_INVOKABLE void showStepSection();

Q_SIGNALS:
    void indexChanged();
    // section: a Section as int.
    void sectionRequested(int section);

private:
    void setIndex(int index);

    int m_index = -1;
    UserDefaults &m_defaults;
    QString m_owner;
    QSet<QString> m_offered;
    Section m_original = Section::home;
};
