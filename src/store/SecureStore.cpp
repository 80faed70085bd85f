/*
 * Stores texts as UTF-8 in the secret backend and turns its failures into WalletClientError with a
 * message for the customer. A missing item is no failure: read gives nullopt. readEntries sits on
 * top for items that are JSON objects: it sorts the entries into readable and lost and, when
 * anything is lost, keeps the original text under a new name through setAside before rewriting the
 * item with what could be read.
 */
#include "store/SecureStore.h"

#include "localization/L.h"
#include "model/Json.h"
#include "platform/SecretBackend.h"
#include "platform/Clock.h"
#include "store/WalletClientError.h"
#include "store/WalletStoreLog.h"

#include <QDateTime>

#include <QStringDecoder>

SecretBackend *systemSecretBackend(); // the Secret Service backend (LibsecretBackend.cpp)

namespace SecureStore {
namespace {
SecretBackend *g_backend = nullptr;

SecretBackend &backend()
{
    // Looked up at each call, so setBackend takes effect at once; nullptr brings back the system's
    // backend.
    return g_backend ? *g_backend : *systemSecretBackend();
}

} // namespace

std::optional<QString> read(const QString &account, bool interactive)
{
    QByteArray bytes;
    switch (backend().read(account, interactive, &bytes)) {
    case SecretBackend::Status::NotFound:
        return std::nullopt;
    case SecretBackend::Status::Ok: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        // Bytes that are not valid UTF-8 end in the same exception as a failed read, rather than
        // as text with replacement characters.
        if (!decoder.hasError())
            return text;
        break;
    }
    case SecretBackend::Status::Failed:
        break;
    }
    throw WalletClientError::message(Lraw("Не удалось прочитать сохранённый вход. Данные не удалены. Проверьте доступ Dodazu к хранилищу паролей."));
}

void save(const QString &text, const QString &account, bool interactive)
{
    if (backend().write(account, text.toUtf8(), interactive) != SecretBackend::Status::Ok)
        throw WalletClientError::message(Lraw("Не удалось сохранить вход на этом компьютере. Проверьте доступ к хранилищу паролей и попробуйте снова."));
}

void remove(const QString &account)
{
    if (backend().remove(account) != SecretBackend::Status::Ok)
        throw WalletClientError::message(Lraw("Не удалось удалить сохранённую сессию Dodazu."));
}

QString setAside(const QString &account, const QString &text, bool interactive)
{
    const QString stamp = QDateTime::fromSecsSinceEpoch(qint64(Clock::instance().wallSeconds()), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // With the clock at 0 seconds, "x" becomes "x.unreadable-19700101T000000Z"; if that is taken,
    // "-2" is added, then "-3".
    QString name = account + QStringLiteral(".unreadable-") + stamp;
    // Never over an item set aside before.
    for (int n = 2; read(name, interactive); ++n)
        name = account + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    save(text, name, interactive);
    qCWarning(lcWalletStore).noquote() << "the keychain item" << account << "could not be read; set aside as" << name;
    return name;
}

Entries readEntries(const QString &account, const std::function<bool(const QJsonValue &)> &reads, bool interactive,
                    const std::function<void(Entries &)> &keepFirst)
{
    Entries out;
    const std::optional<QString> stored = read(account, interactive);
    if (!stored)
        return out;
    // Holds until the text proves to be a JSON object; text that does not parse leaves it true.
    out.wholeLost = true;
    try {
        const QJsonValue value = Json::parse(stored->toUtf8());
        if (value.isObject()) {
            out.wholeLost = false;
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (reads(it.value()))
                    out.readable.insert(it.key(), it.value());
                else
                    out.lost.append(it.key());
            }
        }
    } catch (const JsonDecodeError &) {
    }
    if (!out.wholeLost && out.lost.isEmpty())
        return out;
    out.unreadable = *stored;
    // Runs before anything is written; it may change out, whose readable entries are what gets
    // stored below.
    if (keepFirst)
        keepFirst(out);
    // The copy comes first: if saving it throws, the original item has not been overwritten.
    setAside(account, *stored, interactive);
    save(QString::fromUtf8(Json::write(out.readable)), account, interactive);
    return out;
}

void setBackend(SecretBackend *backend)
{
    g_backend = backend;
}

} // namespace SecureStore
