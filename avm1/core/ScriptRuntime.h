#pragma once
// The legacy script runtime's share of the player: the collector its values live in,
// the interned names, the script stack, the versions that govern script behaviour,
// the shared default side record, the global object and the operations that make,
// call and convert legacy values. CorePlayer is a ScriptRuntime; the runtime asks
// the player only for the resource-limit flag.
//
// Versions: the effective SWF version is the running code's (its CodeVersion), else
// the root movie's. The SWF-7 flag is the running movie's case-sensitivity flag (set
// for SWF 7 and later): names compare case-sensitively and undefined converts to NaN
// while it is set. Running code in legacy mode (code that uses the oldest number
// rules) converts failed numbers to 0.
//
// The runtime is inert until a collector is attached; everything it keeps lives in that
// collector and is released before the collector goes.

#include <atomic>
#include <cassert>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "avm1/core/AuxiliaryData.h"
#include "base/legacy/RCScriptAtom.h"
#include "base/legacy/ScriptValueHost.h"

namespace Zunder {
class GC;
class String16Context;
class StringRep16;
class VantorString;
}  // namespace Zunder

namespace coreplayer {
class ActionScriptStack;
class ScriptThread;
struct SecurityContext;
}  // namespace coreplayer

namespace avm1 {

class DeferredCall;
class DisplayScriptObject;
class ScriptCallFrame;
class ScriptFunctionBody;
class ScriptMember;
class ScriptNameTable;
class ScriptObject;
class ScriptObjectObserver;

// The running code: the SWF version of its movie and whether it is in legacy mode.
struct CodeVersion {
    int swfVersion = 0;
    bool legacyMode = false;
};

// Interned names the runtime uses itself.
struct RuntimeNames {
    ScriptAtom prototype, constructor, proto, object, function, global, listeners, length, resolve, valueOf,
        toString, array, number, string, boolean, broadcastMessage, thisName, superName, arguments, callee,
        classConstructor;
};

class ScriptRuntime : public ScriptValueHost {
public:
    static constexpr uint32_t kSmallIntegerStringCount = 256;

    ScriptRuntime();
    virtual ~ScriptRuntime();
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    // Builds the runtime's state in the collector; `detachCollector` releases it.
    void attachCollector(Zunder::GC* gc);
    void detachCollector();
    Zunder::GC* collector() const { return m_gc; }
    const Zunder::String16Context& strings() const { return *m_strings; }
    ScriptNameTable& names() const { return *m_names; }
    coreplayer::ActionScriptStack& scriptStack() const { return *m_scriptStack; }
    const RuntimeNames& interned() const { return m_interned; }

    // Answered by the player.
    virtual void setResourceLimitHit(bool hit) = 0;
    virtual bool isAborted() const = 0;
    // Whether the host decodes variables and character references through the system
    // code page.
    virtual bool hostUsesCodePage() const { return false; }
    // Runs the player's queued action lists. The legacy action bytecode is not
    // executed, so there is nothing to run here.
    virtual void doActions(int /*mode*/) {}

    // Versions.
    // The player answers from its root movie when no code runs.
    virtual int getEffectiveSwfVersion() const {
        return runningCode ? runningCode->swfVersion : rootSwfVersion;
    }
    bool isCaseSensitive() const { return swf7Flag; }
    // Makes code of one version the running code (tests and the call routine).
    void enterCode(CodeVersion* code, bool caseSensitive) {
        assert((!code || (code->swfVersion >= 0 && code->swfVersion <= 255)) &&
               "a movie's version is the byte of its header");
        runningCode = code;
        swf7Flag = caseSensitive;
    }

    // Names.
    Zunder::StringRep16* internCString(const char* text);
    Zunder::StringRep16* internStringRep(Zunder::StringRep16* rep);
    ScriptAtom nameOf(const char* text);
    // The interned decimal text of an element index.
    ScriptAtom indexName(int64_t index);
    bool compareObjectAtoms(ScriptAtom a, ScriptAtom b, bool caseSensitive) const;

