/*
 * Maps character codes to glyph ids by searching the table's bytes in place. cmapOpen reads the
 * record directory and caches where each subtable starts and its format, cmapFindSubtable turns a
 * platform and encoding into a record index, and cmapOpenSubtable maps that record's bytes and has
 * setUpFormat store the lookup function with the numbers it depends on. Failures travel through
 * the shared FontStatus, which the entry points check before they start. An open subtable keeps
 * the allocator and the table's stream but not the CmapTable, so the stream has to outlive it
 * while the CmapTable may be closed first.
 */
#include "text/layout/fonts/CharacterMap.h"

namespace coreplayer {

namespace {

constexpr uint32_t kCmapNoStream = fontErrorCode(0x32, kModuleCmap, kFontBadArgument);
constexpr uint32_t kCmapNoMemory = fontErrorCode(0x3A, kModuleCmap, kFontNoMemory);
constexpr uint32_t kCmapRecordsNoMemory = fontErrorCode(0x4E, kModuleCmap, kFontNoMemory);
constexpr uint32_t kCmapBadHeader = fontErrorCode(0x48, kModuleCmap, kFontMalformed);
constexpr uint32_t kSubtableNoMemory = fontErrorCode(0x223, kModuleCmap, kFontNoMemory);
constexpr uint32_t kSubtableFormat = fontErrorCode(0x23B, kModuleCmap, kFontUnsupported);
constexpr uint32_t kSubtableTooLong = fontErrorCode(0x245, kModuleCmap, kFontReadOutside);
constexpr uint32_t kVariationNoCmap = fontErrorCode(0x330, kModuleCmap, kFontBadArgument);
constexpr uint32_t kVariationNoMemory = fontErrorCode(0x338, kModuleCmap, kFontNoMemory);
constexpr uint32_t kVariationTooLong = fontErrorCode(0x350, kModuleCmap, kFontReadOutside);
constexpr uint32_t kVariationNoSubtable = fontErrorCode(0x2BA, kModuleCmap, kFontBadArgument);

StreamReader readerOf(const CmapSubtable* subtable, FontStatus* status) {
    return {subtable->stream, status};
}

uint32_t lookupFormat0(const CmapSubtable* subtable, FontStatus* status, uint32_t code) {
    if (code > 255) return 0;
    return readerOf(subtable, status).u8(6 + code);
}

uint32_t lookupFormat2(const CmapSubtable* subtable, FontStatus* status, uint32_t code) {
    StreamReader in = readerOf(subtable, status);
    uint32_t lo = code & 0xFF, hi = (code >> 8) & 0xFF;
    // The low byte is chosen only when its own key has just been read as 0 and there is no high
    // byte. The key is then 0 and the code goes through the first subheader, the one for
    // single-byte codes.
    uint32_t index = (in.u16(6 + 2 * lo) != 0 || hi != 0) ? hi : lo;
    uint32_t key = in.u16(6 + 2 * index);
    // The 256 two-byte keys end at 6 + 512 = 518, where the subheaders start. A key is already a
    // byte offset into them, so it is added without scaling.
    uint32_t firstCode = in.u16(key + 518);
    uint32_t entryCount = in.u16(key + 520);
    int32_t idDelta = in.s16(key + 522);
    uint32_t idRangeOffset = in.u16(key + 524);
    if (!in.ok() || lo < firstCode || lo >= firstCode + entryCount) return 0;
    // idRangeOffset counts from its own position, key + 524. With key 8, an offset of 10,
    // firstCode 0x40 and lo 0x42, the glyph is read at 532 + 10 + 4 = 546.
    uint32_t glyph = in.u16(key + 524 + idRangeOffset + 2 * (lo - firstCode));
    // Glyph 0 means unmapped and must return before idDelta is added, which would turn it into
    // some other glyph.
    if (!in.ok() || glyph == 0) return 0;
    return (glyph + idDelta) & 0xFFFF;
}

// The narrowed search range of a code: codes up to 127 search [0, A], 128 to 255
// [A, B] and the rest [B, last], where A and B are the last records starting at or
// below 127 and 255.
void searchRange(const CmapSubtable* subtable, uint32_t code, uint32_t count, uint32_t& low, uint32_t& high) {
    // Filled in by findNarrowedRanges when the subtable is opened, for formats 4 and 12 only.
    uint32_t a = subtable->values[1], b = subtable->values[2];
    if (code <= 127) {
        low = 0, high = a;
    } else if (code <= 255) {
        // Record A is included because it may start at or below 127 and still reach past it. The
        // same holds for B in the last case.
        low = a, high = b;
    } else {
        // Needs a count of at least 1, or the subtraction wraps; both callers return early on 0.
        low = b, high = count - 1;
    }
}

// The segment arrays of a format 4 subtable wholly at hand: no read of them can fail.
struct HeldSegments {
    // Offers the u16, s16 and ok that searchSegments uses on a StreamReader. Offsets are not
    // checked, so the pointer must cover all 16 + 8 * segCount bytes and the searched indexes must
    // stay below segCount.
    const uint8_t* bytes;
    uint32_t u16(uint32_t offset) const { return uint32_t(bytes[offset]) << 8 | bytes[offset + 1]; }
    int32_t s16(uint32_t offset) const { return static_cast<int16_t>(u16(offset)); }
    bool ok() const { return true; }
};

// The binary search of the `segCount` segments between `low` and `high` read through
// `segments`; the glyph index array is read through `in`.
template <class Reader>
uint32_t searchSegments(const Reader& segments, StreamReader in, uint32_t segCount, uint32_t low,
                        uint32_t high, uint32_t code) {
    while (low <= high && segments.ok()) {
        uint32_t mid = (low + high) / 2;
        // The end codes start at 14, then after a two-byte gap come the starts, deltas and range
        // offsets, each 2 * segCount bytes long. With 3 segments and mid 1, the end is at 16, the
        // start at 24, the delta at 30 and the range offset at 36.
        uint32_t start = segments.u16(16 + 2 * segCount + 2 * mid);
        if (start > code) {
            // The indexes are unsigned: mid - 1 would wrap to 0xFFFFFFFF here and the loop would
            // go on far outside the arrays.
            if (mid == 0) break;
            high = mid - 1;
        } else if (segments.u16(14 + 2 * mid) >= code) {
            int32_t idDelta = segments.s16(16 + 4 * segCount + 2 * mid);
            uint32_t rangeAt = 16 + 6 * segCount + 2 * mid;
            uint32_t idRangeOffset = segments.u16(rangeAt);
            if (!segments.ok()) return 0;
            // Without a range offset the delta applies to the code itself, modulo 65536: code 65
            // with delta -29 gives glyph 36.
            if (idRangeOffset == 0) return (code + idDelta) & 0xFFFF;
            // The offset is relative to the word that holds it. The glyph array lies beyond the
            // segment arrays, so this read goes through `in` even when the segments are held in
            // memory.
            uint32_t glyph = in.u16(rangeAt + idRangeOffset + 2 * (code - start));
            if (!in.ok() || glyph == 0) return 0;
            return (glyph + idDelta) & 0xFFFF;
        } else {
            // The segment ends before the code. If the next one starts after it, the code falls in
            // a gap and the search runs out to 0.
            low = mid + 1;
        }
    }
    return 0;
}

uint32_t lookupFormat4(const CmapSubtable* subtable, FontStatus* status, uint32_t code) {
    StreamReader in = readerOf(subtable, status);
    uint32_t segCount = subtable->values[0];
    if (segCount == 0) return 0;
    uint32_t low, high;
    searchRange(subtable, code, segCount, low, high);
    // The four segment arrays end 16 + 8 * segCount bytes in.
    if (const uint8_t* held = high < segCount ? in.span16(0, 16 + 8 * uint64_t{segCount}) : nullptr)
        return searchSegments(HeldSegments{held}, in, segCount, low, high, code);
    // Without a pointer to the whole segment arrays, the same search fetches each value through
    // `in` and stops once a read has failed.
    return searchSegments(in, in, segCount, low, high, code);
}

uint32_t lookupFormat6(const CmapSubtable* subtable, FontStatus* status, uint32_t code) {
    uint32_t firstCode = subtable->values[0], entryCount = subtable->values[1];
    // Testing code < firstCode first keeps the subtraction from wrapping. With firstCode 32 and 95
    // entries, codes 32 to 126 pass, and code 65 reads its glyph at 10 + 2 * 33 = 76.
    if (code < firstCode || code - firstCode >= entryCount) return 0;
    return readerOf(subtable, status).u16(10 + 2 * (code - firstCode));
}

// Binary search of 12-byte groups (start, end, startGlyph) from `groupsAt`.
uint32_t lookupGroups(StreamReader in, uint32_t groupsAt, uint32_t low, uint32_t high, uint32_t code) {
    while (low <= high && in.ok()) {
        // Group counts are full 32-bit values, so low + high could overflow; the 16-bit segment
        // counts of format 4 cannot cause that.
        uint32_t mid = low + (high - low) / 2;
        uint32_t at = groupsAt + 12 * mid;
        uint32_t start = in.u32(at);
        if (start > code) {
            // As in searchSegments, stepping below index 0 would wrap.
            if (mid == 0) break;
            high = mid - 1;
        } else if (in.u32(at + 4) >= code) {
            uint32_t startGlyph = in.u32(at + 8);
            // Glyphs run in step with the codes: start 0x20 with startGlyph 3 maps 0x41 to 33 + 3
            // = 36.
            return in.ok() ? (code - start + startGlyph) & 0xFFFF : 0;
        } else {
            low = mid + 1;
        }
    }
    return 0;
}

uint32_t lookupFormat8(const CmapSubtable* subtable, FontStatus* status, uint32_t code) {
    uint32_t groups = subtable->values[0];
    if (groups == 0) return 0;
    // The groups follow the four-byte count at 8204. No narrowed range is prepared for this
    // format, so all groups are searched.
    return lookupGroups(readerOf(subtable, status), 8208, 0, groups - 1, code);
}

uint32_t lookupFormat10(const CmapSubtable* subtable, FontStatus* status, uint32_t code) {
    uint32_t first = subtable->values[0], count = subtable->values[1];
    // Comparing the difference avoids first + count, which can overflow with 32-bit fields.
    if (code < first || code - first >= count) return 0;
    return readerOf(subtable, status).u16(20 + 2 * (code - first));
}

uint32_t lookupFormat12(const CmapSubtable* subtable, FontStatus* status, uint32_t code) {
    uint32_t groups = subtable->values[0];
    if (groups == 0) return 0;
    uint32_t low, high;
    searchRange(subtable, code, groups, low, high);
    return lookupGroups(readerOf(subtable, status), 16, low, high, code);
}

// A and B of the narrowed ranges: the last records whose start lies at or below 127 and
// at or below 255, scanning upward until the first start above 255.
void findNarrowedRanges(CmapSubtable* subtable, StreamReader in, uint32_t count, uint32_t startsAt,
                        uint32_t stride, bool wide) {
    uint32_t a = 0, b = 0;
    bool anyAtOrBelow127 = false;
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        uint32_t start = wide ? in.u32(startsAt + stride * i) : in.u16(startsAt + stride * i);
        // Relies on ascending starts, and keeps opening cheap because the scan ends at the first
        // record past 255. Starts of 32, 160 and 8192 give A = 0 and B = 1, so code 200 searches
        // records 0 to 1 and code 0x2010 records 1 to 2.
        if (start > 255) break;
        if (start <= 127) a = i, anyAtOrBelow127 = true;
        b = i;
    }
    if (!anyAtOrBelow127) a = 0;
    // When the first start is already above 255 both values are 0: low codes test record 0 alone
    // and miss, and higher codes search every record.
    subtable->values[1] = a;
    subtable->values[2] = b < a ? a : b;
}

void setUpFormat(CmapSubtable* subtable, FontStatus* status, uint32_t format) {
    StreamReader in{subtable->stream, status};
    // Has to cover the same formats as the switch in cmapOpenSubtable. One accepted there but
    // absent here would leave `lookup` null, and cmapLookup calls it without a test.
    switch (format) {
        case 0:
            subtable->lookup = lookupFormat0;
            break;
        case 2:
            subtable->lookup = lookupFormat2;
            break;
        case 4:
            subtable->lookup = lookupFormat4;
            // The field holds twice the segment count, so 6 means 3 segments.
            subtable->values[0] = in.u16(6) / 2;
            findNarrowedRanges(subtable, in, subtable->values[0], 16 + 2 * subtable->values[0], 2, false);
            break;
        case 6:
            subtable->lookup = lookupFormat6;
            subtable->values[0] = in.u16(6);
            subtable->values[1] = in.u16(8);
            break;
        case 8:
            subtable->lookup = lookupFormat8;
            subtable->values[0] = in.u32(8204);
            break;
        case 10:
            subtable->lookup = lookupFormat10;
            subtable->values[0] = in.u32(12);
            subtable->values[1] = in.u32(16);
            break;
        case 12:
            subtable->lookup = lookupFormat12;
            subtable->values[0] = in.u32(12);
            findNarrowedRanges(subtable, in, subtable->values[0], 16, 12, true);
            break;
    }
}

}  // namespace

