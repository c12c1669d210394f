// Compression and decompression of a byte array's whole content, in place. The old
// storage is set aside and the array is rebuilt from it; any failure puts the old
// storage back exactly as it was (bytes, length, capacity, position, copy-on-write), and
// only success frees it.

#include <zlib.h>

#include <algorithm>

#include <cstring>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GC.h"
#include "vm/builtins/bytes/ByteArray.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

#if __has_include("base/lzma/LzmaCodec.h")
#include "base/lzma/LzmaCodec.h"
#define BYTE_ARRAY_HAS_LZMA 1
#endif

namespace Quenvar {

namespace {

constexpr int kZlibWindowBits = 15;
constexpr int kDeflateWindowBits = -15;
constexpr int kCompressionLevel = 9;
constexpr int kMemoryLevel = 8;
constexpr uint32_t kInflateBlockSize = 8192;
// An LZMA array starts with the five property bytes, the uncompressed length (32 bits,
// little-endian) and four zero bytes: the header of a stream with a 64-bit size.
constexpr uint32_t kLzmaHeaderSize = 13;
constexpr uint32_t kLzmaSizeOffset = 5;
constexpr uint32_t kLzmaDictionarySize = 1 << 20;
constexpr int kLzmaOutputTooSmall = 7;

int windowBitsFor(ByteArray::CompressionAlgorithm algorithm) {
    return algorithm == ByteArray::CompressionAlgorithm::Zlib ? kZlibWindowBits : kDeflateWindowBits;
}

}  // namespace

// The storage of the array before the operation, owned by this record until the
// operation succeeds (`finish`) or fails (`restore`). The copy-on-write owner stays in
// the array meanwhile, which keeps the set-aside bytes alive.
class ByteArray::SetAsideStorage {
public:
    explicit SetAsideStorage(ByteArray& owner)
        : m_owner(owner),
          m_array(owner.m_buffer->array()),
          m_capacity(owner.m_buffer->capacity()),
          m_length(owner.m_buffer->length()),
          m_copyOnWrite(owner.m_buffer->copyOnWrite()),
          m_position(owner.m_position) {
        owner.m_buffer->set(nullptr, 0, 0, false);
        owner.m_position = 0;
    }
    ~SetAsideStorage() {
        if (!m_done) restore();
    }

    const uint8_t* bytes() const { return m_array; }
    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }

    void restore() {
        ByteArrayBuffer& buffer = *m_owner.m_buffer;
        if (uint8_t* built = buffer.array(); built && built != m_array) {
            m_owner.reportDeallocation(buffer.capacity());
            Zunder::fixedFree(built);
        }
        buffer.set(m_array, m_capacity, m_length, m_copyOnWrite);
        m_owner.m_position = m_position;
        m_done = true;
    }

    void finish() {
        ByteArrayBuffer& buffer = *m_owner.m_buffer;
        if (buffer.array() != m_array || buffer.length() != m_length) m_owner.notifySubscribers();
        if (m_array && m_array != buffer.array() && !m_copyOnWrite) {
            m_owner.reportDeallocation(m_capacity);
            Zunder::fixedFree(m_array);
        }
        m_owner.m_copyOnWriteOwner = nullptr;
        m_done = true;
    }

private:
    ByteArray& m_owner;
    uint8_t* m_array;
    uint32_t m_capacity;
    uint32_t m_length;
    bool m_copyOnWrite;
    uint32_t m_position;
    bool m_done = false;
};

void ByteArray::checkCompressible() {
    if ((m_isShareable && m_buffer->refCount() >= 2) || hasSubscribers())
        m_toplevel->throwArgumentError(ErrorId::SharedByteArrayNotAccepted);
}

void ByteArray::compress(CompressionAlgorithm algorithm) {
    checkCompressible();
    if (m_buffer->length() == 0) return;
    SetAsideStorage old(*this);
    if (algorithm == CompressionAlgorithm::Lzma)
        compressLzma(old);
    else
        compressZlib(old, windowBitsFor(algorithm));
    m_position = m_buffer->length();
    old.finish();
}

void ByteArray::compressZlib(SetAsideStorage& old, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, windowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throwOutOfMemory();
    struct Ended {
        z_stream& stream;
        ~Ended() { deflateEnd(&stream); }
    } ended{stream};
    ensureCapacity(uint32_t(deflateBound(&stream, old.length())));
    stream.next_in = const_cast<Bytef*>(old.bytes());
    stream.avail_in = old.length();
    stream.next_out = m_buffer->array();
    stream.avail_out = m_buffer->capacity();
    deflate(&stream, Z_FINISH);
    m_buffer->setLength(uint32_t(stream.total_out));
}

