#pragma once
// An object of legacy movie scripts: an ordered array of named members, each a value
// with attribute flags (ScriptMemberFlags.h); a hash index over them once there are 8
// or more; a prototype held by the `__proto__` member and mirrored in `protoObject`; a
// kind byte naming its native class; and a side record shared with the player until
// first written (AuxiliaryData.h).
//
// Member order is insertion order. A deletion leaves a hole in place, so nothing moves;
// the array is compacted only when an append finds it full: the live slots move to
// the front in their order and the capacity doubles when live x 4 >= capacity x 3.
// The index exists from the eighth member on (capacity 16), or from construction
// with an initial capacity of 8 or more.
//
// Objects are counted: RCScriptAtom slots hold the references, and a new object
// starts with none, in the zero-count table. Lookups never search the prototype chain;
// prototype walks stop after 255 levels and raise the player's stuck-script flag.
// Member names are the player's interned names; the case rule of a lookup is the
// running code's (case-sensitive from SWF 7 on).
//
// Every object belongs to the security context of the content that ran when it was
// made (a clip's object to its movie's), kept until it is released; objects made while
// no content ran (the global object and its classes, the accessors natives install on
// shared prototypes) belong to none and are every content's. Code reaches the objects
// of its own context at the cost of one compare; an object of another content is
// decided by the player's cross-context check. Lookups and writes on an object the
// running code may not touch behave as if the member were absent.

#include <cstdint>

#include "avm1/core/AuxiliaryData.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptRuntime.h"
#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCMember.h"
#include "base/memory/RCObject.h"

namespace coreplayer {
class ScriptThread;
struct SObject;
struct SecurityContext;
}  // namespace coreplayer

namespace avm1 {

class ScriptMemberIndex;
class ScriptObjectHandle;

// Native classes an object's kind byte names (the ones this runtime treats apart).
enum ScriptObjectKind : uint8_t {
    kPlainObjectKind = 0,
    kXMLSocketKind = 1,
    kTextFieldObjectKind = 2,  // the face of a text field; its node holds the field
    kNumberObjectKind = 4,
    kBooleanObjectKind = 5,
    kStringObjectKind = 6,
    kArrayObjectKind = 7,
    kDateObjectKind = 8,
    kSoundObjectKind = 9,
    kXMLDocumentKind = 10,
    kXMLNodeKind = 11,
    kCameraObjectKind = 12,
    kMicrophoneObjectKind = 13,
    kNetConnectionFaceKind = 15,
    kNetStreamObjectKind = 16,   // native data: its LegacyNetStream (LegacyNetStream.h)
    kTextFormatObjectKind = 18,  // native object: its TextFormatData (LegacyTextFormat.h)
    kSharedObjectFaceKind = 19,
    kSharedObjectDataKind = 20,
    kMovieClipLoaderKind = 22,
    kStyleSheetObjectKind = 23,
    kLoadVarsKind = 25,
    kTextSnapshotObjectKind = 26,  // native object: the holder of its text snapshot record
    kBitmapDataObjectKind = 27,    // native data: its bitmap core (LegacyBitmapData.h)
    // The nine filter classes, DropShadowFilter to DisplacementMapFilter; native data:
    // the filter (LegacyFilterArrays.h).
    kFirstFilterObjectKind = 28,
    kLastFilterObjectKind = 36,
    kColorTransformObjectKind = 37,  // native data: eight doubles (TransformNatives.cpp)
    kTransformObjectKind = 38,       // native object: the handle of a clip's object
    kScriptVmFaceKind = 39,
    kNetGroupPeerKind = 41,   // native object: its script VM NetGroup (api/net/NetGroupObject.h)
    kFileReferenceKind = 45,  // native data: its engine file reference (FileReferenceNatives.cpp)
    kLocalConnectionKind = 46,
};

// Options of `setMember` beside the attribute flags it gives the member.
enum ScriptMemberWriteOption : uint32_t {
    kWriteIgnoresReadOnly = 0x40,
    kWriteSkipsInheritedSetters = 0x200,
};

class ScriptMemberArray;
class ScriptObject;

// The index a member name stands for as an element name (decimal text below 2^32 - 1;
// from SWF 7 on without leading zeros), or -1.
int64_t decimalIndexOfName(ScriptAtom name, int swfVersion);

// The object a value holds (after unboxing), or null for every other kind.
inline ScriptObject* objectOf(ScriptAtom value) {
    value = value.unboxed();
    return value.kind() == kObjectKind ? static_cast<ScriptObject*>(value.pointer()) : nullptr;
}

class ScriptObject : public Zunder::RCObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced;
    static constexpr int kMaxPrototypeDepth = 255;

