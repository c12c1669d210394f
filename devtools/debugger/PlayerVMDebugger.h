#pragma once
// The player's debugger of its script VM: it halts the running script and lets the
// player's debugger serve the client until the client resumes, reports the call stack at
// a halt, thrown exceptions and newly loaded source files, and writes the frames and
// variables the client reads as the protocol's value records.
//
// Flow of a halt: a VM hook decides to stop (`VMDebugger::onLine`, or `onMethodEnter`
// for a pending stop or a `Suspend`) -> `enterDebugger` sends `BreakAt` and
// `BreakAtStack` (`PlayerDebugger::breakAt`) -> the host holds the player
// (`DebuggerHost::holdForDebugger`), serving requests on this thread until a step or
// continue lets it go, or the client leaves. Halts do not nest: a halt asked for while
// halted brings back the stepping in force when the running one began.
//
// Source files get script ids from the player's debugger; this object keeps the records
// by id, so breakpoint requests reach the VM's line sets. Value ids are the values'
// atoms.

#include <cstdint>
#include <string_view>
#include <vector>

#include "vm/debugger/VMDebugger.h"

namespace coreplayer {

class DataRecorder;
class DebuggerHost;
class PlayerDebugger;

class PlayerVMDebugger final : public Quenvar::VMDebugger {
public:
    PlayerVMDebugger(Quenvar::AvmCore* core, uint32_t traceLevel, PlayerDebugger& player, DebuggerHost& host);
    ~PlayerVMDebugger() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void enterDebugger() override;
    bool onException(Quenvar::Exception* exception, bool willBeCaught) override;
    void onMethodEnter(Quenvar::MethodEnv* env) override;
    void processAbc(Quenvar::PoolObject* pool, uint32_t size) override;
    // Watchpoints of script-VM content are not kept.
    bool hitWatchpoint() override { return false; }

    // The previous value.
    bool setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    bool halted() const { return m_halted; }
    // The movie whose source files the blocks loaded from now on carry.
    void setScriptMovie(uint16_t movieIndex) { m_movieIndex = movieIndex; }

    // Breakpoints by script id; false for an id of no file or a line without code.
    bool setBreakpointAt(uint32_t scriptId, int32_t line);
    bool clearBreakpointAt(uint32_t scriptId, int32_t line);
    void clearAllBreakpoints();
    // `Frame`'s payload for the frame at `depth`: its id, this, its named locals and its
    // arguments; 0xFFFFFFFF without such a frame.
    void dumpFrame(DataRecorder& out, uint32_t depth);
    // The record of "this" or of a named local or argument of the innermost frame; false
    // when there is none of that name.
    bool getFrameVariable(DataRecorder& out, std::string_view name);

private:
    void sendCallStack();
    int32_t scriptIdOf(const Quenvar::SourceFileInfo* file) const;
    Quenvar::SourceFileInfo* fileOf(uint32_t scriptId) const;
    void writeValue(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags,
                    Quenvar::Atom value);
    uint64_t frameId(uint32_t depth);

    PlayerDebugger* m_player;
    DebuggerHost* m_host;
    bool m_enabled = false;
    bool m_halted = false;
    int32_t m_movieIndex = -1;
    // The source files with a script id, and their ids, in the same order.
    union {
        Zunder::GCList<Quenvar::SourceFileInfo> m_files;
    };
    std::vector<uint32_t> m_fileIds;
};

}  // namespace coreplayer
