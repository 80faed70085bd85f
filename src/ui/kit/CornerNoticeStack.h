#pragma once

#include "store/WalletCornerNotice.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class WalletNotices;

// The corner cards: the last three of the store's cornerNotices (newest
// last), each counting itself down while it is on screen. A card closes after
// 5 s of ticks (0.25 s each) that end while the pointer is not over it; a card
// that comes back on screen starts a fresh count.
class CornerNoticeStack : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WalletNotices *notices READ notices WRITE setNotices NOTIFY noticesChanged)
    // False while the stack is off screen: no card counts down then.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { NoticeIdRole = Qt::UserRole + 1, TitleRole, TextRole, LevelRole, AccentRole, TargetRole };

    explicit CornerNoticeStack(QObject *parent = nullptr);
    ~CornerNoticeStack() override;

    static constexpr int visibleCards = 3;
    static constexpr int countdownMs = 5000;
    static constexpr int tickMs = 250;
    // The border colour of a card's level.
    static QColor accent(const QString &level);
    // The last `visibleCards` notices, in list order.
    static QList<WalletCornerNotice> visible(const QList<WalletCornerNotice> &notices);

    WalletNotices *notices() const { return m_notices; }
    void setNotices(WalletNotices *notices);
    bool active() const { return m_active; }
    void setActive(bool active);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setHovered(const QString &id, bool hovered);
    // The close button: removes every notice with the card's id.
    Q_INVOKABLE void close(const QString &id);
    // A click on the card: closes it and opens its target.
    Q_INVOKABLE void open(const QString &id);
    // Milliseconds left on a card's count (tests); -1 when it has none.
    int remainingMs(const QString &id) const;

Q_SIGNALS:
    void noticesChanged();
    void activeChanged();
    void countChanged();

private:
    struct Countdown {
        int remaining = countdownMs;
        bool hovered = false;
        quint64 timer = 0;
    };
    void sync();
    void syncCountdowns();
    void tick(const QString &id);
    void stopCountdown(const QString &id);

    QPointer<WalletNotices> m_notices;
    bool m_active = true;
    QList<WalletCornerNotice> m_rows;
    QHash<QString, Countdown> m_countdowns;
};