    enum Flag : uint8_t {
        kHasAccessors = 1,
        kNativeAccessorsInstalled = 2,
        kHasResolveObject = 4,
        // The debugger is calling the object's getters to report their values.
        kReportingToDebugger = 8,
    };

    ScriptObject(ScriptRuntime* player, uint32_t capacity);
    ~ScriptObject() override;

    ScriptRuntime* player() const { return m_player; }
    // The timeline of the clip the object represents; null for objects of no clip.
    virtual coreplayer::ScriptThread* getSObject() const { return nullptr; }
    // The object as a value (tag 6).
    ScriptAtom atom() const {
        ScriptAtom value;
        value.word = reinterpret_cast<uint64_t>(this) | kObjectTag;
        return value;
    }

    // The content the object belongs to; null for an object of none.
    coreplayer::SecurityContext* securityContext() const { return m_securityContext; }
    void setSecurityContext(coreplayer::SecurityContext* context) { m_securityContext = context; }
    // The player's current target clip when the object was made.
    coreplayer::SObject* creationTarget() const { return m_creationTarget.get(); }
    void setCreationTarget(coreplayer::SObject* target);
    // Whether the running code may touch the object: its own context's objects and
    // objects of no content always, code of no content every object; the runtime's
    // cross-context check decides the rest.
    bool isAccessibleToRunningCode(bool strict = false) const {
        const coreplayer::SecurityContext* running = m_player->runningSecurityContext;
        return m_securityContext == running || !m_securityContext || !running ||
               m_player->canAccessOtherContent(m_securityContext, strict);
    }

    // Lookup of own members; null when absent or when the running code may not
    // access the object.
    ScriptMember* findOwnMember(ScriptAtom name, bool caseSensitive);
    // Case-sensitive, without the access check; moves `lastHit`.
    ScriptMember* findOwnMemberExact(ScriptAtom name);
    ScriptMember* findOwnMemberByName(const char* text);
    ScriptMember* findOwnMemberByNameIgnoringCase(const char* text);
    ScriptMember* findResolveMember();
    // The first member whose value is the same word after unboxing, and its name.
    ScriptMember* findMemberByValue(ScriptAtom value, ScriptAtom& name);
    // The `__proto__` object unless its version flags hide it from the running code.
    ScriptObject* getProtoObject();
    // Visits the object (or, without `includeSelf`, only its prototypes) and its
    // prototypes up to the kMaxPrototypeDepth-th, until `visit` answers true, and
    // answers the object it stopped at, or null. A longer chain marks the running
    // script as stuck.
    template <class Visit>
    ScriptObject* findAlongPrototypes(bool includeSelf, Visit&& visit);

    // The write every member store ends in; see the .cpp for its steps.
    bool setMember(ScriptAtom name, ScriptAtom value, uint32_t options);
    bool setStringMemberInterned(ScriptAtom name, const char* text);
    bool setStringMember(const char* name, const char* text);
    bool setNumberMember(const char* name, double number);
    bool setBooleanMember(const char* name, bool flag);
    void setMemberBoxName(ScriptMember* slot, ScriptAtom name);
    bool deleteMember(ScriptAtom name);

