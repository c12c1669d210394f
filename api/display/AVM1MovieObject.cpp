#include "api/display/AVM1MovieObject.h"

#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/script/PlayerAvmCore.h"

namespace Quenvar {

AVM1MovieObject::AVM1MovieObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!playerCore) {
        m_unlinked = true;
        return;
    }
    uintptr_t& head = playerCore->linkedDisplayObjects();
    m_nextMovie = head;
    if (AVM1MovieObject* next = reveal(head)) next->m_prevMovie = hide(this);
    head = hide(this);
}

// The node may die in the same sweep and be finalized first: the destructor never
// reaches it, only the list's neighbours, which are still listed and so not yet gone.
AVM1MovieObject::~AVM1MovieObject() {
    if (m_unlinked) return;
    AVM1MovieObject* prev = reveal(m_prevMovie);
    AVM1MovieObject* next = reveal(m_nextMovie);
    if (prev) {
        prev->m_nextMovie = m_nextMovie;
    } else if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core())) {
        playerCore->linkedDisplayObjects() = m_nextMovie;
    }
    if (next) next->m_prevMovie = m_prevMovie;
    m_nextMovie = m_prevMovie = kHiddenPointerBit;
}

bool AVM1MovieObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return DisplayObject::gcTrace(gc, cursor);
}

void AVM1MovieObject::detachNode() {
    coreplayer::SObject* node = sobject();
    if (!node || !node->character || !node->character->movie) return;
    // Compared without reading the weak link, which would keep a dying face alive.
    const DisplayObject* linked =
        node->hasWeakScriptLink() ? node->weakScriptObject.peek() : node->scriptObject.get();
    if (linked == this) node->linkScriptObject(nullptr);
    setSObject(this, nullptr);
}

}  // namespace Quenvar
