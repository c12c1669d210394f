#include "text/layout/GlyphBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "text/layout/fonts/FixedPoint.h"

namespace coreplayer {

namespace {

constexpr uint32_t glyphBufferErrorCode(uint32_t site, uint32_t kind) {
    return fontErrorCode(site, kTextModuleGlyphBuffer, kind);
}

// Raising places of the glyph buffer.
enum GlyphBufferRaiseSite : uint32_t {
    kGlyphSiteCreate = 1,
    kGlyphSiteReserve = 2,
    kGlyphSiteReaderFailed = 3,
    kGlyphSiteTooManyElements = 4,
    kGlyphSiteExtensionCopy = 5,
    kGlyphSiteGraphicBox = 6,
    kGlyphSiteBoundaryCache = 7,
    kGlyphSiteComponentList = 8,
    kGlyphSiteScratch = 9,
};

const GlyphExtension kSharedDefaultExtension{};

// The largest element count a buffer may hold: the map needs one entry more.
constexpr int64_t kMaxGlyphElements = INT32_MAX - 1;

bool isPrivateExtension(const GlyphExtension* extension) {
    return extension && extension != &kSharedDefaultExtension;
}

// The records and the map share one block, the map's `room + 1` entries after the
// records, so that a growing buffer whose block can be extended moves only its map.
size_t elementArraysSize(int32_t room) {
    return sizeof(GlyphRecord) * size_t(room) + sizeof(ClusterMapEntry) * (size_t(room) + 1);
}

void* allocateLayoutBlock(FontAllocator* allocator, size_t size) {
    return allocator->alloc(allocator, size);
}
void releaseLayoutBlock(FontAllocator* allocator, void* block) {
    if (block) allocator->free(allocator, block);
}

// A private copy of `from` that owns nothing yet: the ligature list and the saved
// replacement stay with the original, so no two records ever free the same block.
GlyphExtension* copyGlyphExtension(GlyphBuffer* buffer, const GlyphExtension& from) {
    void* block = allocateLayoutBlock(buffer->allocator, sizeof(GlyphExtension));
    if (!block) {
        setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteExtensionCopy, kTextEngineNoMemory));
        return nullptr;
    }
    auto* copy = new (block) GlyphExtension(from);
    copy->ligatureComponents = nullptr;
    copy->savedReplacement = nullptr;
    copy->replacedCount = 0;
    return copy;
}

void freeGlyphExtension(FontAllocator* allocator, const GlyphExtension* extension) {
    if (!isPrivateExtension(extension)) return;
    auto* owned = const_cast<GlyphExtension*>(extension);
    releaseLayoutBlock(allocator, owned->ligatureComponents);
    destroyGlyphBuffer(owned->savedReplacement);
    releaseLayoutBlock(allocator, owned);
}

// Frees what the element owns and leaves it pointing at nothing.
void releaseGlyphElement(FontAllocator* allocator, GlyphRecord& record) {
    if (record.kind() == kGlyphKindGroup)
        destroyGlyphBuffer(static_cast<GlyphBuffer*>(record.localeOrObject));
    else if (record.kind() == kGlyphKindGraphic)
        releaseLayoutBlock(allocator, record.localeOrObject);
    freeGlyphExtension(allocator, record.extension);
    record.extension = &kSharedDefaultExtension;
    record.localeOrObject = nullptr;
}

GlyphExtension* writableGlyphExtension(GlyphBuffer* buffer, int32_t index) {
    GlyphRecord& record = buffer->records[index];
    if (isPrivateExtension(record.extension)) return const_cast<GlyphExtension*>(record.extension);
    GlyphExtension* copy = copyGlyphExtension(buffer, *record.extension);
    if (copy) record.extension = copy;
    return copy;
}

template <typename T>
void writeExtensionField(GlyphBuffer* buffer, int32_t index, T GlyphExtension::*field, T value) {
    if (index < 0 || index >= buffer->count) return;
    if (buffer->records[index].extension->*field == value) return;
    if (GlyphExtension* extension = writableGlyphExtension(buffer, index)) extension->*field = value;
}

bool isElementIndex(const GlyphBuffer* buffer, int32_t index) {
    return index >= 0 && index < buffer->count;
}
bool isElementRange(const GlyphBuffer* buffer, int32_t start, int32_t end) {
    return start >= 0 && start < end && end <= buffer->count;
}

void dropBoundaryCache(GlyphBuffer* buffer) {
    releaseLayoutBlock(buffer->allocator, buffer->boundaryCache);
    buffer->boundaryCache = nullptr;
    buffer->boundaryCount = -1;
}

bool holdsSavedReplacement(const GlyphRecord& record) {
    return isPrivateExtension(record.extension) && record.extension->savedReplacement;
}
void rescanLastReplacement(GlyphBuffer* buffer) {
    buffer->lastReplacement = -1;
    for (int32_t i = buffer->count - 1; i >= 0; --i) {
        if (holdsSavedReplacement(buffer->records[i])) {
            buffer->lastReplacement = i;
            return;
        }
    }
}
// After an edit that moved elements: only a buffer that held a replacement can hold one
// now, so the common case costs nothing.
void updateLastReplacement(GlyphBuffer* buffer) {
    if (buffer->lastReplacement >= 0) rescanLastReplacement(buffer);
}

