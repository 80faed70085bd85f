// Where the updater downloads from: the service's origin, and the release addresses on it it accepts.
#pragma once

#include <QString>

#include <optional>

// Which download addresses of a found release the updater accepts: only a
// release archive of this application on the service host, written exactly:
// "https://" + host + "/downloads/VELMORRANT-Dodazu-X.Y.Z-x86_64.tar.zst".
// The address is judged on its raw text (QUrl would lower-case the scheme and
// the host and hide a written ":443"); only the path is judged decoded. The
// updater alone judges them; what the trial reads too (this build's feed and
// key) is in trial/WalletUpdatePolicy.h.
namespace UpdateOrigin {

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

} // namespace UpdateOrigin
