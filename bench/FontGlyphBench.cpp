// The font library against FreeType on the same glyphs in the same run: every glyph of
// Liberation Sans loaded hinted, outlined and rasterized at 12, 16, 24 and 48 pixels, and
// every glyph of a CFF font (Nimbus Sans) unhinted at 24 pixels. One iteration is one
// pass over the font at one size. Before the timings the bench checks that both sides
// ink the same glyphs alike: each side's total coverage over the font within 6 % of the
// other's, and after each run the pass's total equals the total measured before it.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/FontInstance.h"
#include "text/layout/fonts/ScanConverter.h"

namespace {

using namespace coreplayer;
using namespace coreplayer::fonttest;

const char* const kTrueTypeFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char* const kCffFont = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr double kMostInkDifference = 0.06;

// One font file and whether both sides load it hinted; each side reads the same flag, so the two
// always do matching work.
struct FontCase {
    const char* path;
    bool hinted;
};
// Indexed by the hundreds of a benchmark argument, so the order matters: 12 to 48 pick entry 0,
// 124 picks entry 1.
const FontCase kCases[] = {{kTrueTypeFont, true}, {kCffFont, false}};

// Our side: the font opened once, its instance rendering 8-bit coverage.
struct OurFont {
    // When the file doesn't open, instance stays null. pass() dereferences it unchecked, so main
    // tests it first.
    explicit OurFont(const FontCase& c) : opened(readFontFile(c.path)) {
        if (opened.font)
            instance = FontInstance::create(processFontAllocator(), &status, opened.font,
                                            processFontAllocator(), 1, c.hinted ? 1 : 0);
    }
    // The body runs before the members are destroyed, so the instance goes while the font in
    // opened still exists. The one bitmap serves every glyph of every pass, and its buffer is
    // freed once, here.
    ~OurFont() {
        if (instance) FontInstance::destroy(instance);
        std::free(bitmap.buffer);
    }
    // The total coverage of every glyph at the size.
    uint64_t pass(int32_t pixels) {
        uint64_t total = 0;
        // Sizes go in as pixels times 65536: 24 becomes 1572864, and the fourth value is the same
        // number negated.
        const GlyphRequest request{pixels << 16, 0, 0, -(pixels << 16), 0, 0};
        const uint32_t count = instance->glyphCount();
        for (uint32_t glyph = 0; glyph < count; ++glyph) {
            // A fresh status for each glyph, so that one failure doesn't carry over to the next; a
            // glyph that fails adds nothing to the total.
            FontStatus local = 0;
            instance->renderGlyph(&local, glyph, request, bitmap);
            if (local != 0) continue;
            // Rows are rowBytes apart, but only the first width bytes of each are summed, so any
            // padding stays out of the total.
            for (int32_t row = 0; row < bitmap.height; ++row)
                for (int32_t x = 0; x < bitmap.width; ++x)
                    total += bitmap.buffer[size_t(row) * bitmap.rowBytes + x];
        }
        return total;
    }
    OpenedFont opened;
    FontStatus status = 0;
    FontInstance* instance = nullptr;
    GlyphBitmap bitmap;
};

struct FreeTypeFont {
    explicit FreeTypeFont(const FontCase& c) : hinted(c.hinted) {
        if (FT_Init_FreeType(&library) == 0) FT_New_Face(library, c.path, 0, &face);
    }
    // The face goes first, because FT_Done_FreeType also destroys the faces still open in the
    // library.
    ~FreeTypeFont() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // Needs a non-null face. The sum is built as in OurFont::pass, glyph by glyph with failures
    // skipped, so the two totals can be compared.
    uint64_t pass(int32_t pixels) {
        uint64_t total = 0;
        // A width of 0 tells FreeType to use the height for both.
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
        const FT_Int32 flags = FT_LOAD_RENDER | (hinted ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING);
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
            if (FT_Load_Glyph(face, FT_UInt(glyph), flags) != 0) continue;
            // This is the face's single glyph slot, which the next FT_Load_Glyph overwrites, so it
            // is summed before the loop moves on.
            const FT_Bitmap& b = face->glyph->bitmap;
            for (unsigned row = 0; row < b.rows; ++row)
                for (unsigned x = 0; x < b.width; ++x)
                    total += b.buffer[row * unsigned(std::abs(b.pitch)) + x];
        }
        return total;
    }
    bool hinted;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Main fills these before any benchmark runs; the benchmark functions only read them.
std::vector<uint64_t> s_ourTotals, s_theirTotals;  // by benchmark argument

// Argument 124 gives 24 pixels here and case 1 in caseOf.
int32_t pixelsOf(int64_t argument) {
    return int32_t(argument % 100);
}
const FontCase& caseOf(int64_t argument) {
    return kCases[argument / 100];
}

// The font is opened outside the timed loop, so only the passes are timed.
void ourGlyphs(benchmark::State& state) {
    OurFont font(caseOf(state.range(0)));
    uint64_t total = 0;
    for (auto _ : state) benchmark::DoNotOptimize(total = font.pass(pixelsOf(state.range(0))));
    // The sums are integers, so the last pass must match the earlier total exactly, with no
    // tolerance.
    if (total != s_ourTotals[size_t(state.range(0))]) state.SkipWithError("a pass inked differently");
}

void freeTypeGlyphs(benchmark::State& state) {
    FreeTypeFont font(caseOf(state.range(0)));
    uint64_t total = 0;
    for (auto _ : state) benchmark::DoNotOptimize(total = font.pass(pixelsOf(state.range(0))));
    if (total != s_theirTotals[size_t(state.range(0))]) state.SkipWithError("a pass inked differently");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Arguments: 100 × font case + pixel size.
    const std::vector<int64_t> arguments = {12, 16, 24, 48, 124};
    // Indexed by the whole argument, so 200 entries hold both cases at any size below 100.
    s_ourTotals.assign(200, 0);
    s_theirTotals.assign(200, 0);
    std::printf(
        "checks: each side's total coverage over every glyph within %.0f%% of the other's; "
        "every timed pass inks what the pass before the timings inked\n",
        100 * kMostInkDifference);
    for (int64_t argument : arguments) {
        OurFont ours(caseOf(argument));
        FreeTypeFont theirs(caseOf(argument));
        if (!ours.instance || !theirs.face) {
            std::printf("check failed: %s does not open\n", caseOf(argument).path);
            return 1;
        }
        const uint64_t a = ours.pass(pixelsOf(argument)), b = theirs.pass(pixelsOf(argument));
        s_ourTotals[size_t(argument)] = a;
        s_theirTotals[size_t(argument)] = b;
        // Relative to FreeType's total: 1050 against 1000 gives 0.05 and passes, 1070 gives 0.07
        // and fails.
        const double difference = std::abs(double(a) - double(b)) / double(b);
        std::printf("%s at %d px: coverage %.2f%% off FreeType's\n", caseOf(argument).path,
                    pixelsOf(argument), 100 * difference);
        // The zero test is needed on its own: two empty totals give 0/0, a NaN, which compares
        // false with any limit.
        if (b == 0 || difference > kMostInkDifference) {
            std::printf("check failed: the glyphs are not inked alike\n");
            return 1;
        }
    }
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    for (int64_t argument : arguments) {
        // The library appends the argument to a benchmark's name, as in "Ours/glyphs/124"; the
        // pairs must use that full name to find their timings.
        const std::string suffix = "/" + std::to_string(argument);
        benchmark::RegisterBenchmark("Ours/glyphs", ourGlyphs)->Arg(argument)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("FreeType/glyphs", freeTypeGlyphs)
            ->Arg(argument)
            ->Unit(benchmark::kMillisecond);
        const std::string name =
            std::string(caseOf(argument).hinted ? "Liberation Sans hinted" : "CFF unhinted") + " at " +
            std::to_string(pixelsOf(argument)) + " px, ours / FreeType";
        reporter.addPair(name, "Ours/glyphs" + suffix, "FreeType/glyphs" + suffix);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