CmapTable* cmapOpen(FontAllocator* allocator, FontStatus* status, FontStream* cmapStream) {
    if (failed(status)) return nullptr;
    if (!cmapStream) {
        setFirstError(status, kCmapNoStream);
        return nullptr;
    }
    StreamReader in{cmapStream, status};
    uint32_t version = in.u16(0);
    uint32_t count = in.u16(2);
    if (!in.ok()) return nullptr;
    if (version != 0 || count == 0) {
        setFirstError(status, kCmapBadHeader);
        return nullptr;
    }
    CmapTable* cmap = fontNew<CmapTable>(allocator);
    if (!cmap) {
        setFirstError(status, kCmapNoMemory);
        return nullptr;
    }
    cmap->allocator = allocator;
    cmap->stream = cmapStream;
    // This is raw memory on which no constructor runs; the loop below assigns both fields of each
    // record. count is at least 1 here, so the request is never for 0 bytes.
    cmap->records = static_cast<CmapRecord*>(allocator->alloc(allocator, sizeof(CmapRecord) * count));
    if (!cmap->records) {
        setFirstError(status, kCmapRecordsNoMemory);
        // cmapClose copes with the null record array.
        cmapClose(cmap);
        return nullptr;
    }
    cmap->recordCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Records are 8 bytes long from offset 4: platform, encoding, then the 32-bit subtable
        // offset. The format is the first word of the subtable it points to.
        cmap->records[i].offset = in.u32(8 + 8 * i);
        cmap->records[i].format = in.u16(cmap->records[i].offset);
    }
    // Checked once for all records, so one offset that cannot be read refuses the whole table.
    if (!in.ok()) {
        cmapClose(cmap);
        return nullptr;
    }
    return cmap;
}

