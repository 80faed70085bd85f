#include "platform/FileChooser.h"

namespace {
FileChooser *installedChooser = nullptr;
} // namespace

FileChoice FileChoice::fromUrls(const QList<QUrl> &urls)
{
    FileChoice choice{Outcome::Chosen, {}};
    for (const QUrl &url : urls) {
        if (url.isEmpty())
            continue;
        // Only "file:" addresses without a host name a file on this machine;
        // Qt's own save dialog gives a typed name as a bare absolute path.
        QString path;
        if (url.scheme().isEmpty() && url.host().isEmpty())
            path = url.path();
        else if (url.isLocalFile() && url.host().isEmpty())
            path = url.toLocalFile();
        if (!path.startsWith(QLatin1Char('/')))
            return failed();
        choice.paths.append(path);
    }
    return choice.paths.isEmpty() ? cancelled() : choice;
}

FileChooser::~FileChooser() = default;

FileChooser *FileChooser::instance()
{
    return installedChooser;
}

void FileChooser::install(FileChooser *chooser)
{
    installedChooser = chooser;
}