    // Elements: the members named by the decimal text of an index, counted by the own
    // member `length` (ScriptObjectElements.cpp). Arrays (kind 7) keep `length` in step
    // on every member write; other objects keep their own.
    int32_t getLength();
    int32_t getLengthStrict();
    // Changes `length` (created not enumerated and not deletable with `create`); an
    // Array loses the elements at and past the new length.
    void setLength(int32_t length, bool create);
    // Out unchanged when the index is outside 0 .. length - 1 or the element is missing.
    bool getElementAt(int32_t index, ScriptAtom& out);
    bool getElementAtStrict(int32_t index, ScriptAtom& out);
    // Removes the element and writes it again, so it moves to the end of the order.
    bool setElementAt(int32_t index, ScriptAtom value);
    bool appendElement(ScriptAtom value, uint32_t options);
    bool popElement(ScriptAtom& out);
    void copyElement(int32_t from, int32_t to);
    // A negative count removes elements from the front, a positive one opens places.
    void shiftElements(int32_t count);
    // The index a member name stands for when the object is an Array, or -1.
    int64_t arrayIndexOfName(ScriptAtom name) const;

    // Accessors and watches.
    bool addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, uint16_t flags);
    bool watch(ScriptAtom name, ScriptAtom handler, ScriptAtom data, bool caseSensitive);
    bool unwatch(ScriptAtom name);
    ScriptAccessor* getAccessor(ScriptAtom name);
    void removeAccessor(ScriptAtom name);
    // Calls the watch handler of a member being written; `value` becomes its answer.
    void callWatcher(ScriptAccessor* accessor, ScriptMember* member, ScriptAtom& value,
                     bool lookThroughPrototypes);
    void notifyWatcher(ScriptMember* member, ScriptAtom& value);

    // The side record.
    AuxiliaryData* auxiliaryData() const;
    bool hasOwnAuxiliaryData() const { return m_aux.get() != nullptr; }
    AuxiliaryData* ensureOwnAuxiliaryData();
    void setNativeHandler(NativeHandler handler);
    void setNativeData(uint64_t data);
    void setNativeDataObject(Zunder::GCTraceableObject* object);
    // Makes the object the face of a script VM object (kind kScriptVmFaceKind), which it
    // carries as its traced native object; null releases the link, leaving a plain object.
    void setVmObject(Zunder::GCTraceableObject* object);
    // The script VM object a face carries; null for every other object.
    Zunder::GCTraceableObject* vmObject() const;
    // The string a String object holds as its native object, or null.
    Zunder::StringRep16* stringObjectText() const;
    void setNativeFinalizer(NativeFinalizer finalizer);
    void setRegisteredId(const char* id);
    void setAmfIndex(int32_t index);
    void setBoundName(ScriptAtom name);
    NativeHandler nativeHandler() const { return auxiliaryData()->nativeHandler; }
    uint64_t nativeData() const { return auxiliaryData()->nativeData; }
    bool isFunction() const { return nativeHandler() != nullptr; }
    // The value converted to an object is a function.
    bool isFunctionValue(ScriptAtom value) const;
    // Kind 0, no native data, finalizer or display object.
    bool isPlainObject() const;

    // Handles, made on first use.
    ScriptObjectHandle* getHandle();
    ScriptObjectHandle* getPathHandle();

    // Native getter/setter pairs: two native functions of the handler whose method
    // indexes are their native data.
    bool addNativeAccessor(const char* name, NativeHandler handler, uint32_t getterIndex,
                           uint32_t setterIndex, uint16_t memberFlags);
    // On the object's prototype, once per prototype: for the k-th of the NUL-separated
    // names (ended by an empty name) the indexes firstIndex + 2k and + 2k + 1.
    static void addNativeAccessors(ScriptObject* object, const char* names, NativeHandler handler,
                                   uint32_t firstIndex);
    // On the object's prototype, once per prototype: the i-th of `count` names gets the
    // getter index firstGetter + i and the one setter index `setterIndex`.
    static void addNativeGetters(ScriptObject* object, const char* const* names, uint32_t count,
                                 NativeHandler handler, uint32_t firstGetter, uint32_t setterIndex);

    // Runs once: finalizer, handles, registered id, members and side record go.
    void release();
    bool isReleased() const { return m_released != 0; }

    uint32_t memberCount() const { return m_memberCount; }
    uint32_t memberCapacity() const { return m_memberCapacity; }
    ScriptMember* memberAt(uint32_t position);
    ScriptMemberIndex* memberIndex() const { return m_index; }
    ScriptObject* protoObject() const { return m_protoObject; }
    uint32_t clipEventMask() const { return m_clipEventMask; }
    // The handler bits of the object and its prototypes, limited to the events its
    // clip's kind receives; 0 for a clip of a movie before SWF 6.
    uint32_t computeClipEventMask();
    void updateClipEventMask() { m_clipEventMask = computeClipEventMask(); }
    uint64_t debugId() const { return m_debugId; }

    uint8_t flags = 0;
    uint8_t kind = kPlainObjectKind;
    uint8_t activation = 0;
    // The debugger's watch on a member that holds this object (or, for a clip's object,
    // the clip): its mask and the client's tag, as a member slot keeps them
    // (ScriptMember::debugTag). The watch follows the object, not the member.
    uint16_t debugTag[2] = {0, 0};

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

