#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "ui/tour/WalletTour.h"

// The root view's reactions that start and stop the tour, fed by bindings:
//     WalletTourWiring {
//         tour: tour
//         ready: root.tourReady                  // dashboard interactive, not
//                                                // starting, not busy, ...
//         userId: WalletStore.user ? WalletStore.user.id : ""
//         section: WalletStore.section          // a Section as int
//         needsRunConfirmation: WalletStore.needsRunConfirmation
//         hasModal: root.hasModal
//     }
// and the tour's sectionRequested connected to the store's section.
//   - ready (on every change, and once when the view appears): start the
//     tour for a signed-in customer not yet offered it in this run and
//     without a done flag; then show the current step's page, if any;
//   - userId changes to anything other than the tour's owner: stop, forget
//     the owner;
//   - needsRunConfirmation or hasModal becomes true: stop.
class WalletTourWiring : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(WalletTour *tour READ tour WRITE setTour NOTIFY tourChanged)
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(int section READ sectionValue WRITE setSectionValue NOTIFY sectionChanged)
    Q_PROPERTY(bool needsRunConfirmation READ needsRunConfirmation WRITE setNeedsRunConfirmation NOTIFY needsRunConfirmationChanged)
    Q_PROPERTY(bool hasModal READ hasModal WRITE setHasModal NOTIFY hasModalChanged)
public:
    explicit WalletTourWiring(QObject *parent = nullptr);

    WalletTour *tour() const { return m_tour; }
    void setTour(WalletTour *tour);
    bool ready() const { return m_ready; }
    void setReady(bool ready);
    QString userId() const { return m_userId; }
    void setUserId(const QString &userId);
    Section section() const { return m_section; }
    void setSection(Section section);
    int sectionValue() const { return int(m_section); }
    void setSectionValue(int section);
    bool needsRunConfirmation() const { return m_needsRunConfirmation; }
    void setNeedsRunConfirmation(bool needs);
    bool hasModal() const { return m_hasModal; }
    void setHasModal(bool hasModal);

    // The root view appeared: the readiness rule runs once. Called by
    // componentComplete in QML; C++ callers call it themselves.
    void appear();

    void classBegin() override {}
    void componentComplete() override { appear(); }

Q_SIGNALS:
    void tourChanged();
    void readyChanged();
    void userIdChanged();
    void sectionChanged();
    void needsRunConfirmationChanged();
    void hasModalChanged();

private:
    void readinessRule();

    QPointer<WalletTour> m_tour;
    bool m_appeared = false;
    bool m_ready = false;
    QString m_userId;
    Section m_section = Section::home;
    bool m_needsRunConfirmation = false;
    bool m_hasModal = false;
};
