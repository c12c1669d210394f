#include "vm/builtins/bytes/ByteArray.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <utility>

#include "base/memory/FixedAlloc.h"
#include "base/memory/FixedMalloc.h"
#include "base/memory/GC.h"
#include "base/vmpi/SafepointManager.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

namespace {

// External memory that byte arrays hold on behalf of their collector.
constexpr int kByteArrayMemory = 0;

// Zero-filled bytes from the fixed heap, or null.
uint8_t* allocateBytes(uint32_t count) {
    return static_cast<uint8_t*>(Zunder::FixedMalloc::instance()->alloc(
        count, Zunder::FixedAlloc::kZero | Zunder::FixedAlloc::kCanFail));
}

}  // namespace

// One change of storage. It records the storage as it was, so that its end can tell the
// domain-memory subscribers and free the old array once the new one is in place; an
// error before the new array is installed leaves the buffer unchanged.
class ByteArray::Grower {
public:
    Grower(ByteArray& owner, uint32_t minimumCapacity)
        : m_owner(owner),
          m_oldArray(owner.m_buffer->array()),
          m_oldLength(owner.m_buffer->length()),
          m_oldCapacity(owner.m_buffer->capacity()),
          m_oldCopyOnWrite(owner.m_buffer->copyOnWrite()),
          m_minimumCapacity(minimumCapacity) {}
    Grower(const Grower&) = delete;
    Grower& operator=(const Grower&) = delete;

    ~Grower() {
        ByteArrayBuffer& buffer = *m_owner.m_buffer;
        if (buffer.array() != m_oldArray || buffer.length() != m_oldLength) m_owner.notifySubscribers();
        if (m_oldArray && m_oldArray != buffer.array()) {
            m_owner.reportDeallocation(m_oldCapacity);
            Zunder::fixedFree(m_oldArray);
        }
    }

    void ensureCapacity(bool exact) {
        if (m_minimumCapacity >= kMaxCapacity) m_owner.throwOutOfMemory();
        ByteArrayBuffer& buffer = *m_owner.m_buffer;
        if (m_minimumCapacity <= buffer.capacity() && !buffer.copyOnWrite()) return;
        reallocBackingStore(
            grownCapacity(std::max<uint64_t>(2ull * buffer.capacity(), m_minimumCapacity), exact), exact);
    }

    void reallocBackingStore(uint32_t newCapacity, bool exact) {
        if (newCapacity >= kMaxCapacity) m_owner.throwOutOfMemory();
        ByteArrayBuffer& buffer = *m_owner.m_buffer;
        if (newCapacity == buffer.capacity() && !buffer.copyOnWrite()) return;
        const uint32_t size = grownCapacity(std::max(newCapacity, m_minimumCapacity), exact);
        uint8_t* fresh = allocateBytes(size);
        if (!fresh) m_owner.throwOutOfMemory();
        m_owner.reportAllocation(size);
        if (m_oldArray) std::memcpy(fresh, m_oldArray, std::min(size, m_oldLength));
        buffer.set(fresh, size, buffer.length(), false);
        // Foreign memory is its owner's to free.
        if (m_oldCopyOnWrite) m_oldArray = nullptr;
        m_owner.m_copyOnWriteOwner = nullptr;
    }

private:
    uint32_t grownCapacity(uint64_t wanted, bool exact) const {
        if (m_oldCapacity != 0 || !exact) wanted = std::max<uint64_t>(wanted, kMinimumGrowth);
        return uint32_t(std::min<uint64_t>(wanted, kMaxCapacity));
    }

    ByteArray& m_owner;
    uint8_t* m_oldArray;
    uint32_t m_oldLength;
    uint32_t m_oldCapacity;
    bool m_oldCopyOnWrite;
    uint32_t m_minimumCapacity;
};

