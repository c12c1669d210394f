/*
 * Holds script objects as an ordered array of member slots, with an optional index by name and a
 * side record for rarer data. Writes pass through setMember, which finds or appends a slot, lets
 * setters and watches step in, stores the value and then updates the fields that mirror special
 * members. Deletion leaves a hole, so positions stay stable until an append finds the array full
 * and compacts it. Setters and watches share one accessor record per name, reached through a table
 * in the side record. Script run by either can change the object, so member pointers must be
 * looked up again afterwards.
 */
#include "avm1/core/ScriptObject.h"

#include <cstring>
#include <new>

#include "avm1/core/ClipEventFlags.h"
#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptMemberIndex.h"
#include "avm1/core/ScriptNameHashTable.h"
#include "avm1/core/ScriptNameTable.h"
#include "avm1/core/ScriptObjectHandle.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "base/math/NumberHelpers.h"
#include "base/memory/GC.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/RunningSecurityContextScope.h"

namespace avm1 {

namespace {
// Both places that first create an index also test isAborted, so an object of an aborted player
// can pass this size without one. Lookups must therefore keep working by linear scan at any size.
constexpr uint32_t kIndexThreshold = 8;
constexpr uint32_t kTraceChunk = 250;

Zunder::StringRep16* nameRep(ScriptAtom name) {
    return name.unboxed().getStringRep();
}

// In a sweep an object's own records may have been destroyed before it; a destroyed
// record has lost its finalizable bit.
bool recordStillLive(const void* record) {
    return !Zunder::GC::gcOf(record)->isSweeping() || (Zunder::GC::stateOf(record) & Zunder::kGCFinalizable);
}
}  // namespace

// ---------------------------------------------------------------------------------
// Member array

ScriptMemberArray* ScriptMemberArray::create(Zunder::GC* gc, uint32_t capacity) {
    void* memory = gc->alloc(
        sizeof(ScriptMemberArray) + size_t(capacity) * sizeof(ScriptMember),
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    auto* array = ::new (memory) ScriptMemberArray(capacity);
    // Every slot is constructed, including those beyond the member count, because the destructor
    // destroys the full capacity.
    for (uint32_t i = 0; i < capacity; ++i) ::new (&array->slots()[i]) ScriptMember;
    return array;
}

ScriptMemberArray::~ScriptMemberArray() {
    for (uint32_t i = 0; i < m_capacity; ++i) slots()[i].~ScriptMember();
}

bool ScriptMemberArray::gcTrace(Zunder::GC* gc, size_t cursor) {
    // Each cursor covers one chunk, and true asks for the next. With capacity 600, cursors 0 and 1
    // trace 250 slots each and return true; cursor 2 traces the last 100 and returns false. With
    // capacity 500, cursor 1 already returns false.
    const uint64_t first = uint64_t(cursor) * kTraceChunk;
    if (first >= m_capacity) return false;
    const uint64_t end = std::min<uint64_t>(first + kTraceChunk, m_capacity);
    for (uint64_t i = first; i < end; ++i) slots()[i].trace(gc);
    return end < m_capacity;
}

// ---------------------------------------------------------------------------------
// Construction and release

// A new object starts with no references, in the zero-count table (the RCObject
// constructor enters it), with the shared default side record, belonging to the
// content whose code runs.
ScriptObject::ScriptObject(ScriptRuntime* player, uint32_t capacity)
    : m_player(player), m_securityContext(player->runningSecurityContext) {
    // The address serves as the debugging id; release reports the object's end under it and then
    // sets it to 0.
    m_debugId = reinterpret_cast<uint64_t>(this);
    m_memberCapacity = capacity <= 4 ? 4 : capacity;
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    m_members = ScriptMemberArray::create(gc, m_memberCapacity);
    // An object made large enough gets its index at once, sized to a power of two; a smaller one
    // gets it from appendMember.
    if (m_memberCapacity >= kIndexThreshold && !player->isAborted())
        m_index = ScriptMemberIndex::create(gc, Zunder::nextPowerOfTwo(m_memberCapacity));
}

// release keeps these two atoms, so they are dropped here, after everything that can call outside
// code has run.
ScriptObject::~ScriptObject() {
    release();
    m_superOf.assignWithBarrier(ScriptAtom::undefined());
    m_cachedClassName.assignWithBarrier(ScriptAtom::undefined());
    m_protoObject = nullptr;
}

void ScriptObject::release() {
    if (m_released) return;
    // Set before anything else, so a finalizer that leads back here does not release twice, and
    // setMember refuses new writes from this point.
    m_released = 1;
    AuxiliaryData* record = m_aux.get();
    if (record && recordStillLive(record)) {
        if (record->nativeFinalizer) {
            // The finalizer is taken out of the record before the call so that it cannot run
            // again. It runs while the members and the kind are still in place, since those are
            // reset further down.
            NativeFinalizer finalizer = record->nativeFinalizer;
            record->nativeFinalizer = nullptr;
            finalizer(this, record->nativeData);
        }
        // Handles can outlive the object, so each is told that its target is gone before the
        // record lets go of it.
        if (record->handle) record->handle->clearTarget();
        record->handle = nullptr;
        if (record->pathHandle) record->pathHandle->clearTarget();
        record->pathHandle = nullptr;
        if (kind == kScriptVmFaceKind) record->nativeData = 0;
        // The id is a private copy from the system allocator, not collected memory, so it has to
        // be freed by hand.
        Zunder::systemFree(record->registeredId);
        record->registeredId = nullptr;
        record->parents = nullptr;  // the parent list goes with the object
    }
    // The observer hears of the end only while the runtime is still there to have one.
    if (m_debugId && ScriptRuntime::anyRuntimeObserved())
        ScriptRuntime::reportObjectEnded(m_player, m_debugId, getSObject() != nullptr);
    m_debugId = 0;
    activation = 0;
    // A dead array releases its own values when it is destroyed.
    ScriptMemberArray* array = m_members.get();
    if (array && !Zunder::GC::gcOf(array)->isSweeping()) {
        // Clearing the slots lets go of their values now instead of when the array itself is
        // destroyed.
        for (uint32_t i = 0; i < m_memberCount; ++i) array->slots()[i].clear();
    }
    m_members = nullptr;
    m_index = nullptr;
    m_memberCount = m_memberCapacity = 0;
    m_lastHit = 0;
    flags = 0;
    kind = kPlainObjectKind;
    m_clipEventMask = 0;
    m_aux = nullptr;
    m_protoObject = nullptr;
    m_securityContext = nullptr;
    m_creationTarget = nullptr;
}

// The object has a fixed set of references and finishes in one call; the member array, whose size
// is open, is traced in chunks of its own.
bool ScriptObject::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    m_superOf.trace(gc);
    m_cachedClassName.trace(gc);
    gc->traceObjectPointer(m_protoObject);
    gc->traceObjectPointer(m_index);
    gc->traceObjectPointer(m_members);
    gc->traceObjectPointer(m_aux);
    gc->traceObjectPointer(m_creationTarget);
    return false;
}

void ScriptObject::setCreationTarget(coreplayer::SObject* target) {
    m_creationTarget = target;
}

// The slot can be a hole left by a deletion. The pointer is into the current array, so it goes
// stale when an append compacts or grows the members.
ScriptMember* ScriptObject::memberAt(uint32_t position) {
    return position < m_memberCount ? &m_members->slots()[position] : nullptr;
}

bool ScriptObject::caseSensitive() const {
    return m_player->isCaseSensitive();
}

// ---------------------------------------------------------------------------------
// Lookup

ScriptMember* ScriptObject::findOwnMember(ScriptAtom name, bool caseSensitive) {
    name = name.unboxed();
    // An object the running code may not reach looks as if it had no members, so callers treat a
    // refusal like a missing name.
    if (!isAccessibleToRunningCode() || !m_members) return nullptr;
    if (name.tag() != kNameTag && name.tag() != kStringTag) return nullptr;
    Zunder::StringRep16* rep = name.getStringRep();
    ScriptMember* slots = m_members->slots();
    // The position recorded by findOwnMemberExact is only a hint: the range and the name are
    // checked again, since the slot may have been cleared or reused.
    if (m_lastHit < m_memberCount && slots[m_lastHit].name() == rep) return &slots[m_lastHit];
    if (m_index) {
        const uint32_t position = m_index->find(m_player->names(), slots, rep, caseSensitive);
        return position == ScriptMemberIndex::kEmpty ? nullptr : &slots[position];
    }
    // The exact spelling is tried over all slots first, so it wins over an earlier member that
    // differs only in case. With "Foo" in slot 0 and "foo" in slot 1, a search for "foo" gives
    // slot 1 in either mode.
    for (uint32_t i = 0; i < m_memberCount; ++i) {
        if (slots[i].name() == rep) return &slots[i];
    }
    if (caseSensitive) return nullptr;
    const ScriptNameTable& names = m_player->names();
    Zunder::StringRep16* lowerCase = names.lowerCaseOf(rep);
    for (uint32_t i = 0; i < m_memberCount; ++i) {
        Zunder::StringRep16* memberName = slots[i].name();
        // A hole has no name and must be skipped before its lower-case form is asked for.
        if (memberName && names.lowerCaseOf(memberName) == lowerCase) return &slots[i];
    }
    return nullptr;
}

// Unlike findOwnMember, this makes no access check and accepts only the same name pointer,
// whatever the player's case rule. It is also the lookup that records its result for the next
// search.
ScriptMember* ScriptObject::findOwnMemberExact(ScriptAtom name) {
    name = name.unboxed();
    if (!m_members || (name.tag() != kNameTag && name.tag() != kStringTag)) return nullptr;
    Zunder::StringRep16* rep = name.getStringRep();
    ScriptMember* slots = m_members->slots();
    if (m_lastHit < m_memberCount && slots[m_lastHit].name() == rep) return &slots[m_lastHit];
    uint32_t found = ScriptMemberIndex::kEmpty;
    if (m_index) {
        found = m_index->find(m_player->names(), slots, rep, true);
    } else {
        for (uint32_t i = 0; i < m_memberCount && found == ScriptMemberIndex::kEmpty; ++i) {
            if (slots[i].name() == rep) found = i;
        }
    }
    if (found == ScriptMemberIndex::kEmpty) return nullptr;
    m_lastHit = found;
    return &slots[found];
}

ScriptMember* ScriptObject::findOwnMemberByName(const char* text) {
    return findOwnMember(m_player->nameOf(text), caseSensitive());
}

ScriptMember* ScriptObject::findOwnMemberByNameIgnoringCase(const char* text) {
    return findOwnMember(m_player->nameOf(text), false);
}

ScriptMember* ScriptObject::findResolveMember() {
    return findOwnMember(m_player->interned().resolve, caseSensitive());
}

ScriptMember* ScriptObject::findMemberByValue(ScriptAtom value, ScriptAtom& name) {
    // Atoms are compared by their raw words, so this tests identity and not script equality. The
    // first matching slot wins, and `name` is set to undefined when that slot has no name.
    const uint64_t word = value.unboxed().word;
    for (uint32_t i = 0; i < m_memberCount; ++i) {
        ScriptMember& slot = m_members->slots()[i];
        if (slot.value.get().unboxed().word != word) continue;
        if (Zunder::StringRep16* memberName = slot.name())
            name.setName(memberName);
        else
            name.setUndefined();
        return &slot;
    }
    return nullptr;
}

ScriptObject* ScriptObject::getProtoObject() {
    // The member is read instead of m_protoObject because the answer depends on who asks: access
    // and the version flags can hide the prototype from the running code.
    ScriptMember* member = findOwnMember(m_player->interned().proto, caseSensitive());
    if (!member || member->value.get().kind() != kObjectKind) return nullptr;
    if (isPrototypeHiddenFromVersion(member->getFlags(), m_player->getEffectiveSwfVersion())) return nullptr;
    return static_cast<ScriptObject*>(member->value.get().unboxed().pointer());
}

// ---------------------------------------------------------------------------------
// Writes

// Drops the holes and, when the live slots fill three quarters or more, doubles the
// capacity; the index is rebuilt when slots moved.
void ScriptObject::compactOrGrowMembers() {
    ScriptMember* slots = m_members->slots();
    uint32_t live = 0;
    for (uint32_t i = 0; i < m_memberCount; ++i) live += slots[i].isHole() ? 0 : 1;
    // With capacity 8, six live members give 24 against 24 and double it to 16; five give 20, so
    // it stays at 8 and dropping the holes makes the room. Either way at least one slot is free
    // afterwards, which appendMember relies on.
    const uint32_t capacity =
        uint64_t(live) * 4 >= uint64_t(m_memberCapacity) * 3 ? m_memberCapacity * 2 : m_memberCapacity;
    ScriptMemberArray* array = ScriptMemberArray::create(Zunder::GC::gcOf(this), capacity);
    uint32_t to = 0;
    for (uint32_t i = 0; i < m_memberCount; ++i) {
        ScriptMember& from = slots[i];
        // Live members keep their relative order, so compaction does not change the order in which
        // they were added.
        if (from.isHole()) continue;
        ScriptMember& target = array->slots()[to++];
        target.value.assignWithBarrier(from.value.get());
        target.debugTag[0] = from.debugTag[0];
        target.debugTag[1] = from.debugTag[1];
        target.takeNameFrom(from);
    }
    // The old array can linger until it is collected, so its slots give up their references now.
    for (uint32_t i = 0; i < m_memberCount; ++i) slots[i].clear();
    const bool moved = to != m_memberCount;
    m_members = array;
    m_memberCapacity = capacity;
    m_memberCount = to;
    m_lastHit = 0;
    // The index refers to members by position. When no hole was dropped, each member kept its
    // position and the old index still holds, even if the capacity doubled.
    if (moved && m_index) rebuildIndex();
}

void ScriptObject::rebuildIndex() {
    ScriptMemberIndex* index = ScriptMemberIndex::create(Zunder::GC::gcOf(this), m_index->capacity());
    for (uint32_t i = 0; i < m_memberCount; ++i)
        index = index->insert(m_player->names(), m_members->slots(), i);
    m_index = index;
}

// The caller must have made sure the name has no own member, since no duplicate check is made
// here. The returned pointer is good until the next append or any script that may run.
ScriptMember* ScriptObject::appendMember(ScriptAtom name) {
    // Compaction can lower the member count, so the new position is taken only afterwards.
    if (m_memberCount == m_memberCapacity) compactOrGrowMembers();
    const uint32_t position = m_memberCount++;
    ScriptMember* slot = &m_members->slots()[position];
    // The name goes in before indexing, because the index is handed the slots and a position and
    // not the name itself.
    slot->setName(nameRep(name));
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    // The eighth member brings the index into being. The first one created only supplies the
    // capacity of 16: rebuildIndex makes a fresh index of that size and enters all members, the
    // new one included.
    if (!m_index && m_memberCount >= kIndexThreshold && !m_player->isAborted()) {
        m_index = ScriptMemberIndex::create(gc, 16);
        rebuildIndex();
    } else if (m_index) {
        m_index = m_index->insert(m_player->names(), m_members->slots(), position);
    }
    return slot;
}

// An inherited setter of an object with accessors, found along the prototype chain,
// takes the write instead of a new own member.
bool ScriptObject::callInheritedSetter(ScriptAtom name, ScriptAtom value) {
    ScriptAccessor* accessor = nullptr;
    // The search passes over a record that has only a watch or a getter, and goes on to the next
    // prototype. `accessor` may be left pointing at such a record, so it is meaningful only when
    // the search succeeds.
    const bool found = findAlongPrototypes(false, [&](ScriptObject* object) {
        if (!(object->flags & kHasAccessors)) return false;
        accessor = object->getAccessor(name);
        return accessor && accessor->setter.get().kind() == kObjectKind;
    });
    if (!found) return false;
    // The setter gets the value as its one argument and is called with this object, not with the
    // prototype that holds the accessor. Its result is popped and dropped.
    m_player->scriptStack().push(value);
    m_player->callFunctionAndDoActions(
        atom(), nullptr, ScriptAtom::undefined(), 1,
        static_cast<ScriptObject*>(accessor->setter.get().unboxed().pointer()));
    m_player->scriptStack().pop();
    return true;
}

void ScriptObject::markScriptStuck() {
    m_player->debuggerWarning(ScriptRuntime::kPrototypeLimitWarning);
    m_player->stuckScript = true;
}

// `protoObject`, the clip-event mask and the `__resolve` flag follow the members
// they mirror.
void ScriptObject::keepSpecialMembersInStep(ScriptAtom name, ScriptAtom value) {
    const RuntimeNames& names = m_player->interned();
    const bool sensitive = caseSensitive();
    const bool isObject = value.kind() == kObjectKind;
    if (m_player->compareObjectAtoms(name, names.proto, sensitive))
        m_protoObject = isObject ? static_cast<ScriptObject*>(value.unboxed().pointer()) : nullptr;
    // A negative index means the name is no event handler. Otherwise its bit is set whatever the
    // value is: index 4 sets 0x10. Only removeMember takes a single bit away again.
    const int eventIndex = handlerEventIndexOfName(nameRep(name));
    if (eventIndex >= 0) m_clipEventMask |= 1u << eventIndex;
    if (m_player->compareObjectAtoms(name, names.resolve, sensitive)) {
        if (isObject)
            flags |= kHasResolveObject;
        else
            flags &= uint8_t(~kHasResolveObject);
    }
}

// The steps of a member write: the name and access checks; the own member, or an
// inherited setter, or a new member at the end; read-only; the own setter or the
// watch; the version flags that hid the member from the writing code; the debugger's
// watch on the member, asked before the value changes; the value; and
// the members mirrored in the object's fields. A member hidden from the writing code
// loses its version flags; attribute flags in `options` are then given to it.
bool ScriptObject::setMember(ScriptAtom name, ScriptAtom value, uint32_t options) {
    name = name.unboxed();
    if (!name.isNonEmptyName() || !isAccessibleToRunningCode() || m_released) return false;
    ScriptMember* member = findOwnMember(name, caseSensitive());
    const bool replacing = member != nullptr;
    if (!member) {
        if (!(options & kWriteSkipsInheritedSetters) && callInheritedSetter(name, value)) return true;
        member = appendMember(name);
        Zunder::GC* gc = Zunder::GC::gcOf(this);
        // A member created while an activation is set is marked as local to it; one that already
        // existed keeps its flags.
        if (activation) member->setFlags(gc, kMemberActivationLocal);
        // A watch can be placed on a name before the member exists. The new member picks up the
        // flag here, and without it the test below would pass over the watch.
        if ((flags & kHasAccessors) && getAccessor(name)) member->setFlags(gc, kMemberHasAccessor);
    } else if ((member->getFlags() & kMemberReadOnly) && !(options & kWriteIgnoresReadOnly)) {
        return false;
    }

    // A setter consumes the write: the stored value, the mirrored fields and the change tracking
    // are left alone, and the call counts as a success.
    if (member->getFlags() & kMemberHasAccessor) {
        ScriptAccessor* accessor = getAccessor(name);
        if (accessor && accessor->setter.get().kind() == kObjectKind) {
            m_player->scriptStack().push(value);
            m_player->callFunctionAndDoActions(
                atom(), nullptr, ScriptAtom::undefined(), 1,
                static_cast<ScriptObject*>(accessor->setter.get().unboxed().pointer()));
            m_player->scriptStack().pop();
            return true;
        }
        // The watch receives `value` by reference, so what is stored below is the handler's answer
        // and not the value first passed in.
        if (accessor) callWatcher(accessor, member, value, false);
        // The handler may have deleted the member or caused the array to be replaced, so the old
        // pointer cannot be used. If the member is gone, the write is given up.
        member = findOwnMember(name, caseSensitive());
        if (!member) return false;
    }
    const bool isArray = kind == kArrayObjectKind;
    // The length has to be read before the value is stored, because the write may itself change it
    // and keepArrayLengthInStep needs the earlier one.
    const int64_t oldLength = isArray ? storedLength() : 0;
    const bool tracked = isChangeTracked(this);
    // A replaced member of shared-object data goes, and the value comes back as a new
    // member at the end.
    if (tracked && replacing && beforeMemberReplace(this, name)) {
        removeMember(member, name);
        member = appendMember(name);
    }
    if (isHiddenFromVersion(member->getFlags(), m_player->getEffectiveSwfVersion()))
        member->clearFlags(kVersionVisibilityFlags);
    const uint16_t attributes = uint16_t(options & ~uint32_t(kWriteIgnoresReadOnly));
    if (attributes) member->setFlags(Zunder::GC::gcOf(this), attributes);
    if (m_player->memberWatchesSet) m_player->checkMemberWatch(this, name, *member);
    member->assignValue(Zunder::GC::gcOf(this), value);
    // The mirrored fields are updated after any removal and re-append above, since removeMember
    // clears the event bit and the prototype pointer for the same name.
    keepSpecialMembersInStep(name, value);
    if (tracked) afterMemberWrite(this, member);
    if (isArray) keepArrayLengthInStep(name, oldLength);
    m_player->memberWritten(this, name);
    return true;
}

bool ScriptObject::setStringMemberInterned(ScriptAtom name, const char* text) {
    ScriptAtom value;
    value.setUndefined();
    value.setCString(m_player->strings(), text, m_player->getEffectiveSwfVersion());
    // Options of 0 make this an ordinary write: inherited setters apply and a read-only member
    // refuses it. The number and boolean versions do the same.
    return setMember(name, value, 0);
}

bool ScriptObject::setStringMember(const char* name, const char* text) {
    return setStringMemberInterned(m_player->nameOf(name), text);
}

bool ScriptObject::setNumberMember(const char* name, double number) {
    ScriptAtom value;
    value.setNumber(Zunder::GC::gcOf(this), number);
    return setMember(m_player->nameOf(name), value, 0);
}

bool ScriptObject::setBooleanMember(const char* name, bool flag) {
    ScriptAtom value;
    value.setBoolean(flag);
    return setMember(m_player->nameOf(name), value, 0);
}

void ScriptObject::setMemberBoxName(ScriptMember* slot, ScriptAtom name) {
    slot->value.setBoxName(Zunder::GC::gcOf(this), name);
}

// False covers both a missing member and one protected from deletion. The value's own type does
// not matter, and no setter or watch is called.
bool ScriptObject::deleteMember(ScriptAtom name) {
    name = name.unboxed();
    ScriptMember* member = findOwnMember(name, caseSensitive());
    if (!member || (member->getFlags() & kMemberDontDelete)) return false;
    // The tracker is told while the member still has its name and value.
    if (isChangeTracked(this)) beforeMemberDelete(this, member);
    removeMember(member, name);
    return true;
}

void ScriptObject::removeMember(ScriptMember* member, ScriptAtom name) {
    // The index entry must go while the slot still has its name. The member's own spelling is used
    // with an exact match, so another member that differs only in case keeps its entry.
    if (m_index) m_index->remove(m_player->names(), m_members->slots(), member->name(), true);
    const bool wasObject = member->value.get().kind() == kObjectKind;
    // The slot becomes a hole and the member count stays, so the positions held by the index and
    // by callers that walk the slots remain right.
    member->clear();
    const int eventIndex = handlerEventIndexOfName(nameRep(name));
    if (eventIndex >= 0) m_clipEventMask &= ~(1u << eventIndex);
    if (wasObject && m_player->compareObjectAtoms(name, m_player->interned().resolve, caseSensitive()))
        flags &= uint8_t(~kHasResolveObject);
    if (m_player->compareObjectAtoms(name, m_player->interned().proto, caseSensitive()))
        m_protoObject = nullptr;
    removeAccessor(name);
}

// ---------------------------------------------------------------------------------
// Side record

AuxiliaryData* ScriptObject::auxiliaryData() const {
    // The fallback record is shared by every object without its own, so the result is for reading
    // only; anything that changes a field goes through ensureOwnAuxiliaryData.
    if (AuxiliaryData* own = m_aux.get()) return own;
    return m_player->sharedDefaultAuxiliaryData();
}

AuxiliaryData* ScriptObject::ensureOwnAuxiliaryData() {
    if (!m_aux) m_aux = new (Zunder::GC::gcOf(this), AuxiliaryData::kAllocFlags) AuxiliaryData;
    return m_aux;
}

void ScriptObject::setNativeHandler(NativeHandler handler) {
    // Comparing first keeps an object on the shared record while its value equals the default. The
    // other setters of the side record follow the same pattern.
    if (auxiliaryData()->nativeHandler != handler) ensureOwnAuxiliaryData()->nativeHandler = handler;
}

void ScriptObject::setNativeData(uint64_t data) {
    const AuxiliaryData* record = auxiliaryData();
    // Number and object exclude each other: setting one clears the other, so the early return
    // needs both to be as wanted already.
    if (record->nativeData == data && !record->nativeObject) return;
    AuxiliaryData* own = ensureOwnAuxiliaryData();
    own->nativeData = data;
    own->nativeObject = nullptr;
}

void ScriptObject::setNativeDataObject(Zunder::GCTraceableObject* object) {
    const AuxiliaryData* record = auxiliaryData();
    if (record->nativeObject == object && record->nativeData == 0) return;
    AuxiliaryData* own = ensureOwnAuxiliaryData();
    own->nativeData = 0;
    own->nativeObject = object;
}

void ScriptObject::setVmObject(Zunder::GCTraceableObject* object) {
    setNativeDataObject(object);
    // The kind changes together with the stored object, and vmObject returns the object only under
    // that kind. Passing null turns the object back into a plain one.
    kind = object ? kScriptVmFaceKind : kPlainObjectKind;
}

Zunder::GCTraceableObject* ScriptObject::vmObject() const {
    return kind == kScriptVmFaceKind ? auxiliaryData()->nativeObject.get() : nullptr;
}

Zunder::StringRep16* ScriptObject::stringObjectText() const {
    if (kind != kStringObjectKind) return nullptr;
    // The cast relies on the kind test above: for a string object the native object is its text.
    return static_cast<Zunder::StringRep16*>(auxiliaryData()->nativeObject.get());
}

void ScriptObject::setNativeFinalizer(NativeFinalizer finalizer) {
    if (auxiliaryData()->nativeFinalizer != finalizer) ensureOwnAuxiliaryData()->nativeFinalizer = finalizer;
}

void ScriptObject::setRegisteredId(const char* id) {
    // Clearing an id that was never set must not create a record of its own.
    if (!id && !auxiliaryData()->registeredId) return;
    AuxiliaryData* own = ensureOwnAuxiliaryData();
    Zunder::systemFree(own->registeredId);
    own->registeredId = nullptr;
    if (!id) return;
    const size_t length = std::strlen(id) + 1;
    // The text is copied with its terminating zero, so the caller keeps ownership of `id`; release
    // frees the copy.
    own->registeredId = static_cast<char*>(Zunder::systemAlloc(length, 0));
    std::memcpy(own->registeredId, id, length);
}

void ScriptObject::setAmfIndex(int32_t index) {
    if (auxiliaryData()->amfIndex != index) ensureOwnAuxiliaryData()->amfIndex = index;
}

void ScriptObject::setBoundName(ScriptAtom name) {
    if (auxiliaryData()->boundName.get().word != name.word)
        ensureOwnAuxiliaryData()->boundName.assignWithBarrier(name);
}

ScriptObjectHandle* ScriptObject::getHandle() {
    // The handle is made on first request and then reused, so all who ask share one object, and
    // release has a single target to clear.
    if (ScriptObjectHandle* handle = auxiliaryData()->handle) return handle;
    AuxiliaryData* own = ensureOwnAuxiliaryData();
    own->handle = new (Zunder::GC::gcOf(this)) ScriptObjectHandle(this);
    return own->handle;
}

ScriptObjectHandle* ScriptObject::getPathHandle() {
    if (ScriptObjectHandle* handle = auxiliaryData()->pathHandle) return handle;
    AuxiliaryData* own = ensureOwnAuxiliaryData();
    own->pathHandle = new (Zunder::GC::gcOf(this)) ScriptObjectHandle(this);
    return own->pathHandle;
}

bool ScriptObject::isFunctionValue(ScriptAtom value) const {
    ScriptObject* object = m_player->atomToObject(value);
    return object && object->isFunction();
}

bool ScriptObject::isPlainObject() const {
    const AuxiliaryData* record = auxiliaryData();
    // A native handler or a native object does not count against being plain; only the kind, the
    // native number and the finalizer are looked at.
    return kind == kPlainObjectKind && record->nativeData == 0 && !record->nativeFinalizer;
}

// ---------------------------------------------------------------------------------
// Accessors and watches

HeapScriptNameHashTable* ScriptObject::ensureAccessorTable() {
    if (HeapScriptNameHashTable* table = auxiliaryData()->accessorTable) return table;
    AuxiliaryData* own = ensureOwnAuxiliaryData();
    own->accessorTable = new (Zunder::GC::gcOf(this)) HeapScriptNameHashTable(Zunder::GC::gcOf(this), 16);
    return own->accessorTable;
}

ScriptAccessor* ScriptObject::getAccessor(ScriptAtom name) {
    // Reading through auxiliaryData means that a query on an object without accessors creates
    // neither a side record nor a table.
    HeapScriptNameHashTable* table = auxiliaryData()->accessorTable;
    name = name.unboxed();
    if (!table || name.kind() != kNameKind) return nullptr;
    uint64_t value = 0;
    if (!table->table.lookup(m_player->names(), name.getStringRep(), value, caseSensitive())) return nullptr;
    return reinterpret_cast<ScriptAccessor*>(value);
}

bool ScriptObject::addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, uint16_t memberFlags) {
    name = name.unboxed();
    if (!name.isNonEmptyName()) return false;
    if (!isFunctionValue(getter)) return false;
    // A null setter is allowed and makes the property one without a setter, since setMember calls
    // only a setter that is an object.
    if (!setter.isNull() && (setter.kind() != kObjectKind || !isFunctionValue(setter))) return false;
    ScriptMember* member = findOwnMember(name, caseSensitive());
    if (!member) {
        // The accessor needs a member to carry its flag, so an undefined one is made. Inherited
        // setters are skipped because one of them would take the write and leave no own member.
        if (!setMember(name, ScriptAtom::undefined(), kWriteSkipsInheritedSetters) || m_released)
            return false;
        // A watch set earlier on this name can run script during that write, so the member is
        // looked up afresh and may be missing.
        member = findOwnMember(name, caseSensitive());
        if (!member) return false;
    }
    member->setFlags(Zunder::GC::gcOf(this), memberFlags | kMemberHasAccessor);
    ScriptAccessor* accessor = getAccessor(name);
    // A record left by watch is reused, so the watch handler stays when a getter and setter are
    // added.
    if (!accessor) {
        accessor = new (Zunder::GC::gcOf(this), ScriptAccessor::kAllocFlags) ScriptAccessor;
        if (!ensureAccessorTable()->table.set(m_player->names(), name.getStringRep(),
                                              reinterpret_cast<uint64_t>(accessor), caseSensitive()))
            return false;
    }
    accessor->getter.assignWithBarrier(getter.unboxed());
    accessor->setter.assignWithBarrier(setter.unboxed());
    flags |= kHasAccessors;
    return true;
}

