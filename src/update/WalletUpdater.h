#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The shared updater as the application and the store see it: its phase, the
// time of the last check, the sheet flag and the rule that says when an
// update may install. The update engine (feed, download, signature check,
// install) plugs in behind start() and check(); until it does, start() marks
// the updater started and a check is recorded and announced (checkRequested)
// without leaving the idle phase.
class WalletUpdater : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY phaseChanged)
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
public:
    enum class Phase { idle, checking, current, available, downloading, verifying, ready, installing, failed };
    Q_ENUM(Phase)

    // Background checks are due this long after the last one.
    static constexpr double checkInterval = 900;

    explicit WalletUpdater(QObject *parent = nullptr);
    ~WalletUpdater() override;

    // The updater the application made (none in most tests).
    static WalletUpdater *current();

    // Starts the update machinery once; later calls do nothing.
    void start();
    bool started() const { return m_started; }
    // A check: manually true first shows the update sheet. Records the time
    // of the check in lastCheck().
    Q_INVOKABLE void check(bool manually);
    // A background check when checkInterval has passed since the last one.
    // True when it started one.
    bool checkIfDue();

    // Wall-clock seconds of the last check that was started; far in the past
    // before the first one.
    double lastCheck() const { return m_lastCheck; }
    Phase phase() const { return m_phase; }
    bool busy() const;
    bool presented() const { return m_presented; }
    void setPresented(bool on);
    QString currentVersion() const;

    // Asked before an update may install; answers true until the
    // application installs its own rule.
    std::function<bool()> installationAllowed = [] { return true; };

Q_SIGNALS:
    void phaseChanged();
    void presentedChanged();
    // A check was started (manually: by the customer's menu command).
    void checkRequested(bool manually);

private:
    bool m_started = false;
    double m_lastCheck = -1e300;
    Phase m_phase = Phase::idle;
    bool m_presented = false;
};
