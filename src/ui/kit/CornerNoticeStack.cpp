/*
 * Shows the last few corner notices as list rows and closes each one after a countdown. A change
 * in the notice store runs sync(), which edits the rows and then calls syncCountdowns() to match
 * the timers to the rows and the active flag. A countdown is a chain of single ticks, each
 * scheduling the next. Closing only asks the store; the row itself goes in the sync() that follows
 * the store's change signal.
 */
#include "ui/kit/CornerNoticeStack.h"

#include "platform/Clock.h"
#include "store/WalletNotices.h"
#include "ui/kit/Palette.h"

CornerNoticeStack::CornerNoticeStack(QObject *parent)
    : QAbstractListModel(parent)
{
    // Using the setter also connects the store's signal and loads the notices it already holds.
    setNotices(WalletNotices::current());
}

CornerNoticeStack::~CornerNoticeStack()
{
    // Pending ticks capture this object, so they are cancelled before it goes; a timer of 0 means
    // none is pending.
    for (const Countdown &c : std::as_const(m_countdowns))
        if (c.timer)
            Clock::instance().cancel(c.timer);
}

QColor CornerNoticeStack::accent(const QString &level)
{
    if (level == QLatin1String("error"))
        return Palette::systemRed();
    if (level == QLatin1String("success"))
        return Palette::systemGreen();
    if (level == QLatin1String("warning"))
        return Palette::warning();
    // Any other level, including an unknown one, gets blue.
    return Palette::blue();
}

QList<WalletCornerNotice> CornerNoticeStack::visible(const QList<WalletCornerNotice> &notices)
{
    // With three visible cards, five notices give mid(2), the last three; with two notices the
    // start is held at 0.
    return notices.mid(std::max<qsizetype>(0, notices.size() - visibleCards));
}

void CornerNoticeStack::setNotices(WalletNotices *notices)
{
    if (m_notices == notices)
        return;
    if (m_notices)
        disconnect(m_notices, nullptr, this, nullptr);
    m_notices = notices;
    if (m_notices)
        connect(m_notices, &WalletNotices::cornerNoticesChanged, this, &CornerNoticeStack::sync);
    Q_EMIT noticesChanged();
    sync();
}

void CornerNoticeStack::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    // Turning inactive drops the countdowns but keeps the rows; turning active again starts each
    // card's time anew.
    syncCountdowns();
}

int CornerNoticeStack::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CornerNoticeStack::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const WalletCornerNotice &n = m_rows.at(index.row());
    switch (role) {
    case NoticeIdRole:
        return n.id;
    case TitleRole:
        return n.title;
    case TextRole:
        return n.text;
    case LevelRole:
        return n.level;
    case AccentRole:
        return accent(n.level);
    case TargetRole:
        return int(n.target);
    }
    return {};
}

QHash<int, QByteArray> CornerNoticeStack::roleNames() const
{
    return {{NoticeIdRole, "noticeId"}, {TitleRole, "title"}, {TextRole, "text"},
            {LevelRole, "level"},       {AccentRole, "accent"}, {TargetRole, "target"}};
}

