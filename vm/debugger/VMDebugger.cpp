/*
 * Turns the line and method events of the running script into halts and trace output, and reads
 * the call stack and the debug instructions of loaded blocks for the client. Loading a block comes
 * first: its scan links methods to a debug record and collects files, lines and register names. At
 * run time `onFile` and `onLine` store the position in the innermost call-stack entry, then test
 * stepping, breakpoints and watchpoints. A step command only sets three fields that the next
 * changed lines are measured against. Frame views read registers straight from a stack entry, so a
 * view is useful only while that entry exists.
 */
#include "vm/debugger/VMDebugger.h"

#include <algorithm>

#include "base/memory/GC.h"
#include "base/vmpi/VMPI.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/debugger/DebugRecords.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/verify/OpcodeTable.h"

namespace Quenvar {

namespace {

// A method whose lines count for breakpoints and stepping halts: bytecode, or a body
// compiled ahead of time from bytecode.
bool isScriptCode(const MethodInfo* info) {
    return info && (info->hasFlag(MethodInfo::kHasRunnableBody) || info->isCompiledAheadOfTime());
}

// Sets the in-trace flag for its scope.
struct InTrace {
    // The destructor clears the flag instead of restoring its former value, so a scope may only be
    // opened while the flag is false. Both trace functions test it first. The flag is also cleared
    // when an exception leaves the scope.
    explicit InTrace(bool& flag) : flag(flag) { flag = true; }
    ~InTrace() { flag = false; }
    bool& flag;
};

}  // namespace

// The list of blocks sits in a union, so it is built here by hand in the initializer list. The
// start time keeps the low 32 bits of the clock; trace lines subtract it in unsigned arithmetic,
// which stays right across a wrap.
VMDebugger::VMDebugger(AvmCore* core, uint32_t traceLevel)
    : m_traceLevel(traceLevel),
      m_startTime(uint32_t(Zunder::vmpiTickMillis())),
      m_core(core),
      m_blocks(core->gc, 128) {}

VMDebugger::~VMDebugger() {
    // A union member is not destroyed by itself, so the list's destructor has to be called here.
    // It is left out while the collector is sweeping.
    if (!Zunder::GC::gcOf(this)->isSweeping()) m_blocks.~GCList();
}

// The list in the union has to be traced by hand as well, or the block records would not be
// reported through it. Everything is traced in one call, so the cursor is not used.
bool VMDebugger::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_listener);
    m_blocks.gcTrace(gc);
    return false;
}

// ----- stepping

void VMDebugger::stepInto() {
    m_stepping = true;
    // A stop depth of -1 lets `onLine` halt at any depth, which is how a step gets into a callee.
    m_stepStopDepth = -1;
    m_stepStartDepth = m_core->callStack ? int32_t(m_core->callStack->depth()) : 0;
}

// Lines in deeper calls do not meet the stop depth. Issued at depth 3, a step over runs past the
// lines of a callee at depth 4 and halts at the next changed line at depth 3 or less. Breakpoints
// in the callee still halt.
void VMDebugger::stepOver() {
    const int32_t depth = m_core->callStack ? int32_t(m_core->callStack->depth()) : 0;
    m_stepping = true;
    m_stepStopDepth = depth;
    m_stepStartDepth = depth;
}

void VMDebugger::stepOut() {
    const int32_t depth = m_core->callStack ? int32_t(m_core->callStack->depth()) : 0;
    m_stepping = true;
    // One less than the current depth: issued at depth 3 the stop depth is 2, so further lines of
    // the same frame and of its callees do not end the step.
    m_stepStopDepth = depth - 1;
    m_stepStartDepth = depth;
}

// Puts back the stepping that `halt` saved, so it has its meaning while halted. A step over from
// depth 3 interrupted by a breakpoint at depth 4 goes on with stop and start depth 3.
void VMDebugger::stepContinue() {
    m_stepping = m_savedStepping;
    m_stepStopDepth = m_savedStopDepth;
    m_stepStartDepth = m_savedStartDepth;
}

// ----- hooks

