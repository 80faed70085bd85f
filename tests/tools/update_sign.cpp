// update-sign: Ed25519 keys and signatures of release archives (libsodium).
//   update-sign keygen SECRET-FILE PUBLIC-FILE   writes a new pair, base64 text; never
//                                                over a secret key that exists
//   update-sign sign SECRET-FILE ARCHIVE         prints the archive's signature, base64
//   update-sign verify PUBLIC-FILE ARCHIVE SIG   exits 0 when SIG (base64) holds
// Only the test key pair beside this file is ever committed.
#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string readAll(const char *path, bool &ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string toBase64(const unsigned char *data, size_t size)
{
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating NUL
    return out;
}

bool fromBase64(std::string text, std::vector<unsigned char> &out, size_t expected)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    out.assign(expected, 0);
    size_t length = 0;
    return sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                             sodium_base64_VARIANT_ORIGINAL)
        == 0
        && length == expected;
}

bool syncDescriptor(int descriptor)
{
    int result = 0;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Writes text and a line end to a new file beside path with mode, on the disk,
// and renames it to path: whoever holds an old file open, or a hard link to
// it, never reads the new text, and a cut leaves the old file or the new one,
// whole. With keep, an entry at path is never replaced (the rename fails).
bool writeText(const char *path, const std::string &text, mode_t mode, bool keep = false)
{
    std::string made = std::string(path) + ".XXXXXX";
    // Made owner-only (mkstemp), then given its mode before anything is written.
    const int descriptor = ::mkostemp(made.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const std::string line = text + '\n';
    bool ok = ::fchmod(descriptor, mode) == 0;
    for (size_t done = 0; ok && done < line.size();) {
        const ssize_t wrote = ::write(descriptor, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        done += ok ? size_t(wrote) : 0;
    }
    ok = syncDescriptor(descriptor) && ok;
    ok = ::close(descriptor) == 0 && ok;
    ok = ok
        && (keep ? ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path, RENAME_NOREPLACE)
                 : ::rename(made.c_str(), path))
            == 0;
    if (!ok) {
        ::unlink(made.c_str());
        return false;
    }
    // The rename, on the disk too.
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    const int holder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (holder < 0)
        return false;
    ok = syncDescriptor(holder);
    ::close(holder);
    return ok;
}

int usage()
{
    std::fprintf(stderr, "usage: update-sign keygen SECRET PUBLIC | sign SECRET ARCHIVE | verify PUBLIC ARCHIVE SIG\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (sodium_init() < 0 || argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "keygen" && argc == 4) {
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        // A secret key that exists may be the only copy of the one releases
        // are signed with: it is never replaced.
        struct stat existing {};
        if (::lstat(argv[2], &existing) == 0 || errno != ENOENT) {
            std::fprintf(stderr, "%s exists: a secret key is never overwritten; remove it first or name another file\n",
                         argv[2]);
            return 1;
        }
        crypto_sign_keypair(publicKey, secretKey);
        // The secret key is for its owner's eyes only; should another have
        // appeared meanwhile, it stays too.
        const bool secretWritten = writeText(argv[2], toBase64(secretKey, sizeof secretKey), 0600, true);
        sodium_memzero(secretKey, sizeof secretKey);
        if (!secretWritten) {
            std::fprintf(stderr, "cannot write the secret key to %s\n", argv[2]);
            return 1;
        }
        if (!writeText(argv[3], toBase64(publicKey, sizeof publicKey), 0644)) {
            std::fprintf(stderr, "cannot write the public key to %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "sign" && argc == 4) {
        bool ok = false;
        std::vector<unsigned char> secretKey;
        if (!fromBase64(readAll(argv[2], ok), secretKey, crypto_sign_SECRETKEYBYTES) || !ok) {
            std::fprintf(stderr, "no secret key in %s\n", argv[2]);
            return 1;
        }
        const std::string archive = readAll(argv[3], ok);
        if (!ok) {
            std::fprintf(stderr, "cannot read %s\n", argv[3]);
            return 1;
        }
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(archive.data()),
                             archive.size(), secretKey.data());
        std::printf("%s\n", toBase64(signature, sizeof signature).c_str());
        return 0;
    }
    if (command == "verify" && argc == 5) {
        bool ok = false;
        std::vector<unsigned char> publicKey;
        std::vector<unsigned char> signature;
        if (!fromBase64(readAll(argv[2], ok), publicKey, crypto_sign_PUBLICKEYBYTES) || !ok
            || !fromBase64(argv[4], signature, crypto_sign_BYTES))
            return 1;
        const std::string archive = readAll(argv[3], ok);
        return ok
                && crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char *>(archive.data()),
                                               archive.size(), publicKey.data())
                    == 0
            ? 0
            : 1;
    }
    return usage();
}