void cmapClose(CmapTable* cmap) {
    if (!cmap) return;
    // The record array goes first, as its pointer and the allocator are read from the table. The
    // stream is not released here and stays with the caller.
    if (cmap->records) cmap->allocator->free(cmap->allocator, cmap->records);
    fontDelete(cmap->allocator, cmap);
}

CmapMatch cmapFindSubtable(CmapTable* cmap, FontStatus* status, uint32_t platform, uint32_t encoding) {
    CmapMatch match;
    if (!cmap || failed(status)) return match;
    StreamReader in{cmap->stream, status};
    for (uint32_t i = 0; i < cmap->recordCount && in.ok(); ++i) {
        // Platform and encoding are not cached in CmapRecord, so each search reads them from the
        // stream again.
        uint32_t recordPlatform = in.u16(4 + 8 * i), recordEncoding = in.u16(6 + 8 * i);
        if (recordPlatform == platform && recordEncoding == encoding)
            match = {static_cast<int32_t>(i), recordPlatform, recordEncoding};
    }
    // A read failure after a hit discards the hit as well.
    return in.ok() ? match : CmapMatch{};
}

namespace {

// Maps a window of exactly `length` bytes at `offset` and a memory stream over it; a
// shorter window is `tooLong`.
bool mapSubtable(CmapTable* cmap, FontStatus* status, uint32_t offset, uint32_t length, StreamWindow& window,
                 FontStream*& stream, uint32_t tooLong) {
    window.offset = offset;
    window.length = length;
    cmap->stream->acquire(cmap->stream, status, &window);
    if (failed(status)) return false;
    // `length` went in as the request and is compared with what was granted; a subtable that runs
    // past the end of the table shows up as a shorter window.
    if (window.length != length || !window.data) {
        cmap->stream->releaseWindow(cmap->stream, &window);
        setFirstError(status, tooLong);
        return false;
    }
    stream = fontCreateMemoryStream(cmap->allocator, status, window.data, length);
    if (!stream) {
        // Every failure after a successful acquire gives the window back, so a false result leaves
        // the caller nothing to release but its own object.
        cmap->stream->releaseWindow(cmap->stream, &window);
        return false;
    }
    return true;
}

}  // namespace

