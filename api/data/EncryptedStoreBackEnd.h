#pragma once
// The store behind the encrypted local store: named byte items of one application. Each
// operation answers `kSucceeded` or `kFailed`; why a store failed is not told. Every
// operation is also told who asks and where the store's directory is (`StoreCaller`); a
// store may keep items apart by them or ignore them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quenvar {

class EncryptedStoreBackEnd {
public:
    static constexpr uint32_t kSucceeded = 0;
    static constexpr uint32_t kFailed = 1;

    struct StoreCaller {
        std::string applicationId;
        std::string publisherId;
        std::string directory;
        // The digest an item is bound to when it is set; none for an unbound one and for
        // every other operation.
        std::optional<std::string> digest;
    };

    // An item read: its bytes (none when there is no such item) and the digest it was
    // bound to (none when it was not).
    struct ItemRead {
        std::optional<std::vector<uint8_t>> bytes;
        std::optional<std::string> digest;
    };

    virtual ~EncryptedStoreBackEnd() = default;

    // Stores a copy of the bytes under `name`, replacing what the name held.
    virtual uint32_t setItem(const std::string& name, const uint8_t* bytes, uint32_t length,
                             const StoreCaller& caller) = 0;
    // Succeeds for an absent item too, with no bytes.
    virtual uint32_t getItem(const std::string& name, const StoreCaller& caller, ItemRead& read) = 0;
    // Succeeds for an absent item too.
    virtual uint32_t removeItem(const std::string& name, const StoreCaller& caller) = 0;
    // Removes every item of the store.
    virtual uint32_t reset(const StoreCaller& caller) = 0;

    // The platform's store: the keychain.
    static std::unique_ptr<EncryptedStoreBackEnd> createForPlatform();
};

}  // namespace Quenvar
