#include "QmlTestSupport.h"

#include <QQuickItem>

#include "TestWaits.h"
#include "ui/kit/KitFonts.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {
QMutex g_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
int g_depth = 0;

// Qt 6.4 reports each complex script (Devanagari, ...) that the first font of
// a text lacks while it falls back to a font that has it; the text is drawn
// correctly, so this is no fault of ours.
bool benign(const QString &message)
{
    return message.startsWith(QLatin1String("  OpenType support missing for"));
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !benign(message)) {
        QMutexLocker lock(&g_mutex);
        g_warnings.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

WarningGuard::WarningGuard()
{
    QMutexLocker lock(&g_mutex);
    if (g_depth++ == 0) {
        g_warnings.clear();
        g_previous = qInstallMessageHandler(handler);
    }
}

WarningGuard::~WarningGuard()
{
    QMutexLocker lock(&g_mutex);
    if (--g_depth == 0)
        qInstallMessageHandler(g_previous);
}

QStringList WarningGuard::warnings() const
{
    QMutexLocker lock(&g_mutex);
    return g_warnings;
}

void WarningGuard::clear()
{
    QMutexLocker lock(&g_mutex);
    g_warnings.clear();
}

void prepareEngine(QQmlEngine &engine)
{
    KitFonts::registerAll();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine)
{
    prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Wallet/ui/shell/Main.qml")));
    if (engine.rootObjects().size() != 1)
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().first());
}

QString saveScreenshot(QQuickWindow *window, const QString &name)
{
    if (!window)
        return {};
    QString dir = qEnvironmentVariable("WALLET_ARTIFACTS_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage image = window->grabWindow();
    return image.save(path) ? path : QString();
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

bool isShown(QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() <= 0.01)
            return false;
    }
    return true;
}

bool bringToFront(QQuickWindow *window)
{
    return QTest::qWaitFor(
        [window] {
            if (window->isActive())
                return true;
            window->requestActivate();
            return QTest::qWaitForWindowActive(window, 200);
        },
        WalletTestMain::waitMs);
}
