/*
 * Pushes an entry onto the core's linked call stack on construction and makes the entry beneath it
 * the head again in exit(), so entries must end in reverse order.
 */
#include "vm/runtime/CallStackNode.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Sampler.h"
#include "vm/methods/MethodEnv.h"

namespace Quenvar {

// Samples are taken before the call stack changes.
void CallStackNode::takeDueSamples(AvmCore* core) {
    core->sampleCheck();
}

void CallStackNode::link(AvmCore* core) {
    takeDueSamples(core);
    m_core = core;
    m_next = core->callStack;
    m_depth = m_next ? m_next->m_depth + 1 : 1;
    core->callStack = this;
}

CallStackNode::CallStackNode(AvmCore* core, String* fakeName) : m_fakeName(fakeName) {
    if (fakeName) link(core);
}

CallStackNode::CallStackNode(MethodEnv* env, Atom* framePointer, Traits** frameTypes, int32_t* scopeBase)
    : m_env(env),
      m_info(env->method()),
      m_scopeBase(scopeBase),
      m_framePointer(framePointer),
      m_frameTypes(frameTypes) {
    link(env->core());
}

void CallStackNode::exit() {
    // A null core marks an entry that was never linked or has already left, so the destructor
    // after an explicit exit() pops nothing.
    if (!m_core) return;
    takeDueSamples(m_core);
    m_core->callStack = m_next;
    m_core = nullptr;
}

}  // namespace Quenvar
