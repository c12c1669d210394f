#pragma once
// What a legacy shared-object face keeps as its native data: one local object
// (storage/sharedobject/SharedObject.h) or one remote object
// (storage/sharedobject/RemoteSharedObject.h). The face's kind says only that it is a
// shared object; the handle says which of the two it stands for.
//
// The close guard: the player's answer to whether objects may be closed now. While it
// answers false (the player aborted or its memory ran out) a close does nothing: no
// flush, no message to the server.

#include <functional>
#include <utility>

namespace storage {

class RemoteSharedObject;
class SharedObject;

using SharedObjectCloseGuard = std::function<bool()>;

class SharedObjectHandle {
public:
    virtual SharedObject* asLocal() { return nullptr; }
    virtual RemoteSharedObject* asRemote() { return nullptr; }
    void setCloseGuard(SharedObjectCloseGuard guard) { m_closeGuard = std::move(guard); }
    bool mayClose() const { return !m_closeGuard || m_closeGuard(); }

protected:
    ~SharedObjectHandle() = default;

private:
    SharedObjectCloseGuard m_closeGuard;
};

}  // namespace storage
