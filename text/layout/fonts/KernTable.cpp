/*
 * Walks the subtable headers of a kern table once when it is opened, then answers pair lookups
 * from what that walk recorded. Only formats, offsets and the last pair index are kept; pairs and
 * class values are read from the stream again at each lookup, so the stream must outlive the
 * opened table. A lookup adds up what the enabled subtables give for the pair. Read errors travel
 * through the status, where a failed read answers 0, so a 0 counts as data only while the status
 * is clear.
 */
#include "text/layout/fonts/KernTable.h"

namespace coreplayer {

namespace {

constexpr uint32_t kKernVersion = fontErrorCode(0x4B, kModuleKern, kFontMalformed);
constexpr uint32_t kKernNoMemory = fontErrorCode(0x5B, kModuleKern, kFontNoMemory);
constexpr uint32_t kKernSubtablesNoMemory = fontErrorCode(0x63, kModuleKern, kFontNoMemory);

// The enabled subtable's data offset and last pair, by format; other formats disabled.
void enable(KernSubtable& subtable, StreamReader in, uint32_t dataOffset) {
    if (subtable.format == 0) {
        // The 8 bytes passed over are the pair count and three search hints, which the lookup does
        // not use.
        subtable.dataOffset = dataOffset + 8;
        // A count of 0 gives −1, so the search loop never runs for an empty subtable.
        subtable.lastPair = static_cast<int32_t>(in.u16(dataOffset)) - 1;
    } else if (subtable.format == 2) {
        subtable.dataOffset = dataOffset;
        subtable.lastPair = -1;
    }
}

int32_t format0Value(StreamReader in, const KernSubtable& subtable, uint32_t key) {
    int32_t low = 0, high = subtable.lastPair;
    while (low <= high && in.ok()) {
        int32_t mid = low + (high - low) / 2;
        // A record is 6 bytes: the left and right glyph ids, then the signed value. Read as one
        // big-endian number the two ids form the sort key, so left 5 and right 9 compare as
        // 0x00050009.
        uint32_t at = subtable.dataOffset + 6 * static_cast<uint32_t>(mid);
        uint32_t pair = in.u32(at);
        if (pair == key) return in.s16(at + 4);
        if (pair < key)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return 0;
}

// A glyph's class value, or false when the glyph lies outside the class table.
bool classValue(StreamReader in, uint32_t classTable, uint32_t glyph, uint32_t& value) {
    uint32_t first = in.u16(classTable), count = in.u16(classTable + 2);
    // Testing `glyph < first` before subtracting keeps the unsigned difference from wrapping.
    if (!in.ok() || glyph < first || glyph - first >= count) return false;
    value = in.u16(classTable + 4 + 2 * (glyph - first));
    return in.ok();
}

int32_t format2Value(StreamReader in, const KernSubtable& subtable, uint32_t left, uint32_t right) {
    uint32_t header = subtable.headerOffset;
    uint32_t leftClasses = header + in.u16(subtable.dataOffset + 2);
    uint32_t rightClasses = header + in.u16(subtable.dataOffset + 4);
    uint32_t leftValue = 0, rightValue = 0;
    if (!classValue(in, leftClasses, left, leftValue) || !classValue(in, rightClasses, right, rightValue))
        return 0;
    // Class values are byte offsets already, the left one counted from the subtable header, so no
    // row width is multiplied in. With the header at 100, a left value of 24 and a right value of
    // 4, the kerning is read at 128.
    return in.s16(header + leftValue + rightValue);
}

}  // namespace

KernTable* kernOpen(FontAllocator* allocator, FontStatus* status, FontStream* kernStream) {
    if (failed(status) || !kernStream) return nullptr;
    StreamReader in{kernStream, status};
    // One 32-bit read tells the layouts apart: 0x00000003 is the older one with 3 subtables,
    // 0x00010000 the newer one.
    uint32_t version = in.u32(0);
    if (!in.ok()) return nullptr;
    bool newer = version == 0x00010000;
    if (version > 0x00010000) {
        setFirstError(status, kKernVersion);
        return nullptr;
    }
    uint32_t count = newer ? in.u32(4) : version;  // older: version u16 0, then nTables
    if (count == 0 || !in.ok()) return nullptr;
    // Each header takes at least 6 bytes; a count beyond what the table can hold is cut
    // so that a hostile count cannot ask for a huge array.
    uint32_t most = kernStream->length(kernStream) / 6 + 1;
    if (count > most) count = most;
    KernTable* kern = fontNew<KernTable>(allocator);
    if (!kern) {
        setFirstError(status, kKernNoMemory);
        return nullptr;
    }
    // Set before the next allocation, because `kernClose` frees through it if that fails.
    kern->allocator = allocator;
    kern->stream = kernStream;
    kern->subtables = static_cast<KernSubtable*>(allocator->alloc(allocator, sizeof(KernSubtable) * count));
    if (!kern->subtables) {
        setFirstError(status, kKernSubtablesNoMemory);
        kernClose(kern);
        return nullptr;
    }
    kern->subtableCount = count;
    uint32_t header = newer ? 8 : 4;
    bool anyEnabled = false;
    for (uint32_t i = 0; i < count; ++i) {
        KernSubtable& subtable = kern->subtables[i];
        // The array comes as raw memory, so each entry gets its defaults, disabled included,
        // before anything reads it.
        subtable = KernSubtable{};
        subtable.headerOffset = header;
        uint32_t length;
        if (newer) {
            length = in.u32(header);
            uint32_t coverage = in.u16(header + 4), tupleIndex = in.u16(header + 6);
            subtable.format = coverage & 0xFF;
            // Vertical, cross-stream and variation subtables stay disabled.
            if (in.ok() && !(coverage & 0xC000) && tupleIndex == 0) enable(subtable, in, header + 8);
        } else {
            length = in.u16(header + 2);
            uint32_t coverage = in.u16(header + 4);
            subtable.format = coverage >> 8;
            // The low three bits must say horizontal, not minimum values, not cross-stream:
            // coverage 0x0201 enables a format 2 subtable, 0x0003 nothing.
            if (in.ok() && (coverage & 7) == 1) enable(subtable, in, header + 6);
        }
        // Entries after this one are still unset; the status check below drops the whole table, so
        // no lookup meets them.
        if (!in.ok()) break;
        anyEnabled |= subtable.dataOffset != 0;
        header += length;
    }
    if (failed(status) || !anyEnabled) {
        kernClose(kern);
        return nullptr;
    }
    return kern;
}

// Leaves the stream open, since the table only borrows it.
void kernClose(KernTable* kern) {
    if (!kern) return;
    if (kern->subtables) kern->allocator->free(kern->allocator, kern->subtables);
    fontDelete(kern->allocator, kern);
}

int32_t kernLookup(FontStatus* status, const KernTable* kern, uint32_t left, uint32_t right) {
    if (!kern || failed(status)) return 0;
    StreamReader in{kern->stream, status};
    int32_t sum = 0;
    for (uint32_t i = 0; i < kern->subtableCount && in.ok(); ++i) {
        const KernSubtable& subtable = kern->subtables[i];
        if (subtable.dataOffset == 0) continue;
        if (subtable.format == 0)
            sum += format0Value(in, subtable, (left & 0xFFFF) << 16 | (right & 0xFFFF));
        else if (subtable.format == 2)
            sum += format2Value(in, subtable, left, right);
    }
    // An error in a later subtable discards the sum gathered so far.
    return in.ok() ? sum : 0;
}

}  // namespace coreplayer
