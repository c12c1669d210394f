/*
 * Derives, for each record of a buffer, the properties that depend on neighbouring text: bidi
 * level, grapheme and word boundary bits, script code and resolved kerning. The steps run in a
 * fixed order, because scripts are assigned per grapheme cluster and need the atom bits, and
 * kerning compares the scripts of adjacent characters. Records hold levels and scripts, while the
 * parallel map holds boundary bits and kerning flags. Groups are analysed recursively as buffers
 * of their own, and count as a single non-character element in the buffer around them. Character
 * substitution is a separate pass that changes the codes all of this reads.
 */
#include "text/layout/TextAnalysis.h"

#include <algorithm>

#include "text/layout/BidiResolver.h"
#include "text/layout/TextBoundaries.h"
#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

// The index of the failing array is added to this, so the five allocations report sites 0x60 to
// 0x64.
constexpr uint32_t kAnalysisSiteBidiArrays = 0x60;
constexpr uint32_t kNoScript = 0xFFFFFFFF;

bool isCharacter(const GlyphRecord& record) {
    return record.kind() == kGlyphKindCharacter;
}

// A coarse range test that decides whether bidi resolution can be skipped. It covers the
// right-to-left blocks, the right-to-left mark and the embedding, override and isolate controls. A
// match that turns out to be harmless costs a full resolution but does not change the result.
bool needsBidi(uint32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Looks inside groups because `firstStrong` does too: Hebrew found only within a group can still
// make the surrounding paragraph right-to-left.
bool hasBidiCharacters(const GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t i = start; i < end; ++i) {
        const GlyphRecord& record = buffer->records[i];
        if (isCharacter(record) && needsBidi(record.code)) return true;
        if (GlyphBuffer* nested = groupBuffer(buffer, i))
            if (hasBidiCharacters(nested, 0, nested->count)) return true;
    }
    return false;
}

bool endsParagraph(const GlyphBuffer* buffer, int32_t i, int32_t end) {
    const GlyphRecord& record = buffer->records[i];
    if (!isCharacter(record)) return false;
    // The separators are U+000A, U+000D, U+001C, U+0085 and U+2029.
    if (record.code > 0x1C && record.code != 0x85 && record.code != 0x2029) return false;
    switch (record.code) {
        case 0x0A:
        case 0x1C:
        case 0x85:
        case 0x2029:
            return true;
        // A carriage return directly before a line feed does not end the paragraph; the line feed
        // does, which keeps the pair together. At the end of the range the return counts as a
        // separator itself.
        case 0x0D:
            return !(i + 1 < end && isCharacter(buffer->records[i + 1]) &&
                     buffer->records[i + 1].code == 0x0A);
        default:
            return false;
    }
}

// The first strong direction of a paragraph, skipping isolates and looking inside
// groups: 0 or 1, or -1 when there is none.
int32_t firstStrong(const GlyphBuffer* buffer, int32_t start, int32_t end, int32_t& isolates) {
    for (int32_t i = start; i < end; ++i) {
        const GlyphRecord& record = buffer->records[i];
        // The isolate count is passed by reference, so an isolate opened inside a group still
        // hides strong characters that follow the group.
        if (GlyphBuffer* nested = groupBuffer(buffer, i)) {
            int32_t found = firstStrong(nested, 0, nested->count, isolates);
            if (found >= 0) return found;
            continue;
        }
        if (!isCharacter(record)) continue;
        BidiClass cls = bidiClassOf(record.code);
        // With LRI, alef, PDI, "a", the count goes to 1, alef is skipped, the count returns to 0
        // and "a" answers 0. A PDI with no open isolate is ignored.
        if (cls == kBidiLRI || cls == kBidiRLI || cls == kBidiFSI) {
            ++isolates;
        } else if (cls == kBidiPDI) {
            if (isolates > 0) --isolates;
        } else if (isolates == 0) {
            if (cls == kBidiL) return 0;
            if (cls == kBidiR || cls == kBidiAL) return 1;
        }
    }
    return -1;
}

// `levels` is indexed from the paragraph's start, not the buffer's; null sets level 0 throughout.
void setLevels(GlyphBuffer* buffer, int32_t start, int32_t end, const uint8_t* levels) {
    for (int32_t i = start; i < end; ++i) buffer->records[i].setBidiLevel(levels ? levels[i - start] : 0);
}

