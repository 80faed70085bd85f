// The trial's record: its stops and starts, kept in the user defaults across starts.
#pragma once

#include <QString>

// What the user defaults keep of a build's trial after an update until the
// trial ends (the build accepted, failed, or left unproved), each
// "<build>:<count>" (UpdateRelaunch::stoppedTrialsKey, trialStartsKey): the
// trials in a row stopped before it was accepted, and the starts of its
// trial so far. Both are counted as a trial starts, so that a kill counts
// too; the supervisor puts the stop back for what it excuses. The supervisor
// (RelaunchSupervisor) keeps them; an install clears them for the build it
// installs (UpdateRelaunch::request), whose trial starts anew.
namespace UpdateRelaunch {

struct TrialRecord {
    int stops = 0;
    int starts = 0;
};

// The record of build's trial; none for another build's.
TrialRecord trialOnRecord(const QString &build);
// Keeps the record of build's trial; an empty one (the trial has ended)
// goes.
void recordTrial(const QString &build, TrialRecord trial = {});

} // namespace UpdateRelaunch
