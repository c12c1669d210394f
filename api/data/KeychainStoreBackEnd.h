#pragma once
// The encrypted local store over the keychain: one generic-password item per name, its
// account the name's UTF-8 and its label the store's mark (the bytes of `kStoreLabel`,
// given as data), which tells the store's items from any other item of the application.
// An item's accessibility is set when it is first added and kept by later sets. What the
// caller is told besides the item (ids, directory, digest) is not kept: every application
// of the device has its own keychain, and no item is ever bound to a digest.
//
// Item bytes pass through here only on their way to and from the keychain; they are never
// logged.

#include "api/data/EncryptedStoreBackEnd.h"

namespace Quenvar {

class KeychainStoreBackEnd final : public EncryptedStoreBackEnd {
public:
    static constexpr const char* kStoreLabel = "Quarn.APS";

    uint32_t setItem(const std::string& name, const uint8_t* bytes, uint32_t length,
                     const StoreCaller& caller) override;
    uint32_t getItem(const std::string& name, const StoreCaller& caller, ItemRead& read) override;
    uint32_t removeItem(const std::string& name, const StoreCaller& caller) override;
    uint32_t reset(const StoreCaller& caller) override;
};

}  // namespace Quenvar
