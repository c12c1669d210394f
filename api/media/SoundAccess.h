#pragma once
// What the sound natives ask of the player: the player of a core, the security context
// the running code acts for, and whether code of one context may reach what another
// made: a missing context on either side, the same context or the same security domain.
// A native that reads or writes a script byte array holds a ByteArrayUseGuard over it:
// an array shareable between workers is refused (3735), and the array is `inUse` (so
// it cannot become shareable) until the guard ends.

#include <cstdint>

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace Zunder {
class PlatformCriticalSection;
}

namespace Quenvar {

class AvmCore;
class ByteArray;
class Toplevel;

// Null for a core that is no player's.
coreplayer::CorePlayer* soundPlayerOf(AvmCore* core);
// The running code's context, else the player's root context (engine code calling in).
const coreplayer::SecurityContext* soundCallerContext(AvmCore* core);
// The signature of SoundMix's access predicates; the pointers are SecurityContexts.
// Content reaches its own domain's sounds, and a sound whose owner carries a verdict
// for every reader (a server stream's samples) as that verdict says.
bool soundContextMayAccess(const void* caller, const void* other);
// The version of the running content, else of the root movie (10 without one).
int32_t soundCallerVersion(AvmCore* core);
// The lock of the core's player's mixer; null without one.
Zunder::PlatformCriticalSection* soundLockOf(AvmCore* core);

class ByteArrayUseGuard {
public:
    // ArgumentError 3735 for a shareable array.
    ByteArrayUseGuard(Toplevel* toplevel, ByteArray& bytes);
    ~ByteArrayUseGuard();
    ByteArrayUseGuard(const ByteArrayUseGuard&) = delete;
    ByteArrayUseGuard& operator=(const ByteArrayUseGuard&) = delete;

private:
    ByteArray& m_bytes;
    bool m_wasInUse;
};

}  // namespace Quenvar