bool ScriptObject::addNativeAccessor(const char* name, NativeHandler handler, uint32_t getterIndex,
                                     uint32_t setterIndex, uint16_t memberFlags) {
    ScriptObject* getter = m_player->createObject(0);
    ScriptObject* setter = m_player->createObject(0);
    getter->setNativeHandler(handler);
    // Getter and setter share one handler; the number stored in each function object is what tells
    // them apart.
    getter->setNativeData(getterIndex);
    setter->setNativeHandler(handler);
    setter->setNativeData(setterIndex);
    return addProperty(m_player->nameOf(name), getter->atom(), setter->atom(), memberFlags);
}

// The accessors are the prototype's: they are made and installed as the prototype's
// own content (none for a shared class prototype), whoever's code asked for them, so
// that every content that reaches the prototype reaches them too. Code that may not
// touch the prototype installs nothing.
void ScriptObject::addNativeAccessors(ScriptObject* object, const char* names, NativeHandler handler,
                                      uint32_t firstIndex) {
    ScriptObject* prototype = object ? object->getProtoObject() : nullptr;
    // The flag makes the installation happen once per prototype, however many objects built on it
    // come through here.
    if (!prototype || (prototype->flags & kNativeAccessorsInstalled) ||
        !prototype->isAccessibleToRunningCode())
        return;
    coreplayer::RunningSecurityContextScope asPrototype(prototype->m_player, prototype->m_securityContext,
                                                        coreplayer::RunningSecurityContextScope::kAsPlayer);
    uint32_t k = 0;
    // `names` is a run of zero-terminated strings ended by an empty one. Each name uses two
    // indexes: with firstIndex 10 the third name gets 14 for its getter and 15 for its setter.
    for (const char* name = names; *name; name += std::strlen(name) + 1, ++k)
        prototype->addNativeAccessor(name, handler, firstIndex + 2 * k, firstIndex + 2 * k + 1, 0);
    prototype->flags |= kNativeAccessorsInstalled;
}

