/*
 * Holds the state of one legacy script runtime within a collector and drives its calls.
 * attachCollector builds the strings, names, script stack and roots; the global object follows
 * when it is first asked for. callFunction takes the arguments from the shared script stack,
 * settles which function runs and leaves one result there. Native handlers run at once, while
 * script bodies get a frame and are queued, which a true return reports so that the caller runs
 * doActions. While calls are held they are recorded as handles, and runDeferredCalls replays them
 * later.
 */
#include "avm1/core/ScriptRuntime.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptCallFrame.h"
#include "avm1/core/ScriptNameTable.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptObjectHandle.h"
#include "avm1/core/ScriptObjectObserver.h"
#include "avm1/natives/GlobalClassNatives.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/containers/ScopedValue.h"
#include "base/math/NumberHelpers.h"
#include "base/memory/GC.h"
#include "base/memory/GCRoot.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString16.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/RunningSecurityContextScope.h"

namespace avm1 {

namespace {
// One lock serves every runtime of the process, because they all write to the same stderr. It is
// made on first use.
std::mutex& logLock() {
    static std::mutex lock;
    return lock;
}

// The runtimes that have an observer, under their lock. An end is reported under the
// lock, so a runtime that leaves the table waits for one under way.
std::mutex& observedLock() {
    static std::mutex lock;
    return lock;
}
std::vector<const ScriptRuntime*>& observedRuntimes() {
    // These pointers serve as keys: a search compares addresses, and nothing is read through an
    // address before it has been found here.
    static std::vector<const ScriptRuntime*> runtimes;
    return runtimes;
}

}  // namespace

// What the runtime keeps in the collector: the default side record, the cached small
// integer texts and the global object (a counted reference held explicitly).
class ScriptRuntime::Roots : public Zunder::GCRoot {
public:
    Roots(Zunder::GC* gc, ScriptRuntime& runtime)
        : Zunder::GCRoot(gc, this, sizeof(*this), false, true), m_runtime(runtime) {}
    // The collected objects that the runtime itself refers to are reported from here, so a new
    // collected member of the runtime needs its own line in this method.
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(m_runtime.m_defaultAux);
        for (Zunder::StringRep16* rep : m_runtime.m_smallIntegerStrings) gc->traceObjectPointer(rep);
        for (DeferredCall* call : m_runtime.m_deferredCalls) gc->traceObjectPointer(call);
        globalObject.trace(gc);
        registeredClasses.trace(gc);
        gc->traceObjectPointer(m_runtime.m_runningFrame);
        return false;
    }
    // Any kind other than an object means that the global object has not been built, which is what
    // getGlobalObject and hasGlobalObject test.
    RCScriptAtom globalObject;
    // The registered classes as the members of a plain object, name to class.
    RCScriptAtom registeredClasses;

private:
    // The roots read the runtime's fields through this reference, so they must go before the
    // runtime does; detachCollector sees to that.
    ScriptRuntime& m_runtime;
};

ScriptRuntime::ScriptRuntime() = default;

ScriptRuntime::~ScriptRuntime() {
    // The observer goes first. Leaving the table takes the lock, so an object end that is being
    // reported on another thread finishes before the rest of the state is taken down.
    setObjectObserver(nullptr);
    detachCollector();
}

// The table and the counter change only when an observer appears or disappears. Replacing one
// observer with another leaves the single entry in place, so a runtime is never listed twice.
void ScriptRuntime::setObjectObserver(ScriptObjectObserver* observer) {
    std::lock_guard<std::mutex> guard(observedLock());
    std::vector<const ScriptRuntime*>& runtimes = observedRuntimes();
    if (observer && !m_objectObserver) {
        runtimes.push_back(this);
        s_observedRuntimes.fetch_add(1, std::memory_order_release);
    } else if (!observer && m_objectObserver) {
        std::erase(runtimes, this);
        s_observedRuntimes.fetch_sub(1, std::memory_order_release);
    }
    // Set under the same lock as the table, so reportObjectEnded cannot find a listed runtime
    // whose observer is still null or already cleared.
    m_objectObserver = observer;
}

// The lock is held across the observer's objectEnded and is not recursive, so an observer must not
// attach or detach, or cause another end to be reported, from inside that call.
void ScriptRuntime::reportObjectEnded(const ScriptRuntime* runtime, uint64_t id, bool displayObject) {
    std::lock_guard<std::mutex> guard(observedLock());
    const std::vector<const ScriptRuntime*>& runtimes = observedRuntimes();
    // The runtime may already be destroyed at this point. An address that is not in the table ends
    // the report before anything is read through the pointer.
    if (std::find(runtimes.begin(), runtimes.end(), runtime) == runtimes.end()) return;
    runtime->m_objectObserver->objectEnded(id, displayObject);
}

// Attaching the collector it already has keeps the state built in it.
void ScriptRuntime::attachCollector(Zunder::GC* gc) {
    if (gc == m_gc) return;
    // Strings, names and roots belong to one collector and cannot move to another, so all that was
    // built in the earlier one is dropped before the new one is stored.
    detachCollector();
    m_gc = gc;
    // The string context comes before the name table, which is built on it and keeps interning
    // through it.
    m_strings = std::make_unique<Zunder::String16Context>(gc);
    m_names = std::make_unique<ScriptNameTable>(*m_strings);
    m_scriptStack = std::make_unique<coreplayer::ActionScriptStack>(gc);
    // The roots are registered before the default side record, the names and the integer texts are
    // made, so a collection set off by one of those allocations already traces what the runtime
    // holds.
    m_roots = std::make_unique<Roots>(gc, *this);
    m_defaultAux = new (gc, AuxiliaryData::kAllocFlags) AuxiliaryData;
    // The interned names have to be ready before the first array, class or function is made, since
    // createArray and linkToGlobalClass look members up by them.
    internRuntimeNames();
    fillSmallIntegerStrings();
}

void ScriptRuntime::detachCollector() {
    if (!m_gc) return;
    // The counted references are given up explicitly while the collector is still attached, and
    // before the roots that hold them are destroyed.
    m_roots->globalObject.clear();
    m_roots->registeredClasses.clear();
    m_runningFrame = nullptr;
    m_deferredCalls.clear();
    // From here on things go in the reverse order of their making: the roots before the fields
    // they trace, and the names before the strings they were built on.
    m_roots.reset();
    m_scriptStack.reset();
    m_names.reset();
    m_strings.reset();
    m_smallIntegerStrings.clear();
    m_nativeRowCache.clear();
    m_defaultAux = nullptr;
    // Cleared last. A null collector makes a second detach do nothing, and it makes
    // getGlobalObject, hasGlobalObject, registerClass and registeredClass answer as if nothing
    // existed.
    m_gc = nullptr;
}

