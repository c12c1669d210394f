/*
 * Shapes runs of text script by script, in two steps, and picks the pair of functions by script
 * code. The first step works on character codes: it splits, reorders and removes elements, stores
 * shaping classes on them and passes the run through `handleControls`. The second step works on
 * glyphs and applies the font's features; its predicates read the stored classes, because the
 * characters are gone by then. Both steps edit the shared buffer in place and answer the run's new
 * end, which replaces the old one from there on. A removed joiner leaves its trace in the ligature
 * levels of the position after it.
 */
#include "text/layout/ScriptShapers.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/layout/ShapingDriver.h"
#include "text/layout/UnicodeProperties.h"
#include "text/layout/fonts/FontStream.h"
#include "text/layout/fonts/OpenTypeLayout.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

constexpr uint32_t kZeroWidthNonJoiner = 0x200C, kZeroWidthJoiner = 0x200D;

// Tab counts as a line end here, so `handleControls` turns it into a space instead of merging it
// away as a control.
bool isLineEnd(uint32_t code) {
    return code == 0x09 || code == 0x0A || code == 0x0D || code == 0x2028 || code == 0x2029 || code == 0x85;
}

bool isCharacterElement(const GlyphBuffer* buffer, int32_t index) {
    return buffer->records[index].kind() == kGlyphKindCharacter;
}

// Replaces only the bits under the mask; the other flags of the position stay as they were.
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

// The script of the first element stands for the whole run, so `start` must be a valid index and
// the run must hold one script.
uint32_t runScriptTag(const GlyphBuffer* buffer, int32_t start) {
    return scriptTagFor(buffer->records[start].scriptCode());
}