// Moves the rows to the new last three with row removals and insertions (kept
// rows keep their delegates, so hover and transitions survive).
void CornerNoticeStack::sync()
{
    const QList<WalletCornerNotice> next = m_notices ? visible(m_notices->cornerNotices()) : QList<WalletCornerNotice>{};
    const int oldCount = int(m_rows.size());

    // Longest common run of ids between the old and the new rows (3 × 3 at
    // most), so that cards staying on screen are not rebuilt.
    const int n = int(m_rows.size()), m = int(next.size());
    // lcs[i][j] is the longest match between the old rows from i and the new rows from j. The
    // extra row and column of zeros let the loops read i + 1 and j + 1 at the ends.
    QList<QList<int>> lcs(n + 1, QList<int>(m + 1, 0));
    for (int i = n - 1; i >= 0; --i)
        for (int j = m - 1; j >= 0; --j)
            lcs[i][j] = m_rows[i].id == next[j].id ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    QList<bool> keepOld(n, false), keepNew(m, false);
    // Walks the table from the front. For old A B C and new B C D, A differs from B and lcs[1][0]
    // = 2 beats lcs[0][1] = 1, so A is dropped; B and C are kept, and D is left to insert.
    for (int i = 0, j = 0; i < n && j < m;) {
        if (m_rows[i].id == next[j].id) {
            keepOld[i++] = true;
            keepNew[j++] = true;
        } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    // Going backwards keeps the indexes of rows still to be checked valid after a removal.
    for (int i = n - 1; i >= 0; --i) {
        if (!keepOld[i]) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // m_rows now holds the kept notices in order; insert the new ones.
    for (int j = 0; j < m; ++j) {
        // Rows before j already equal the new list, so a kept notice is found at j and a new one
        // belongs there.
        if (!keepNew[j]) {
            beginInsertRows({}, j, j);
            m_rows.insert(j, next[j]);
            endInsertRows();
        } else if (!(m_rows[j] == next[j])) {
            // The id is the same but the content has changed, so the row is updated in place.
            m_rows[j] = next[j];
            Q_EMIT dataChanged(index(j), index(j));
        }
    }
    // Only the net count matters: one card out and one in sends no signal.
    if (oldCount != m_rows.size())
        Q_EMIT countChanged();
    syncCountdowns();
}

void CornerNoticeStack::syncCountdowns()
{
    QSet<QString> onScreen;
    if (m_active)
        for (const WalletCornerNotice &n : std::as_const(m_rows))
            onScreen.insert(n.id);
    // The keys are copied first because stopCountdown() erases from the hash.
    const QStringList counting = m_countdowns.keys();
    for (const QString &id : counting)
        if (!onScreen.contains(id))
            stopCountdown(id);
    for (const QString &id : std::as_const(onScreen)) {
        // A running countdown is left alone, so a new notice does not extend the time of the
        // others.
        if (m_countdowns.contains(id))
            continue;
        Countdown &c = m_countdowns[id];
        c.timer = Clock::instance().schedule(tickMs, this, [this, id] { tick(id); });
    }
}

void CornerNoticeStack::tick(const QString &id)
{
    auto it = m_countdowns.find(id);
    if (it == m_countdowns.end())
        return;
    // This tick has fired, so its handle must not be cancelled later.
    it->timer = 0;
    // A tick that ends while the pointer is over the card does not count.
    if (!it->hovered)
        it->remaining -= tickMs;
    if (it->remaining > 0) {
        it->timer = Clock::instance().schedule(tickMs, this, [this, id] { tick(id); });
        return;
    }
    // Erased before the store is called, because closing can lead back through sync() and change
    // the hash under the iterator.
    m_countdowns.erase(it);
    if (m_notices)
        m_notices->closeCornerNotice(id);
}

void CornerNoticeStack::stopCountdown(const QString &id)
{
    auto it = m_countdowns.find(id);
    if (it == m_countdowns.end())
        return;
    // A tick left pending could otherwise shorten a later countdown for the same id.
    if (it->timer)
        Clock::instance().cancel(it->timer);
    m_countdowns.erase(it);
}

void CornerNoticeStack::setHovered(const QString &id, bool hovered)
{
    auto it = m_countdowns.find(id);
    // Hover is kept only in a running countdown; for other ids the call does nothing and is not
    // remembered.
    if (it != m_countdowns.end())
        it->hovered = hovered;
}

void CornerNoticeStack::close(const QString &id)
{
    if (m_notices)
        m_notices->closeCornerNotice(id);
}

void CornerNoticeStack::open(const QString &id)
{
    // Only a notice that is currently a row can be opened; other ids are ignored.
    for (const WalletCornerNotice &n : std::as_const(m_rows)) {
        if (n.id == id) {
            if (m_notices)
                m_notices->openCornerNotice(n);
            return;
        }
    }
}

int CornerNoticeStack::remainingMs(const QString &id) const
{
    const auto it = m_countdowns.constFind(id);
    // -1 means that no countdown runs for the id, as is the case for all cards while inactive.
    return it == m_countdowns.cend() ? -1 : it->remaining;
}
