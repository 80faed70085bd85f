#include "FakeUpdateEngine.h"

UpdateReply FakeUpdateEngine::Control::recordReply()
{
    return [this](UpdateChoice choice) { replies.append(choice); };
}

UpdateAction FakeUpdateEngine::Control::recordCancellation()
{
    return [this] { ++cancellations; };
}

UpdateAction FakeUpdateEngine::Control::recordAcknowledgement()
{
    return [this] { ++acknowledgements; };
}

UpdateAction FakeUpdateEngine::Control::recordRetry()
{
    return [this] { ++retries; };
}

FakeUpdateEngine::FakeUpdateEngine(UpdateDriver &driver, Control &control)
    : m_control(control)
{
    m_control.driver = &driver;
    m_control.made = true;
}

bool FakeUpdateEngine::start(QString *error)
{
    if (!m_control.startSucceeds && error)
        *error = QStringLiteral("engine does not start");
    return m_control.startSucceeds;
}

UpdateItem fakeRelease(const QString &version, const QString &build)
{
    UpdateItem item;
    item.version = version;
    item.build = build;
    item.downloadUrl = QStringLiteral("https://velmorrant.example/downloads/VELMORRANT-Dodazu-%1-x86_64.tar.zst").arg(version);
    item.length = 1000;
    item.signature = QByteArray(64, 'x');
    return item;
}

namespace {
QCoro::Task<void> backedUp(QString, QString)
{
    co_return;
}
} // namespace

WalletUpdater::Setup fakeUpdaterSetup(FakeUpdateEngine::Control &control, WalletUpdater::BackupRoutine backup,
                                      bool noEngine)
{
    WalletUpdater::Setup setup;
    setup.makeBackup = backup ? std::move(backup) : WalletUpdater::BackupRoutine(backedUp);
    setup.engine = [&control, noEngine](UpdateDriver &driver) -> std::unique_ptr<UpdateEngine> {
        if (noEngine)
            return nullptr;
        return std::make_unique<FakeUpdateEngine>(driver, control);
    };
    setup.feed = QStringLiteral("https://velmorrant.example/updates.xml");
    setup.origin = UpdateOrigin::Origin::parse(QStringLiteral("https://velmorrant.example"));
    setup.bundle = QStringLiteral("/opt/wallet");
    setup.version = QStringLiteral("1.2.2");
    setup.build = QStringLiteral("100");
    return setup;
}