// A merged joiner sets all ligature level bits of the next position, a merged non-joiner clears
// them.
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
    // The extra round at `end` reads no record: it acts as a letter that does not join, so that
    // the last real letter gets its form too.
    for (int32_t i = start; i <= end; ++i) {
        JoiningType type =
            i < end && isCharacterElement(buffer, i) ? joiningTypeOf(buffer->records[i].code) : kJoiningNone;
        if (type == kJoiningTransparent) {
            buffer->records[i].setShapingClass(kArabicTransparent);
            continue;
        }
        // Tells whether the previous letter connects to this one; both sides have to allow it.
        // `previousJoined` holds the same answer for the pair before.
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

// `required` is handed to the predicate as its last argument, so one predicate can serve several
// features with different values.
constexpr FeatureEntry shaperEntry(char a, char b, char c, char d, FeaturePredicate predicate = nullptr,
                                   uint8_t required = 0) {
    return {fontTag(a, b, c, d), predicate, required, kFeatureAlwaysPresent, 0};
}

// The four form features depend on the classes that `arabicSubstitute` stored; the entries after
// them have no predicate.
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

// Splits the vowel am into a ring and the vowel aa, then moves the ring left past the tone marks,
// so that it sits below them. U+0E19 U+0E49 U+0E33 becomes U+0E19 U+0E4D U+0E49 U+0E32. Lao goes
// the same way with its own codes.
int32_t thaiSubstitute(GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t i = start; i < end && !failed(&buffer->error); ++i) {
        uint32_t code = buffer->records[i].code;
        if (!isCharacterElement(buffer, i) || (code != 0x0E33 && code != 0x0EB3)) continue;
        const uint32_t parts[2] = {code == 0x0E33 ? 0x0E4Du : 0x0ECDu, code == 0x0E33 ? 0x0E32u : 0x0EB2u};
        int32_t before = buffer->count;
        replaceWithGlyphs(buffer, i, parts, 2);
        // An unchanged count means the replacement was not made, so `end` must not grow.
        if (buffer->count == before) break;
        ++end;
        int32_t to = i;
        while (to > start && isCharacterElement(buffer, to - 1) && isThaiTone(buffer->records[to - 1].code))
            --to;
        if (to < i) moveGlyphs(buffer, i, 1, to);
        // Steps over the aa part; the ring now lies at `to`, at or before `i`.
        ++i;
    }
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        // Keeps the character as its offset from U+0E00, for example 0x49 for U+0E49, because
        // `thaiFallbackForms` needs it once `code` holds a glyph. Lao and all other characters get
        // 0 and are left alone there.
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

// Answers 0 when the table has no form for the code, which the caller takes as "keep the glyph".
template <size_t N>
uint32_t thaiForm(const ThaiForm (&table)[N], uint32_t code) {
    for (const ThaiForm& entry : table)
        if (entry.code == code) return entry.form;
    return 0;
}

bool isThaiUpper(uint32_t code) {
    return code == 0x0E31 || (code >= 0x0E34 && code <= 0x0E37) || code == 0x0E47 || code == 0x0E4D;
}

// Walks the run with the last consonant as state and swaps glyphs by the rules above. After U+0E01
// the tone U+0E48 takes the lowered U+F70A; with the vowel U+0E34 between them it keeps its normal
// glyph; directly after the ascender U+0E1B it takes the left-shifted U+F713. The face of the
// first element is used for the whole run.
void thaiFallbackForms(GlyphBuffer* buffer, int32_t start, int32_t end) {
    const auto* face = static_cast<const SfntFont*>(buffer->records[start].face);
    if (!face) return;
    uint32_t base = 0;
    bool upperSeen = false;
    int32_t baseIndex = -1;
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        uint32_t shaping = record.shapingClass();
        // Rebuilds the character from the class that `thaiSubstitute` stored; class 0 gives code
        // 0, which matches no rule below.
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
            // Tone marks do not count as upper vowels, and vowels below the base never get here,
            // so a tone after a lower vowel is still lowered.
            upperSeen = upperSeen || !tone;
        } else if (code >= 0x0E38 && code <= 0x0E3A) {
            if (base == 0x0E0E || base == 0x0E0F) form = thaiForm(kThaiDescenderForms, code);
            // Here the consonant changes, not the vowel: its own glyph, already passed, is
            // replaced by the form without the descender.
            if ((base == 0x0E0D || base == 0x0E10) && baseIndex >= 0) {
                uint32_t shortened = glyphForChar(&buffer->error, face, thaiForm(kThaiDescenderForms, base));
                if (shortened) buffer->records[baseIndex].code = shortened;
            }
        }
        if (!form) continue;
        uint32_t glyph = glyphForChar(&buffer->error, face, form);
        // Glyph 0 means that the face lacks the presentation form; the ordinary glyph then stays.
        if (glyph) record.code = glyph;
    }
}

// A face with a GSUB table is left to its own features, so the private-use forms are never mixed
// with them.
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
// Unused third parts are 0 and are dropped when the parts are copied. No part is itself a key of
// this table, so one pass is enough.
constexpr TibetanDecomposition kTibetanDecompositions[] = {
    {0x0F73, {0x0F71, 0x0F72, 0}},      {0x0F75, {0x0F71, 0x0F74, 0}}, {0x0F76, {0x0FB2, 0x0F80, 0}},
    {0x0F77, {0x0FB2, 0x0F71, 0x0F80}}, {0x0F78, {0x0FB3, 0x0F80, 0}}, {0x0F79, {0x0FB3, 0x0F71, 0x0F80}},
    {0x0F81, {0x0F71, 0x0F80, 0}},
};

