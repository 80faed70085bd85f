/*
 * Both calls look the clipboard up afresh, so no pointer or text is kept between them.
 */
#include "ui/kit/KitClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

KitClipboard::KitClipboard(QObject *parent)
    : QObject(parent)
{
}

void KitClipboard::copy(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString KitClipboard::text()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // Without a clipboard this reads as empty text.
    return clipboard ? clipboard->text() : QString();
}