    // Warnings go to standard error under the player's log lock.
    void logWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // What a connected debugger hears of: a fault of its warning kinds (1 the call depth
    // limit, 3 a prototype walk past its limit) and trace text. Nothing without one.
    static constexpr int32_t kCallDepthWarning = 1;
    static constexpr int32_t kPrototypeLimitWarning = 3;
    virtual void debuggerWarning(int32_t /*kind*/) {}
    virtual void debuggerTrace(const char* /*text*/) {}

    // The access check of the running code to an object (ScriptObject::
    // isAccessibleToRunningCode): false for null. Objects of another content than the
    // running code's are decided by `canAccessOtherContent`.
    bool canAccessObject(const ScriptObject* object, bool strict = false) const final;
    // Whether code of the running context may touch an object of `objectContext`, both
    // set and different. A runtime without a player knows no sandboxes: yes.
    virtual bool canAccessOtherContent(const coreplayer::SecurityContext* /*objectContext*/,
                                       bool /*strict*/) const {
        return true;
    }

    // Clip values (ScriptValueHost). The player knows the timelines: it makes their
    // script objects and target paths, and finds clips again by path.
    ScriptObjectHandle* movieClipHandleOf(coreplayer::ScriptThread* timeline) override;
    coreplayer::ScriptThread* timelineOf(const ScriptObject* object) const override;
    ScriptObject* objectOfHandle(const ScriptObjectHandle* handle) override;
    // The timeline's script object; with `create`, made when missing. Null without a
    // player that knows timelines.
    virtual DisplayScriptObject* clipObjectOf(coreplayer::ScriptThread* /*timeline*/, bool /*create*/) {
        return nullptr;
    }
    // New systemAlloc'd dotted target path of the clip an object represents; null for
    // an object of no clip.
    virtual char* newDottedTargetPath(const ScriptObject* /*object*/) { return nullptr; }
    // Writes the platform's values into `System.capabilities`, once, as the global object
    // is built; the placeholders stay for a runtime that knows no platform.
    virtual void queryCapabilities(ScriptObject* /*capabilities*/) {}
    // The script object of the clip at a dotted target path, from the root movie.
    virtual ScriptObject* findObjectByPath(const char* /*path*/) { return nullptr; }
    // A member of `object` was written (ScriptObject::setMember): the player brings text
    // fields bound to a clip's variable of that name up to date.
    virtual void memberWritten(ScriptObject* /*object*/, ScriptAtom /*name*/) {}
    // While the debugger has a watch set somewhere, every member write asks the player
    // about it before `slot` takes its new value; without one a write costs the one test
    // of `memberWatchesSet`.
    bool memberWatchesSet = false;
    virtual void checkMemberWatch(ScriptObject* /*target*/, ScriptAtom /*name*/, ScriptMember& /*slot*/) {}
    AuxiliaryData* sharedDefaultAuxiliaryData() const { return m_defaultAux; }

    // The observer of the runtime's objects (ScriptObjectObserver.h), or none. Detaching
    // waits for an end being reported on another thread; from then on no end of this
    // runtime's objects reaches the observer. A runtime detaches as it is destroyed.
    void setObjectObserver(ScriptObjectObserver* observer);
    ScriptObjectObserver* objectObserver() const { return m_objectObserver; }
    // The end of an object of `runtime` (ScriptObject::release): to its observer while the
    // runtime is in the table of observed runtimes; nothing otherwise. The runtime is not
    // touched unless it is there.
    static bool anyRuntimeObserved() { return s_observedRuntimes.load(std::memory_order_acquire) != 0; }
    static void reportObjectEnded(const ScriptRuntime* runtime, uint64_t id, bool displayObject);

    // Objects.
    ScriptObject* createObject(uint32_t capacity) override;
    ScriptObject* createArray(uint32_t expectedCount) override;
    void linkToGlobalClass(ScriptObject* object, ScriptAtom className, bool functionFlag);
    ScriptObject* getGlobalObject();
    // Whether the global object was built: legacy script has run or been prepared.
    bool hasGlobalObject() const;
    // Set while the global object is being built: queued actions are then emptied where
    // they are asked for, never handed to the debugger's actions thread.
    bool handOverBlocked = false;
    ScriptObject* addNativeMethod(ScriptObject* object, const char* name, NativeHandler handler,
                                  uint32_t methodIndex);
    std::pair<ScriptObject*, ScriptObject*> createNativeClass(NativeHandler handler, uint32_t methodIndex);
    // A new native function for the class id's row; `out` stays as it was when the id
    // is not in the native dispatch table.
    void createNativeFunction(uint32_t classId, uint32_t methodIndex, bool withPrototype, ScriptAtom& out);

