// Reading and keeping the trial's record (TrialRecord.h).
#include "update/trial/TrialRecord.h"

#include "platform/UserDefaults.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/UpdateRelaunch.h"

#include <QStringList>

namespace UpdateRelaunch {

namespace {

// A missing value, another build's, or one that does not split into exactly two parts at the colon
// counts as 0: for build 12, "12:3" gives 3 and "11:3" gives 0.
int countOnRecord(const char *key, const QString &build)
{
    const QStringList parts = UserDefaults::standard().string(QLatin1StringView(key)).split(u':');
    if (parts.size() != 2 || parts[0] != build)
        return 0;
    return Process::number(parts[1].toLatin1().constData()).value_or(0);
}

// Each key holds one build's count, so a positive count replaces whatever build was there. Zero or
// less removes the key without looking at which build it names.
void keepCount(const char *key, const QString &build, int count)
{
    const auto name = QLatin1StringView(key);
    if (count > 0)
        UserDefaults::standard().setValue(name, build + u':' + QString::number(count));
    else if (UserDefaults::standard().contains(name))
        UserDefaults::standard().remove(name);
}

} // namespace

TrialRecord trialOnRecord(const QString &build)
{
    return {countOnRecord(stoppedTrialsKey, build), countOnRecord(trialStartsKey, build)};
}

void recordTrial(const QString &build, TrialRecord trial)
{
    keepCount(stoppedTrialsKey, build, trial.stops);
    keepCount(trialStartsKey, build, trial.starts);
}

} // namespace UpdateRelaunch
