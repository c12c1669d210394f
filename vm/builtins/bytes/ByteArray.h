#pragma once
// The growable byte array with a position behind every script ByteArray and behind
// engine code that needs a byte stream. Its bytes live in a counted ByteArrayBuffer,
// which several byte arrays (also of other workers) may share.
//
// Growth: a change of storage asks for a minimum; the new capacity is twice the old one
// or the minimum, whichever is more, and at least 4096 bytes unless an empty array asks
// for an exact size. The script length setter moves in steps of 24 MiB once the old or
// the new length reaches 24 MiB, which also shrinks the storage. Capacities of
// 0xFFFFE000 or more and positions past 4 GiB are MemoryError 1000.
//
// Copy-on-write: the array may point into memory of another object (an asset's bytes),
// kept alive by copyOnWriteOwner and never freed here. The first store into the bytes
// and the first growth make a private copy.
//
// Shared storage: the storage of a shareable array whose buffer has other references
// changes only inside a safepoint task, while every other worker of the process is
// stopped; a thread that is not registered with a safepoint manager changes it directly.
// A task that moved the storage or changed its length has every running worker's
// domain memories told again before it ends, so a stopped worker never goes on with
// the old storage or the old length.
//
// Domain memory: the domains that use the array as their memory subscribe weakly and
// are told the storage and the length after every change of either.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/RCObject.h"
#include "base/vmpi/VMList.h"
#include "vm/builtins/bytes/ByteArrayBuffer.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/builtins/bytes/DataOutput.h"
#include "vm/workers/FixedHeapRef.h"

namespace Zunder {
class GC;
}

namespace Quenvar {

class DomainEnv;

class ByteArray : public DataInput, public DataOutput {
public:
    static constexpr uint32_t kMaxCapacity = 0xFFFFE000;
    static constexpr uint32_t kMinimumGrowth = 4096;
    static constexpr uint32_t kScriptLengthStep = 0x1800000;
    static constexpr uint32_t kMinimumDomainMemoryLength = 1024;

    enum class CompressionAlgorithm { Zlib = 0, Deflate = 1, Lzma = 2 };

    explicit ByteArray(Toplevel* toplevel);
    // Shares a shareable source's buffer; otherwise copies its bytes. Position, encoding
    // and byte order are the defaults.
    ByteArray(Toplevel* toplevel, const ByteArray& other);
    // Over an existing buffer, for values that arrive from another worker.
    ByteArray(Toplevel* toplevel, ByteArrayBuffer* buffer, bool shareable);
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;
    ~ByteArray() override;

    // ----- the stream primitives
    uint32_t available() override;
    void read(void* buffer, uint32_t count) override;
    void write(const void* buffer, uint32_t count) override;
    Toplevel* toplevel() const override { return m_toplevel; }
    // What this array itself allocated: 0 for none or a copy-on-write array.
    virtual uint32_t ownedCapacity() const;

    // ----- the storage
    uint32_t length() const { return m_buffer->length(); }
    uint32_t capacity() const { return m_buffer->capacity(); }
    bool isCopyOnWrite() const { return m_buffer->copyOnWrite(); }
    // The bytes for reading (null while nothing is allocated).
    const uint8_t* readableArray() const { return m_buffer->array(); }
    // The bytes for writing, after a copy-on-write array has got its private copy.
    uint8_t* writableArray();
    uint32_t position() const { return m_position; }
    void setPosition(uint32_t position) { m_position = position; }

    void setLength(uint32_t newLength);
    void setLengthFromScript(uint32_t newLength);
    void ensureCapacity(uint32_t minimum);
    // Grows the length to include `index`; the byte is writable afterwards.
    uint8_t* bytePointerForWrite(uint32_t index);
    // Grows the length to position + count.
    void growForWrite(uint32_t position, uint32_t count);
    // Releases the storage; the position stays.
    void clear();
    // Points the array at `length` bytes of `owner`'s memory.
    void setCopyOnWriteBuffer(Zunder::RCObject* owner, uint8_t* data, uint32_t length);

    // ----- compression; a failure leaves the array as it was
    void compress(CompressionAlgorithm algorithm);
    void uncompress(CompressionAlgorithm algorithm);

    // ----- workers
    bool isShareable() const { return m_isShareable; }
    // Only false to true is applied.
    void setShareable(bool shareable);
    ByteArrayBuffer* buffer() const { return m_buffer.get(); }
    // What another worker receives: this shareable array's buffer (given its private
    // copy first when it is copy-on-write), or a new buffer with a copy of the bytes.
    FixedHeapRef<ByteArrayBuffer> bufferForTransfer();
    // A new, empty array takes `other`'s buffer and becomes shareable.
    void adoptSharedBuffer(const ByteArray& other);
    // The old word at `byteIndex` (machine byte order), swapped for `newValue` when it
    // was `expectedValue`.
    int32_t atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue);
    // The length before; set as by the script setter when it was `expectedLength`.
    int32_t atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength);
    bool inUse = false;

    // ----- domain memory
    bool addSubscriber(DomainEnv* env);
    bool removeSubscriber(DomainEnv* env);
    bool hasSubscribers() const { return m_subscribers.length() != 0; }
    // Tells every live subscriber the storage and the length.
    void notifySubscribers();

    // The collected pointers of the array, for the object that embeds it.
    void gcTrace(Zunder::GC* gc);

private:
    class Grower;
    class SharedBufferTask;
    class SetAsideStorage;
    friend class Grower;

    // Runs `operation` inside a safepoint task when the storage is shared with another
    // worker and the calling thread can stop the others; directly otherwise.
    template <class Operation>
    void dispatchShareable(Operation&& operation);
    bool needsSafepointTask() const;

    void setLengthBody(uint32_t newLength, bool fromScript);
    void writeBody(const void* buffer, uint32_t count);
    void clearBuffer();
    // Storage of exactly `capacity` bytes (at least the minimum growth once the array has
    // storage), keeping the bytes below the length.
    void growStorageTo(uint32_t capacity);
    void reportAllocation(uint32_t bytes);
    void reportDeallocation(uint32_t bytes);
    // ArgumentError 3735 for storage shared with another worker or used as domain memory.
    void checkCompressible();
    void compressZlib(SetAsideStorage& old, int windowBits);
    void compressLzma(SetAsideStorage& old);
    void uncompressLzma();
    [[noreturn]] void throwOutOfMemory();

    Zunder::GCMember<Toplevel> m_toplevel;
    Zunder::GC* m_gc;
    Zunder::CollectedOwnerList<Zunder::WeakRefList<DomainEnv>> m_subscribers;
    Zunder::RCMember<Zunder::RCObject> m_copyOnWriteOwner;
    uint32_t m_position = 0;
    FixedHeapRef<ByteArrayBuffer> m_buffer;
    bool m_isShareable = false;
    // gcTrace names m_toplevel, m_subscribers and m_copyOnWriteOwner.
};

}  // namespace Quenvar