CmapSubtable* cmapOpenSubtable(CmapTable* cmap, FontStatus* status, int32_t recordIndex) {
    // The -1 that cmapFindSubtable gives for no match ends here, as a null result without an
    // error.
    if (failed(status) || !cmap || recordIndex < 0 || static_cast<uint32_t>(recordIndex) >= cmap->recordCount)
        return nullptr;
    const CmapRecord& record = cmap->records[recordIndex];
    StreamReader in{cmap->stream, status};
    uint32_t length = 0;
    switch (record.format) {
        case 0:
        case 2:
        case 4:
        case 6:
            // These formats keep a 16-bit length right after the format word; the later ones keep
            // a 32-bit length at 4, after two more bytes.
            length = in.u16(record.offset + 2);
            break;
        case 8:
        case 10:
        case 12:
            length = in.u32(record.offset + 4);
            break;
        default:
            // Format 14 lands here too; it is opened with cmapOpenVariationSubtable instead.
            setFirstError(status, kSubtableFormat);
            return nullptr;
    }
    if (!in.ok() || length == 0) return nullptr;
    CmapSubtable* subtable = fontNew<CmapSubtable>(cmap->allocator);
    if (!subtable) {
        setFirstError(status, kSubtableNoMemory);
        return nullptr;
    }
    subtable->allocator = cmap->allocator;
    subtable->cmapStream = cmap->stream;
    if (!mapSubtable(cmap, status, record.offset, length, subtable->window, subtable->stream,
                     kSubtableTooLong)) {
        // Only the object is freed, since mapSubtable has already returned the window and
        // cmapCloseSubtable would release it a second time.
        fontDelete(cmap->allocator, subtable);
        return nullptr;
    }
    setUpFormat(subtable, status, record.format);
    // setUpFormat reads header fields that a very short subtable may lack. Window and stream are
    // both held by now, so the full close is needed.
    if (failed(status)) {
        cmapCloseSubtable(subtable);
        return nullptr;
    }
    return subtable;
}

