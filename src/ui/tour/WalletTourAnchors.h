#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVector>
#include <QtQml/qqmlregistration.h>

// The anchor table of the guided tour: pages mark the elements the tour
// points at, and the overlay and the scroll job look them up by id.
//     Rectangle { TourTarget.name: "balance" }
// Only items on show count (visible, in a window), so a page that is not
// shown publishes nothing. When two items on show carry one id, the later in
// layout order wins: a later sibling over an earlier one, a marked item over
// its own marked descendants.
class WalletTourAnchors : public QObject
{
    Q_OBJECT
public:
    static WalletTourAnchors &instance();

    QQuickItem *item(const QString &name) const;
    // Ids of the items on show, sorted.
    QStringList names() const;

    // Whether a comes after b in layout order (see above).
    static bool laterInLayoutOrder(const QQuickItem *a, const QQuickItem *b);

    void add(QObject *owner, const QString &name, QQuickItem *item);
    void remove(QObject *owner);

Q_SIGNALS:
    void changed();

private:
    WalletTourAnchors() = default;
    struct Entry {
        QObject *owner;
        QString name;
        QPointer<QQuickItem> item;
    };
    QVector<Entry> m_entries;
};

class TourTargetAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    explicit TourTargetAttached(QObject *parent);
    ~TourTargetAttached() override;

    QString name() const { return m_name; }
    void setName(const QString &name);

Q_SIGNALS:
    void nameChanged();

private:
    QString m_name;
};

// Carrier of the attached property TourTarget.name.
class TourTarget : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TourTarget is used as an attached property: TourTarget.name")
    QML_ATTACHED(TourTargetAttached)
public:
    static TourTargetAttached *qmlAttachedProperties(QObject *object);
};