    // Calls: arguments are popped from the script stack (the first popped is argument
    // 0) and the result is left on it. The answer is whether actions were queued.
    bool callFunction(ScriptAtom thisValue, coreplayer::ScriptThread* timeline, ScriptAtom methodName,
                      uint32_t argc, ScriptObject* function, bool constructing = false);
    bool callMethodByName(ScriptAtom receiver, coreplayer::ScriptThread* timeline, const char* name,
                          uint32_t argc, ScriptObject* function);
    // The player queues a script function's body for the frame's target timeline; a
    // runtime without a player queues nothing.
    virtual void queueFunctionBody(ScriptFunctionBody* /*body*/, ScriptCallFrame* /*frame*/) {}
    // `_root` (which 0) or `_parent` (1) of a timeline as a script value; undefined
    // without a player.
    virtual ScriptAtom timelineReference(coreplayer::ScriptThread* /*timeline*/, int /*which*/) {
        return ScriptAtom::undefined();
    }
    // Calls and, when actions were queued, runs them.
    void callFunctionAndDoActions(ScriptAtom thisValue, coreplayer::ScriptThread* timeline,
                                  ScriptAtom methodName, uint32_t argc, ScriptObject* function,
                                  bool constructing = false);
    // Calls the method `name` of every element of the receiver's "_listeners" with the
    // arguments; true when a listener was called.
    bool broadcastMessage(ScriptObject* receiver, coreplayer::ScriptThread* timeline, ScriptAtom name,
                          const ScriptAtom* args, uint32_t argc);
    // The same for the broadcaster the global object holds as `holder` ("Stage",
    // "Selection"...), once the global object exists; false without one.
    bool broadcastToGlobalListeners(const char* holder, const char* method, const ScriptAtom* args,
                                    uint32_t argc, coreplayer::ScriptThread* timeline = nullptr);
    // The member of that name on the object or along its prototype chain.
    ScriptAtom findMemberValue(ScriptObject* object, ScriptAtom name);

    // Conversions of single values.
    char* atomToCString(ScriptAtom value);
    char* atomToCStringNoObjectCoercion(ScriptAtom value);
    bool atomToBoolean(ScriptAtom value);
    double atomToDoubleStrict(ScriptAtom value, int flags);
    int32_t atomToInt(ScriptAtom value);
    int32_t atomToIntStrict(ScriptAtom value);
    ScriptAtom atomToName(ScriptAtom value);
    void convertObjectToName(ScriptAtom& value);
    ScriptObject* atomToObject(ScriptAtom value);

    // Coercions, equality and primitive wrappers.
    static constexpr int kKeepNaNForUndefined = 1;
    double atomToNumber(ScriptAtom value, int flags);
    double toNumber(ScriptAtom value, int flags);
    double atomToNumberStrict(ScriptAtom value, int flags);
    enum PrimitiveHint { kHintAutomatic = 0, kHintValueOf = 1, kHintToString = 2 };
    bool toPrimitive(ScriptAtom value, ScriptAtom& out, int hint);
    Zunder::StringRep16* atomToStringRep(ScriptAtom value);
    Zunder::StringRep16* atomToStringRepStrict(ScriptAtom value);
    void atomToVantorString(ScriptAtom value, Zunder::VantorString& out);
    void convertObjectToNumber(ScriptAtom& value);
    void convertObjectToStringRep(ScriptAtom& value);
    void coerceToObject(ScriptAtom& value);
    bool wrapPrimitive(ScriptAtom value, ScriptAtom& out);
    bool toObject(ScriptAtom value, ScriptAtom& out);
    bool abstractEquals(ScriptAtom a, ScriptAtom b);
    bool movieClipsEqual(ScriptAtom a, ScriptAtom b);

    // Object.registerClass: the class bound to a symbol linkage name. An earlier binding
    // of the name goes (its class forgets the name); a null class only unbinds.
    bool registerClass(const char* symbol, ScriptObject* classObject);
    ScriptObject* registeredClass(const char* symbol);

