#pragma once

#include "update/offer/UpdateEngine.h"
#include "update/offer/WalletUpdater.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// An update engine that does nothing by itself: the test reads what the
// updater asked of it and answers through the driver callbacks by hand.
//     FakeUpdateEngine::Control engine;
//     WalletUpdater updater(fakeUpdaterSetup(engine));
//     updater.start();                       // engine.checks == {"background"}
//     engine.driver->updateFound(item, engine.recordReply());
//     updater.proceed();                     // engine.replies == {install}
class FakeUpdateEngine final : public UpdateEngine
{
public:
    // What the test sees and steers; outlives the engine.
    struct Control {
        UpdateDriver *driver = nullptr;
        bool made = false;
        bool startSucceeds = true;
        bool inProgress = false;
        QList<QString> checks; // "user" or "background", in order
        QList<UpdateChoice> replies;
        int cancellations = 0;
        int acknowledgements = 0;
        int retries = 0;

        // Closures that record what the updater does with them.
        UpdateReply recordReply();
        UpdateAction recordCancellation();
        UpdateAction recordAcknowledgement();
        UpdateAction recordRetry();
    };

    FakeUpdateEngine(UpdateDriver &driver, Control &control);
    bool start(QString *error) override;
    bool sessionInProgress() const override { return m_control.inProgress; }
    void checkForUpdates() override { m_control.checks.append(QStringLiteral("user")); }
    void checkInBackground() override { m_control.checks.append(QStringLiteral("background")); }

private:
    Control &m_control;
};

// An updater whose engine is this fake (with control.made false when
// noEngine), on a bundle "/opt/wallet" of version 1.2.2, build 100, whose
// releases come from https://velmorrant.example. backup is its backup routine
// (one that succeeds at once when not given).
WalletUpdater::Setup fakeUpdaterSetup(FakeUpdateEngine::Control &control, WalletUpdater::BackupRoutine backup = {},
                                      bool noEngine = false);

// A release on the origin that setups of this fake allow.
UpdateItem fakeRelease(const QString &version = QStringLiteral("1.2.3"), const QString &build = QStringLiteral("124"));
