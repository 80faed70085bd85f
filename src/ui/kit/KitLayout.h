#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Layout choices of the kit that depend on measured sizes.
class KitLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static KitLayout *create(class QQmlEngine *, class QJSEngine *);

    static constexpr qreal columnSpacing = 24;
    // WalletColumns: the columns stand side by side when the offered width
    // holds the main column's ideal width (never less than its least width),
    // the 24 pt gap and the side column; otherwise they stack.
    Q_INVOKABLE static bool columnsSideBySide(qreal offeredWidth, qreal primaryIdealWidth, qreal minimumPrimaryWidth,
                                              qreal sidebarWidth);
    // PageHeading: the subtitle shares one line with the actions only when
    // its whole one-line width fits beside them (subtitle, spacer and
    // actions, 16 pt apart).
    Q_INVOKABLE static bool headingRowFits(qreal offeredWidth, qreal subtitleWidth, qreal actionsWidth);

private:
    KitLayout() = default;
};
