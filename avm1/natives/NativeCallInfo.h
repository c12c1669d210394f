#pragma once
// The argument block of one native call, built by the call routine and valid only
// during the call. A handler reads `args`, `thisValue`, `nativeData` (the method index)
// and `constructing`, may convert argument slots in place, and stores its answer in
// `result`; it never pops or pushes the script stack for its own arguments.

#include <cstdint>

#include "base/legacy/ScriptAtom.h"

namespace coreplayer {
class CorePlayer;
class ScriptThread;
struct SecurityContext;
}  // namespace coreplayer

namespace avm1 {

class ScriptObject;
class ScriptRuntime;

struct NativeCallInfo {
    ScriptRuntime* player;
    coreplayer::ScriptThread* movie;  // the calling timeline, or null
    uint32_t argc;
    ScriptAtom* args;
    uint8_t constructing;
    ScriptAtom result;
    ScriptAtom thisValue;
    uint64_t nativeData;
    uint64_t reserved;
    ScriptObject* callee;

    // Argument `index`, undefined past the count.
    ScriptAtom arg(uint32_t index) const { return index < argc ? args[index] : ScriptAtom::undefined(); }
};

// The content a native acts for: the running code's context, else that of the calling
// timeline, else the root movie's.
coreplayer::SecurityContext* callerSecurityContext(coreplayer::CorePlayer* player,
                                                   const NativeCallInfo& call);

}  // namespace avm1
