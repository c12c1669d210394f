// The text layout library against HarfBuzz and ICU in the same run: a paragraph of 1,000
// UTF-16 units, kerned Latin sentences in DejaVu Sans and Arabic ones in Noto Sans Arabic
// at 16 px, laid out at widths of 160, 320 and 640 px. One iteration shapes the paragraph
// once and fits its lines at each of the three widths, on both sides.
//
// Ours does what a text block does for its lines: room made for the whole text, the
// paragraph built with each character's format (face, size, locale, kerning, ligature
// and break values, style, rotation), analysed, prepared for breaking by the default
// space justifier, shaped, then broken line after line by `LayoutParagraph::breakLine`
// until the paragraph is used up.
// The peer resolves the bidi runs with ICU, shapes each run of one face and level with
// HarfBuzz (its default features: kerning and ligatures as ours), finds the break
// opportunities with ICU's line break iterator and fits each line greedily from
// HarfBuzz's advances, the spaces at a line's end hanging.
//
// Before the timings the bench checks that both sides shaped alike (the paragraph's total
// advance within 0.1 % of the other side's) and prints each width's line counts, which
// must be equal or within one: ours may shrink a line's spaces to fit a word more. It
// also prints a fingerprint of our layout (line ends, glyphs, advances, placements and
// justification), which a change that is to keep results must leave as it was.

#include <benchmark/benchmark.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/LayoutParagraph.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/LocaleTable.h"
#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/SfntFont.h"

namespace {

using namespace coreplayer;

const char* const kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kArabicFont = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
constexpr int32_t kUnitsPerPixel = 2048;
constexpr int32_t kFontPixels = 16;
constexpr int32_t kParagraphUnits = 1000;
const int32_t kWidths[] = {160, 320, 640};
constexpr double kMostAdvanceDifference = 0.001;

// A run of the paragraph in one face (one text element with its format).
struct ParagraphRun {
    int32_t begin = 0;
    int32_t end = 0;
    bool arabic = false;
};

struct BenchParagraph {
    std::u16string text;
    std::vector<ParagraphRun> runs;
};

// Latin sentences full of kerning pairs and ligatures, and Arabic ones with joining forms
// and lam-alef, in turn, cut at 1,000 units.
BenchParagraph makeParagraph() {
    static const char16_t* const kLatin[] = {
        u"AVATAR Tokyo Wave: Ty Yoyo took fifty office waffles to LAVA Yard. ",
        u"Very few Travellers, Weary and Wet, yawned at \u201CTo Valhalla\u201D. ",
        u"P. F. Taylor wrote VAT-free affidavits; Lyon, Tours and Varennes fly. ",
    };
    static const char16_t* const kArabic[] = {
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 \u0641\u064A "
        u"\u0627\u0644\u0645\u062F\u064A\u0646\u0629 \u0627\u0644\u0642\u062F\u064A\u0645\u0629 ",
        u"\u0644\u0627 \u0623\u062D\u062F \u064A\u0639\u0631\u0641 \u0643\u062A\u0627\u0628 "
        u"\u0627\u0644\u0644\u063A\u0629 \u0627\u0644\u0639\u0631\u0628\u064A\u0629 ",
        u"\u0630\u0647\u0628 \u0627\u0644\u0637\u0644\u0627\u0628 \u0625\u0644\u0649 "
        u"\u0627\u0644\u0645\u0643\u062A\u0628\u0629 \u0641\u064A \u0627\u0644\u0635\u0628\u0627\u062D ",
    };
    BenchParagraph paragraph;
    for (int k = 0; int32_t(paragraph.text.size()) < kParagraphUnits; ++k) {
        const bool arabic = k % 2 == 1;
        const std::u16string sentence = arabic ? kArabic[(k / 2) % 3] : kLatin[(k / 2) % 3];
        const int32_t begin = int32_t(paragraph.text.size());
        paragraph.text += sentence;
        paragraph.runs.push_back({begin, int32_t(paragraph.text.size()), arabic});
    }
    paragraph.text.resize(kParagraphUnits);
    paragraph.runs.back().end = kParagraphUnits;
    return paragraph;
}

const BenchParagraph& benchParagraph() {
    static const BenchParagraph paragraph = makeParagraph();
    return paragraph;
}

int32_t readBenchUtf16(const char16_t* text, int32_t* position, int32_t end) {
    const char16_t unit = text[(*position)++];
    if (unit >= 0xD800 && unit < 0xDC00 && *position < end && text[*position] >= 0xDC00 &&
        text[*position] < 0xE000)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[(*position)++] - 0xDC00);
    return unit;
}

