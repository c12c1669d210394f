#include "devtools/debugger/PlayerVMDebugger.h"

#include <string>
#include <utility>

#include "base/memory/GC.h"
#include "devtools/debugger/DataRecorder.h"
#include "devtools/debugger/DebuggerProtocol.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/debugger/DebugRecords.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/StackTrace.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

using namespace Quenvar;

namespace {

constexpr uint32_t kNoFrame = 0xFFFFFFFF;
constexpr uint32_t kUnknownScript = 65535;
// Exceptions the debugger is never told of: already reported, or raised for the client.
constexpr uint32_t kUnreportedExceptionFlags = 0x1 | 0x4;
constexpr uint32_t kExposedCapacity = 2;

}  // namespace

PlayerVMDebugger::PlayerVMDebugger(AvmCore* core, uint32_t traceLevel, PlayerDebugger& player,
                                   DebuggerHost& host)
    : VMDebugger(core, traceLevel),
      m_player(&player),
      m_host(&host),
      m_enabled(player.hasPassword()),
      m_files(core->gc, 0),
      m_exposed(new (core->gc) HeapAtomHashtable(core->gc, kExposedCapacity)),
      m_watches(core->gc, 0) {}

PlayerVMDebugger::~PlayerVMDebugger() {
    m_exposed = nullptr;
    if (!Zunder::GC::gcOf(this)->isSweeping()) {
        m_watches.~GCList();
        m_files.~GCList();
    }
}

bool PlayerVMDebugger::gcTrace(Zunder::GC* gc, size_t cursor) {
    VMDebugger::gcTrace(gc, cursor);
    m_files.gcTrace(gc);
    gc->traceObjectPointer(m_exposed);
    m_watches.gcTrace(gc);
    return false;
}

bool PlayerVMDebugger::setEnabled(bool enabled) {
    return std::exchange(m_enabled, enabled);
}

// ----- halting

void PlayerVMDebugger::enterDebugger() {
    if (!m_enabled) return;
    if (!m_player->isConnected()) {
        m_enabled = false;
        m_host->clearDebuggerStop();
        return;
    }
    if (m_halted) return stepContinue();
    m_halted = true;
    const bool threadUsed = m_host->setActionsThreadUsed(false);
    if (m_player->movieCount() > 0) {
        sendCallStack();
        m_host->holdForDebugger();
    }
    m_host->setActionsThreadUsed(threadUsed);
    m_host->clearDebuggerStop();
    m_halted = false;
    // The client's ids end with the halt.
    m_exposed = new (core()->gc) HeapAtomHashtable(core()->gc, kExposedCapacity);
    refreshWatches();
    if (!m_player->isConnected()) m_enabled = false;
}

void PlayerVMDebugger::sendCallStack() {
    if (m_player->stopReason() == PlayerDebugger::kNoStop)
        m_player->setStopReason(PlayerDebugger::kBreakpoint);
    std::vector<PlayerDebugger::BreakFrame> frames;
    const uint32_t count = frameCount();
    for (uint32_t depth = 0; depth < count; ++depth) {
        const std::optional<DebugFrameView> frame = frameAt(int32_t(depth));
        if (!frame) break;
        PlayerDebugger::BreakFrame out;
        SourceFileInfo* file = nullptr;
        int32_t line = 0;
        frame->sourceLocation(file, line);
        const int32_t scriptId = file ? scriptIdOf(file) : -1;
        if (scriptId >= 0) {
            out.scriptId = scriptId;
            out.line = line;
            out.location = (uint32_t(line) << 16) | (uint32_t(scriptId) & 0xFFFF);
        } else {
            out.location = kUnknownScript;
        }
        out.name = utf8Copy(frame->methodName());
        frames.push_back(std::move(out));
    }
    m_player->breakAt(frames.empty() || frames[0].scriptId < 0 ? -1 : m_movieIndex, frames);
}

void PlayerVMDebugger::onMethodEnter(MethodEnv* /*env*/) {
    if (!m_enabled || m_halted) return;
    if (!m_host->debuggerStopPending()) {
        if (!m_player->isConnected()) return;
        m_player->pumpEvents();
        if (!m_player->suspendRequested() || m_player->stopReason() != PlayerDebugger::kSuspendRequest)
            return;
    }
    if (!m_player->isDebugging()) {
        m_player->connect(false);
        if (!m_host->debuggerStopPending()) return;
    }
    enterDebugger();
}

