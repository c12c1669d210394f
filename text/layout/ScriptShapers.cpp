#include "text/layout/ScriptShapers.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/layout/ShapingDriver.h"
#include "text/layout/UnicodeProperties.h"
#include "text/layout/fonts/FontStream.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

constexpr uint32_t kZeroWidthNonJoiner = 0x200C, kZeroWidthJoiner = 0x200D;

bool isLineEnd(uint32_t code) {
    return code == 0x09 || code == 0x0A || code == 0x0D || code == 0x2028 || code == 0x2029 || code == 0x85;
}

bool isCharacterElement(const GlyphBuffer* buffer, int32_t index) {
    return buffer->records[index].kind() == kGlyphKindCharacter;
}

void setLigatureLevels(GlyphBuffer* buffer, int32_t index, uint16_t levels) {
    ClusterMapEntry& entry = buffer->map[index];
    entry.flags =
        static_cast<uint16_t>((entry.flags & ~kPositionLigatureMask) | (levels & kPositionLigatureMask));
}

void markIgnorablesInvisible(GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t i = start; i < end; ++i)
        if (isCharacterElement(buffer, i) && isDefaultIgnorable(buffer->records[i].code))
            buffer->records[i].flags |= kFlagInvisible;
}

uint32_t runScriptTag(const GlyphBuffer* buffer, int32_t start) {
    return scriptTagFor(buffer->records[start].scriptCode());
}

int32_t defaultSubstitute(GlyphBuffer* buffer, int32_t start, int32_t end) {
    return handleControls(buffer, start, end, kPositionLigatureMask, 0);
}

int32_t defaultPosition(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t flag) {
    return applyOpenTypeFeatures(buffer, start, end, flag, runScriptTag(buffer, start), nullptr, 0, nullptr,
                                 0);
}

int32_t hebrewSubstitute(GlyphBuffer* buffer, int32_t start, int32_t end) {
    markIgnorablesInvisible(buffer, start, end);
    return defaultSubstitute(buffer, start, end);
}

// Arabic: each letter's joining form from its own joining type and that of the
// previous letter, marks (transparent) skipped.
int32_t arabicSubstitute(GlyphBuffer* buffer, int32_t start, int32_t end) {
    int32_t previous = -1;
    JoiningType previousType = kJoiningNone;
    bool previousJoined = false;
    for (int32_t i = start; i <= end; ++i) {
        JoiningType type =
            i < end && isCharacterElement(buffer, i) ? joiningTypeOf(buffer->records[i].code) : kJoiningNone;
        if (type == kJoiningTransparent) {
            buffer->records[i].setShapingClass(kArabicTransparent);
            continue;
        }
        bool joins =
            previous >= 0 && (type == kJoiningDual || type == kJoiningCausing || type == kJoiningRight) &&
            (previousType == kJoiningDual || previousType == kJoiningCausing || previousType == kJoiningLeft);
        if (previous >= 0) {
            uint32_t form = joins ? (previousJoined ? kArabicMedial : kArabicInitial)
                                  : (previousJoined ? kArabicFinal : kArabicIsolated);
            buffer->records[previous].setShapingClass(form);
        }
        previous = i;
        previousType = type;
        previousJoined = joins;
    }
    markIgnorablesInvisible(buffer, start, end);
    return handleControls(buffer, start, end, 0, 0);
}

constexpr FeatureEntry shaperEntry(char a, char b, char c, char d, FeaturePredicate predicate = nullptr,
                                   uint8_t required = 0) {
    return {fontTag(a, b, c, d), predicate, required, kFeatureAlwaysPresent, 0};
}

const FeatureEntry kArabicGsub[] = {
    shaperEntry('i', 'n', 'i', 't', &everyShapingClass, kArabicInitial),
    shaperEntry('m', 'e', 'd', 'i', &everyShapingClass, kArabicMedial),
    shaperEntry('f', 'i', 'n', 'a', &everyShapingClass, kArabicFinal),
    shaperEntry('i', 's', 'o', 'l', &everyShapingClass, kArabicIsolated),
    shaperEntry('c', 'a', 'l', 't'),
    shaperEntry('c', 's', 'w', 'h'),
    shaperEntry('m', 's', 'e', 't'),
};
const FeatureEntry kArabicGpos[] = {shaperEntry('c', 'u', 'r', 's')};

int32_t arabicPosition(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t flag) {
    return applyOpenTypeFeatures(buffer, start, end, flag, runScriptTag(buffer, start), kArabicGsub,
                                 std::size(kArabicGsub), kArabicGpos, std::size(kArabicGpos));
}

// Thai and Lao.
bool isThaiTone(uint32_t code) {
    return (code >= 0x0E48 && code <= 0x0E4B) || (code >= 0x0EC8 && code <= 0x0ECB);
}

