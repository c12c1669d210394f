#pragma once
// A place that catches script exceptions. The frame lives on the native stack and the
// core keeps the innermost one; entering it saves the method-frame chain head, the
// debugger call-stack head and the collector's scratch top, and whichever way the
// frame ends (normally, by a catch, or by an out-of-memory abort passing through) it
// restores them and makes its outer frame the innermost again.
//
// A throw stores the exception record in the core and unwinds with a ScriptThrow that
// names the innermost frame. The usual shape:
//
//     ExceptionFrame frame(core);
//     try {
//         ...code that may throw...
//     } catch (const ScriptThrow& thrown) {
//         frame.beginCatch(thrown);   // passes on a throw meant for an outer frame
//         ...core->currentException is the exception...
//     }
//
// Catch kinds: 0 and 1 catch everything, 2 catch nothing (the exception is reported as
// uncaught), 3 defer to the outer frame, 4 (set on entry) search script handlers.

#include <cstdint>

#include "vm/runtime/ScriptThrow.h"

namespace Quenvar {

class AvmCore;
class CallStackNode;
class Exception;
class MethodFrame;

class ExceptionFrame {
public:
    enum CatchKind : int32_t {
        kCatchAll = 0,
        kCatchAllToo = 1,
        kCatchNone = 2,
        kCatchOuter = 3,
        kSearchHandlers = 4,
    };

    explicit ExceptionFrame(AvmCore* core) { beginTry(core); }
    ~ExceptionFrame() { endTry(); }
    ExceptionFrame(const ExceptionFrame&) = delete;
    ExceptionFrame& operator=(const ExceptionFrame&) = delete;

    // Enters the frame; a compiled catch region re-enters it after choosing a handler.
    void beginTry(AvmCore* core);
    // Leaves the frame on the normal path; a frame that is not entered does nothing.
    void endTry();
    // After a throw reached this frame: restores what the frame saved and tells the
    // core, leaving the exception in `core->currentException`. A throw meant for
    // another frame is passed on unchanged.
    void beginCatch(const ScriptThrow& thrown);
    // Stores `exception` in the core and unwinds to this frame.
    [[noreturn]] void throwException(Exception* exception);

    AvmCore* core() const { return m_core; }
    ExceptionFrame* outer() const { return m_outer; }
    int32_t catchKind = kSearchHandlers;

private:
    void restoreSavedState();

    AvmCore* m_core = nullptr;
    ExceptionFrame* m_outer = nullptr;
    MethodFrame* m_savedMethodFrame = nullptr;
    char* m_savedScratchTop = nullptr;
    CallStackNode* m_savedCallStack = nullptr;
};

}  // namespace Quenvar
