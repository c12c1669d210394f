#pragma once
// The timeline of a sprite placed with clip actions: a timeline that holds the clip's
// event handlers, read from its place record.

#include "avm1/core/ClipActions.h"
#include "player/ScriptThread.h"

namespace coreplayer {

class ClipActionScriptThread : public ScriptThread {
public:
    using ScriptThread::ScriptThread;

    avm1::ClipActions* getClipActions() override { return &clipActions; }

    avm1::ClipActions clipActions;
};

}  // namespace coreplayer
