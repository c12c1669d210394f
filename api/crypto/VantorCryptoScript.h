#pragma once
// Secure random bytes for script. A request makes the platform's secure source, fills a
// new ByteArray from it and ends the source; a request never answers bytes the source
// failed to fill, every failure of the source is an error.
//
// Requests: 0 bytes answer null; more than `kMaxRandomBytes` are Error 2004. A source
// that reports no buffer is Error 2004, any other failure Error 3699; no source at all
// is Error 1000.
//
// The source comes from `SecureRandomFactory`, the platform's unless a test installs
// another; the factory is read on the thread of each request.

#include <atomic>
#include <cstdint>

#include "vm/builtins/bytes/ByteArrayObject.h"

namespace Zunder {
class PlatformSecureRandom;
}

namespace Quenvar {

class ScriptObject;

class VantorCryptoScript {
public:
    static constexpr uint32_t kMaxRandomBytes = 1024;

    // Makes a source, or answers null when none is available. The source is ended with
    // `PlatformSecureRandom::release`.
    using SecureRandomFactory = Zunder::PlatformSecureRandom* (*)();
    // Installs `factory` (null for the platform's) and answers the one it replaces.
    static SecureRandomFactory setSecureRandomFactory(SecureRandomFactory factory);

    // ----- natives; `global` is the global object of the running script
    static ByteArrayObject* generateRandomBytes(ScriptObject* global, uint32_t count);

private:
    static std::atomic<SecureRandomFactory> s_factory;
};

}  // namespace Quenvar