void ScriptObject::addNativeGetters(ScriptObject* object, const char* const* names, uint32_t count,
                                    NativeHandler handler, uint32_t firstGetter, uint32_t setterIndex) {
    ScriptObject* prototype = object ? object->getProtoObject() : nullptr;
    if (!prototype || (prototype->flags & kNativeAccessorsInstalled) ||
        !prototype->isAccessibleToRunningCode())
        return;
    prototype->flags |= kNativeAccessorsInstalled;
    coreplayer::RunningSecurityContextScope asPrototype(prototype->m_player, prototype->m_securityContext,
                                                        coreplayer::RunningSecurityContextScope::kAsPlayer);
    for (uint32_t i = 0; i < count; ++i)
        prototype->addNativeAccessor(names[i], handler, firstGetter + i, setterIndex, 0);
}

bool ScriptObject::watch(ScriptAtom name, ScriptAtom handler, ScriptAtom data, bool sensitive) {
    name = name.unboxed();
    if (!name.isNonEmptyName()) return false;
    if (!isFunctionValue(handler)) return false;
    // The table is made even when no member has this name, so that setMember can find the watch
    // once the member appears.
    HeapScriptNameHashTable* table = ensureAccessorTable();
    uint64_t value = 0;
    ScriptAccessor* accessor = nullptr;
    // An existing record may belong to a getter and setter. Adding the watch to it keeps both, and
    // a second watch on the name replaces the first.
    if (table->table.lookup(m_player->names(), name.getStringRep(), value, sensitive)) {
        accessor = reinterpret_cast<ScriptAccessor*>(value);
    } else {
        accessor = new (Zunder::GC::gcOf(this), ScriptAccessor::kAllocFlags) ScriptAccessor;
        if (!table->table.set(m_player->names(), name.getStringRep(), reinterpret_cast<uint64_t>(accessor),
                              sensitive))
            return false;
    }
    accessor->watchHandler.assignWithBarrier(handler.unboxed());
    accessor->watchData.assignWithBarrier(data.unboxed());
    flags |= kHasAccessors;
    // Without the flag on an existing member, setMember would store values without looking for the
    // watch.
    if (ScriptMember* member = findOwnMember(name, sensitive))
        member->setFlags(Zunder::GC::gcOf(this), kMemberHasAccessor);
    return true;
}

