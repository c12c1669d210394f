/*
 * Checks each script request on the encrypted store and hands those that pass to a replaceable
 * back end. The set, get, remove and reset natives all begin with start, which either ends the
 * request with a status or fills the caller record with the ids and the store directory. The
 * directory is worked out once and then shared by later requests through a member. Set and get
 * also deal with the application's digest, which can tie an item to one build of the application's
 * identity.
 */
#include "api/data/EncryptedLocalStoreClass.h"

#include <vector>

#include "ApiCallsPackage.vantor.desktop.h"
#include "api/ApiClassLookup.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "host/foundation/NSFileManager.h"
#include "host/foundation/NSSearchPath.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PrivilegeCheck.h"
#include "player/script/RuntimeServices.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/FileAccess.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The API versions whose player has the store.
constexpr int32_t kLastApiVersionWithoutTheStore = 14;
constexpr const char* kStoreFolder = "ELS";
constexpr const char* kPrivateDataComponent = "PrivateEncryptedData";

uint32_t answer(EncryptedLocalStoreStatus status) {
    return uint32_t(status);
}

// Takes the first path found; an empty string means there is none, which prepareStoreDirectory
// treats as having no base folder.
std::string applicationSupportDirectory() {
    const std::vector<std::string> paths = host::NSSearchPathForDirectoriesInDomains(
        host::NSSearchPathDirectory::ApplicationSupport, host::NSSearchPathDomainMask::User, true);
    return paths.empty() ? std::string() : paths.front();
}

}  // namespace

EncryptedLocalStoreClass::EncryptedLocalStoreClass(VTable* classVTable)
    : ClassClosure(classVTable, &refuseConstruction), m_backEnd(EncryptedStoreBackEnd::createForPlatform()) {
    createVanillaPrototype();
}

// The slots can refer to collected objects, so they are traced here before the base class traces
// its own part.
bool EncryptedLocalStoreClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

// Installed as the class's instance creator, so a script's attempt to construct the class ends in
// this error; the throw does not return, hence no return value.
ScriptObject* EncryptedLocalStoreClass::refuseConstruction(ScriptObject* classObject) {
    classObject->toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                                classObject->core()->newStringLatin1("EncryptedLocalStore"));
}

// Null when the core is not a player core, which get_isSupported reads as unsupported.
coreplayer::CorePlayer* EncryptedLocalStoreClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

coreplayer::RuntimeServices* EncryptedLocalStoreClass::identityServices() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->hostServices : nullptr;
}

// Version 14 answers false and version 15 true.
bool EncryptedLocalStoreClass::get_isSupported() {
    coreplayer::CorePlayer* owner = player();
    return owner && owner->apiVersion > kLastApiVersionWithoutTheStore;
}

// The order matters: the privilege is demanded before anything is answered, and the support check
// proves there is a player, which prepareStoreDirectory relies on. The back end is known to exist
// once this returns no status, so the natives use it unchecked.
std::optional<EncryptedLocalStoreStatus> EncryptedLocalStoreClass::start(
    Operation operation, EncryptedStoreBackEnd::StoreCaller& caller) {
    coreplayer::requirePrivilege(toplevel(), storage::kPrivilegeFileAppstore);
    if (!get_isSupported()) return operation == Operation::Set ? Status::NotSupportedError : Status::Success;
    if (!m_backEnd) return Status::OutOfMemoryError;
    coreplayer::RuntimeServices* identity = identityServices();
    const std::string storePublisherId = identity ? identity->getStorePublisherId() : std::string();
    // A reset skips this check, so the items can still be cleared when the publisher id would be
    // refused for other operations.
    if (operation != Operation::Reset && publisherIdRefused(identity, storePublisherId))
        return Status::PassedInPublisherIdError;
    // An unknown application id becomes an empty string and does not end the operation.
    caller.applicationId = identity ? identity->getApplicationId().value_or(std::string()) : std::string();
    caller.publisherId = storePublisherId;
    prepareStoreDirectory(caller.applicationId, storePublisherId);
    caller.directory = storeDirectory();
    return std::nullopt;
}

// A publisher id handed in by the launcher is the application's file publisher id; the
// store's own may not stand beside it.
bool EncryptedLocalStoreClass::publisherIdRefused(coreplayer::RuntimeServices* identity,
                                                  const std::string& storePublisherId) {
    // Without identity services there is nothing to compare, so the id is accepted.
    if (!identity || (identity->getIdentityFlags() & coreplayer::RuntimeServices::kSkipStorePublisherCheck))
        return false;
    if (storePublisherId.empty()) return false;
    // The class is null while the API library is not loaded, and then the id is accepted as well.
    auto* applicationClass = static_cast<ApplicationClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_desktop_NativeApplication::classIndex));
    ApplicationObject* application = applicationClass ? applicationClass->singleton() : nullptr;
    if (!application || !application->publisherIdPassedIn()) return false;
    // Both ids must be known for a refusal; with no file publisher id the store's own stands
    // alone.
    return !identity->getPublisherId().value_or(std::string()).empty();
}