// Splits compound vowels and deletes controls, ignorable characters and repeated line ends before
// the common handling. U+0F77 gives three parts, so `end` and `i` both move on by 2 and the loop
// continues behind them.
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
        // Only a line end that directly follows another one, without an atom boundary between
        // them, is dropped; so the second half of a CR LF pair goes and separate line breaks stay.
        bool repeatedLineEnd = isLineEnd(code) && i > start && isLineEnd(buffer->records[i - 1].code) &&
                               !(buffer->map[i].word & kMapAtomBoundary);
        if (control || isDefaultIgnorable(code) || repeatedLineEnd) {
            // The last element of the buffer is never deleted; `handleControls` deals with it
            // instead.
            if (buffer->count <= 1) continue;
            // The next element slides into this slot, so the index steps back to look at it.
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

// Indic scripts. The shaping class of every element of a syllable is its category
// byte; a consonant's split-vowel bit (bit 3, unused for consonants) marks the reph
// moved behind its base. The ligature levels of the positions are joiner states.
constexpr uint32_t kIndicOther = 0, kIndicConsonant = 1, kIndicHalant = 2, kIndicVowelSign = 4,
                   kIndicNukta = 5, kIndicSign = 6;
// These bits sit above the three bits of the kind, so one category byte can carry a kind and
// several forms at once.
constexpr uint32_t kIndicRephForm = 0x10, kIndicBelowForm = 0x20, kIndicPostForm = 0x40;
constexpr uint32_t kIndicRephPlaced = 0x08;
// A state describes what was written just before its position: for consonant, halant, ZWJ,
// consonant, the second consonant holds `kJoinerAfterZwj` once the joiner is deleted.
constexpr uint16_t kJoinerNormal = 3, kJoinerAfterZwj = 1, kJoinerAfterZwnj = 0;

uint32_t indicKind(uint32_t category) {
    return category & 7;
}

// Looks the category up from the character, so it is only valid before glyphs replace the codes.
// Later code must read the stored shaping class.
uint32_t elementCategory(const GlyphBuffer* buffer, int32_t index) {
    return isCharacterElement(buffer, index) ? indicCategoryOf(buffer->records[index].code) : 0;
}

// Spaces and the dotted circle can open a syllable as well, so that signs written on them are
// gathered and ordered like those on a consonant.
bool isSyllableBase(const GlyphBuffer* buffer, int32_t index) {
    if (!isCharacterElement(buffer, index)) return false;
    uint32_t code = buffer->records[index].code;
    uint32_t kind = indicKind(indicCategoryOf(code));
    return kind == kIndicConsonant || kind == 3 || code == 0x20 || code == 0xA0 || code == 0x25CC;
}

uint16_t joinerState(const GlyphBuffer* buffer, int32_t index) {
    return buffer->map[index].flags & kPositionLigatureMask;
}

// One syllable [start, end): classes, halant joiner states, and the final order of the
// syllable at once: the reph behind its base and the pre-base vowel sign before the
// syllable's consonants, so that the features see the glyphs where they will stay.
void analyzeSyllable(GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t k = start; k < end; ++k) {
        uint32_t category = elementCategory(buffer, k);
        buffer->records[k].setShapingClass(category);
        // A joiner written between a consonant and its halant is forgotten here; one written after
        // the halant lies on the next position and keeps its effect.
        if (k > start && indicKind(category) == kIndicHalant &&
            indicKind(elementCategory(buffer, k - 1)) == kIndicConsonant)
            setLigatureLevels(buffer, k, kJoinerNormal);
    }
    int32_t first = start;
    // A leading ra with its halant becomes a reph only if a consonant follows and no ZWJ was
    // written between the halant and that consonant.
    bool reph = end - start > 2 &&
                (elementCategory(buffer, start) & (7 | kIndicRephForm)) == (1 | kIndicRephForm) &&
                indicKind(elementCategory(buffer, start + 1)) == kIndicHalant &&
                indicKind(elementCategory(buffer, start + 2)) == kIndicConsonant &&
                joinerState(buffer, start + 2) != kJoinerAfterZwj;
    if (reph) first = start + 2;
    int32_t base = -1, lastConsonant = -1;
    for (int32_t k = first; k < end; ++k) {
        if (indicKind(elementCategory(buffer, k)) != kIndicConsonant) continue;
        lastConsonant = k;
        // The base is the last consonant without a halant behind it: in consonant, halant,
        // consonant it is the second one. If every consonant has a halant, the last consonant
        // serves, and without any consonant the first element does.
        if (k + 1 >= end || indicKind(elementCategory(buffer, k + 1)) != kIndicHalant) base = k;
    }
    if (base < 0) base = lastConsonant;
    if (base < 0) base = first;
    if (reph && base > start + 1) {
        GlyphRecord& ra = buffer->records[start];
        // The mark must be set before the move, while `ra` still refers to the slot of this
        // consonant. It lets `rephPlaced` tell a moved ra from one that stayed.
        ra.setShapingClass(ra.shapingClass() | kIndicRephPlaced);
        // Moves ra and its halant together. For ra, halant, ka with the base at 2 they go to index
        // 1, giving ka, ra, halant; the base has then slid down to 0.
        moveGlyphs(buffer, start, 2, base - 1);
        base -= 2;
        first = start;
    }
    for (int32_t k = base + 1; k < end; ++k) {
        // The whole category is compared, not only the kind, so vowel signs that carry form bits
        // stay where they are. Since the reph has moved already, ra, halant, ka, sign ends as
        // sign, ka, ra, halant.
        if (elementCategory(buffer, k) == kIndicVowelSign) {  // a vowel sign placed before the base
            moveGlyphs(buffer, k, 1, first);
            break;
        }
    }
}

