#include "vm/builtins/concurrent/ConcurrentMemory.h"

#include <atomic>

#include "vm/abc/AbcEnv.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void ConcurrentMemory::mfence(ScriptObject* /*global*/) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

DomainEnv* ConcurrentMemory::callerDomainEnv(ScriptObject* global) {
    if (CodeContext* context = global->core()->codeContext()) return context->domainEnv();
    return global->toplevel()->builtinMainScript()->abcEnv()->domainEnv();
}

// The base and the size are read after the domain memory's integrity check; a word that
// does not lie wholly inside the memory (any word of a memory under 4 bytes) is refused.
int32_t ConcurrentMemory::casi32(ScriptObject* global, int32_t addr, int32_t expectedVal, int32_t newVal) {
    DomainEnv* env = callerDomainEnv(global);
    env->checkDomainMemory();
    const uint32_t size = env->domainMemorySize();
    if (addr < 0 || addr % 4 != 0 || uint64_t(uint32_t(addr)) + 4 > size)
        global->toplevel()->throwRangeError(ErrorId::InvalidRange);
    auto* word = reinterpret_cast<int32_t*>(env->domainMemoryBase() + addr);
    int32_t found = expectedVal;
    __atomic_compare_exchange_n(word, &found, newVal, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return found;
}

}  // namespace Quenvar