struct LayoutResult {
    int64_t totalAdvance = 0;
    int32_t lines[3] = {};
    // Ours, when asked: a hash of every line end and every element's glyph, advance,
    // placement and justification, so that two builds can be seen to lay out alike.
    uint64_t fingerprint = 0;
};

void hashInto(uint64_t& hash, int64_t value) {
    for (int k = 0; k < 8; ++k) {
        hash ^= uint8_t(uint64_t(value) >> (8 * k));
        hash *= 0x100000001B3u;
    }
}

// Our side: the faces opened once and the block's justifier made once, as a text block
// keeps them; the paragraph made, shaped and broken each time.
class OurLayout {
public:
    OurLayout()
        : m_latin(fonttest::readFontFile(kLatinFont)),
          m_arabic(fonttest::readFontFile(kArabicFont)),
          m_english(localeLookup("en", 2)),
          m_arabicLocale(localeLookup("ar", 2)) {
        m_justifier = createSpaceJustifier(processFontAllocator(), &m_error, "en");
        if (auto* spaces = static_cast<SpaceLineJustifier*>(m_justifier)) {
            spaces->space.minimum = kUnitsPerPixel / 2;
            spaces->space.optimum = kUnitsPerPixel;
            spaces->space.maximum = kUnitsPerPixel * 3 / 2;
            setLineJustification(m_justifier, 0);
        }
    }
    ~OurLayout() { destroyJustifier(m_justifier); }
    bool ready() const { return m_latin.font && m_arabic.font && m_justifier; }

    // Shapes the paragraph once and counts its lines at each width; false on a layout error.
    bool layOut(LayoutResult* out, bool fingerprinted = false) {
        const BenchParagraph& source = benchParagraph();
        TextEngineError error = 0;
        LayoutParagraph* paragraph = LayoutParagraph::create(processFontAllocator(), &error, 0);
        if (!paragraph) return false;
        LayoutParagraph::reserveText(paragraph, int32_t(source.text.size()));
        for (const ParagraphRun& run : source.runs) {
            const int32_t p = runLength(paragraph);
            LayoutParagraph::appendText(paragraph, source.text.data(), run.begin, run.end, readBenchUtf16,
                                        uint32_t(run.begin));
            formatRange(paragraph, p, runLength(paragraph), run.arabic);
        }
        const int32_t characters = runLength(paragraph);
        LayoutParagraph::analyzeText(paragraph, 0, characters);
        LayoutParagraph::setJustifier(paragraph, 0, characters, m_justifier);
        LayoutParagraph::setVertical(paragraph, 0, characters, 0, 0);
        // Ligatures and multiple substitutions change the element count.
        const int32_t length = LayoutParagraph::shape(paragraph, 0, characters, nullptr, 0);
        const bool shaped = length == runLength(paragraph);
        out->totalAdvance = 0;
        for (int32_t i = 0; i < length; ++i) out->totalAdvance += totalAdvance(paragraph->buffer, i);
        for (int w = 0; w < 3; ++w) {
            int32_t lines = 0;
            LayoutBreakResult result;
            for (int32_t start = 0; start < length && runStatus(paragraph) == 0; start = result.lineEnd) {
                LayoutParagraph::breakLine(paragraph, start, length, kWidths[w] * kUnitsPerPixel, true,
                                           m_justifier, nullptr, nullptr, &result);
                if (result.lineEnd <= start) break;
                ++lines;
                if (fingerprinted) hashInto(out->fingerprint, result.lineEnd);
            }
            out->lines[w] = lines;
        }
        for (int32_t i = 0; fingerprinted && i < length; ++i) {
            const GlyphRecord& record = paragraph->buffer->records[i];
            const GlyphExtension& extension = glyphExtension(paragraph->buffer, i);
            for (int64_t value :
                 {int64_t{record.code}, int64_t{record.advance}, int64_t{record.justificationDelta},
                  int64_t{extension.xPlacement}, int64_t{extension.yPlacement}})
                hashInto(out->fingerprint, value);
        }
        const bool ok = shaped && runStatus(paragraph) == 0;
        LayoutParagraph::destroy(paragraph);
        return ok;
    }

private:
    // What an element format gives its characters: the engine's defaults ("on" kerning,
    // "common" ligatures, "auto" breaks and rotation, roman baselines, opaque black).
    void formatRange(LayoutParagraph* paragraph, int32_t begin, int32_t end, bool arabic) {
        const SfntFont* face = arabic ? m_arabic.font : m_latin.font;
        const LocaleEntry* locale = arabic ? m_arabicLocale : m_english;
        for (int32_t i = begin; i < end; ++i) {
            setCharBaseline(paragraph, i, 3, 3, 0);
            setCharTrackingRight(paragraph, i, 0);
            setCharTrackingLeft(paragraph, i, 0);
            setCharFontSize(paragraph, i, kFontPixels * kUnitsPerPixel);
            setCharStyle(paragraph, i, 0xFF000000u, 1, 1);
            setCharFont(paragraph, i, face);
            setCharLocale(paragraph, i, locale);
            setCharDigitCase(paragraph, i, 0);
            setCharDigitWidth(paragraph, i, 0);
            setCharRotation(paragraph, i, 4);
            setCharCase(paragraph, i, 0);
            setCharBreakAttribute(paragraph, i, 0);
            setCharLigatureLevel(paragraph, i, 3);
            setCharKerning(paragraph, i, 1);
        }
    }

