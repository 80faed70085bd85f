#pragma once

#include <QString>
#include <QStringList>

// Where the resources shipped with the application live: the folder holding
// "Localization.json", "Languages.json" and "Locales/" (and the release notes
// and images read by other parts).
//
// Candidates, in order:
//   1. "resources" beside the executable (an unpacked or portable copy, or
//      translations updated without a rebuild);
//   2. "../share/velmorrant-wallet/resources" relative to the executable (an
//      installed copy);
//   3. ":/resources", the copy compiled into the program.
// The first candidate that holds a file "Localization.json" wins; the other
// files are then expected in that same folder. With none, every resource file
// counts as missing (empty catalogue and language list).
namespace WalletResources {

// The resource folder, worked out once per process; empty when none holds
// "Localization.json". Safe from any thread.
QString directory();

// The candidate folders for an executable in applicationDir (empty: none of
// the folders beside the executable).
QStringList candidates(const QString &applicationDir);

// The first of candidates that holds "Localization.json", or empty.
QString locate(const QStringList &candidates);

// directory() + "/" + name, or empty when there is no resource folder.
QString path(const QString &name);

} // namespace WalletResources
