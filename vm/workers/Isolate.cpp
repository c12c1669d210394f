#include "vm/workers/Isolate.h"

#include <cstring>

#include "base/memory/FixedMalloc.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/CrossWorkerValue.h"
#include "vm/workers/InterruptibleMonitor.h"

namespace Quenvar {

using Zunder::SafepointAwareLocker;

Isolate::Isolate(int32_t descriptor, int32_t parentDescriptor, Aggregate* aggregate)
    : m_aggregate(aggregate), m_descriptor(descriptor), m_parentDescriptor(parentDescriptor) {
    m_lock.initMutex();
    m_interruptLock.initMutex();
}

Isolate::~Isolate() {
    m_sharedProperties.clear();
    freeCode();
    m_interruptLock.destroyMutex();
    m_lock.destroyMutex();
}

void Isolate::run() {
    // The thread's reference, taken by startIsolate, becomes this local one, which
    // keeps the isolate alive until the body is done.
    FixedHeapRef<Isolate> self(this);
    decrementRef();
    if (aggregate()->beginRun(*this)) doRun();
}

bool Isolate::isPrimordial() const {
    return m_descriptor == aggregate()->primordialDescriptor();
}

// True only past finishing: once the worker has ended, failed or thrown.
bool Isolate::isFinishing() {
    return state() > IsolateState::kFinishing;
}

// Sets the interrupted flag; wakes no one (wakeWaiters does).
void Isolate::interrupt() {
    SafepointAwareLocker interruptLocker(*m_interruptLock.nativeMutex());
    if (m_waitingOn) {
        // Under the monitor's mutex, so a thread about to wait there sees the flag
        // before it blocks.
        SafepointAwareLocker monitorLocker(m_waitingOn->monitor().mutex());
        m_interrupted.store(true);
    } else {
        m_interrupted.store(true);
    }
}

void Isolate::wakeWaiters() {
    SafepointAwareLocker interruptLocker(*m_interruptLock.nativeMutex());
    if (m_waitingOn) m_waitingOn->interruptWaiters();
}

// Drops the shared properties, then wakes every thread blocked on this worker's behalf
// so none waits on state that is gone.
void Isolate::releaseSharedState() {
    {
        SafepointAwareLocker locker(*m_lock.nativeMutex());
        m_sharedProperties.clear();
    }
    wakeWaiters();
}

// The worker's code is copied onto the fixed heap, replacing what it had.
void Isolate::setCode(const uint8_t* bytes, int32_t length) {
    if (length < 0) length = 0;
    auto* blocks = static_cast<CodeBlock*>(Zunder::fixedMalloc(sizeof(CodeBlock)));
    auto* copy = static_cast<uint8_t*>(Zunder::fixedMalloc(size_t(length)));
    if (length > 0) std::memcpy(copy, bytes, size_t(length));
    blocks[0] = {copy, length};

    SafepointAwareLocker locker(*m_lock.nativeMutex());
    freeCode();
    m_codeBlocks = blocks;
    m_codeCount = 1;
}

int32_t Isolate::codeBlockCount() {
    SafepointAwareLocker locker(*m_lock.nativeMutex());
    return m_codeCount;
}

Isolate::CodeBlock Isolate::codeBlock(int32_t index) {
    SafepointAwareLocker locker(*m_lock.nativeMutex());
    if (index < 0 || index >= m_codeCount) return {nullptr, 0};
    return m_codeBlocks[index];
}

void Isolate::freeCode() {
    for (int32_t i = 0; i < m_codeCount; ++i) Zunder::fixedFree(const_cast<uint8_t*>(m_codeBlocks[i].bytes));
    Zunder::fixedFree(m_codeBlocks);
    m_codeBlocks = nullptr;
    m_codeCount = 0;
}

void Isolate::setSharedProperty(std::string_view name, CrossWorkerValue* value) {
    SafepointAwareLocker locker(*m_lock.nativeMutex());
    m_sharedProperties.remove(name);
    if (value) m_sharedProperties.insert(name, value);
}

}  // namespace Quenvar
