#include "ui/kit/KitLayout.h"

#include <QJSEngine>
#include <algorithm>

KitLayout *KitLayout::create(QQmlEngine *, QJSEngine *)
{
    static KitLayout *layout = new KitLayout;
    QJSEngine::setObjectOwnership(layout, QJSEngine::CppOwnership);
    return layout;
}

bool KitLayout::columnsSideBySide(qreal offeredWidth, qreal primaryIdealWidth, qreal minimumPrimaryWidth,
                                  qreal sidebarWidth)
{
    return offeredWidth >= std::max(primaryIdealWidth, minimumPrimaryWidth) + columnSpacing + sidebarWidth;
}

bool KitLayout::headingRowFits(qreal offeredWidth, qreal subtitleWidth, qreal actionsWidth)
{
    // Subtitle, a spacer of least length 0 and the actions, 16 pt apart; an
    // empty action area takes no place of its own.
    const qreal gaps = actionsWidth > 0 ? 32 : 16;
    return offeredWidth >= subtitleWidth + gaps + actionsWidth;
}