// Element and map moves. The map has count + 1 entries; `eraseClusterEntries` and
// `openMapEntries` move the end entry with the rest.
void eraseGlyphRecords(GlyphBuffer* buffer, int32_t at, int32_t n) {
    std::memmove(static_cast<void*>(buffer->records + at), buffer->records + at + n,
                 sizeof(GlyphRecord) * (buffer->count - at - n));
}
void eraseClusterEntries(GlyphBuffer* buffer, int32_t at, int32_t n) {
    std::memmove(static_cast<void*>(buffer->map + at), buffer->map + at + n,
                 sizeof(ClusterMapEntry) * (buffer->count + 1 - at - n));
}
// Moves elements [from, count) and map entries [from, count] to start at `to`; the
// capacity must already hold the result.
void shiftGlyphTail(GlyphBuffer* buffer, int32_t from, int32_t to) {
    std::memmove(static_cast<void*>(buffer->records + to), buffer->records + from,
                 sizeof(GlyphRecord) * (buffer->count - from));
    std::memmove(static_cast<void*>(buffer->map + to), buffer->map + from,
                 sizeof(ClusterMapEntry) * (buffer->count + 1 - from));
}

// Walks the elements [first, last) being merged into a ligature at `first` and reports
// its component list: a boundary for every atom or word boundary of the map inside the
// range and every boundary of a merged element's own list, each with the visibility of
// the merged components since the previous one. `merged` tells which elements join the
// ligature (the others only lend their map positions). Returns the boundary count; with
// `out` it also fills the count + 1 pairs.
template <typename Merged>
uint32_t scanLigatureComponents(const GlyphBuffer* buffer, int32_t first, int32_t last, Merged merged,
                                LigatureComponent* out) {
    uint32_t boundaries = 0;
    bool visible = false;
    auto emit = [&](uint32_t word) {
        if (out) out[boundaries] = {visible ? kComponentVisible : 0u, word};
        ++boundaries;
        visible = false;
    };
    for (int32_t i = first; i < last; ++i) {
        uint32_t word = buffer->map[i].word;
        if (i > first && (word & (kMapAtomBoundary | kMapWordBoundary))) emit(word);
        if (!merged(i)) continue;
        const GlyphRecord& record = buffer->records[i];
        if (const LigatureComponents* own = record.extension->ligatureComponents) {
            for (uint32_t k = 0; k < own->count; ++k) {
                visible = visible || (own->pairs[k].flags & kComponentVisible);
                emit(own->pairs[k].word);
            }
            visible = visible || (own->pairs[own->count].flags & kComponentVisible);
        } else {
            visible = visible || !record.isInvisible();
        }
    }
    if (out) out[boundaries] = {visible ? kComponentVisible : 0u, 0};
    return boundaries;
}

size_t ligatureListSize(uint32_t boundaries) {
    return sizeof(LigatureComponents) + sizeof(LigatureComponent) * boundaries;
}

// Gives the element at `first` the ligature glyph with a component list built from the
// elements [first, last) that `merged` accepts. The list and the private extension are
// obtained before anything changes; false (buffer untouched) when either is refused.
template <typename Merged>
bool makeLigatureAt(GlyphBuffer* buffer, int32_t first, int32_t last, Merged merged, uint32_t glyph) {
    uint32_t boundaries = scanLigatureComponents(buffer, first, last, merged, nullptr);
    LigatureComponents* list = nullptr;
    if (boundaries > 0) {
        list = static_cast<LigatureComponents*>(
            allocateLayoutBlock(buffer->allocator, ligatureListSize(boundaries)));
        if (!list) {
            setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteComponentList, kTextEngineNoMemory));
            return false;
        }
        list->count = boundaries;
        scanLigatureComponents(buffer, first, last, merged, list->pairs);
    }
    GlyphRecord& ligature = buffer->records[first];
    if (list || ligature.extension->ligatureComponents) {
        GlyphExtension* extension = writableGlyphExtension(buffer, first);
        if (!extension) {
            releaseLayoutBlock(buffer->allocator, list);
            return false;
        }
        releaseLayoutBlock(buffer->allocator, extension->ligatureComponents);
        extension->ligatureComponents = list;
    }
    bool allInvisible = true;
    for (int32_t i = first; i < last; ++i)
        if (merged(i) && !buffer->records[i].isInvisible()) allInvisible = false;
    ligature.code = glyph;
    ligature.flags = allInvisible ? ligature.flags | kFlagInvisible : ligature.flags & ~kFlagInvisible;
    return true;
}

bool allTextElements(const GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t i = start; i < end; ++i)
        if (!buffer->records[i].isText()) return false;
    return true;
}

// Boundary cache: every map word with an atom boundary in text order, the map's own
// entries first and then, for each element, its group's entries and its ligature
// boundaries.
void collectBoundaryWords(const GlyphBuffer* buffer, uint32_t* out, int32_t& n) {
    for (int32_t i = 0; i <= buffer->count; ++i) {
        uint32_t word = buffer->map[i].word;
        if (word & kMapAtomBoundary) {
            if (out) out[n] = word;
            ++n;
        }
        if (i == buffer->count) break;
        const GlyphRecord& record = buffer->records[i];
        if (record.kind() == kGlyphKindGroup && record.localeOrObject)
            collectBoundaryWords(static_cast<const GlyphBuffer*>(record.localeOrObject), out, n);
        if (const LigatureComponents* list = record.extension->ligatureComponents) {
            for (uint32_t k = 0; k < list->count; ++k) {
                if (list->pairs[k].word & kMapAtomBoundary) {
                    if (out) out[n] = list->pairs[k].word;
                    ++n;
                }
            }
        }
    }
}

bool ensureBoundaryCache(GlyphBuffer* buffer) {
    if (buffer->boundaryCount >= 0) return true;
    int32_t n = 0;
    collectBoundaryWords(buffer, nullptr, n);
    uint32_t* cache = nullptr;
    if (n > 0) {
        cache = static_cast<uint32_t*>(allocateLayoutBlock(buffer->allocator, sizeof(uint32_t) * n));
        if (!cache) {
            setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteBoundaryCache, kTextEngineNoMemory));
            return false;
        }
        int32_t filled = 0;
        collectBoundaryWords(buffer, cache, filled);
    }
    buffer->boundaryCache = cache;
    buffer->boundaryCount = n;
    return true;
}

