#pragma once
// One record per running script method, or per explicit entry into a code context by
// native code, on the native stack. The core links them from `currentMethodFrame`;
// questions about "the running code" walk this chain.
//
// The environment word says what the frame is:
//   bit 0 set                 a CodeContext entered explicitly (the word without its
//                             low 2 bits)
//   bit 0 clear, above 3      the running method's MethodEnv (without its low 2 bits)
//   bit 1 set                 the frame carries its own default XML namespace
//
// Frames are entered and left in stack order. Exception frames restore the chain head
// they saved, so a frame skipped by a throw needs no unwinding of its own.

#include <cstdint>

#include "vm/core/AvmCore.h"

namespace Quenvar {

class CodeContext;
class MethodEnv;
class Namespace;

class MethodFrame {
public:
    static constexpr uintptr_t kCodeContextBit = 1;
    static constexpr uintptr_t kDxnsBit = 2;
    static constexpr uintptr_t kTagMask = 3;

    MethodFrame() = default;
    MethodFrame(const MethodFrame&) = delete;
    MethodFrame& operator=(const MethodFrame&) = delete;

    // Inline: every compiled method enters and leaves one.
    void enter(AvmCore* core, MethodEnv* env) {
        next = core->currentMethodFrame;
        envOrCodeContext = reinterpret_cast<uintptr_t>(env);
        core->currentMethodFrame = this;
    }
    void enter(AvmCore* core, CodeContext* codeContext) {
        next = core->currentMethodFrame;
        envOrCodeContext = reinterpret_cast<uintptr_t>(codeContext) | kCodeContextBit;
        core->currentMethodFrame = this;
    }
    void exit(AvmCore* core) { core->currentMethodFrame = next; }

    MethodFrame* next = nullptr;
    uintptr_t envOrCodeContext = 0;
    // Meaningful only with kDxnsBit. Frames live on the native stack, which the
    // collector scans, so this word keeps the namespace alive.
    Namespace* dxns = nullptr;

    MethodEnv* env() const {
        return (envOrCodeContext & kCodeContextBit) || envOrCodeContext <= 3
                   ? nullptr
                   : reinterpret_cast<MethodEnv*>(envOrCodeContext & ~kTagMask);
    }
    CodeContext* codeContext() const {
        return envOrCodeContext & kCodeContextBit
                   ? reinterpret_cast<CodeContext*>(envOrCodeContext & ~kTagMask)
                   : nullptr;
    }
    bool hasDxns() const { return envOrCodeContext & kDxnsBit; }
};

// Enters a frame for its scope. Used by native code that runs script code on behalf of
// a code context, and by method bodies that keep a frame of their own.
class MethodFrameScope {
public:
    MethodFrameScope(AvmCore* core, MethodEnv* env) : m_core(core) { m_frame.enter(core, env); }
    MethodFrameScope(AvmCore* core, CodeContext* codeContext) : m_core(core) {
        m_frame.enter(core, codeContext);
    }
    ~MethodFrameScope() { m_frame.exit(m_core); }
    MethodFrameScope(const MethodFrameScope&) = delete;
    MethodFrameScope& operator=(const MethodFrameScope&) = delete;

    MethodFrame* frame() { return &m_frame; }

private:
    AvmCore* m_core;
    MethodFrame m_frame;
};

}  // namespace Quenvar
