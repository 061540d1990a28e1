#include "platform/credential_store.hpp"

#include <glib.h>
#include <libsecret/secret.h>

#include <memory>

namespace skerryclient_lib::credential_store {

namespace {

// Our own schema: its name is matched as well, so items of other programs that happen to use
// the same attribute names are never read or deleted.
SecretSchema make_schema() {
    SecretSchema schema{};
    schema.name = "org.skerryclient.Credential";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

const SecretSchema& schema() {
    static const SecretSchema instance = make_schema();
    return instance;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Takes ownership of `error`. A call that failed without saying why still gets a text.
Error take_error(GError* error) {
    if (!error) return Error("the Secret Service gave no reason");
    Error out(error->message);
    g_error_free(error);
    return out;
}

Result<ServicePtr> connect() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) return fail("The system keyring could not be reached", take_error(error));
    return ServicePtr(service);
}

bool valid_name(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos &&
           g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

// The entry's attributes; the table borrows the entry's strings.
AttributesPtr attributes_of(const Entry& entry) {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(entry.service().c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(entry.account().c_str()));
    return AttributesPtr(table);
}

// Every matching item, locked ones included: a locked item must read as locked, not as absent.
Result<ItemList> find_items(SecretService* service, const Entry& entry) {
    auto attributes = attributes_of(entry);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(service, &schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error) {
        g_list_free_full(items, g_object_unref);
        return fail("Could not search the system keyring", take_error(error));
    }
    return ItemList(items);
}

bool any_locked(GList* items) {
    for (GList* it = items; it; it = it->next)
        if (secret_item_get_locked(SECRET_ITEM(it->data))) return true;
    return false;
}

}  // namespace

Result<Entry> Entry::create(std::string service, std::string account) {
    if (!valid_name(service) || !valid_name(account))
        return fail("The system keyring cannot hold an entry with an empty or malformed name");
    return Entry(std::move(service), std::move(account));
}

Result<std::string> Entry::get_password() const {
    SKERRY_TRY(service, connect());
    SKERRY_TRY(items, find_items(service.get(), *this));
    if (!items) return fail(std::string(kNoEntry));
    SecretItem* unlocked = nullptr;
    for (GList* it = items.get(); it && !unlocked; it = it->next)
        if (!secret_item_get_locked(SECRET_ITEM(it->data))) unlocked = SECRET_ITEM(it->data);
    if (!unlocked) return fail(std::string(kLocked));

    GError* error = nullptr;
    if (!secret_item_load_secret_sync(unlocked, nullptr, &error))
        return fail("Could not read from the system keyring", take_error(error));
    ValuePtr value(secret_item_get_secret(unlocked));
    if (!value) return fail("Could not read from the system keyring", Error("the item holds no secret"));
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

Result<void> Entry::set_password(std::string_view password) const {
    SKERRY_TRY(service, connect());
    auto attributes = attributes_of(*this);
    ValuePtr value(secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain"));
    const std::string label = service_ + " (" + account_ + ")";
    GError* error = nullptr;
    // Replaces an item with the same attributes; a locked collection refuses.
    if (!secret_service_store_sync(service.get(), &schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), value.get(), nullptr, &error))
        return fail("The system keyring refused the password", take_error(error));
    return {};
}

Result<void> Entry::delete_credential() const {
    SKERRY_TRY(service, connect());
    SKERRY_TRY(items, find_items(service.get(), *this));
    if (!items) return fail(std::string(kNoEntry));
    if (any_locked(items.get())) return fail(std::string(kLocked));
    for (GList* it = items.get(); it; it = it->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, &error))
            return fail("Could not delete from the system keyring", take_error(error));
    }
    return {};
}

}  // namespace skerryclient_lib::credential_store
