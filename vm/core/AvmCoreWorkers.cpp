// The core as the worker objects see it: its interrupt word, the isolate it runs and
// the domain memories it refreshes after a shared buffer changed.

#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

// A blocked call's interrupt reaches the host's handler as the running code's would:
// with the innermost method's environment, or none when no script runs.
void AvmCore::runInterruptHandler(int32_t reason) {
    MethodEnv* env = currentMethodFrame ? currentMethodFrame->env() : nullptr;
    interrupt(env, uint32_t(reason));
}

void AvmCore::refreshDomainMemory() {
    DomainEnv::refreshDomainMemories(this);
}

}  // namespace Quenvar
