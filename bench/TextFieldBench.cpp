// Classic text fields drawn each frame through the display list into a 1024x768 canvas,
// against cairo drawing the same glyphs of the same font file (DejaVu Sans through
// FreeType) into a 1024x768 image in the same run:
//
// - Score: a one-line field of 40 characters at 24 pixels whose text is set every frame
//   (a new score each time), laid out and drawn; one iteration is one frame, the field's
//   rectangle redrawn. Cairo's side turns the same 40 characters into glyphs and paints
//   the same rectangle, its background and the glyphs clipped to it.
// - Scroll: a 600x560-pixel field of 2,000 lines at 16 pixels, laid out once, scrolled a
//   line per frame and drawn; cairo's side keeps the 2,000 lines as glyphs laid out once
//   and paints the rectangle with the lines the scroll shows.
//
// The aims are under 0.2 ms a score frame and 1 ms a scroll frame on one core: run
// under `taskset -c 0` for the one-core figure. Before the timings the bench checks that
// both sides ink the field alike (the total ink of each side's field within 25 % of the
// other's) and that nothing outside the field is drawn after the first frame; after
// each run, that the last frame still inks its field.

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "bench/RatioReporter.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/display/WriterPlacement.h"
#include "text/classic/EditTextRecord.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/FreeTypeFont.h"
#include "tools/swf/MovieWriter.h"

namespace {

namespace sw = swfwriter;
using coreplayer::SObject;
using textclassic::RichEdit;

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr double kMostInkDifference = 0.25;

// The fields' pixel rectangles and font sizes.
struct FieldBox {
    int32_t x, y, width, height, pixels;
};
constexpr FieldBox kScoreBox{40, 40, 400, 36, 24};
constexpr FieldBox kLongBox{40, 120, 600, 560, 16};
constexpr int32_t kLongLines = 2000;
constexpr int32_t kGutterPixels = 2;

// Sorted: the font's code table is searched.
const std::u16string kCharacters = u" 0123456789HSceklorst";

std::string scoreText(int frame) {
    char text[64];
    std::snprintf(text, sizeof text, "Score %07d   Hole %02d   Strokes %03d    ", frame * 37 % 10000000,
                  frame % 18 + 1, frame % 1000);
    return std::string(text, 40);
}

std::string longText() {
    std::string text;
    char line[64];
    for (int i = 0; i < kLongLines; ++i) {
        std::snprintf(line, sizeof line, "Hole %04d   Strokes %02d   Score %07d", i, i % 7 + 1, i * 131);
        if (i) text += '\r';
        text += line;
    }
    return text;
}

sw::EditText fieldRecord(uint16_t id, const FieldBox& box, uint16_t flags, const std::string& text) {
    sw::EditText field;
    field.id = id;
    field.bounds = {0, box.width * 20, 0, box.height * 20};
    field.flags = uint16_t(textclassic::kEmbeddedFonts | textclassic::kReadOnly | flags);
    field.font = {{1, uint16_t(box.pixels * 20)}};
    field.color = sw::Rgba{0, 0, 0, 255};
    field.initialText = text;
    return field;
}

// The total ink (255 less the green level) of a rectangle of 32-bit pixels.
uint64_t inkOf(const uint8_t* pixels, size_t rowBytes, const FieldBox& box) {
    uint64_t ink = 0;
    for (int32_t y = box.y; y < box.y + box.height; ++y)
        for (int32_t x = box.x; x < box.x + box.width; ++x)
            ink += 255 - pixels[size_t(y) * rowBytes + size_t(x) * 4 + 1];
    return ink;
}

// Our side: the movie with both fields, played into the memory canvas. Advanced fields
// (a CSMTextSettings record each) draw through the process's anti-aliased glyph
// renderer and its glyph cache; the others draw their glyphs as outlines.
class FieldMovie {
public:
    explicit FieldMovie(bool advanced = false) : process(advanced), context(kWidth, kHeight) {
        if (advanced) player.attachGlobals(process.globals);
        sw::MovieDescription movie;
        movie.version = 10;
        movie.frameSize = sw::Rect{0, kWidth * 20, 0, kHeight * 20};
        sw::Frame frame{std::nullopt,
                        {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}},
                         sw::fontFromFile(sw::defaultFontFile(), 1, 3, kCharacters)}};
        frame.tags.push_back(fieldRecord(2, kScoreBox, 0, scoreText(0)));
        frame.tags.push_back(rendertest::placement(2, 1, kScoreBox.x * 20, kScoreBox.y * 20));
        frame.tags.push_back(fieldRecord(3, kLongBox, textclassic::kMultiline, longText()));
        frame.tags.push_back(rendertest::placement(3, 2, kLongBox.x * 20, kLongBox.y * 20));
        if (advanced)
            for (uint16_t id : {2, 3}) frame.tags.push_back(sw::CsmTextSettings{id, 1, 1, 0, 0});
        movie.frames.push_back(frame);
        const std::vector<uint8_t> file = sw::writeMovie(movie);
        player.rootMovie = &root;
        root.onStreamData(file.data(), int32_t(file.size()));
        root.onStreamComplete();
        player.displayList.updateStageMatrix({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 1,
                                             coreplayer::DisplayList::kExactFit);
        player.displayList.setGPUCompositor(&context);
        player.displayList.render();
        SObject* movieRoot = player.displayList.getRoot()->firstChild;
        score = movieRoot ? movieRoot->childAtDepth(1) : nullptr;
        scrolled = movieRoot ? movieRoot->childAtDepth(2) : nullptr;
    }
    ~FieldMovie() { player.displayList.setGPUCompositor(nullptr); }
    bool ready() const {
        return score && score->richEdit() && scrolled && scrolled->richEdit() &&
               (!process.on || player.hasMaravex());
    }