    // Script functions: a function object whose native object is its body (action bytes
    // in the defining movie's data, parameters, registers, defining scope).
    ScriptObject* createScriptFunction(ScriptFunctionBody* body);
    static ScriptFunctionBody* scriptFunctionBodyOf(const ScriptObject* function);
    // Calls held while the player's scripts are held: at most kMaxDeferredCalls wait;
    // `runDeferredCalls` runs each pending one once, `purgeDoneDeferredCalls` drops the
    // ones run.
    static constexpr uint32_t kMaxDeferredCalls = 2048;
    virtual bool callsAreHeld() const { return false; }
    void runDeferredCalls();
    void purgeDoneDeferredCalls();
    uint32_t deferredCallCount() const { return uint32_t(m_deferredCalls.size()); }
    // The frame of the script function that runs, whose scope chain variable lookups
    // walk; null while none runs (the interpreter sets it).
    ScriptCallFrame* runningFrame() const;
    void setRunningFrame(ScriptCallFrame* frame);

    // Player state the legacy Parts read.
    // The security context of the content whose code runs; null while the player runs
    // code of its own (start-up, natives that no content called). New objects belong to
    // it (ScriptObject.h).
    coreplayer::SecurityContext* runningSecurityContext = nullptr;
    // Set, a clone entered while content of its own domain runs takes over as the
    // running context like any other (RunningSecurityContextScope); clear by default.
    bool keepCloneContext = false;
    CodeVersion* runningCode = nullptr;
    bool swf7Flag = false;
    int rootSwfVersion = 0;
    // The call depth limit (256 in a root player, 175 in others; a movie's script
    // limits may change it) and the depths of native calls and of action contexts.
    uint16_t maxScriptDepth = 256;
    uint16_t scriptDepth = 0;
    uint16_t actionDepth = 0;
    // Set when a call reaches the depth limit: no legacy script runs in this player
    // from then on.
    bool abortScripts = false;
    bool stuckScript = false;  // raised by a prototype walk past its limit
    bool debuggerPlayer = false;

private:
    void buildGlobalObject();
    void buildGlobalClasses(ScriptObject* global);
    void buildMicrophoneClass(ScriptObject* global);
    void buildCameraClass(ScriptObject* global);
    void internRuntimeNames();
    void fillSmallIntegerStrings();
    int32_t nativeRowOf(uint32_t classId);
    bool callNative(ScriptObject* function, ScriptAtom thisValue, coreplayer::ScriptThread* timeline,
                    uint32_t argc, bool constructing);
    bool callScriptBody(ScriptObject* function, ScriptFunctionBody* body, ScriptAtom thisValue,
                        coreplayer::ScriptThread* timeline, uint32_t argc, bool constructing,
                        ScriptObject* superObject);
    bool deferCall(ScriptAtom thisValue, coreplayer::ScriptThread* timeline, ScriptAtom methodName,
                   uint32_t argc, ScriptObject* function, bool constructing);
    ScriptAtom constructInstance(ScriptObject* function);
    char* objectToCString(ScriptObject* object, ScriptAtom value);
    bool stringRepSuitsVersion(Zunder::StringRep16* rep) const;
    double failureNumber(int flags) const;

    static inline std::atomic<uint32_t> s_observedRuntimes{0};

    class Roots;
    ScriptObjectObserver* m_objectObserver = nullptr;
    Zunder::GC* m_gc = nullptr;
    std::unique_ptr<Zunder::String16Context> m_strings;
    std::unique_ptr<ScriptNameTable> m_names;
    std::unique_ptr<coreplayer::ActionScriptStack> m_scriptStack;
    std::unique_ptr<Roots> m_roots;
    AuxiliaryData* m_defaultAux = nullptr;  // traced by m_roots
    RuntimeNames m_interned{};
    std::vector<Zunder::StringRep16*> m_smallIntegerStrings;  // traced by m_roots
    std::unordered_map<uint32_t, int32_t> m_nativeRowCache;
    std::vector<DeferredCall*> m_deferredCalls;  // traced by m_roots while queued
    ScriptCallFrame* m_runningFrame = nullptr;   // traced by m_roots
};

}  // namespace avm1
