#pragma once
// Change tracking of shared-object data in the legacy runtime: a write anywhere inside a
// shared object's data, however deep, marks the shared object changed, so that its
// next flush writes it.
//
// The data object (kind kSharedObjectDataKind) is the "data" member of its face (kind
// kSharedObjectFaceKind, whose native data is the storage::SharedObjectHandle of a local
// or a remote object). A remote object also hears the name of every data member that
// changes, which its member states keep (storage/sharedobject/RemoteSharedObject.h). Every object
// reachable from the data through members that are not hidden from enumeration and
// accept serialisation (not a function, not a clip's object) keeps a parent list:
// `parentEntriesMatchMembers`: for each parent, as many entries as the parent has
// members referring to it (linked from the top down by `linkParents`). A change marks
// the member's changed state (data members only) and walks the entries up to the face;
// an entry is `busy` while the walk passes it, so a cycle is walked once. An object
// whose `linkDepth` is above 0 is being linked as a parent right now, which stops a
// cycle in `linkParents`.
//
// The member setters call `isChangeTracked` first: data objects and objects with
// parents; everything else pays one branch.

#include <cstdint>

#include "avm1/core/ScriptObject.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace storage {
class RemoteSharedObject;
class SharedObject;
}  // namespace storage

namespace avm1 {

class SharedObjectParent : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced;

    // Weak: a parent owns its children through its members, never the reverse, so data
    // held for a last flush does not keep its face alive.
    Zunder::WeakMember<ScriptObject> parent;
    Zunder::GCMember<SharedObjectParent> next;
    bool busy = false;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(parent);
        gc->traceObjectPointer(next);
        return false;
    }
};

// The local shared object a face stands for, or null.
storage::SharedObject* sharedObjectOfFace(const ScriptObject* face);
// The remote shared object a face stands for, or null.
storage::RemoteSharedObject* remoteSharedObjectOfFace(const ScriptObject* face);
bool hasParents(const ScriptObject* object);
inline bool isChangeTracked(const ScriptObject* object) {
    return object->kind == kSharedObjectDataKind || hasParents(object);
}
// Objects that go into the file and are tracked: not functions, not clips' objects.
bool acceptsSerialisation(const ScriptObject* object);

// A member of a data object gets its changed state; a face marks its shared object;
// then the change goes up through the parents. `member` may be null (the whole object).
void markMemberChanged(ScriptObject* object, ScriptMember* member);
// Before a member of a tracked object is replaced: the change is marked, the old object
// value unlinked, and the member removed; false when there was nothing to replace (no
// member, or a hidden member holding undefined).
bool beforeMemberReplace(ScriptObject* object, ScriptAtom name);
// After a member of a tracked object was written: marked, and an object value linked.
void afterMemberWrite(ScriptObject* object, ScriptMember* member);
// Before a member of a tracked object is deleted.
void beforeMemberDelete(ScriptObject* object, ScriptMember* member);
void markParentsChanged(ScriptObject* object);
void linkParents(ScriptObject* parent, ScriptObject* object);
void unlinkParent(ScriptObject* object, ScriptObject* parent);
void unlinkChildren(ScriptObject* object);
// Makes `data` the object `slot` holds and, with a face, the face's read-only, undeletable
// "data" member linked as its child; the data it replaces, which a script may still hold,
// is plain data again.
void installSharedObjectData(ScriptObject* face, Zunder::RCMember<ScriptObject>& slot, ScriptObject* data);
// The entries of `object` for `parent`.
uint32_t parentEntryCount(const ScriptObject* object, const ScriptObject* parent);

}  // namespace avm1