// Resolves one non-empty paragraph in temporary arrays and copies the levels back to the records.
void resolveParagraph(GlyphBuffer* buffer, int32_t start, int32_t end) {
    int32_t n = end - start;
    FontAllocator* allocator = buffer->allocator;
    size_t sizes[5] = {sizeof(uint16_t) * n, sizeof(uint32_t) * n, sizeof(uint8_t) * n, sizeof(int32_t) * n,
                       sizeof(int32_t) * n};
    void* arrays[5] = {};
    for (int k = 0; k < 5; ++k) {
        arrays[k] = allocator->alloc(allocator, sizes[k]);
        // If the third allocation fails, `k` is 2: arrays 0 and 1 are freed, the error is recorded
        // and the paragraph falls back to level 0. The caller carries on with the next paragraph.
        if (!arrays[k]) {
            for (int m = 0; m < k; ++m) allocator->free(allocator, arrays[m]);
            setGlyphBufferError(buffer, fontErrorCode(kAnalysisSiteBidiArrays + k, kTextModuleGlyphBuffer,
                                                      kTextEngineNoMemory));
            setLevels(buffer, start, end, nullptr);
            return;
        }
    }
    auto* classes = static_cast<uint16_t*>(arrays[0]);
    auto* codes = static_cast<uint32_t*>(arrays[1]);
    for (int32_t i = 0; i < n; ++i) {
        const GlyphRecord& record = buffer->records[start + i];
        bool character = isCharacter(record);
        // Non-characters enter the algorithm as neutrals, so they take their direction from the
        // text around them.
        codes[i] = character ? record.code : 0;
        classes[i] = character ? bidiClassOf(record.code) : kBidiON;
    }
    uint32_t level = buffer->paragraphLevel;
    // A paragraph level above 1 means automatic: the first strong character decides, and a
    // paragraph without one becomes 0.
    if (level > 1) {
        int32_t isolates = 0;
        level = std::max(firstStrong(buffer, start, end, isolates), 0);
    }
    BidiParagraph paragraph{n,
                            classes,
                            codes,
                            static_cast<uint8_t*>(arrays[2]),
                            static_cast<int32_t*>(arrays[3]),
                            static_cast<int32_t*>(arrays[4])};
    resolveBidiParagraph(paragraph, level);
    setLevels(buffer, start, end, paragraph.levels);
    for (void* block : arrays) allocator->free(allocator, block);
}

void resolveLevels(GlyphBuffer* buffer, int32_t start, int32_t end) {
    // Left-to-right text without bidi characters needs no levels, so nothing is written. A
    // paragraph level of 1 can't take this shortcut, since even plain Latin letters are then
    // raised to level 2.
    if (buffer->paragraphLevel != 1 && !hasBidiCharacters(buffer, start, end)) return;
    for (int32_t i = start; i < end;) {
        int32_t paragraphEnd = i;
        while (paragraphEnd < end && !endsParagraph(buffer, paragraphEnd, end)) ++paragraphEnd;
        // The separator belongs to the paragraph it ends. The clamp covers a last paragraph
        // without one.
        paragraphEnd = std::min(paragraphEnd + 1, end);
        resolveParagraph(buffer, i, paragraphEnd);
        i = paragraphEnd;
    }
}

// Sets the atom bits at the grapheme boundaries of [start, end] and the word bits at its
// word boundaries, on words without them. The boundary cache was dropped when the bits
// were cleared, and nothing builds it again while they are marked: the words are written
// as they are.
void markBoundaries(GlyphBuffer* buffer, int32_t start, int32_t end) {
    const GlyphRecord* records = buffer->records;
    ClusterMapEntry* map = buffer->map;
    auto marking = [map](uint32_t bit) {
        return [map, bit](int32_t position) { map[position].word |= bit; };
    };
    for (uint32_t bit : {kMapAtomBoundary, kMapWordBoundary}) {
        // Both edges are boundaries whatever the text. `end` may equal the record count, so the
        // map needs one entry more than there are records.
        map[start].word |= bit;
        map[end].word |= bit;
    }
    // A character's class, or `otherwise` for another element.
    auto reading = [records](auto classOf, uint32_t otherwise) {
        return [records, classOf, otherwise](int32_t position) {
            const GlyphRecord& record = records[position];
            return isCharacter(record) ? uint32_t{classOf(record.code)} : otherwise;
        };
    };
    // Reading a non-character as a control forces a grapheme break on both sides of it, so it
    // never joins a neighbouring character's cluster.
    findGraphemeBoundaries(start, end,
                           reading([](uint32_t c) { return graphemeBreakClassOf(c); }, kGcbControl),
                           marking(kMapAtomBoundary));
    findWordBoundaries(start, end, reading([](uint32_t c) { return wordBreakClassOf(c); }, kWbOther),
                       marking(kMapWordBoundary));
}

