/*
 * Keeps a stack of try frames headed by core->exceptionFrame. beginTry pushes a frame and records
 * the core's state; endTry or beginCatch pops it and clears m_core, so the destructor's endTry
 * does nothing after a catch.
 */
#include "vm/runtime/ExceptionFrame.h"

#include "base/memory/GC.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

void ExceptionFrame::beginTry(AvmCore* core) {
    m_core = core;
    m_outer = core->exceptionFrame;
    if (!m_outer) core->onFirstTryFrame();
    core->exceptionFrame = this;
    m_savedCallStack = core->callStack;
    m_savedScratchTop = core->gc->scratchTop();
    m_savedMethodFrame = core->currentMethodFrame;
    catchKind = kSearchHandlers;
}

void ExceptionFrame::restoreSavedState() {
    m_core->exceptionFrame = m_outer;
    m_core->gc->popScratchTo(m_savedScratchTop);
    m_core->currentMethodFrame = m_savedMethodFrame;
}

void ExceptionFrame::endTry() {
    if (!m_core) return;
    restoreSavedState();
    m_core = nullptr;
}

void ExceptionFrame::beginCatch(const ScriptThrow& thrown) {
    // Tested before anything is restored: on a rethrow this frame is still entered, and its
    // destructor pops it on the way out.
    if (thrown.frame != this) throw thrown;
    AvmCore* core = m_core;
    m_core->callStack = m_savedCallStack;
    restoreSavedState();
    m_core = nullptr;
    core->onCatch(catchKind);
}

void ExceptionFrame::throwException(Exception* exception) {
    m_core->currentException = exception;
    throw ScriptThrow{this};
}

}  // namespace Quenvar
