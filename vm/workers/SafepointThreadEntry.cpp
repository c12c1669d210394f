/*
 * Ties a safepoint record to a scope: the constructor fills and enters it, the destructor leaves
 * and clears it.
 */
#include "vm/workers/SafepointThreadEntry.h"

#include "vm/workers/Isolate.h"
#include "vm/workers/WorkerCore.h"

namespace Quenvar {

SafepointThreadEntry::SafepointThreadEntry(WorkerCore& core) {
    Isolate* isolate = core.isolateReference().get();
    // The manager stays null here, which turns the destructor into a no-op.
    if (!isolate || !isolate->aggregate()) return;
    m_aggregate = isolate->aggregate();
    m_manager = &m_aggregate->safepointManager();
    m_interruptWord = &core.interruptWord();
    m_stackBase = core.stackBase();
    m_record.requestWord = m_interruptWord;
    // Records of one core share the core's identity; a requester skips its own core.
    m_record.ownerId = reinterpret_cast<uintptr_t>(&core);
    m_manager->enter(&m_record);
}

SafepointThreadEntry::~SafepointThreadEntry() {
    if (!m_manager) return;
    m_manager->leave(&m_record);
    m_manager = nullptr;
    m_record.requestWord = nullptr;
    m_record.ownerId = 0;
    m_interruptWord = nullptr;
    // Dropped last, because the manager is reached through the aggregate and must outlive the
    // leave call.
    m_aggregate.reset();
}

}  // namespace Quenvar