void cmapCloseSubtable(CmapSubtable* subtable) {
    if (!subtable) return;
    // The memory stream reads the window's bytes, so it has to go before the window is released.
    fontReleaseStream(subtable->stream);
    subtable->cmapStream->releaseWindow(subtable->cmapStream, &subtable->window);
    fontDelete(subtable->allocator, subtable);
}

CmapVariationSubtable* cmapOpenVariationSubtable(CmapTable* cmap, FontStatus* status, int32_t recordIndex) {
    if (failed(status)) return nullptr;
    if (!cmap) {
        setFirstError(status, kVariationNoCmap);
        return nullptr;
    }
    if (recordIndex < 0 || static_cast<uint32_t>(recordIndex) >= cmap->recordCount) return nullptr;
    const CmapRecord& record = cmap->records[recordIndex];
    // Another format is no error here, only a null result.
    if (record.format != 14) return nullptr;
    // In format 14 the 32-bit length directly follows the format word, at 2 and not at 4.
    uint32_t length = cmap->stream->readU32(cmap->stream, status, record.offset + 2);
    if (failed(status) || length == 0) return nullptr;
    CmapVariationSubtable* subtable = fontNew<CmapVariationSubtable>(cmap->allocator);
    if (!subtable) {
        setFirstError(status, kVariationNoMemory);
        return nullptr;
    }
    subtable->allocator = cmap->allocator;
    subtable->cmapStream = cmap->stream;
    if (!mapSubtable(cmap, status, record.offset, length, subtable->window, subtable->stream,
                     kVariationTooLong)) {
        fontDelete(cmap->allocator, subtable);
        return nullptr;
    }
    return subtable;
}

