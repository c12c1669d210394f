#pragma once
// The script object of a movie clip: a legacy object that also names the timeline of
// the clip it represents. The timeline keeps the object alive through a counted
// reference of its own (ClipObjectReference); the object names the timeline without
// owning it, since timelines are not collected. The link is cut once, by `detach`:
// when the timeline dies it detaches the object and releases its members, and when
// the collector frees the object first it detaches itself keeping them.

#include "ScriptObject.h"

namespace avm1 {

class DisplayScriptObject : public ScriptObject {
public:
    static constexpr uint32_t kInitialCapacity = 4;

    DisplayScriptObject(coreplayer::ScriptThread* timeline, ScriptRuntime* player);
    ~DisplayScriptObject() override;

    coreplayer::ScriptThread* getSObject() const override { return m_timeline; }
    // Runs once: the timeline lets go of the object and the object of the timeline;
    // without `keep` the object is released as well.
    void detach(bool keep);
    bool isDetached() const { return m_detached != 0; }

private:
    coreplayer::ScriptThread* m_timeline;
    uint8_t m_detached = 0;
};

}  // namespace avm1
