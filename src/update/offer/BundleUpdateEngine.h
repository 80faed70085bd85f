// The offer's engine of a bundle: one cycle from the feed to the relaunch into a trial.
#pragma once

#include "update/offer/UpdateEngine.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "update/trial/UpdateNetwork.h"
#include "update/trial/UpdateRelaunch.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace ReleaseArchive {
class Archive;
}

// The update engine of an installed bundle. One cycle: read the feed over
// HTTPS, offer the newest release above the running build, download it (on
// the customer's word) to an owner-only file that stops at the announced
// length, check its Ed25519 signature, unpack it (through the descriptor
// whose bytes were checked) into a staging folder in the bundle's builds/
// and write that to the disk, and on the second word leave it there as a
// new tree and relaunch into its trial (UpdateRelaunch): the bundle names it
// only once the new build is accepted. Nothing is read where other users may
// write the bundle's folder. It never checks on a schedule of its own; a
// check while a release found or prepared waits for the customer's word
// reads the feed again beside it (UpdateEngine).
class BundleUpdateEngine final : public QObject, public UpdateEngine
{
    Q_OBJECT
public:
    struct Settings {
        QString bundle;       // the running bundle
        QString build;        // its build
        QString publicKey;    // base64 Ed25519 key of release signatures; empty refuses every release
        QString cacheFolder;  // downloads go here
        QStringList skippedBuilds; // builds that failed their trial here: never offered
    };

    BundleUpdateEngine(UpdateDriver &driver, Settings settings, QObject *parent = nullptr);
    ~BundleUpdateEngine() override;

    bool start(QString *error) override;
    bool sessionInProgress() const override { return m_session != 0 && (m_held == Held::none || m_rechecking); }
    void checkForUpdates() override { begin(true); }
    void checkInBackground() override { begin(false); }

    // The engine of this process when it runs from a writable bundle of this
    // application in a folder of its user's alone, with the build's key;
    // none otherwise.
    static std::unique_ptr<UpdateEngine> forRunningBundle(UpdateDriver &driver);
    // The engine of the bundle in settings; none when it is not laid out to
    // take a new build (BundleSwap::canPutInPlace): such a copy does not
    // update itself.
    static std::unique_ptr<UpdateEngine> forBundle(UpdateDriver &driver, Settings settings);

private:
    struct Prepared {
        bool ok = false;
        UpdateFailure failure = UpdateFailure::none;
        QString error;
        QString staging;
    };
    // What the unpacking takes to its worker thread.
    struct Unpacking {
        int descriptor = -1; // the download's, owned by the worker
        QString bundle;
        QString staging;
        QByteArray key;
        UpdateItem item;
        QString running; // the running build
        std::function<void(double)> progress;
        std::shared_ptr<std::atomic_bool> stop;
    };
    // What the cycle holds for the customer's word: a release found (its
    // reply pending), or one prepared in the bundle's builds/ (the install's).
    enum class Held { none, offer, prepared };

    // A whole request may take a minute; silence ends it sooner
    // (UpdateNetwork::silenceLimitMs).
    static constexpr int requestLimitMs = 60'000;
    // Why a finished answer cannot be used, or nothing when it can.
    static QString refusal(QNetworkReply *reply);
    // Whether a finished answer did not come because the feed was out of reach.
    static bool outOfReach(QNetworkReply *reply);

    void begin(bool userInitiated);
    // Reads the feed again while a release is held for the customer's word.
    void recheck();
    // The reading again failed: logged, and the held release stays.
    void recheckFailed(const QString &error);
    // The reading again ends: its reply, if any, goes.
    void stopRechecking();
    // The reply on its way, if any, is dropped unread, with its deadline.
    void dropReply();
    void fetchFeed(quint64 session);
    // Offers m_item to the driver; its reply answers session.
    void offer(quint64 session);
    QNetworkReply *get(const QString &address);
    void feedArrived(quint64 session);
    // The feed in reply, or nothing with why (refused: served whole, its
    // contents refused).
    std::optional<QList<UpdateItem>> readFeed(QNetworkReply *reply, QString *why, bool *refused);
    // The feed was not read: a reading again fails, a try on trial is made
    // again, or the cycle fails.
    void feedRefused(quint64 session, QNetworkReply *reply, const QString &why, bool refused);
    // On trial, whether the first check tries the feed again (a moment on).
    bool retryOnTrial(quint64 session);
    // The feed was read: its newest release that may be offered here is.
    void offerNewest(const QList<UpdateItem> &items);
    std::optional<UpdateItem> newestOffered(const QList<UpdateItem> &items) const;
    // It reads the feed at the address the previous build read (or nothing
    // kept says where).
    bool readsKeptFeed() const;
    // Whether its own network stack speaks the scheme of address (a TLS
    // backend for https).
    bool speaks(const QString &address) const;