// The order of the passes matters: vowels are split first, since that adds elements; then all
// joiner states are reset and the joiners deleted, each leaving its state on the next position;
// syllables are analysed last, when the number of elements no longer changes.
int32_t indicSubstitute(GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t i = start; i < end && !failed(&buffer->error); ++i) {
        uint32_t parts[2];
        if (!isCharacterElement(buffer, i) || !(elementCategory(buffer, i) & 0x08) ||
            !indicSplitVowel(buffer->records[i].code, parts))
            continue;
        int32_t before = buffer->count;
        replaceWithGlyphs(buffer, i, parts, 2);
        if (buffer->count == before) return end;
        ++end;
        --i;  // a part may split again
    }
    // Has to come before the joiners are deleted, as it would wipe the states they leave.
    for (int32_t i = start; i < end; ++i) setLigatureLevels(buffer, i, kJoinerNormal);
    for (int32_t i = start; i < end && !failed(&buffer->error); ++i) {
        uint32_t code = buffer->records[i].code;
        if (!isCharacterElement(buffer, i) || (code != kZeroWidthJoiner && code != kZeroWidthNonJoiner) ||
            buffer->count <= 1)
            continue;
        deleteGlyph(buffer, i);
        --end;
        // After the deletion `i` is the element that followed the joiner. With several joiners in
        // a row the last one decides, and a joiner at the end of the run leaves no state.
        if (i < end)
            setLigatureLevels(buffer, i, code == kZeroWidthJoiner ? kJoinerAfterZwj : kJoinerAfterZwnj);
        --i;
    }
    end = handleControls(buffer, start, end, kJoinerAfterZwj, kJoinerAfterZwnj);
    for (int32_t i = start; i < end && !failed(&buffer->error);) {
        if (!isSyllableBase(buffer, i)) {
            if (isCharacterElement(buffer, i)) buffer->records[i].setShapingClass(kIndicOther);
            ++i;
            continue;
        }
        int32_t j = i + 1;
        while (j < end) {
            uint32_t kind = indicKind(elementCategory(buffer, j));
            // A consonant continues the syllable only directly after a halant: ka, halant, ta is
            // one syllable, ka, ta are two.
            bool joined =
                kind == kIndicConsonant && indicKind(elementCategory(buffer, j - 1)) == kIndicHalant;
            if (!(kind == kIndicHalant || kind == kIndicVowelSign || kind == kIndicNukta ||
                  kind == kIndicSign || joined))
                break;
            ++j;
        }
        analyzeSyllable(buffer, i, j);
        // `analyzeSyllable` only moves elements inside the syllable, so `j` is still its end.
        i = j;
    }
    return end;
}

// Answers the tag itself when it has no older counterpart; the caller compares the two to find
// out.
uint32_t oldIndicTag(uint32_t tag) {
    struct TagPair {
        char fresh[5], old[5];
    };
    static constexpr TagPair kPairs[] = {{"dev2", "deva"}, {"bng2", "beng"}, {"gjr2", "gujr"},
                                         {"gur2", "guru"}, {"knd2", "knda"}, {"mlm2", "mlym"},
                                         {"ory2", "orya"}, {"tel2", "telu"}, {"tml2", "taml"}};
    for (const TagPair& pair : kPairs)
        if (tag == fontTag(pair.fresh[0], pair.fresh[1], pair.fresh[2], pair.fresh[3]))
            return fontTag(pair.old[0], pair.old[1], pair.old[2], pair.old[3]);
    return tag;
}

