/*
 * Serves the tables of a font whose bytes lie in one block of memory, either a single face or a
 * collection. Creation fills the source's function slots, then probes the header through the same
 * bounds-checked readers that later table requests use, and gives up the container when the probe
 * fails or finds no face. A table request searches the directory anew, checks the record against
 * the data and hands out a pointer into the block. Nothing is copied, so the bytes must outlive
 * the container and the pointers taken from it.
 */
#include "text/layout/fonts/FontSource.h"

#include "text/layout/fonts/NotdefFont.h"

namespace coreplayer {

namespace {

constexpr uint32_t kContainerNoMemory = fontErrorCode(0xAE, kModuleContainer, kFontNoMemory);
constexpr uint32_t kNoFace = fontErrorCode(0xC8, kModuleContainer, kFontMalformed);
constexpr uint32_t kHeaderRead16PastEnd = fontErrorCode(0x31, kModuleContainer, kFontReadOutside);
constexpr uint32_t kHeaderRead32PastEnd = fontErrorCode(0x46, kModuleContainer, kFontReadOutside);
constexpr uint32_t kTableOutsideData = fontErrorCode(0x83, kModuleContainer, kFontMalformed);

// The cast holds only while `source` sits at the very start of SfntContainer; with another member
// before it, the slots below would read the wrong memory.
SfntContainer* containerOf(FontSource* source) {
    return reinterpret_cast<SfntContainer*>(source);
}

// A big-endian read of `size` bytes of the container's data; past the end it records
// `pastEnd` and gives 0.
uint32_t containerRead(FontStatus* status, FontSource* source, uint64_t offset, uint32_t size,
                       uint32_t pastEnd) {
    SfntContainer* container = containerOf(source);
    if (failed(status)) return 0;
    // Offsets arrive in 64 bits and are built from 32-bit fields, so adding the size cannot wrap
    // round and slip under the length.
    if (offset + size > container->dataLength) {
        setFirstError(status, pastEnd);
        return 0;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; ++i) value = value << 8 | container->data[offset + i];
    return value;
}

uint32_t containerRead16(FontStatus* status, FontSource* source, uint64_t offset) {
    return containerRead(status, source, offset, 2, kHeaderRead16PastEnd);
}

uint32_t containerRead32(FontStatus* status, FontSource* source, uint64_t offset) {
    return containerRead(status, source, offset, 4, kHeaderRead32PastEnd);
}

// The face's table record checked against the data; a record outside the data is
// 0x830A07, an absent table a record with tag 0 and no error.
SfntTableRecord checkedTable(FontStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag) {
    SfntContainer* container = containerOf(source);
    SfntTableRecord record = sfntFindTable(status, source, containerRead16, containerRead32,
                                           container->collection, faceIndex, tag);
    if (failed(status) || record.tag == 0) return {};
    // The length is compared with the room left after the offset, so no sum is formed; the first
    // test keeps the subtraction from going below zero. In 1000 bytes of data, offset 900 passes
    // with length 100 and fails with 101.
    if (record.offset >= container->dataLength || record.length > container->dataLength - record.offset) {
        setFirstError(status, kTableOutsideData);
        return {};
    }
    return record;
}

const uint8_t* getTableData(FontStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag,
                            uint32_t* length) {
    SfntTableRecord record = checkedTable(status, source, faceIndex, tag);
    if (record.tag == 0) return nullptr;
    // `length` is written only for a table that was found, so callers must test the returned
    // pointer before using it.
    if (length) *length = record.length;
    return containerOf(source)->data + record.offset;
}

int hasTable(FontStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag) {
    return checkedTable(status, source, faceIndex, tag).tag != 0;
}

uint32_t tableLength(FontStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag) {
    return checkedTable(status, source, faceIndex, tag).length;
}

void purgeNothing(FontSource*) {}

// Frees the container alone; the font bytes stay with whoever passed them in.
void destroy(FontSource* source) {
    SfntContainer* container = containerOf(source);
    fontDelete(container->allocator, container);
}

}  // namespace

SfntHeader sfntProbeHeader(FontStatus* status, FontSource* source, SfntRead16 read16, SfntRead32 read32,
                           uint32_t faceIndex) {
    if (failed(status)) return {};
    SfntHeader header;
    uint32_t first = read32(status, source, 0);
    if (first == kSfntCollectionTag) {
        header.faceCount = read32(status, source, 8);
        // The offsets of the faces start at byte 12, four bytes apart, so face 2 is read at 20. An
        // index past the count gives offset 0, where the version read below meets the collection
        // tag and no tables are counted.
        header.faceOffset =
            faceIndex < header.faceCount ? read32(status, source, 12 + uint64_t{4} * faceIndex) : 0;
        header.collection = 1;
    } else {
        header.faceCount = 1;
    }
    uint32_t version = read32(status, source, header.faceOffset);
    // A version outside this list records no error; `sfntVersion` and `numTables` just keep their
    // initial values.
    if (version == kSfntVersionTrueType || version == fontTag('t', 'r', 'u', 'e') ||
        version == fontTag('t', 'y', 'p', '1') || version == fontTag('O', 'T', 'T', 'O')) {
        header.sfntVersion = version;
        header.numTables = read16(status, source, uint64_t{header.faceOffset} + 4);
    }
    if (failed(status)) return {};
    return header;
}

SfntTableRecord sfntFindTable(FontStatus* status, FontSource* source, SfntRead16 read16, SfntRead32 read32,
                              uint32_t collection, uint32_t faceIndex, uint32_t tag) {
    if (failed(status)) return {};
    uint64_t faceOffset = 0;
    // Without `collection` the directory starts at byte 0 and `faceIndex` has no effect.
    if (collection) faceOffset = sfntProbeHeader(status, source, read16, read32, faceIndex).faceOffset;
    uint32_t numTables = read16(status, source, faceOffset + 4);
    for (uint32_t i = 0; i < numTables && !failed(status); ++i) {
        // The directory has a 12-byte header and 16-byte records with the tag at 0, the offset at
        // 8 and the length at 12. Record 3 of a single font is thus at 60.
        uint64_t record = faceOffset + 12 + uint64_t{16} * i;
        if (read32(status, source, record) != tag) continue;
        SfntTableRecord found{tag, read32(status, source, record + 8), read32(status, source, record + 12)};
        return failed(status) ? SfntTableRecord{} : found;
    }
    return {};
}

SfntContainer* sfntCreateContainer(FontAllocator* allocator, FontStatus* status, const uint8_t* data,
                                   uint64_t length, uint64_t clientValue, uint32_t* faceCount) {
    if (faceCount) *faceCount = 0;
    if (failed(status)) return nullptr;
    SfntContainer* container = fontNew<SfntContainer>(allocator);
    if (!container) {
        setFirstError(status, kContainerNoMemory);
        return nullptr;
    }
    container->source.clientValue = clientValue;
    container->source.getTableData = getTableData;
    container->source.hasTable = hasTable;
    container->source.tableLength = tableLength;
    container->source.openTableStream = fontCreateTableStream;
    container->source.purge = purgeNothing;
    container->source.destroy = destroy;
    container->allocator = allocator;
    container->data = data;
    // Null data counts as empty, so the probe's first read records an error instead of following
    // the pointer.
    container->dataLength = data ? length : 0;
    SfntHeader header = sfntProbeHeader(status, &container->source, containerRead16, containerRead32, 0);
    container->collection = header.collection;
    // A single font counts one face, so this catches a collection that lists none.
    if (!failed(status) && header.faceCount == 0) setFirstError(status, kNoFace);
    if (failed(status)) {
        destroy(&container->source);
        return nullptr;
    }
    if (faceCount) *faceCount = header.faceCount;
    return container;
}

SfntContainer* sfntCreateNotdefContainer(FontAllocator* allocator, FontStatus* status) {
    return sfntCreateContainer(allocator, status, notdefFontData(), notdefFontLength(), 0, nullptr);
}

}  // namespace coreplayer