int32_t thaiSubstitute(GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t i = start; i < end && !failed(&buffer->error); ++i) {
        uint32_t code = buffer->records[i].code;
        if (!isCharacterElement(buffer, i) || (code != 0x0E33 && code != 0x0EB3)) continue;
        const uint32_t parts[2] = {code == 0x0E33 ? 0x0E4Du : 0x0ECDu, code == 0x0E33 ? 0x0E32u : 0x0EB2u};
        int32_t before = buffer->count;
        replaceWithGlyphs(buffer, i, parts, 2);
        if (buffer->count == before) break;
        ++end;
        int32_t to = i;
        while (to > start && isCharacterElement(buffer, to - 1) && isThaiTone(buffer->records[to - 1].code))
            --to;
        if (to < i) moveGlyphs(buffer, i, 1, to);
        ++i;
    }
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        if (isCharacterElement(buffer, i))
            record.setShapingClass(record.code >= 0x0E01 && record.code <= 0x0E4F ? record.code - 0x0E00 : 0);
    }
    return defaultSubstitute(buffer, start, end);
}

// Presentation forms of faces without GSUB, in the private-use area that such faces
// share: upper vowels and tone marks moved left after an ascender consonant, tone
// marks lowered where no upper vowel carries them, and the shortened consonants and
// lowered vowels used before and after a descender.
struct ThaiForm {
    uint16_t code, form;
};
constexpr ThaiForm kThaiShiftedLeft[] = {
    {0x0E31, 0xF710}, {0x0E34, 0xF701}, {0x0E35, 0xF702}, {0x0E36, 0xF703},
    {0x0E37, 0xF704}, {0x0E47, 0xF712}, {0x0E48, 0xF713}, {0x0E49, 0xF714},
    {0x0E4A, 0xF715}, {0x0E4B, 0xF716}, {0x0E4C, 0xF717}, {0x0E4D, 0xF711},
};
constexpr ThaiForm kThaiLoweredTones[] = {
    {0x0E48, 0xF70A}, {0x0E49, 0xF70B}, {0x0E4A, 0xF70C}, {0x0E4B, 0xF70D}, {0x0E4C, 0xF70E},
};
constexpr ThaiForm kThaiDescenderForms[] = {
    {0x0E0D, 0xF70F}, {0x0E10, 0xF700}, {0x0E38, 0xF718}, {0x0E39, 0xF719}, {0x0E3A, 0xF71A},
};

template <size_t N>
uint32_t thaiForm(const ThaiForm (&table)[N], uint32_t code) {
    for (const ThaiForm& entry : table)
        if (entry.code == code) return entry.form;
    return 0;
}

bool isThaiUpper(uint32_t code) {
    return code == 0x0E31 || (code >= 0x0E34 && code <= 0x0E37) || code == 0x0E47 || code == 0x0E4D;
}

void thaiFallbackForms(GlyphBuffer* buffer, int32_t start, int32_t end) {
    const auto* face = static_cast<const SfntFont*>(buffer->records[start].face);
    if (!face) return;
    uint32_t base = 0;
    bool upperSeen = false;
    int32_t baseIndex = -1;
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        uint32_t shaping = record.shapingClass();
        uint32_t code = shaping ? 0x0E00 + shaping : 0;
        uint32_t form = 0;
        if (code >= 0x0E01 && code <= 0x0E2E) {
            base = code;
            baseIndex = i;
            upperSeen = false;
            continue;
        }
        bool ascender = base == 0x0E1B || base == 0x0E1D || base == 0x0E1F;
        if (isThaiUpper(code) || (code >= 0x0E48 && code <= 0x0E4C)) {
            bool tone = code >= 0x0E48 && code <= 0x0E4C;
            if (ascender)
                form = thaiForm(kThaiShiftedLeft, code);
            else if (tone && !upperSeen)
                form = thaiForm(kThaiLoweredTones, code);
            upperSeen = upperSeen || !tone;
        } else if (code >= 0x0E38 && code <= 0x0E3A) {
            if (base == 0x0E0E || base == 0x0E0F) form = thaiForm(kThaiDescenderForms, code);
            if ((base == 0x0E0D || base == 0x0E10) && baseIndex >= 0) {
                uint32_t shortened = glyphForChar(&buffer->error, face, thaiForm(kThaiDescenderForms, base));
                if (shortened) buffer->records[baseIndex].code = shortened;
            }
        }
        if (!form) continue;
        uint32_t glyph = glyphForChar(&buffer->error, face, form);
        if (glyph) record.code = glyph;
    }
}

int32_t thaiPosition(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t flag) {
    const auto* face = static_cast<const SfntFont*>(buffer->records[start].face);
    if (face && !hasGsub(face)) thaiFallbackForms(buffer, start, end);
    return defaultPosition(buffer, start, end, flag);
}

// Tibetan: the compound vowels become their parts.
struct TibetanDecomposition {
    uint16_t code;
    uint16_t parts[3];
};
constexpr TibetanDecomposition kTibetanDecompositions[] = {
    {0x0F73, {0x0F71, 0x0F72, 0}},      {0x0F75, {0x0F71, 0x0F74, 0}}, {0x0F76, {0x0FB2, 0x0F80, 0}},
    {0x0F77, {0x0FB2, 0x0F71, 0x0F80}}, {0x0F78, {0x0FB3, 0x0F80, 0}}, {0x0F79, {0x0FB3, 0x0F71, 0x0F80}},
    {0x0F81, {0x0F71, 0x0F80, 0}},
};