// Starts at the second element because the state of the first concerns what was written before the
// match. In consonant, halant, ZWJ, consonant the last one has state 1 instead of 3, so a conjunct
// across it is refused.
bool joinerStateAfterFirst(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    for (int32_t k = 1; k < n; ++k)
        if (joinerState(b, x[k]) != v) return false;
    return true;
}
bool consonantsJoined(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    for (int32_t k = 0; k < n; ++k) {
        uint32_t kind = indicKind(b->records[x[k]].shapingClass());
        if (kind != kIndicConsonant && kind != kIndicHalant && kind != kIndicNukta) return false;
    }
    return joinerStateAfterFirst(b, x, n, kJoinerNormal);
}
// Only the first matched element is tested. A ra that was left in place lacks the placed bit, so
// it is not turned into a reph.
bool rephPlaced(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    return (b->records[x[0]].shapingClass() & (kIndicRephForm | kIndicRephPlaced)) ==
           (kIndicRephForm | kIndicRephPlaced);
}
// The match holds a consonant whose category has the form `required`.
bool consonantForm(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t required) {
    for (int32_t k = 0; k < n; ++k) {
        uint32_t category = b->records[x[k]].shapingClass();
        if (indicKind(category) == kIndicConsonant && (category & required)) return true;
    }
    return false;
}
// A non-joiner written inside the match or right after it (its state sits on the next
// position) keeps the glyphs apart.
bool noNonJoiner(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    for (int32_t k = 1; k < n; ++k)
        if (joinerState(b, x[k]) == kJoinerAfterZwnj) return false;
    // Looks one element past the match, within the buffer rather than the run. For ka, halant,
    // ZWNJ, ssa the state lies on ssa, so the half form of ka is refused although the match ends
    // at the halant.
    int32_t after = x[n - 1] + 1;
    return after >= b->count || !b->records[after].isText() || joinerState(b, after) != kJoinerAfterZwnj;
}
bool atWordBoundary(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    for (int32_t k = 0; k < n; ++k)
        if (!(b->map[x[k]].word & kMapWordBoundary)) return false;
    return true;
}

// The order is the order of application: each feature runs in its own pass and sees the glyphs
// left by those before it.
constexpr FeatureEntry kIndicBasicFeatures[] = {
    shaperEntry('c', 'c', 'm', 'p'),
    shaperEntry('l', 'o', 'c', 'l'),
    shaperEntry('n', 'u', 'k', 't'),
    shaperEntry('a', 'k', 'h', 'n', &consonantsJoined),
    shaperEntry('r', 'p', 'h', 'f', &rephPlaced),
    shaperEntry('r', 'k', 'r', 'f', &joinerStateAfterFirst, kJoinerNormal),
    shaperEntry('p', 'r', 'e', 'f', &consonantForm, kIndicPostForm),
    shaperEntry('b', 'l', 'w', 'f', &consonantForm, kIndicBelowForm),
    shaperEntry('a', 'b', 'v', 'f'),
    shaperEntry('p', 's', 't', 'f', &consonantForm, kIndicPostForm),
    shaperEntry('h', 'a', 'l', 'f', &noNonJoiner),
    shaperEntry('v', 'a', 't', 'u'),
    shaperEntry('c', 'j', 'c', 't', &joinerStateAfterFirst, kJoinerNormal),
};
// Stands in for the `blwf` entry above under an old tag, and tests joiner states instead of the
// below-base form bit.
constexpr FeatureEntry kIndicOldBelowForms =
    shaperEntry('b', 'l', 'w', 'f', &joinerStateAfterFirst, kJoinerNormal);
