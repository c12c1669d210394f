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
// by id, so breakpoint requests reach the VM's line sets.
//
// Value ids are the values' atoms. Every object and namespace written into a record is
// kept in the exposed-objects table until the halt ends; an id from the client names a
// value only when that table holds it, so an id is never taken for a pointer unchecked.
// Inspection (`PlayerVMDebuggerMembers.cpp`): members are listed type by type, then the
// object's dynamic properties and its prototypes'; a member outside the public namespace
// is named "uri@nsid::local", and the same form is taken back. Scripts run for the
// client (getters, setters, calls) never halt the player: their exceptions become the
// record's text with the thrown-value flag.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory/GCMember.h"
#include "devtools/debugger/DebuggerProtocol.h"
#include "vm/debugger/VMDebugger.h"

namespace Quenvar {
class HeapAtomHashtable;
class Traits;
class Multiname;
class Namespace;
}  // namespace Quenvar

namespace coreplayer {

class DataRecorder;
class DebuggerHost;
class PlayerDebugger;
class PropertyVisitor;
class VMWatch;

// A value the client sends: its type name and its text.
struct TypedText {
    std::string_view type;
    std::string_view value;
};

class PlayerVMDebugger final : public Quenvar::VMDebugger {
public:
    PlayerVMDebugger(Quenvar::AvmCore* core, uint32_t traceLevel, PlayerDebugger& player, DebuggerHost& host);
    ~PlayerVMDebugger() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void enterDebugger() override;
    bool onException(Quenvar::Exception* exception, bool willBeCaught) override;
    void onMethodEnter(Quenvar::MethodEnv* env) override;
    void processAbc(Quenvar::PoolObject* pool, uint32_t size) override;
    // True when a watched slot changed since the last halt.
    bool hitWatchpoint() override;

    // The previous value.
    bool setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    bool halted() const { return m_halted; }
    // A script runs for the client (a getter, setter, call or operator).
    bool inClientCall() const { return m_clientCall; }
    // The time limits, in milliseconds, of a getter and a setter run for the client.
    static constexpr uint32_t kDefaultGetterTimeout = 1500;
    static constexpr uint32_t kDefaultSetterTimeout = 5000;
    uint32_t getterTimeout() const { return m_getterTimeout; }
    uint32_t setterTimeout() const { return m_setterTimeout; }
    void setGetterTimeout(uint32_t millis) { m_getterTimeout = millis; }
    void setSetterTimeout(uint32_t millis) { m_setterTimeout = millis; }
    // The movie whose source files the blocks loaded from now on carry.
    void setScriptMovie(uint16_t movieIndex) { m_movieIndex = movieIndex; }