// Gives whole clusters one script. Common and inherited characters take the script before them, or
// at the start the first definite one after them: in "(", "a", space, alef, the first three become
// Latin and alef Hebrew.
void assignScripts(GlyphBuffer* buffer, int32_t start, int32_t end) {
    uint32_t previous = kNoScript;
    int32_t pendingFrom = start;  // clusters before the first definite script
    for (int32_t i = start; i < end;) {
        // The cluster's end and the first definite script of its characters, in one pass.
        uint32_t script = kNoScript;
        int32_t next = i;
        // The body runs before the boundary test because the cluster's own first entry carries the
        // atom bit; testing first would leave `next` at `i` and the outer loop would not advance.
        do {
            const GlyphRecord& record = buffer->records[next];
            if (script == kNoScript && isCharacter(record)) {
                const uint32_t s = coreplayer::scriptOf(record.code);
                if (s != kScriptCommon && s != kScriptInherited) script = s;
            }
            ++next;
        } while (next < end && !(buffer->map[next].word & kMapAtomBoundary));
        if (script == kNoScript) script = previous;
        if (script != kNoScript) {
            // The first definite script has been found, so the clusters waiting before it are
            // filled in now.
            if (previous == kNoScript)
                for (int32_t k = pendingFrom; k < i; ++k) buffer->records[k].setScriptCode(script);
            for (int32_t k = i; k < next; ++k) buffer->records[k].setScriptCode(script);
            previous = script;
        }
        i = next;
    }
    // No character had a definite script, so the whole range falls back to Latin.
    if (previous == kNoScript)
        for (int32_t k = pendingFrom; k < end; ++k) buffer->records[k].setScriptCode(kScriptLatin);
}

bool isHanOrKana(uint32_t script) {
    return script == kScriptHan || script == kScriptHiragana || script == kScriptKanaMixed ||
           script == kScriptKatakana;
}

// Replaces the kerning field and keeps the other flags. `value` is shifted but not masked, so it
// must fit the field.
void setKerning(ClusterMapEntry& entry, uint32_t value) {
    entry.flags =
        static_cast<uint16_t>((entry.flags & ~kPositionKerningMask) | value << kPositionKerningShift);
}

// Automatic kerning is on after another character unless either is Han or kana.
void resolveKerning(GlyphBuffer* buffer, int32_t start, int32_t end) {
    bool havePrevious = false;
    for (int32_t i = start; i < end; ++i) {
        const GlyphRecord& record = buffer->records[i];
        ClusterMapEntry& entry = buffer->map[i];
        if (!isCharacter(record)) {
            if (positionKerning(entry) == 2) setKerning(entry, 0);
            havePrevious = false;
            continue;
        }
        // Value 2 is the automatic setting and becomes 0 or 1 here; other values are kept. In "A",
        // "V", a Han character, "B", all automatic, the results are 0, 1, 0, 0. `havePrevious` is
        // tested first, which keeps `i - 1` inside the range.
        if (positionKerning(entry) == 2)
            setKerning(entry, havePrevious && !isHanOrKana(record.scriptCode()) &&
                                  !isHanOrKana(buffer->records[i - 1].scriptCode()));
        havePrevious = true;
    }
}

}  // namespace

// Run this before `analyzeText`: levels, boundaries and scripts are derived from the codes and are
// not updated when a code is replaced here.
void prepareCharacters(GlyphBuffer* buffer, int32_t start, int32_t end, const CharacterSubstitution& hook) {
    if (!buffer || !hook.substitute) return;
    end = std::min(end, buffer->count);
    for (int32_t i = std::max(start, 0); i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        if (GlyphBuffer* nested = groupBuffer(buffer, i)) {
            prepareCharacters(nested, 0, nested->count, hook);
            continue;
        }
        // The hook works on a copy, so the record changes only when the hook returns true.
        uint32_t code = record.code;
        if (isCharacter(record) && record.face && hook.substitute(hook.context, record.face, &code))
            record.code = code;
    }
}

void analyzeText(GlyphBuffer* buffer, int32_t start, int32_t end) {
    if (!buffer) return;
    end = std::min(end, buffer->count);
    start = std::max(start, 0);
    if (start >= end) return;
    for (int32_t i = start; i < end; ++i)
        if (GlyphBuffer* nested = groupBuffer(buffer, i)) analyzeText(nested, 0, nested->count);
    resolveLevels(buffer, start, end);
    ClusterMapEntry* map = buffer->map;
    // Includes the entry at `end`, which is a boundary too. The marking step only sets bits, so
    // old ones must be cleared first.
    for (int32_t i = start; i <= end; ++i) map[i].word &= ~(kMapAtomBoundary | kMapWordBoundary);
    releaseBoundaryCache(buffer);
    markBoundaries(buffer, start, end);
    assignScripts(buffer, start, end);
    resolveKerning(buffer, start, end);
}

}  // namespace coreplayer