bool ScriptObject::unwatch(ScriptAtom name) {
    name = name.unboxed();
    HeapScriptNameHashTable* table = auxiliaryData()->accessorTable;
    if (!table || !name.isNonEmptyName()) return false;
    ScriptAccessor* accessor = getAccessor(name);
    // A record with a getter belongs to addProperty, so it is left whole and the call reports
    // false.
    if (!accessor || !accessor->getter.get().isUndefined()) return false;
    if (ScriptMember* member = findOwnMember(name, caseSensitive())) member->clearFlags(kMemberHasAccessor);
    table->table.remove(m_player->names(), name.getStringRep(), caseSensitive());
    return true;
}

void ScriptObject::removeAccessor(ScriptAtom name) {
    ScriptAccessor* accessor = getAccessor(name);
    if (!accessor) return;
    // The getter and setter are emptied in the record itself, which also takes effect for anyone
    // still holding a pointer to it.
    accessor->getter.assignWithBarrier(ScriptAtom::undefined());
    accessor->setter.assignWithBarrier(ScriptAtom::undefined());
    // A watch outlives the member it was placed on: the record stays in the table, and a member
    // created later under this name is watched again.
    if (!accessor->watchHandler.get().isUndefined()) return;
    if (ScriptMember* member = findOwnMember(name, caseSensitive())) member->clearFlags(kMemberHasAccessor);
    auxiliaryData()->accessorTable->table.remove(m_player->names(), name.unboxed().getStringRep(),
                                                 caseSensitive());
}

