#include "devtools/telemetry/TelemetryMemorySampler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/memory/GC.h"
#include "devtools/sampler/MemorySamplerFanout.h"
#include "devtools/telemetry/Telemetry.h"
#include "devtools/telemetry/TelemetryTypedRecords.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"

namespace coreplayer {

namespace {

// What an object table files for an object once it has been reported; a pending event
// is filed as its slot + 1.
constexpr uint64_t kReported = ~uint64_t(0);

uint64_t wordOf(const void* pointer) {
    return uint64_t(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

// ---------------------------------------------------------------------------------
// Stored stacks by content

// Open addressing with triangular probing; an entry points at a stored stack (its depth
// word first). Rebuilt at twice the capacity before an insertion that reaches three
// quarters.
class TelemetryMemorySampler::StackIdTable {
public:
    explicit StackIdTable(uint32_t capacity) : m_entries(capacity) {}

    static uint32_t hashOf(const uint32_t* stack) {
        const uint32_t depth = stack[0];
        uint32_t sum = 0;
        for (uint32_t i = 1; i <= depth; ++i) sum += stack[i];
        const uint64_t word = (uint64_t(depth) << 32) | uint64_t((sum * 64u) ^ depth);
        return uint32_t(word >> 3);
    }
    static bool equal(const uint32_t* a, const uint32_t* b) {
        return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0] * sizeof(uint32_t)) == 0;
    }

    uint32_t find(const uint32_t* stack) const {
        const uint32_t mask = capacity() - 1;
        uint32_t slot = hashOf(stack) & mask;
        for (uint32_t step = 1; m_entries[slot].stack; slot = (slot + step++) & mask)
            if (equal(m_entries[slot].stack, stack)) return m_entries[slot].id;
        return 0;
    }
    void insert(const uint32_t* stack, uint32_t id) {
        if ((m_count + 1) * 4 >= capacity() * 3) grow();
        place(stack, id);
        ++m_count;
    }
    void clear() {
        std::fill(m_entries.begin(), m_entries.end(), Entry{});
        m_count = 0;
    }
    uint32_t capacity() const { return uint32_t(m_entries.size()); }

private:
    struct Entry {
        uint32_t id = 0;
        const uint32_t* stack = nullptr;
    };
    void place(const uint32_t* stack, uint32_t id) {
        const uint32_t mask = capacity() - 1;
        uint32_t slot = hashOf(stack) & mask;
        for (uint32_t step = 1; m_entries[slot].stack; slot = (slot + step++) & mask) {
        }
        m_entries[slot] = Entry{id, stack};
    }
    void grow() {
        std::vector<Entry> old(capacity() * 2);
        old.swap(m_entries);
        for (const Entry& entry : old)
            if (entry.stack) place(entry.stack, entry.id);
    }

    std::vector<Entry> m_entries;
    uint32_t m_count = 0;
};

// ---------------------------------------------------------------------------------
// Life

TelemetryMemorySampler::TelemetryMemorySampler(Quenvar::AvmCore* core, bool worker)
    : TelemetrySampler(core, worker), GCCallback(core->gc), m_stackTable(new StackIdTable(1024)) {
    devtools::MemorySamplerFanout::attach(core->gc, this);
}

TelemetryMemorySampler::~TelemetryMemorySampler() {
    TelemetryMemorySampler::stop();
    devtools::MemorySamplerFanout::detach(m_core->gc, this);
    delete m_stackTable;
}

void TelemetryMemorySampler::startScriptTraces(Telemetry* session) {
    if (!m_telemetry) m_telemetry = session;
    if (m_scriptTraces) return;
    auto* block = static_cast<uint32_t*>(std::malloc(kStackBlockWords * sizeof(uint32_t)));
    auto* events = new (std::nothrow) Event[kEventCapacity];
    if (!block || !events) {
        std::free(block);
        delete[] events;
        return;
    }
    m_stackBlocks.push_back(block);
    m_stackBlock = block;
    m_stackEnd = m_stackSent = block + kScratchWords;
    m_events = events;
    m_eventCount = 0;
    m_accountTotal = nullptr;
    m_scriptTraces = true;
}

void TelemetryMemorySampler::startAllTraces(Telemetry* session, uint32_t threshold) {
    if (!m_telemetry) m_telemetry = session;
    m_allTraces = true;
    m_internalThreshold = threshold;
}

// What is still pending goes out first: a stop loses none of the events taken.
void TelemetryMemorySampler::stop() {
    TelemetrySampler::stop();
    if (m_scriptTraces) flushEvents();
    stopScriptTraces();
    if (m_allTraces) {
        m_allTraces = false;
        m_internals.clear();
    }
}

void TelemetryMemorySampler::stopScriptTraces() {
    m_scriptTraces = false;
    m_objects.clear();
    m_aliases.clear();
    m_accounted.clear();
    m_accountTotal = nullptr;
    delete[] m_events;
    m_events = nullptr;
    m_eventCount = 0;
    freeStackBlocks();
}

void TelemetryMemorySampler::freeStackBlocks() {
    m_stackTable->clear();
    for (uint32_t* block : m_stackBlocks) std::free(block);
    m_stackBlocks.clear();
    m_stackBlock = m_stackEnd = m_stackSent = nullptr;
}

size_t TelemetryMemorySampler::memoryUsed() const {
    size_t bytes = TelemetrySampler::memoryUsed() + (sizeof(*this) - sizeof(TelemetrySampler));
    if (m_events) bytes += kEventCapacity * sizeof(Event);
    bytes += m_stackBlocks.capacity() * sizeof(uint32_t*);
    bytes += m_stackBlocks.size() * kStackBlockWords * sizeof(uint32_t);
    const uint32_t slots = m_objects.capacity() + m_aliases.capacity() + m_internals.capacity() +
                           m_stackTable->capacity() + m_accounted.capacity();
    return bytes + 16 * size_t(slots);
}

// ---------------------------------------------------------------------------------
// The CPU half, kept out of the trace

void TelemetryMemorySampler::takeSample() {
    m_cpuSampling = true;
    TelemetrySampler::takeSample();
    m_cpuSampling = false;
}

void TelemetryMemorySampler::sendSamples() {
    if (m_cpuSending) return;
    m_cpuSending = true;
    TelemetrySampler::sendSamples();
    m_cpuSending = false;
}

// ---------------------------------------------------------------------------------
// Stacks

bool TelemetryMemorySampler::recordStack(uint32_t& id) {
    id = 0;
    uint32_t depth = m_core->getScriptFrameKeys(m_stackKeys, kMaxDepth);
    if (depth == 0) return true;
    const bool cut = depth > kMaxDepth;
    depth = std::min(depth, kMaxDepth);
    uint32_t* scratch = m_stackBlock;
    for (uint32_t i = 0; i < depth; ++i) scratch[1 + i] = methodIdFor(m_stackKeys[i]);
    scratch[0] = depth;
    if (cut) scratch[depth] = kCutMarker;
    if ((id = m_stackTable->find(scratch))) return true;

    if (m_stackEnd + depth + 1 > m_stackBlock + kStackBlockWords) {
        // The profiler gets every earlier stack before the ids go on in a new block; the
        // old blocks stay, since the table points into them.
        sendMethodNameMap();
        sendStackIdMap();
        auto* block = static_cast<uint32_t*>(std::malloc(kStackBlockWords * sizeof(uint32_t)));
        if (!block) {
            stopScriptTraces();
            return false;
        }
        std::memcpy(block, scratch, (depth + 1) * sizeof(uint32_t));
        m_stackBlocks.push_back(block);
        m_stackBlock = block;
        m_stackEnd = m_stackSent = block + kScratchWords;
        scratch = block;
    }
    std::memcpy(m_stackEnd, scratch, (depth + 1) * sizeof(uint32_t));
    id = m_nextStackId++;
    m_stackTable->insert(m_stackEnd, id);
    m_stackEnd += depth + 1;
    return true;
}

void TelemetryMemorySampler::sendStackIdMap() {
    if (m_stackEnd != m_stackSent && m_telemetry && m_telemetry->isEnabled())
        m_telemetry->sendUintVectorMetric(".memory.stackIdMap", m_stackSent,
                                          uint32_t(m_stackEnd - m_stackSent));
    m_stackSent = m_stackEnd;
}

// ---------------------------------------------------------------------------------
// Events

void TelemetryMemorySampler::recordEvent(EventKind kind, const void* object, uint32_t size,
                                         uintptr_t typeWord, const char* name) {
    if (!m_scriptTraces || guarded() || !m_telemetry) return;
    m_recording = true;
    if (m_eventCount == kEventCapacity) flushEvents();
    const uint64_t time = m_telemetry->getTime();
    uint32_t stackId = 0;
    // Numbering a new method makes its name, which may collect and so flush: the slot is
    // taken only afterwards.
    if (!recordStack(stackId) || !m_events) {
        m_recording = false;
        return;
    }
    if (m_eventCount == kEventCapacity) flushEvents();
    const uint32_t slot = m_eventCount;
    Event& event = m_events[slot];
    if (kind == kNewScriptObject || kind == kNamedAllocation) {
        const uint64_t filed = m_objects.get(wordOf(object));
        if (kind == kNewScriptObject && filed != 0 && filed != kReported)
            m_events[filed - 1].size = uint32_t(Zunder::GC::sizeOf(object));
        m_objects.put(wordOf(object), slot + 1);
    }
    event.kind = kind;
    event.name[0] = 0;
    if (name) {
        std::strncpy(event.name, name, kNameLength - 1);
        event.name[kNameLength - 1] = 0;
    }
    event.typeWord = typeWord;
    event.object = wordOf(object);
    event.size = size;
    event.stackId = stackId;
    event.time = time;
    m_eventCount = slot + 1;
    m_recording = false;
}

namespace {

// "[class String]" and "[class Namespace]" for the tagged words, "[object " + the class
// name + "]" for a class description, else "[Unknown]".
std::string typeNameOf(uint64_t typeWord) {
    switch (typeWord & Zunder::kNewObjectTypeTagMask) {
        case Zunder::kNewStringTypeTag:
            return "[class String]";
        case Zunder::kNewNamespaceTypeTag:
            return "[class Namespace]";
        case 0:
            if (const auto* type = reinterpret_cast<const Quenvar::Traits*>(uintptr_t(typeWord));
                type && type->name())
                return "[object " + Quenvar::utf8Copy(type->name()) + "]";
            break;
        default:
            break;
    }
    return "[Unknown]";
}

}  // namespace

// A script object's dynamic-property table kept inside the object moves its storage as it
// grows; the move is reported against the object.
void TelemetryMemorySampler::reportPropertyStorage(const void* object, uint64_t typeWord) {
    if (typeWord == 0 || (typeWord & Zunder::kNewObjectTypeTagMask)) return;
    const auto* type = reinterpret_cast<const Quenvar::Traits*>(uintptr_t(typeWord));
    const uint32_t offset = type->dynamicTableOffset();
    if (offset && !type->isDictionary()) recordAlias(object, static_cast<const char*>(object) + offset);
}

void TelemetryMemorySampler::flushEvents() {
    if (!m_events || m_eventCount == 0 || m_flushing) return;
    const bool recording = m_recording;
    m_flushing = m_recording = true;
    for (uint32_t i = 0; i < m_eventCount; ++i) {
        const Event& event = m_events[i];
        const bool enabled = m_telemetry->isEnabled();
        const void* object = reinterpret_cast<const void*>(uintptr_t(event.object));
        switch (event.kind) {
            case kNewScriptObject: {
                const std::string type = typeNameOf(event.typeWord);
                const uint32_t size = event.size ? event.size : uint32_t(Zunder::GC::sizeOf(object));
                if (enabled)
                    MemoryObjectAllocationRecord(m_telemetry, event.time, event.object, size, event.stackId,
                                                 type.c_str())
                        .send();
                if (event.size == 0 && m_objects.contains(event.object)) {
                    m_objects.put(event.object, kReported);
                    reportPropertyStorage(object, event.typeWord);
                }
                break;
            }
            case kUpdate:
                if (enabled)
                    MemoryReallocationRecord(m_telemetry, event.time, event.object, event.size, event.stackId)
                        .send();
                break;
            case kPlainAllocation:
            case kNamedAllocation:
                if (enabled)
                    MemoryObjectAllocationRecord(m_telemetry, event.time, event.object, event.size,
                                                 event.stackId, event.name)
                        .send();
                if (event.kind == kPlainAllocation)
                    m_internals.put(event.object, kReported);
                else if (m_objects.contains(event.object))
                    m_objects.put(event.object, kReported);
                break;
        }
    }
    m_eventCount = 0;
    if (!m_cpuSending) {
        sendMethodNameMap();
        sendStackIdMap();
    }
    m_flushing = false;
    m_recording = recording;
}

// ---------------------------------------------------------------------------------
// The allocation-sampler face

void TelemetryMemorySampler::recordNewObject(const void* object, uintptr_t typeWord) {
    recordEvent(kNewScriptObject, object, 0, typeWord, nullptr);
}

void TelemetryMemorySampler::recordNamedAllocation(const void* object, const char* name, int64_t size) {
    recordEvent(kNamedAllocation, object, uint32_t(size), 0, name);
}

void TelemetryMemorySampler::recordAllocation(const void* address, int64_t size) {
    if (!(m_allTraces || m_accountTotal) || guarded()) return;
    if (m_accountTotal) {
        *m_accountTotal += uint64_t(size);
        m_accounted.put(wordOf(address), uint64_t(size));
        return;
    }
    if (size < int64_t(m_internalThreshold)) return;
    recordEvent(kPlainAllocation, address, uint32_t(size), 0, "[Internal Object]");
    if (m_scriptTraces) m_internals.put(wordOf(address), wordOf(address));
}

void TelemetryMemorySampler::recordDeallocation(const void* address, int64_t size) {
    const uint64_t key = wordOf(address);
    const uint64_t filed = m_objects.get(key);
    if (filed == 0 && !m_internals.contains(key)) {
        if (m_accountTotal && m_accounted.contains(key)) {
            *m_accountTotal -= m_accounted.get(key);
            m_accounted.remove(key, true);
        }
        m_aliases.remove(key, true);
        return;
    }
    const bool recording = m_recording;
    m_recording = true;
    if (filed != 0) {
        if (filed != kReported && m_events && filed - 1 < m_eventCount)
            m_events[filed - 1].size = uint32_t(size);
        m_objects.remove(key, true);
    }
    m_internals.remove(key, true);
    if (m_telemetry && m_telemetry->isEnabled())
        MemoryDeallocationRecord(m_telemetry, m_telemetry->getTime(), key).send();
    m_recording = recording;
}

void TelemetryMemorySampler::recordUpdate(const void* address) {
    if (!m_scriptTraces || guarded()) return;
    uint64_t object = wordOf(address);
    if (const uint64_t owner = m_aliases.get(object)) object = owner;
    if (m_objects.get(object) != kReported) {
        m_aliases.remove(wordOf(address), true);
        return;
    }
    const void* target = reinterpret_cast<const void*>(uintptr_t(object));
    recordEvent(kUpdate, target, uint32_t(Zunder::GC::sizeOf(target)), 0, nullptr);
    flushEvents();
}

void TelemetryMemorySampler::recordAlias(const void* known, const void* address) {
    if (m_objects.get(wordOf(known)) == kReported) m_aliases.put(wordOf(address), wordOf(known));
}

void TelemetryMemorySampler::beginAccounting(uint64_t* total) {
    if (!m_scriptTraces) return;
    m_accounted.clear();
    m_accountTotal = total;
}

void TelemetryMemorySampler::endAccounting() {
    if (!m_scriptTraces) return;
    m_accountTotal = nullptr;
    m_accounted.clear();
}

}  // namespace coreplayer