void ByteArray::uncompress(CompressionAlgorithm algorithm) {
    checkCompressible();
    if (m_buffer->length() == 0) return;
    if (algorithm == CompressionAlgorithm::Lzma) {
        uncompressLzma();
        return;
    }
    SetAsideStorage old(*this);
    ensureCapacity(old.capacity());
    auto* block = static_cast<uint8_t*>(Zunder::fixedMalloc(kInflateBlockSize));
    struct Freed {
        uint8_t* block;
        ~Freed() { Zunder::fixedFree(block); }
    } freed{block};
    z_stream stream{};
    int result = inflateInit2(&stream, windowBitsFor(algorithm));
    if (result == Z_OK) {
        struct Ended {
            z_stream& stream;
            ~Ended() { inflateEnd(&stream); }
        } ended{stream};
        stream.next_in = const_cast<Bytef*>(old.bytes());
        stream.avail_in = old.length();
        do {
            stream.next_out = block;
            stream.avail_out = kInflateBlockSize;
            result = inflate(&stream, Z_NO_FLUSH);
            if (const uint32_t produced = kInflateBlockSize - stream.avail_out) write(block, produced);
        } while (result == Z_OK);
    }
    if (result != Z_STREAM_END) {
        old.restore();
        m_toplevel->throwIOError(ErrorId::DecompressionFailed);
    }
    m_position = 0;
    old.finish();
}

#ifdef BYTE_ARRAY_HAS_LZMA

// The output room grows by the old capacity for as long as the encoder runs out of it.
void ByteArray::compressLzma(SetAsideStorage& old) {
    uint64_t room = std::max<uint32_t>(old.capacity(), kLzmaHeaderSize);
    for (;;) {
        if (room >= kMaxCapacity) throwOutOfMemory();
        ensureCapacity(uint32_t(room));
        uint8_t* bytes = m_buffer->array();
        size_t written = m_buffer->capacity() - kLzmaHeaderSize;
        size_t propertiesSize = Zunder::kLzmaPropsSize;
        const int result =
            Zunder::LzmaCompress(bytes + kLzmaHeaderSize, &written, old.bytes(), old.length(), bytes,
                                 &propertiesSize, kCompressionLevel, kLzmaDictionarySize);
        if (result == 0) {
            const uint32_t length = old.length();
            for (int i = 0; i < 4; ++i) bytes[kLzmaSizeOffset + i] = uint8_t(length >> (8 * i));
            std::memset(bytes + kLzmaSizeOffset + 4, 0, 4);
            m_buffer->setLength(uint32_t(written) + kLzmaHeaderSize);
            return;
        }
        if (result != kLzmaOutputTooSmall) throwOutOfMemory();
        room = uint64_t(m_buffer->capacity()) + std::max<uint32_t>(old.capacity(), kLzmaHeaderSize);
    }
}

// The declared size only caps the output: the storage starts at the old capacity and
// doubles as the decoder fills it, so data that ends or breaks early never costs the
// size its header claims. A size no array can hold fails before anything changes.
void ByteArray::uncompressLzma() {
    const uint8_t* header = m_buffer->array();
    if (!header || m_buffer->length() < kLzmaHeaderSize) return;
    uint32_t expected = 0;
    for (int i = 0; i < 4; ++i) expected |= uint32_t(header[kLzmaSizeOffset + i]) << (8 * i);
    for (uint32_t i = kLzmaSizeOffset + 4; i < kLzmaHeaderSize; ++i)
        if (header[i] != 0) throwOutOfMemory();
    if (expected >= kMaxCapacity) throwOutOfMemory();
    SetAsideStorage old(*this);
    const uint32_t firstRoom = std::min(expected, std::max(old.capacity(), kMinimumGrowth));
    const auto grow = [&](size_t written, size_t* room) {
        m_buffer->setLength(uint32_t(written));
        const uint64_t wanted = written == 0 ? firstRoom : 2 * uint64_t(m_buffer->capacity());
        growStorageTo(uint32_t(std::min<uint64_t>(wanted, expected)));
        *room = m_buffer->capacity();
        return m_buffer->array();
    };
    size_t produced = expected;
    size_t consumed = old.length() - kLzmaHeaderSize;
    const int result = Zunder::LzmaUncompressGrowing(&produced, old.bytes() + kLzmaHeaderSize, &consumed,
                                                     old.bytes(), Zunder::kLzmaPropsSize, grow);
    if (result != 0 || produced != expected) {
        old.restore();
        m_toplevel->throwIOError(ErrorId::DecompressionFailed);
    }
    m_buffer->setLength(expected);
    m_position = 0;
    old.finish();
}

#else

// Without the LZMA codec in the build, both directions refuse before anything changes.
void ByteArray::compressLzma(SetAsideStorage& old) {
    old.restore();
    m_toplevel->throwIOError(ErrorId::DecompressionFailed);
}

void ByteArray::uncompressLzma() {
    if (!m_buffer->array() || m_buffer->length() < kLzmaHeaderSize) return;
    m_toplevel->throwIOError(ErrorId::DecompressionFailed);
}

#endif

}  // namespace Quenvar