void VMDebugger::onFile(String* name) {
    if (CallStackNode* entry = m_core->callStack) entry->setFileName(name);
}

void VMDebugger::onLine(int32_t line) {
    CallStackNode* entry = m_core->callStack;
    if (!entry) return;
    // A previous line of -1 marks a frame that has not reported a line yet. It must be read before
    // the new line is stored.
    const int32_t previous = entry->lineNumber();
    entry->setLineNumber(line);
    // A line reported again is neither traced nor tested, so several debug-line instructions for
    // one source line cause at most one halt in a row.
    if (previous == line && previous != -1) return;
    if (previous != -1) traceLine(line);

    const int32_t depth = int32_t(entry->depth());
    bool candidate = false;
    bool stopTest = false;
    if (m_stepping && m_stepStartDepth != -1) {
        // A frame shallower than the one where the step began means that frame was left. This
        // halts whatever the stop depth is, even on the first line the frame reports. With start
        // depth 3, a changed line at depth 2 halts at once.
        candidate = depth < m_stepStartDepth;
        stopTest = !(previous == -1 || candidate);
    } else if (m_stepping) {
        if (previous == -1) return;
        stopTest = true;
    }
    if (stopTest) {
        // A step that does not end here falls through to the breakpoint and watchpoint tests, so
        // stepping over a call does not hide breakpoints inside it.
        if (m_stepStopDepth == -1 || depth <= m_stepStopDepth) return halt();
        candidate = false;
    }
    if (candidate) return halt();
    // The first line a frame reports sets its position but tests neither breakpoints nor
    // watchpoints.
    if (previous == -1) return;
    // The watchpoint is asked only when no step and no breakpoint has already halted at this line.
    if (breakpointAt(entry, line) || hitWatchpoint()) halt();
}

// Depends on the block record that `scanMethodBody` stored in the method and on the file name that
// `onFile` stored in the entry. Without a record for either, the line has no breakpoint.
bool VMDebugger::breakpointAt(CallStackNode* entry, int32_t line) {
    MethodInfo* info = entry->info();
    if (!isScriptCode(info)) return false;
    AbcDebugInfo* block = info->debugBlock();
    SourceFileInfo* file = block ? block->findSourceFile(entry->fileName()) : nullptr;
    return file && file->hasBreakpoint(line);
}

// The stepping in force goes into the saved copy for the halt and is off meanwhile;
// the outer halt's copy comes back afterwards, so nested halts keep theirs.
void VMDebugger::halt() {
    const bool outerStepping = m_savedStepping;
    const int32_t outerStop = m_savedStopDepth, outerStart = m_savedStartDepth;
    m_savedStepping = m_stepping;
    m_savedStopDepth = m_stepStopDepth;
    m_savedStartDepth = m_stepStartDepth;
    // Stepping must be off before the client is served, so script run during the halt does not
    // stop on the old step. The live fields are not restored afterwards: they keep what the
    // client's step command wrote, or stay off when there was none.
    m_stepping = false;
    m_stepStopDepth = -1;
    m_stepStartDepth = -1;
    enterDebugger();
    m_savedStepping = outerStepping;
    m_savedStopDepth = outerStop;
    m_savedStartDepth = outerStart;
}

void VMDebugger::onMethodEntry(MethodEnv* env) {
    MethodInfo* info = env->method();
    traceMethod(info, false);
    // Tracing covers native methods too, but the subclass hook is skipped for them. A method
    // compiled ahead of time still gets it, even if it is marked native.
    if (!info->isNative() || info->isCompiledAheadOfTime()) onMethodEnter(env);
}

// ----- tracing

void VMDebugger::traceLine(int32_t line) {
    // The listener may be script whose own lines and calls come back to these hooks. Without this
    // guard, tracing would call the listener again without end.
    if (m_inTrace) return;
    InTrace scope(m_inTrace);
    if (m_listener && m_listenerLevel >= kTraceMethodsAndLines) callListener(line);
    if (m_traceLevel < kTraceMethodsAndLines) return;
    PrintWriter& out = m_core->console;
    out.writeUint(uint32_t(Zunder::vmpiTickMillis()) - m_startTime).writeCString(" AVMINF: LINE ");
    out.writeCString("   ").writeInt(line);
    CallStackNode* entry = m_core->callStack;
    if (entry && entry->fileName())
        out.writeCString("\t\t ").writeString(entry->fileName()).writeCString("\n");
    else
        out.writeCString("\t\t ??? \n");
}

