#pragma once

#include <QString>

#include <optional>

// An installed copy of the application that can update itself: a folder with
// "bin/velmorrant-wallet" and "bundle.json", which says
//     {"identifier":"com.velmorrant.wallet","version":"1.2.3","build":"123"}
namespace UpdateBundle {

inline constexpr const char *identifier = "com.velmorrant.wallet";
inline constexpr const char *infoFile = "bundle.json";
inline constexpr const char *executable = "bin/velmorrant-wallet";
// bundle.json is read whole, so it is limited before it is read.
inline constexpr qint64 maxInfoSize = 64 * 1024;

struct Info {
    QString version; // empty when the file has none or it is not text
    QString build;   // all digits
};

// The identity of the folder at path: given only when path itself is a
// folder (a link is not followed), its bundle.json a regular file of at most
// maxInfoSize bytes holding a JSON object whose "identifier" is this
// application's and whose "build" is text of ASCII digits.
std::optional<Info> read(const QString &path);

// The bundle the program at executablePath runs from: executablePath is
// <bundle>/bin/velmorrant-wallet, the bundle has an identity, and both the
// bundle and the folder holding it are writable (the install swaps it there).
// None for a copy in the build tree or a system folder.
std::optional<QString> locate(const QString &executablePath);

// The bundle this process runs from (see locate), none outside one.
std::optional<QString> running();

} // namespace UpdateBundle
