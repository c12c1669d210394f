/*
 * Lets two samplers share a collector's single slot by putting a forwarding sampler in it. attach
 * creates the fan-out when a second sampler arrives, and detach deletes it when either of the two
 * leaves. The samplers themselves are not owned here and are never deleted.
 */
#include "devtools/sampler/MemorySamplerFanout.h"

#include "base/memory/GC.h"

namespace devtools {

bool MemorySamplerFanout::attach(Zunder::GC* gc, Zunder::MemorySampler* sampler) {
    Zunder::MemorySampler* present = gc->memorySampler();
    if (!present) {
        gc->setMemorySampler(sampler);
        return true;
    }
    if (present == sampler) return true;
    // Also refuses a sampler that is already one of the two; reaches() tells that case from a full
    // slot.
    if (dynamic_cast<MemorySamplerFanout*>(present)) return false;
    gc->setMemorySampler(new MemorySamplerFanout(present, sampler));
    return true;
}

void MemorySamplerFanout::detach(Zunder::GC* gc, Zunder::MemorySampler* sampler) {
    Zunder::MemorySampler* present = gc->memorySampler();
    if (present == sampler) {
        gc->setMemorySampler(nullptr);
        return;
    }
    auto* fanout = dynamic_cast<MemorySamplerFanout*>(present);
    if (!fanout || (fanout->m_first != sampler && fanout->m_second != sampler)) return;
    // The slot gets the remaining sampler before the fan-out is deleted, so it never points at
    // freed memory.
    gc->setMemorySampler(fanout->m_first == sampler ? fanout->m_second : fanout->m_first);
    delete fanout;
}

bool MemorySamplerFanout::reaches(const Zunder::GC* gc, const Zunder::MemorySampler* sampler) {
    const Zunder::MemorySampler* present = gc->memorySampler();
    // An empty slot equals a null sampler, and that match must not count as being reached.
    if (present == sampler) return sampler != nullptr;
    auto* fanout = dynamic_cast<const MemorySamplerFanout*>(present);
    return fanout && (fanout->m_first == sampler || fanout->m_second == sampler);
}

void MemorySamplerFanout::recordAllocation(const void* address, int64_t size) {
    m_first->recordAllocation(address, size);
    m_second->recordAllocation(address, size);
}

void MemorySamplerFanout::recordDeallocation(const void* address, int64_t size) {
    m_first->recordDeallocation(address, size);
    m_second->recordDeallocation(address, size);
}

void MemorySamplerFanout::storageMoved(const void* list) {
    m_first->storageMoved(list);
    m_second->storageMoved(list);
}

void MemorySamplerFanout::recordNewObject(const void* object, uintptr_t typeWord) {
    m_first->recordNewObject(object, typeWord);
    m_second->recordNewObject(object, typeWord);
}

}  // namespace devtools