private:
    ScriptMember* appendMember(ScriptAtom name);
    // Takes the found member out (index, mirrored fields, accessor); no checks.
    void removeMember(ScriptMember* member, ScriptAtom name);
    void compactOrGrowMembers();
    void rebuildIndex();
    bool callInheritedSetter(ScriptAtom name, ScriptAtom value);
    void keepSpecialMembersInStep(ScriptAtom name, ScriptAtom value);
    HeapScriptNameHashTable* ensureAccessorTable();
    bool caseSensitive() const;

    void markScriptStuck();
    ScriptMember* findLengthMember();
    int64_t storedLength();
    void removeElement(ScriptAtom name);
    void removeElementsFrom(int64_t first, int64_t end);
    void keepArrayLengthInStep(ScriptAtom name, int64_t oldLength);

    ScriptRuntime* m_player;
    RCScriptAtom m_superOf;
    RCScriptAtom m_cachedClassName;
    Zunder::RCMember<ScriptObject> m_protoObject;
    Zunder::GCMember<ScriptMemberIndex> m_index;
    Zunder::GCMember<ScriptMemberArray> m_members;
    Zunder::GCMember<AuxiliaryData> m_aux;  // null: the player's shared default record
    uint32_t m_lastHit = 0;
    uint32_t m_memberCount = 0;
    uint32_t m_memberCapacity = 0;
    uint32_t m_released = 0;
    uint32_t m_clipEventMask = 0;
    uint64_t m_debugId = 0;
    coreplayer::SecurityContext* m_securityContext = nullptr;  // the player's table holds it
    Zunder::GCMember<coreplayer::SObject> m_creationTarget;
    // gcTrace names m_superOf, m_cachedClassName, m_protoObject, m_index, m_members,
    // m_aux and m_creationTarget.
};

template <class Visit>
ScriptObject* ScriptObject::findAlongPrototypes(bool includeSelf, Visit&& visit) {
    ScriptObject* object = includeSelf ? this : getProtoObject();
    for (int prototypes = includeSelf ? 0 : 1; object; object = object->getProtoObject(), ++prototypes) {
        if (prototypes > kMaxPrototypeDepth) {
            markScriptStuck();
            return nullptr;
        }
        if (visit(object)) return object;
    }
    return nullptr;
}

// The member slots of one object; traced 250 slots per step.
class ScriptMemberArray : public Zunder::GCTraceableObject {
public:
    static ScriptMemberArray* create(Zunder::GC* gc, uint32_t capacity);
    ~ScriptMemberArray() override;

    ScriptMember* slots() { return reinterpret_cast<ScriptMember*>(this + 1); }
    uint32_t capacity() const { return m_capacity; }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

private:
    explicit ScriptMemberArray(uint32_t capacity) : m_capacity(capacity) {}
    uint32_t m_capacity;
    uint32_t m_padding = 0;
};

}  // namespace avm1
