/*
 * Keeps a snapshot of the store's values beside the view's own flags and tells QML which outputs
 * changed. A store signal leads through pull and inputsOf to update, which starts timed jobs on
 * the edges it finds, then lets offerPinWhenDue adjust the flags and finally calls publish. Other
 * entry points, such as the tour, the update flag and closing a sheet, follow the same order:
 * change the state, reconsider the offer, publish. Until appear has run, values are stored and
 * published but no job or offer starts.
 */
#include "ui/shell/RootViewModel.h"

#include "buildsettings.h"
#include "platform/AppEvents.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletSheets.h"
#include "ui/tour/WalletTour.h"

using namespace Qt::StringLiterals;

RootViewModel::RootViewModel(QObject *parent)
    : QObject(parent)
{
    // The store's own sessionLocked signal reaches the same slot once a store is set. Hearing both
    // is harmless: the second call finds the offer already closed and returns after the pull.
    connect(&AppEvents::instance(), &AppEvents::appLocked, this, &RootViewModel::sessionLocked);
}

RootViewModel::~RootViewModel()
{
    cancelDashboardJob();
    // The hold lives in a shared instance that outlasts this object, so it has to be released here
    // or sheets would stay held after the view is gone.
    WalletSheets::instance().setHeld(false);
}

void RootViewModel::setStore(WalletStore *store)
{
    if (m_store == store)
        return;
    // The old store's connections are dropped one by one, so it can no longer trigger a pull. A
    // null store stops here, and the last inputs stay in m_in.
    for (const auto &c : std::as_const(m_storeConnections))
        disconnect(c);
    m_storeConnections.clear();
    m_store = store;
    if (!store)
        return;
    // Whichever signal arrives, pull rereads the whole snapshot, so a new input needs only its
    // line in inputsOf and a watch here.
    const auto watch = [this, store](auto signal) {
        m_storeConnections.append(connect(store, signal, this, &RootViewModel::pull));
    };
    watch(&WalletStore::isStartingChanged);
    watch(&WalletStore::sessionStateChanged);
    watch(&WalletStore::busyChanged);
    m_storeConnections.append(
        connect(store->navigation(), &WalletNavigation::sheetsChanged, this, &RootViewModel::pull));
    watch(&WalletStore::userChanged);
    watch(&WalletStore::endpointChanged);
    watch(&WalletStore::runConfirmedChanged);
    watch(&WalletStore::verificationChanged);
    watch(&WalletStore::whatsNewChanged);
    watch(&WalletStore::pinCelebratingChanged);
    m_storeConnections.append(connect(store, &WalletStore::sessionLocked, this, &RootViewModel::sessionLocked));
    // Before the view appears nothing is read here, because appear takes its own snapshot.
    if (m_appeared)
        pull();
}

void RootViewModel::setTour(WalletTour *tour)
{
    if (m_tour == tour)
        return;
    if (m_tour)
        disconnect(m_tour, nullptr, this, nullptr);
    m_tour = tour;
    if (tour) {
        connect(tour, &WalletTour::indexChanged, this, [this] {
            // The running flag is copied into m_state because the rules see only that. A tour that
            // ends can free the PIN offer, hence the check before publishing.
            m_state.tourRunning = m_tour && m_tour->running();
            offerPinWhenDue();
            publish();
        });
    }
    m_state.tourRunning = tour && tour->running();
    Q_EMIT tourChanged();
    publish();
}

void RootViewModel::setUpdatesPresented(bool on)
{
    if (m_state.updatesPresented == on)
        return;
    m_state.updatesPresented = on;
    // An open update sheet blocks the PIN offer, so closing it may be the moment the offer opens.
    if (m_appeared)
        offerPinWhenDue();
    publish();
}

RootInputs RootViewModel::inputsOf(const WalletStore &store)
{
    RootInputs in;
    in.starting = store.isStarting();
    in.needsRunConfirmation = store.needsRunConfirmation();
    in.busy = store.busy();
    // Only modal sheets are taken over; the PIN offer and update sheets are tracked by flags in
    // RootState instead.
    for (WalletNavigation::Sheet sheet : store.navigation()->openSheets()) {
        if (WalletNavigation::sheetPage(sheet).layer == WalletNavigation::Layer::Modal)
            in.sheets.append(sheet);
    }
    if (store.user())
        in.userId = store.user()->id;
    // The empty check keeps an unset endpoint from matching an empty service base.
    in.onServiceBase = !store.endpoint().isEmpty() && store.endpoint() == WalletService::base();
    in.runConfirmed = store.runConfirmed();
    // Without a status both PIN flags stay absent, which pinOfferDue tells apart from false.
    if (const auto &status = store.verification()) {
        in.hasVerification = true;
        in.pinEnabled = status->pinEnabled;
        in.pinRun = status->pinRun;
    }
    in.whatsNewOpen = store.whatsNew() != WalletStore::WhatsNewMode::Closed;
    in.pinCelebrating = store.pinCelebrating();
    return in;
}

void RootViewModel::pull()
{
    if (m_store)
        update(inputsOf(*m_store));
}

