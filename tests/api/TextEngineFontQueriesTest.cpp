// What scripts ask of the text engine's fonts: `ElementFormat.getFontMetrics` scales the
// font's own metrics by the format's size (sub- and superscripts stay fractions of the
// em), `FontDescription.isFontCompatible` finds the fourth-form fonts the movie embeds by
// name and style, and `isDeviceFontCompatible` the device's; both check their arguments.

#include <string>
#include <vector>

#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/TextBlockWorld.h"
#include "tools/swf/MovieDescription.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

// An absolute path to a font installed on the machine. The movie below is built from its bytes, so
// the embedded-font tests depend on it being there.
constexpr const char* kQueriesEmbeddedFile = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// A movie embedding the CFF font twice: plain as "Embedded", bold as "EmbeddedBold"; and
// a bold "Hollow" without font data.
std::vector<uint8_t> fontQueriesMovie() {
    // Builds the movie in memory and returns it in file form, so the fonts reach the player by the
    // same loading path as those of any other movie.
    sw::MovieDescription movie;
    // Must be at least 9, because the fallback from a missing style to the font's other styles,
    // checked below, applies to movies from that version on.
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 4000, 0, 4000};
    sw::Font4 plain;
    plain.id = 1;
    plain.name = "Embedded";
    plain.data = coreplayer::fonttest::readFontFile(kQueriesEmbeddedFile);
    // Copied after the data is set, so both fonts carry the same bytes and differ in id, name and
    // the bold flag. The id has to change as well, since ids identify the definitions within a
    // movie.
    sw::Font4 bold = plain;
    bold.id = 2;
    bold.name = "EmbeddedBold";
    bold.bold = true;
    // Its data is never set, so the font can be found by name yet has nothing to draw with.
    sw::Font4 hollow;
    hollow.id = 3;
    hollow.name = "Hollow";
    movie.frames.push_back(sw::Frame{std::nullopt, {plain, bold, hollow}});
    return sw::writeMovie(movie);
}

// Adds a root movie with embedded fonts to the text block world, so that one fixture can ask about
// both embedded and device fonts. The tests reach the queries through the script classes.
class TextEngineFontQueriesTest : public TextBlockWorld {
protected:
    void beforeStage() override {
        // The base class's step has to stay in this override, as the tests also use what
        // TextBlockWorld provides, such as `format` and `sans`.
        TextBlockWorld::beforeStage();
        loadRootMovie(*this, *player, fontQueriesMovie());
    }
    Atom descriptionClass() { return definition("FontDescription", "vantor.text.engine"); }
    // The queries are static, so they are called on the class object. The arguments are atoms
    // rather than C strings so that a test can pass null for any of them.
    Atom compatible(const char* method, Atom name, Atom weight, Atom posture) {
        return call(descriptionClass(), method, {name, weight, posture});
    }
};

// Expected values are computed from the font's own fields as value * size / units per em. With
// 1000 units per em, for example, a thickness of 50 at size 24 would be 50 * 24 / 1000 = 1.2.
TEST_F(TextEngineFontQueriesTest, MetricsAreTheFontsScaledByTheSize) {
    const Atom elementFormat = format("_sans", 24);
    const Atom metrics = call(elementFormat, "getFontMetrics");
    ASSERT_NE(metrics, kNullObjectAtom);
    const coreplayer::SfntFont* font = sans->font;
    const double u = coreplayer::unitsPerEm(font), s = 24;
    // The sign flips because font coordinates grow upwards and the script's grow downwards. A
    // negative position below the baseline therefore becomes a positive offset, and the
    // strikethrough, above it, a negative one.
    EXPECT_NEAR(numberOf(metrics, "underlineOffset"), -font->underlinePosition * s / u, 1e-9);
    EXPECT_GT(numberOf(metrics, "underlineOffset"), 0) << "below the baseline, downwards";
    EXPECT_NEAR(numberOf(metrics, "underlineThickness"), font->underlineThickness * s / u, 1e-9);
    EXPECT_NEAR(numberOf(metrics, "strikethroughOffset"), -font->strikeoutPosition * s / u, 1e-9);
    EXPECT_LT(numberOf(metrics, "strikethroughOffset"), 0) << "above the baseline";
    EXPECT_NEAR(numberOf(metrics, "strikethroughThickness"), font->strikeoutSize * s / u, 1e-9);
    // Divided by the units per em but not multiplied by the size, so the result is a fraction.
    // Entry 3 gives the offset and entry 1 the scale. The subscript offset keeps its sign while
    // the superscript's is negated, as one moves down and the other up.
    EXPECT_NEAR(numberOf(metrics, "subscriptOffset"), font->subscript[3] / u, 1e-9);
    EXPECT_NEAR(numberOf(metrics, "subscriptScale"), font->subscript[1] / u, 1e-9);
    EXPECT_NEAR(numberOf(metrics, "superscriptOffset"), -font->superscript[3] / u, 1e-9);
    EXPECT_NEAR(numberOf(metrics, "superscriptScale"), font->superscript[1] / u, 1e-9);
    EXPECT_LT(numberOf(metrics, "subscriptScale"), 1) << "a fraction of the em, not of the size";
    EXPECT_NEAR(numberOf(metrics, "lineGap"), font->lineGap * s / u, 1e-9);
    // The em box: from the ideographic top above the baseline to the ideographic bottom.
    const Atom emBox = get(metrics, "emBox");
    coreplayer::FontStatus status = 0;
    // Baseline 0 is used as the top and baseline 2 as the bottom, both measured upwards in font
    // units. With a top of 0.88 em and a bottom of -0.12 em, size 24 would give y = -21.12 and a
    // height of 21.12 + 2.88 = 24.
    const double top = coreplayer::baseline(&status, font, 0, false) * s / u;
    const double bottom = coreplayer::baseline(&status, font, 2, false) * s / u;
    EXPECT_NEAR(numberOf(emBox, "y"), -top, 1e-9);
    EXPECT_NEAR(numberOf(emBox, "height"), top - bottom, 1e-9);
    EXPECT_GT(numberOf(emBox, "width"), 0);

    // Twice the size, twice the lengths; the fractions stay.
    const Atom twice = call(format("_sans", 48), "getFontMetrics");
    // Compares two results of the query with each other, so it holds whatever the font's values
    // are. The scale must not move with the size at all, hence its tighter tolerance.
    EXPECT_NEAR(numberOf(twice, "underlineOffset"), 2 * numberOf(metrics, "underlineOffset"), 1e-9);
    EXPECT_NEAR(numberOf(twice, "subscriptScale"), numberOf(metrics, "subscriptScale"), 1e-12);
}