    fonttest::OpenedFont m_latin;
    fonttest::OpenedFont m_arabic;
    const LocaleEntry* m_english;
    const LocaleEntry* m_arabicLocale;
    TextEngineError m_error = 0;
    LineJustifier* m_justifier = nullptr;
};

// The peer: HarfBuzz fonts at the same scale (layout units), a shaping buffer, a bidi
// object and a line break iterator made once.
class PeerLayout {
public:
    PeerLayout() {
        for (int k = 0; k < 2; ++k) {
            hb_blob_t* blob = hb_blob_create_from_file(k ? kArabicFont : kLatinFont);
            m_faces[k] = hb_face_create(blob, 0);
            hb_blob_destroy(blob);
            m_fonts[k] = hb_font_create(m_faces[k]);
            hb_ot_font_set_funcs(m_fonts[k]);
            hb_font_set_scale(m_fonts[k], kFontPixels * kUnitsPerPixel, kFontPixels * kUnitsPerPixel);
        }
        m_buffer = hb_buffer_create();
        UErrorCode status = U_ZERO_ERROR;
        m_bidi = ubidi_open();
        m_breaks.reset(icu::BreakIterator::createLineInstance(icu::Locale("en"), status));
        m_ready = U_SUCCESS(status) && m_bidi && m_breaks && hb_face_get_glyph_count(m_faces[0]) > 1 &&
                  hb_face_get_glyph_count(m_faces[1]) > 1;
    }
    ~PeerLayout() {
        ubidi_close(m_bidi);
        hb_buffer_destroy(m_buffer);
        for (int k = 0; k < 2; ++k) {
            hb_font_destroy(m_fonts[k]);
            hb_face_destroy(m_faces[k]);
        }
    }
    bool ready() const { return m_ready; }

