#pragma once

#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;
class QQmlApplicationEngine;
class QQmlEngine;

// Collects every warning Qt prints (QML and JavaScript warnings included)
// from construction to destruction; tests fail when any arrived:
//     WarningGuard guard;
//     ... load and drive a window ...
//     QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join('\n')));
class WarningGuard
{
public:
    WarningGuard();
    ~WarningGuard();
    QStringList warnings() const;
    void clear();
};

// Adds the import path of the static "Wallet" module to an engine.
void prepareEngine(QQmlEngine &engine);

// Prepares the engine and loads the application's main window into it; the
// window, or nullptr when the load did not make exactly one window.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine);

// Saves a picture of the window as <WALLET_ARTIFACTS_DIR>/<name>.png and
// returns the path (empty when it could not be saved).
QString saveScreenshot(QQuickWindow *window, const QString &name);

// An item of the scene by objectName, searched through the visual tree
// (where delegates and loaded pages live); nullptr when none.
QQuickItem *findItem(QQuickItem *root, const QString &name);

// The item is on show: visible all the way up and not transparent.
bool isShown(QQuickItem *item);

// Asks for the window to be the active one until it is, up to
// WalletTestMain::waitMs: tests run in parallel on one display, and a window
// a test beside this one shows may take the front between the ask and the
// answer.
bool bringToFront(QQuickWindow *window);
