#include "ui/kit/KitFonts.h"

#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QResource>

KitFonts *KitFonts::create(QQmlEngine *, QJSEngine *)
{
    static KitFonts *fonts = new KitFonts;
    QJSEngine::setObjectOwnership(fonts, QJSEngine::CppOwnership);
    return fonts;
}

// The fonts are a big resource of the static library (src/CMakeLists.txt):
// initialised by name, outside any namespace.
static void initFontResource()
{
    Q_INIT_RESOURCE(wallet_fonts);
}

// The bytes of a built-in font file. Stored uncompressed, they are used
// where they lie in the program (the resource stays loaded for the life of
// the process); otherwise they are read into memory.
static QByteArray fontData(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int KitFonts::registerAll()
{
    static const int registered = [] {
        initFontResource();
        int count = 0;
        QDirIterator it(QStringLiteral(":/fonts"), QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isFile() && QFontDatabase::addApplicationFontFromData(fontData(path)) >= 0)
                ++count;
        }
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            // Other scripts and the flags fall back through fontconfig to the
            // Noto fonts (built in or installed).
            QFont font(interfaceFamily());
            font.setPixelSize(16);
            font.setHintingPreference(QFont::PreferNoHinting);
            QGuiApplication::setFont(font);
        }
        return count;
    }();
    return registered;
}
