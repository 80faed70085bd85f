#pragma once

#include "ui/shell/RootRules.h"
#include "ui/tour/WalletTour.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "store/WalletStore.h"
class WalletTour;

// The root view's rules and jobs: it follows the store (and the tour and the
// update sheet's flag) and publishes which layers show, whether the columns
// take clicks, the dashboard's entrance state and the PIN offer.
//     RootViewModel { id: vm; tour: tour }        // the store is WalletStore
//     Item { visible: vm.showLaunchScreen ... }
//   - dashboard job: while the store starts the dashboard is hidden; after
//     it, visible 0.12 s later and interactive 0.48 s after that (0 and
//     0.18 s with reduce motion), on the injected clock;
//   - entrance replay: when the PIN celebration ends (without reduce motion)
//     the dashboard is hidden for one turn of the event loop and shown again;
//   - PIN offer: when the offer is due and nothing is in the way (at the
//     first appearance or when that becomes true), the create editor opens,
//     once per customer while the view lives; the session lock closes it.
class RootViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(WalletTour *tour READ tour WRITE setTour NOTIFY tourChanged)
    Q_PROPERTY(bool updatesPresented READ updatesPresented WRITE setUpdatesPresented NOTIFY updatesPresentedChanged)

    Q_PROPERTY(bool dashboardVisible READ dashboardVisible NOTIFY dashboardVisibleChanged)
    Q_PROPERTY(bool dashboardInteractive READ dashboardInteractive NOTIFY dashboardInteractiveChanged)
    Q_PROPERTY(bool hasModal READ hasModal NOTIFY hasModalChanged)
    Q_PROPERTY(bool tourReady READ tourReady NOTIFY tourReadyChanged)
    Q_PROPERTY(bool pinOfferDue READ pinOfferDue NOTIFY pinOfferChanged)
    Q_PROPERTY(bool pinOfferFree READ pinOfferFree NOTIFY pinOfferChanged)
    Q_PROPERTY(bool pinOfferOpen READ pinOfferOpen NOTIFY pinOfferChanged)
    Q_PROPERTY(bool columnsEnabled READ columnsEnabled NOTIFY layersChanged)
    Q_PROPERTY(bool showLaunchScreen READ showLaunchScreen NOTIFY layersChanged)
    Q_PROPERTY(bool showSessionConfirmation READ showSessionConfirmation NOTIFY layersChanged)
    Q_PROPERTY(bool showDashboard READ showDashboard NOTIFY layersChanged)
    Q_PROPERTY(bool showCornerNotices READ showCornerNotices NOTIFY layersChanged)
    Q_PROPERTY(bool showReleaseNotes READ showReleaseNotes NOTIFY layersChanged)
    // The sheets presented, by name, bottom to top, and those of them that
    // cannot be closed now.
    Q_PROPERTY(QStringList openSheets READ openSheets NOTIFY openSheetsChanged)
    Q_PROPERTY(QStringList lockedSheets READ lockedSheets NOTIFY openSheetsChanged)
    // Every sheet's page: {name, page (a qrc URL), properties}, bottom to top.
    Q_PROPERTY(QVariantList sheetPages READ sheetPages CONSTANT)
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    // The version line of the sidebar: the version, and the build number or "—".
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString build READ build CONSTANT)

public:
    explicit RootViewModel(QObject *parent = nullptr);
    ~RootViewModel() override;

    // The store followed; WalletStore::current() unless set before the view
    // appears. Tests without a store feed setInputs() instead.
    WalletStore *store() const { return m_store; }
    void setStore(WalletStore *store);
    WalletTour *tour() const { return m_tour; }
    void setTour(WalletTour *tour);
    bool updatesPresented() const { return m_state.updatesPresented; }
    void setUpdatesPresented(bool on);

    // The store's values as the rules see them.
    static RootInputs inputsOf(const WalletStore &store);
    void setInputs(const RootInputs &inputs);
    const RootInputs &inputs() const { return m_in; }
    const RootState &state() const { return m_state; }

    bool dashboardVisible() const { return m_state.dashboardVisible; }
    bool dashboardInteractive() const { return m_state.dashboardInteractive; }
    bool hasModal() const { return RootRules::hasModal(m_in); }
    bool tourReady() const { return RootRules::tourReady(m_in, m_state); }
    bool pinOfferDue() const { return RootRules::pinOfferDue(m_in, m_state); }
    bool pinOfferFree() const { return RootRules::pinOfferFree(m_in, m_state); }
    bool pinOfferOpen() const { return m_state.pinOfferOpen; }
    bool columnsEnabled() const { return RootRules::columnsEnabled(m_in, m_state); }
    bool showLaunchScreen() const { return RootRules::showLaunchScreen(m_in); }
    bool showSessionConfirmation() const { return RootRules::showSessionConfirmation(m_in); }
    bool showDashboard() const { return RootRules::showDashboard(m_in); }
    bool showCornerNotices() const { return RootRules::showCornerNotices(m_in); }
    bool showReleaseNotes() const { return RootRules::showReleaseNotes(m_in); }
    QStringList openSheets() const { return RootRules::openSheetNames(m_in, m_state); }
    QStringList lockedSheets() const { return RootRules::lockedSheetNames(m_in, m_state); }
    static QVariantList sheetPages();
    // The page of a section and the properties it is made with.
    Q_INVOKABLE QUrl pageOf(int section) const;
    Q_INVOKABLE QVariantMap pagePropertiesOf(int section) const;
    QString userId() const { return m_in.userId.value_or(QString()); }
    static QString version();
    static QString build();

    // The view appeared: the dashboard job and the PIN offer rule run once.
    void appear();

    // A sheet closed by its own means: it leaves the navigation (names as in
    // openSheets).
    Q_INVOKABLE void closeSheet(const QString &name);
    // The session locked: the PIN offer closes.
    Q_INVOKABLE void sessionLocked();

    void classBegin() override {}
    void componentComplete() override { appear(); }

Q_SIGNALS:
    void tourChanged();
    // Each output notifies only when its value changed (the tour's wiring
    // writes back into the tour from these, so a needless notice would
    // re-enter its bindings). changed() follows any of them.
    void updatesPresentedChanged();
    void dashboardVisibleChanged();
    void dashboardInteractiveChanged();
    void hasModalChanged();
    void tourReadyChanged();
    void pinOfferChanged();
    void layersChanged();
    void openSheetsChanged();
    void userIdChanged();
    void changed();
    // The update sheet closed (the updater's sheetDidDismiss).
    void updateSheetDismissed();

private:
    void pull();
    void update(const RootInputs &in);
    void runDashboardJob();
    void cancelDashboardJob();
    void replayEntrance();
    void offerPinWhenDue();
    void setDashboard(bool visible, bool interactive);
    void publish();

    QPointer<WalletStore> m_store;
    QPointer<WalletTour> m_tour;
    QList<QMetaObject::Connection> m_storeConnections;
    RootInputs m_in;
    RootState m_state;
    // The outputs as last published.
    struct Outputs
    {
        bool updatesPresented = false;
        bool dashboardVisible = false;
        bool dashboardInteractive = false;
        bool hasModal = false;
        bool tourReady = false;
        bool pinOfferDue = false, pinOfferFree = false, pinOfferOpen = false;
        bool columns = false, launch = true, confirmation = false, dashboard = false, corner = false, release = false;
        QStringList sheets;
        QStringList lockedSheets;
        QString userId;
    };
    Outputs outputs() const;
    Outputs m_published;
    bool m_appeared = false;
    bool m_offerWasPossible = false;
    quint64 m_visibleJob = 0;
    quint64 m_interactiveJob = 0;
};
