#pragma once
// Keeps a script object alive from outside the collected heap, for as long as an
// operation of the player's thread may still dispatch its events to it; the object
// that owns the hold ends it when nothing more is due.

#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"

namespace Quenvar {
class ScriptObject;
}

namespace storage {

class ScriptObjectHold final : public Zunder::GCRoot {
public:
    explicit ScriptObjectHold(Quenvar::ScriptObject* object);
    ~ScriptObjectHold() override;

private:
    Zunder::RCMember<Quenvar::ScriptObject> m_object;
};

}  // namespace storage