bool mapWordBefore(uint32_t word, uint32_t sourceIndex) {
    return (word & kMapSourceIndexMask) < sourceIndex;
}

// Puts the saved replacement of element `index` back in place of the elements that
// replaced it; returns the change in element count (0 when memory is refused).
int32_t restoreSavedReplacement(GlyphBuffer* buffer, int32_t index) {
    auto* extension = const_cast<GlyphExtension*>(buffer->records[index].extension);
    GlyphBuffer* saved = extension->savedReplacement;
    int32_t replacing = std::clamp(extension->replacedCount, 1, buffer->count - index);
    int32_t restored = saved->count;
    int64_t newCount = int64_t{buffer->count} - replacing + restored;
    if (newCount > kMaxGlyphElements) {
        setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteTooManyElements, kTextEngineNoMemory));
        return 0;
    }
    if (!reserveGlyphs(buffer, static_cast<int32_t>(newCount))) return 0;
    extension->savedReplacement = nullptr;
    extension->replacedCount = 0;
    for (int32_t i = index; i < index + replacing; ++i)
        releaseGlyphElement(buffer->allocator, buffer->records[i]);
    shiftGlyphTail(buffer, index + replacing, index + restored);
    std::memcpy(static_cast<void*>(buffer->records + index), saved->records, sizeof(GlyphRecord) * restored);
    std::memcpy(static_cast<void*>(buffer->map + index), saved->map, sizeof(ClusterMapEntry) * restored);
    buffer->count = static_cast<int32_t>(newCount);
    saved->count = 0;  // its elements live here again
    destroyGlyphBuffer(saved);
    rescanLastReplacement(buffer);
    dropBoundaryCache(buffer);
    return restored - replacing;
}

void addFeatureProperty(uint32_t& mask, uint32_t base, uint32_t value, uint32_t values) {
    if (value < values) mask |= 1u << (base + value);
}

}  // namespace

const GlyphExtension* defaultGlyphExtension() {
    return &kSharedDefaultExtension;
}

GlyphBuffer* createGlyphBuffer(FontAllocator* allocator, TextEngineError* error, uint32_t paragraphLevel) {
    void* block = allocator ? allocateLayoutBlock(allocator, sizeof(GlyphBuffer)) : nullptr;
    if (!block) {
        setFirstError(error, glyphBufferErrorCode(kGlyphSiteCreate, kTextEngineNoMemory));
        return nullptr;
    }
    auto* buffer = new (block) GlyphBuffer{};
    buffer->allocator = allocator;
    buffer->paragraphLevel = paragraphLevel;
    buffer->records = static_cast<GlyphRecord*>(allocateLayoutBlock(allocator, elementArraysSize(1)));
    if (!buffer->records) {
        releaseLayoutBlock(allocator, buffer);
        setFirstError(error, glyphBufferErrorCode(kGlyphSiteCreate, kTextEngineNoMemory));
        return nullptr;
    }
    buffer->map = reinterpret_cast<ClusterMapEntry*>(buffer->records + 1);
    buffer->capacity = 1;
    buffer->allocated = 1;
    buffer->map[0] = ClusterMapEntry{};
    return buffer;
}

void destroyGlyphBuffer(GlyphBuffer* buffer) {
    if (!buffer) return;
    FontAllocator* allocator = buffer->allocator;
    for (int32_t i = 0; i < buffer->count; ++i) {
        GlyphRecord& record = buffer->records[i];
        // Most elements are text on the shared extension and own nothing.
        if (record.isText() && !isPrivateExtension(record.extension)) continue;
        releaseGlyphElement(allocator, record);
    }
    releaseLayoutBlock(allocator, buffer->records);  // the map with them
    releaseLayoutBlock(allocator, buffer->boundaryCache);
    buffer->~GlyphBuffer();
    releaseLayoutBlock(allocator, buffer);
}

namespace {

// Moves the arrays into a block of `room` elements (more than they hold); false, with
// the buffer as it was, when the allocator refuses.
bool growArrays(GlyphBuffer* buffer, int32_t room) {
    void* block =
        buffer->allocator->realloc(buffer->allocator, buffer->records, elementArraysSize(room), nullptr);
    if (!block) return false;
    // The map follows the records: it moves up past the ones added.
    auto* records = static_cast<GlyphRecord*>(block);
    auto* map = reinterpret_cast<ClusterMapEntry*>(records + room);
    std::memmove(static_cast<void*>(map), records + buffer->allocated,
                 sizeof(ClusterMapEntry) * (size_t(buffer->allocated) + 1));
    buffer->records = records;
    buffer->map = map;
    buffer->allocated = room;
    return true;
}

}  // namespace

bool reserveGlyphs(GlyphBuffer* buffer, int32_t n) {
    if (n <= buffer->capacity) return true;
    if (n > buffer->allocated) {
        const int32_t room = static_cast<int32_t>(
            std::min<int64_t>(std::max<int64_t>(n, int64_t(buffer->allocated) * 3 / 2), kMaxGlyphElements));
        if (!growArrays(buffer, room)) {
            setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteReserve, kTextEngineNoMemory));
            return false;
        }
    }
    buffer->capacity = n;
    return true;
}

void reserveGlyphRoom(GlyphBuffer* buffer, int32_t n) {
    if (buffer->error || n <= buffer->allocated || n > kMaxGlyphElements) return;
    growArrays(buffer, n);
}

namespace {

// The code points of [start, end), or -1 when the reader fails, stops advancing or runs
// past the end.
int64_t countCodePoints(const char16_t* text, int32_t start, int32_t end, NextCodePointReader reader) {
    int64_t codePoints = 0;
    for (int32_t position = start; position < end; ++codePoints) {
        const int32_t before = position;
        if (reader(text, &position, end) < 0 || position <= before || position > end) return -1;
    }
    return codePoints;
}

}  // namespace