// The handler is called with (name, old value, new value, data) as its arguments,
// pushed last first, and its answer replaces the value being written. Below SWF 7 a
// record in a call calls nothing more; from SWF 7 on calls nest up to 65 deep.
void ScriptObject::callWatcher(ScriptAccessor* accessor, ScriptMember* member, ScriptAtom& value,
                               bool lookThroughPrototypes) {
    // The depth test lets counts 0 to 64 through. When the call is refused, `value` is untouched,
    // so the write goes on with the value it had.
    if (!accessor || accessor->busy || accessor->depth > 64) return;
    ScriptObject* handler = m_player->atomToObject(accessor->watchHandler.get());
    if (!handler) return;
    // The old value is copied before the call because the handler can change or remove the member.
    ScriptAtom oldValue = member->value.get().unboxed();
    if (lookThroughPrototypes && oldValue.isUndefined()) {
        ScriptAtom name;
        name.setName(member->name());
        findAlongPrototypes(false, [&](ScriptObject* object) {
            ScriptMember* inherited = object->findOwnMember(name, caseSensitive());
            if (inherited) oldValue = inherited->value.get().unboxed();
            return inherited != nullptr;
        });
    }
    coreplayer::ActionScriptStack& stack = m_player->scriptStack();
    ScriptAtom memberName;
    memberName.setName(member->name());
    stack.push(accessor->watchData.get());
    stack.push(value);
    stack.push(oldValue);
    stack.push(memberName);
    // The version is read once and kept, so the same counter that was raised before the call is
    // lowered after it, even if the effective version differs by then.
    const bool belowSwf7 = m_player->getEffectiveSwfVersion() < 7;
    if (belowSwf7)
        accessor->busy = 1;
    else
        ++accessor->depth;
    if (m_player->callFunction(atom(), nullptr, ScriptAtom::undefined(), 4, handler)) m_player->doActions(0);
    if (belowSwf7)
        accessor->busy = 0;
    else
        --accessor->depth;
    value = stack.pop();
}