void cmapCloseVariationSubtable(CmapVariationSubtable* subtable) {
    if (!subtable) return;
    // Stream before window, for the same reason as in cmapCloseSubtable.
    fontReleaseStream(subtable->stream);
    subtable->cmapStream->releaseWindow(subtable->cmapStream, &subtable->window);
    fontDelete(subtable->allocator, subtable);
}

namespace {

// Whether `code` lies in one of the default table's ranges (start u24, additional u8).
bool inDefaultRanges(StreamReader in, uint32_t at, uint32_t code) {
    uint32_t count = in.u32(at);
    // `high` is exclusive here, unlike in lookupGroups, so an empty table ends at once and mid 0
    // needs no special case.
    uint32_t low = 0, high = count;
    while (low < high && in.ok()) {
        uint32_t mid = low + (high - low) / 2;
        uint32_t start = in.u24(at + 4 + 4 * mid);
        uint32_t additional = in.u8(at + 7 + 4 * mid);
        if (code < start) {
            high = mid;
        } else if (code > start + additional) {
            low = mid + 1;
        } else {
            // A failed read may have produced values that happen to match, so the hit counts only
            // while the reader is good.
            return in.ok();
        }
    }
    return false;
}

// The glyph of `code` in the non-default table (value u24, glyph u16), 0 when absent.
uint32_t nonDefaultGlyph(StreamReader in, uint32_t at, uint32_t code, bool& found) {
    uint32_t count = in.u32(at);
    uint32_t low = 0, high = count;
    found = false;
    while (low < high && in.ok()) {
        uint32_t mid = low + (high - low) / 2;
        // Entries take 5 bytes after the four-byte count: entry 2 has its value at at + 14 and its
        // glyph at at + 17.
        uint32_t value = in.u24(at + 4 + 5 * mid);
        if (code < value) {
            high = mid;
        } else if (code > value) {
            low = mid + 1;
        } else {
            uint32_t glyph = in.u16(at + 7 + 5 * mid);
            // `found` tells an entry that maps to glyph 0 from a code that is absent; the caller
            // reports the former.
            found = in.ok();
            return found ? glyph : 0;
        }
    }
    return 0;
}

}  // namespace

void cmapVariationLookup(const CmapVariationSubtable* subtable, const CmapSubtable* unicode,
                         FontStatus* status, uint32_t code, CmapVariationVisitor visit, void* context) {
    if (failed(status)) return;
    if (!subtable) {
        setFirstError(status, kVariationNoSubtable);
        return;
    }
    StreamReader in{subtable->stream, status};
    uint32_t count = in.u32(6);
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        // Selector records are 11 bytes long: a 24-bit selector and two 32-bit offsets from the
        // start of the subtable, where 0 means the table is not there. All are walked because a
        // code can occur under several selectors.
        uint32_t at = 10 + 11 * i;
        uint32_t selector = in.u24(at);
        uint32_t defaultAt = in.u32(at + 3), nonDefaultAt = in.u32(at + 7);
        if (!in.ok()) return;
        if (defaultAt && inDefaultRanges(in, defaultAt, code)) {
            // The default table lists only codes, so the glyph comes from the Unicode subtable;
            // with a null `unicode` it is reported as 0.
            if (!visit(context, selector, cmapLookup(unicode, status, code), true)) return;
        }
        // The non-default table is searched even after a default hit, so one selector can be
        // reported twice.
        bool found = false;
        uint32_t glyph = nonDefaultAt ? nonDefaultGlyph(in, nonDefaultAt, code, found) : 0;
        if (found && !visit(context, selector, glyph, false)) return;
    }
}

}  // namespace coreplayer
