#include "PrivateDisplay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

PrivateDisplay::~PrivateDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
        m_server.waitForFinished(3000);
    }
}

bool PrivateDisplay::start(int width, int height, const QString &authority)
{
    if (!m_folder.isValid())
        return false;
    // -displayfd picks a free display number and writes it once the server
    // accepts connections; -noreset keeps it from resetting (and refusing a
    // client that connects meanwhile) when its last client leaves.
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                          QStringLiteral("-fbdir"), m_folder.path()};
    if (!authority.isEmpty())
        arguments << QStringLiteral("-auth") << authority;
    m_server.start(QStringLiteral("Xvfb"), arguments);
    if (!m_server.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 15000 && m_server.state() == QProcess::Running) {
        if (m_server.waitForReadyRead(200))
            out += m_server.readAllStandardOutput();
        if (out.endsWith('\n')) {
            m_name = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
            return true;
        }
    }
    return false;
}

QImage PrivateDisplay::grab() const
{
    // The framebuffer is an XWD file: a header of big-endian 32-bit fields,
    // the window name, the colour map, then the pixels.
    QFile file(m_folder.filePath(QStringLiteral("Xvfb_screen0")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (data.size() < 100)
        return {};
    const auto field = [&](int index) { return qFromBigEndian<quint32>(data.constData() + 4 * index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                  bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    if (bitsPerPixel != 32 || byteOrder != 0 || pixels + qint64(bytesPerLine) * height > data.size())
        return {};
    // Least significant byte first, 32 bits a pixel: blue, green, red, unused.
    return QImage(reinterpret_cast<const uchar *>(data.constData() + pixels), int(width), int(height), int(bytesPerLine),
                  QImage::Format_RGB32)
        .copy();
}