    // Breakpoints by script id; false for an id of no file or a line without code.
    bool setBreakpointAt(uint32_t scriptId, int32_t line);
    bool clearBreakpointAt(uint32_t scriptId, int32_t line);
    void clearAllBreakpoints();
    // The functions of a source file as `FunctionNames` entries (offset of the first line,
    // first line, last line, name): all of them for a line of 0 or less, else the first
    // that starts at that line. The number of entries.
    uint32_t functionNames(DataRecorder& out, uint32_t scriptId, int32_t line) const;
    // `Frame`'s payload for the frame at `depth`: its id, this, its named locals and its
    // arguments; 0xFFFFFFFF without such a frame.
    void dumpFrame(DataRecorder& out, uint32_t depth);
    // `VariableList`'s records: the value named `name` of the object `parentId` (0: of
    // the innermost frame), and with flag bit 1 its members. Flags: 1 calls getters,
    // 2 lists members, 4 leaves methods out, 8 adds type names.
    void getVariable(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags);
    // Stores the value; the stored value, none when nothing was stored.
    std::optional<DebugValue> setVariable(uint64_t parentId, std::string_view name, TypedText value);
    // `CallFunctionResult`'s record: the result of calling (or constructing) the member
    // `function` of `receiver`, or of a name resolved in frame `depth` when the receiver
    // is no value.
    void callFunction(DataRecorder& out, uint32_t depth, TypedText receiver, std::string_view function,
                      const std::vector<TypedText>& arguments, bool construct);
    // The record of `is` (0), `instanceof` (1), `in` (2) or `as` (3) over the operands;
    // undefined for any other operator.
    void evaluateOperator(DataRecorder& out, uint32_t op, TypedText left, TypedText right);
    struct WatchChange {
        bool done = false;
        uint16_t oldFlags = 0;
        uint16_t oldTag = 0;
    };
    // Flags 0 removes the watch of the member; bit 0 (a read watch) is refused; any other
    // flags watch writes to a slot or constant.
    WatchChange setWatch(uint64_t objectId, std::string_view name, uint16_t flags, uint16_t tag);
    size_t watchCount() const { return m_watches.length(); }

private:
    friend class RecordWriter;
    friend class MemberFinder;
    // Where a name was found: the object that holds it and its name.
    struct Found {
        Quenvar::Atom base = 0;
        Quenvar::String* name = nullptr;
        Quenvar::Namespace* ns = nullptr;
    };
    // "this", or a named local or argument of the innermost frame; false when it has none
    // of that name.
    bool frameVariable(std::string_view name, Quenvar::Atom& value);
    // Listing of a value's members (declared, dynamic, prototypes').
    void enumerateMembers(PropertyVisitor& visitor, uint64_t parentId, Quenvar::Atom value, bool methods,
                          bool typeNames);
    // The members `type` declares, as held by `object` (`extraFlags` 0x200000 for a
    // class's statics).
    void enumerateDeclared(PropertyVisitor& visitor, uint64_t parentId, Quenvar::ScriptObject* object,
                           Quenvar::Traits* type, uint32_t extraFlags, bool methods);
    void enumerateXMLChildren(PropertyVisitor& visitor, uint64_t parentId, Quenvar::ScriptObject* object);
    void enumerateDynamic(PropertyVisitor& visitor, uint64_t parentId, Quenvar::ScriptObject* object,
                          Quenvar::Atom holder, uint32_t flags, bool includeFunctions, bool skipConstructor);
    // "uri@nsid::local" outside the public namespace; the namespace goes into the
    // exposed objects so that the name is taken back.
    std::string memberName(Quenvar::Namespace* ns, Quenvar::String* local);
    // The name as the client writes it: a namespace it was told of, a URI or none.
    bool parseMemberName(std::string_view text, Quenvar::Multiname& out);
    // The exposed value an id names; undefined for any other id.
    Quenvar::Atom valueOfId(uint64_t id);
    Quenvar::Atom valueOf(TypedText typed);
    void expose(Quenvar::Atom value);
    // The holder of `name` among the members of `value`, and the name to read it by.
    Found findMember(Quenvar::Atom value, std::string_view name);
    Found resolveInFrame(uint32_t depth, std::string_view name);
    // Reads the member of `base`; false with the text of the thrown value.
    bool readMember(Found found, Quenvar::Atom& value, std::string& thrown);
    void writeResult(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags, bool ok,
                     Quenvar::Atom value, const std::string& thrown);
    // "$scopechain" and the frame's scope objects named "0", "1", ...
    void writeScopeChain(DataRecorder& out, uint64_t frameId, const Quenvar::DebugFrameView& frame);
    void refreshWatches();
    Quenvar::Atom watchedValue(VMWatch* watch) const;
    DebugValue describe(Quenvar::Atom value);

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
    Zunder::GCMember<Quenvar::HeapAtomHashtable> m_exposed;
    union {
        Zunder::GCList<VMWatch> m_watches;
    };
    // Set while a script runs for the client: its exceptions are not reported.
    bool m_clientCall = false;
    uint32_t m_getterTimeout = kDefaultGetterTimeout;
    uint32_t m_setterTimeout = kDefaultSetterTimeout;
    // Runs `body` for the client under a time limit of its own (0: the player's).
    template <class Body>
    bool runForClient(uint32_t limitMs, std::string& thrown, Body body);
};

}  // namespace coreplayer
