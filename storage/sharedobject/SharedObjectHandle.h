#pragma once
// What a legacy shared-object face keeps as its native data: one local object
// (storage/sharedobject/SharedObject.h) or one remote object
// (storage/sharedobject/RemoteSharedObject.h). The face's kind says only that it is a
// shared object; the handle says which of the two it stands for.

namespace storage {

class RemoteSharedObject;
class SharedObject;

class SharedObjectHandle {
public:
    virtual SharedObject* asLocal() { return nullptr; }
    virtual RemoteSharedObject* asRemote() { return nullptr; }

protected:
    ~SharedObjectHandle() = default;
};

}  // namespace storage
