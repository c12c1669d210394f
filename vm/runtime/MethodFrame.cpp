/*
 * Pushes and pops frames on the core's chain, tagging the word that tells an environment from a
 * code context.
 */
#include "runtime/MethodFrame.h"

#include "core/AvmCore.h"

namespace Quenvar {

void MethodFrame::enter(AvmCore* core, MethodEnv* env) {
    next = core->currentMethodFrame;
    envOrCodeContext = reinterpret_cast<uintptr_t>(env);
    core->currentMethodFrame = this;
}

void MethodFrame::enter(AvmCore* core, CodeContext* codeContext) {
    next = core->currentMethodFrame;
    // Needs bit 0 of the address clear: 0x7f10 is stored as 0x7f11 and codeContext() masks it
    // back.
    envOrCodeContext = reinterpret_cast<uintptr_t>(codeContext) | kCodeContextBit;
    core->currentMethodFrame = this;
}

void MethodFrame::exit(AvmCore* core) { core->currentMethodFrame = next; }

}  // namespace Quenvar
