#pragma once
// A `FontStream` is a readable window onto one font table (or onto a block of memory).
// It is a small table of operations filled when the stream is made, followed by its
// state; callers invoke the slots through the record. Every read checks its whole extent
// against the stream's length before touching a byte: a read of n bytes at offset o
// succeeds only when o + n ≤ length, and otherwise records a kind 0x06 error and returns
// 0. Table data is never copied: a table stream asks its source for the table's bytes
// on first use and caches only the pointer and the length until `purge`.

#include <cstdint>

#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/FontStatus.h"

namespace coreplayer {

struct FontSource;

constexpr uint32_t kStreamUnknownLength = 0xFFFFFFFF;
constexpr uint32_t kWindowToEnd = 0xFFFFFFFF;

// A mapped range of a stream: the caller sets `length` (bytes wanted, or kWindowToEnd)
// and `offset`; `acquire` sets `data`, the bytes actually mapped and `locked`.
struct StreamWindow {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t offset = 0;
    bool locked = false;
};

struct FontStream {
    void (*release)(FontStream* self);
    uint32_t (*readU8)(FontStream* self, FontStatus* status, uint32_t offset);
    int32_t (*readS8)(FontStream* self, FontStatus* status, uint32_t offset);
    uint32_t (*readU16)(FontStream* self, FontStatus* status, uint32_t offset);
    int32_t (*readS16)(FontStream* self, FontStatus* status, uint32_t offset);
    uint32_t (*readU24)(FontStream* self, FontStatus* status, uint32_t offset);
    uint32_t (*readU32)(FontStream* self, FontStatus* status, uint32_t offset);
    int32_t (*readS32)(FontStream* self, FontStatus* status, uint32_t offset);
    void (*acquire)(FontStream* self, FontStatus* status, StreamWindow* window);
    void (*releaseWindow)(FontStream* self, StreamWindow* window);
    void (*purge)(FontStream* self);  // null for memory streams
    uint32_t (*length)(FontStream* self);

    FontSource* source = nullptr;  // null for a memory stream
    uint32_t faceIndex = 0;
    uint32_t tag = 0;
    FontAllocator* allocator = nullptr;
    const uint8_t* data = nullptr;
    uint32_t dataLength = kStreamUnknownLength;
    uint32_t lockedWindows = 0;
};

// A stream over `length` bytes at `data` (the bytes stay the caller's); a negative
// length is kind 0x03.
FontStream* fontCreateMemoryStream(FontAllocator* allocator, FontStatus* status, const uint8_t* data,
                                   int64_t length);
// A stream on table `tag` of face `faceIndex`, or null without an error when the face
// has no such table.
FontStream* fontCreateTableStream(FontAllocator* allocator, FontStatus* status, FontSource* source,
                                  uint32_t faceIndex, uint32_t tag);
inline void fontReleaseStream(FontStream* stream) {
    if (stream) stream->release(stream);
}

// The 16-bit and 32-bit reads that the slots of every stream made here hold.
uint32_t fontStreamReadU16(FontStream* stream, FontStatus* status, uint32_t offset);
int32_t fontStreamReadS16(FontStream* stream, FontStatus* status, uint32_t offset);
uint32_t fontStreamReadU32(FontStream* stream, FontStatus* status, uint32_t offset);

// The reads of one stream under one status, for code that reads many fields. A 16-bit
// or 32-bit read of a stream with the usual slots whose data is at hand, inside it and
// under a clear status, takes the bytes straight away: the slot would answer the same.
struct StreamReader {
    FontStream* stream;
    FontStatus* status;
    uint32_t u8(uint32_t offset) const { return stream->readU8(stream, status, offset); }
    int32_t s8(uint32_t offset) const { return stream->readS8(stream, status, offset); }
    uint32_t u16(uint32_t offset) const {
        if (const uint8_t* p = direct(offset, 2, stream->readU16 == &fontStreamReadU16))
            return uint32_t(p[0]) << 8 | p[1];
        return stream->readU16(stream, status, offset);
    }
    int32_t s16(uint32_t offset) const {
        if (const uint8_t* p = direct(offset, 2, stream->readS16 == &fontStreamReadS16))
            return static_cast<int16_t>(uint32_t(p[0]) << 8 | p[1]);
        return stream->readS16(stream, status, offset);
    }
    uint32_t u24(uint32_t offset) const { return stream->readU24(stream, status, offset); }
    uint32_t u32(uint32_t offset) const {
        if (const uint8_t* p = direct(offset, 4, stream->readU32 == &fontStreamReadU32))
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        return stream->readU32(stream, status, offset);
    }
    bool ok() const { return !failed(status); }
    // The bytes [offset, offset + size) when every 16-bit read inside them would take them
    // straight away (see above); null otherwise.
    const uint8_t* span16(uint64_t offset, uint64_t size) const {
        if (stream->readU16 != &fontStreamReadU16 || !stream->data || failed(status) ||
            offset + size > stream->dataLength)
            return nullptr;
        return stream->data + offset;
    }

private:
    const uint8_t* direct(uint32_t offset, uint32_t size, bool usualSlot) const {
        if (!usualSlot || !stream->data || failed(status) || uint64_t{offset} + size > stream->dataLength)
            return nullptr;
        return stream->data + offset;
    }
};

constexpr uint32_t fontTag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

}  // namespace coreplayer