// A change of shared storage packed for a safepoint: an exception inside the task is
// kept and raised again by the caller once every worker runs again. When the storage
// moved or changed length, every running worker's domain memories are told before the
// task ends (also after a failure), so no parked worker goes on with the old storage:
// the other workers' byte arrays over the buffer have subscribers of their own, which
// the change made here cannot reach.
class ByteArray::SharedBufferTask final : public Zunder::SafepointTask {
public:
    SharedBufferTask(std::function<void()> body, const ByteArrayBuffer& buffer, Aggregate* aggregate)
        : m_body(std::move(body)), m_buffer(buffer), m_aggregate(aggregate) {}
    void run() override {
        const uint8_t* oldArray = m_buffer.array();
        const uint32_t oldLength = m_buffer.length();
        try {
            m_body();
        } catch (...) {
            m_failure = std::current_exception();
        }
        if (m_aggregate && (m_buffer.array() != oldArray || m_buffer.length() != oldLength))
            m_aggregate->refreshDomainMemory();
    }
    void rethrowFailure() {
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    std::function<void()> m_body;
    const ByteArrayBuffer& m_buffer;
    Aggregate* m_aggregate;
    std::exception_ptr m_failure;
};

ByteArray::ByteArray(Toplevel* toplevel)
    : m_toplevel(toplevel),
      m_gc(toplevel->core()->gc),
      m_subscribers(m_gc, 0),
      m_buffer(new ByteArrayBuffer) {}

ByteArray::ByteArray(Toplevel* toplevel, const ByteArray& other)
    : m_toplevel(toplevel), m_gc(toplevel->core()->gc), m_subscribers(m_gc, 0) {
    if (other.m_isShareable) {
        m_buffer = other.m_buffer.get();
        m_isShareable = true;
        return;
    }
    m_buffer = new ByteArrayBuffer;
    const ByteArrayBuffer& source = *other.m_buffer;
    const uint32_t capacity = source.capacity();
    const uint32_t length = source.length();
    uint8_t* bytes = nullptr;
    if (source.array()) {
        bytes = allocateBytes(capacity);
        if (!bytes) throwOutOfMemory();
        reportAllocation(capacity);
        std::memcpy(bytes, source.array(), length);
    }
    m_buffer->set(bytes, capacity, length, false);
}

ByteArray::ByteArray(Toplevel* toplevel, ByteArrayBuffer* buffer, bool shareable)
    : m_toplevel(toplevel),
      m_gc(toplevel->core()->gc),
      m_subscribers(m_gc, 0),
      m_buffer(buffer),
      m_isShareable(shareable) {
    if (!shareable && buffer->array() && buffer->capacity()) reportAllocation(buffer->capacity());
}

ByteArray::~ByteArray() {
    if (!m_isShareable && m_buffer->refCount() == 1)
        clearBuffer();
    else
        m_copyOnWriteOwner = nullptr;
    m_buffer.reset();
}

void ByteArray::throwOutOfMemory() {
    m_toplevel->throwMemoryError(ErrorId::OutOfMemory);
}

void ByteArray::reportAllocation(uint32_t bytes) {
    m_gc->noteExternalAllocation(bytes, kByteArrayMemory);
}

void ByteArray::reportDeallocation(uint32_t bytes) {
    m_gc->noteExternalDeallocation(bytes, kByteArrayMemory);
}

uint32_t ByteArray::ownedCapacity() const {
    if (!m_buffer->array() || m_buffer->copyOnWrite()) return 0;
    return m_buffer->capacity();
}

uint32_t ByteArray::available() {
    const uint32_t length = m_buffer->length();
    return m_position >= length ? 0 : length - m_position;
}

void ByteArray::read(void* buffer, uint32_t count) {
    checkEOF(count);
    if (count) std::memmove(buffer, m_buffer->array() + m_position, count);
    m_position += count;
}

bool ByteArray::needsSafepointTask() const {
    return m_isShareable && m_buffer->refCount() >= 2 && Zunder::SafepointRecord::current() != nullptr;
}

template <class Operation>
void ByteArray::dispatchShareable(Operation&& operation) {
    if (!needsSafepointTask()) {
        operation();
        return;
    }
    // A core that runs no isolate knows of no other worker whose domains to tell.
    Isolate* isolate = m_toplevel->core()->isolateReference().get();
    Aggregate* aggregate = isolate ? isolate->aggregate() : nullptr;
    SharedBufferTask task{std::function<void()>(operation), *m_buffer, aggregate};
    if (aggregate)
        aggregate->runSafepointTask(task);
    else
        Zunder::SafepointRecord::current()->manager->requestSafepointTask(&task);
    task.rethrowFailure();
}

void ByteArray::write(const void* buffer, uint32_t count) {
    const uint64_t end = uint64_t(m_position) + count;
    if (end > UINT32_MAX) throwOutOfMemory();
    ByteArrayBuffer& storage = *m_buffer;
    if (end <= storage.capacity() && !storage.copyOnWrite()) {
        if (count) std::memmove(storage.array() + m_position, buffer, count);
    } else {
        dispatchShareable([&] { writeBody(buffer, count); });
    }
    m_position += count;
    if (m_buffer->length() < m_position) m_buffer->setLength(m_position);
}

void ByteArray::writeBody(const void* buffer, uint32_t count) {
    Grower grower(*this, m_position + count);
    grower.ensureCapacity(false);
    std::memmove(m_buffer->array() + m_position, buffer, count);
}

// A shareable array travels as its own buffer, made private first when it points into
// foreign memory; any other array as a copy of its bytes in a buffer of its own, whose
// memory belongs to no collector while it travels.
FixedHeapRef<ByteArrayBuffer> ByteArray::bufferForTransfer() {
    if (m_isShareable) {
        if (isCopyOnWrite()) writableArray();
        return m_buffer;
    }
    FixedHeapRef<ByteArrayBuffer> copy(new ByteArrayBuffer);
    const ByteArrayBuffer& source = *m_buffer;
    uint8_t* bytes = nullptr;
    if (source.array()) {
        bytes = allocateBytes(source.capacity());
        if (!bytes) throwOutOfMemory();
        std::memcpy(bytes, source.array(), source.length());
    }
    copy->set(bytes, source.capacity(), source.length(), false);
    return copy;
}

void ByteArray::adoptSharedBuffer(const ByteArray& other) {
    m_buffer = other.m_buffer.get();
    m_isShareable = true;
}

uint8_t* ByteArray::writableArray() {
    ensureCapacity(m_buffer->capacity());
    return m_buffer->array();
}

void ByteArray::ensureCapacity(uint32_t minimum) {
    dispatchShareable([&] {
        Grower grower(*this, minimum);
        grower.ensureCapacity(false);
    });
}

void ByteArray::growStorageTo(uint32_t capacity) {
    dispatchShareable([&] {
        Grower grower(*this, capacity);
        grower.reallocBackingStore(capacity, true);
    });
}

void ByteArray::setLength(uint32_t newLength) {
    dispatchShareable([&] { setLengthBody(newLength, false); });
}

void ByteArray::setLengthFromScript(uint32_t newLength) {
    dispatchShareable([&] { setLengthBody(newLength, true); });
}

void ByteArray::setLengthBody(uint32_t newLength, bool fromScript) {
    if (hasSubscribers() && newLength < kMinimumDomainMemoryLength)
        m_toplevel->throwRangeError(ErrorId::InvalidRange);
    Grower grower(*this, newLength);
    ByteArrayBuffer& buffer = *m_buffer;
    if (fromScript && (newLength >= kScriptLengthStep || buffer.length() >= kScriptLengthStep)) {
        uint64_t target =
            (uint64_t(newLength) + kScriptLengthStep - 1) / kScriptLengthStep * kScriptLengthStep;
        if (target >= kMaxCapacity) target = newLength;
        if (target != buffer.capacity()) grower.reallocBackingStore(uint32_t(target), false);
    } else if (buffer.capacity() < newLength) {
        grower.ensureCapacity(fromScript);
    }
    buffer.setLength(newLength);
    m_position = std::min(m_position, newLength);
}

uint8_t* ByteArray::bytePointerForWrite(uint32_t index) {
    if (index >= m_buffer->length()) {
        if (index == UINT32_MAX) throwOutOfMemory();
        setLength(index + 1);
    }
    return writableArray() + index;
}

void ByteArray::growForWrite(uint32_t position, uint32_t count) {
    const uint64_t end = uint64_t(position) + count;
    if (end > UINT32_MAX) throwOutOfMemory();
    setLength(uint32_t(end));
}

void ByteArray::clear() {
    if (hasSubscribers()) m_toplevel->throwRangeError(ErrorId::InvalidRange);
    dispatchShareable([&] { clearBuffer(); });
}

void ByteArray::clearBuffer() {
    ByteArrayBuffer& buffer = *m_buffer;
    uint8_t* bytes = buffer.array();
    if (bytes && !buffer.copyOnWrite()) {
        reportDeallocation(buffer.capacity());
        Zunder::fixedFree(bytes);
    }
    buffer.set(nullptr, 0, 0, false);
    m_copyOnWriteOwner = nullptr;
}

void ByteArray::setCopyOnWriteBuffer(Zunder::RCObject* owner, uint8_t* data, uint32_t length) {
    clear();
    m_buffer->set(data, length, length, true);
    m_copyOnWriteOwner = owner;
}

void ByteArray::setShareable(bool shareable) {
    if (inUse) m_toplevel->throwArgumentError(ErrorId::SharedByteArrayNotAccepted);
    if (shareable) m_isShareable = true;
}

int32_t ByteArray::atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue) {
    const uint32_t length = m_buffer->length();
    const uint32_t index = uint32_t(byteIndex);
    if (length == 0 || length < 4 || index > length - 4 || index % 4 != 0)
        m_toplevel->throwRangeError(ErrorId::InvalidRange);
    auto* word = reinterpret_cast<int32_t*>(writableArray() + index);
    std::atomic_ref<int32_t> shared(*word);
    int32_t seen = shared.load();
    if (seen != expectedValue) return seen;
    return shared.compare_exchange_strong(seen, newValue, std::memory_order_seq_cst) ? expectedValue : seen;
}

