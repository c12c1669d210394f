/*
 * Checks the two identifiers and answers storage-hash queries about them. storageHashString goes
 * through storageHashText, which asks storageHashSize for a size and then computeStorageHash for
 * the bytes. Both validate the ids again before they reach the platform routine, which here
 * refuses, so the chain ends at the size query.
 */
#include "ios/shell/runtime/ApplicationIdentity.h"

#include <cstring>
#include <vector>

#include "vm/core/AvmCore.h"

namespace ios {

namespace {

bool isApplicationIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// This platform has no storage-hash routine.
int32_t platformStorageHashSize() {
    return kStorageHashUnavailable;
}
int32_t platformComputeStorageHash() {
    return kStorageHashUnavailable;
}

}  // namespace

bool isValidApplicationId(const char* text) {
    if (!text || !*text) return false;
    size_t length = std::strlen(text);
    if (length > kMaxApplicationIdLength) return false;
    for (size_t i = 0; i < length; ++i)
        if (!isApplicationIdCharacter(text[i])) return false;
    return true;
}

bool isValidPublisherId(const char* text) {
    if (!text || !*text) return true;
    // The length test comes first, so the 40 digit reads and the comparison at offset 40 stay
    // inside the text: 40 digits and ".1" make 42 bytes.
    if (std::strlen(text) != kPublisherIdDigitCount + 2) return false;
    for (size_t i = 0; i < kPublisherIdDigitCount; ++i)
        if (!isHexDigit(text[i])) return false;
    return std::strcmp(text + kPublisherIdDigitCount, ".1") == 0;
}

int32_t storageHashSize(const char* applicationId, const char* publisherId) {
    // The application id is checked first, so two bad ids give kInvalidApplicationId.
    if (!isValidApplicationId(applicationId)) return kInvalidApplicationId;
    if (!isValidPublisherId(publisherId)) return kInvalidPublisherId;
    return platformStorageHashSize();
}

int32_t computeStorageHash(const char* applicationId, const char* publisherId, uint8_t* /*buffer*/,
                           size_t size) {
    if (!isValidApplicationId(applicationId)) return kInvalidApplicationId;
    if (!isValidPublisherId(publisherId)) return kInvalidPublisherId;
    if (size == 0) return kStorageHashBufferEmpty;
    return platformComputeStorageHash();
}

std::optional<std::string> storageHashText(const char* applicationId, const char* publisherId) {
    // A null publisher id stops here, although isValidPublisherId accepts it; an empty one goes
    // on.
    if (!applicationId || !publisherId) return std::nullopt;
    int32_t size = storageHashSize(applicationId, publisherId);
    // Negative answers must be caught before the cast: -3 as a size_t would ask for a huge buffer.
    if (size < 1) return std::nullopt;
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    if (computeStorageHash(applicationId, publisherId, buffer.data(), buffer.size()) != kStorageHashDone)
        return std::nullopt;
    return std::string(buffer.begin(), buffer.end());
}

Quenvar::String* storageHashString(Quenvar::AvmCore* core, const char* applicationId,
                                   const char* publisherId) {
    std::optional<std::string> text = storageHashText(applicationId, publisherId);
    if (!text) return nullptr;
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text->data()),
                               static_cast<int32_t>(text->size()));
}

}  // namespace ios
