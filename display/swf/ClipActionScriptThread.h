#pragma once
// The timeline of a sprite placed with clip actions: a timeline that holds the clip's
// event handlers, read from its place record.

#include "avm1/core/ClipActions.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

class ClipActionScriptThread : public ScriptThread {
public:
    static ClipActionScriptThread* create(CorePlayer* player) {
        return new (player->heap()) ClipActionScriptThread(player);
    }

    avm1::ClipActions* getClipActions() override { return &clipActions; }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        clipActions.gcTrace(gc);
        return ScriptThread::gcTrace(gc, cursor);
    }

    avm1::ClipActions clipActions;
    // gcTrace names the holder's movie and what ScriptThread's names.

private:
    using ScriptThread::ScriptThread;
};

}  // namespace coreplayer