void VMDebugger::traceMethod(MethodInfo* info, bool ignoreArgs) {
    if (m_inTrace || !info) return;
    InTrace scope(m_inTrace);
    if (m_listener && m_listenerLevel >= kTraceMethods) callListener(0);
    if (m_traceLevel < kTraceMethods) return;
    PrintWriter& out = m_core->console;
    out.writeUint(uint32_t(Zunder::vmpiTickMillis()) - m_startTime).writeCString(" AVMINF: MTHD ");
    String* name = info->getMethodName();
    if (name && !name->isEmpty())
        out.writeString(name);
    else
        out.writeCString("<unknown>");
    out.writeCString(" (");
    // Arguments belong to levels 2 and 4 only, so a plain comparison of levels will not do: level
    // 3 adds lines but no arguments.
    if (!ignoreArgs && m_core->callStack &&
        (m_traceLevel == kTraceMethodsWithArgs || m_traceLevel == kTraceMethodsAndLinesWithArgs))
        writeArguments(out);
    out.writeCString(")\n");
}

void VMDebugger::writeArguments(PrintWriter& out) {
    const std::optional<DebugFrameView> frame = frameAt(0);
    if (!frame) return;
    // A frame that is not live reports zero arguments, so nothing is written for it.
    for (uint32_t i = 0; i < frame->argumentCount(); ++i) {
        if (i > 0) out.writeCString(",");
        const Atom value = frame->argument(i);
        if (isStringAtom(value))
            out.writeCString("\"").writeAtom(value).writeCString("\"");
        else
            out.writeAtom(value);
    }
}