    // As the TextField text setter does: the new text, and the node marked for redraw. A
    // frame is kept out of line so that a profile can count frames by its calls.
    [[gnu::noinline]] void setScore(int frame) {
        const std::string text = scoreText(frame);
        if (score->richEdit()->setText(text, false)) score->setDirty(SObject::kDirty);
        player.displayList.render();
    }
    [[gnu::noinline]] void scrollTo(int32_t line) {
        scrolled->richEdit()->setScrollV(line);
        scrolled->setDirty(SObject::kDirty);
        player.displayList.render();
    }
    int32_t maxScroll() { return scrolled->richEdit()->getMaxScrollV(); }
    uint64_t ink(const FieldBox& box) const {
        return inkOf(context.canvas.memory.data(), size_t(kWidth) * 4, box);
    }
    uint64_t inkOutsideFields() const {
        const uint64_t all =
            inkOf(context.canvas.memory.data(), size_t(kWidth) * 4, {0, 0, kWidth, kHeight, 0});
        return all - ink(kScoreBox) - ink(kLongBox);
    }

    // The process the player belongs to, shut down after the player is gone.
    struct Process {
        explicit Process(bool on) : on(on) {
            if (on) globals.init();
        }
        ~Process() {
            if (on) globals.shutdown();
        }
        bool on;
        coreplayer::CoreGlobals globals;
    } process;
    rendertest::MemoryDisplayContext context;
    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& root = *coreplayer::ScriptPlayer::create(&player);
    SObject* score = nullptr;
    SObject* scrolled = nullptr;
};

class AdvancedFieldMovie : public FieldMovie {
public:
    AdvancedFieldMovie() : FieldMovie(true) {}
};