// Reads the text once into room for one element a unit (a code point takes at least one),
// then keeps the exact reservation; a text whose units could pass the element limit is
// counted first. A reader that fails, stops advancing or runs past the end is bad input:
// the buffer is left as it was.
void appendText(GlyphBuffer* buffer, const char16_t* text, int32_t start, int32_t end,
                NextCodePointReader reader, uint32_t sourceIndex) {
    if (start >= end || buffer->error) return;
    auto badInput = [buffer] {
        setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteReaderFailed, kTextEngineBadInput));
    };
    int64_t room = end - start;
    if (buffer->count + room > kMaxGlyphElements) {
        room = countCodePoints(text, start, end, reader);
        if (room < 0) return badInput();
        if (buffer->count + room > kMaxGlyphElements) {
            setFirstError(&buffer->error,
                          glyphBufferErrorCode(kGlyphSiteTooManyElements, kTextEngineNoMemory));
            return;
        }
    }
    const int32_t count = buffer->count, capacity = buffer->capacity;
    const ClusterMapEntry endEntry = buffer->map[count];
    if (!reserveGlyphs(buffer, static_cast<int32_t>(count + room))) return;
    const GlyphRecord pattern{};
    GlyphRecord* const records = buffer->records;
    ClusterMapEntry* const map = buffer->map;
    int32_t n = count;
    uint32_t source = sourceIndex;
    for (int32_t position = start; position < end; ++n) {
        const int32_t before = position;
        const int32_t codePoint = reader(text, &position, end);
        if (codePoint < 0 || position <= before || position > end) {
            // The elements written so far own nothing: they are dropped as they are.
            buffer->capacity = capacity;
            map[count] = endEntry;
            return badInput();
        }
        map[n] = ClusterMapEntry{(source & kMapSourceIndexMask) | kMapSourceStart};
        records[n] = pattern;
        records[n].code = static_cast<uint32_t>(codePoint);
        source += static_cast<uint32_t>(position - before);
    }
    buffer->count = n;
    buffer->capacity = std::max(capacity, n);
    map[n] = ClusterMapEntry{(source & kMapSourceIndexMask) | kMapSourceStart};
    dropBoundaryCache(buffer);
}

void releaseBoundaryCache(GlyphBuffer* buffer) {
    dropBoundaryCache(buffer);
}

bool hasPrivateExtension(const GlyphBuffer* buffer, int32_t index) {
    return isPrivateExtension(buffer->records[index].extension);
}

void setBaselineShift(GlyphBuffer* buffer, int32_t index, int32_t shift) {
    writeExtensionField(buffer, index, &GlyphExtension::baselineShift, shift);
}
void setDominantBaseline(GlyphBuffer* buffer, int32_t index, uint8_t kind) {
    writeExtensionField(buffer, index, &GlyphExtension::dominantBaseline, kind);
}
void setAlignmentBaseline(GlyphBuffer* buffer, int32_t index, uint8_t kind) {
    writeExtensionField(buffer, index, &GlyphExtension::alignmentBaseline, kind);
}
void setTrackingRight(GlyphBuffer* buffer, int32_t index, int32_t tracking) {
    if (tracking != 0 && isElementIndex(buffer, index)) buffer->trackingUsed = 1;
    writeExtensionField(buffer, index, &GlyphExtension::trackingRight, tracking);
}
void setTrackingLeft(GlyphBuffer* buffer, int32_t index, int32_t tracking) {
    if (tracking != 0 && isElementIndex(buffer, index)) buffer->trackingUsed = 1;
    writeExtensionField(buffer, index, &GlyphExtension::trackingLeft, tracking);
}
void setVerticalOffset(GlyphBuffer* buffer, int32_t index, int32_t offset) {
    writeExtensionField(buffer, index, &GlyphExtension::verticalOffset, offset);
}
void setBoxStart(GlyphBuffer* buffer, int32_t index, int32_t start) {
    writeExtensionField(buffer, index, &GlyphExtension::boxStart, start);
}
void setExtraAdvance(GlyphBuffer* buffer, int32_t index, int32_t advance) {
    writeExtensionField(buffer, index, &GlyphExtension::extraAdvance, advance);
}
void setComponentPosition(GlyphBuffer* buffer, int32_t index, uint16_t componentIndex,
                          uint16_t componentCount) {
    if (!isElementIndex(buffer, index)) return;
    const GlyphExtension& current = *buffer->records[index].extension;
    if (current.componentIndex == componentIndex && current.componentCount == componentCount) return;
    if (GlyphExtension* extension = writableGlyphExtension(buffer, index)) {
        extension->componentIndex = componentIndex;
        extension->componentCount = componentCount;
    }
}
void setFeatureSelection(GlyphBuffer* buffer, int32_t index, uint16_t bits) {
    writeExtensionField(buffer, index, &GlyphExtension::featureSelection, bits);
}

void addPositionAdjustment(GlyphBuffer* buffer, int32_t index, int32_t dxPlacement, int32_t dyPlacement,
                           int32_t dxAdvance, int32_t dyAdvance) {
    if (!isElementIndex(buffer, index)) return;
    if (dxPlacement == 0 && dyPlacement == 0 && dxAdvance == 0 && dyAdvance == 0) return;
    GlyphExtension* extension = writableGlyphExtension(buffer, index);
    if (!extension) return;
    extension->xPlacement = addSaturated(extension->xPlacement, dxPlacement);
    extension->yPlacement = addSaturated(extension->yPlacement, dyPlacement);
    extension->extraAdvance = addSaturated(extension->extraAdvance, dxAdvance);
    extension->yAdvance = addSaturated(extension->yAdvance, dyAdvance);
    if (dyPlacement != 0) buffer->records[index].formatBits &= ~kFormatMarkAdjustmentPending;
}

