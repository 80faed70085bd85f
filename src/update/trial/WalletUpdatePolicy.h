// What this build trusts: its feed, its key, and the builds that failed here.
#pragma once

#include <QString>
#include <QStringList>

class UserDefaults;

// This build's feed and release key, and the builds that failed their trial
// here: the trial reads them just as the updater does.
namespace WalletUpdatePolicy {

// The feed address and the release key (base64) of this build. A build made
// with the default settings (its feed plain http on this computer, no
// release key: a development build) takes them from
// WALLET_DEVELOPMENT_UPDATE_FEED and WALLET_DEVELOPMENT_UPDATE_KEY where set,
// so that tests can try it as a release; any other build ignores them. A
// release made with the default settings has no key: its trial fails.
QString buildFeed();
QString buildPublicKey();
// A certificate authority (a PEM file) that such a development build trusts
// too for its feed and downloads, from WALLET_DEVELOPMENT_UPDATE_CA, so that
// tests can serve its feed over HTTPS; "" in any other build.
QString developmentAuthority();

// The user defaults key of every build that failed its trial here, its
// numbers joined by commas ("130,131"). The supervisor records the one that
// failed last under UpdateRelaunch::failedBuildKey; failedBuilds() keeps it
// here too, so a later failure does not make an earlier one offered again.
inline constexpr const char *failedBuildsKey = "wallet.update.failedBuilds";

// Every build that failed its trial here, never offered again: those kept
// under failedBuildsKey and the one the supervisor recorded last (added to
// them here). Builds of digits only; compare them as numbers
// (UpdateFeed::compareBuilds: "0102" is 102).
QStringList failedBuilds(UserDefaults &defaults);
QStringList failedBuilds();

} // namespace WalletUpdatePolicy
