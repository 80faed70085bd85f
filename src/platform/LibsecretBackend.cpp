// SecureStore's items in the Secret Service (gnome-keyring, KWallet …) through
// libsecret's synchronous calls. Items carry exactly two attributes, "service"
// and "account", under the generic schema without matching its name, so
// `secret-tool lookup service com.velmorrant.wallet account cloud` finds them
// and items written by secret-tool are read back. There is no fallback: when
// the Secret Service cannot be reached, every call fails.
#include "platform/SecretBackend.h"

#include "platform/PromptWait.h"

#include "buildsettings.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>

namespace {

const SecretSchema *walletSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct ItemListFree {
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};
struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashUnref>;
using ItemsPtr = std::unique_ptr<GList, ItemListFree>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Errors are only told apart by success or failure: the caller words them.
bool failed(GError *&error)
{
    if (!error)
        return false;
    g_clear_error(&error);
    return true;
}

ServicePtr connectService()
{
    GError *error = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (failed(error))
        return nullptr;
    return service;
}

AttributesPtr attributesFor(const QByteArray &account)
{
    // The table borrows the strings; callers keep account alive meanwhile.
    AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char *>("service"), const_cast<char *>(WALLET_BUNDLE_ID));
    g_hash_table_insert(table.get(), const_cast<char *>("account"), const_cast<char *>(account.constData()));
    return table;
}

// Every item with our attributes; unlock asks the Secret Service to unlock
// locked ones (it may prompt: a wait for the customer), without it locked
// items stay locked.
std::optional<ItemsPtr> search(SecretService *service, const QByteArray &account, bool unlock, bool loadSecrets)
{
    const AttributesPtr attributes = attributesFor(account);
    int flags = SECRET_SEARCH_ALL;
    if (unlock)
        flags |= SECRET_SEARCH_UNLOCK;
    if (loadSecrets)
        flags |= SECRET_SEARCH_LOAD_SECRETS;
    std::optional<PromptWait::Scope> prompt;
    if (unlock)
        prompt.emplace();
    GError *error = nullptr;
    ItemsPtr items(secret_service_search_sync(service, walletSchema(), attributes.get(), SecretSearchFlags(flags), nullptr, &error));
    if (failed(error))
        return std::nullopt;
    return items;
}

class LibsecretBackend final : public SecretBackend
{
public:
    Status read(const QString &account, bool interactive, QByteArray *out) override
    {
        const ServicePtr service = connectService();
        if (!service)
            return Status::Failed;
        const QByteArray name = account.toUtf8();
        const auto items = search(service.get(), name, interactive, true);
        if (!items)
            return Status::Failed;
        if (!*items)
            return Status::NotFound;
        // A locked item is there but cannot be read without the customer:
        // that is a failure, never "no item".
        for (GList *node = items->get(); node; node = node->next) {
            auto *item = static_cast<SecretItem *>(node->data);
            if (secret_item_get_locked(item))
                continue;
            const ValuePtr value(secret_item_get_secret(item));
            if (!value)
                continue;
            gsize length = 0;
            const gchar *bytes = secret_value_get(value.get(), &length);
            *out = QByteArray(bytes, qsizetype(length));
            return Status::Ok;
        }
        return Status::Failed;
    }

    Status write(const QString &account, const QByteArray &data, bool interactive) override
    {
        const ServicePtr service = connectService();
        if (!service)
            return Status::Failed;
        if (!interactive) {
            // Storing into a locked collection would unlock it with a prompt.
            GError *error = nullptr;
            const CollectionPtr collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
            if (failed(error) || !collection || secret_collection_get_locked(collection.get()))
                return Status::Failed;
        }
        const QByteArray name = account.toUtf8();
        const AttributesPtr attributes = attributesFor(name);
        const QByteArray label = QByteArrayLiteral(WALLET_BUNDLE_ID) + ": " + name;
        const ValuePtr value(secret_value_new(data.constData(), gssize(data.size()), "text/plain"));
        // Into a locked collection, it prompts: a wait for the customer.
        std::optional<PromptWait::Scope> prompt;
        if (interactive)
            prompt.emplace();
        GError *error = nullptr;
        // Replaces the item with these attributes, or creates it.
        const gboolean stored = secret_service_store_sync(service.get(), walletSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                          label.constData(), value.get(), nullptr, &error);
        if (failed(error) || !stored)
            return Status::Failed;
        return Status::Ok;
    }

    Status remove(const QString &account) override
    {
        const ServicePtr service = connectService();
        if (!service)
            return Status::Failed;
        const QByteArray name = account.toUtf8();
        const auto items = search(service.get(), name, true, false);
        if (!items)
            return Status::Failed;
        for (GList *node = items->get(); node; node = node->next) {
            GError *error = nullptr;
            const gboolean deleted = secret_item_delete_sync(static_cast<SecretItem *>(node->data), nullptr, &error);
            if (failed(error) || !deleted)
                return Status::Failed;
        }
        return Status::Ok;
    }
};

} // namespace

SecretBackend *systemSecretBackend()
{
    static LibsecretBackend backend;
    return &backend;
}
