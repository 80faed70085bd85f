#include "update/TrialWords.h"

#include "update/RelaunchProcess.h"

#include <cerrno>

#include <sys/socket.h>

namespace TrialWords {

using UpdateRelaunch::Process::monotonicMs;

void send(int socket, char word)
{
    ssize_t sent = 0;
    do
        sent = ::send(socket, &word, 1, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
}

void read(int socket, Heard &heard)
{
    while (heard.listening) {
        char words[16];
        const ssize_t got = ::recv(socket, words, sizeof words, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            heard.listening = false;
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (words[i] == launchedWord)
                heard.launched = true;
            else if (words[i] == runningWord && heard.launched)
                heard.running = true;
            else if (words[i] == quitWord && !heard.launched)
                heard.quitAsked = true;
            else if (words[i] == waitingWord && !heard.waiting) {
                heard.waiting = true;
                heard.waitingSince = monotonicMs();
            } else if (words[i] == waitedWord && heard.waiting) {
                heard.waiting = false;
                heard.waitedMs += monotonicMs() - heard.waitingSince;
            }
        }
    }
}

qint64 waitedSoFar(const Heard &heard)
{
    return heard.waitedMs + (heard.waiting ? monotonicMs() - heard.waitingSince : 0);
}

} // namespace TrialWords