void setPositionAdjustment(GlyphBuffer* buffer, int32_t index, int32_t xPlacement, int32_t yPlacement,
                           int32_t xAdvance, int32_t yAdvance) {
    if (!isElementIndex(buffer, index)) return;
    const GlyphExtension& current = *buffer->records[index].extension;
    if (current.xPlacement == xPlacement && current.yPlacement == yPlacement &&
        current.extraAdvance == xAdvance && current.yAdvance == yAdvance)
        return;
    if (GlyphExtension* extension = writableGlyphExtension(buffer, index)) {
        extension->xPlacement = xPlacement;
        extension->yPlacement = yPlacement;
        extension->extraAdvance = xAdvance;
        extension->yAdvance = yAdvance;
    }
}

// The box lives in the record's object pointer, which for any other kind holds a locale
// or a nested buffer; only a graphic gets one.
void setGraphicBox(GlyphBuffer* buffer, int32_t index, const GraphicBox& box) {
    if (!isElementIndex(buffer, index)) return;
    GlyphRecord& record = buffer->records[index];
    if (record.kind() != kGlyphKindGraphic) return;
    if (!record.localeOrObject) {
        void* block = allocateLayoutBlock(buffer->allocator, sizeof(GraphicBox));
        if (!block) {
            setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteGraphicBox, kTextEngineNoMemory));
            return;
        }
        record.localeOrObject = new (block) GraphicBox{};
    }
    *static_cast<GraphicBox*>(record.localeOrObject) = box;
}

const GraphicBox* graphicBox(const GlyphBuffer* buffer, int32_t index) {
    const GlyphRecord& record = buffer->records[index];
    return record.kind() == kGlyphKindGraphic ? static_cast<const GraphicBox*>(record.localeOrObject)
                                              : nullptr;
}

void setGraphicObject(GlyphBuffer* buffer, int32_t index, void* object) {
    static_assert(sizeof(void*) <= 2 * sizeof(uint32_t));
    std::memcpy(buffer->records[index].renderAttributes, &object, sizeof object);
}

void* graphicObject(const GlyphBuffer* buffer, int32_t index) {
    void* object = nullptr;
    std::memcpy(&object, buffer->records[index].renderAttributes, sizeof object);
    return object;
}

int32_t nestedRunLength(const GlyphBuffer* nested) {
    int32_t sum = 0;
    for (int32_t i = 0; i < nested->count; ++i)
        if (nested->records[i].breakClass() != kLineEndClass)
            sum = addSaturated(sum, totalAdvance(nested, i));
    return sum;
}

void setRunMetrics(GlyphBuffer* buffer, int32_t index, const int32_t metrics[8]) {
    if (buffer->error || index < 0 || index >= buffer->count) return;
    GlyphBuffer* nested = groupBuffer(buffer, index);
    if (!nested) return;
    std::memcpy(nested->runMetrics, metrics, sizeof(nested->runMetrics));
    nested->hasRunMetrics = true;
}

int32_t groupTotalAdvance(const GlyphBuffer* buffer, int32_t index) {
    const GlyphRecord& record = buffer->records[index];
    const GlyphBuffer* nested = static_cast<const GlyphBuffer*>(record.localeOrObject);
    if (nested->hasRunMetrics && (record.rotation() == 1 || record.rotation() == 3))
        return addSaturated(nested->runMetrics[6], -nested->runMetrics[7]);
    return nestedRunLength(nested);
}

int32_t previousClusterStart(const GlyphBuffer* buffer, int32_t index) {
    for (int32_t i = std::min(index, buffer->count); i >= 0; --i)
        if (buffer->map[i].word & kMapAtomBoundary) return i;
    return 0;
}

uint32_t findNextBoundary(GlyphBuffer* buffer, uint32_t sourceIndex, bool wordMode) {
    if (!ensureBoundaryCache(buffer)) return kNoBoundary;
    uint32_t wanted = wordMode ? kMapWordBoundary : kMapAtomBoundary;
    const uint32_t* begin = buffer->boundaryCache;
    const uint32_t* end = begin + buffer->boundaryCount;
    const uint32_t* at = std::upper_bound(begin, end, sourceIndex, [](uint32_t index, uint32_t word) {
        return index < (word & kMapSourceIndexMask);
    });
    for (; at < end; ++at)
        if (*at & wanted) return *at & kMapSourceIndexMask;
    return kNoBoundary;
}

uint32_t findPreviousBoundary(GlyphBuffer* buffer, uint32_t sourceIndex, bool wordMode) {
    if (!ensureBoundaryCache(buffer)) return kNoBoundary;
    uint32_t wanted = wordMode ? kMapWordBoundary : kMapAtomBoundary;
    const uint32_t* begin = buffer->boundaryCache;
    const uint32_t* at = std::lower_bound(begin, begin + buffer->boundaryCount, sourceIndex, mapWordBefore);
    while (at > begin) {
        --at;
        if (*at & wanted) return *at & kMapSourceIndexMask;
    }
    return kNoBoundary;
}

