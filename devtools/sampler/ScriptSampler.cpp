#include "devtools/sampler/ScriptSampler.h"

#include <cstdlib>
#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCObject.h"
#include "base/memory/GCRoot.h"
#include "base/vmpi/VMPI.h"
#include "devtools/sampler/MemorySamplerFanout.h"
#include "devtools/sampler/SamplerTickThread.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/DomainEnv.h"

namespace devtools {

using Quenvar::CallStackNode;

namespace {

uint64_t wordOf(const void* pointer) {
    return uint64_t(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

ScriptSampler::ScriptSampler(Quenvar::AvmCore* core, size_t largestBuffer)
    : m_core(core), m_gc(core->gc), m_largestBuffer(largestBuffer) {
    m_namesRoot = new Zunder::GCRoot(m_gc, m_fakeNames, sizeof(m_fakeNames));
    MemorySamplerFanout::attach(m_gc, this);
}

ScriptSampler::~ScriptSampler() {
    m_allowed = true;
    stopSampling();
    MemorySamplerFanout::detach(m_gc, this);
    for (uint32_t i = 0; i < m_fakeNameCount; ++i) {
        m_fakeNames[i]->decrementRef();
        m_fakeNames[i] = nullptr;
    }
    delete m_namesRoot;
}

void ScriptSampler::init(bool allowed, bool autoStart) {
    m_allowed = allowed;
    m_autoStart = autoStart;
}

uint64_t ScriptSampler::nowMicros() {
    // In 128 bits: nanosecond ticks times a million leave 64 bits after five hours.
    const unsigned __int128 ticks = Zunder::vmpiPerformanceCounter();
    return uint64_t(ticks * 1'000'000 / Zunder::vmpiPerformanceFrequency());
}

bool ScriptSampler::heapIsAborting() const {
    return m_gc->heap()->status() == Zunder::MemoryStatus::kAbort;
}

// ---------------------------------------------------------------------------------
// Pseudo-method names

void ScriptSampler::addFakeMethodName(const char* name) {
    if (!m_allowed) return;
    Quenvar::String* interned = m_core->internStringLatin1(name);
    for (uint32_t i = 0; i < m_fakeNameCount; ++i)
        if (m_fakeNames[i] == interned) return;
    if (m_fakeNameCount == kFakeNameCapacity) return;
    interned->incrementRef();
    // The list is a root outside the heap: the slot barrier keeps a string stored while
    // marking runs from being missed.
    Zunder::GC::writeBarrierSlot(&m_fakeNames[m_fakeNameCount], interned);
    ++m_fakeNameCount;
}

Quenvar::String* ScriptSampler::getFakeMethodName(const char* name) {
    if (pendingSamples.load(std::memory_order_relaxed) != 0) takeDueSamples();
    return m_core->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
}

// ---------------------------------------------------------------------------------
// Starting and stopping

// The buffer is reserved whole at the first start: the largest size that can be had,
// from 256 MB (halving) down to 1 MB. When not even that can be had, sampling stays off for good.
void ScriptSampler::startSampling() {
    if (!m_allowed || m_active) return;
    if (!m_bufferStart) {
        size_t size = m_largestBuffer;
        for (; size >= kSmallestBuffer; size /= 2)
            if ((m_bufferStart = static_cast<uint8_t*>(std::malloc(size)))) break;
        if (!m_bufferStart) {
            m_allowed = false;
            m_autoStart = false;
            return;
        }
        m_bufferSize = size;
        m_cursor = m_bufferStart;
    }
    m_active = true;
    sampling = true;
    m_lastSampleTime = nowMicros();
    if (!m_timer)
        m_timer = new SamplerTickThread([this] { pendingSamples.store(1, std::memory_order_release); });
}

void ScriptSampler::pauseSampling() {
    if (!m_allowed || !m_active) return;
    m_active = false;
    sampling = false;
}

// The object slots point into the buffer, so they go with it: a release after a later
// start must not write into memory the old buffer gave back.
void ScriptSampler::stopSampling() {
    if (!m_allowed) return;
    std::free(m_bufferStart);
    m_bufferStart = nullptr;
    m_bufferSize = 0;
    delete m_timer;
    m_timer = nullptr;
    m_active = false;
    sampling = false;
    m_sampleCount = 0;
    m_lastSampleTime = 0;
    m_cursor = nullptr;
    m_lastAllocSample = nullptr;
    m_objectSlots.clear();
    pendingSamples.store(0, std::memory_order_relaxed);
    ++m_generation;
}

void ScriptSampler::clearSamples() {
    m_cursor = m_bufferStart;
    m_lastAllocSample = nullptr;
    m_objectSlots.clear();
    m_sampleCount = 0;
    m_lastSampleTime = 0;
    ++m_generation;
}

// ---------------------------------------------------------------------------------
// Writing samples

// Room for a sample of the given stack: its frames and the reserve for the rest. A full
// buffer stops sampling, which discards every sample with the buffer.
bool ScriptSampler::sampleSpaceCheck(const CallStackNode* stack) {
    const size_t needed = kSampleReserve + (stack ? size_t(stack->depth()) * sizeof(RawSampleFrame) : 0);
    if (m_bufferStart && size_t(m_cursor - m_bufferStart) + needed <= m_bufferSize) return true;
    stopSampling();
    return false;
}

void ScriptSampler::writeWord(uint64_t word) {
    std::memcpy(m_cursor, &word, sizeof(word));
    m_cursor += sizeof(word);
}

void ScriptSampler::alignCursor() {
    const size_t offset = size_t(m_cursor - m_bufferStart);
    m_cursor = m_bufferStart + ((offset + 7) & ~size_t(7));
}

// The header of a sample: time (0: now), type, and but for a release the depth and the
// frames of the current call stack, innermost first.
void ScriptSampler::writeRawSample(RawSampleType type, uint64_t time) {
    writeWord(time ? time : nowMicros());
    const CallStackNode* stack = m_core->callStack;
    const uint32_t depth = stack ? stack->depth() : 0;
    const uint32_t typeAndDepth[2] = {uint32_t(type), type == RawSampleType::kRelease ? 0 : depth};
    uint8_t* const depthField = m_cursor + sizeof(uint32_t);
    std::memcpy(m_cursor, typeAndDepth, sizeof(typeAndDepth));
    m_cursor += sizeof(typeAndDepth);
    if (type != RawSampleType::kRelease) {
        uint32_t written = 0;
        for (const CallStackNode* node = stack; node && written < depth; node = node->next(), ++written) {
            RawSampleFrame frame{};
            frame.line = uint32_t(node->lineNumber());
            if (node->functionId() != 0) {
                frame.method = kFrameWithIdentifier;
                frame.name = node->functionId();
            } else {
                frame.method = wordOf(node->info());
                frame.name = wordOf(node->fakeName());
                frame.file = wordOf(node->fileName());
            }
            std::memcpy(m_cursor, &frame, sizeof(frame));
            m_cursor += sizeof(frame);
        }
        // A chain shorter than its depth says is recorded as it is.
        if (written != depth) std::memcpy(depthField, &written, sizeof(written));
    }
    alignCursor();
}

// Missed milliseconds are made up with back-dated samples, one per millisecond since the
// last one (at least one), all of the stack of this safe point.
void ScriptSampler::writeTimeSamples(uint64_t now) {
    const CallStackNode* stack = m_core->callStack;
    uint64_t due = m_lastSampleTime == 0 ? 1 : (now - m_lastSampleTime) / 1000;
    if (due == 0) due = 1;
    for (uint64_t back = due; back-- > 0;) {
        if (!sampleSpaceCheck(stack)) return;
        writeRawSample(RawSampleType::kTime, now - back * 1000);
        ++m_sampleCount;
    }
}

void ScriptSampler::takeDueSamples() {
    if (!m_active) {
        pendingSamples.store(0, std::memory_order_relaxed);
        return;
    }
    const uint64_t now = nowMicros();
    if (pendingSamples.load(std::memory_order_acquire) != 0 && m_core->callStack) writeTimeSamples(now);
    pendingSamples.store(0, std::memory_order_relaxed);
    if (m_active) m_lastSampleTime = now - ((now - m_lastSampleTime) % 1000);
}

uint64_t ScriptSampler::recordAllocationSample(const void* object, uint64_t size, bool force) {
    if (!m_active || !(force || m_internalAllocs)) return 0;
    if (!sampleSpaceCheck(m_core->callStack)) return 0;
    m_lastAllocSample = m_cursor;
    writeRawSample(RawSampleType::kAllocation, 0);
    const uint64_t id = m_nextSampleId++;
    m_liveIds.put(wordOf(object), id);
    writeWord(id);
    writeWord(wordOf(object));
    writeWord(kPlainAllocationTypeWord);
    writeWord(size);
    ++m_sampleCount;
    return id;
}

// A script value: its allocation sample, forced, becomes a typed sample in place. A
// string's or namespace's tag takes the toplevel of the running code above it.
uint64_t ScriptSampler::recordNewObjectSample(const void* object, uintptr_t typeWord) {
    if (!m_active || m_forcing) return 0;
    m_forcing = true;
    const bool internalAllocs = m_internalAllocs;
    m_internalAllocs = true;
    const uint64_t id = recordAllocationSample(object, 0, true);
    m_internalAllocs = internalAllocs;
    m_forcing = false;
    if (!id) return 0;

    const uint8_t* reading = m_lastAllocSample;
    const ParsedSample allocation = readSample(reading);
    uint8_t* const end = m_cursor;
    m_cursor = m_lastAllocSample;
    writeRawSample(RawSampleType::kNewObject, 0);
    writeWord(allocation.id);
    m_objectSlots.put(wordOf(object), wordOf(m_cursor));
    writeWord(wordOf(object));
    if (typeWord & Zunder::kNewObjectTypeTagMask) {
        Quenvar::CodeContext* code = m_core->codeContext();
        Quenvar::DomainEnv* domainEnv = code ? code->domainEnv() : nullptr;
        Quenvar::Toplevel* toplevel = domainEnv ? domainEnv->toplevel() : nullptr;
        typeWord = reinterpret_cast<uintptr_t>(toplevel) | (typeWord & Zunder::kNewObjectTypeTagMask);
    }
    writeWord(typeWord);
    writeWord(allocation.size);
    m_cursor = end;
    return id;
}

void ScriptSampler::forgetObjectSlot(const void* object) {
    const uint64_t slot = m_objectSlots.get(wordOf(object));
    if (!slot) return;
    const uint64_t none = 0;
    std::memcpy(reinterpret_cast<void*>(uintptr_t(slot)), &none, sizeof(none));
    m_objectSlots.remove(wordOf(object), !heapIsAborting());
}

void ScriptSampler::recordDeallocationSample(const void* object, uint64_t size) {
    if (m_liveIds.count() == 0) return;
    const uint64_t id = m_liveIds.get(wordOf(object));
    if (id && m_bufferStart && sampleSpaceCheck(nullptr)) {
        writeRawSample(RawSampleType::kRelease, 0);
        writeWord(id);
        writeWord(size);
        ++m_sampleCount;
    }
    if (m_bufferStart) forgetObjectSlot(object);
    if (id) m_liveIds.remove(wordOf(object), !heapIsAborting());
}

// ---------------------------------------------------------------------------------
// Reading samples

ParsedSample ScriptSampler::readSample(const uint8_t*& cursor) {
    ParsedSample sample;
    const uint8_t* at = cursor;
    std::memcpy(&sample.time, at, sizeof(sample.time));
    uint32_t typeAndDepth[2];
    std::memcpy(typeAndDepth, at + 8, sizeof(typeAndDepth));
    at += 16;
    sample.type = RawSampleType(typeAndDepth[0]);
    auto word = [&at] {
        uint64_t value;
        std::memcpy(&value, at, sizeof(value));
        at += sizeof(value);
        return value;
    };
    if (sample.type == RawSampleType::kRelease) {
        sample.id = word();
        sample.size = word();
    } else {
        sample.depth = typeAndDepth[1];
        sample.frames = reinterpret_cast<const RawSampleFrame*>(at);
        at += size_t(sample.depth) * sizeof(RawSampleFrame);
        if (sample.type != RawSampleType::kTime) {
            sample.id = word();
            sample.objectWord = reinterpret_cast<const uint64_t*>(at);
            sample.object = word();
            sample.typeWord = word();
            sample.size = word();
        }
    }
    cursor = at;
    return sample;
}

// ---------------------------------------------------------------------------------
// The collector

// Marks what recorded samples refer to: the methods, names and files of their frames,
// and the class descriptions or toplevels of typed samples. The objects of typed
// samples are weak: one the mark did not reach dies in this sweep, so its sample lets
// go of it now, before the program can run between the sweep's slices.
void ScriptSampler::presweep() {
    if (!m_bufferStart) return;
    auto keep = [this](uint64_t word) {
        if (word == 0) return;
        const void* object = reinterpret_cast<const void*>(uintptr_t(word));
        if (Zunder::GC::gcOf(object) == m_gc && Zunder::isWhite(Zunder::GC::stateOf(object)))
            m_gc->traceObjectPointer(object);
    };
    const uint8_t* cursor = m_bufferStart;
    for (uint32_t i = 0; i < m_sampleCount; ++i) {
        const ParsedSample sample = readSample(cursor);
        for (uint32_t f = 0; f < sample.depth; ++f) {
            RawSampleFrame frame;
            std::memcpy(&frame, &sample.frames[f], sizeof(frame));
            if (frame.method == kFrameWithIdentifier) continue;
            keep(frame.method);
            keep(frame.name);
            keep(frame.file);
        }
        if (sample.type != RawSampleType::kNewObject) continue;
        keep(sample.typeWord & ~uint64_t(Zunder::kNewObjectTypeTagMask));
        const void* object = reinterpret_cast<const void*>(uintptr_t(sample.object));
        if (object && Zunder::isWhite(Zunder::GC::stateOf(object))) forgetObjectSlot(object);
    }
}

// ---------------------------------------------------------------------------------
// The memory manager's reports

void ScriptSampler::recordAllocation(const void* address, int64_t size) {
    if (m_allowed) recordAllocationSample(address, uint64_t(size), false);
}

void ScriptSampler::recordDeallocation(const void* address, int64_t size) {
    recordDeallocationSample(address, uint64_t(size));
}

void ScriptSampler::recordNewObject(const void* object, uintptr_t typeWord) {
    if (m_allowed) recordNewObjectSample(object, typeWord);
}

}  // namespace devtools
