#pragma once
// The class object of EncryptedLocalStore: its natives keep the named items of the
// running application in the platform's store (`EncryptedStoreBackEnd`, made with the
// class object and gone with it) and answer a status (EncryptedLocalStoreStatus.h).
//
// Every operation first asks for the "fileAppstore" privilege (a refusal is thrown);
// while the store is not supported (the player's API version 14 or below, or no player)
// a set answers NotSupportedError and the other operations succeed without effect. A
// store that could not be made answers OutOfMemoryError. A set, get or remove then
// refuses the store's publisher id (PassedInPublisherIdError) when the application's
// publisher id was passed in by the launcher and both publisher ids are known, unless
// the identity services skip that check.
//
// The store directory is made on the first operation that gets that far and kept:
// APPLICATION-STORAGE/ELS/NAME before API version 21, APPLICATION-SUPPORT/NAME/ELS from
// it on, where NAME is the application id followed by "." and the store's publisher id
// when there is one. The store is told it with the last component "PrivateEncryptedData".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ApiSlotStorage.h"
#include "api/data/EncryptedLocalStoreStatus.h"
#include "api/data/EncryptedStoreBackEnd.h"
#include "base/text/VantorFileString.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
class RuntimeServices;
}  // namespace coreplayer

namespace Quenvar {

class EncryptedLocalStoreClass : public ClassClosure {
public:
    // The first API version whose store directory is under the application-support one.
    static constexpr int32_t kFirstApiVersionInApplicationSupport = 21;

    explicit EncryptedLocalStoreClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool get_isSupported();
    // Stores the whole content of `data`, whatever its position. With `stronglyBound` the
    // item is bound to the application's digest: DigestComputationError when there is
    // none, and nothing is stored.
    uint32_t setItemNative(String* name, ScriptObject* data, bool stronglyBound);
    // Replaces the content of `data` with the item's bytes and puts its position at 0; an
    // absent or empty item leaves `data` as it was. An item bound to a digest reads only
    // in an application of that digest (DigestCheckError; DigestComputationError when the
    // application has none).
    uint32_t getItemNative(String* name, ScriptObject* data);
    uint32_t removeItemNative(String* name);
    uint32_t resetNative();

    // ----- what tests use
    // Replaces the store; null stands for a store that could not be made.
    void installBackEnd(std::unique_ptr<EncryptedStoreBackEnd> backEnd) { m_backEnd = std::move(backEnd); }
    // The directory the store is told; empty until an operation makes it.
    std::string storeDirectory();

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_data_EncryptedLocalStore::statics::Slots m_slots;
    // gcTrace names m_slots.

private:
    enum class Operation : uint8_t { Set, Get, Remove, Reset };
    using Status = EncryptedLocalStoreStatus;

    static ScriptObject* refuseConstruction(ScriptObject* classObject);
    coreplayer::CorePlayer* player();
    coreplayer::RuntimeServices* identityServices();
    // The steps every operation starts with: a status that ends the operation, or none
    // with `caller` filled for the store.
    std::optional<Status> start(Operation operation, EncryptedStoreBackEnd::StoreCaller& caller);
    bool publisherIdRefused(coreplayer::RuntimeServices* identity, const std::string& storePublisherId);
    void prepareStoreDirectory(const std::string& applicationId, const std::string& storePublisherId);

    std::unique_ptr<EncryptedStoreBackEnd> m_backEnd;
    Zunder::VantorFileString m_storeDirectory;
};

}  // namespace Quenvar
