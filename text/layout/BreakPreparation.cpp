/*
 * Walks a range of the glyph buffer twice, first for width classes and then for break classes,
 * descending into the nested buffers of groups. The line breaker then runs over the positions of
 * the outer range only and its answers go into the buffer's map. A position the map already has a
 * decision for keeps it, so marks set earlier win over the algorithm.
 */
#include "text/layout/BreakPreparation.h"

#include <algorithm>

#include "text/layout/LineBreaker.h"
#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

// Rotations are quarter turns added modulo 4 on the way down, and the justifier is told only
// whether the sum is odd: a character turned by 1 in a group turned by 2 gives 3, so 1; turned by
// 3 in a group turned by 1 gives 0.
void assignWidthClasses(GlyphBuffer* buffer, int32_t start, int32_t end, const LineJustifier* justifier,
                        uint32_t rotation) {
    auto widthClass = justifier->operations->widthClass;
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        if (record.kind() == kGlyphKindCharacter) {
            record.setWidthClass(
                widthClass ? widthClass(justifier, record.code, rotationSum(rotation, record.rotation()) & 1)
                           : kDefaultWidthClass);
        } else if (GlyphBuffer* nested = groupBuffer(buffer, i)) {
            assignWidthClasses(nested, 0, nested->count, justifier, rotationSum(rotation, record.rotation()));
        }
    }
}

void assignBreakClasses(GlyphBuffer* buffer, int32_t start, int32_t end, const LineJustifier* justifier) {
    for (int32_t i = start; i < end;) {
        GlyphRecord& record = buffer->records[i];
        if (record.kind() == kGlyphKindCharacter) {
            int32_t run = i;
            while (run < end && buffer->records[run].kind() == kGlyphKindCharacter) ++run;
            // Neighbouring characters go to the justifier as one run, up to the next element of
            // another kind.
            justifier->operations->assignClasses(justifier, buffer, i, run);
            i = run;
            continue;
        }
        if (GlyphBuffer* nested = groupBuffer(buffer, i)) {
            assignBreakClasses(nested, 0, nested->count, justifier);
            record.setBreakClass(kJustifyClassGroup);
        } else {
            record.setBreakClass(record.kind() == kGlyphKindGraphic ? kJustifyClassGraphic
                                                                    : kJustifyClassOther);
        }
        ++i;
    }
}

// The class of a position for breaking: the justifier's own classes when it has them,
// the character's otherwise; a group is one ideograph, another element a contingent
// break, and a soft hyphen a break after.
uint32_t breakClassAt(const GlyphBuffer* buffer, const LineJustifier* justifier,
                      uint32_t (*breakClassOverride)(const LineJustifier*, uint32_t), int32_t position) {
    const GlyphRecord& record = buffer->records[position];
    if (record.kind() == kGlyphKindGroup) return kLbID;
    if (record.kind() != kGlyphKindCharacter) return kLbCB;
    // Tested before the override, which therefore never sees a soft hyphen.
    if (record.code == 0xAD) return kLbBA;
    if (breakClassOverride) return breakClassOverride(justifier, record.code);
    return lineBreakClassOf(record.code);
}

void setBreakValue(ClusterMapEntry& entry, uint32_t value) {
    // Replaces the break bits alone; the entry's other flags survive.
    entry.flags = static_cast<uint16_t>((entry.flags & ~kPositionBreakMask) | value << kPositionBreakShift);
}

void recordBreakValue(ClusterMapEntry& entry, uint32_t kind) {
    if (mapBreakValue(entry) == kBreakUndecided)
        setBreakValue(entry, kind == kLineBreakOpportunity ? kBreakAllowed : kBreakMandatory);
}

}  // namespace

void prepareBreaks(GlyphBuffer* buffer, int32_t start, int32_t end, const LineJustifier* justifier) {
    if (!buffer || !justifier || buffer->error) return;
    end = std::min(end, buffer->count);
    start = std::max(start, 0);
    if (start >= end) return;
    assignWidthClasses(buffer, start, end, justifier, 0);
    assignBreakClasses(buffer, start, end, justifier);
    const auto breakClassOverride = justifier->operations->breakClassOverride;
    findLineBreaks(
        start, end,
        [&](int32_t position) { return breakClassAt(buffer, justifier, breakClassOverride, position); },
        [map = buffer->map](int32_t position, uint32_t kind) { recordBreakValue(map[position], kind); });
    // Runs after the breaker, because an earlier "none" would count as a decision and block its
    // answer.
    for (int32_t i = start; i < end; ++i)
        if (mapBreakValue(buffer->map[i]) == kBreakUndecided) setBreakValue(buffer->map[i], kBreakNone);
    // Written whatever the entry held before. When the range reaches the buffer's end this is
    // map[count], so the map needs one entry more than there are records.
    setBreakValue(buffer->map[end], kBreakMandatory);
}

}  // namespace coreplayer
