#pragma once
// Cryptographically secure random bytes for the script API. The object lives in the
// system allocator: make it with `create`, end it with `release`.

#include <cstddef>
#include <cstdint>

namespace Zunder {

class PlatformSecureRandom {
public:
    enum Status : int {
        kOK = 0,
        kNoBuffer = 1,
        kSystemFailure = 2,
    };

    static PlatformSecureRandom* create();
    // Deletes the object; nothing for null.
    static void release(PlatformSecureRandom* generator);

    virtual ~PlatformSecureRandom() = default;
    // Fills `length` bytes of `buffer` from the system's secure generator. No buffer
    // answers kNoBuffer and touches nothing; a failing generator answers
    // kSystemFailure and leaves the buffer zeroed.
    virtual int getRandomBytes(void* buffer, uint32_t length);

    static void* operator new(size_t size);
    static void operator delete(void* block);

protected:
    PlatformSecureRandom() = default;
};

}  // namespace Zunder