    // The proof of a build on trial (EngineTrialProof.cpp).
    // On trial: proves the key on the release archive kept for this build.
    void proveKey();
    // On trial, the first check's reading of the feed (once).
    void feedProved(UpdateRelaunch::FeedProof proof);
    // On trial, the supervisor asks it to read the feed again: read as the
    // first check reads it (its tries too), outside any cycle, and said.
    void readFeedAgain();
    void rereadFeed();
    // One try's answer: the feed read, tried again a moment on, or not read.
    void rereadArrived(QNetworkReply *reply, QByteArray &body);
    void rereadEnded(UpdateRelaunch::FeedProof proof);

    // Keeps the download, the archive of the build installed, for its trial.
    bool keepForTrial();
    void answered(quint64 session, UpdateChoice choice);
    void download(quint64 session);
    void downloadHead(quint64 session);
    void downloadData(quint64 session);
    void downloadFinished(quint64 session);
    void prepare(quint64 session);
    // The unpacking's progress, said to the driver while session lasts.
    std::function<void(double)> progressOf(quint64 session);
    // On the worker, in the order they run: the release prepared in staging.
    // Each step that fails leaves in result what failed, and why.
    static Prepared unpackToStaging(const Unpacking &work);
    static bool verifySignature(const ReleaseArchive::Archive &archive, const Unpacking &work, Prepared &result);
    static bool makeStaging(const Unpacking &work, Prepared &result, QString *root);
    static bool unpackRelease(const ReleaseArchive::Archive &archive, const QString &root, const Unpacking &work,
                              Prepared &result);
    static bool matchRelease(const QString &root, const Unpacking &work, Prepared &result);
    static bool writeOut(const QString &root, const Unpacking &work, Prepared &result);
    void prepared(quint64 session);
    void installAnswered(quint64 session, UpdateChoice choice);
    void cancel(quint64 session);

    // Ends the cycle: with an error reported to the driver (what failed, and
    // a developer's text), or quietly (a turned-down release, a cancel) with
    // a dismissal.
    void fail(UpdateFailure failure, const QString &error);
    void dismiss();
    void clearWork();

    UpdateDriver &m_driver;
    Settings m_settings;
    QByteArray m_key;
    bool m_started = false;
    QNetworkAccessManager *m_network = nullptr;

    quint64 m_session = 0; // 0: no cycle
    quint64 m_nextSession = 1;
    bool m_userInitiated = false;
    std::optional<UpdateItem> m_item;
    Held m_held = Held::none;
    // The feed is read again beside the held release.
    bool m_rechecking = false;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_feed;
    // On trial: the first check still proves the feed; the tries it has made.
    bool m_provingFeed = false;
    // On trial: the key's proof runs on a worker thread; what the first check
    // does once it has ended.
    bool m_provingKey = false;
    std::function<void()> m_afterKeyProof;
    QString m_keptFeed; // on trial: the feed address the previous build read
    int m_feedTries = 0;
    // A build whose tree waits in the bundle for a later start (its trial
    // put off): not offered meanwhile.
    QString m_putOffBuild;
    // On trial: a read its supervisor asked for runs; the tries it has made.
    bool m_rereading = false;
    int m_rereadTries = 0;
    // Held while a try waits for the next (the time is the service's).
    std::shared_ptr<void> m_retryWait;
    QTimer *m_deadline = nullptr;
    int m_file = -1;
    QString m_filePath;
    quint64 m_written = 0;
    QString m_staging;
    QFutureWatcher<Prepared> *m_preparing = nullptr;
    // Set to stop the unpacking (shared with its worker).
    std::shared_ptr<std::atomic_bool> m_stopPreparing;
};