// The thrown value's text, and its record unless it is an error object, whose text says
// it all.
bool PlayerVMDebugger::onException(Exception* exception, bool willBeCaught) {
    if (!m_enabled || m_clientCall || !m_player->isConnected() ||
        (exception->flags & kUnreportedExceptionFlags) || !core()->callStack)
        return false;
    const Atom value = exception->atom;
    const bool error = isObjectAtom(value) && !isNullAtom(value) &&
                       atomObject(value)->traits()->builtinType() == kBuiltinTypeError;
    std::string text;
    {
        ExceptionFrame frame(core());
        frame.catchKind = ExceptionFrame::kCatchAll;
        try {
            if (error)
                text = utf8Copy(core()->convertToString(atomObject(value)->toplevel()->getPublicProperty(
                    value, core()->internStringLatin1("message"))));
            else if (!isNullOrUndefinedAtom(value))
                text = utf8Copy(core()->convertToString(value));
            if (StackTrace* trace = exception->stackTrace) text += "\n" + utf8Copy(trace->format(core()));
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    }
    DataRecorder attachment;
    attachment.writeU8(willBeCaught ? 1 : 0);
    // An error's message says it all; any other value comes along.
    if (!error) writeValue(attachment, 0, "", 0, value);
    m_player->reportException(text, attachment);
    return true;
}

// ----- source files

void PlayerVMDebugger::processAbc(PoolObject* pool, uint32_t size) {
    const uint32_t before = abcCount();
    VMDebugger::processAbc(pool, size);
    if (abcCount() == before || m_movieIndex < 0) return;
    AbcDebugInfo* block = abcAt(abcCount() - 1);
    std::vector<std::pair<uint32_t, std::string>> scripts;
    for (uint32_t i = 0; i < block->sourceCount(); ++i) {
        SourceFileInfo* file = block->sourceAt(i);
        if (scriptIdOf(file) >= 0) continue;
        const uint32_t id = uint32_t(m_player->nextScriptId());
        m_files.add(file);
        m_fileIds.push_back(id);
        scripts.emplace_back(id, utf8Copy(file->name()));
    }
    if (!scripts.empty()) m_player->announceScripts(uint16_t(m_movieIndex), scripts);
}

int32_t PlayerVMDebugger::scriptIdOf(const SourceFileInfo* file) const {
    for (uint32_t i = 0; i < m_files.length(); ++i)
        if (m_files.get(i) == file) return int32_t(m_fileIds[i]);
    return -1;
}

SourceFileInfo* PlayerVMDebugger::fileOf(uint32_t scriptId) const {
    for (uint32_t i = 0; i < m_files.length(); ++i)
        if (m_fileIds[i] == scriptId) return m_files.get(i);
    return nullptr;
}

bool PlayerVMDebugger::setBreakpointAt(uint32_t scriptId, int32_t line) {
    return setBreakpointIn(fileOf(scriptId), line);
}

bool PlayerVMDebugger::clearBreakpointAt(uint32_t scriptId, int32_t line) {
    return clearBreakpointIn(fileOf(scriptId), line);
}

void PlayerVMDebugger::clearAllBreakpoints() {
    for (uint32_t i = 0; i < m_files.length(); ++i) m_files.get(i)->clearAllBreakpoints();
}

uint32_t PlayerVMDebugger::functionNames(DataRecorder& out, uint32_t scriptId, int32_t line) const {
    SourceFileInfo* file = fileOf(scriptId);
    uint32_t count = 0;
    for (uint32_t i = 0; file && i < file->functionCount(); ++i) {
        MethodInfo* method = file->functionAt(i);
        if (line > 0 && method->firstSourceLine() != line) continue;
        out.writeU32(uint32_t(method->offsetOfFirstLine()));
        out.writeU32(uint32_t(method->firstSourceLine()));
        out.writeU32(uint32_t(method->lastSourceLine()));
        String* name = method->getMethodName();
        out.writeText(name ? utf8Copy(name) : std::string());
        ++count;
        if (line > 0) break;
    }
    return count;
}

// ----- inspection

uint64_t PlayerVMDebugger::frameId(uint32_t depth) {
    return uint64_t(stringToAtom(core()->internString(core()->uintToString(depth))));
}

void PlayerVMDebugger::writeValue(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags,
                                  Atom value) {
    writeVariable(out, parentId, name, flags, describe(value));
}

void PlayerVMDebugger::dumpFrame(DataRecorder& out, uint32_t depth) {
    const std::optional<DebugFrameView> frame = frameAt(int32_t(depth));
    if (!frame) return out.writeU32(kNoFrame);
    out.writeU32(depth);
    out.writeU32(0);
    const uint64_t id = frameId(depth);
    writeValue(out, id, "frame", 0, Atom(id));
    Atom self = kUndefinedAtom;
    if (frame->thisValue(self) && !isUndefinedAtom(self)) writeValue(out, id, "this", 0, self);
    for (uint32_t i = 0; i < frame->localCount(); ++i) {
        String* name = frame->localName(i);
        if (name && !name->isEmpty() && !name->equalsLatin1("undefined"))
            writeValue(out, id, utf8Copy(name), 0, frame->local(i));
    }
    writeValue(out, id, "$arguments", 0, intToAtom(int32_t(frame->argumentCount())));
    for (uint32_t i = 0; i < frame->argumentCount(); ++i)
        writeValue(out, id, utf8Copy(frame->argumentName(i)), 0, frame->argument(i));
    writeScopeChain(out, id, *frame);
}

bool PlayerVMDebugger::frameVariable(std::string_view name, Atom& value) {
    const std::optional<DebugFrameView> frame = frameAt(0);
    if (!frame) return false;
    if (name == "this") {
        frame->thisValue(value);
        return true;
    }
    for (uint32_t i = 0; i < frame->localCount(); ++i)
        if (utf8Copy(frame->localName(i)) == name) {
            value = frame->local(i);
            return true;
        }
    for (uint32_t i = 0; i < frame->argumentCount(); ++i)
        if (utf8Copy(frame->argumentName(i)) == name) {
            value = frame->argument(i);
            return true;
        }
    return false;
}

}  // namespace coreplayer
