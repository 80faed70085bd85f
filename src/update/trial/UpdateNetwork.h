// How a build reads the feed and its releases over the network, the updater and the control read alike.
#pragma once

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

// The updater's engine (BundleUpdateEngine) reads the feed and downloads
// releases with this network and these requests, and the supervisor's
// control read (FeedControl) reads the feed with the same, the same number
// of times, so that what the previous build reads is what the new one read.
namespace UpdateNetwork {

// On trial, a feed not read is tried this many times in all, this long
// apart (the service's time), at whatever address the build reads it,
// before the build says it did not read it.
inline constexpr int feedTries = 3;
inline constexpr int feedRetryMs = 2'000;
// A request silent this long is ended.
inline constexpr int silenceLimitMs = 35'000;

// A network that keeps no cookies and follows no redirect.
std::unique_ptr<QNetworkAccessManager> network();
// The request of url: never from a cache, silent for silenceLimitMs at
// most, and, in a development build tried as a release, trusting its
// tests' authority too (WalletUpdatePolicy::developmentAuthority).
QNetworkRequest request(const QUrl &url);

} // namespace UpdateNetwork