// Multiple substitution: the element at `index` becomes n elements. The copies share the
// element's text range, so their map entries start no source character and are no caret
// stops. Copies of a private extension are made before anything moves.
void replaceWithGlyphs(GlyphBuffer* buffer, int32_t index, const uint32_t* glyphs, int32_t n) {
    if (buffer->error || !isElementIndex(buffer, index) || n < 0 || (n > 0 && !glyphs)) return;
    if (n == 0) {
        deleteGlyph(buffer, index);
        return;
    }
    if (n == 1) {
        buffer->records[index].code = glyphs[0];
        return;
    }
    if (!buffer->records[index].isText()) return;
    int64_t newCount = int64_t{buffer->count} + n - 1;
    if (newCount > kMaxGlyphElements) {
        setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteTooManyElements, kTextEngineNoMemory));
        return;
    }
    if (!reserveGlyphs(buffer, static_cast<int32_t>(newCount))) return;
    const GlyphExtension* original = buffer->records[index].extension;
    const GlyphExtension** copies = nullptr;
    if (isPrivateExtension(original)) {
        copies = static_cast<const GlyphExtension**>(
            allocateLayoutBlock(buffer->allocator, sizeof(GlyphExtension*) * size_t(n - 1)));
        if (!copies) {
            setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteScratch, kTextEngineNoMemory));
            return;
        }
        for (int32_t k = 0; k < n - 1; ++k) {
            copies[k] = copyGlyphExtension(buffer, *original);
            if (!copies[k]) {
                for (int32_t j = 0; j < k; ++j) freeGlyphExtension(buffer->allocator, copies[j]);
                releaseLayoutBlock(buffer->allocator, copies);
                return;
            }
        }
    }
    shiftGlyphTail(buffer, index + 1, index + n);
    const GlyphRecord substituted = buffer->records[index];
    constexpr uint16_t kAddedEntryFlags =
        kBreakNone << kPositionBreakShift | kPositionLigatureMask | 1u << kPositionKerningShift;
    for (int32_t k = 1; k < n; ++k) {
        GlyphRecord& record = buffer->records[index + k];
        record = substituted;
        record.code = glyphs[k];
        record.extension = copies ? copies[k - 1] : &kSharedDefaultExtension;
        buffer->map[index + k] = ClusterMapEntry{0, kAddedEntryFlags};
    }
    releaseLayoutBlock(buffer->allocator, copies);
    buffer->records[index].code = glyphs[0];
    buffer->count = static_cast<int32_t>(newCount);
    updateLastReplacement(buffer);
    dropBoundaryCache(buffer);
}

void ligateRange(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t glyph) {
    if (buffer->error || !isElementRange(buffer, start, end) || !allTextElements(buffer, start, end)) return;
    if (!makeLigatureAt(
            buffer, start, end, [](int32_t) { return true; }, glyph))
        return;
    int32_t removed = end - start - 1;
    for (int32_t i = start + 1; i < end; ++i) releaseGlyphElement(buffer->allocator, buffer->records[i]);
    eraseGlyphRecords(buffer, start + 1, removed);
    eraseClusterEntries(buffer, start + 1, removed);
    buffer->count -= removed;
    updateLastReplacement(buffer);
    dropBoundaryCache(buffer);
}

// A ligature over components that are not adjacent (it skipped marks). The elements
// between them move after the ligature and keep their map flags, but their entries no
// longer start a source character, so the ligature's cluster spans the whole source
// range of its components; boundaries that fell inside move into its component list.
void ligateSet(GlyphBuffer* buffer, const int32_t* indexes, int32_t n, uint32_t glyph) {
    if (buffer->error || n < 1 || !indexes) return;
    for (int32_t k = 0; k < n; ++k) {
        if (!isElementIndex(buffer, indexes[k]) || (k > 0 && indexes[k] <= indexes[k - 1])) return;
        if (!buffer->records[indexes[k]].isText()) return;
    }
    int32_t first = indexes[0];
    int32_t last = indexes[n - 1];
    auto merged = [indexes, n](int32_t i) { return std::binary_search(indexes, indexes + n, i); };
    if (!makeLigatureAt(buffer, first, last + 1, merged, glyph)) return;
    uint32_t continuation = buffer->map[first].word & kMapSourceIndexMask;
    int32_t write = first + 1;
    for (int32_t i = first + 1; i <= last; ++i) {
        if (merged(i)) {
            releaseGlyphElement(buffer->allocator, buffer->records[i]);
            continue;
        }
        buffer->records[write] = buffer->records[i];
        buffer->map[write] = ClusterMapEntry{continuation, buffer->map[i].flags, buffer->map[i].reserved};
        ++write;
    }
    int32_t removed = last + 1 - write;
    eraseGlyphRecords(buffer, write, removed);
    eraseClusterEntries(buffer, write, removed);
    buffer->count -= removed;
    updateLastReplacement(buffer);
    dropBoundaryCache(buffer);
}

void deleteGlyph(GlyphBuffer* buffer, int32_t index) {
    if (buffer->error || !isElementIndex(buffer, index)) return;
    releaseGlyphElement(buffer->allocator, buffer->records[index]);
    eraseGlyphRecords(buffer, index, 1);
    // The deleted element's text joins the previous element; the first element's text
    // goes to its successor, which takes over the first entry.
    eraseClusterEntries(buffer, index == 0 && buffer->count > 1 ? 1 : index, 1);
    --buffer->count;
    updateLastReplacement(buffer);
    dropBoundaryCache(buffer);
}

void moveGlyphs(GlyphBuffer* buffer, int32_t from, int32_t count, int32_t to) {
    if (buffer->error || (count != 1 && count != 2) || from == to) return;
    if (from < 0 || to < 0 || from + count > buffer->count || to + count > buffer->count) return;
    GlyphRecord* records = buffer->records;
    if (to < from)
        std::rotate(records + to, records + from, records + from + count);
    else
        std::rotate(records + from, records + from + count, records + to + count);
    if (count == 2) {
        ClusterMapEntry* map = buffer->map;
        if (to < from)
            std::rotate(map + to + 1, map + from + 1, map + from + 2);
        else
            std::rotate(map + from + 1, map + from + 2, map + to + 2);
    }
    updateLastReplacement(buffer);
    dropBoundaryCache(buffer);
}