// Names that the runtime looks up itself are interned once, so that calls and links need no text
// lookup. They belong to the current string context, which is why attachCollector fills them again
// for each collector.
void ScriptRuntime::internRuntimeNames() {
    m_interned.prototype = nameOf("prototype");
    m_interned.constructor = nameOf("constructor");
    m_interned.proto = nameOf("__proto__");
    m_interned.object = nameOf("Object");
    m_interned.function = nameOf("Function");
    m_interned.global = nameOf("_global");
    m_interned.listeners = nameOf("_listeners");
    m_interned.length = nameOf("length");
    m_interned.resolve = nameOf("__resolve");
    m_interned.valueOf = nameOf("valueOf");
    m_interned.toString = nameOf("toString");
    m_interned.array = nameOf("Array");
    m_interned.number = nameOf("Number");
    m_interned.string = nameOf("String");
    m_interned.boolean = nameOf("Boolean");
    m_interned.broadcastMessage = nameOf("broadcastMessage");
    m_interned.thisName = nameOf("this");
    m_interned.superName = nameOf("super");
    m_interned.arguments = nameOf("arguments");
    m_interned.callee = nameOf("callee");
    m_interned.classConstructor = nameOf("__constructor__");
}

// The texts of 0 to 255, made once as Unicode text.
void ScriptRuntime::fillSmallIntegerStrings() {
    m_smallIntegerStrings.resize(kSmallIntegerStringCount);
    for (uint32_t i = 0; i < kSmallIntegerStringCount; ++i) {
        // Four bytes hold three digits and the terminator, as in "255". A count beyond 1000 would
        // need a larger buffer, because snprintf would cut "1000" down to "100".
        char text[4];
        std::snprintf(text, sizeof text, "%u", i);
        // The position in the table is the number itself, so the text of 42 is found at index 42.
        m_smallIntegerStrings[i] = Zunder::VantorString16::fromCString(*m_strings, text, 6).rep();
    }
}

// ---------------------------------------------------------------------------------
// Names and warnings

Zunder::StringRep16* ScriptRuntime::internCString(const char* text) {
    // An effective version of 0 is replaced by 6, the same version that the small integer texts
    // are made with.
    return m_names->internCString(text, getEffectiveSwfVersion() ? getEffectiveSwfVersion() : 6);
}

Zunder::StringRep16* ScriptRuntime::internStringRep(Zunder::StringRep16* rep) {
    return m_names->intern(rep);
}

ScriptAtom ScriptRuntime::nameOf(const char* text) {
    ScriptAtom name;
    name.setName(internCString(text));
    return name;
}

// Atoms with the same word are equal at once. Otherwise only two names can still match, and only
// when case is ignored: "Foo" and "foo" differ as words but have the same lower-case form. Any
// other pair with different words is unequal.
bool ScriptRuntime::compareObjectAtoms(ScriptAtom a, ScriptAtom b, bool caseSensitive) const {
    a = a.unboxed();
    b = b.unboxed();
    if (a.word == b.word) return true;
    if (caseSensitive || a.kind() != kNameKind || b.kind() != kNameKind) return false;
    return m_names->lowerCaseOf(a.getStringRep()) == m_names->lowerCaseOf(b.getStringRep());
}

