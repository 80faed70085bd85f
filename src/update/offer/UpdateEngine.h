// The offer's faces: the update engine, the driver it reports to, and what a failed cycle failed on.
#pragma once

#include "update/bundle/UpdateFeed.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The update engine and the two faces the updater shows it: the driver, which
// the engine tells what to show and from which it awaits the customer's
// replies, and the delegate questions it asks on the way. The engine runs a
// whole update cycle itself (feed, download, signature, unpacking, install);
// the updater only follows these callbacks. Everything runs on the main
// thread.

// The customer's answer to a found or prepared release.
enum class UpdateChoice { install, skip, dismiss };

using UpdateReply = std::function<void(UpdateChoice)>;
using UpdateAction = std::function<void()>;

// What a failed cycle failed on, as the customer is told it: the network
// (the feed or the download could not be read), the release (its signature,
// its contents, or its entry in a feed served whole that this build refuses,
// or such a feed over its size bound), the disk (a file could not be
// written), this build's own settings (no release key, a feed not on https),
// or something else (another copy trying a build in the bundle ...).
// none: nothing failed.
enum class UpdateFailure { none, network, release, disk, settings, other };

// What the engine asks when it starts: automatic checks and the system profile.
struct UpdatePermission {
    bool automaticChecks = false;
    bool sendSystemProfile = false;
};

class UpdateDriver
{
public:
    virtual ~UpdateDriver();

    // --- shown to the customer ---
    virtual UpdatePermission permissionRequested() = 0;
    virtual void userInitiatedCheckShown(UpdateAction cancellation) = 0;
    virtual void updateFound(const UpdateItem &item, UpdateReply reply) = 0;
    virtual void releaseNotesDownloaded(const QByteArray &data) = 0;
    virtual void releaseNotesFailed(const QString &error) = 0;
    virtual void noUpdateFound(const QString &error, UpdateAction acknowledgement) = 0;
    // error: a developer's text, never shown; failure: what failed.
    virtual void updaterError(UpdateFailure failure, const QString &error, UpdateAction acknowledgement) = 0;
    virtual void downloadStarted(UpdateAction cancellation) = 0;
    virtual void expectedContentLength(quint64 bytes) = 0;
    virtual void dataReceived(quint64 bytes) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double fraction) = 0;
    virtual void readyToInstall(UpdateReply reply) = 0;
    virtual void installing(bool applicationTerminated, UpdateAction retryTermination) = 0;
    virtual void installedAndRelaunched(bool relaunched, UpdateAction acknowledgement) = 0;
    virtual void dismissInstallation() = 0;
    virtual void showInFocus() = 0;

    // --- asked by the engine ---
    virtual QString feedAddress() = 0;
    virtual bool downloadsReleaseNotes(const UpdateItem &item) = 0;
    // Whether to go on with a release; error explains a refusal.
    virtual bool mayProceed(const UpdateItem &item, QString *error) = 0;
    virtual void cycleFinished(bool userInitiated, const std::optional<QString> &error) = 0;
};

class UpdateEngine
{
public:
    virtual ~UpdateEngine();

    // Starts the engine once; false with error when it cannot work at all.
    virtual bool start(QString *error) = 0;
    // A cycle runs: from a check until its result was reported, a release was
    // turned down or the install began; not while it only holds a release
    // found or prepared for the customer's word.
    virtual bool sessionInProgress() const = 0;
    // A check the customer asked for (reported through userInitiatedCheckShown)
    // and one in the background. Neither starts while a cycle is in progress.
    // While a release is held for the customer's word, either reads the feed
    // again beside it: the held release stays unless the feed changed (a
    // newer release to offer, reported by updateFound; none, by
    // noUpdateFound); a feed not read changes nothing.
    virtual void checkForUpdates() = 0;
    virtual void checkInBackground() = 0;
};

// Makes the engine for a driver, or none when this copy of the program cannot
// update itself (not run from a writable bundle of this application).
using UpdateEngineFactory = std::function<std::unique_ptr<UpdateEngine>(UpdateDriver &driver)>;
