#pragma once
// The statuses the encrypted local store's natives answer its script half, which turns
// each one but `Success` into an error of its own class and message. The numbers are the
// values of the script class's private constants (`ENCRYPTEDLOCALSTORE_...`).

#include <cstdint>

namespace Quenvar {

enum class EncryptedLocalStoreStatus : uint32_t {
    Success = 0,
    DatabaseAccessError = 1,
    InternalError = 2,
    OutOfMemoryError = 3,
    PublisherIdSignatureInvalid = 4,
    PassedInPublisherIdError = 5,
    DigestComputationError = 6,
    DigestCheckError = 7,
    NotSupportedError = 8,
    VersionMismatch = 9,
};

}  // namespace Quenvar
