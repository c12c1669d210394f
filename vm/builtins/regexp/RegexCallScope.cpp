#include "vm/builtins/regexp/RegexCallScope.h"

#include <cstdint>

#include "base/text/RegexEngine.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/RegexEnv.h"

namespace Quenvar {

namespace {

thread_local bool t_overflowSeen = false;

int regexStackGuard(uint32_t /*depth*/, void* /*data*/) {
    if (!checkRegexStack()) return 0;
    t_overflowSeen = true;
    return 1;
}

}  // namespace

MethodEnv* regexRunningEnv(AvmCore* core) {
    for (MethodFrame* frame = core->currentMethodFrame; frame; frame = frame->next)
        if (MethodEnv* env = frame->env()) return env;
    return nullptr;
}

RegexCallScope::RegexCallScope(AvmCore* core)
    : m_core(core), m_env(regexRunningEnv(core)), m_outerEnv(regexEnv()) {
    static const bool installed = (Zunder::RegexEngine::setStackGuard(&regexStackGuard), true);
    (void)installed;
    t_overflowSeen = false;
    setRegexEnv(m_env);
}

// A replacement function may run patterns of its own; the outer operation's
// environment comes back when they end.
RegexCallScope::~RegexCallScope() {
    setRegexEnv(m_outerEnv);
}

void RegexCallScope::raisePendingOverflow() {
    if (!t_overflowSeen) return;
    t_overflowSeen = false;
    m_core->handleStackOverflow(m_env);
}

}  // namespace Quenvar
