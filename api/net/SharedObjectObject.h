#pragma once
// The native half of a SharedObject: the script face of one object of the player's
// shared-object store (storage/sharedobject/SharedObject.h). The store holds its face
// weakly, so `getLocal` answers this same object while it lives, and once it has been
// collected the store flushes the object and the next `getLocal` reads the file anew.
//
// hasLiveObject: a face is bound to its store object for its whole life and reaches it
// only while the player's store still lists it; a face made by `new`, or one whose
// player closed its store, has none, and every native but `objectEncoding` then raises
// Error 2159.
//
// `flush` answers "flushed" only once the file is whole on the device (or there was
// nothing to write); otherwise it raises Error 2130 and the object stays dirty. No flush
// is ever pending, and none sends a status event. `clear` empties "data" and deletes the
// file.
//
// Status events of the store object (`dispatchStatus`) reach the listeners as a
// NetStatusEvent "netStatus" whose info object has "code", "level" and, when given,
// "description" and "details"; they are sent on the main thread, from the call that
// raised them, in the order raised.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class String;

class SharedObjectObject : public EventDispatcherObject, public storage::SharedObjectStatusListener {
public:
    SharedObjectObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    void bind(storage::SharedObject* object);
    bool hasLiveObject() const { return liveObject() != nullptr; }
    // The store object behind the face, null when it has none.
    storage::SharedObject* storedObject() const { return liveObject(); }
    void dispatchStatus(const storage::SharedObjectStatus& status) override;

    // ----- natives
    Atom get_data();
    String* flush(int32_t minDiskSpace);
    void clear();
    void close();
    uint32_t get_size();
    void setDirty(String* propertyName);
    void setProperty(String* propertyName, Atom value);
    uint32_t get_objectEncoding();

private:
    storage::SharedObject* liveObject() const;
    // The live object, else Error 2159.
    storage::SharedObject& validObject();

    storage::SharedObject* m_object = nullptr;
};

}  // namespace Quenvar
