#include "api/data/KeychainStoreBackEnd.h"

#include "host/security/SecItem.h"

namespace Quenvar {

namespace {

// Every item of the store: the class and the store's label.
host::SecItemAttributes storeQuery() {
    host::SecItemAttributes query;
    query.itemClass = host::SecItemClass::GenericPassword;
    query.label = host::SecAttrLabel{host::SecAttrLabel::Form::Data, KeychainStoreBackEnd::kStoreLabel};
    return query;
}

// The store's item of `name`.
host::SecItemAttributes itemQuery(const std::string& name) {
    host::SecItemAttributes query = storeQuery();
    query.account = name;
    return query;
}

}  // namespace

std::unique_ptr<EncryptedStoreBackEnd> EncryptedStoreBackEnd::createForPlatform() {
    return std::make_unique<KeychainStoreBackEnd>();
}

// A present item gets the new bytes and keeps its accessibility; an absent one is added
// with the accessibility every item of the store has.
uint32_t KeychainStoreBackEnd::setItem(const std::string& name, const uint8_t* bytes, uint32_t length,
                                       const StoreCaller& /*caller*/) {
    host::SecItemAttributes query = itemQuery(name);
    std::vector<uint8_t> data(bytes, bytes + length);
    const host::OSStatus lookup = host::SecItemCopyMatching(query, nullptr);
    if (lookup == host::errSecItemNotFound) {
        query.data = std::move(data);
        query.accessible = host::SecAttrAccessible::AfterFirstUnlockThisDeviceOnly;
        return host::SecItemAdd(query) == host::errSecSuccess ? kSucceeded : kFailed;
    }
    if (lookup != host::errSecSuccess) return kFailed;
    host::SecItemAttributes changes;
    changes.data = std::move(data);
    return host::SecItemUpdate(query, changes) == host::errSecSuccess ? kSucceeded : kFailed;
}

uint32_t KeychainStoreBackEnd::getItem(const std::string& name, const StoreCaller& /*caller*/,
                                       ItemRead& read) {
    host::SecItemAttributes query = itemQuery(name);
    query.returnData = true;
    std::vector<uint8_t> data;
    const host::OSStatus status = host::SecItemCopyMatching(query, &data);
    if (status == host::errSecItemNotFound) return kSucceeded;
    if (status != host::errSecSuccess) return kFailed;
    read.bytes = std::move(data);
    return kSucceeded;
}

uint32_t KeychainStoreBackEnd::removeItem(const std::string& name, const StoreCaller& /*caller*/) {
    const host::OSStatus status = host::SecItemDelete(itemQuery(name));
    return status == host::errSecSuccess || status == host::errSecItemNotFound ? kSucceeded : kFailed;
}

// A store that was empty already is reset; a delete the keychain refuses is a failure, so
// a script that clears its items is never told they are gone while they are kept.
uint32_t KeychainStoreBackEnd::reset(const StoreCaller& /*caller*/) {
    const host::OSStatus status = host::SecItemDelete(storeQuery());
    return status == host::errSecSuccess || status == host::errSecItemNotFound ? kSucceeded : kFailed;
}

}  // namespace Quenvar