void RootViewModel::setInputs(const RootInputs &inputs)
{
    update(inputs);
}

void RootViewModel::update(const RootInputs &in)
{
    // The previous inputs are kept because the steps below react to edges, not to levels.
    const RootInputs before = m_in;
    m_in = in;
    // The sheets are held back with the account, before the navigation's
    // sheets close (publish): none plays its exit over the confirmation.
    WalletSheets::instance().setHeld(in.needsRunConfirmation);
    if (!m_appeared) {
        publish();
        return;
    }
    // Both directions matter: a start that begins hides the dashboard at once, and one that ends
    // schedules its entrance.
    if (before.starting != in.starting)
        runDashboardJob();
    // Only the end of the celebration counts. The hidden state set by replayEntrance goes out with
    // the publish at the end of this method.
    if (before.pinCelebrating && !in.pinCelebrating && !Motion::instance().reduceMotion())
        replayEntrance();
    offerPinWhenDue();
    publish();
}

void RootViewModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    // m_appeared is already true, so setStore pulls at once and may start the dashboard job. The
    // run below cancels that one and starts afresh, so two never overlap.
    if (!m_store && WalletStore::current())
        setStore(WalletStore::current());
    // A store set before the view appeared has not been read by setStore, so the snapshot is taken
    // here. Without a store the values from setInputs stay.
    if (m_store)
        m_in = inputsOf(*m_store);
    runDashboardJob();
    offerPinWhenDue();
    publish();
}

void RootViewModel::cancelDashboardJob()
{
    Clock &clock = Clock::instance();
    if (m_visibleJob)
        clock.cancel(m_visibleJob);
    if (m_interactiveJob)
        clock.cancel(m_interactiveJob);
    // Zero stands for no pending job; the callbacks reset their id too, so a finished job is not
    // cancelled later.
    m_visibleJob = m_interactiveJob = 0;
}

void RootViewModel::runDashboardJob()
{
    cancelDashboardJob();
    if (m_in.starting) {
        setDashboard(false, false);
        return;
    }
    const auto timing = RootRules::dashboardTiming(Motion::instance().reduceMotion());
    Clock &clock = Clock::instance();
    // The second job is scheduled from inside the first, so its delay counts from the moment the
    // dashboard shows: 120 ms, then 480 ms more. Cancelling in either stage stops the rest of the
    // chain.
    m_visibleJob = clock.schedule(timing.visibleMs, this, [this, timing] {
        m_visibleJob = 0;
        // Interactivity is passed through unchanged, so a rerun on a dashboard that already takes
        // clicks does not switch them off.
        setDashboard(true, m_state.dashboardInteractive);
        m_interactiveJob = Clock::instance().schedule(timing.interactiveMs, this, [this] {
            m_interactiveJob = 0;
            setDashboard(true, true);
        });
    });
}

void RootViewModel::setDashboard(bool visible, bool interactive)
{
    if (m_state.dashboardVisible == visible && m_state.dashboardInteractive == interactive)
        return;
    m_state.dashboardVisible = visible;
    m_state.dashboardInteractive = interactive;
    // Interactivity is a condition of pinOfferFree, so this change can open the offer. Checking
    // before publish sends both out together.
    offerPinWhenDue();
    publish();
}

void RootViewModel::replayEntrance()
{
    // The flag is written directly, leaving interactivity alone and the notice to the caller. The
    // queued call restores it on a later turn, so QML sees a real hidden-to-visible change.
    m_state.dashboardVisible = false;
    // A job of its own that always completes after its one turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_state.dashboardVisible = true;
            publish();
        },
        Qt::QueuedConnection);
}

void RootViewModel::offerPinWhenDue()
{
    if (!m_appeared)
        return;
    // The offer opens on the change from impossible to possible, not on every call while it is
    // possible.
    const bool possible = RootRules::pinOfferDue(m_in, m_state) && RootRules::pinOfferFree(m_in, m_state);
    const bool becamePossible = possible && !m_offerWasPossible;
    m_offerWasPossible = possible;
    if (!becamePossible)
        return;
    m_state.pinOfferedTo = m_in.userId;
    m_state.pinOfferOpen = true;
    // Recording the customer and opening the editor have just made the offer impossible again.
    // Storing that now lets a different customer count as a new edge: offered to "a", then "b"
    // signs in, and once the way is free the editor opens for "b".
    m_offerWasPossible = RootRules::pinOfferDue(m_in, m_state) && RootRules::pinOfferFree(m_in, m_state);
}

void RootViewModel::sessionLocked()
{
    // Heard before the pages' own sheets close ("wallet.appLocked"): the
    // hold is in place when they do.
    if (m_store)
        pull();
    if (!m_state.pinOfferOpen)
        return;
    m_state.pinOfferOpen = false;
    // pinOfferedTo is kept, so the same customer does not get the editor back from this check.
    offerPinWhenDue();
    publish();
}

