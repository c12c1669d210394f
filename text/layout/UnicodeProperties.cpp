/*
 * Looks up Unicode properties of a code point in sorted constant tables. Range tables are searched
 * for the entry covering the code, with a direct table built at compile time answering the low
 * code points. Mirrors, brackets and split vowels use exact-match records instead, and a miss
 * there means the character has no such property.
 */
#include "text/layout/UnicodeProperties.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace coreplayer {
namespace {

#include "text/layout/UnicodeTableData.inc"

// Each entry packs the first code of a range above an 8-bit value, and the range runs to the next
// entry's start. With entries 0x4105 and 0x5B02, code 0x50 stops at the second, so the first
// answers 5. Entries must ascend.
template <size_t N>
constexpr uint32_t searchRangeValue(const uint32_t (&table)[N], uint32_t code) {
    // Codes past the Unicode range take the first entry's value. Callers that need another answer
    // test the limit themselves.
    if (code > 0x10FFFF) return table[0] & 0xFF;
    // The last entry whose start is at or below the code point.
    const uint32_t* it = std::upper_bound(std::begin(table), std::end(table), code,
                                          [](uint32_t c, uint32_t entry) { return c < (entry >> 8); });
    return it == std::begin(table) ? 0 : it[-1] & 0xFF;
}

// The code points below U+0800 answer from a table made at compile time by the same
// search.
using unicodetables::DirectValues;
using unicodetables::kDirectCodes;

template <size_t N>
constexpr DirectValues directValues(const uint32_t (&table)[N]) {
    DirectValues values{};
    for (uint32_t code = 0; code < kDirectCodes; ++code)
        values[code] = uint8_t(searchRangeValue(table, code));
    return values;
}

// The table is a template argument, so each one gets its own `kDirect`.
template <const auto& Table>
uint32_t rangeValue(uint32_t code) {
    static constexpr DirectValues kDirect = directValues(Table);
    return code < kDirectCodes ? kDirect[code] : searchRangeValue(Table, code);
}

// Index of `code` in a table of records `stride` words wide sorted by their first word.
template <size_t N>
const uint32_t* findRecord(const uint32_t (&table)[N], size_t stride, uint32_t code) {
    // Searches record numbers in the half-open range from `lo` to `hi`, then scales by `stride`.
    // The result points at the record's first word, or is null when no record has exactly this
    // code.
    size_t lo = 0, hi = N / stride;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        uint32_t key = table[mid * stride];
        if (key == code) return &table[mid * stride];
        if (key < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

}  // namespace

namespace unicodetables {

constexpr DirectValues kBidiClasses = directValues(kBidiClassRanges);
constexpr DirectValues kLineBreakClasses = directValues(kLineBreakRanges);
constexpr DirectValues kGraphemeBreakClasses = directValues(kGraphemeBreakRanges);
constexpr DirectValues kWordBreakClasses = directValues(kWordBreakRanges);
constexpr DirectValues kScripts = directValues(kScriptRanges);

BidiClass searchBidiClass(uint32_t code) {
    return static_cast<BidiClass>(searchRangeValue(kBidiClassRanges, code));
}

LineBreakClass searchLineBreakClass(uint32_t code) {
    return static_cast<LineBreakClass>(code > 0x10FFFF ? uint32_t{kLbXX}
                                                       : searchRangeValue(kLineBreakRanges, code));
}

GraphemeBreakClass searchGraphemeBreakClass(uint32_t code) {
    // Hangul syllables are computed, not searched: each block of 28 opens with the one that has no
    // trailing consonant. U+AC00 and U+AC1C (offset 28) give LV, U+AC01 gives LVT.
    if (code >= 0xAC00 && code <= 0xD7A3) return (code - 0xAC00) % 28 == 0 ? kGcbLV : kGcbLVT;
    return static_cast<GraphemeBreakClass>(searchRangeValue(kGraphemeBreakRanges, code));
}

WordBreakClass searchWordBreakClass(uint32_t code) {
    return static_cast<WordBreakClass>(searchRangeValue(kWordBreakRanges, code));
}

uint32_t searchScript(uint32_t code) {
    return code > 0x10FFFF ? kScriptCommon : searchRangeValue(kScriptRanges, code);
}

}  // namespace unicodetables

uint32_t bidiMirrorOf(uint32_t code) {
    // No character between U+00BB and U+0F3A mirrors: the letters of the right-to-left
    // scripts most text holds are answered without a search.
    if (code > 0xBB && code < 0xF3A) return code;
    const uint32_t* record = findRecord(kMirrorPairs, 2, code);
    return record ? record[1] : code;
}

// Returns 0 and leaves `*pair` untouched when the code is no bracket. `pair` may be null if only
// the result matters.
uint32_t bidiBracketOf(uint32_t code, uint32_t* pair) {
    const uint32_t* record = findRecord(kBracketPairs, 3, code);
    if (!record) return 0;
    if (pair) *pair = record[1];
    return record[2];
}

bool isSpaceSeparator(uint32_t code) {
    // The table's first two entries are the only ones below U+1680.
    if (code < 0x1680) return code == 0x20 || code == 0xA0;
    return std::binary_search(std::begin(kSpaceSeparators), std::end(kSpaceSeparators), code);
}

JoiningType joiningTypeOf(uint32_t code) {
    // The limit is tested first because the search would otherwise answer with the table's first
    // value.
    return static_cast<JoiningType>(code > 0x10FFFF ? 0 : rangeValue<kJoiningTypeRanges>(code));
}

bool isDefaultIgnorable(uint32_t code) {
    return code <= 0x10FFFF && rangeValue<kIgnorableRanges>(code) != 0;
}

uint32_t indicCategoryOf(uint32_t code) {
    return code > 0x10FFFF ? 0 : rangeValue<kIndicCategoryRanges>(code);
}

// `parts` is written only when the answer is true.
bool indicSplitVowel(uint32_t code, uint32_t parts[2]) {
    const uint32_t* record = findRecord(kIndicSplitVowels, 3, code);
    if (!record) return false;
    parts[0] = record[1];
    parts[1] = record[2];
    return true;
}

uint32_t verticalOrientationOf(uint32_t code) {
    return code > 0x10FFFF ? 0 : rangeValue<kVerticalOrientationRanges>(code);
}

}  // namespace coreplayer
