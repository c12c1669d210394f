#pragma once
// The keychain's item calls: items with a class, a label, an account, data and an
// accessibility, added, found, updated and deleted through a query of the attributes
// they must match. The keychain here is the process's, in memory, behind one lock; a
// test reads what it holds, plants items of its own, empties it, and makes a call fail
// with a status of its choice (`SecKeychainStandIn`).
//
// A query matches an item when every attribute the query names is equal to the item's
// (a label by its bytes, whether it was given as data or as text); the data and the
// accessibility of a query are never compared. An item's identity within its class is
// its account: adding a second item of one class and account is errSecDuplicateItem.
// Every call without a class is errSecParam.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/corefoundation/MacTypes.h"
#include "host/security/SecBase.h"

namespace host {

constexpr OSStatus errSecDuplicateItem = -25299;
constexpr OSStatus errSecItemNotFound = -25300;

// kSecClass.
enum class SecItemClass : uint8_t { GenericPassword, InternetPassword, Certificate, Key, Identity };

// kSecAttrAccessible.
enum class SecAttrAccessible : uint8_t {
    WhenUnlocked,
    AfterFirstUnlock,
    WhenUnlockedThisDeviceOnly,
    AfterFirstUnlockThisDeviceOnly,
    WhenPasscodeSetThisDeviceOnly,
};

// kSecAttrLabel, with the form the caller gave it in.
struct SecAttrLabel {
    enum class Form : uint8_t { Data, Text };
    Form form = Form::Data;
    std::string bytes;
};

// The attributes of a query or of an item; an absent one is not named.
struct SecItemAttributes {
    std::optional<SecItemClass> itemClass;        // kSecClass
    std::optional<SecAttrLabel> label;            // kSecAttrLabel
    std::optional<std::string> account;           // kSecAttrAccount
    std::optional<std::vector<uint8_t>> data;     // kSecValueData
    std::optional<SecAttrAccessible> accessible;  // kSecAttrAccessible
    bool returnData = false;                      // kSecReturnData (queries only)
};

// Adds the item the attributes describe; an item without an accessibility gets
// WhenUnlocked, one without data empty data.
OSStatus SecItemAdd(const SecItemAttributes& attributes);
// Finds the first item the query matches; with `returnData` set, its data goes to
// `result` (which may be null otherwise).
OSStatus SecItemCopyMatching(const SecItemAttributes& query, std::vector<uint8_t>* result);
// Gives every item the query matches the attributes named in `changes` (data, label,
// accessibility); errSecItemNotFound when none matches.
OSStatus SecItemUpdate(const SecItemAttributes& query, const SecItemAttributes& changes);
// Deletes every item the query matches; errSecItemNotFound when none matches.
OSStatus SecItemDelete(const SecItemAttributes& query);

// One item as the keychain holds it.
struct SecKeychainItem {
    SecItemClass itemClass = SecItemClass::GenericPassword;
    std::optional<SecAttrLabel> label;
    std::string account;
    std::vector<uint8_t> data;
    SecAttrAccessible accessible = SecAttrAccessible::WhenUnlocked;
};

// What a test sees of the keychain and does to it.
class SecKeychainStandIn {
public:
    enum class Call : uint8_t { Add, CopyMatching, Update, Delete };

    // The items, oldest first.
    static std::vector<SecKeychainItem> items();
    // Puts an item in as it is, without the duplicate check.
    static void plant(const SecKeychainItem& item);
    // Empties the keychain and ends every failure set by `failCall`.
    static void reset();
    // Every later `call` answers `status` without effect, until `reset`.
    static void failCall(Call call, OSStatus status);
};

}  // namespace host