// The range moves into a nested buffer with its map entries (the one at `end` included)
// and is replaced by one group element, made from the first moved element with a copy of
// its extension.
void makeGroup(GlyphBuffer* buffer, int32_t start, int32_t end) {
    if (buffer->error || !isElementRange(buffer, start, end)) return;
    int32_t n = end - start;
    GlyphBuffer* nested = createGlyphBuffer(buffer->allocator, &buffer->error, buffer->paragraphLevel);
    if (!nested) return;
    if (!reserveGlyphs(nested, n)) {
        setFirstError(&buffer->error, nested->error);
        destroyGlyphBuffer(nested);
        return;
    }
    const GlyphExtension* firstExtension = buffer->records[start].extension;
    const GlyphExtension* groupExtension = &kSharedDefaultExtension;
    if (isPrivateExtension(firstExtension)) {
        groupExtension = copyGlyphExtension(buffer, *firstExtension);
        if (!groupExtension) {
            destroyGlyphBuffer(nested);
            return;
        }
    }
    std::memcpy(static_cast<void*>(nested->records), buffer->records + start, sizeof(GlyphRecord) * n);
    std::memcpy(static_cast<void*>(nested->map), buffer->map + start, sizeof(ClusterMapEntry) * (n + 1));
    nested->count = n;
    nested->trackingUsed = buffer->trackingUsed;
    if (buffer->lastReplacement >= start) rescanLastReplacement(nested);

    GlyphRecord& group = buffer->records[start];
    group.setKind(kGlyphKindGroup);
    group.extension = groupExtension;
    group.localeOrObject = nested;
    group.face = nullptr;
    eraseGlyphRecords(buffer, start + 1, n - 1);
    eraseClusterEntries(buffer, start + 1, n - 1);
    buffer->count -= n - 1;
    group.advance = totalAdvance(buffer, start);
    updateLastReplacement(buffer);
    dropBoundaryCache(buffer);
}

// The source's elements move here: their extensions and objects now belong to this
// buffer, and the source's records are left pointing at nothing. The replaced elements
// (with their map entries and the entry at `end`) become the saved replacement of the
// first new element, which gets a private extension to hold it.
bool replaceRange(GlyphBuffer* buffer, int32_t start, int32_t end, GlyphBuffer* source, int32_t sourceStart,
                  int32_t sourceEnd) {
    if (buffer->error || !source || source == buffer || source->error) return false;
    if (source->allocator != buffer->allocator) return false;
    if (start < 0 || start > end || end > buffer->count) return false;
    if (sourceStart < 0 || sourceStart >= sourceEnd || sourceEnd > source->count) return false;
    if (holdsSavedReplacement(source->records[sourceStart])) return false;
    int32_t replaced = end - start;
    int32_t added = sourceEnd - sourceStart;
    int64_t newCount = int64_t{buffer->count} - replaced + added;
    if (newCount > kMaxGlyphElements) {
        setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteTooManyElements, kTextEngineNoMemory));
        return false;
    }
    GlyphBuffer* saved = createGlyphBuffer(buffer->allocator, &buffer->error, buffer->paragraphLevel);
    if (!saved) return false;
    if (!reserveGlyphs(saved, replaced)) {
        setFirstError(&buffer->error, saved->error);
        destroyGlyphBuffer(saved);
        return false;
    }
    const GlyphExtension* firstExtension = source->records[sourceStart].extension;
    GlyphExtension* holder = nullptr;
    if (isPrivateExtension(firstExtension)) {
        holder = const_cast<GlyphExtension*>(firstExtension);
    } else {
        holder = copyGlyphExtension(buffer, *firstExtension);
        if (!holder) {
            destroyGlyphBuffer(saved);
            return false;
        }
    }
    if (!reserveGlyphs(buffer, static_cast<int32_t>(newCount))) {
        if (holder != firstExtension) freeGlyphExtension(buffer->allocator, holder);
        destroyGlyphBuffer(saved);
        return false;
    }

    std::memcpy(static_cast<void*>(saved->records), buffer->records + start, sizeof(GlyphRecord) * replaced);
    std::memcpy(static_cast<void*>(saved->map), buffer->map + start, sizeof(ClusterMapEntry) * replaced);
    saved->map[replaced] = buffer->map[end];
    saved->count = replaced;
    saved->trackingUsed = buffer->trackingUsed;
    rescanLastReplacement(saved);

    shiftGlyphTail(buffer, end, start + added);
    std::memcpy(static_cast<void*>(buffer->records + start), source->records + sourceStart,
                sizeof(GlyphRecord) * added);
    std::memcpy(static_cast<void*>(buffer->map + start), source->map + sourceStart,
                sizeof(ClusterMapEntry) * added);
    for (int32_t i = sourceStart; i < sourceEnd; ++i) {
        // An element that brings its tracking sets the flag here as a setter would.
        const GlyphExtension& moved = *source->records[i].extension;
        if (moved.trackingRight != 0 || moved.trackingLeft != 0) buffer->trackingUsed = 1;
        source->records[i].extension = &kSharedDefaultExtension;
        source->records[i].localeOrObject = nullptr;
    }
    dropBoundaryCache(source);
    updateLastReplacement(source);

    buffer->records[start].extension = holder;
    holder->savedReplacement = saved;
    holder->replacedCount = added;
    buffer->count = static_cast<int32_t>(newCount);
    rescanLastReplacement(buffer);
    dropBoundaryCache(buffer);
    return true;
}

// With `all`, restores from the highest saved replacement down; a restored range may
// bring back elements holding older replacements, which are restored in turn.
int32_t restoreReplacement(GlyphBuffer* buffer, int32_t index, bool all) {
    if (buffer->error || !isElementIndex(buffer, index)) return 0;
    if (!all)
        return holdsSavedReplacement(buffer->records[index]) ? restoreSavedReplacement(buffer, index) : 0;
    int32_t change = 0;
    while (buffer->lastReplacement >= index && !buffer->error)
        change += restoreSavedReplacement(buffer, buffer->lastReplacement);
    return change;
}

