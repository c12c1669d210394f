#pragma once
// The script object of a movie clip: a legacy object that also names the timeline of
// the clip it represents. The timeline keeps the object alive through a counted
// reference of its own (`ScriptThread::clipObject`); the object names the timeline
// through a barriered member that is traced but not counted. The link is cut once, by
// `detach`: when the timeline is destroyed it detaches the object and releases its
// members. An object the collector finalizes while still linked dies with its
// timeline (each names the other), so its finalizer touches the timeline no more.

#include "avm1/core/ScriptObject.h"

namespace avm1 {

class DisplayScriptObject : public ScriptObject {
public:
    static constexpr uint32_t kInitialCapacity = 4;

    DisplayScriptObject(coreplayer::ScriptThread* timeline, ScriptRuntime* player);
    ~DisplayScriptObject() override;

    coreplayer::ScriptThread* getSObject() const override { return m_timeline; }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // Runs once: the timeline lets go of the object and the object of the timeline;
    // without `keep` the object is released as well.
    void detach(bool keep);
    bool isDetached() const { return m_detached != 0; }

private:
    Zunder::GCMember<coreplayer::ScriptThread> m_timeline;
    uint8_t m_detached = 0;
    // gcTrace names m_timeline and what ScriptObject's names.
};

}  // namespace avm1