// Cairo's side: the same font file at the same pixel sizes, one image surface.
class CairoFields {
public:
    CairoFields() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        static FT_Library library = nullptr;
        if (!library && FT_Init_FreeType(&library) != 0) return;
        FT_Face face = nullptr;
        if (FT_New_Face(library, sw::defaultFontFile().c_str(), 0, &face) != 0) return;
        // The face is closed when cairo lets go of its font face, which may be after ours.
        static cairo_user_data_key_t faceKey;
        fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
        cairo_font_face_set_user_data(fontFace, &faceKey, face,
                                      [](void* closing) { FT_Done_Face(static_cast<FT_Face>(closing)); });
        scoreFont = scaledFont(kScoreBox.pixels);
        longFont = scaledFont(kLongBox.pixels);
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(longFont, &extents);
        lineHeight = extents.ascent + extents.descent;
        longAscent = extents.ascent;
        cairo_scaled_font_extents(scoreFont, &extents);
        scoreAscent = extents.ascent;
        // The long text laid out once, a glyph list per line.
        const std::string text = longText();
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\r', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(glyphsOf(longFont, text.substr(start, end - start), 0, 0));
            start = end + 1;
        }
    }
    ~CairoFields() {
        if (scoreFont) cairo_scaled_font_destroy(scoreFont);
        if (longFont) cairo_scaled_font_destroy(longFont);
        if (fontFace) cairo_font_face_destroy(fontFace);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    bool ready() const { return scoreFont && longFont && lines.size() == size_t(kLongLines); }

    void setScore(int frame) {
        const std::string text = scoreText(frame);
        std::vector<cairo_glyph_t> glyphs =
            glyphsOf(scoreFont, text, kScoreBox.x + kGutterPixels, kScoreBox.y + kGutterPixels + scoreAscent);
        beginBox(kScoreBox, scoreFont);
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
        endBox();
    }
    void scrollTo(int32_t line) {
        beginBox(kLongBox, longFont);
        const double top = kLongBox.y + kGutterPixels;
        const double bottom = kLongBox.y + kLongBox.height - kGutterPixels;
        std::vector<cairo_glyph_t> shown;
        for (int32_t i = line; i < kLongLines; ++i) {
            const double y = top + (i - line) * lineHeight;
            if (i > line && y + lineHeight > bottom) break;
            shown = lines[size_t(i)];
            for (cairo_glyph_t& glyph : shown) {
                glyph.x += kLongBox.x + kGutterPixels;
                glyph.y += y + longAscent;
            }
            cairo_show_glyphs(cr, shown.data(), int(shown.size()));
        }
        endBox();
    }
    uint64_t ink(const FieldBox& box) {
        cairo_surface_flush(surface);
        return inkOf(cairo_image_surface_get_data(surface), size_t(cairo_image_surface_get_stride(surface)),
                     box);
    }

private:
    cairo_scaled_font_t* scaledFont(int32_t pixels) {
        cairo_matrix_t size, identity;
        cairo_matrix_init_scale(&size, pixels, pixels);
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_scaled_font_t* made = cairo_scaled_font_create(fontFace, &size, &identity, options);
        cairo_font_options_destroy(options);
        return made;
    }
    std::vector<cairo_glyph_t> glyphsOf(cairo_scaled_font_t* font, const std::string& text, double x,
                                        double y) {
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        cairo_scaled_font_text_to_glyphs(font, x, y, text.data(), int(text.size()), &glyphs, &count, nullptr,
                                         nullptr, nullptr);
        std::vector<cairo_glyph_t> out(glyphs, glyphs + count);
        cairo_glyph_free(glyphs);
        return out;
    }
    // The field's rectangle cleared to its background, clipped to its text area.
    void beginBox(const FieldBox& box, cairo_scaled_font_t* font) {
        cairo_save(cr);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_reset_clip(cr);
        cairo_rectangle(cr, box.x + kGutterPixels, box.y + kGutterPixels, box.width - 2 * kGutterPixels,
                        box.height - 2 * kGutterPixels);
        cairo_clip(cr);
        cairo_set_scaled_font(cr, font);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    void endBox() {
        cairo_restore(cr);
        cairo_surface_flush(surface);
    }

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_font_face_t* fontFace = nullptr;
    cairo_scaled_font_t* scoreFont = nullptr;
    cairo_scaled_font_t* longFont = nullptr;
    double lineHeight = 0, longAscent = 0, scoreAscent = 0;
    std::vector<std::vector<cairo_glyph_t>> lines;
};

template <typename Side>
void scoreFrames(benchmark::State& state) {
    Side side;
    if (!side.ready()) return state.SkipWithError("the fields could not be made");
    int frame = 0;
    for (auto _ : state) side.setScore(++frame);
    if (side.ink(kScoreBox) == 0) state.SkipWithError("the last score frame inked nothing");
}

template <typename Side>
void scrollFrames(benchmark::State& state) {
    Side side;
    if (!side.ready()) return state.SkipWithError("the fields could not be made");
    int32_t line = 0;
    for (auto _ : state) {
        line = line + 1 < kLongLines - 30 ? line + 1 : 0;
        side.scrollTo(line);
    }
    if (side.ink(kLongBox) == 0) state.SkipWithError("the last scroll frame inked nothing");
}

// The sides draw the same frames alike, and ours draws nothing outside its fields.
template <typename Ours>
bool checkSides(const char* name) {
    Ours ours;
    CairoFields cairo;
    if (!ours.ready() || !cairo.ready() || ours.maxScroll() < kLongLines - 40) {
        std::printf("check failed: the fields could not be made (most scroll %d)\n",
                    ours.ready() ? ours.maxScroll() : -1);
        return false;
    }
    bool alike = true;
    auto compare = [&](const char* field, uint64_t a, uint64_t b) {
        const double difference = std::abs(double(a) - double(b)) / double(std::max<uint64_t>(b, 1));
        std::printf("Ink of the %s %s field: ours %llu, cairo %llu (%.1f%% apart)\n", name, field,
                    (unsigned long long)a, (unsigned long long)b, 100 * difference);
        if (a == 0 || difference > kMostInkDifference) alike = false;
    };
    ours.setScore(7);
    cairo.setScore(7);
    compare("score", ours.ink(kScoreBox), cairo.ink(kScoreBox));
    ours.scrollTo(1234);
    cairo.scrollTo(1234);
    compare("scrolled", ours.ink(kLongBox), cairo.ink(kLongBox));
    if (ours.inkOutsideFields() != 0) {
        std::printf("check failed: our frame inks outside the fields\n");
        return false;
    }
    if (!alike) std::printf("check failed: the sides do not ink the fields alike\n");
    return alike;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    std::printf(
        "checks: each side's ink of a score frame and of a scrolled frame within %.0f%% of the other's, "
        "nothing of ours drawn outside the fields, and the last frame of each run inks its field\n",
        100 * kMostInkDifference);
    if (!checkSides<FieldMovie>("outline") || !checkSides<AdvancedFieldMovie>("advanced")) {
        Zunder::GCHeap::destroy();
        return 1;
    }
    benchmark::RegisterBenchmark("TextField/score", scoreFrames<FieldMovie>)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("AdvancedTextField/score", scoreFrames<AdvancedFieldMovie>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Cairo/score", scoreFrames<CairoFields>)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TextField/scroll", scrollFrames<FieldMovie>)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("AdvancedTextField/scroll", scrollFrames<AdvancedFieldMovie>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Cairo/scroll", scrollFrames<CairoFields>)->Unit(benchmark::kMicrosecond);
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    reporter.addPair("Text field / cairo, 40-character score set and drawn", "TextField/score",
                     "Cairo/score");
    reporter.addPair("Text field / cairo, 2,000-line field scrolled a line", "TextField/scroll",
                     "Cairo/scroll");
    reporter.addPair("Advanced text field / cairo, 40-character score set and drawn",
                     "AdvancedTextField/score", "Cairo/score");
    reporter.addPair("Advanced text field / cairo, 2,000-line field scrolled a line",
                     "AdvancedTextField/scroll", "Cairo/scroll");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return 0;
}
