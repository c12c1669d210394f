#pragma once
// `FontSource` is the interface through which a font's tables are reached: a value its
// maker stores and a table of operations. `SfntContainer` is the library's own source
// over an sfnt file held in memory (a single face or a TrueType Collection).
//
// The container checks every table record against the data before handing out a
// pointer: a table must start inside the data and end at or before its end
// (offset < data length and length ≤ data length − offset), else the lookup fails with
// code 0x830A07. Directory reads past the data are kind 0x06 errors; nothing is read
// outside the caller's bytes.

#include <cstdint>

#include "text/layout/fonts/FontStream.h"

namespace coreplayer {

// What a source reads: sfnt data handed over by its maker, or a font of the device.
constexpr uint32_t kEmbeddedFontSource = 0;
constexpr uint32_t kDeviceFontSource = 1;

struct FontSource {
    uint32_t kind = kEmbeddedFontSource;
    uint64_t clientValue = 0;
    const uint8_t* (*getTableData)(FontStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag,
                                   uint32_t* length);
    int (*hasTable)(FontStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag);
    uint32_t (*tableLength)(FontStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag);
    FontStream* (*openTableStream)(FontAllocator* allocator, FontStatus* status, FontSource* source,
                                   uint32_t faceIndex, uint32_t tag);
    void (*purge)(FontSource* source);
    void (*destroy)(FontSource* source);
};

inline uint64_t sourceClientValue(const FontSource* source) {
    return source->clientValue;
}

struct SfntContainer {
    FontSource source;  // first, so that a container is its source
    FontAllocator* allocator = nullptr;
    const uint8_t* data = nullptr;
    uint64_t dataLength = 0;
    uint32_t collection = 0;
};

constexpr uint32_t kSfntVersionTrueType = 0x00010000;
constexpr uint32_t kSfntCollectionTag = 0x74746366;  // "ttcf"

// The container over `length` bytes at `data`; the face count goes to `faceCount`.
SfntContainer* sfntCreateContainer(FontAllocator* allocator, FontStatus* status, const uint8_t* data,
                                   uint64_t length, uint64_t clientValue, uint32_t* faceCount);
// The container over the built-in notdef font (one face with CFF outlines).
SfntContainer* sfntCreateNotdefContainer(FontAllocator* allocator, FontStatus* status);
inline void sfntDestroyContainer(SfntContainer* container) {
    if (container) container->source.destroy(&container->source);
}

// Readers of the container's bytes used by the probe and the table lookup.
using SfntRead16 = uint32_t (*)(FontStatus* status, FontSource* source, uint64_t offset);
using SfntRead32 = uint32_t (*)(FontStatus* status, FontSource* source, uint64_t offset);

struct SfntHeader {
    uint32_t faceCount = 0;
    uint32_t sfntVersion = 0;
    uint32_t faceOffset = 0;
    uint32_t numTables = 0;
    uint32_t collection = 0;
};
SfntHeader sfntProbeHeader(FontStatus* status, FontSource* source, SfntRead16 read16, SfntRead32 read32,
                           uint32_t faceIndex);

struct SfntTableRecord {
    uint32_t tag = 0;  // 0 when not found
    uint32_t offset = 0;
    uint32_t length = 0;
};
SfntTableRecord sfntFindTable(FontStatus* status, FontSource* source, SfntRead16 read16, SfntRead32 read32,
                              uint32_t collection, uint32_t faceIndex, uint32_t tag);

}  // namespace coreplayer
