/*
 * Opens device fonts as faces of the text engine and keeps them in a cache keyed by name and
 * style. A request to `getDeviceFace` has its family mapped to a PostScript name, is looked up in
 * the cache's list, and on a miss gets a new source and a face opened on it. The source holds just
 * the font's name and copies tables out of the platform font on demand, through the callbacks set
 * in its `FontSource`. Those copies stay until a purge or until the source is destroyed, and the
 * byte pointers given out last no longer than that. The lists and the scratch name buffer are
 * changed without a lock here, so calls on one cache must not overlap.
 */
#include "text/layout/DeviceFonts.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "text/layout/fonts/FontStream.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {

namespace {

// The first argument of `fontErrorCode` differs in every constant of this group, so a code tells
// which step failed as well as the module and the reason.
constexpr uint32_t kDeviceNameUnusable =
    fontErrorCode(0x01, kTextModuleDeviceFontSource, kTextEngineNoDeviceFont);
constexpr uint32_t kDeviceFontMissing =
    fontErrorCode(0x02, kTextModuleDeviceFontSource, kTextEngineNoDeviceFont);
constexpr uint32_t kDeviceTagsMissing =
    fontErrorCode(0x03, kTextModuleDeviceFontSource, kTextEngineUnsupportedOutline);
constexpr uint32_t kDeviceNoOutlines =
    fontErrorCode(0x04, kTextModuleDeviceFontSource, kTextEngineUnsupportedOutline);
constexpr uint32_t kDeviceSourceNoMemory =
    fontErrorCode(0x05, kTextModuleDeviceFontSource, kTextEngineNoMemory);
constexpr uint32_t kDeviceTableFontMissing =
    fontErrorCode(0x06, kTextModuleDeviceFontSource, kTextEngineNoDeviceFont);
constexpr uint32_t kDeviceTableNoMemory =
    fontErrorCode(0x07, kTextModuleDeviceFontSource, kTextEngineNoMemory);
constexpr uint32_t kDeviceCacheNoMemory =
    fontErrorCode(0x08, kTextModuleDeviceFontCache, kTextEngineNoMemory);
constexpr uint32_t kDeviceNodeNoMemory = fontErrorCode(0x09, kTextModuleDeviceFontCache, kTextEngineNoMemory);
constexpr uint32_t kDeviceScratchNoMemory = fontErrorCode(0x0A, kTextModuleNameScratch, kTextEngineNoMemory);

// OpenType table tags as big-endian ASCII: "CFF " with its trailing space, and "glyf". One of the
// two has to be present for a font to have outlines the engine can open.
constexpr uint32_t kCffTag = 0x43464620;
constexpr uint32_t kGlyfTag = 0x676C7966;

// The column in `names` is bold plus twice italic, so bold italic is column 3. A null column makes
// the lookup miss, and the family name is then used as it was given.
struct PostScriptNameRow {
    const char* family;
    const char* names[4];  // regular, bold, italic, bold italic; null for none
};

// Sorted by family name in byte order.
constexpr PostScriptNameRow kPostScriptNameTable[] = {
    {"American Typewriter", {"AmericanTypewriter", "AmericanTypewriter-Bold", nullptr, nullptr}},
    {"Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
    {"Arial Hebrew", {"ArialHebrew", "ArialHebrew-Bold", nullptr, nullptr}},
    {"Arial Rounded MT Bold", {"ArialRoundedMTBold", nullptr, nullptr, nullptr}},
    {"Arial Unicode MS", {"ArialUnicodeMS", nullptr, nullptr, nullptr}},
    {"Courier", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
    {"Courier New",
     {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    {"DB LCD Temp", {"DBLCDTempBlack", nullptr, nullptr, nullptr}},
    {"Geeza Pro", {"GeezaPro", "GeezaPro-Bold", nullptr, nullptr}},
    {"Georgia", {"Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic"}},
    {"Heiti J", {"STHeitiJ-Light", "STHeitiJ-Medium", nullptr, nullptr}},
    {"Heiti K", {"STHeitiK-Light", "STHeitiK-Medium", nullptr, nullptr}},
    {"Heiti SC", {"STHeitiSC-Light", "STHeitiSC-Medium", nullptr, nullptr}},
    {"Heiti TC", {"STHeitiTC-Light", "STHeitiTC-Medium", nullptr, nullptr}},
    {"Helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
    {"Helvetica Neue", {"HelveticaNeue", "HelveticaNeue-Bold", nullptr, nullptr}},
    {"Hiragino Kaku Gothic ProN", {"HiraKakuProN-W3", "HiraKakuProN-W6", nullptr, nullptr}},
    {"Marker Felt", {"MarkerFelt-Thin", "MarkerFelt-Wide", nullptr, nullptr}},
    {"SFUIText", {".SFUIText-Regular", ".SFUIText-Bold", ".SFUIText-Italic", ".SFUIText-BoldItalic"}},
    {"Thonburi", {"Thonburi", "Thonburi-Bold", nullptr, nullptr}},
    {"Times New Roman",
     {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT",
      "TimesNewRomanPS-BoldItalicMT"}},
    {"Trebuchet MS", {"TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic"}},
    {"Verdana", {"Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic"}},
};
constexpr int32_t kPostScriptNameRows =
    int32_t(sizeof(kPostScriptNameTable) / sizeof(kPostScriptNameTable[0]));
// A row added to or taken from the table needs this count changed too. The byte order that the
// binary search depends on is not checked here and has to be kept by hand.
static_assert(kPostScriptNameRows == 23);

// Valid only for a source made by `createDeviceFontSource`, and only while the embedded
// `FontSource` sits at the very start of `DeviceFontSource`.
DeviceFontSource* deviceSourceOf(FontSource* source) {
    return reinterpret_cast<DeviceFontSource*>(source);
}

// The tags of the named font's table directory, or null.
host::CFArrayRef copyDeviceTags(host::CFStringRef name) {
    // The font is created just for this query; the returned array is the caller's to release.
    host::CGFontRef font = host::CGFontCreateWithFontName(name);
    if (!font) return nullptr;
    host::CFArrayRef tags = host::CGFontCopyTableTags(font);
    host::CGFontRelease(font);
    return tags;
}

// The array from `CGFontCopyTableTags` holds the tags themselves in its pointer-sized slots, not
// number objects, so each slot is cast to an integer and never dereferenced.
bool listsTag(host::CFArrayRef tags, uint32_t tag) {
    for (host::CFIndex i = 0; i < host::CFArrayGetCount(tags); ++i)
        if (uint32_t(reinterpret_cast<uintptr_t>(host::CFArrayGetValueAtIndex(tags, i))) == tag) return true;
    return false;
}

// Looks among the copies already made, then copies the table from the platform font and keeps it.
// The bytes belong to the source and must not be freed by the caller. The face index is ignored,
// because the name already picks a single face. Every return without bytes leaves the length at 0.
const uint8_t* deviceGetTable(FontStatus* status, FontSource* base, uint32_t, uint32_t tag,
                              uint32_t* length) {
    *length = 0;
    if (failed(status)) return nullptr;
    DeviceFontSource* source = deviceSourceOf(base);
    for (DeviceFontTableCell* cell = source->tables; cell; cell = cell->next) {
        if (cell->tag == tag) {
            *length = uint32_t(host::CFDataGetLength(cell->data));
            return host::CFDataGetBytePtr(cell->data);
        }
    }
    // The source keeps no open font, so each table not yet copied costs a lookup by name.
    host::CGFontRef font = host::CGFontCreateWithFontName(source->name);
    if (!font) {
        setFirstError(status, kDeviceTableFontMissing);
        return nullptr;
    }
    host::CFDataRef data = host::CGFontCopyTableForTag(font, tag);
    host::CGFontRelease(font);
    // A table the font lacks is not an error: the status stays as it was. The miss is not
    // remembered either, so asking again repeats the font lookup.
    if (!data) return nullptr;
    auto* cell = fontNew<DeviceFontTableCell>(source->allocator);
    if (!cell) {
        setFirstError(status, kDeviceTableNoMemory);
        // Until a cell owns it, the copy has to be released by hand.
        host::CFRelease(data);
        return nullptr;
    }
    cell->tag = tag;
    cell->data = data;
    // New cells go to the head of the list; the purge code walks and unlinks the same list.
    cell->next = source->tables;
    source->tables = cell;
    *length = uint32_t(host::CFDataGetLength(data));
    return host::CFDataGetBytePtr(data);
}

// Answers from the tag directory alone, so unlike `deviceTableLength` it copies no table.
int deviceHasTable(FontStatus* status, FontSource* base, uint32_t, uint32_t tag) {
    if (failed(status)) return 0;
    host::CFArrayRef tags = copyDeviceTags(deviceSourceOf(base)->name);
    int present = tags && listsTag(tags, tag) ? 1 : 0;
    host::CFRelease(tags);
    return present;
}

// Gets the length by loading the table, which leaves a copy in the source for the next
// `deviceGetTable`. Missing tables and failures both give 0.
uint32_t deviceTableLength(FontStatus* status, FontSource* base, uint32_t faceIndex, uint32_t tag) {
    uint32_t length = 0;
    deviceGetTable(status, base, faceIndex, tag, &length);
    return length;
}

// Drops every copy, even one that a stream still has a locked window on. `purgeDeviceFace` is the
// variant that spares those.
void devicePurge(FontSource* base) {
    releaseDeviceFontTables(deviceSourceOf(base));
}

void deviceDestroy(FontSource* base) {
    destroyDeviceFontSource(deviceSourceOf(base));
}

void freeDeviceNode(DeviceFaceNode* node, FontAllocator* allocator) {
    // The face goes first because it reads through the source, which must outlive it.
    closeFont(node->face, nullptr);
    destroyDeviceFontSource(node->source);
    allocator->free(allocator, node->name);
    fontDelete(allocator, node);
}

void freeDeviceNodeList(DeviceFaceNode* node, FontAllocator* allocator) {
    while (node) {
        // The link is read before the node that holds it is freed.
        DeviceFaceNode* next = node->next;
        freeDeviceNode(node, allocator);
        node = next;
    }
}

void freeHostTable(DeviceHostTable& table, FontAllocator* allocator) {
    if (!table.blocks) return;
    // The blocks lie in one flat array: 3 entries at 2 blocks each make 6 pointers to free before
    // the array itself.
    for (uint32_t i = 0; i < table.count * table.blocksPerEntry; ++i)
        allocator->free(allocator, table.blocks[i]);
    allocator->free(allocator, table.blocks);
    table = DeviceHostTable{};
}

// The style flags are part of the key even when the name already implies the style. An empty key
// matches on length and flags alone, without its name pointer being read.
bool sameDeviceKey(const DeviceFaceNode* node, const DeviceFontKey& key) {
    return node->length == key.length && node->bold == key.bold && node->italic == key.italic &&
           (key.length == 0 || std::memcmp(node->name, key.name, key.length * sizeof(uint16_t)) == 0);
}

// The key with its family mapped to a PostScript name through the scratch buffer, or
// the key unchanged.
DeviceFontKey mappedDeviceKey(DeviceFaceCache* cache, const DeviceFontKey& key) {
    // A name must be shorter than the buffer so that the terminator written below fits. Longer
    // names, and all names when the cache has no scratch buffer, go unmapped.
    if (!cache->scratch || key.length >= kDeviceNameScratchUnits) return key;
    char family[kDeviceNameScratchUnits];
    for (uint32_t i = 0; i < key.length; ++i) {
        // The table holds only ASCII families, so a name with any other character cannot match.
        if (key.name[i] >= 128) return key;
        family[i] = char(key.name[i] & 0x7F);
    }
    family[key.length] = 0;
    const char* mapped = lookupPostScriptName(family, key.bold != 0, key.italic != 0);
    if (!mapped) return key;
    uint32_t length = uint32_t(std::strlen(mapped));
    // Widens the ASCII name to the 16-bit units a key uses. The returned key points into the
    // scratch buffer and is good only until the next mapping, so whoever keeps the name must copy
    // it.
    for (uint32_t i = 0; i < length; ++i) cache->scratch->units[i] = uint8_t(mapped[i]);
    return DeviceFontKey{cache->scratch->units, length, key.bold, key.italic};
}

}  // namespace

// Binary search over the half-open range from `low` to `high`, by exact, case-sensitive match. For
// "Georgia" it probes rows 11, 5, 8, 10 and 9. Null means an unknown family or a family without
// that style, such as italic "Heiti K".
const char* lookupPostScriptName(const char* family, bool bold, bool italic) {
    if (!family) return nullptr;
    int32_t low = 0, high = kPostScriptNameRows;
    while (low < high) {
        int32_t middle = (low + high) / 2;
        int order = std::strcmp(family, kPostScriptNameTable[middle].family);
        if (order == 0) return kPostScriptNameTable[middle].names[(bold ? 1 : 0) + (italic ? 2 : 0)];
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

// The result is either a string of the static table or `name` itself, so it must not be freed and
// may live no longer than `name` does.
const char* mapDeviceFontName(const char* name, bool bold, bool italic) {
    const char* mapped = lookupPostScriptName(name, bold, italic);
    return mapped ? mapped : name;
}

// Makes a source for a font the device has under exactly this name; mapping the family is the
// caller's job. The font is opened once to check that it exists and has outlines, then let go, and
// only the name is kept.
DeviceFontSource* createDeviceFontSource(FontAllocator* allocator, TextEngineError* error,
                                         const DeviceFontKey& key) {
    host::CFStringRef name = host::CFStringCreateWithCharacters(key.name, host::CFIndex(key.length));
    if (!name) {
        setFirstError(error, kDeviceNameUnusable);
        return nullptr;
    }
    host::CGFontRef font = host::CGFontCreateWithFontName(name);
    if (!font) {
        setFirstError(error, kDeviceFontMissing);
        host::CFRelease(name);
        return nullptr;
    }
    host::CFArrayRef tags = host::CGFontCopyTableTags(font);
    host::CGFontRelease(font);
    // A font with neither outline table, such as one made of bitmaps alone, is refused here rather
    // than when its first glyph is loaded.
    if (!tags || !(listsTag(tags, kCffTag) || listsTag(tags, kGlyfTag))) {
        setFirstError(error, tags ? kDeviceNoOutlines : kDeviceTagsMissing);
        host::CFRelease(tags);
        host::CFRelease(name);
        return nullptr;
    }
    host::CFRelease(tags);
    auto* source = fontNew<DeviceFontSource>(allocator);
    if (!source) {
        setFirstError(error, kDeviceSourceNoMemory);
        host::CFRelease(name);
        return nullptr;
    }
    source->source.kind = kDeviceFontSource;
    source->source.getTableData = deviceGetTable;
    source->source.hasTable = deviceHasTable;
    source->source.tableLength = deviceTableLength;
    source->source.openTableStream = fontCreateTableStream;
    source->source.purge = devicePurge;
    source->source.destroy = deviceDestroy;
    source->allocator = allocator;
    // The source takes over the name's reference, which `destroyDeviceFontSource` releases. The
    // earlier exits release it themselves.
    source->name = name;
    return source;
}

// Each cell is unlinked before it is freed, so the list ends up empty and the source can go on to
// copy tables afresh. Pointers from `deviceGetTable` are dead after this.
void releaseDeviceFontTables(DeviceFontSource* source) {
    if (!source) return;
    while (DeviceFontTableCell* cell = source->tables) {
        source->tables = cell->next;
        host::CFRelease(cell->data);
        fontDelete(source->allocator, cell);
    }
}

void destroyDeviceFontSource(DeviceFontSource* source) {
    if (!source) return;
    releaseDeviceFontTables(source);
    host::CFRelease(source->name);
    fontDelete(source->allocator, source);
}

// On success the caller owns the new font and must release it; on failure `out` is left untouched.
// The kind is checked first because the cast to a device source holds for no other kind.
bool getDeviceCGFont(const SfntFont* face, host::CGFontRef* out) {
    if (!face || !face->source || face->source->kind != kDeviceFontSource) return false;
    host::CGFontRef font = host::CGFontCreateWithFontName(deviceSourceOf(face->source)->name);
    if (!font) return false;
    *out = font;
    return true;
}

DeviceFaceCache* createDeviceFaceCache(FontAllocator* allocator, TextEngineError* error) {
    auto* cache = fontNew<DeviceFaceCache>(allocator);
    if (!cache) {
        setFirstError(error, kDeviceCacheNoMemory);
        return nullptr;
    }
    cache->allocator = allocator;
    // The second host table stores two blocks for each entry, which `freeHostTable` multiplies in
    // when it frees them.
    cache->hostTables[1].blocksPerEntry = 2;
    cache->scratch = fontNew<DeviceNameScratch>(allocator);
    if (cache->scratch) {
        cache->scratch->allocator = allocator;
    } else {
        // The cache is still returned in this case, with the error set; `mappedDeviceKey` then
        // passes family names through unmapped.
        setFirstError(error, kDeviceScratchNoMemory);
    }
    return cache;
}

// Returns a face the cache owns, which callers must not close. Nodes are stored under the mapped
// key, so "Arial" in bold and "Arial-BoldMT" in bold share one node. A failed request is not
// remembered and is tried in full again next time.
SfntFont* getDeviceFace(TextEngineError* error, DeviceFaceCache* cache, const DeviceFontKey& given) {
    if (!cache) return nullptr;
    DeviceFontKey key = mappedDeviceKey(cache, given);
    // A hit is returned without looking at `error`, even if it already holds a failure.
    for (DeviceFaceNode* node = cache->devices; node; node = node->next)
        if (sameDeviceKey(node, key)) return node->face;
    DeviceFontSource* source = createDeviceFontSource(cache->allocator, error, key);
    SfntFont* face = nullptr;
    if (source) {
        FontRequest request;
        request.boldRequested = key.bold;
        request.italicRequested = key.italic;
        face = openFont(cache->allocator, error, &source->source, 0, &request);
    }
    // An error set before the call also lands here, so a face opened under it is closed instead of
    // cached.
    if (failed(error) || !source || !face) {
        closeFont(face, nullptr);
        destroyDeviceFontSource(source);
        return nullptr;
    }
    auto* node = fontNew<DeviceFaceNode>(cache->allocator);
    // An empty name still gets one unit, so a null result can only mean that memory ran out.
    void* name =
        node ? cache->allocator->alloc(cache->allocator, (key.length ? key.length : 1) * sizeof(uint16_t))
             : nullptr;
    // `name` is allocated only once the node exists, so it is null on this path and only the node,
    // face and source need undoing.
    if (!node || !name) {
        setFirstError(error, kDeviceNodeNoMemory);
        fontDelete(cache->allocator, node);
        closeFont(face, nullptr);
        destroyDeviceFontSource(source);
        return nullptr;
    }
    // The key may point into the shared scratch buffer, which the next request overwrites, so the
    // node needs its own copy.
    if (key.length) std::memcpy(name, key.name, key.length * sizeof(uint16_t));
    node->name = static_cast<uint16_t*>(name);
    node->length = key.length;
    node->bold = key.bold;
    node->italic = key.italic;
    node->source = source;
    node->face = face;
    node->next = cache->devices;
    cache->devices = node;
    return face;
}

namespace {

// Whether a stream of the face holds a locked window on table `tag`.
bool deviceTableInUse(const SfntFont* face, uint32_t tag) {
    for (const FontStream* stream : face->streams)
        if (stream && stream->tag == tag && stream->lockedWindows) return true;
    return false;
}

// The face's purge for a device source: the streams forget their bytes and the source
// releases every copied table except those a locked window still reads (the character
// map's subtable keeps one open for the face's life).
void purgeDeviceFace(SfntFont* face, DeviceFontSource* source) {
    // Streams let go of their bytes before the tables are released, so none is left pointing at
    // freed data. A stream with a locked window is skipped, and its table is kept below.
    for (FontStream* stream : face->streams)
        if (stream && !stream->lockedWindows && stream->purge) stream->purge(stream);
    DeviceFontTableCell** link = &source->tables;
    while (DeviceFontTableCell* cell = *link) {
        if (deviceTableInUse(face, cell->tag)) {
            // `link` moves on only past a cell that stays. When a cell is removed, the same link
            // already leads to its successor.
            link = &cell->next;
            continue;
        }
        *link = cell->next;
        host::CFRelease(cell->data);
        fontDelete(source->allocator, cell);
    }
}

}  // namespace

// Frees memory while every face stays open and cached; tables are copied again when next needed.
void purgeDeviceFaces(DeviceFaceCache* cache) {
    if (!cache) return;
    for (DeviceFaceNode* list : {cache->devices, cache->hostFaces})
        for (DeviceFaceNode* node = list; node; node = node->next) {
            if (!node->face) continue;
            // The purge that spares locked tables applies only when the face reads straight from
            // its node's device source. Other faces take the general `purgeFont`.
            if (node->source && node->face->source == &node->source->source) {
                purgeDeviceFace(node->face, node->source);
            } else {
                purgeFont(node->face);
            }
        }
}

void destroyDeviceFaceCache(DeviceFaceCache* cache) {
    if (!cache) return;
    // Taken out first, because the cache that stores the allocator is itself freed through it at
    // the end.
    FontAllocator* allocator = cache->allocator;
    // Closes every face the cache has handed out, so no face from `getDeviceFace` may be used
    // afterwards.
    freeDeviceNodeList(cache->devices, allocator);
    freeDeviceNodeList(cache->hostFaces, allocator);
    fontDelete(allocator, cache->scratch);
    for (DeviceHostTable& table : cache->hostTables) freeHostTable(table, allocator);
    fontDelete(allocator, cache);
}

}  // namespace coreplayer