// Without the base folder (no application storage or application support directory
// installed) nothing is made and the path stays empty, so no directory is ever made
// relative to the working directory.
void EncryptedLocalStoreClass::prepareStoreDirectory(const std::string& applicationId,
                                                     const std::string& storePublisherId) {
    // The first path made is kept, so ids passed by later operations do not move the store.
    if (!m_storeDirectory.isEmpty()) return;
    std::string name = applicationId;
    if (!storePublisherId.empty()) name += "." + storePublisherId;
    // The player is not null here, because start returns early when the store is unsupported.
    const bool inApplicationSupport = player()->apiVersion >= kFirstApiVersionInApplicationSupport;
    const std::string base =
        inApplicationSupport ? applicationSupportDirectory()
                             : storage::ApplicationFileRoots::folderOf(storage::FileRoot::ApplicationStorage);
    if (base.empty()) return;
    Zunder::VantorFileString directory(base.c_str());
    // The two components swap places by version. With the id "app" and the publisher "pub",
    // version 20 gives ELS/app.pub under its base and version 21 gives app.pub/ELS.
    directory.appendComponent(inApplicationSupport ? name.c_str() : kStoreFolder);
    directory.appendComponent(inApplicationSupport ? kStoreFolder : name.c_str());
    host::NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        directory.utf8(), true, nullptr, nullptr);
    // Added after the directories are made, so this last component is only part of the path told
    // to the store and is not created here.
    directory.appendComponent(kPrivateDataComponent);
    m_storeDirectory = directory;
}

std::string EncryptedLocalStoreClass::storeDirectory() {
    return m_storeDirectory.isEmpty() ? std::string() : std::string(m_storeDirectory.utf8());
}

uint32_t EncryptedLocalStoreClass::setItemNative(String* name, ScriptObject* data, bool stronglyBound) {
    EncryptedStoreBackEnd::StoreCaller caller;
    if (const std::optional<Status> ended = start(Operation::Set, caller)) return answer(*ended);
    // Checked after start, so an unsupported store answers its status even when data is null.
    if (!data) toplevel()->throwTypeError(ErrorId::NullPointer, core()->newStringLatin1("data"));
    if (stronglyBound) {
        coreplayer::RuntimeServices* identity = identityServices();
        caller.digest = identity ? identity->getApplicationDigest() : std::nullopt;
        // Leaving here keeps an item that was asked to be bound from being stored unbound.
        if (!caller.digest) return answer(Status::DigestComputationError);
    }
    // The cast is unchecked, so data must be a ByteArrayObject.
    const ByteArray& bytes = static_cast<ByteArrayObject*>(data)->byteArray();
    const uint32_t length = bytes.length();
    // The back end's number is answered as it is: kSucceeded is 0 like Success, and kFailed is 1
    // like DatabaseAccessError.
    return m_backEnd->setItem(utf8Copy(name), bytes.readableArray(), length, caller);
}

uint32_t EncryptedLocalStoreClass::getItemNative(String* name, ScriptObject* data) {
    EncryptedStoreBackEnd::StoreCaller caller;
    if (const std::optional<Status> ended = start(Operation::Get, caller)) return answer(*ended);
    if (!data) toplevel()->throwTypeError(ErrorId::NullPointer, core()->newStringLatin1("data"));
    EncryptedStoreBackEnd::ItemRead read;
    if (m_backEnd->getItem(utf8Copy(name), caller, read) != EncryptedStoreBackEnd::kSucceeded)
        return answer(Status::DatabaseAccessError);
    // The digest is compared before data is touched, so a refused item leaves the caller's array
    // unchanged. An item read without a digest skips the comparison.
    if (read.digest) {
        coreplayer::RuntimeServices* identity = identityServices();
        const std::optional<std::string> current = identity ? identity->getApplicationDigest() : std::nullopt;
        if (!current) return answer(Status::DigestComputationError);
        if (*current != *read.digest) return answer(Status::DigestCheckError);
    }
    if (read.bytes && !read.bytes->empty()) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(data)->byteArray();
        // Emptying the array first drops its old tail: a 4-byte item read into a 10-byte array
        // leaves 4 bytes, not 10.
        bytes.setLength(0);
        bytes.setPosition(0);
        bytes.write(read.bytes->data(), uint32_t(read.bytes->size()));
        // The write moves the position to the end, so it is put back for the script to read from
        // the start.
        bytes.setPosition(0);
    }
    return answer(Status::Success);
}

uint32_t EncryptedLocalStoreClass::removeItemNative(String* name) {
    EncryptedStoreBackEnd::StoreCaller caller;
    if (const std::optional<Status> ended = start(Operation::Remove, caller)) return answer(*ended);
    return m_backEnd->removeItem(utf8Copy(name), caller);
}

uint32_t EncryptedLocalStoreClass::resetNative() {
    EncryptedStoreBackEnd::StoreCaller caller;
    if (const std::optional<Status> ended = start(Operation::Reset, caller)) return answer(*ended);
    return m_backEnd->reset(caller);
}

}  // namespace Quenvar