int32_t ByteArray::atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength) {
    if (hasSubscribers() && newLength < int32_t(kMinimumDomainMemoryLength))
        m_toplevel->throwError(ErrorId::InvalidRange);
    int32_t before = 0;
    dispatchShareable([&] {
        before = int32_t(m_buffer->length());
        if (before == expectedLength) setLengthBody(uint32_t(newLength), true);
    });
    return before;
}

bool ByteArray::addSubscriber(DomainEnv* env) {
    if (m_buffer->length() < kMinimumDomainMemoryLength) return false;
    removeSubscriber(env);
    m_subscribers.add(env);
    env->setDomainMemory(m_buffer->array(), m_buffer->length());
    return true;
}

bool ByteArray::removeSubscriber(DomainEnv* env) {
    for (uint32_t i = 0; i < m_subscribers.length(); ++i) {
        if (m_subscribers.get(i) == env) {
            m_subscribers.removeAt(i);
            return true;
        }
    }
    return false;
}

void ByteArray::notifySubscribers() {
    for (uint32_t i = 0; i < m_subscribers.length();) {
        DomainEnv* env = m_subscribers.get(i);
        if (!env) {
            m_subscribers.removeAt(i);
            continue;
        }
        env->setDomainMemory(m_buffer->array(), m_buffer->length());
        ++i;
    }
}

void ByteArray::gcTrace(Zunder::GC* gc) {
    gc->traceObjectPointer(m_toplevel);
    m_subscribers.gcTrace(gc);
    gc->traceObjectPointer(m_copyOnWriteOwner);
}

}  // namespace Quenvar