int32_t tibetanSubstitute(GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t i = start; i < end && !failed(&buffer->error); ++i) {
        if (!isCharacterElement(buffer, i)) continue;
        uint32_t code = buffer->records[i].code;
        const TibetanDecomposition* decomposition = nullptr;
        for (const TibetanDecomposition& entry : kTibetanDecompositions)
            if (entry.code == code) decomposition = &entry;
        if (decomposition) {
            uint32_t parts[3];
            int32_t n = 0;
            for (uint16_t part : decomposition->parts)
                if (part) parts[n++] = part;
            int32_t before = buffer->count;
            replaceWithGlyphs(buffer, i, parts, n);
            if (buffer->count == before) break;
            end += n - 1;
            i += n - 1;
            continue;
        }
        bool control = code < 0x20 && !isLineEnd(code);
        bool repeatedLineEnd = isLineEnd(code) && i > start && isLineEnd(buffer->records[i - 1].code) &&
                               !(buffer->map[i].word & kMapAtomBoundary);
        if (control || isDefaultIgnorable(code) || repeatedLineEnd) {
            if (buffer->count <= 1) continue;
            deleteGlyph(buffer, i--);
            --end;
        }
    }
    return handleControls(buffer, start, end, 0, 0);
}

const FeatureEntry kTibetanGsub[] = {shaperEntry('a', 'b', 'v', 's'), shaperEntry('b', 'l', 'w', 's')};
const FeatureEntry kTibetanGpos[] = {shaperEntry('a', 'b', 'v', 'm'), shaperEntry('b', 'l', 'w', 'm')};

int32_t tibetanPosition(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t flag) {
    return applyOpenTypeFeatures(buffer, start, end, flag, runScriptTag(buffer, start), kTibetanGsub,
                                 std::size(kTibetanGsub), kTibetanGpos, std::size(kTibetanGpos));
}

constexpr ScriptShaper kDefaultShaper{&defaultSubstitute, &defaultPosition};
constexpr ScriptShaper kHebrewShaper{&hebrewSubstitute, &defaultPosition};
constexpr ScriptShaper kArabicShaper{&arabicSubstitute, &arabicPosition};
constexpr ScriptShaper kThaiShaper{&thaiSubstitute, &thaiPosition};
constexpr ScriptShaper kTibetanShaper{&tibetanSubstitute, &tibetanPosition};

}  // namespace

const ScriptShaper& shaperForScript(uint32_t scriptCode) {
    switch (scriptCode) {
        case kScriptArabic:
            return kArabicShaper;
        case kScriptHebrew:
            return kHebrewShaper;
        case 34:
        case kScriptThai:
            return kThaiShaper;
        case 61:
            return kTibetanShaper;
        default:
            return kDefaultShaper;
    }
}

int32_t handleControls(GlyphBuffer* buffer, int32_t start, int32_t end, uint16_t afterJoiner,
                       uint16_t afterNonJoiner) {
    if (!buffer || failed(&buffer->error)) return end;
    end = std::min(end, buffer->count);
    // Line ends: the whole cluster becomes spaces, visible only once.
    for (int32_t c = std::max(start, 0); c < end;) {
        int32_t next = std::max(nextClusterStart(buffer, c, end), c + 1);
        bool lineEnd = false;
        for (int32_t k = c; k < next; ++k)
            lineEnd = lineEnd || (isCharacterElement(buffer, k) && isLineEnd(buffer->records[k].code));
        for (int32_t k = c; lineEnd && k < next; ++k) {
            if (!isCharacterElement(buffer, k)) continue;
            buffer->records[k].code = 0x20;
            if (k > c) buffer->records[k].flags |= kFlagInvisible;
        }
        c = next;
    }
    for (int32_t i = std::max(start, 0); i < end && !failed(&buffer->error); ++i) {
        GlyphRecord& record = buffer->records[i];
        if (!isCharacterElement(buffer, i)) continue;
        uint32_t code = record.code;
        if (code < 0x20 || isDefaultIgnorable(code)) {
            record.flags |= kFlagMergedIgnorable | kFlagInvisible;
            bool merge = i > start && buffer->records[i - 1].isText() &&
                         buffer->records[i - 1].bidiLevel() == record.bidiLevel() &&
                         mapBreakValue(buffer->map[i]) == kBreakNone;
            if (merge) {
                int32_t before = buffer->count;
                ligateRange(buffer, i - 1, i + 1, buffer->records[i - 1].code);
                if (buffer->count == before) break;
                --end;
                --i;
                if (i + 1 < end && code == kZeroWidthJoiner) setLigatureLevels(buffer, i + 1, afterJoiner);
                if (i + 1 < end && code == kZeroWidthNonJoiner)
                    setLigatureLevels(buffer, i + 1, afterNonJoiner);
            } else {
                record.code = 0x20;
            }
            continue;
        }
        if (record.bidiLevel() & 1) record.code = bidiMirrorOf(code);
    }
    return end;
}

}  // namespace coreplayer
