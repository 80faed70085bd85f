#include "platform/SecretBackend.h"

// Placeholder: the Secret Service backend is being written.
namespace {
class UnavailableBackend final : public SecretBackend
{
public:
    Status read(const QString &, bool, QByteArray *) override { return Status::Failed; }
    Status write(const QString &, const QByteArray &, bool) override { return Status::Failed; }
    Status remove(const QString &) override { return Status::Failed; }
};
} // namespace

SecretBackend *systemSecretBackend()
{
    static UnavailableBackend backend;
    return &backend;
}
