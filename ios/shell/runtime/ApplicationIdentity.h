#pragma once
// The application and publisher identifiers and the storage hash made of them.
//
// A valid application id is 1 to 212 bytes, each an ASCII letter, a digit, "." or "-".
// A valid publisher id is empty (or absent), or exactly 40 hexadecimal digits (either
// case) followed by ".1". The storage-hash routine of this platform is not available:
// with two valid ids the size query answers `kStorageHashUnavailable`, so no hash text
// is ever made.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Quenvar {
class AvmCore;
class String;
}  // namespace Quenvar

namespace ios {

constexpr size_t kMaxApplicationIdLength = 212;
constexpr size_t kPublisherIdDigitCount = 40;

enum StorageHashAnswer : int32_t {
    kStorageHashDone = 0,
    kInvalidApplicationId = -1,
    kInvalidPublisherId = -2,
    kStorageHashUnavailable = -3,
    kStorageHashBufferEmpty = -4,
};

bool isValidApplicationId(const char* text);
bool isValidPublisherId(const char* text);

// The buffer size the hash needs, or a negative answer.
int32_t storageHashSize(const char* applicationId, const char* publisherId);
int32_t computeStorageHash(const char* applicationId, const char* publisherId, uint8_t* buffer, size_t size);
// The hash as text, or nullopt: when either id is null or the routine answers anything
// but done (always, on this platform).
std::optional<std::string> storageHashText(const char* applicationId, const char* publisherId);
// The same as a VM string of `core`, or null.
Quenvar::String* storageHashString(Quenvar::AvmCore* core, const char* applicationId,
                                   const char* publisherId);

}  // namespace ios
