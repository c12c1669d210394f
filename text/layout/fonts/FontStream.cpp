/*
 * Gives bounds-checked, big-endian reads and windows over bytes that are either handed in directly
 * or fetched from a `FontSource` when first needed. `makeStream` fills the table of operations and
 * the two create functions add the origin of the data. Reads and windows go through `ensureData`,
 * which caches the pointer and length in the stream, and `purge` empties that cache so that the
 * next access asks the source again. Failures go to the caller's status and yield zero or an empty
 * window.
 */
#include "text/layout/fonts/FontStream.h"

#include "text/layout/fonts/FontSource.h"

namespace coreplayer {

namespace {

// Also raised for a length above 0xFFFFFFFE, not just for a negative one.
constexpr uint32_t kNegativeLength = fontErrorCode(0x1C7, kModuleStream, kFontBadArgument);
constexpr uint32_t kMemoryStreamNoMemory = fontErrorCode(0x1CD, kModuleStream, kFontNoMemory);
constexpr uint32_t kTableStreamNoMemory = fontErrorCode(0x18D, kModuleStream, kFontNoMemory);
constexpr uint32_t kWindowNoData = fontErrorCode(0x139, kModuleStream, kFontReadOutside);
constexpr uint32_t kWindowPastEnd = fontErrorCode(0x145, kModuleStream, kFontReadOutside);

// The fetch and the bounds failures of each read width have their own sites.
struct ReadSites {
    // `noData` is recorded when the bytes cannot be had at all, `pastEnd` when the read does not
    // fit in them. A 16-bit read past the end thus gives 0x00940206.
    uint32_t noData;
    uint32_t pastEnd;
};
constexpr ReadSites kRead8{fontErrorCode(0x72, kModuleStream, kFontReadOutside),
                           fontErrorCode(0x78, kModuleStream, kFontReadOutside)};
constexpr ReadSites kRead16{fontErrorCode(0x8E, kModuleStream, kFontReadOutside),
                            fontErrorCode(0x94, kModuleStream, kFontReadOutside)};
constexpr ReadSites kRead24{fontErrorCode(0xCA, kModuleStream, kFontReadOutside),
                            fontErrorCode(0xD0, kModuleStream, kFontReadOutside)};
constexpr ReadSites kRead32{fontErrorCode(0xE5, kModuleStream, kFontReadOutside),
                            fontErrorCode(0xEB, kModuleStream, kFontReadOutside)};

// Makes sure the data pointer is known: a table stream asks its source once and caches
// the pointer and the length. False (nothing recorded) when the data is not available.
bool ensureData(FontStream* stream, FontStatus* status) {
    // An earlier failure blocks even cached data, so after the first error in a sequence the
    // remaining reads all return zero.
    if (failed(status)) return false;
    if (stream->data) return true;
    if (!stream->source) return false;  // an empty memory stream
    uint32_t length = 0;
    const uint8_t* data =
        stream->source->getTableData(status, stream->source, stream->faceIndex, stream->tag, &length);
    // A code the source stored itself stays in the status, as callers add theirs with
    // `setFirstError`. Nothing is cached on failure, so a later call can ask again.
    if (!data || failed(status)) return false;
    stream->data = data;
    stream->dataLength = length;
    return true;
}

// The bytes of a read of `size` bytes at `offset`, or null with the read's error.
const uint8_t* bytesAt(FontStream* stream, FontStatus* status, uint32_t offset, uint32_t size,
                       const ReadSites& sites) {
    if (!ensureData(stream, status)) {
        setFirstError(status, sites.noData);
        return nullptr;
    }
    // Summed in 64 bits, because offset 0xFFFFFFFF plus 2 would wrap to 1 and pass. A read may end
    // exactly at the end: with 10 bytes, a 2-byte read fits at offset 8 but not at 9.
    if (uint64_t{offset} + size > stream->dataLength) {
        setFirstError(status, sites.pastEnd);
        return nullptr;
    }
    return stream->data + offset;
}

uint32_t readU8(FontStream* stream, FontStatus* status, uint32_t offset) {
    const uint8_t* p = bytesAt(stream, status, offset, 1, kRead8);
    return p ? p[0] : 0;
}
// The cast extends the sign, so byte 0xFF reads as -1. A failed read gives 0, which only the
// status tells apart from a stored zero.
int32_t readS8(FontStream* stream, FontStatus* status, uint32_t offset) {
    return static_cast<int8_t>(readU8(stream, status, offset));
}
uint32_t readU24(FontStream* stream, FontStatus* status, uint32_t offset) {
    const uint8_t* p = bytesAt(stream, status, offset, 3, kRead24);
    return p ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : 0;
}
int32_t readS32(FontStream* stream, FontStatus* status, uint32_t offset) {
    return static_cast<int32_t>(fontStreamReadU32(stream, status, offset));
}

void releaseWindow(FontStream* stream, StreamWindow* window) {
    // The flag makes a second release harmless, so the stream's count drops once per acquired
    // window.
    if (!window->locked) return;
    window->locked = false;
    if (stream->lockedWindows) --stream->lockedWindows;
}

// Maps `window` onto the data: a length of all ones means up to the end, a window that
// would pass the end is cut to the bytes left, an empty window has no pointer.
void acquire(FontStream* stream, FontStatus* status, StreamWindow* window) {
    // A window used again gives up its earlier hold first; otherwise it would be counted twice and
    // released once.
    releaseWindow(stream, window);
    window->data = nullptr;
    if (!ensureData(stream, status)) {
        setFirstError(status, kWindowNoData);
        window->length = 0;
        return;
    }
    uint32_t total = stream->dataLength;
    // An offset equal to the length is no error and leads to an empty window.
    if (window->offset > total) {
        setFirstError(status, kWindowPastEnd);
        window->length = 0;
        return;
    }
    uint32_t left = total - window->offset;
    // Compared with the bytes left rather than added to the offset, so a huge length cannot
    // overflow. Of 100 bytes, a window at 90 asking for 20 gets 10.
    if (window->length == kWindowToEnd || window->length > left) window->length = left;
    if (window->length == 0) return;
    window->data = stream->data + window->offset;
    // Reached only with a pointer set, so empty and failed windows are not counted and need no
    // release.
    window->locked = true;
    ++stream->lockedWindows;
}

// Finds a table's length without fetching its data. A failure stays in the local status and is
// remembered as length 0, so the caller sees an empty table rather than an error.
uint32_t length(FontStream* stream) {
    if (stream->dataLength == kStreamUnknownLength && stream->source) {
        FontStatus local = 0;
        stream->dataLength =
            stream->source->tableLength(&local, stream->source, stream->faceIndex, stream->tag);
        if (local) stream->dataLength = 0;
    }
    return stream->dataLength == kStreamUnknownLength ? 0 : stream->dataLength;
}

void purge(FontStream* stream) {
    stream->data = nullptr;
    stream->dataLength = kStreamUnknownLength;
}

// Frees the stream object alone; the bytes belong to whoever supplied them.
void release(FontStream* stream) {
    fontDelete(stream->allocator, stream);
}

// Returns null when memory runs out and records nothing, since each caller has its own code for
// that.
FontStream* makeStream(FontAllocator* allocator) {
    FontStream* stream = fontNew<FontStream>(allocator);
    if (!stream) return nullptr;
    stream->release = release;
    stream->readU8 = readU8;
    stream->readS8 = readS8;
    stream->readU16 = fontStreamReadU16;
    stream->readS16 = fontStreamReadS16;
    stream->readU24 = readU24;
    stream->readU32 = fontStreamReadU32;
    stream->readS32 = readS32;
    stream->acquire = acquire;
    stream->releaseWindow = releaseWindow;
    stream->length = length;
    stream->allocator = allocator;
    return stream;
}

}  // namespace

uint32_t fontStreamReadU16(FontStream* stream, FontStatus* status, uint32_t offset) {
    const uint8_t* p = bytesAt(stream, status, offset, 2, kRead16);
    return p ? uint32_t(p[0]) << 8 | p[1] : 0;
}
// Goes through the unsigned read and shares its error codes; 0xFFFE becomes -2.
int32_t fontStreamReadS16(FontStream* stream, FontStatus* status, uint32_t offset) {
    return static_cast<int16_t>(fontStreamReadU16(stream, status, offset));
}
uint32_t fontStreamReadU32(FontStream* stream, FontStatus* status, uint32_t offset) {
    const uint8_t* p = bytesAt(stream, status, offset, 4, kRead32);
    return p ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : 0;
}

// The bytes are not copied, so `data` has to stay valid as long as the stream is read.
FontStream* fontCreateMemoryStream(FontAllocator* allocator, FontStatus* status, const uint8_t* data,
                                   int64_t length) {
    if (failed(status)) return nullptr;
    // The upper limit makes the cast to 32 bits lossless and keeps 0xFFFFFFFF from being taken as
    // a length.
    if (length < 0 || length > int64_t{UINT32_MAX - 1}) {
        setFirstError(status, kNegativeLength);
        return nullptr;
    }
    FontStream* stream = makeStream(allocator);
    if (!stream) {
        setFirstError(status, kMemoryStreamNoMemory);
        return nullptr;
    }
    // An empty stream drops its pointer, so reads from it fail in `ensureData` as having no data.
    stream->data = length ? data : nullptr;
    stream->dataLength = static_cast<uint32_t>(length);
    return stream;
}

// The table's bytes are not requested here, only its presence is checked. A null result with a
// clean status means that the table is absent. `source` is kept by pointer and has to outlive the
// stream.
FontStream* fontCreateTableStream(FontAllocator* allocator, FontStatus* status, FontSource* source,
                                  uint32_t faceIndex, uint32_t tag) {
    if (failed(status)) return nullptr;
    FontStream* stream = makeStream(allocator);
    if (!stream) {
        setFirstError(status, kTableStreamNoMemory);
        return nullptr;
    }
    stream->source = source;
    stream->faceIndex = faceIndex;
    stream->tag = tag;
    // Set here and not in `makeStream`, because a memory stream has no source from which to get
    // its bytes back.
    stream->purge = purge;
    if (!source->hasTable(status, source, faceIndex, tag) || failed(status)) {
        release(stream);
        return nullptr;
    }
    return stream;
}

}  // namespace coreplayer
