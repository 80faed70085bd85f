// The supervisor's feed question (SupervisorFeed.h).
#include "update/trial/SupervisorFeed.h"

#include "update/trial/FeedControl.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/SupervisorChildren.h"

#include <utility>

#include <poll.h>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace RelaunchSupervisor {

namespace {

using namespace UpdateRelaunch::Process;

// Starts a control read; one that cannot start (nothing kept says where to
// read, no process) could read nothing.
void startControl(Watched &watched)
{
    Control &control = watched.control;
    control.state = Control::State::unread;
    control.started = monotonicMs();
    if (control.feed.isEmpty() || control.signature.isEmpty())
        return;
    const pid_t pid = startControlRead(watched.channel, control.feed, control.build, control.signature);
    if (pid < 0)
        return;
    control.pid = pid;
    control.state = Control::State::running;
}

// Asks the program to read its feed again.
void ask(Watched &watched)
{
    TrialWords::send(watched.channel, TrialWords::readAgainWord);
    watched.control.askedAt = monotonicMs();
}

// What a control read's answer leaves: the program's fault, an ask now, one
// later, or the question open for the next start.
void decide(Watched &watched, bool read)
{
    using Step = TrialWords::FeedQuestion::Step;
    Control &control = watched.control;
    TrialWords::Heard &heard = watched.heard;
    const QString build = u"build "_s + control.build;
    const QString where = heard.feed.elsewhere ? u" at its own address"_s : QString();
    switch (TrialWords::controlDecided(heard, read)) {
    case Step::none:
        if (heard.fault == TrialWords::feedUnreadWord)
            say(u"the previous build reads the feed before and after "_s + build + u" failed to read it"_s + where
                + u": its own fault"_s);
        break;
    case Step::asked:
        say(u"the previous build reads the feed: "_s + build + u" is asked to read it again"_s + where);
        ask(watched);
        break;
    case Step::later:
        say(u"neither build reads the feed now: "_s + build + u" is asked to read it again later"_s + where);
        control.askAt = monotonicMs() + control.roundMs;
        break;
    case Step::open:
        say(u"neither build reads the feed in this start: the trial of "_s + build
            + u" stays open for the next start"_s);
        break;
    case Step::control:
        break;
    }
}

} // namespace

// Follows the question of a feed the program did not read: a control read
// that runs (past its limit it is ended, as one that read nothing), its
// answer, an ask that is due, an ask not answered in time (as a read that
// failed: a program reads within its tries' limits), and a control read
// that is due.
void followFeed(Watched &watched)
{
    Control &control = watched.control;
    TrialWords::Heard &heard = watched.heard;
    if (control.state == Control::State::running) {
        const auto status = waitFor(control.pid, 0);
        if (status) {
            control.state = WIFEXITED(*status) && WEXITSTATUS(*status) == FeedControl::readStatus
                ? Control::State::read
                : Control::State::unread;
            control.pid = 0;
            controlEnded();
        } else if (monotonicMs() - control.started > FeedControl::limitMs) {
            endControl();
            control.pid = 0;
            control.state = Control::State::unread;
        }
    }
    if (control.state == Control::State::read || control.state == Control::State::unread) {
        const bool read = control.state == Control::State::read;
        control.state = Control::State::none;
        decide(watched, read);
    }
    using Step = TrialWords::FeedQuestion::Step;
    if (control.askAt > 0 && monotonicMs() >= control.askAt) {
        control.askAt = 0;
        TrialWords::askedAgain(heard);
        ask(watched);
    }
    // A late answer to an earlier ask came while this one waits: the
    // program, busy with that read, let this ask pass.
    if (std::exchange(heard.feed.askAgain, false) && heard.feed.step == Step::asked) {
        say(u"build "_s + control.build + u" answered an earlier ask late; it is asked again"_s);
        ask(watched);
    }
    if (heard.feed.step == Step::asked && monotonicMs() - control.askedAt > FeedControl::limitMs) {
        say(u"build "_s + control.build + u" did not answer when asked to read its feed again"_s);
        TrialWords::askUnanswered(heard);
    }
    if (TrialWords::controlDue(heard) && control.state == Control::State::none)
        startControl(watched);
}

// A program that ended after a read of its feed failed between a control
// read that read the feed and the next one: that next read decides
// (bounded), unless a stop comes. Any other question of its feed stays
// open: a program that has ended can no longer be asked to read.
void settleControl(Watched &watched)
{
    while (TrialWords::controlDue(watched.heard) && watched.heard.feed.failedVouched && !stopAsked()) {
        followFeed(watched);
        if (TrialWords::controlDue(watched.heard))
            ::poll(nullptr, 0, 50);
    }
    endControl();
    watched.control.state = Control::State::none;
}

} // namespace RelaunchSupervisor
