// Images of img tags drawn with their field: a library symbol of the field's movie is
// placed as a child of the field's node where the flow puts it, sized as the tag asks,
// and leaves with its placeholder. The field's grid font has no outlines, so the only
// pixels a frame shows besides the white stage are the image's.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "tests/display/GridFontField.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterPlacement.h"
#include "tests/display/WriterShapes.h"
#include "text/classic/LineRuns.h"
#include "text/classic/RichEdit.h"

namespace imageflowrender {

using namespace rendertest;

namespace sw = swfwriter;
using gridfield::kField;
using gridfield::Look;

constexpr uint16_t kDot = 5;
constexpr int32_t kFieldX = 300, kFieldY = 600;  // twips: pixel (15, 30)
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;

// The field's box and place, twips, and the stage's height, pixels.
struct Stage {
    int32_t fieldWidth = 3040, fieldHeight = 8000;
    int32_t fieldX = kFieldX, fieldY = kFieldY;
    int32_t height = 150;
};

sw::MovieDescription imageMovie(int version, const Stage& stage = {}) {
    Look look;
    look.flags = gridfield::kWrapped | textclassic::kHtml;
    look.width = stage.fieldWidth;
    sw::MovieDescription description = gridfield::layoutMovie(version, look);
    description.frameSize = sw::Rect{0, 200 * 20, 0, stage.height * 20};
    auto& tags = description.frames[0].tags;
    for (sw::Tag& tag : tags)
        if (auto* text = std::get_if<sw::EditText>(&tag)) text->bounds.ymax = stage.fieldHeight;
    tags.insert(tags.begin(), sw::Tag{sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}});
    tags.push_back(sw::Tag{rectangleShape(kDot, sw::Rgba{255, 0, 0, 255}, 200, 200)});
    tags.push_back(sw::Tag{placement(kField, 1, stage.fieldX, stage.fieldY)});
    return description;
}

struct ImageField {
    explicit ImageField(int version, const Stage& stage = {}) : movie(imageMovie(version, stage)) {
        movie.movie.exportTable["dot"] = movie.movie.findCharacter(kDot);
        movie.displayList().render();
        node = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    }
    textclassic::RichEdit* field() { return node ? node->richEdit() : nullptr; }
    uint32_t pixel(int x, int y) {
        node->setDirty(coreplayer::SObject::kDirty);
        movie.displayList().render();
        return movie.context.pixel(x, y);
    }
    RenderedMovie movie;
    coreplayer::SObject* node = nullptr;
};

TEST(ImageFlowRender, ALibrarySymbolImageShowsAtItsPlaceInTheField) {
    // A 10-pixel square shown 20 x 20 at hspace 4, vspace 6 of a version 8 field: its
    // child stands at (4, 6) of the field, pixel (19, 36) of the stage.
    ImageField f(8);
    ASSERT_NE(f.field(), nullptr);
    ASSERT_TRUE(f.field()->setText(
        "<img src=\"dot\" id=\"pic\" width=\"20\" height=\"20\" hspace=\"4\" vspace=\"6\">aaaa aaaa", true));
    ASSERT_EQ(f.field()->imageTags().size(), 1u);
    const textclassic::ImageTag& image = *f.field()->imageTags()[0];
    ASSERT_TRUE(image.hasChild);
    coreplayer::SObject* child = f.node->childAtDepth(image.childDepth);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->name, "pic");
    EXPECT_EQ(image.x, 4);
    EXPECT_EQ(image.y, 6);
    const struct {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {19 + 1, 36 + 1, kRed},    {19 + 18, 36 + 18, kRed},   {19 + 10, 36 + 10, kRed},
        {19 - 2, 36 + 10, kWhite}, {19 + 22, 36 + 10, kWhite}, {19 + 10, 36 + 22, kWhite},
    };
    for (const auto& p : probes) EXPECT_EQ(f.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;

    // Plain text in its place removes the image's child.
    ASSERT_TRUE(f.field()->setText("aaaa", true));
    EXPECT_EQ(f.node->childAtDepth(0), nullptr);
    EXPECT_EQ(f.pixel(29, 46), kWhite);
}

TEST(ImageFlowRender, AnImageWithoutSizeTakesItsSymbolsAndTheTextWrapsBesideIt) {
    ImageField f(9);
    ASSERT_NE(f.field(), nullptr);
    std::string html = "<img src=\"dot\" hspace=\"0\" vspace=\"0\">";
    for (int i = 0; i < 12; ++i) html += "aaaa ";
    ASSERT_TRUE(f.field()->setText(html, true));
    const textclassic::ImageTag& image = *f.field()->imageTags()[0];
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 10);
    // 200 twips of inset beside line 0 (the image flows 200 twips of its 1000).
    textclassic::LineLayoutInfo info;
    f.field()->layoutLineRuns(0, info);
    EXPECT_EQ(info.leftMargin, 200);
    f.field()->layoutLineRuns(1, info);
    EXPECT_EQ(info.leftMargin, 0);
    // From version 9 the box's frame of 2 pixels comes first: the square covers
    // (17..27, 32..42) of the stage.
    EXPECT_EQ(f.pixel(22, 37), kRed);
    EXPECT_EQ(f.pixel(29, 37), kWhite);
}

