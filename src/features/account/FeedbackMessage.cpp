#include "features/account/FeedbackMessage.h"

#include <QTextBoundaryFinder>

namespace FeedbackMessage {

namespace {
// The end of the first count graphemes, in code units.
qsizetype endOfGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype seen = 0; seen < count; ++seen) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.size();
        end = next;
    }
    return end;
}
} // namespace

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString leadingGraphemes(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    return text.left(endOfGraphemes(text, count));
}

QString limited(const QString &message)
{
    // Every grapheme has at least one code unit: a short text needs no count.
    if (message.size() <= maxCharacters)
        return message;
    return leadingGraphemes(message, maxCharacters);
}

bool longEnough(const QString &message)
{
    return graphemeCount(message.trimmed()) >= minCharacters;
}

bool canSend(const QString &message, bool busy, bool reading)
{
    return !busy && !reading && longEnough(message);
}

} // namespace FeedbackMessage
