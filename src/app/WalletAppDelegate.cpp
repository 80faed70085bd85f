#include "app/WalletAppDelegate.h"

#include "app/WalletAppLog.h"
#include "store/WalletStore.h"
#include "ui/kit/Palette.h"

#include <QGuiApplication>
#include <QPalette>

#include <cstdio>

WalletAppDelegate::WalletAppDelegate(QObject *parent)
    : WalletAppDelegate(WalletInstanceLock::defaultDirectory(), parent)
{
}

WalletAppDelegate::WalletAppDelegate(const QString &lockDirectory, QObject *parent)
    : QObject(parent)
    , m_instance(lockDirectory)
    , m_channel(new WalletInstanceChannel(lockDirectory, this))
{
    // A hand-over says "come forward", and with a link also hands that over
    // in the same turn: whether the window comes forward is settled on the
    // next turn, once the link (if any) has found a waiting sign-in or not.
    connect(m_channel, &WalletInstanceChannel::activationRequested, this, [this](const QString &token) {
        m_handOvers.append(HandOver{token});
        QMetaObject::invokeMethod(this, &WalletAppDelegate::settleHandOver, Qt::QueuedConnection);
    });
    connect(m_channel, &WalletInstanceChannel::callbackReceived, this, [this](const QUrl &url) {
        const bool taken = deliver(url);
        if (!m_handOvers.isEmpty()) {
            m_handOvers.last().link = true;
            m_handOvers.last().taken = taken;
        }
    });
    // A link that is no sign-in callback reaches no driver, and no sign-in
    // takes it.
    connect(m_channel, &WalletInstanceChannel::unreadLinkReceived, this, [this] {
        if (!m_handOvers.isEmpty())
            m_handOvers.last().link = true;
    });
}

void WalletAppDelegate::settleHandOver()
{
    if (m_handOvers.isEmpty())
        return;
    const HandOver handOver = m_handOvers.takeFirst();
    // A link no waiting sign-in takes may come from any page allowed to
    // open such links: it does not pull the window in front of what the
    // customer types elsewhere (on the lock screen, digits typed elsewhere
    // would go to the PIN as attempts).
    if (handOver.link && !handOver.taken) {
        qCInfo(lcWalletApp) << "another launch brought a link no sign-in waits for: the window stays where it is";
        return;
    }
    qCInfo(lcWalletApp) << "another launch asked for the window";
    Q_EMIT activationRequested(handOver.token);
}

WalletAppDelegate::~WalletAppDelegate() = default;

bool WalletAppDelegate::willFinishLaunching(const QStringList &arguments)
{
    m_exitCode = 0;
    WalletInstanceLock::Result result = m_instance.acquire();
    if (result != WalletInstanceLock::Result::heldElsewhere)
        return runsAlone(result);
    WalletInstanceChannel::Message message = WalletInstanceChannel::launchMessage(arguments.mid(1));
    message.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    // The holder may run no program for a while (an update's supervisor
    // finishing a verdict): this launch waits for the lock then, and runs.
    const WalletInstanceChannel::Delivery delivery = WalletInstanceChannel::handOver(m_instance.directory(), message, [&] {
        result = m_instance.acquire();
        return result != WalletInstanceLock::Result::heldElsewhere;
    });
    if (delivery == WalletInstanceChannel::Delivery::lockTaken) {
        qCInfo(lcWalletApp) << "the copy that held the instance lock has ended";
        return runsAlone(result);
    }
    if (delivery == WalletInstanceChannel::Delivery::delivered)
        return false;

    // Nobody else will tell: this launch may have come from a browser with
    // the sign-in address. The address itself is not printed (it may carry
    // a sign-in code).
    const char *why = "did not answer";
    if (delivery == WalletInstanceChannel::Delivery::nobodyListening)
        why = "does not listen for other launches";
    else if (delivery == WalletInstanceChannel::Delivery::foreignListener)
        why = "cannot be reached: its socket belongs to another user";
    std::fprintf(stderr, "velmorrant-wallet: another copy is running (it holds %s) but %s.%s\n",
                 qPrintable(m_instance.filePath()), why,
                 message.callback ? " The sign-in address given to this launch was not delivered: start the sign-in"
                                    " again in the running copy, or quit it and try again."
                                  : "");
    std::fflush(stderr);
    m_exitCode = 1;
    return false;
}

bool WalletAppDelegate::runsAlone(WalletInstanceLock::Result result)
{
    if (result == WalletInstanceLock::Result::locked) {
        if (m_channel->listen())
            qCInfo(lcWalletApp) << "this copy holds the instance lock and hears further launches";
        else
            qCWarning(lcWalletApp).noquote() << "a second launch cannot reach this copy:" << m_channel->errorString();
        return true;
    }
    // Without the lock there is no single-instance guarantee, but the
    // application still starts.
    qCWarning(lcWalletApp).noquote() << "no single-instance lock:" << m_instance.problem();
    return true;
}

void WalletAppDelegate::didFinishLaunching()
{
    // Every window, menu and popup is dark, whatever the desktop's setting.
    QPalette dark;
    const QColor ink = Palette::ink();
    const QColor muted = Palette::muted();
    dark.setColor(QPalette::Window, Palette::window());
    dark.setColor(QPalette::WindowText, ink);
    dark.setColor(QPalette::Base, Palette::surface());
    dark.setColor(QPalette::AlternateBase, Palette::canvas());
    dark.setColor(QPalette::Text, ink);
    dark.setColor(QPalette::Button, Palette::surface());
    dark.setColor(QPalette::ButtonText, ink);
    dark.setColor(QPalette::Highlight, Palette::action());
    dark.setColor(QPalette::HighlightedText, ink);
    dark.setColor(QPalette::ToolTipBase, Palette::surface());
    dark.setColor(QPalette::ToolTipText, ink);
    dark.setColor(QPalette::PlaceholderText, muted);
    dark.setColor(QPalette::Link, Palette::blue());
    dark.setColor(QPalette::Disabled, QPalette::Text, muted);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    QGuiApplication::setPalette(dark);
    QGuiApplication::setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed());
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WalletAppDelegate::willTerminate, Qt::UniqueConnection);
}

void WalletAppDelegate::willTerminate()
{
    if (m_stopped || !m_store)
        return;
    m_stopped = true;
    m_store->stop();
}

void WalletAppDelegate::setStore(WalletStore *store)
{
    m_store = store;
    if (m_store && m_pendingCallback) {
        const QUrl url = *m_pendingCallback;
        m_pendingCallback.reset();
        deliver(url);
    }
}

bool WalletAppDelegate::deliver(const QUrl &url)
{
    if (!m_store) {
        // No sign-in can wait before the store is there: kept for the
        // driver all the same, which ignores what it did not ask for.
        m_pendingCallback = url;
        return false;
    }
    // The address itself is not logged: it may carry a sign-in code.
    qCInfo(lcWalletApp) << "a sign-in callback went to the sign-in driver," << url.toEncoded().size() << "bytes";
    return m_store->authentication()->receive(url);
}
