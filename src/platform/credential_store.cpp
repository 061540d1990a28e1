#include "platform/credential_store.hpp"

#include <glib.h>
#include <libsecret/secret.h>

#include <memory>
#include <vector>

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

Result<ItemList> search(SecretService* service, const SecretSchema* by_schema, const Entry& entry) {
    auto attributes = attributes_of(entry);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(service, by_schema, attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error) {
        g_list_free_full(items, g_object_unref);
        return fail("Could not search the system keyring", take_error(error));
    }
    return ItemList(items);
}

struct Found {
    std::vector<SecretItem*> ours;  // unlocked, borrowed from `items`
    bool locked = false;            // an item of that name may be hidden behind a lock
    ItemList items;
};

// A locked keyring hides its items' schema, so a search by our schema alone would report a
// locked item as missing: the names alone tell whether something is behind a lock.
Result<Found> find(SecretService* service, const Entry& entry) {
    Found found;
    SKERRY_TRY(ours, search(service, &schema(), entry));
    found.items = std::move(ours);
    for (GList* it = found.items.get(); it; it = it->next)
        if (!secret_item_get_locked(SECRET_ITEM(it->data))) found.ours.push_back(SECRET_ITEM(it->data));
    if (!found.ours.empty()) return found;
    SKERRY_TRY(by_name, search(service, nullptr, entry));
    for (GList* it = by_name.get(); it && !found.locked; it = it->next)
        found.locked = secret_item_get_locked(SECRET_ITEM(it->data));
    return found;
}

Error absent_or_locked(const Found& found) { return Error(std::string(found.locked ? kLocked : kNoEntry)); }

}  // namespace

Result<Entry> Entry::create(std::string service, std::string account) {
    if (!valid_name(service) || !valid_name(account))
        return fail("The system keyring cannot hold an entry with an empty or malformed name");
    return Entry(std::move(service), std::move(account));
}

Result<std::string> Entry::get_password() const {
    SKERRY_TRY(service, connect());
    SKERRY_TRY(found, find(service.get(), *this));
    if (found.ours.empty()) return fail(absent_or_locked(found));
    SecretItem* unlocked = found.ours.front();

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
    SKERRY_TRY(found, find(service.get(), *this));
    if (found.ours.empty()) return fail(absent_or_locked(found));
    for (SecretItem* item : found.ours) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(item, nullptr, &error))
            return fail("Could not delete from the system keyring", take_error(error));
    }
    return {};
}

}  // namespace skerryclient_lib::credential_store
