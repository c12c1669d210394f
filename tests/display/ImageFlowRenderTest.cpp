// Images of img tags drawn with their field: a library symbol of the field's movie is
// placed as a child of the field's node where the flow puts it, sized as the tag asks,
// and leaves with its placeholder. The field's grid font has no outlines, so the only
// pixels a frame shows besides the white stage are the image's.

#include <gtest/gtest.h>

#include <string>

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

sw::MovieDescription imageMovie(int version) {
    Look look;
    look.flags = gridfield::kWrapped | textclassic::kHtml;
    look.width = 3040;
    sw::MovieDescription description = gridfield::layoutMovie(version, look);
    description.frameSize = sw::Rect{0, 200 * 20, 0, 150 * 20};
    auto& tags = description.frames[0].tags;
    tags.insert(tags.begin(), sw::Tag{sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}});
    tags.push_back(sw::Tag{rectangleShape(kDot, sw::Rgba{255, 0, 0, 255}, 200, 200)});
    tags.push_back(sw::Tag{placement(kField, 1, kFieldX, kFieldY)});
    return description;
}

struct ImageField {
    explicit ImageField(int version) : movie(imageMovie(version)) {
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
    struct Probe {
        int x, y;
        uint32_t colour;
    } const probes[] = {
        {19 + 1, 36 + 1, kRed},    {19 + 18, 36 + 18, kRed},   {19 + 10, 36 + 10, kRed},
        {19 - 2, 36 + 10, kWhite}, {19 + 22, 36 + 10, kWhite}, {19 + 10, 36 + 22, kWhite},
    };
    for (const Probe& p : probes) EXPECT_EQ(f.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;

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

}  // namespace imageflowrender
