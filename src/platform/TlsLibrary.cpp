// The TLS library's process-wide settings (TlsLibrary.h).
#include "platform/TlsLibrary.h"

#include <cstdint>

#include <dlfcn.h>

namespace TlsLibrary {

namespace {

// OpenSSL 3's library, as Qt's TLS backend loads it at run time, and its
// option that leaves out the handler at exit (OPENSSL_INIT_NO_ATEXIT).
constexpr const char *cryptoLibrary = "libcrypto.so.3";
constexpr std::uint64_t noAtExit = 0x00080000;

} // namespace

void keepStateUntilExit()
{
    // Loaded as Qt would load it, and kept: the settings belong to the
    // process. Without the library nothing is set, and nothing needs to be.
    void *crypto = ::dlopen(cryptoLibrary, RTLD_NOW | RTLD_GLOBAL);
    if (!crypto)
        return;
    using Init = int (*)(std::uint64_t, const void *);
    // Only the first initialisation decides whether OpenSSL registers its
    // handler at exit; Qt's TLS backend initialises it later.
    if (const auto init = reinterpret_cast<Init>(::dlsym(crypto, "OPENSSL_init_crypto")))
        init(noAtExit, nullptr);
}

} // namespace TlsLibrary