constexpr FeatureEntry kIndicPresentationFeatures[] = {
    shaperEntry('i', 'n', 'i', 't', &atWordBoundary),
    shaperEntry('p', 'r', 'e', 's', &joinerStateAfterFirst, kJoinerNormal),
    shaperEntry('c', 'l', 'i', 'g', &joinerStateAfterFirst, kJoinerNormal),
    shaperEntry('a', 'b', 'v', 's', &noNonJoiner),
    shaperEntry('b', 'l', 'w', 's', &noNonJoiner),
    shaperEntry('p', 's', 't', 's', &noNonJoiner),
    shaperEntry('h', 'a', 'l', 'n'),
};
const FeatureEntry kIndicGpos[] = {shaperEntry('a', 'b', 'v', 'm'), shaperEntry('b', 'l', 'w', 'm'),
                                   shaperEntry('d', 'i', 's', 't')};

// The old model writes the halant after a below-base or post-base consonant.
void swapOldModelHalants(GlyphBuffer* buffer, int32_t start, int32_t end) {
    // Begins at the second element, so a halant that opens the run stays in place.
    for (int32_t i = start + 1; i + 1 < end; ++i) {
        uint32_t consonant = buffer->records[i + 1].shapingClass();
        if (indicKind(buffer->records[i].shapingClass()) == kIndicHalant &&
            indicKind(consonant) == kIndicConsonant && (consonant & (kIndicBelowForm | kIndicPostForm))) {
            moveGlyphs(buffer, i, 1, i + 1);
            // The halant now lies at this index. Stepping over it keeps it from being carried on
            // past the next consonant too.
            ++i;
        }
    }
}

// Applies the substitution features one at a time, then hands the run on for positioning. Without
// a face or a GSUB table only the positioning list is used. Each pass may change the number of
// glyphs, so `end` is taken from its answer every time.
int32_t indicPositionWithTag(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t flag, uint32_t tag) {
    const auto* face = static_cast<const SfntFont*>(buffer->records[start].face);
    if (!face || !hasGsub(face))
        return applyOpenTypeFeatures(buffer, start, end, flag, tag, nullptr, 0, kIndicGpos,
                                     std::size(kIndicGpos));
    bool old = false;
    // A face that lacks, for example, "dev2" is asked for "deva" from here on, for positioning as
    // well, and the halants are rearranged to the order which that model expects.
    if (!layoutHasScript(&buffer->error, face, true, tag) && oldIndicTag(tag) != tag) {
        tag = oldIndicTag(tag);
        old = true;
        swapOldModelHalants(buffer, start, end);
    }
    for (const FeatureEntry& entry : kIndicBasicFeatures) {
        const FeatureEntry& chosen =
            old && entry.tag == kIndicOldBelowForms.tag ? kIndicOldBelowForms : entry;
        end = applyFeatureList(buffer, start, end, kTableGsub, tag, &chosen, 1);
    }
    for (const FeatureEntry& entry : kIndicPresentationFeatures)
        end = applyFeatureList(buffer, start, end, kTableGsub, tag, &entry, 1);
    return applyOpenTypeFeatures(buffer, start, end, flag, tag, nullptr, 0, kIndicGpos,
                                 std::size(kIndicGpos));
}

int32_t indicPosition(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t flag) {
    return indicPositionWithTag(buffer, start, end, flag, runScriptTag(buffer, start));
}

// Khmer: the two-part vowels are written as their pre-base part and themselves.
int32_t khmerSubstitute(GlyphBuffer* buffer, int32_t start, int32_t end) {
    for (int32_t i = start; i < end && !failed(&buffer->error); ++i) {
        uint32_t code = buffer->records[i].code;
        bool twoPart = code == 0x17BE || code == 0x17BF || code == 0x17C0 || code == 0x17C4 || code == 0x17C5;
        if (!isCharacterElement(buffer, i) || !twoPart) continue;
        const uint32_t parts[2] = {0x17C1, code};
        int32_t before = buffer->count;
        replaceWithGlyphs(buffer, i, parts, 2);
        if (buffer->count == before) return end;
        ++end;
        // The second part still has a two-part code; without this step it would be split again
        // without end.
        ++i;
    }
    return indicSubstitute(buffer, start, end);
}

