/*
 * Keeps keychain items in one process-wide vector and answers the add, find, update and delete
 * calls by scanning it. Each of these calls takes the lock, then looks for a status set to fail
 * it, and then checks the class, so a set failure wins even over a query without a class and
 * leaves the items untouched. The test-facing calls work on the same state under the same lock.
 * Items stay in the order they were added, which decides the one a find returns when several
 * match.
 */
#include "host/security/SecItem.h"

#include <map>
#include <mutex>

namespace host {

namespace {

struct Keychain {
    std::mutex lock;
    std::vector<SecKeychainItem> items;
    std::map<SecKeychainStandIn::Call, OSStatus> failures;
};

Keychain& keychain() {
    // Built on first use; the language makes that first construction happen once even when several
    // threads arrive together.
    static Keychain instance;
    return instance;
}

// The status a failure set for `call` gives, or success when none is set. The caller holds the lock.
OSStatus injectedFailure(Keychain& chain, SecKeychainStandIn::Call call) {
    // Looks up with `find` because indexing the map would insert an entry for a call that has no
    // failure set.
    const auto found = chain.failures.find(call);
    return found == chain.failures.end() ? errSecSuccess : found->second;
}

// Compares the class as an optional against a value, so a query without a class would match
// nothing. A query that names a label passes over items that have none.
bool matches(const SecItemAttributes& query, const SecKeychainItem& item) {
    if (query.itemClass != item.itemClass) return false;
    if (query.account && *query.account != item.account) return false;
    if (query.label && (!item.label || item.label->bytes != query.label->bytes)) return false;
    return true;
}

}  // namespace

OSStatus SecItemAdd(const SecItemAttributes& attributes) {
    Keychain& chain = keychain();
    std::lock_guard<std::mutex> held(chain.lock);
    // Success is 0, so the branch is taken only for a nonzero status; setting a call to fail with
    // `errSecSuccess` has no effect.
    if (const OSStatus failure = injectedFailure(chain, SecKeychainStandIn::Call::Add)) return failure;
    if (!attributes.itemClass) return errSecParam;
    // A missing account is stored as empty text and takes part in the duplicate check: two adds of
    // one class without an account give success, then `errSecDuplicateItem`.
    const std::string account = attributes.account.value_or(std::string());
    for (const SecKeychainItem& item : chain.items)
        if (item.itemClass == *attributes.itemClass && item.account == account) return errSecDuplicateItem;
    SecKeychainItem item;
    item.itemClass = *attributes.itemClass;
    item.label = attributes.label;
    item.account = account;
    item.data = attributes.data.value_or(std::vector<uint8_t>());
    item.accessible = attributes.accessible.value_or(SecAttrAccessible::WhenUnlocked);
    chain.items.push_back(std::move(item));
    return errSecSuccess;
}

OSStatus SecItemCopyMatching(const SecItemAttributes& query, std::vector<uint8_t>* result) {
    Keychain& chain = keychain();
    std::lock_guard<std::mutex> held(chain.lock);
    if (const OSStatus failure = injectedFailure(chain, SecKeychainStandIn::Call::CopyMatching))
        return failure;
    if (!query.itemClass || (query.returnData && !result)) return errSecParam;
    for (const SecKeychainItem& item : chain.items) {
        if (!matches(query, item)) continue;
        // `result` is written only here, so it keeps its old contents on every failure.
        if (query.returnData) *result = item.data;
        return errSecSuccess;
    }
    return errSecItemNotFound;
}

OSStatus SecItemUpdate(const SecItemAttributes& query, const SecItemAttributes& changes) {
    Keychain& chain = keychain();
    std::lock_guard<std::mutex> held(chain.lock);
    if (const OSStatus failure = injectedFailure(chain, SecKeychainStandIn::Call::Update)) return failure;
    if (!query.itemClass) return errSecParam;
    bool updated = false;
    for (SecKeychainItem& item : chain.items) {
        if (!matches(query, item)) continue;
        // Only data, label and accessibility are taken from `changes`. A class or account there is
        // ignored, so an update cannot give two items the same identity.
        if (changes.data) item.data = *changes.data;
        if (changes.label) item.label = changes.label;
        if (changes.accessible) item.accessible = *changes.accessible;
        updated = true;
    }
    return updated ? errSecSuccess : errSecItemNotFound;
}

OSStatus SecItemDelete(const SecItemAttributes& query) {
    Keychain& chain = keychain();
    std::lock_guard<std::mutex> held(chain.lock);
    if (const OSStatus failure = injectedFailure(chain, SecKeychainStandIn::Call::Delete)) return failure;
    if (!query.itemClass) return errSecParam;
    const size_t before = chain.items.size();
    // Keeps the order of the remaining items, which a later find depends on.
    std::erase_if(chain.items, [&](const SecKeychainItem& item) { return matches(query, item); });
    return chain.items.size() == before ? errSecItemNotFound : errSecSuccess;
}

std::vector<SecKeychainItem> SecKeychainStandIn::items() {
    Keychain& chain = keychain();
    std::lock_guard<std::mutex> held(chain.lock);
    // The copy is made while the lock is held; later calls do not change what the caller got.
    return chain.items;
}

void SecKeychainStandIn::plant(const SecKeychainItem& item) {
    Keychain& chain = keychain();
    std::lock_guard<std::mutex> held(chain.lock);
    // Planting a second item of one class and account is possible: a find then returns the older
    // one, while an update or delete reaches both.
    chain.items.push_back(item);
}

void SecKeychainStandIn::reset() {
    Keychain& chain = keychain();
    std::lock_guard<std::mutex> held(chain.lock);
    chain.items.clear();
    chain.failures.clear();
}

void SecKeychainStandIn::failCall(Call call, OSStatus status) {
    Keychain& chain = keychain();
    std::lock_guard<std::mutex> held(chain.lock);
    chain.failures[call] = status;
}

}  // namespace host