TEST_F(TextEngineFontQueriesTest, EmbeddedFontsAreFoundByNameAndStyle) {
    const struct {
        const char* name;
        const char* weight;
        const char* posture;
        bool compatible;
    } cases[] = {
        // clang-format off
        {"Embedded", "normal", "normal", true},
        {"EmbeddedBold", "bold", "normal", true},
        // A style the movie lacks takes the font's other styles (movies from version 9).
        {"Embedded", "bold", "italic", true},
        {"Hollow", "bold", "normal", false},   // no font data
        {"Missing", "normal", "normal", false},
        {"Arial", "normal", "normal", false},  // a device font is not embedded
        // clang-format on
    };
    // The failure text names the whole combination, because a bare comparison of two boolean atoms
    // would not tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(compatible("isFontCompatible", text(c.name), text(c.weight), text(c.posture)),
                  c.compatible ? kTrueAtom : kFalseAtom)
            << c.name << " " << c.weight << " " << c.posture;
    // No name: false before the other arguments are looked at.
    EXPECT_EQ(compatible("isFontCompatible", text(""), text("heavy"), kNullObjectAtom), kFalseAtom);
    // A null name is answered like an empty one, with false, even though the weight and posture
    // are null too. The device query differs: there a null name raises error 2007.
    EXPECT_EQ(compatible("isFontCompatible", kNullObjectAtom, kNullObjectAtom, kNullObjectAtom), kFalseAtom);
}

TEST_F(TextEngineFontQueriesTest, DeviceFontsAreFoundByNameAndStyle) {
    EXPECT_EQ(compatible("isDeviceFontCompatible", text("Arial"), text("normal"), text("normal")), kTrueAtom);
    // The generic name "_sans" counts as a device font, in bold italic as well.
    EXPECT_EQ(compatible("isDeviceFontCompatible", text("_sans"), text("bold"), text("italic")), kTrueAtom);
    EXPECT_EQ(compatible("isDeviceFontCompatible", text("Embedded"), text("normal"), text("normal")),
              kFalseAtom)
        << "an embedded font is not the device's";
    EXPECT_EQ(compatible("isDeviceFontCompatible", text("No Such Face"), text("normal"), text("normal")),
              kFalseAtom);
    // An empty name is merely not found, so this query answers false instead of raising an error.
    EXPECT_EQ(compatible("isDeviceFontCompatible", text(""), text("normal"), text("normal")), kFalseAtom);
}

TEST_F(TextEngineFontQueriesTest, CompatibilityArgumentErrors) {
    // `named` is the argument expected to be at fault. It appears only in the failure text, while
    // the check itself compares the error id. The embedded rows need a non-empty name, or the
    // query would answer false before looking at the rest. "Bold" and "Italic" are refused because
    // the names are case-sensitive.
    const struct {
        const char* method;
        Atom name, weight, posture;
        int errorId;
        const char* named;
    } cases[] = {
        {"isFontCompatible", text("Embedded"), kNullObjectAtom, text("normal"), 2007, "fontWeight"},
        {"isFontCompatible", text("Embedded"), text("normal"), kNullObjectAtom, 2007, "fontPosture"},
        {"isFontCompatible", text("Embedded"), text("heavy"), text("normal"), 2008, "fontWeight"},
        {"isFontCompatible", text("Embedded"), text("normal"), text("oblique"), 2008, "fontPosture"},
        {"isDeviceFontCompatible", kNullObjectAtom, text("normal"), text("normal"), 2007, "fontName"},
        {"isDeviceFontCompatible", text("Arial"), kNullObjectAtom, text("normal"), 2007, "fontWeight"},
        {"isDeviceFontCompatible", text("Arial"), text("normal"), kNullObjectAtom, 2007, "fontPosture"},
        {"isDeviceFontCompatible", text("Arial"), text("Bold"), text("normal"), 2008, "fontWeight"},
        {"isDeviceFontCompatible", text("Arial"), text("normal"), text("Italic"), 2008, "fontPosture"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raised([&] { compatible(c.method, c.name, c.weight, c.posture); }).errorId, c.errorId)
            << c.method << " " << c.named;
}

}  // namespace
}  // namespace Quenvar