    bool layOut(LayoutResult* out) {
        const BenchParagraph& source = benchParagraph();
        const auto* units = reinterpret_cast<const UChar*>(source.text.data());
        const int32_t length = int32_t(source.text.size());
        UErrorCode status = U_ZERO_ERROR;
        ubidi_setPara(m_bidi, units, length, UBIDI_DEFAULT_LTR, nullptr, &status);
        if (U_FAILURE(status)) return false;
        // Each unit's advance: a cluster's glyphs add to its first unit.
        m_advances.assign(size_t(length) + 1, 0);
        for (const ParagraphRun& run : source.runs) {
            for (int32_t at = run.begin; at < run.end;) {
                int32_t limit = 0;
                UBiDiLevel level = 0;
                ubidi_getLogicalRun(m_bidi, at, &limit, &level);
                limit = std::min(limit, run.end);
                shapeRun(units, length, at, limit, run.arabic, level & 1);
                at = limit;
            }
        }
        out->totalAdvance = 0;
        for (int32_t i = 0; i < length; ++i) out->totalAdvance += m_advances[size_t(i)];
        // The break opportunities, then the widths of the text up to each unit.
        const icu::UnicodeString text(false, units, length);
        m_breaks->setText(text);
        m_opportunities.clear();
        for (int32_t b = m_breaks->next(); b != icu::BreakIterator::DONE; b = m_breaks->next())
            m_opportunities.push_back(b);
        m_prefix.assign(size_t(length) + 1, 0);
        for (int32_t i = 0; i < length; ++i)
            m_prefix[size_t(i) + 1] = m_prefix[size_t(i)] + m_advances[size_t(i)];
        for (int w = 0; w < 3; ++w) out->lines[w] = fitLines(units, kWidths[w] * int64_t{kUnitsPerPixel});
        return true;
    }

private:
    void shapeRun(const UChar* units, int32_t length, int32_t begin, int32_t end, bool arabic, bool rtl) {
        hb_buffer_clear_contents(m_buffer);
        hb_buffer_add_utf16(m_buffer, reinterpret_cast<const uint16_t*>(units), length, unsigned(begin),
                            int(end - begin));
        hb_buffer_set_direction(m_buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(m_buffer, arabic ? HB_SCRIPT_ARABIC : HB_SCRIPT_LATIN);
        hb_buffer_set_language(m_buffer, hb_language_from_string(arabic ? "ar" : "en", 2));
        hb_shape(m_fonts[arabic ? 1 : 0], m_buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(m_buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(m_buffer, &count);
        for (unsigned k = 0; k < count; ++k) m_advances[infos[k].cluster] += positions[k].x_advance;
    }

    static bool isSpace(UChar unit) { return unit == u' '; }

    // Greedy fitting: each line ends at the last opportunity whose text, less the spaces
    // before it, fits; a first word wider than the line ends it alone.
    int32_t fitLines(const UChar* units, int64_t width) const {
        int32_t lines = 0;
        int32_t start = 0;
        const int32_t length = int32_t(m_prefix.size()) - 1;
        size_t next = 0;
        while (start < length) {
            int32_t end = -1;
            for (; next < m_opportunities.size(); ++next) {
                const int32_t b = m_opportunities[next];
                if (b <= start) continue;
                int32_t content = b;
                while (content > start && isSpace(units[content - 1])) --content;
                if (m_prefix[size_t(content)] - m_prefix[size_t(start)] > width) break;
                end = b;
            }
            if (end < 0) end = next < m_opportunities.size() ? m_opportunities[next++] : length;
            start = end;
            ++lines;
        }
        return lines;
    }

    hb_face_t* m_faces[2] = {};
    hb_font_t* m_fonts[2] = {};
    hb_buffer_t* m_buffer = nullptr;
    UBiDi* m_bidi = nullptr;
    std::unique_ptr<icu::BreakIterator> m_breaks;
    bool m_ready = false;
    std::vector<int64_t> m_advances;
    std::vector<int64_t> m_prefix;
    std::vector<int32_t> m_opportunities;
};

LayoutResult s_ourCheck, s_peerCheck;

// The line counts and the total advance (the fingerprint is made only by the check).
bool sameResult(const LayoutResult& a, const LayoutResult& b) {
    for (int w = 0; w < 3; ++w)
        if (a.lines[w] != b.lines[w]) return false;
    return a.totalAdvance == b.totalAdvance;
}

// One side's paragraph, laid out once an iteration; its last result is the checked one.
template <typename Layout>
void layOutParagraph(benchmark::State& state, const LayoutResult* checked) {
    Layout layout;
    LayoutResult result;
    for (auto _ : state) {
        if (!layout.layOut(&result)) {
            state.SkipWithError("layout failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    if (!sameResult(result, *checked)) state.SkipWithError("the lines differ from the checked ones");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        OurLayout ours;
        PeerLayout peer;
        if (!ours.ready() || !peer.ready()) {
            std::printf("check failed: %s or %s does not open\n", kLatinFont, kArabicFont);
            return 1;
        }
        s_ourCheck.fingerprint = 0xCBF29CE484222325u;
        if (!ours.layOut(&s_ourCheck, true) || !peer.layOut(&s_peerCheck)) {
            std::printf("check failed: a side could not lay the paragraph out\n");
            return 1;
        }
    }
    const double difference = std::abs(double(s_ourCheck.totalAdvance - s_peerCheck.totalAdvance)) /
                              double(s_peerCheck.totalAdvance);
    std::printf("our layout's fingerprint %016llx\n",
                static_cast<unsigned long long>(s_ourCheck.fingerprint));
    std::printf("paragraph of %d units at %d px: total advance %.1f px ours, %.1f px HarfBuzz (%.3f%% off)\n",
                kParagraphUnits, kFontPixels, double(s_ourCheck.totalAdvance) / kUnitsPerPixel,
                double(s_peerCheck.totalAdvance) / kUnitsPerPixel, 100 * difference);
    bool linesAgree = true;
    for (int w = 0; w < 3; ++w) {
        std::printf("width %d px: %d lines ours, %d lines HarfBuzz and ICU\n", kWidths[w],
                    s_ourCheck.lines[w], s_peerCheck.lines[w]);
        linesAgree = linesAgree && std::abs(s_ourCheck.lines[w] - s_peerCheck.lines[w]) <= 1;
    }
    if (difference > kMostAdvanceDifference || !linesAgree) {
        std::printf("check failed: the two sides do not lay the paragraph out alike\n");
        return 1;
    }
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    benchmark::RegisterBenchmark("Ours/paragraph", layOutParagraph<OurLayout>, &s_ourCheck)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("HarfBuzzIcu/paragraph", layOutParagraph<PeerLayout>, &s_peerCheck)
        ->Unit(benchmark::kMicrosecond);
    reporter.addPair("1,000-unit Latin and Arabic paragraph at three widths, ours / HarfBuzz and ICU",
                     "Ours/paragraph", "HarfBuzzIcu/paragraph");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
