#include "platform/RenderingSetup.h"

#include <QByteArray>
#include <QDir>
#include <QtGlobal>

#include <malloc.h>

namespace RenderingSetup {

namespace {

QList<QByteArray> g_set;

// Sets name to value unless the user has.
void choose(const char *name, const QByteArray &value)
{
    if (qEnvironmentVariableIsSet(name))
        return;
    qputenv(name, value);
    g_set.append(name);
}

} // namespace

bool softwareOpenGL()
{
    if (qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0)
        return true;
    const QByteArray driver = qgetenv("GALLIUM_DRIVER");
    if (driver == "llvmpipe" || driver == "softpipe")
        return true;
    return QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

void apply()
{
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    // Blocks of 128 kB and more (textures, vertex and glyph data) are mapped
    // on their own and given back when freed. Left to itself, malloc raises
    // that threshold to the size of a mapped block once one is freed (a
    // layer's texture storage replaced), and every smaller block after that
    // stays in the heap, which keeps what is freed: about 2 MB more on the
    // idle dashboard.
    if (!qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // A fixed threshold also fixes when the top of the heap is given back:
    // at its default, 128 kB, what a frame frees and makes anew is given
    // back and taken again page by page (the history page drawn without
    // layers took 53 ms a frame instead of 38).
    if (!qEnvironmentVariableIsSet("MALLOC_TRIM_THRESHOLD_"))
        mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    // Only llvmpipe reads it; a GPU driver ignores it.
    choose("LP_NUM_THREADS", "2");
    if (!softwareOpenGL())
        return;
    choose("QSG_RENDER_LOOP", "basic");
    // Drawn back to front without depth testing: the picture is the same,
    // llvmpipe's fragment programs skip the depth work and its variants with
    // depth states are not made.
    choose("QSG_NO_DEPTH_BUFFER", "1");
    // Nor a stencil buffer: the window's clips are upright rectangles, which
    // the scene graph cuts with scissors (layers keep their own stencil).
    // The window's depth-and-stencil buffer, four bytes a pixel, is not made.
    choose("QSG_NO_STENCIL_BUFFER", "1");
}

QList<QByteArray> variablesSet()
{
    return g_set;
}

} // namespace RenderingSetup
