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
// is ever pending. `clear` empties "data" and deletes the file.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "vm/core/Atom.h"

namespace storage {
class SharedObject;
}

namespace Quenvar {

class String;

class SharedObjectObject : public EventDispatcherObject {
public:
    SharedObjectObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    void bind(storage::SharedObject* object);
    bool hasLiveObject() const { return liveObject() != nullptr; }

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
