#pragma once
// One of the player's action lists as clip actions see it: a queue that files each
// matched block for the timeline whose clip event is being dispatched, with the
// bytes the block may run.

#include "avm1/core/ClipActionPlayer.h"

namespace coreplayer {

class ActionList;
class CorePlayer;
class ScriptThread;

class ClipEventQueue : public avm1::ClipActionQueue {
public:
    ClipEventQueue(CorePlayer& player, ActionList* list) : m_player(player), m_list(list) {}

    void push(const avm1::ClipActionEntry& entry) override;
    ActionList& list() const { return *m_list; }
    // For a queue made before its list: the player's own queues.
    void setList(ActionList* list) { m_list = list; }

private:
    CorePlayer& m_player;
    ActionList* m_list;
};

}  // namespace coreplayer
