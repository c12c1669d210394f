#pragma once
// The script debugger of one core: its trace levels and trace listener, the stepping
// state, and the debug records of the loaded blocks. The core keeps it in `debugger`
// (null without one, and then no hook below is reached); the host makes it through the
// core's `createDebugger`. The host's subclass halts the script and talks to the client.
//
// The hooks, all on the core's thread: the interpreter calls `onFile` and `onLine` at
// the debug-file and debug-line instructions, every method entry `onMethodEntry`, every
// method exit `MethodEnv::debugExit` (which re-announces the caller's line), the block
// loader `processAbc`, the thrower `onException`.
//
// A halt (`enterDebugger`) happens at a changed line when a step command asks for it,
// when the line has a breakpoint, or when a watchpoint changed. While halted the saved
// copy holds the stepping state in force when the halt began (`stepContinue` brings it
// back); every halt ends with stepping off unless the client asked for a step.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class AbcDebugInfo;
class AvmCore;
class CallStackNode;
class Exception;
class MethodEnv;
class MethodInfo;
class PoolObject;
class ScriptObject;
class SourceFileInfo;
class String;
class VMDebugger;

// One call-stack entry as the debugger reads and writes it. Registers are read only
// from entries that have a register block of atoms and a method; any other entry
// answers false or nothing.
class DebugFrameView {
public:
    DebugFrameView(VMDebugger* debugger, CallStackNode* entry) : m_debugger(debugger), m_entry(entry) {}

    // The entry's source file record and line; false without a positive line or a file.
    bool sourceLocation(SourceFileInfo*& file, int32_t& line) const;
    bool thisValue(Atom& value) const;
    // Registers 1 .. parameter count.
    uint32_t argumentCount() const;
    Atom argument(uint32_t index) const;
    // The value coerced to the parameter's declared type; false when it cannot be (the
    // coercion's error is raised).
    bool setArgument(uint32_t index, Atom value);
    // Registers after the parameters up to the method's local count.
    uint32_t localCount() const;
    Atom local(uint32_t index) const;
    bool setLocal(uint32_t index, Atom value);
    // Null without a method.
    String* methodName() const;
    // The entry's method environment; null for a named native activity.
    MethodEnv* env() const;
    // The name of argument `index` (register index + 1); the empty string when unnamed.
    String* argumentName(uint32_t index) const;
    // The name of local `index`; the empty string when unnamed.
    String* localName(uint32_t index) const;

private:
    bool live() const;
    uint32_t parameterCount() const;

    VMDebugger* m_debugger;
    CallStackNode* m_entry;
};

class VMDebugger : public Zunder::GCTraceableObject {
public:
    // Trace levels of the console and of the listener.
    enum TraceLevel : uint32_t {
        kTraceOff = 0,
        kTraceMethods = 1,
        kTraceMethodsWithArgs = 2,
        kTraceMethodsAndLines = 3,
        kTraceMethodsAndLinesWithArgs = 4,
    };
    static constexpr uint32_t kMaxFrameCount = 500;

    VMDebugger(AvmCore* core, uint32_t traceLevel);
    ~VMDebugger() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Halts the running script here and serves the client until it resumes.
    virtual void enterDebugger() = 0;
    // A thrown exception; true keeps it marked as reported.
    virtual bool onException(Exception* exception, bool willBeCaught) = 0;
    virtual void onMethodEnter(MethodEnv* /*env*/) {}
    // Registers a loaded block once: its source files, lines and register names.
    virtual void processAbc(PoolObject* pool, uint32_t size);
    // True asks for a halt at the current line.
    virtual bool hitWatchpoint() = 0;

    // ----- stepping
    void stepInto();
    void stepOver();
    void stepOut();
    void stepContinue();
    bool stepping() const { return m_stepping; }

    // ----- hooks
    void onFile(String* name);
    void onLine(int32_t line);
    void onMethodEntry(MethodEnv* env);

    // ----- tracing
    void traceLine(int32_t line);
    void traceMethod(MethodInfo* info, bool ignoreArgs);
    uint32_t traceLevel() const { return m_traceLevel; }
    void setTraceLevel(uint32_t level) { m_traceLevel = level; }
    uint32_t listenerLevel() const { return m_listenerLevel; }
    void setListenerLevel(uint32_t level) { m_listenerLevel = level; }
    ScriptObject* traceListener() const { return m_listener; }
    void setTraceListener(ScriptObject* listener) { m_listener = listener; }

    // ----- frames and blocks
    // Entry `n` counted from the innermost (0); none when the stack is shorter.
    std::optional<DebugFrameView> frameAt(int32_t n);
    // At most kMaxFrameCount.
    uint32_t frameCount() const;
    uint32_t abcCount() const { return m_blocks.length(); }
    AbcDebugInfo* abcAt(uint32_t index) const { return m_blocks.get(index); }
    // The record of a registered pool, or null.
    AbcDebugInfo* findAbc(const PoolObject* pool) const;
    bool setBreakpointIn(SourceFileInfo* file, int32_t line);
    bool clearBreakpointIn(SourceFileInfo* file, int32_t line);

    AvmCore* core() const { return m_core; }

protected:
    // The scan of one block into `info`.
    void scanPool(AbcDebugInfo* info, PoolObject* pool);
    void scanMethodBody(AbcDebugInfo* info, PoolObject* pool, MethodInfo* method);
    // Appends a registered block's record.
    void addAbc(AbcDebugInfo* info) { m_blocks.add(info); }

private:
    void halt();
    bool breakpointAt(CallStackNode* entry, int32_t line);
    void callListener(int32_t line);
    // The innermost frame's arguments in the debug form of values, comma separated.
    void writeArguments(class PrintWriter& out);

    uint32_t m_traceLevel;
    uint32_t m_listenerLevel = 0;
    Zunder::RCMember<ScriptObject> m_listener;
    bool m_inTrace = false;
    uint32_t m_startTime;
    AvmCore* m_core;
    bool m_stepping = false;
    int32_t m_stepStopDepth = -1;
    int32_t m_stepStartDepth = -1;
    bool m_savedStepping = false;
    int32_t m_savedStopDepth = -1;
    int32_t m_savedStartDepth = -1;
    union {
        Zunder::GCList<AbcDebugInfo> m_blocks;
    };
};

}  // namespace Quenvar