TEST(ImageFlowRender, SourcesThatNameNoDrawableSymbolPlaceNothing) {
    // A file name gets the empty clip its load would fill; this movie loads nothing.
    const struct {
        const char* src;
        bool holder;
    } cases[] = {{"nothing", false}, {"../dot", false},         {"dot.swf", true},
                 {"", false},        {"javascript:dot", false}, {"DOT", false}};
    for (const auto& c : cases) {
        ImageField f(8);
        ASSERT_NE(f.field(), nullptr);
        f.field()->setText(std::string("<img src=\"") + c.src + "\" width=\"20\" height=\"20\">aaaa", true);
        coreplayer::SObject* child = f.node->firstChild.get();
        EXPECT_EQ(child != nullptr, c.holder) << c.src;
        if (child) EXPECT_EQ(child->character->id, coreplayer::CharacterId::ScriptSprite) << c.src;
        EXPECT_EQ(f.pixel(29, 40), kWhite) << c.src;
    }
}

struct Probe {
    int x, y;
    uint32_t colour;
};

TEST(ImageFlowRender, AnImageLargerThanTheFieldIsClippedToTheFieldsBox) {
    // A 300-pixel square in a field of 100 x 60 pixels at (15, 30): from version 9 it
    // starts 2 pixels into the box and is cut at the box's right edge and 3 pixels above
    // its bottom. Nothing of it shows outside the field.
    ImageField f(9, Stage{2000, 1200, kFieldX, kFieldY, 150});
    ASSERT_NE(f.field(), nullptr);
    ASSERT_TRUE(f.field()->setText(
        "<img src=\"dot\" width=\"300\" height=\"300\" hspace=\"0\" vspace=\"0\">aaaa aaaa", true));
    const textclassic::ImageTag& image = *f.field()->imageTags()[0];
    ASSERT_TRUE(image.hasChild);
    EXPECT_TRUE(image.hasMask);
    // The field has no script object: its mask is a clip named after the image's depth,
    // 10000 deeper.
    const coreplayer::SObject* child = f.node->childAtDepth(image.childDepth);
    ASSERT_NE(child, nullptr);
    const coreplayer::SObject* mask = child->aux().maskPartner;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->depth, image.childDepth + 10000);
    EXPECT_EQ(mask->name, "clipper-o-Depth" + std::to_string(image.childDepth));
    const Probe probes[] = {
        {15 + 3, 30 + 3, kRed},      {15 + 98, 30 + 30, kRed},    {15 + 50, 30 + 56, kRed},
        {15 + 102, 30 + 30, kWhite}, {15 + 150, 30 + 30, kWhite}, {15 + 50, 30 + 58, kWhite},
        {15 + 50, 30 + 62, kWhite},  {15 + 50, 30 + 110, kWhite}, {15 + 150, 30 + 110, kWhite},
    };
    for (const Probe& p : probes) EXPECT_EQ(f.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;

    // The mask leaves with its image.
    ASSERT_TRUE(f.field()->setText("aaaa", true));
    EXPECT_EQ(f.node->firstChild.get(), nullptr);
    EXPECT_EQ(f.pixel(15 + 50, 30 + 30), kWhite);
}

TEST(ImageFlowRender, ScrollingMovesTheImagesWithTheirLines) {
    // Lines are 50 pixels high; the field (152 x 200 pixels at (15, 100)) shows four of
    // its eight. An 80-pixel image at the start of line 0 and a 20-pixel one at the start
    // of line 4 scroll with their lines; what leaves the box is hidden.
    ImageField f(9, Stage{3040, 4000, kFieldX, 2000, 400});
    ASSERT_NE(f.field(), nullptr);
    std::string html = "<img src=\"dot\" width=\"20\" height=\"80\" hspace=\"0\" vspace=\"0\">aaaa";
    for (int i = 1; i < 8; ++i) {
        html += "<br>";
        if (i == 4) html += "<img src=\"dot\" width=\"20\" height=\"20\" hspace=\"0\" vspace=\"0\">";
        html += "aaaa";
    }
    ASSERT_TRUE(f.field()->setText(html, true));
    ASSERT_EQ(f.field()->lineCount(), 8);
    ASSERT_EQ(f.field()->imageTags().size(), 2u);
    // An image at the start of a line flows from that line's top. Unscrolled the first
    // image covers (17..37, 102..182) of the stage and the second (17..37, 302..322), below
    // the box (which ends at 297), so hidden.
    struct Case {
        int32_t scrollV;
        std::vector<Probe> probes;
    } const cases[] = {
        {0, {{27, 110, kRed}, {27, 180, kRed}, {27, 190, kWhite}, {27, 310, kWhite}}},
        // 50 pixels up: the first image's top 48 pixels are above the box.
        {1, {{27, 90, kWhite}, {27, 103, kRed}, {27, 130, kRed}, {27, 140, kWhite}, {27, 260, kRed}}},
        // Line 0 is out of view with all of its image.
        {3, {{27, 102, kWhite}, {27, 110, kWhite}, {27, 160, kRed}, {27, 180, kWhite}}},
        {4, {{27, 110, kRed}, {27, 160, kWhite}}},
        {0, {{27, 110, kRed}, {27, 310, kWhite}}},
    };
    for (const Case& c : cases) {
        f.field()->setScrollV(c.scrollV);
        ASSERT_EQ(f.field()->scrollV, c.scrollV);
        for (const Probe& p : c.probes)
            EXPECT_EQ(f.pixel(p.x, p.y), p.colour) << "scrollV " << c.scrollV << " at " << p.x << "," << p.y;
    }
}

}  // namespace imageflowrender
