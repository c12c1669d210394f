/*
 * Turns a write to a member deep inside shared-object data into a mark on the shared object, by
 * keeping entries on a tracked child that point back to the objects holding it. Linking goes
 * downwards and recurses through newly linked children, while marking goes upwards through the
 * same entries until it meets a face. A member write is bracketed: the old value is unlinked while
 * the member still holds it, and the new value is linked once the member holds it. Installing data
 * on a face joins the two ends.
 */
#include "avm1/core/SharedObjectData.h"

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptRuntime.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"

namespace avm1 {

namespace {

// Answers null for an object without a record of its own, which the readers below take as having
// no parents; code that adds entries or link depth calls ensureOwnAuxiliaryData instead.
AuxiliaryData* ownRecord(const ScriptObject* object) {
    return object->hasOwnAuxiliaryData() ? object->auxiliaryData() : nullptr;
}

// The members of `parent` whose value is `object`, each visited in order.
template <class Visit>
void forEachMemberReferringTo(ScriptObject* parent, const ScriptObject* object, Visit&& visit) {
    for (uint32_t i = 0; i < parent->memberCount(); ++i) {
        ScriptMember* member = parent->memberAt(i);
        if (!member->isHole() && objectOf(member->value.get()) == object) visit(member);
    }
}

// The object values of `object` that are tracked: enumerable and serialisable.
template <class Visit>
void forEachTrackedChild(ScriptObject* object, Visit&& visit) {
    // A child held by two members is visited twice; the second linkParents call finds its entries
    // complete and adds nothing.
    for (uint32_t i = 0; i < object->memberCount(); ++i) {
        ScriptMember* member = object->memberAt(i);
        if (member->isHole() || (member->getFlags() & kMemberDontEnum)) continue;
        ScriptObject* child = objectOf(member->value.get());
        if (child && acceptsSerialisation(child)) visit(child);
    }
}

}  // namespace

namespace {

storage::SharedObjectHandle* handleOfFace(const ScriptObject* face) {
    // The kind is tested first because nativeData is cast without any other check.
    if (face->kind != kSharedObjectFaceKind) return nullptr;
    return reinterpret_cast<storage::SharedObjectHandle*>(face->nativeData());
}

// A member of a remote object's data changed: the object's faces among the data's
// parents hear its name.
void noteRemoteMemberChanged(ScriptObject* data, ScriptMember* member) {
    const AuxiliaryData* record = ownRecord(data);
    for (SharedObjectParent* entry = record ? record->parents.get() : nullptr; entry;
         entry = entry->next.get()) {
        ScriptObject* face = entry->parent.get();
        storage::RemoteSharedObject* remote = face ? remoteSharedObjectOfFace(face) : nullptr;
        if (!remote) continue;
        ScriptAtom name;
        name.setName(member->name());
        remote->noteScriptChange(textOfAtom(data->player(), name));
    }
}

}  // namespace

storage::SharedObject* sharedObjectOfFace(const ScriptObject* face) {
    storage::SharedObjectHandle* handle = handleOfFace(face);
    return handle ? handle->asLocal() : nullptr;
}

storage::RemoteSharedObject* remoteSharedObjectOfFace(const ScriptObject* face) {
    storage::SharedObjectHandle* handle = handleOfFace(face);
    return handle ? handle->asRemote() : nullptr;
}

bool hasParents(const ScriptObject* object) {
    const AuxiliaryData* record = ownRecord(object);
    return record && record->parents.get();
}

bool acceptsSerialisation(const ScriptObject* object) {
    return !object->isFunction() && !object->getSObject();
}

uint32_t parentEntryCount(const ScriptObject* object, const ScriptObject* parent) {
    const AuxiliaryData* record = ownRecord(object);
    uint32_t count = 0;
    for (SharedObjectParent* entry = record ? record->parents.get() : nullptr; entry;
         entry = entry->next.get())
        if (entry->parent.get() == parent) ++count;
    return count;
}

void markMemberChanged(ScriptObject* object, ScriptMember* member) {
    // The walk upwards ends at a face. A remote face has no local object, so nothing is marked on
    // it here; it hears member names through noteRemoteMemberChanged instead.
    if (object->kind == kSharedObjectFaceKind) {
        storage::SharedObject* shared = sharedObjectOfFace(object);
        if (shared && (shared->flags() & storage::kKeptInLocalFile)) shared->markDirty();
        return;
    }
    if (object->kind == kSharedObjectDataKind && member) {
        member->setPersistFlag0(Zunder::GC::gcOf(object));
        noteRemoteMemberChanged(object, member);
    }
    markParentsChanged(object);
}

void markParentsChanged(ScriptObject* object) {
    AuxiliaryData* record = ownRecord(object);
    for (SharedObjectParent* entry = record ? record->parents.get() : nullptr; entry;
         entry = entry->next.get()) {
        ScriptObject* parent = entry->parent.get();
        // With a holding b and b holding a, the walk can come back to an entry it is still inside;
        // the busy flag stops it there. The flag belongs to the entry, not the object, so other
        // entries of the same object are still followed.
        if (entry->busy || !parent) continue;
        entry->busy = true;
        forEachMemberReferringTo(parent, object,
                                 [&](ScriptMember* member) { markMemberChanged(parent, member); });
        entry->busy = false;
    }
}

void linkParents(ScriptObject* parent, ScriptObject* object) {
    if (!object || !acceptsSerialisation(object)) return;
    // With a holding b and b holding a, linking a under its face and then b under a raises the
    // depth of a, so the call for a under b returns here and the recursion ends.
    if (const AuxiliaryData* record = ownRecord(object); record && record->linkDepth > 0) return;
    AuxiliaryData* parentRecord = parent->ensureOwnAuxiliaryData();
    ++parentRecord->linkDepth;
    uint32_t references = 0;
    forEachMemberReferringTo(parent, object, [&](ScriptMember*) { ++references; });
    // An object without parents gets one entry even when no member of the parent refers to it at
    // this moment.
    if (!hasParents(object) && references == 0) references = 1;
    uint32_t entries = parentEntryCount(object, parent);
    // Only the shortfall is added: with two members holding the object and one entry present, one
    // more is made. An object that gains no entry is not walked further, so a subtree already
    // linked is not visited again.
    if (entries < references) {
        AuxiliaryData* record = object->ensureOwnAuxiliaryData();
        Zunder::GC* gc = Zunder::GC::gcOf(object);
        for (; entries < references; ++entries) {
            auto* entry = new (gc, SharedObjectParent::kAllocFlags) SharedObjectParent;
            entry->parent = parent;
            entry->next = record->parents.get();
            record->parents = entry;
        }
        forEachTrackedChild(object, [&](ScriptObject* child) { linkParents(object, child); });
    }
    --parentRecord->linkDepth;
}

void unlinkParent(ScriptObject* object, ScriptObject* parent) {
    AuxiliaryData* record = ownRecord(object);
    if (!record) return;
    SharedObjectParent* previous = nullptr;
    for (SharedObjectParent* entry = record->parents.get(); entry; entry = entry->next.get()) {
        if (entry->parent.get() != parent) {
            previous = entry;
            continue;
        }
        if (previous)
            previous->next = entry->next.get();
        else
            record->parents = entry->next.get();
        // One entry goes per call, for one member letting go. It keeps its next link, so a marking
        // walk standing on it can continue.
        entry->parent = nullptr;
        break;
    }
    // Without entries the object leads to no parent, so the entries it gave its own children are
    // taken back too, and so on down.
    if (!record->parents.get()) unlinkChildren(object);
}

void unlinkChildren(ScriptObject* object) {
    for (uint32_t i = 0; i < object->memberCount(); ++i) {
        ScriptMember* member = object->memberAt(i);
        if (member->isHole()) continue;
        ScriptObject* child = objectOf(member->value.get());
        if (child && hasParents(child)) unlinkParent(child, object);
    }
}

bool beforeMemberReplace(ScriptObject* object, ScriptAtom name) {
    ScriptMember* member = object->findOwnMember(name, object->player()->isCaseSensitive());
    if (!member) return false;
    if ((member->getFlags() & kMemberDontEnum) && member->value.get().isUndefined()) return false;
    beforeMemberDelete(object, member);
    return true;
}

void beforeMemberDelete(ScriptObject* object, ScriptMember* member) {
    markMemberChanged(object, member);
    if (ScriptObject* old = objectOf(member->value.get()); old && hasParents(old)) unlinkParent(old, object);
}

void afterMemberWrite(ScriptObject* object, ScriptMember* member) {
    markMemberChanged(object, member);
    // A write to a hidden member is still marked, but no link is made for the value it holds.
    if (member->getFlags() & kMemberDontEnum) return;
    if (ScriptObject* child = objectOf(member->value.get())) linkParents(object, child);
}

void installSharedObjectData(ScriptObject* face, Zunder::RCMember<ScriptObject>& slot, ScriptObject* data) {
    // Must come before setMember: the old data is found through the face's member, and its entry
    // would stay behind once that member refers to the new data.
    if (face) unlinkChildren(face);
    if (ScriptObject* old = slot.get(); old && old != data) old->kind = kPlainObjectKind;
    data->kind = kSharedObjectDataKind;
    slot = data;
    // Without a face the data is still tracked because of its kind, but a mark on it goes no
    // further while it has no parent.
    if (!face) return;
    face->setMember(data->player()->nameOf("data"), data->atom(),
                    uint32_t(kWriteIgnoresReadOnly) | kMemberDontDelete | kMemberReadOnly);
    linkParents(face, data);
}

}  // namespace avm1
