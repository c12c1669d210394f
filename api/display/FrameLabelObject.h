#pragma once
// The native half of a FrameLabel: a label's text and its 1-based frame within its
// scene. One a clip's scene list made also names the clip's node (`owner`, weakly) and
// its scene's first frame in the whole timeline (`sceneOffset`), so the player's
// "frameLabel" broadcast can tell when the clip enters the label's frame: when
// `sceneOffset + frame` equals the clip's 0-based current frame plus one. A label a
// script made has no owner and offset 0.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "vm/core/String.h"

namespace coreplayer {
struct SObject;
}

namespace Quenvar {

class FrameLabelObject : public EventDispatcherObject {
public:
    FrameLabelObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void setOwner(coreplayer::SObject* node, uint32_t offset) {
        m_owner = node;
        m_sceneOffset = offset;
    }
    coreplayer::SObject* owner() const { return m_owner.get(); }
    uint32_t sceneOffset() const { return m_sceneOffset; }
    // Whether the owner's timeline stands on the label's frame; a label without a live
    // owner compares against the first frame.
    bool isAtOwnersCurrentFrame() const;

    // ----- natives
    void ctor(String* name, int32_t frame) {
        m_name = name;
        m_frame = frame;
    }
    String* get_name() { return m_name; }
    int32_t get_frame() { return m_frame; }

private:
    Zunder::WeakMember<coreplayer::SObject> m_owner;
    int32_t m_frame = 0;
    Zunder::RCMember<String> m_name;
    uint32_t m_sceneOffset = 0;
    // gcTrace names m_owner and m_name.
};

}  // namespace Quenvar
