#pragma once
// What a legacy shared-object face keeps as its native data: one local object
// (storage/sharedobject/SharedObject.h) or one remote object
// (storage/sharedobject/RemoteSharedObject.h). The face's kind says only that it is a
// shared object; the handle says which of the two it stands for.
//
// The close guard: the player's answer to whether objects may be closed now. While it
// answers false (the player aborted or its memory ran out) a close does nothing: no
// flush, no message to the server.
//
// The bridge face: the legacy face of a script VM object, the face of kind 39 that the
// opening ids of the legacy class (302, 303) took over. From then on it carries the object
// as its native data (kind 19), so the finding ids (202, 203) answer it and the legacy
// natives reach the object through it. The script VM object holds it; the object holds
// it only weakly, and when the object goes first the face becomes a plain object again.

#include <functional>
#include <utility>

#include "storage/sharedobject/FaceReference.h"

namespace avm1 {
class ScriptObject;
}

namespace storage {

class RemoteSharedObject;
class SharedObject;

using SharedObjectCloseGuard = std::function<bool()>;

// A walk of a list of objects under way. The release before a sweep or after a reap,
// which may come at any allocation, leaves a list alone while one is under way; the next
// release, request or tick releases what it left.
class ObjectListWalk {
public:
    explicit ObjectListWalk(int& depth) : m_depth(depth) { ++m_depth; }
    ~ObjectListWalk() { --m_depth; }
    ObjectListWalk(const ObjectListWalk&) = delete;
    ObjectListWalk& operator=(const ObjectListWalk&) = delete;

private:
    int& m_depth;
};

class SharedObjectHandle {
public:
    virtual SharedObject* asLocal() { return nullptr; }
    virtual RemoteSharedObject* asRemote() { return nullptr; }
    void setCloseGuard(SharedObjectCloseGuard guard) { m_closeGuard = std::move(guard); }
    bool mayClose() const { return !m_closeGuard || m_closeGuard(); }

    avm1::ScriptObject* bridgeFace() const { return m_bridgeFace.get(); }
    // The face of kind 39 becomes this object's face of kind 19.
    void takeBridgeFace(avm1::ScriptObject* face);
    // A bridge face was taken and has been collected (or dies in the sweep under way).
    bool bridgeFaceIsGone() const { return m_hadBridgeFace && m_bridgeFace.isGone(); }

protected:
    SharedObjectHandle() = default;
    ~SharedObjectHandle();

private:
    SharedObjectCloseGuard m_closeGuard;
    FaceReference<avm1::ScriptObject> m_bridgeFace;
    bool m_hadBridgeFace = false;
};

}  // namespace storage