// The listener gets the file, the line, the qualified method name and, at a method
// entry under an argument level, the arguments; what it throws is dropped.
void VMDebugger::callListener(int32_t line) {
    CallStackNode* entry = m_core->callStack;
    if (!entry || !entry->env()) return;
    String* arguments = m_core->emptyString;
    if (line == 0 &&
        (m_listenerLevel == kTraceMethodsWithArgs || m_listenerLevel == kTraceMethodsAndLinesWithArgs)) {
        StringBuffer text(m_core);
        writeArguments(text);
        arguments =
            m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.length()));
    }
    String* method = entry->info() ? entry->info()->getMethodName(true) : nullptr;
    // The receiver takes the first of the five places and is not counted, hence the 4 in the call.
    Atom argv[5] = {
        m_listener->toAtom(), stringToAtom(entry->fileName() ? entry->fileName() : m_core->emptyString),
        intToAtom(line), stringToAtom(method ? method : m_core->emptyString), stringToAtom(arguments)};
    // The exception frame has to exist before the call so that the handler can use it. Only script
    // exceptions are caught; other C++ exceptions pass through.
    ExceptionFrame frame(m_core);
    try {
        m_listener->call(4, argv);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

// ----- frames and blocks

std::optional<DebugFrameView> VMDebugger::frameAt(int32_t n) {
    if (n < 0) return std::nullopt;
    CallStackNode* entry = m_core->callStack;
    // Running off the end of the stack gives no frame: with two entries, 0 and 1 are found and 2
    // is not.
    for (int32_t i = 0; entry && i < n; ++i) entry = entry->next();
    if (!entry) return std::nullopt;
    return DebugFrameView(this, entry);
}

uint32_t VMDebugger::frameCount() const {
    uint32_t count = 0;
    // The cap bounds the walk on very deep recursion. `frameAt` has no such cap, so deeper entries
    // can still be reached.
    for (CallStackNode* entry = m_core->callStack; entry && count < kMaxFrameCount; entry = entry->next())
        ++count;
    return count;
}

AbcDebugInfo* VMDebugger::findAbc(const PoolObject* pool) const {
    for (uint32_t i = 0; i < m_blocks.length(); ++i)
        if (AbcDebugInfo* info = m_blocks.get(i); info->pool() == pool) return info;
    return nullptr;
}

bool VMDebugger::setBreakpointIn(SourceFileInfo* file, int32_t line) {
    return file && file->setBreakpoint(line);
}

bool VMDebugger::clearBreakpointIn(SourceFileInfo* file, int32_t line) {
    return file && file->clearBreakpoint(line);
}

void VMDebugger::processAbc(PoolObject* pool, uint32_t size) {
    if (findAbc(pool)) return;
    AbcDebugInfo* info = new (m_core->gc) AbcDebugInfo(m_core, pool, size);
    // The record joins the list only after its scan, so a lookup in the list does not meet a
    // half-filled one.
    scanPool(info, pool);
    addAbc(info);
}

void VMDebugger::scanPool(AbcDebugInfo* info, PoolObject* pool) {
    for (uint32_t i = 0; i < pool->methods.length(); ++i) {
        MethodInfo* method = pool->methods.get(i);
        if (method && method->hasFlag(MethodInfo::kHasRunnableBody) && method->bodyPos())
            scanMethodBody(info, pool, method);
    }
}

// Walks the method's code for its debug instructions. A malformed body ends its scan
// silently; what was recorded before stays.
void VMDebugger::scanMethodBody(AbcDebugInfo* info, PoolObject* pool, MethodInfo* method) {
    // Set before the early returns below, so a method with an empty or malformed body is still
    // linked to its block.
    method->setDebugBlock(info);
    const uint8_t* position = method->bodyPos();
    // In the AVM2 body format four variable-length numbers (stack, locals and two scope depths)
    // stand before the code length. Each read moves the position on.
    for (int i = 0; i < 4; ++i) PoolObject::readU30(position);
    const uint32_t codeLength = PoolObject::readU30(position);
    if (codeLength == 0) return;
    const uint8_t* const codeStart = position;
    const uint8_t* const codeEnd = codeStart + codeLength;
    const uint8_t* const blockStart = pool->firstByte;
    SourceFileInfo* file = nullptr;
    const uint8_t* pc = codeStart;
    while (pc < codeEnd) {
        const uint8_t* const instruction = pc;
        const uint8_t opcode = *pc;
        // An opcode outside the input set has no known operand layout, so the start of the next
        // instruction could not be found.
        if (opcode != OP_lookupswitch && !isInputOpcode(opcode)) return;
        if (opcode == OP_lookupswitch) {
            // The switch has variable length: an opcode byte, a three-byte default offset, the
            // case count, then one more three-byte offset than the count says. A count of 2 stored
            // in one byte makes 1 + 3 + 1 + 9 = 14 bytes.
            const uint8_t* cursor = pc + 1 + 3;
            if (cursor > codeEnd) return;
            const uint32_t caseCount = PoolObject::readU30(cursor);
            // Keeps `caseCount + 1`, which is computed in 32 bits, from wrapping to a small skip.
            if (caseCount >= (1u << 30)) return;
            pc = cursor + size_t(caseCount + 1) * 3;
            if (pc > codeEnd) return;
            continue;
        }
        DecodedOperands operands;
        readOperands(pc, operands);
        // Decoding has moved `pc` past the instruction. Operands that reach beyond the code are
        // dropped before they are used.
        if (pc > codeEnd) return;
        switch (opcode) {
            case OP_debug:
                // Debug type 1 names a register: slot n is register n + 1.
                if (operands.byteOperand == 1 && operands.first < pool->stringCount)
                    method->setRegName(int32_t(operands.second), pool->getString(operands.first));
                break;
            case OP_debugline:
                // Lines before the first debug-file instruction have no file and are skipped. The
                // recorded offset is that of the instruction itself, counted from the start of the
                // block and not of the method.
                if (file) file->addLine(int32_t(operands.first), method, int32_t(instruction - blockStart));
                break;
            case OP_debugfile:
                if (operands.first < pool->stringCount) {
                    String* name = pool->getString(operands.first);
                    // Methods from the same source file share one record. A name index out of
                    // range leaves the file in force unchanged.
                    file = info->findSourceFile(name);
                    if (!file) {
                        file = new (m_core->gc) SourceFileInfo(m_core, name);
                        info->addSourceFile(file);
                    }
                }
                break;
            default:
                break;
        }
    }
}

// ----- frame views

bool DebugFrameView::live() const {
    return m_entry->framePointer() && m_entry->info() && m_entry->env();
}

// Needs an entry with a method. The callers make sure of that through `live`.
uint32_t DebugFrameView::parameterCount() const {
    MethodSignature* signature = m_entry->info()->getMethodSignature();
    return signature ? signature->paramCount() : 0;
}

bool DebugFrameView::sourceLocation(SourceFileInfo*& file, int32_t& line) const {
    file = nullptr;
    line = m_entry->lineNumber();
    MethodInfo* info = m_entry->info();
    // Both outputs are written even when the answer is false, so a caller can still see the line
    // when the file is unknown.
    if (AbcDebugInfo* block = info ? m_debugger->findAbc(info->pool()) : nullptr)
        file = block->findSourceFile(m_entry->fileName());
    return line > 0 && file;
}

bool DebugFrameView::thisValue(Atom& value) const {
    if (!live()) {
        value = kUndefinedAtom;
        return false;
    }
    value = m_entry->framePointer()[0];
    return true;
}

uint32_t DebugFrameView::argumentCount() const {
    return live() ? parameterCount() : 0;
}

Atom DebugFrameView::argument(uint32_t index) const {
    // Register 0 holds the receiver, so argument 0 is register 1.
    return index < argumentCount() ? m_entry->framePointer()[index + 1] : kUndefinedAtom;
}

uint32_t DebugFrameView::localCount() const {
    if (!live()) return 0;
    const int32_t first = int32_t(parameterCount()) + 1;
    // The maximum keeps the count from going negative and wrapping. With 2 parameters and a local
    // count of 5, the locals are registers 3 and 4; with a local count of 2 there are none.
    const int32_t last = std::max(first, m_entry->info()->localCount());
    return uint32_t(last - first);
}

Atom DebugFrameView::local(uint32_t index) const {
    return index < localCount() ? m_entry->framePointer()[parameterCount() + 1 + index] : kUndefinedAtom;
}

bool DebugFrameView::setLocal(uint32_t index, Atom value) {
    if (index >= localCount()) return false;
    MethodInfo* info = m_entry->info();
    // The first local of a method with an arguments object or rest array holds it.
    if (index == 0 && (info->hasFlag(MethodInfo::kNeedArguments) || info->hasFlag(MethodInfo::kNeedRest)))
        return false;
    // Stored as given, with no coercion, unlike an argument.
    m_entry->framePointer()[parameterCount() + 1 + index] = value;
    return true;
}

bool DebugFrameView::setArgument(uint32_t index, Atom value) {
    if (index >= argumentCount()) return false;
    MethodEnv* methodEnv = m_entry->env();
    // Entry 0 of the signature is the receiver, hence the shift by one. The signature cannot be
    // null here, because without one the argument count is 0.
    Traits* declared = m_entry->info()->getMethodSignature()->paramTraits(index + 1);
    // No declared type means any value is accepted. The coercion comes before the write, so the
    // register keeps its old value if it throws.
    const Atom coerced = declared ? methodEnv->toplevel()->coerce(value, declared) : value;
    m_entry->framePointer()[index + 1] = coerced;
    return true;
}

MethodEnv* DebugFrameView::env() const {
    return m_entry->env();
}

String* DebugFrameView::methodName() const {
    return m_entry->info() ? m_entry->info()->getMethodName() : nullptr;
}

String* DebugFrameView::argumentName(uint32_t index) const {
    MethodInfo* info = m_entry->info();
    return info ? info->getArgName(int32_t(index)) : m_debugger->core()->emptyString;
}

String* DebugFrameView::localName(uint32_t index) const {
    MethodInfo* info = m_entry->info();
    return info ? info->getLocalName(int32_t(index)) : m_debugger->core()->emptyString;
}

}  // namespace Quenvar