// The tag is fixed and has no pair in `oldIndicTag`, so the old model is never chosen for this
// script.
int32_t khmerPosition(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t flag) {
    return indicPositionWithTag(buffer, start, end, flag, fontTag('k', 'h', 'm', 'r'));
}

constexpr ScriptShaper kDefaultShaper{&defaultSubstitute, &defaultPosition};
constexpr ScriptShaper kHebrewShaper{&hebrewSubstitute, &defaultPosition};
constexpr ScriptShaper kArabicShaper{&arabicSubstitute, &arabicPosition};
constexpr ScriptShaper kThaiShaper{&thaiSubstitute, &thaiPosition};
constexpr ScriptShaper kTibetanShaper{&tibetanSubstitute, &tibetanPosition};
constexpr ScriptShaper kIndicShaper{&indicSubstitute, &indicPosition};
constexpr ScriptShaper kKhmerShaper{&khmerSubstitute, &khmerPosition};

}  // namespace

// The answer refers to a constant with static lifetime, so it may be kept. A script not listed
// gets the default shaper.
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
        case 32:
            return kKhmerShaper;
        case 4:
        case 14:
        case 21:
        case 22:
        case 33:
        case 38:
        case 43:
        case 49:
        case 55:
        case 56:
            return kIndicShaper;
        default:
            return kDefaultShaper;
    }
}

// Replaces line ends by spaces, folds controls and ignorable characters into the element before
// them, and mirrors characters in right-to-left runs. `afterJoiner` and `afterNonJoiner` are the
// ligature levels given to the position behind a merged ZWJ or ZWNJ. The answer is the run's end
// after merging.
int32_t handleControls(GlyphBuffer* buffer, int32_t start, int32_t end, uint16_t afterJoiner,
                       uint16_t afterNonJoiner) {
    if (!buffer || failed(&buffer->error)) return end;
    end = std::min(end, buffer->count);
    // Line ends: the whole cluster becomes spaces, visible only once.
    bool lineEnds = false;
    for (int32_t i = std::max(start, 0); i < end && !lineEnds; ++i)
        lineEnds = isCharacterElement(buffer, i) && isLineEnd(buffer->records[i].code);
    // Must run before the pass below, which would take codes such as 0x0A for controls and merge
    // them. A CR LF cluster becomes two spaces, the second one invisible, so the pair has the
    // width of one.
    for (int32_t c = std::max(start, 0); lineEnds && c < end;) {
        // At least one element is taken each time, so the loop always advances.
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
            // Merging needs a text element before it inside the run, at the same bidi level and
            // with no break between the two.
            bool merge = i > start && buffer->records[i - 1].isText() &&
                         buffer->records[i - 1].bidiLevel() == record.bidiLevel() &&
                         mapBreakValue(buffer->map[i]) == kBreakNone;
            if (merge) {
                int32_t before = buffer->count;
                // The previous element keeps its code and takes this one in. For a, ZWJ, b the run
                // shrinks from 3 to 2, `i` returns to 0, and b at index 1 receives `afterJoiner`.
                ligateRange(buffer, i - 1, i + 1, buffer->records[i - 1].code);
                if (buffer->count == before) break;
                --end;
                --i;
                if (i + 1 < end && code == kZeroWidthJoiner) setLigatureLevels(buffer, i + 1, afterJoiner);
                if (i + 1 < end && code == kZeroWidthNonJoiner)
                    setLigatureLevels(buffer, i + 1, afterNonJoiner);
            } else {
                // With nothing to merge into, the element stays as an invisible space, so its
                // position in the text is not lost.
                record.code = 0x20;
            }
            continue;
        }
        // An odd level is right-to-left, where an opening bracket has to show as a closing one.
        // This is done while `code` is still a character.
        if (record.bidiLevel() & 1) record.code = bidiMirrorOf(code);
    }
    return end;
}

}  // namespace coreplayer
