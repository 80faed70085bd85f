// What this build trusts: its feed, its key, the service's origin, and the builds that failed here.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class UserDefaults;

// Which download addresses of a found release the updater accepts: only a
// release archive of this application on the service host, written exactly:
// "https://" + host + "/downloads/VELMORRANT-Dodazu-X.Y.Z-x86_64.tar.zst".
// The address is judged on its raw text (QUrl would lower-case the scheme and
// the host and hide a written ":443"); only the path is judged decoded.
namespace WalletUpdatePolicy {

// The service's origin as the policy needs it: the host, and a port only
// where the origin itself names one (a production origin never does; a
// test origin on a loopback port does, and then exactly that port passes).
struct Origin {
    QString host;
    QString port; // empty: an address must carry no port at all

    // From the raw text "https://host" or "https://host:port" (a path is
    // ignored); none for anything else, plain http included.
    static std::optional<Origin> parse(const QString &raw);
};

// Whether url may be downloaded for a release of this application.
bool permits(const std::optional<QString> &url, const Origin &origin);

// The origin of this build: that of the service interface.
std::optional<Origin> buildOrigin();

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