// The lock covers the whole write, so warnings from runtimes on different threads do not mix. No
// line end is added, so the format has to bring its own.
void ScriptRuntime::logWarning(const char* format, ...) {
    std::lock_guard<std::mutex> guard(logLock());
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

// ---------------------------------------------------------------------------------
// Objects

bool ScriptRuntime::canAccessObject(const ScriptObject* object, bool strict) const {
    return object && object->isAccessibleToRunningCode(strict);
}

// Gives a bare object without a class link; the callers add "constructor" and "__proto__" where
// they are wanted. The observer hears of it at once, before its maker has set a kind, a handler or
// any member.
ScriptObject* ScriptRuntime::createObject(uint32_t capacity) {
    ScriptObject* object = new (m_gc, ScriptObject::kAllocFlags) ScriptObject(this, capacity);
    if (m_objectObserver) m_objectObserver->objectCreated(object);
    return object;
}

ScriptObject* ScriptRuntime::createArray(uint32_t expectedCount) {
    // Three more slots than elements make room for the members set right below: "length",
    // "constructor" and "__proto__". An array for 5 elements therefore asks for a capacity of 8.
    ScriptObject* array = createObject(expectedCount + 3);
    array->kind = kArrayObjectKind;
    // The length starts at 0 whatever count is expected, because the count is only a capacity. A
    // caller that needs a fixed length sets it afterwards, as callScriptBody does for the
    // registers.
    array->setMember(m_interned.length, ScriptAtom::fromInt(m_gc, 0), kMemberDontEnum | kMemberDontDelete);
    linkToGlobalClass(array, m_interned.array, false);
    return array;
}

// The class is one of the global object's own members; a missing class leaves the
// object as it was.
void ScriptRuntime::linkToGlobalClass(ScriptObject* object, ScriptAtom className, bool functionFlag) {
    // This may build the global object. During that build it returns the partly filled object, so
    // a class that has not been added yet counts as missing and the link is left out.
    ScriptObject* global = getGlobalObject();
    if (!global || !object) return;
    ScriptMember* member = global->findOwnMember(className, isCaseSensitive());
    ScriptObject* classObject = member ? objectOf(member->value.get()) : nullptr;
    if (!classObject) return;
    object->setMember(m_interned.constructor, classObject->atom(), kMemberDontEnum | kMemberDontDelete);
    // A class without a prototype of its own gives the object a "constructor" but no "__proto__".
    // Both members replace earlier ones of the same name, so a caller that wants another
    // "constructor" sets it after this call.
    if (ScriptMember* prototype = classObject->findOwnMember(m_interned.prototype, isCaseSensitive())) {
        // For functions the link to the prototype also carries the flag for SWF 6 and later, the
        // one that Function itself is bound with.
        const uint16_t flags = kMemberDontEnum | kMemberDontDelete | (functionFlag ? kMemberSwf6AndLater : 0);
        object->setMember(m_interned.proto, prototype->value.get(), flags);
    }
}

ScriptObjectHandle* ScriptRuntime::movieClipHandleOf(coreplayer::ScriptThread* timeline) {
    DisplayScriptObject* object = clipObjectOf(timeline, true);
    return object ? object->getHandle() : nullptr;
}

coreplayer::ScriptThread* ScriptRuntime::timelineOf(const ScriptObject* object) const {
    return object ? object->getSObject() : nullptr;
}

// The access check applies here, so an object that the running code may not reach gives null just
// as a dead one does. runDeferredCalls skips that check for its own handles.
ScriptObject* ScriptRuntime::objectOfHandle(const ScriptObjectHandle* handle) {
    return handle ? handle->getObject(false) : nullptr;
}

ScriptObject* ScriptRuntime::getGlobalObject() {
    if (!m_gc) return nullptr;
    // The global object is built by whoever first needs it. Callers that must not cause that ask
    // hasGlobalObject instead.
    if (m_roots->globalObject.get().kind() != kObjectKind) buildGlobalObject();
    return objectOf(m_roots->globalObject.get());
}

bool ScriptRuntime::hasGlobalObject() const {
    return m_gc && m_roots->globalObject.get().kind() == kObjectKind;
}

// The global object: "_global" names it while the build runs; ASnative and
// ASconstructor, Object and Function (each linked to Function afterwards), NaN and
// Infinity, the global classes; then every member is hidden from enumeration and
// System gets its privateBytes accessor. No other class is bound: the rest are
// reachable through ASnative. The one global object serves every content, so it and
// all it holds belong to none, whichever content's code asked for it first.
void ScriptRuntime::buildGlobalObject() {
    // Opened before the first createObject, so that the global object itself is made under this
    // context and not just its members.
    coreplayer::RunningSecurityContextScope asPlayer(this, nullptr,
                                                     coreplayer::RunningSecurityContextScope::kAsPlayer);
    Zunder::ScopedValue<bool> blocked(handOverBlocked, true);
    ScriptObject* global = createObject(16);
    // Stored before it is filled. The links made below call getGlobalObject, which would start a
    // second build inside this one if the root were still empty.
    m_roots->globalObject.assign(global->atom());
    global->setMember(m_interned.global, global->atom(), 0);
    // Both functions share one handler, and the native data tells them apart: 0 for ASnative and 1
    // for ASconstructor.
    addNativeMethod(global, "ASnative", ASnativeHandler, 0);
    addNativeMethod(global, "ASconstructor", ASnativeHandler, 1);

    ScriptAtom objectFunction = ScriptAtom::undefined();
    createNativeFunction(101, 9, true, objectFunction);
    global->setMember(m_interned.object, objectFunction, 0);
    ScriptAtom functionFunction = ScriptAtom::undefined();
    createNativeFunction(101, 9, true, functionFunction);
    global->setMember(m_interned.function, functionFunction, kMemberSwf6AndLater);
    // createNativeFunction already tried these links, but Function was not yet a member of the
    // global object and a missing class is skipped. They can be made only now that both are bound.
    linkToGlobalClass(objectOf(objectFunction), m_interned.function, true);
    linkToGlobalClass(objectOf(functionFunction), m_interned.function, true);
    if (ScriptObject* functionObject = objectOf(functionFunction)) {
        if (ScriptMember* prototype = functionObject->findOwnMember(m_interned.prototype, true))
            linkToGlobalClass(objectOf(prototype->value.get()), m_interned.object, false);
    }

    global->setNumberMember("NaN", Zunder::getNaN());
    global->setNumberMember("Infinity", Zunder::getInfinity());
    buildGlobalClasses(global);

    global->deleteMember(m_interned.global);
    for (uint32_t i = 0; i < global->memberCount(); ++i) {
        ScriptMember* member = global->memberAt(i);
        // The walk goes by slot, and a slot may be a hole that has no member to hide.
        if (!member->isHole()) member->setFlags(m_gc, kMemberDontEnum);
    }
    // buildGlobalClasses has just bound System, so the lookup is read without a test. The accessor
    // goes onto System after the loop, which touches only the global object's own members.
    if (ScriptObject* system = objectOf(global->findOwnMemberByName("System")->value.get()))
        system->addNativeAccessor("privateBytes", privateBytesAccessor, 0, 1, 0);
}

// Date (its natives are reached through the dispatch table), System with its fixed
// capabilities, NetConnection with the eleven methods of class 2100, SharedObject with
// the instance methods and the deleteAll and getDiskUsage of class 2106 and its getLocal
// and getRemote.
void ScriptRuntime::buildGlobalClasses(ScriptObject* global) {
    constexpr uint16_t kHidden = kMemberDontEnum | kMemberDontDelete;
    const int32_t dateRow = nativeRowOf(103);
    // The row is used as an index directly, so class 103 has to be present in the dispatch table;
    // nativeRowOf answers an unknown class with a negative row.
    global->setMember(nameOf("Date"),
                      createNativeClass(kNativeDispatchTable[dateRow].handler, 256).first->atom(), 0);

    ScriptObject* system = createObject(0);
    ScriptObject* capabilities = createObject(0);
    global->setMember(nameOf("System"), system->atom(), 0);
    system->setMember(nameOf("capabilities"), capabilities->atom(), 0);
    ScriptAtom truth, falsehood;
    truth.setBoolean(1);
    falsehood.setBoolean(0);
    // These capabilities are fixed values and are not read from the system here. They are written
    // before the query below runs, so its handler finds them already in place on the record.
    for (const char* flag : {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility"})
        capabilities->setMember(nameOf(flag), truth, kHidden);
    capabilities->setMember(nameOf("hasTLS"), falsehood, kHidden);
    capabilities->setMember(nameOf("screenResolutionX"), ScriptAtom::fromInt(m_gc, 800), kHidden);
    capabilities->setMember(nameOf("screenResolutionY"), ScriptAtom::fromInt(m_gc, 600), kHidden);
    capabilities->setMember(nameOf("screenDPI"), ScriptAtom::fromInt(m_gc, 72), kHidden);
    ScriptAtom colour = ScriptAtom::undefined();
    colour.setCString(strings(), "color", getEffectiveSwfVersion());
    capabilities->setMember(nameOf("screenColor"), colour, kHidden);
    capabilities->setMember(nameOf("pixelAspectRatio"), ScriptAtom::fromInt(m_gc, 1), kHidden);
    // The player's query, bound as "Query", called once on the record and removed again.
    ScriptAtom query = ScriptAtom::undefined();
    createNativeFunction(11, 0, false, query);
    capabilities->setMember(nameOf("Query"), query, kMemberDontEnum);
    // Called directly and not through callFunction, so neither held calls nor the abort flag can
    // postpone or stop the query while the global object is being built.
    callNative(objectOf(query), capabilities->atom(), nullptr, 0, false);
    // callNative leaves a result even when nobody wants it. Dropping it keeps the script stack as
    // deep as it was before the build.
    scriptStack().pop();
    capabilities->deleteMember(nameOf("Query"));

    auto [connection, connectionPrototype] = createNativeClass(netConnectionConstructor, 0);
    global->setMember(nameOf("NetConnection"), connection->atom(), 0);
    ScriptAtom none = ScriptAtom::undefined();
    none.setCString(strings(), "none", getEffectiveSwfVersion());
    connectionPrototype->setMember(nameOf("proxyType"), none, kHidden);
    // The position in this list is the method index within class 2100: "connect" is 0 and "nearID"
    // is 7. A name inserted in the middle would bind every later name to the wrong native.
    const char* methods[] = {"connect",  "close",    "call",   "addHeader", "connectedProxyType",
                             "usingTLS", "protocol", "nearID", "farID",     "nearNonce",
                             "farNonce"};
    for (uint32_t index = 0; index < 11; ++index) {
        ScriptAtom method = ScriptAtom::undefined();
        createNativeFunction(2100, index, false, method);
        connectionPrototype->setMember(nameOf(methods[index]), method, kHidden);
    }
    auto [sharedObject, sharedObjectPrototype] = createNativeClass(sharedObjectConstructor, 0);
    global->setMember(nameOf("SharedObject"), sharedObject->atom(), 0);
    // Positions are method indices here too, so "flush" is method 2 of class 2106. The loop bound
    // has to follow the length of the list.
    const char* sharedObjectMethods[] = {"connect", "send", "flush", "close", "getSize", "setFps", "clear"};
    for (uint32_t index = 0; index < 7; ++index) {
        ScriptAtom method = ScriptAtom::undefined();
        createNativeFunction(2106, index, false, method);
        sharedObjectPrototype->setMember(nameOf(sharedObjectMethods[index]), method, kHidden);
    }
    for (const auto& [name, which] : {std::pair{"getLocal", 0u}, std::pair{"getRemote", 1u}}) {
        ScriptObject* getter = addNativeMethod(sharedObject, name, sharedObjectClassMethod, which);
        // addNativeMethod binds the function without flags, so the same function is set once more
        // to hide it from enumeration and keep it from being deleted.
        sharedObject->setMember(nameOf(name), getter->atom(), kHidden);
    }
    buildMicrophoneClass(global);
    buildCameraClass(global);
    // The class's own functions have indices far from those of the instance methods, so the number
    // is written beside each name and not taken from its position.
    constexpr std::pair<const char*, uint32_t> kSharedObjectStatics[] = {{"deleteAll", 206},
                                                                         {"getDiskUsage", 207}};
    for (const auto& [name, index] : kSharedObjectStatics) {
        ScriptAtom method = ScriptAtom::undefined();
        createNativeFunction(2106, index, false, method);
        sharedObject->setMember(nameOf(name), method, kHidden);
    }
}

// Microphone: the settings methods 0 to 6 of class 2104 on the prototype, `get` (200) and
// the `names` accessor (201) on the class. A microphone's own accessors are installed on
// the prototype by its first instance.
void ScriptRuntime::buildMicrophoneClass(ScriptObject* global) {
    constexpr uint16_t kHidden = kMemberDontEnum | kMemberDontDelete;
    auto [microphone, prototype] = createNativeClass(microphoneNativeHandler, 1000);
    global->setMember(nameOf("Microphone"), microphone->atom(), 0);
    // The order fixes the method index, from "setSilenceLevel" as 0 to "setEncodeQuality" as 6.
    const char* methods[] = {"setSilenceLevel",       "setRate",  "setGain",
                             "setUseEchoSuppression", "setCodec", "setFramesPerPacket",
                             "setEncodeQuality"};
    for (uint32_t index = 0; index < 7; ++index) {
        ScriptAtom method = ScriptAtom::undefined();
        createNativeFunction(2104, index, false, method);
        prototype->setMember(nameOf(methods[index]), method, kHidden);
    }
    ScriptAtom get = ScriptAtom::undefined();
    createNativeFunction(2104, 200, false, get);
    // Set on the constructor and not on the prototype, so script calls it on the class and
    // instances do not inherit it.
    microphone->setMember(nameOf("get"), get, kHidden);
    microphone->addNativeAccessor("names", microphoneNativeHandler, 201, 1000, kHidden);
}

// Camera: the settings methods 0 to 4 of class 2102 on the prototype, `get` (200) and the
// `names` accessor (201) on the class. A camera's own accessors are installed on the
// prototype by its first instance.
void ScriptRuntime::buildCameraClass(ScriptObject* global) {
    constexpr uint16_t kHidden = kMemberDontEnum | kMemberDontDelete;
    auto [camera, prototype] = createNativeClass(cameraNativeHandler, 1000);
    global->setMember(nameOf("Camera"), camera->atom(), 0);
    // The order fixes the method index, so "setLoopback" is method 4 of class 2102. A further name
    // also needs a higher loop bound.
    const char* methods[] = {"setMode", "setQuality", "setKeyFrameInterval", "setMotionLevel", "setLoopback"};
    for (uint32_t index = 0; index < 5; ++index) {
        ScriptAtom method = ScriptAtom::undefined();
        createNativeFunction(2102, index, false, method);
        prototype->setMember(nameOf(methods[index]), method, kHidden);
    }
    ScriptAtom get = ScriptAtom::undefined();
    createNativeFunction(2102, 200, false, get);
    camera->setMember(nameOf("get"), get, kHidden);
    camera->addNativeAccessor("names", cameraNativeHandler, 201, 1000, kHidden);
}

// The function made here is barer than one from createNativeFunction: it has no prototype and no
// link to Function. It is returned so that the caller can bind it again with other flags.
ScriptObject* ScriptRuntime::addNativeMethod(ScriptObject* object, const char* name, NativeHandler handler,
                                             uint32_t methodIndex) {
    ScriptObject* function = createObject(0);
    function->setNativeHandler(handler);
    function->setNativeData(methodIndex);
    object->setMember(nameOf(name), function->atom(), 0);
    return function;
}

// Makes the constructor and its prototype refer to each other and gives the constructor its
// handler. Binding the pair to a name is left to the caller.
std::pair<ScriptObject*, ScriptObject*> ScriptRuntime::createNativeClass(NativeHandler handler,
                                                                         uint32_t methodIndex) {
    ScriptObject* constructor = createObject(0);
    ScriptObject* prototype = createObject(0);
    // This comes before the next line because it sets the prototype's "constructor" to Object,
    // which the next line replaces with the class's own constructor. In the other order every such
    // class would name Object as its constructor.
    linkToGlobalClass(prototype, m_interned.object, false);
    prototype->setMember(m_interned.constructor, constructor->atom(), kMemberDontEnum | kMemberDontDelete);
    constructor->setMember(m_interned.prototype, prototype->atom(), kMemberDontEnum | kMemberDontDelete);
    constructor->setNativeHandler(handler);
    constructor->setNativeData(methodIndex);
    linkToGlobalClass(constructor, m_interned.function, true);
    return {constructor, prototype};
}

int32_t ScriptRuntime::nativeRowOf(uint32_t classId) {
    auto cached = m_nativeRowCache.find(classId);
    if (cached != m_nativeRowCache.end()) return cached->second;
    const int32_t row = findNativeDispatchRow(classId);
    m_nativeRowCache.emplace(classId, row);
    return row;
}

// The steps: the row (cached per id, misses too); a new Object in `out`; with the
// prototype flag a prototype linked to Object whose "constructor" is the function
// (unless it is shared-object data); the handler and method index; the link to
// Function.
void ScriptRuntime::createNativeFunction(uint32_t classId, uint32_t methodIndex, bool withPrototype,
                                         ScriptAtom& out) {
    const int32_t row = nativeRowOf(classId);
    // For an unknown class `out` keeps what it held, which is why callers start it as undefined:
    // the member they then bind is simply undefined.
    if (row < 0) return;
    ScriptObject* function = createObject(0);
    out = function->atom();
    if (withPrototype) {
        ScriptObject* prototype = createObject(0);
        // The link writes Object as "constructor", and the function is written over it right
        // after, so the order of the two matters here as in createNativeClass.
        linkToGlobalClass(prototype, m_interned.object, false);
        if (prototype->kind != kSharedObjectDataKind)
            prototype->setMember(m_interned.constructor, out, kMemberDontEnum | kMemberDontDelete);
        function->setMember(m_interned.prototype, prototype->atom(), kMemberDontEnum | kMemberDontDelete);
    }
    function->setNativeHandler(kNativeDispatchTable[row].handler);
    function->setNativeData(methodIndex);
    linkToGlobalClass(function, m_interned.function, true);
}

// ---------------------------------------------------------------------------------
// Calls

ScriptAtom ScriptRuntime::findMemberValue(ScriptObject* object, ScriptAtom name) {
    ScriptMember* member = nullptr;
    if (object) {
        // The walk stops at the first object that has the member, so an own member hides one
        // further along the chain. A missing member, a null object and a member that holds
        // undefined all give the same answer.
        object->findAlongPrototypes(true, [&](ScriptObject* candidate) {
            member = candidate->findOwnMember(name, isCaseSensitive());
            return member != nullptr;
        });
    }
    return member ? member->value.get() : ScriptAtom::undefined();
}

// The arguments leave the stack first, into a buffer the collector sees: up to 500 on
// the machine stack, more in a counting root block. An object or a movie clip is the
// handler's `this`; any other receiver reaches it as undefined. The native depth rises around the
// handler; reaching the limit sets `abortScripts`, and the handler of that call still
// runs.
bool ScriptRuntime::callNative(ScriptObject* function, ScriptAtom thisValue,
                               coreplayer::ScriptThread* timeline, uint32_t argc, bool constructing) {
    constexpr uint32_t kStackArguments = 500;
    coreplayer::ActionScriptStack& stack = scriptStack();
    ScriptAtom localArguments[kStackArguments];
    ScriptAtom* arguments = localArguments;
    if (argc > kStackArguments)
        arguments = static_cast<ScriptAtom*>(m_gc->allocRCRoot(argc * sizeof(ScriptAtom)));
    // Callers push the last argument first, so the first pop gives the first argument: for a call
    // with 1 and 2 the stack receives 2, then 1, and arguments[0] becomes 1. The stack must hold
    // at least argc values, which callFunction makes sure of.
    for (uint32_t i = 0; i < argc; ++i) arguments[i] = stack.pop();
    NativeCallInfo call{};
    call.player = this;
    call.movie = timeline;
    call.argc = argc;
    call.args = arguments;
    call.constructing = constructing;
    call.result = ScriptAtom::undefined();
    const int thisKind = thisValue.kind();
    call.thisValue =
        thisKind == kObjectKind || thisKind == kMovieClipKind ? thisValue.unboxed() : ScriptAtom::undefined();
    call.nativeData = function->nativeData();
    call.reserved = 0;
    call.callee = function;
    // With a limit of 3, the third nested handler raises the depth to 3 and sets the flag but
    // still runs. A call made from inside it is then refused by callFunction.
    if (++scriptDepth >= maxScriptDepth) {
        debuggerWarning(kCallDepthWarning);
        abortScripts = true;
    }
    function->nativeHandler()(call);
    --scriptDepth;
    // A constructor call gives the new object and drops the handler's own result. `thisValue` is
    // read back from the call record, so an object that the handler puts there is the one
    // returned.
    stack.push(constructing ? call.thisValue : call.result);
    if (arguments != localArguments) m_gc->freeRCRoot(arguments);
    // False says that nothing was queued, so the caller has no actions to run for this call.
    return false;
}

// A new instance for a constructor call: its "__proto__" is the function's prototype;
// "__constructor__" names the function from SWF 6 on, "constructor" for older code.
ScriptAtom ScriptRuntime::constructInstance(ScriptObject* function) {
    constexpr uint16_t kOldConstructorFlags = kMemberDontEnum | kMemberBelowSwf6;
    constexpr uint16_t kClassConstructorFlags = kMemberDontEnum | kMemberSwf6AndLater;
    ScriptObject* instance = createObject(0);
    const ScriptAtom prototype = findMemberValue(function, m_interned.prototype);
    // A prototype that is not an object is ignored, and the instance then has no "__proto__" at
    // all. The lookup before it follows the function's own prototype chain, so an inherited
    // "prototype" counts.
    if (prototype.kind() == kObjectKind)
        instance->setMember(m_interned.proto, prototype, kMemberDontEnum | kMemberDontDelete);
    if (getEffectiveSwfVersion() <= 6)
        instance->setMember(m_interned.constructor, function->atom(), kOldConstructorFlags);
    instance->setMember(m_interned.classConstructor, function->atom(), kClassConstructorFlags);
    return instance->atom();
}

ScriptObject* ScriptRuntime::createScriptFunction(ScriptFunctionBody* body) {
    ScriptObject* function = createObject(0);
    // The body kept here is what scriptFunctionBodyOf later finds, and it is what makes this
    // object callable as a script function.
    function->setNativeDataObject(body);
    ScriptObject* prototype = createObject(0);
    // As for native classes, the link to Object comes first so that the function written as
    // "constructor" after it is the one that stays.
    linkToGlobalClass(prototype, m_interned.object, false);
    prototype->setMember(m_interned.constructor, function->atom(), kMemberDontEnum | kMemberDontDelete);
    function->setMember(m_interned.prototype, prototype->atom(), kMemberDontEnum | kMemberDontDelete);
    linkToGlobalClass(function, m_interned.function, true);
    return function;
}

ScriptFunctionBody* ScriptRuntime::scriptFunctionBodyOf(const ScriptObject* function) {
    // isFunction marks objects with a native handler, and those have no body to give. Any other
    // object is asked for its native data, and the cast gives null when that is something other
    // than a function body.
    if (!function || function->isFunction()) return nullptr;
    return dynamic_cast<ScriptFunctionBody*>(function->auxiliaryData()->nativeObject.get());
}

// A script function's frame: the activation object, the scope chain (from SWF 6 on the
// activation over the defining scope; before, the activation, the calling timeline's
// object and the global object), DefineFunction2's preloaded registers, the parameters,
// the locals "this", "arguments" and "super"; then the body is queued with the frame.
// Nothing runs the body, so a call that is no constructor leaves undefined as its
// result; a constructor leaves the new object.
bool ScriptRuntime::callScriptBody(ScriptObject* function, ScriptFunctionBody* body, ScriptAtom thisValue,
                                   coreplayer::ScriptThread* timeline, uint32_t argc, bool constructing,
                                   ScriptObject* superObject) {
    constexpr uint16_t kLocalFlags = kMemberDontEnum | kMemberDontDelete;
    coreplayer::ActionScriptStack& stack = scriptStack();
    ScriptObject* arguments = createArray(argc);
    // The first argument is on top of the stack, so appending in popping order puts it at index 0.
    // The pops are not tested here because callFunction has already limited argc to what the stack
    // holds.
    for (uint32_t i = 0; i < argc; ++i) arguments->appendElement(stack.pop(), 0);
    arguments->setMember(m_interned.callee, function->atom(), kLocalFlags);

    ScriptObject* activation = createObject(0);
    activation->activation = 1;
    auto* frame = new (m_gc, ScriptCallFrame::kAllocFlags) ScriptCallFrame;
    frame->activation = activation;
    frame->function = function;
    frame->thisValue.assignWithBarrier(thisValue);
    frame->constructing = constructing;
    // The version stored with the body decides, not the effective version at the time of the call,
    // so an older function keeps its old scoping when newer code calls it.
    const bool modern = body->swfVersion >= 6;
    if (modern) {
        frame->scope = ScopeChainLink::create(m_gc, activation, body->definingScope);
        frame->target = body->definingTimeline ? body->definingTimeline.get() : timeline;
    } else {
        ScopeChainLink* outer = ScopeChainLink::create(m_gc, getGlobalObject(), nullptr);
        // Without a clip object the chain is just the activation over the global object.
        if (ScriptObject* clip = clipObjectOf(timeline, true))
            outer = ScopeChainLink::create(m_gc, clip, outer);
        frame->scope = ScopeChainLink::create(m_gc, activation, outer);
        frame->target = timeline;
    }

    const uint16_t flags = body->isFunction2 ? body->flags : 0;
    ScriptObject* registers = nullptr;
    if (body->isFunction2) {
        registers = createArray(body->registerCount);
        // A new array has length 0. Setting the length makes each register exist from the start,
        // so a count of 4 gives registers 0 to 3.
        registers->setLength(body->registerCount, true);
        frame->registers = registers;
        int32_t next = 1;
        // Register 0 is never preloaded, so `this` needs a count of two.
        auto preload = [&](uint16_t flag, ScriptAtom value) {
            // The register number advances only for values that are really loaded, so they lie
            // without gaps. With `this` and super requested and a count of 4, they take registers
            // 1 and 2; with a count of 2, `this` takes register 1 and super is left out.
            if (!(flags & flag) || next >= int32_t(body->registerCount)) return;
            registers->setElementAt(next++, value);
        };
        const ScriptAtom superValue = superObject ? superObject->atom() : ScriptAtom::undefined();
        preload(kPreloadThis, thisValue);
        preload(kPreloadArguments, arguments->atom());
        preload(kPreloadSuper, superValue);
        preload(kPreloadRoot, timelineReference(frame->target.get(), 0));
        preload(kPreloadParent, timelineReference(frame->target.get(), 1));
        if (ScriptObject* global = getGlobalObject()) preload(kPreloadGlobal, global->atom());
    }
    ScriptObject* names = body->parameterNames.get();
    const int32_t parameterCount = names ? names->getLength() : 0;
    for (int32_t k = 0; k < parameterCount; ++k) {
        // Starting from undefined covers the call with too few arguments: with two parameters and
        // one argument, the second parameter is undefined.
        ScriptAtom value = ScriptAtom::undefined();
        arguments->getElementAt(k, value);
        const uint8_t reg =
            size_t(k) < body->parameterRegisters.size() ? body->parameterRegisters[size_t(k)] : 0;
        // Register 0 means that the parameter has no register and becomes a named member of the
        // activation, as does one whose register lies outside the count. Parameters are stored
        // after the preloaded values, so a shared register ends up with the parameter.
        if (registers && reg && reg < body->registerCount) {
            registers->setElementAt(reg, value);
            continue;
        }
        ScriptAtom parameter = ScriptAtom::undefined();
        names->getElementAt(k, parameter);
        if (parameter.isNonEmptyName()) activation->setMember(parameter, value, 0);
    }
    // A value that went into a register, or that the function asked to suppress, gets no name in
    // the activation. The flags are 0 for older functions, so those get the names.
    if (!(flags & (kPreloadThis | kSuppressThis)))
        activation->setMember(m_interned.thisName, thisValue, kLocalFlags);
    if (!(flags & (kPreloadArguments | kSuppressArguments)))
        activation->setMember(m_interned.arguments, arguments->atom(), 0);
    if (modern && !(flags & (kPreloadSuper | kSuppressSuper)))
        activation->setMember(m_interned.superName,
                              superObject ? superObject->atom() : ScriptAtom::undefined(), kLocalFlags);
    queueFunctionBody(body, frame);
    // The result is pushed when the body is queued, not when it ends, so the caller can pop one
    // value straight away.
    stack.push(constructing ? thisValue : ScriptAtom::undefined());
    return true;
}

// A held call keeps handles of its objects and its arguments; past the limit the
// arguments are dropped. Either way undefined is the result.
bool ScriptRuntime::deferCall(ScriptAtom thisValue, coreplayer::ScriptThread* timeline, ScriptAtom methodName,
                              uint32_t argc, ScriptObject* function, bool constructing) {
    coreplayer::ActionScriptStack& stack = scriptStack();
    if (m_deferredCalls.size() >= kMaxDeferredCalls) {
        // The call may claim more arguments than the stack holds, so the count is tested before
        // each pop. The undefined pushed afterwards keeps the balance that the caller expects.
        for (uint32_t i = 0; i < argc && stack.count(); ++i) stack.pop();
        stack.push(ScriptAtom::undefined());
        return false;
    }
    auto* call = new (m_gc, DeferredCall::kAllocFlags) DeferredCall;
    // Only an object can be kept as the receiver. For any other value no handle is stored, and the
    // replayed call gets undefined as its receiver.
    if (ScriptObject* target = objectOf(thisValue)) call->target = target->getHandle();
    if (ScriptObject* clip = clipObjectOf(timeline, false)) call->clip = clip->getHandle();
    if (function) call->explicitFunction = function->getHandle();
    call->name.assignWithBarrier(methodName);
    call->isConstructor = constructing;
    ScriptObject* arguments = createArray(argc);
    for (uint32_t i = 0; i < argc && stack.count(); ++i) arguments->appendElement(stack.pop(), 0);
    // Records what was really collected: if 3 arguments were announced and the stack held 2, the
    // replay passes 2.
    call->argc = uint32_t(arguments->getLength());
    call->arguments = arguments;
    m_deferredCalls.push_back(call);
    stack.push(ScriptAtom::undefined());
    return false;
}

// A stored handle whose object died makes the call nothing.
void ScriptRuntime::runDeferredCalls() {
    coreplayer::ActionScriptStack& stack = scriptStack();
    // An index is used and the size is read again each round, because a replayed call may add a
    // held call to the vector, which would make iterators invalid.
    for (size_t i = 0; i < m_deferredCalls.size(); ++i) {
        DeferredCall* call = m_deferredCalls[i];
        if (call->done) continue;
        // Marked before the call is made, so a nested run of this method does not make it twice.
        // The entry stays in the vector until purgeDoneDeferredCalls removes it.
        call->done = true;
        ScriptObject* target = call->target ? call->target->getObject(true) : nullptr;
        ScriptObject* clip = call->clip ? call->clip->getObject(true) : nullptr;
        ScriptObject* function = call->explicitFunction ? call->explicitFunction->getObject(true) : nullptr;
        // A missing handle and a dead object are told apart here: a call that never had a clip
        // still runs, while one whose clip is gone is dropped.
        if ((call->target && !target) || (call->clip && !clip) || (call->explicitFunction && !function))
            continue;
        ScriptObject* arguments = call->arguments.get();
        // Pushed from last to first, which restores the order callFunction expects. For two
        // arguments, element 1 goes first and element 0 ends on top.
        for (int32_t k = int32_t(call->argc) - 1; k >= 0; --k) {
            ScriptAtom value = ScriptAtom::undefined();
            arguments->getElementAt(k, value);
            stack.push(value);
        }
        const ScriptAtom thisValue = target ? target->atom() : ScriptAtom::undefined();
        if (callFunction(thisValue, clip ? clip->getSObject() : nullptr, call->name.get(), call->argc,
                         function, call->isConstructor))
            doActions(1);
        // Nobody waits for the result of a held call, so it is dropped and the stack is as deep as
        // it was before.
        stack.pop();
    }
}

bool ScriptRuntime::registerClass(const char* symbol, ScriptObject* classObject) {
    if (!m_gc || !symbol) return false;
    if (m_roots->registeredClasses.get().kind() != kObjectKind)
        m_roots->registeredClasses.assign(createObject(0)->atom());
    ScriptObject* table = objectOf(m_roots->registeredClasses.get());
    const ScriptAtom name = nameOf(symbol);
    // A symbol names one class at a time. The class that had it loses its registered id before the
    // new one gets it, and where case is ignored "Ball" and "ball" are the same entry.
    if (ScriptMember* earlier = table->findOwnMember(name, isCaseSensitive())) {
        if (ScriptObject* previous = objectOf(earlier->value.get())) previous->setRegisteredId(nullptr);
        table->deleteMember(name);
    }
    // A null class only removes the earlier registration, and that counts as success.
    if (!classObject) return true;
    table->setMember(name, classObject->atom(), 0);
    classObject->setRegisteredId(symbol);
    return true;
}

// An absent collector, table, symbol or entry all give null, and asking never creates the table.
ScriptObject* ScriptRuntime::registeredClass(const char* symbol) {
    ScriptObject* table = m_gc ? objectOf(m_roots->registeredClasses.get()) : nullptr;
    ScriptMember* found = table && symbol ? table->findOwnMember(nameOf(symbol), isCaseSensitive()) : nullptr;
    return found ? objectOf(found->value.get()) : nullptr;
}

ScriptCallFrame* ScriptRuntime::runningFrame() const {
    return m_runningFrame;
}

// Only one frame is remembered. A caller that runs one body inside another has to keep the earlier
// frame from runningFrame and set it again afterwards.
void ScriptRuntime::setRunningFrame(ScriptCallFrame* frame) {
    m_runningFrame = frame;
}

// Erasing moves later entries down, while runDeferredCalls walks by index. A purge in the middle
// of that loop would make it pass over calls that have not run yet.
void ScriptRuntime::purgeDoneDeferredCalls() {
    std::erase_if(m_deferredCalls, [](DeferredCall* call) { return call->done; });
}

// The steps: the abort flag; holding; the function and `this` (an explicit function,
// else the named member of the object or of the calling timeline's object, else the
// object itself); the depth limit; a class's `__constructor__` with the function found
// as its super object; the new object of a constructor call; then a native handler
// runs, or a script body gets its frame and is queued. Every failure leaves undefined.
// An argument count whose byte size overflows flags the resource limit.
bool ScriptRuntime::callFunction(ScriptAtom thisValue, coreplayer::ScriptThread* timeline,
                                 ScriptAtom methodName, uint32_t argc, ScriptObject* function,
                                 bool constructing) {
    coreplayer::ActionScriptStack& stack = scriptStack();
    // Every refusal has the effect of a finished call on the stack: the arguments present are
    // taken off and one undefined is left, so callers can always pop one result.
    auto fail = [&] {
        for (uint32_t i = 0; i < argc && stack.count(); ++i) stack.pop();
        stack.push(ScriptAtom::undefined());
        return false;
    };
    // Tested before all else, because callNative multiplies the count by the size of an atom to
    // get its buffer, and a wrapped product would give a block that is too small.
    if (argc > UINT32_MAX / sizeof(ScriptAtom)) {
        setResourceLimitHit(true);
        return fail();
    }
    if (abortScripts) return fail();
    if (callsAreHeld()) return deferCall(thisValue, timeline, methodName, argc, function, constructing);

    ScriptAtom self = thisValue;
    if (!function) {
        if (methodName.kind() == kNameKind && methodName.getStringRep()->length() > 0) {
            ScriptObject* receiver = atomToObject(thisValue);
            if (!receiver) {
                receiver = clipObjectOf(timeline, false);
                // When the receiver is no object, the method is sought on the calling timeline's
                // object, and that object also becomes `this`.
                self = receiver ? receiver->atom() : ScriptAtom::undefined();
            }
            function = receiver ? objectOf(findMemberValue(receiver, methodName)) : nullptr;
        } else {
            function = atomToObject(thisValue);
            // Without a method name the value itself is the function, so there is no receiver left
            // to act as `this`.
            self = ScriptAtom::undefined();
        }
    }
    // Queued actions and native handlers have separate depths, and either one at the limit refuses
    // the call. The flag set here makes later calls fail at the top of this method until it is
    // cleared.
    if (actionDepth >= maxScriptDepth || scriptDepth >= maxScriptDepth) {
        debuggerWarning(kCallDepthWarning);
        abortScripts = true;
        return fail();
    }
    ScriptFunctionBody* body = scriptFunctionBodyOf(function);
    // A callable is either native, with a handler, or scripted, with a body. Anything else, such
    // as a plain object stored under the method name, fails like a missing method.
    if (!function || (!function->isFunction() && !body)) return fail();

    ScriptObject* superObject = nullptr;
    const ScriptAtom prototype = findMemberValue(function, m_interned.prototype);
    if (ScriptObject* prototypeObject = objectOf(prototype)) {
        ScriptObject* classConstructor =
            objectOf(findMemberValue(prototypeObject, m_interned.classConstructor));
        if (classConstructor && (classConstructor->isFunction() || scriptFunctionBodyOf(classConstructor))) {
            superObject = function;
            function = classConstructor;
            // The body has to be read again because the callee changed. When the class constructor
            // is native it becomes null, and the call goes to callNative.
            body = scriptFunctionBodyOf(function);
        }
    }
    // The instance is made from the function that was called, not from the class constructor that
    // will run, so its "__proto__" is the called function's prototype.
    if (constructing) self = constructInstance(superObject ? superObject : function);
    // Both paths below pop argc values without looking at the stack, so the count is cut here: a
    // claim of 3 with 2 values present becomes 2.
    if (argc > stack.count()) argc = stack.count();
    if (body) return callScriptBody(function, body, self, timeline, argc, constructing, superObject);
    return callNative(function, self, timeline, argc, constructing);
}

bool ScriptRuntime::callMethodByName(ScriptAtom receiver, coreplayer::ScriptThread* timeline,
                                     const char* name, uint32_t argc, ScriptObject* function) {
    ScriptAtom methodName = ScriptAtom::undefined();
    // A null or empty name leaves the method name undefined, and callFunction then calls the given
    // function or, without one, the receiver itself.
    if (name && *name) methodName.setName(internCString(name));
    return callFunction(receiver, timeline, methodName, argc, function);
}

void ScriptRuntime::callFunctionAndDoActions(ScriptAtom thisValue, coreplayer::ScriptThread* timeline,
                                             ScriptAtom methodName, uint32_t argc, ScriptObject* function,
                                             bool constructing) {
    // The result is still on the stack afterwards, so the caller has to pop it, as
    // broadcastMessage does after each listener.
    if (callFunction(thisValue, timeline, methodName, argc, function, constructing)) doActions(1);
}

// From SWF 7 on the listeners are read once before the first call, so changes during the
// broadcast do not count. The copy is held by this frame, which the collector scans.
bool ScriptRuntime::broadcastMessage(ScriptObject* receiver, coreplayer::ScriptThread* timeline,
                                     ScriptAtom name, const ScriptAtom* args, uint32_t argc) {
    ScriptObject* listeners =
        receiver ? atomToObject(findMemberValue(receiver, m_interned.listeners)) : nullptr;
    if (!listeners) return false;
    // The length is read once for every version, so listeners added during the broadcast are not
    // reached. A negative length calls nobody.
    const int32_t length = atomToInt(findMemberValue(listeners, m_interned.length));
    auto elementName = [&](int32_t i) {
        char index[16];
        std::snprintf(index, sizeof index, "%d", i);
        return nameOf(index);
    };
    ScriptObject* copy = nullptr;
    if (getEffectiveSwfVersion() >= 7) {
        copy = createArray(uint32_t(length > 0 ? length : 0));
        // Each element keeps its index in the copy, gaps included, so the loop below reads either
        // list in the same way.
        for (int32_t i = 0; i < length; ++i)
            copy->setMember(elementName(i), findMemberValue(listeners, elementName(i)), 0);
    }
    bool called = false;
    for (int32_t i = 0; i < length; ++i) {
        // Without a copy, in older versions, the entry is read from the live list at its turn, so
        // a listener replaced during the broadcast is seen.
        ScriptObject* listener = atomToObject(findMemberValue(copy ? copy : listeners, elementName(i)));
        if (!listener) continue;
        // The arguments are pushed again for each listener, since each call consumes them.
        // Counting down from argc and using at - 1 leaves the first argument on top and never lets
        // the unsigned counter go below 0.
        for (uint32_t at = argc; at > 0; --at) scriptStack().push(args[at - 1]);
        callFunctionAndDoActions(listener->atom(), timeline, name, argc, nullptr);
        scriptStack().pop();
        // True means that at least one listener object was tried, whether or not it has a method
        // of that name.
        called = true;
    }
    return called;
}

bool ScriptRuntime::broadcastToGlobalListeners(const char* holder, const char* method, const ScriptAtom* args,
                                               uint32_t argc, coreplayer::ScriptThread* timeline) {
    // An event from the player must not build the global object just to find that nobody listens:
    // listeners can exist only after script has used it.
    if (!hasGlobalObject()) return false;
    ScriptObject* broadcaster =
        atomToObject(findMemberValue(objectOf(m_roots->globalObject.get()), nameOf(holder)));
    return broadcaster && broadcastMessage(broadcaster, timeline, nameOf(method), args, argc);
}

}  // namespace avm1