void ScriptObject::notifyWatcher(ScriptMember* member, ScriptAtom& value) {
    // The name is taken from the member itself, so the caller needs only the slot. `value` may
    // come back changed, and nothing is stored in the member here.
    ScriptAtom name;
    name.setName(member->name());
    callWatcher(getAccessor(name), member, value, false);
}

// Text fields receive no load, frame, unload, mouse, data, initialize or construct
// handlers, and clips that are neither sprites nor buttons none of the first ten
// events or construct.
uint32_t ScriptObject::computeClipEventMask() {
    constexpr uint32_t kTextFieldExcluded = 0x3F | 0x100 | 0x200 | 0x40000;
    constexpr uint32_t kOtherKindExcluded = 0x3FF | 0x40000;
    coreplayer::ScriptThread* timeline = getSObject();
    // A timeline without a movie, or with one below SWF 6, receives no events through this mask.
    // An object without a timeline goes on and gets the plain union.
    if (timeline && (!timeline->movie || timeline->movie->getSwfVersion() < 6)) return 0;
    uint32_t mask = 0;
    // The visitor returns false each time, so the walk does not stop early and handlers defined on
    // prototypes count as well as the object's own.
    findAlongPrototypes(true, [&](ScriptObject* object) {
        mask |= object->m_clipEventMask;
        return false;
    });
    coreplayer::SObject* clip = timeline ? timeline->rootObject : nullptr;
    if (!clip) return mask;
    using coreplayer::CharacterType;
    const int32_t kind = clip->characterType;
    if (kind == int32_t(CharacterType::EditText)) {
        // A collected mask of 0x4C1 becomes 0x4C0 for a text field, which keeps bits 6 and 7;
        // under the other exclusion it becomes 0x400.
        mask &= ~kTextFieldExcluded;
    } else if (kind != int32_t(CharacterType::Button) && kind != int32_t(CharacterType::Sprite) &&
               kind != int32_t(CharacterType::LoadedContentHolder) &&
               kind != int32_t(CharacterType::MainMovieClip)) {
        mask &= ~kOtherKindExcluded;
    }
    return mask;
}

}  // namespace avm1
