#pragma once
// The native half of an AVM1Movie, the script face of a movie whose scripts are of the
// older generation. Its natives would carry calls between the two script worlds; this
// platform has no such transport, so the bridge reports itself unavailable and its two
// operations do nothing. The script half keeps the callback table (`m_slots`).
//
// The node names its AVM1Movie only weakly (SObject::linkScriptObjectWeakly): what keeps
// the face alive is its holder (the Loader whose content it is), never the node. Every
// AVM1Movie of a player's core is on the core's list of live ones
// (`PlayerAvmCore::linkedDisplayObjects`), linked in at construction and out in its
// destructor; the links are kept hidden from the collector, so the list keeps nobody
// alive. Before each sweep the core cuts the faces that die from their nodes, and at its
// teardown it cuts every face left and marks it orphaned, so that its later destructor
// leaves the list alone.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "api/display/DisplayObject.h"

namespace Quenvar {

class AVM1MovieObject : public DisplayObject {
public:
    AVM1MovieObject(VTable* vtable, ScriptObject* delegate);
    ~AVM1MovieObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool get__interopAvailable() { return false; }
    void _callAS2(String* /*functionName*/, ScriptObject* /*arguments*/) {}
    void _setCallAS3(ScriptObject* /*handler*/) {}

    // ----- the core's list
    // The face and its node let go of each other; nothing without a node or its movie.
    // The node stays where it is in its display list: the cut runs inside a collection
    // or the core's teardown, where no tree change may run.
    void detachNode();
    // The next AVM1Movie of the core's list, null at its end.
    AVM1MovieObject* nextLinked() const { return reveal(m_nextMovie); }
    // The core dropped its whole list: the destructor leaves it alone.
    void setOrphaned() { m_unlinked = true; }
    // A link as the list stores it: the pointer with its top bit flipped.
    static uintptr_t hide(const AVM1MovieObject* movie) {
        return reinterpret_cast<uintptr_t>(movie) ^ kHiddenPointerBit;
    }
    static AVM1MovieObject* reveal(uintptr_t link) {
        return reinterpret_cast<AVM1MovieObject*>(link ^ kHiddenPointerBit);
    }
    static constexpr uintptr_t kHiddenPointerBit = uintptr_t(1) << 63;

    abcblock::Api::vantor_display_AVM1Movie::instance::Slots m_slots;
    // gcTrace names m_slots; the list links are hidden on purpose.

private:
    uintptr_t m_nextMovie = kHiddenPointerBit;
    uintptr_t m_prevMovie = kHiddenPointerBit;
    // Set when the object is on no core's list (no player core, or the core dropped it).
    bool m_unlinked = false;
};

}  // namespace Quenvar
