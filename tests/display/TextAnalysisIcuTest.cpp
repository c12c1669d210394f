// Analysis and break preparation of real text in several scripts, compared with ICU's
// bidi levels and boundary iterators over the same text (a test-only oracle). Where ICU
// goes beyond the default rules the comparison is left out: it finds Thai and Japanese
// word and line boundaries with a dictionary (the engine keeps a Thai run together and
// breaks between ideographs), and it keeps Devanagari conjuncts in one grapheme cluster.

#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>

#include <string>
#include <vector>

#include "tests/display/LayoutTestSupport.h"
#include "text/layout/BreakPreparation.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/TextAnalysis.h"

namespace coreplayer {
namespace {

struct IcuSample {
    const char* what;
    std::u16string text;
    bool icuDictionary = false;
    bool icuConjuncts = false;
};

const IcuSample kIcuSamples[] = {
    {"Latin", u"The quick brown fox, at 3.14 m/s, jumps! (Really?) \u201CYes\u201D \u2014 twice-over.",
     false},
    {"Arabic with digits",
     u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\u060C "
     u"\u0647\u0630\u0627 \u0627\u062E\u062A\u0628\u0627\u0631 \u0661\u0662\u0663 "
     u"\u0648 45.6%.",
     false, false},
    {"Hebrew with Latin and brackets",
     u"\u05E9\u05DC\u05D5\u05DD world 123 (\u05E2\u05D5\u05DC\u05DD) "
     u"\u05D8\u05D5\u05D1, ok.",
     false, false},
    {"Japanese",
     u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3001\u300C\u30C6\u30B9\u30C8\u300D"
     u"\u3067\u3059\u3002\u6F22\u5B57 ABC \u30AB\u30BF\u30AB\u30CA\uFF01",
     true, false},
    {"Devanagari",
     u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E, "
     u"\u0915\u094D\u0937\u093F\u0924\u093F\u091C\u0964",
     false, true},
    {"Thai",
     u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E07\u0E48\u0E32\u0E22\u0E19\u0E34\u0E14 "
     u"\u0E40\u0E14\u0E35\u0E22\u0E27",
     true, false},
};

// ICU's boundaries as UTF-16 offsets; with the sample's characters all in the basic
// plane, offsets and element indexes are the same.
std::vector<uint32_t> icuBoundaries(UBreakIteratorType type, const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it =
        ubrk_open(type, "en", reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    std::vector<uint32_t> out;
    if (!it) return out;
    for (int32_t p = ubrk_first(it); p != UBRK_DONE; p = ubrk_next(it)) out.push_back(uint32_t(p));
    ubrk_close(it);
    return out;
}

std::vector<uint32_t> icuLevels(const std::u16string& text, UBiDiLevel paragraphLevel) {
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), paragraphLevel,
                  nullptr, &status);
    const UBiDiLevel* levels = ubidi_getLevels(bidi, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    std::vector<uint32_t> out;
    for (size_t i = 0; levels && i < text.size(); ++i) out.push_back(levels[i]);
    ubidi_close(bidi);
    return out;
}

std::vector<uint32_t> boundaryPositions(const GlyphBuffer* buffer, uint32_t bit) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i <= buffer->count; ++i)
        if (buffer->map[i].word & bit) out.push_back(uint32_t(i));
    return out;
}

// Positions where a line may or must break, the start (where ICU reports one) included.
std::vector<uint32_t> breakPositions(const GlyphBuffer* buffer) {
    std::vector<uint32_t> out{0};
    for (int32_t i = 1; i <= buffer->count; ++i)
        if (mapBreakValue(buffer->map[i]) >= kBreakAllowed) out.push_back(uint32_t(i));
    return out;
}

TEST(TextAnalysisIcu, RealTextMatchesIcu) {
    CountingAllocator memory;
    TextEngineError error = 0;
    LineJustifier* justifier = createSpaceJustifier(&memory, &error, "en");
    ASSERT_NE(justifier, nullptr);
    for (const IcuSample& sample : kIcuSamples) {
        SCOPED_TRACE(sample.what);
        for (uint32_t level : {0u, 1u, uint32_t{kAutomaticParagraphLevel}}) {
            SCOPED_TRACE(level);
            GlyphBuffer* buffer = textGlyphBuffer(&memory, &error, sample.text, level);
            ASSERT_EQ(size_t(buffer->count), sample.text.size());
            analyzeText(buffer, 0, buffer->count);
            prepareBreaks(buffer, 0, buffer->count, justifier);
            EXPECT_EQ(elementValues(buffer, [](const GlyphRecord& r) { return r.bidiLevel(); }),
                      icuLevels(sample.text, level == kAutomaticParagraphLevel ? UBIDI_DEFAULT_LTR : level));
            if (!sample.icuConjuncts) {
                EXPECT_EQ(boundaryPositions(buffer, kMapAtomBoundary),
                          icuBoundaries(UBRK_CHARACTER, sample.text));
            }
            if (!sample.icuDictionary) {
                EXPECT_EQ(boundaryPositions(buffer, kMapWordBoundary), icuBoundaries(UBRK_WORD, sample.text));
                EXPECT_EQ(breakPositions(buffer), icuBoundaries(UBRK_LINE, sample.text));
            }
            destroyGlyphBuffer(buffer);
        }
    }
    destroyJustifier(justifier);
    EXPECT_EQ(memory.live, 0);
}

}  // namespace
}  // namespace coreplayer
