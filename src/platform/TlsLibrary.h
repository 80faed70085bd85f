// The TLS library's process-wide settings (OpenSSL, which Qt's TLS backend
// loads at run time), made before anything uses it.
#pragma once

namespace TlsLibrary {

// OpenSSL keeps its state until the process ends, instead of freeing it in
// a handler of its own at exit. That handler frees every thread's state
// without a lock, while the thread of a QNetworkAccessManager destroyed just
// before can still be ending: QThread::wait() returns before the thread's
// own clean-up (its thread-specific data, OpenSSL's among it) has run, and
// both would free the same memory. Call first thing in main(). Loads the
// library as Qt would; without it, does nothing.
void keepStateUntilExit();

} // namespace TlsLibrary
