#pragma once
// Fonts of the device. A `DeviceFontSource` is the font library's source over a system
// font reached by name through the drawing layer (`host/coregraphics/CGFont.h`): it
// keeps the name and a cache of the tables it copied, never the platform font itself,
// which it makes again for every table it has not read yet. The `DeviceFaceCache` holds
// one opened face per name and style, made on first use and kept for the cache's life;
// `purgeDeviceFaces` drops the faces' table data (they reload on demand), except the
// tables a locked window still reads (the character map).
//
// Family names and bold / italic flags are mapped to PostScript names through a fixed
// table of 23 families (`mapDeviceFontName`, also used by the classic text field and
// the device-text drawing code). Fonts with neither `glyf` nor `CFF ` outlines (bitmap
// and colour-bitmap fonts) are refused with kind 7.
//
// Failures land in the caller's `TextEngineError` cell: kind 16 for a name no device font
// has, kind 7 for a font without outlines, kind 1 for memory; nothing is kept after a
// failure.

#include <cstdint>

#include "host/corefoundation/CFObjects.h"
#include "host/coregraphics/CGFont.h"
#include "text/layout/TextEngineError.h"
#include "text/layout/fonts/FontSource.h"

namespace coreplayer {

struct SfntFont;

// A name (UTF-16, not owned) and a style.
struct DeviceFontKey {
    const uint16_t* name = nullptr;
    uint32_t length = 0;
    uint32_t bold = 0;
    uint32_t italic = 0;
};

struct DeviceFontTableCell {
    uint32_t tag = 0;
    host::CFDataRef data = nullptr;  // owned
    DeviceFontTableCell* next = nullptr;
};

// `source.kind` is `kDeviceFontSource`; the source is the record's first member.
struct DeviceFontSource {
    FontSource source;
    FontAllocator* allocator = nullptr;
    host::CFStringRef name = nullptr;  // owned
    DeviceFontTableCell* tables = nullptr;
};

struct DeviceFaceNode {
    uint16_t* name = nullptr;  // owned copy of the key's name
    uint32_t length = 0;
    uint32_t bold = 0;
    uint32_t italic = 0;
    DeviceFontSource* source = nullptr;
    SfntFont* face = nullptr;
    DeviceFaceNode* next = nullptr;
};

constexpr uint32_t kDeviceNameScratchUnits = 32;

struct DeviceNameScratch {
    FontAllocator* allocator = nullptr;
    uint16_t units[kDeviceNameScratchUnits] = {};
};

// A table of the host's that the cache frees with itself: `count` entries of
// `blocksPerEntry` owned blocks each.
struct DeviceHostTable {
    void** blocks = nullptr;
    uint32_t count = 0;
    uint32_t blocksPerEntry = 1;
};

struct DeviceFaceCache {
    FontAllocator* allocator = nullptr;
    DeviceNameScratch* scratch = nullptr;  // null: names are used unmapped
    DeviceHostTable hostTables[2];         // one block per entry, two blocks per entry
    DeviceFaceNode* devices = nullptr;     // filled by `getDeviceFace`
    DeviceFaceNode* hostFaces = nullptr;   // kept by the host, same node type
};

// The PostScript name of `family` (zero-terminated bytes) in the given style, or null
// when the family is not in the table or has no face of that style.
const char* lookupPostScriptName(const char* family, bool bold, bool italic);
// The PostScript name, or `name` itself when the table has none.
const char* mapDeviceFontName(const char* name, bool bold, bool italic);

// The source of the device font named by `key` (its style is not used here), or null.
DeviceFontSource* createDeviceFontSource(FontAllocator* allocator, TextEngineError* error,
                                         const DeviceFontKey& key);
void destroyDeviceFontSource(DeviceFontSource* source);
// Releases every table the source copied.
void releaseDeviceFontTables(DeviceFontSource* source);

// For a face over a device source: a new platform font of the source's name in `out`
// (the caller releases it) and true; false for other faces or when there is none.
bool getDeviceCGFont(const SfntFont* face, host::CGFontRef* out);

DeviceFaceCache* createDeviceFaceCache(FontAllocator* allocator, TextEngineError* error);
// The face of `key`'s name and style, opened on first use; null (with the error in the
// cell) when it cannot be made. Equal names with different flags are different faces.
SfntFont* getDeviceFace(TextEngineError* error, DeviceFaceCache* cache, const DeviceFontKey& key);
void purgeDeviceFaces(DeviceFaceCache* cache);
void destroyDeviceFaceCache(DeviceFaceCache* cache);

}  // namespace coreplayer
