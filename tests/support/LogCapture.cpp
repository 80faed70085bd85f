#include "LogCapture.h"

#include <QMutex>
#include <QtGlobal>

namespace {
QMutex g_logMutex;
QStringList g_logCategories;
QStringList g_logLines;
QtMessageHandler g_logPrevious = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_logMutex);
        const QString category = QString::fromUtf8(context.category ? context.category : "default");
        if (g_logCategories.contains(category)) {
            g_logLines.append(category + QLatin1String(": ") + message);
            return;
        }
    }
    if (g_logPrevious)
        g_logPrevious(type, context, message);
}
} // namespace

LogCapture::LogCapture(QStringList categories)
{
    QMutexLocker lock(&g_logMutex);
    Q_ASSERT(g_logCategories.isEmpty());
    g_logCategories = std::move(categories);
    g_logLines.clear();
    g_logPrevious = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    qInstallMessageHandler(g_logPrevious);
    g_logPrevious = nullptr;
    g_logCategories.clear();
    g_logLines.clear();
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_logLines;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_logMutex);
    g_logLines.clear();
}
