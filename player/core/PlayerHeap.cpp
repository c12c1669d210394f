#include "player/core/PlayerHeap.h"

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"

namespace coreplayer {

PlayerHeap::PlayerHeap(Zunder::GC* given, bool adopt) : m_gc(given) {
    if (m_gc && adopt) m_adopted.reset(given);
    if (m_gc) return;
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    if (!Zunder::HeapEntryFrame::current()) m_frame = std::make_unique<Zunder::HeapEntryFrame>();
    m_owned = new Zunder::GC(Zunder::GCHeap::instance(), Zunder::GCConfig());
    m_scope = std::make_unique<Zunder::GCEnterScope>(m_owned);
    m_gc = m_owned;
}

// The scope is left before the collector goes, and the frame after it.
PlayerHeap::~PlayerHeap() {
    m_scope.reset();
    delete m_owned;
    m_frame.reset();
    m_adopted.reset();
}

std::unique_ptr<Zunder::GC> PlayerHeap::takeAdoptedCollector() {
    return std::move(m_adopted);
}

}  // namespace coreplayer