// When fewer elements stay than are held, the buffer moves what stays to new arrays of
// the same room and the held ones remain where they are, in the old arrays; otherwise the
// held ones are copied out to a block of their own.
bool holdGlyphs(GlyphBuffer* buffer, int32_t from, HeldGlyphs* held) {
    *held = {};
    if (buffer->error || buffer->lastReplacement >= 0 || from < 0 || from >= buffer->count) return false;
    const int32_t n = buffer->count - from;
    const bool keepInPlace = from < n;
    void* block = allocateLayoutBlock(
        buffer->allocator, keepInPlace ? elementArraysSize(buffer->allocated)
                                       : (sizeof(GlyphRecord) + sizeof(ClusterMapEntry)) * size_t(n));
    if (!block) {
        setFirstError(&buffer->error, glyphBufferErrorCode(kGlyphSiteScratch, kTextEngineNoMemory));
        return false;
    }
    held->count = n;
    if (keepInPlace) {
        auto* records = static_cast<GlyphRecord*>(block);
        auto* map = reinterpret_cast<ClusterMapEntry*>(records + buffer->allocated);
        std::memcpy(static_cast<void*>(records), buffer->records, sizeof(GlyphRecord) * size_t(from));
        std::memcpy(static_cast<void*>(map), buffer->map, sizeof(ClusterMapEntry) * (size_t(from) + 1));
        held->block = buffer->records;
        held->records = buffer->records + from;
        held->map = buffer->map + from + 1;
        buffer->records = records;
        buffer->map = map;
    } else {
        held->block = block;
        held->records = static_cast<GlyphRecord*>(block);
        held->map = reinterpret_cast<ClusterMapEntry*>(held->records + n);
        std::memcpy(static_cast<void*>(held->records), buffer->records + from,
                    sizeof(GlyphRecord) * size_t(n));
        std::memcpy(static_cast<void*>(held->map), buffer->map + from + 1,
                    sizeof(ClusterMapEntry) * size_t(n));
    }
    buffer->count = from;
    dropBoundaryCache(buffer);
    return true;
}

bool returnHeldGlyphs(GlyphBuffer* buffer, HeldGlyphs* held, int32_t n) {
    n = std::min(n, held->remaining());
    if (n <= 0) return true;
    if (buffer->count + n > buffer->capacity && !reserveGlyphs(buffer, buffer->count + held->remaining()))
        return false;
    std::memcpy(static_cast<void*>(buffer->records + buffer->count), held->records + held->returned,
                sizeof(GlyphRecord) * size_t(n));
    std::memcpy(static_cast<void*>(buffer->map + buffer->count + 1), held->map + held->returned,
                sizeof(ClusterMapEntry) * size_t(n));
    buffer->count += n;
    held->returned += n;
    dropBoundaryCache(buffer);
    return true;
}

void releaseHeldGlyphs(GlyphBuffer* buffer, HeldGlyphs* held) {
    if (!held->block) return;
    if (!returnHeldGlyphs(buffer, held, held->remaining())) {
        for (int32_t k = held->returned; k < held->count; ++k)
            releaseGlyphElement(buffer->allocator, held->records[k]);
    }
    releaseLayoutBlock(buffer->allocator, held->block);
    *held = {};
    updateLastReplacement(buffer);
}

FeatureProperties collectFeatureProperties(const GlyphBuffer* buffer, int32_t start, int32_t end) {
    FeatureProperties properties;
    uint32_t& text = properties.masks[0];
    uint32_t& eastAsian = properties.masks[1];
    start = std::max(start, 0);
    end = std::min(end, buffer->count);
    // An element whose properties are those of the one before adds nothing new.
    constexpr uint32_t kFormatProperties = kFormatCaseMask | kFormatTitleVariant | kFormatDigitCaseMask |
                                           kFormatDigitWidthMask | kFormatSlashedZero;
    bool known = false;
    uint32_t lastFormat = 0, lastKerning = 0, lastSelection = 0;
    for (int32_t i = start; i < end; ++i) {
        const GlyphRecord& record = buffer->records[i];
        const uint32_t format = record.formatBits & kFormatProperties;
        const uint32_t kerning = buffer->map[i].flags & kPositionKerningMask;
        const uint32_t selectionBits = record.extension->featureSelection;
        if (known && format == lastFormat && kerning == lastKerning && selectionBits == lastSelection)
            continue;
        known = true;
        lastFormat = format;
        lastKerning = kerning;
        lastSelection = selectionBits;
        addFeatureProperty(text, kPropertyCaseClass, record.caseClass(), 5);
        addFeatureProperty(text, kPropertyTitleVariant, record.formatBits & kFormatTitleVariant ? 1 : 0, 2);
        addFeatureProperty(text, kPropertyDigitCase, record.digitCase(), 3);
        addFeatureProperty(text, kPropertyDigitWidth, record.digitWidth(), 3);
        addFeatureProperty(text, kPropertySlashedZero, record.formatBits & kFormatSlashedZero ? 1 : 0, 2);
        addFeatureProperty(text, kPropertyKerning,
                           (buffer->map[i].flags & kPositionKerningMask) >> kPositionKerningShift, 4);
        uint16_t selection = record.extension->featureSelection;
        addFeatureProperty(eastAsian, kPropertyEastAsianVariant, selection & kFeatureEastAsianVariantMask,
                           11);
        addFeatureProperty(eastAsian, kPropertyKanaVariant, selection & kFeatureKanaVariant ? 1 : 0, 2);
        addFeatureProperty(eastAsian, kPropertyWidthVariant,
                           (selection & kFeatureWidthVariantMask) >> kFeatureWidthVariantShift, 6);
        addFeatureProperty(eastAsian, kPropertyProportionalKana, selection & kFeatureProportionalKana ? 1 : 0,
                           2);
        addFeatureProperty(eastAsian, kPropertyProportionalAlternates,
                           selection & kFeatureProportionalAlternates ? 1 : 0, 2);
        addFeatureProperty(eastAsian, kPropertyItalic, selection & kFeatureItalic ? 1 : 0, 2);
    }
    return properties;
}

}  // namespace coreplayer