void RootViewModel::closeSheet(const QString &name)
{
    using S = WalletNavigation::Sheet;
    const std::optional<S> sheet = WalletNavigation::sheetNamed(name);
    if (!sheet)
        return;
    if (*sheet == S::pinOffer) {
        m_state.pinOfferOpen = false;
        offerPinWhenDue();
        publish();
        return;
    }
    if (*sheet == S::update) {
        // The new state is published before the dismissal signal, so its listeners already find
        // the sheet closed.
        setUpdatesPresented(false);
        Q_EMIT updateSheetDismissed();
        return;
    }
    if (!m_store)
        return;
    // Closed, the balance return forgets which return it was opened on (the
    // store sees to it, whoever closes the sheet).
    m_store->navigation()->close(*sheet);
}

QVariantList RootViewModel::sheetPages()
{
    QVariantList out;
    for (const WalletNavigation::SheetPage &row : WalletNavigation::sheetPages()) {
        // The properties are copied so that adding the name leaves the shared table untouched.
        QVariantMap properties = row.properties;
        // Stand-ins name themselves after their row.
        if (row.page.path().contains(u"Placeholder"_s))
            properties.insert(u"name"_s, row.name);
        out.append(QVariantMap{{u"name"_s, row.name}, {u"page"_s, row.page}, {u"properties"_s, properties}});
    }
    return out;
}

QUrl RootViewModel::pageOf(int section) const
{
    // The range is checked before the cast, since QML may pass any int; an index outside the table
    // gives an empty URL.
    if (section < 0 || section >= WalletNavigation::sectionPages().size())
        return {};
    return WalletNavigation::sectionPage(Section(section)).page;
}

QVariantMap RootViewModel::pagePropertiesOf(int section) const
{
    if (section < 0 || section >= WalletNavigation::sectionPages().size())
        return {};
    return WalletNavigation::sectionPage(Section(section)).properties;
}

RootViewModel::Outputs RootViewModel::outputs() const
{
    // The snapshot goes through the same getters QML reads, so a notice matches what a binding
    // will find. A new output needs a field, a line here and a comparison in publish.
    Outputs out;
    out.updatesPresented = updatesPresented();
    out.dashboardVisible = dashboardVisible();
    out.dashboardInteractive = dashboardInteractive();
    out.hasModal = hasModal();
    out.tourReady = tourReady();
    out.pinOfferDue = pinOfferDue();
    out.pinOfferFree = pinOfferFree();
    out.pinOfferOpen = pinOfferOpen();
    out.columns = columnsEnabled();
    out.launch = showLaunchScreen();
    out.confirmation = showSessionConfirmation();
    out.dashboard = showDashboard();
    out.corner = showCornerNotices();
    out.release = showReleaseNotes();
    out.sheets = openSheets();
    out.lockedSheets = lockedSheets();
    out.userId = userId();
    return out;
}

void RootViewModel::publish()
{
    const Outputs before = m_published;
    const Outputs now = outputs();
    // The new snapshot is stored before any signal goes out. A slot that leads back into publish
    // then compares with current values and does not repeat the same notices.
    m_published = now;
    bool any = false;
    const auto notify = [&any](bool differs, auto emitter) {
        if (differs) {
            any = true;
            emitter();
        }
    };
    notify(before.updatesPresented != now.updatesPresented, [this] { Q_EMIT updatesPresentedChanged(); });
    notify(before.dashboardVisible != now.dashboardVisible, [this] { Q_EMIT dashboardVisibleChanged(); });
    notify(before.dashboardInteractive != now.dashboardInteractive, [this] { Q_EMIT dashboardInteractiveChanged(); });
    notify(before.hasModal != now.hasModal, [this] { Q_EMIT hasModalChanged(); });
    notify(before.tourReady != now.tourReady, [this] { Q_EMIT tourReadyChanged(); });
    // Three outputs share one signal, so a change in any of them makes QML reread all three; the
    // layers and sheets below are grouped the same way.
    notify(before.pinOfferDue != now.pinOfferDue || before.pinOfferFree != now.pinOfferFree
               || before.pinOfferOpen != now.pinOfferOpen,
           [this] { Q_EMIT pinOfferChanged(); });
    notify(before.columns != now.columns || before.launch != now.launch || before.confirmation != now.confirmation
               || before.dashboard != now.dashboard || before.corner != now.corner || before.release != now.release,
           [this] { Q_EMIT layersChanged(); });
    notify(before.sheets != now.sheets || before.lockedSheets != now.lockedSheets,
           [this] { Q_EMIT openSheetsChanged(); });
    notify(before.userId != now.userId, [this] { Q_EMIT userIdChanged(); });
    if (any)
        Q_EMIT changed();
}

QString RootViewModel::version()
{
    // QStringLiteral needs a literal at compile time, so a build without a version still has to
    // define the macro, as an empty string.
    const QString text = QStringLiteral(WALLET_VERSION);
    return text.isEmpty() ? u"—"_s : text;
}

QString RootViewModel::build()
{
    const QString text = QStringLiteral(WALLET_BUILD);
    return text.isEmpty() ? u"—"_s : text;
}
