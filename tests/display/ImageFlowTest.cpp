// Images floating beside the text of classic text fields: the insets of the lines beside
// an image, the wrap those insets cause, stacking of images on one side from version 9,
// where images are placed, and the loads the flow asks for.
//
// The grid font field (embedded fonts: a device unit is a twip) is 3040 twips wide, so
// its text area is 2960 twips; lines are 1000 twips high. "aaaa" is 400 twips and a
// space 50: six words fit a free line, five beside an image 20 pixels wide.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/GridFontField.h"
#include "text/classic/LineLayout.h"
#include "text/classic/LineRuns.h"
#include "text/classic/RichEdit.h"

namespace {

using namespace gridfield;
using namespace textclassic;

constexpr const char* kWords =
    "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa";

// Makes every image as a symbol at the next depth and keeps what the field asked.
struct ImageHooks : LineLayoutHooks {
    bool createSymbolImage(RichEdit&, ImageTag& image) override {
        made.push_back(image.src);
        if (image.src == "missing") return false;
        image.childDepth = int32_t(made.size());
        image.hasChild = 1;
        return true;
    }
    void loadImageUrl(RichEdit&, ImageTag& image) override {
        loads.push_back(image.src);
        image.childDepth = 100 + int32_t(loads.size());
        image.hasChild = 1;
    }
    void placeImage(RichEdit&, ImageTag& image) override { placed.push_back({image.src, image.x, image.y}); }
    void removeImage(RichEdit&, ImageTag& image) override { removed.push_back(image.src); }
    bool hasScriptOwner(const RichEdit&) const override { return scriptOwner; }
    bool scriptOwner = false;
    struct Placement {
        std::string src;
        int32_t x, y;
    };
    std::vector<std::string> made, loads, removed;
    std::vector<Placement> placed;
};

struct FlowField {
    explicit FlowField(int version) : laid(version, look(), &hooks) {}
    static Look look() {
        Look l;
        l.flags = kWrapped | kHtml;
        l.width = 3040;
        return l;
    }
    // Left and right insets of each line, device units.
    std::vector<std::pair<int32_t, int32_t>> margins() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < laid.field.lineCount(); ++i) {
            LineLayoutInfo info;
            laid.field.layoutLineRuns(i, info);
            out.push_back({info.leftMargin, info.rightMargin});
        }
        return out;
    }
    // The words on each line (an image's placeholder is not a word).
    std::vector<int> wordsPerLine() {
        std::vector<int> out;
        for (const std::u16string& line : laid.lines()) {
            int words = 0;
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] == u'a' && (i == 0 || line[i - 1] != u'a')) ++words;
            out.push_back(words);
        }
        return out;
    }
    ImageHooks hooks;
    LaidOutField laid;
};

using Margins = std::vector<std::pair<int32_t, int32_t>>;

TEST(ImageFlow, LinesBesideAnImageAreInsetOnItsSideAndWrapShorter) {
    // A 20 x 60 pixel image (no spacing) flows 1200 twips: beside lines 0 and 1.
    struct Case {
        const char* align;
        Margins margins;
        int32_t x;
    } const cases[] = {
        {"left", {{400, 0}, {400, 0}, {0, 0}, {0, 0}}, 2},
        {"right", {{0, 400}, {0, 400}, {0, 0}, {0, 0}}, 152 - 20},
    };
    for (const Case& c : cases) {
        FlowField f(9);
        ASSERT_TRUE(
            f.laid.set(std::string("<img src=\"dot\" width=\"20\" height=\"60\" hspace=\"0\" vspace=\"0\" "
                                   "align=\"") +
                           c.align + "\">" + kWords,
                       true));
        Margins margins = f.margins();
        margins.resize(4);
        EXPECT_EQ(margins, c.margins) << c.align;
        const std::vector<int> words = f.wordsPerLine();
        ASSERT_GE(words.size(), 3u);
        EXPECT_EQ(words[0], 5) << c.align;
        EXPECT_EQ(words[1], 5) << c.align;
        EXPECT_EQ(words[2], 6) << c.align;
        EXPECT_EQ(f.hooks.made, std::vector<std::string>{"dot"});
        ASSERT_FALSE(f.hooks.placed.empty());
        EXPECT_EQ(f.hooks.placed.back().x, c.x) << c.align;
        EXPECT_EQ(f.hooks.placed.back().y, 2) << c.align;
    }
}

TEST(ImageFlow, SpacingWidensTheInsetAndLengthensTheFlow) {
    // 20 x 40 with hspace 5 and vspace 10: inset (20 + 10) px = 600 twips, flow
    // (40 + 20) px = 1200 twips; the image stands at hspace, vspace (plus the frame of 2).
    FlowField f(9);
    f.laid.set(
        std::string("<img src=\"dot\" width=\"20\" height=\"40\" hspace=\"5\" vspace=\"10\">") + kWords,
        true);
    Margins margins = f.margins();
    margins.resize(3);
    EXPECT_EQ(margins, (Margins{{600, 0}, {600, 0}, {0, 0}}));
    ASSERT_FALSE(f.hooks.placed.empty());
    EXPECT_EQ(f.hooks.placed.back().x, 5 + 2);
    EXPECT_EQ(f.hooks.placed.back().y, 10 + 2);
}

TEST(ImageFlow, ImagesOnOneSideStackFromVersion9AndOverlapBefore) {
    // A second image starts in line 0 while the first flows; from version 9 it waits
    // below the first (its top at 1200 twips), before that it flows from line 1 at once.
    const std::string html =
        std::string("<img src=\"a\" width=\"20\" height=\"60\" hspace=\"0\" vspace=\"0\">aaaa ") +
        "<img src=\"b\" width=\"40\" height=\"60\" hspace=\"0\" vspace=\"0\">" + kWords;
    struct Case {
        int version;
        Margins margins;
        int32_t secondY;
    } const cases[] = {
        {9, {{400, 0}, {400, 0}, {800, 0}, {0, 0}}, 60 + 2},
        {8, {{400, 0}, {800, 0}, {800, 0}, {0, 0}}, 50},
    };
    for (const Case& c : cases) {
        FlowField f(c.version);
        f.laid.set(html, true);
        Margins margins = f.margins();
        margins.resize(4);
        EXPECT_EQ(margins, c.margins) << c.version;
        const auto& images = f.laid.field.imageTags();
        ASSERT_EQ(images.size(), 2u);
        ASSERT_TRUE(images[1]->hasChild);
        int32_t y = -1;
        for (const auto& p : f.hooks.placed)
            if (p.src == "b") y = p.y;
        EXPECT_EQ(y, c.secondY) << c.version;
    }
}

TEST(ImageFlow, AnImageOnTheLastLineIsPlacedBelowTheText) {
    FlowField f(9);
    f.laid.set("aaaa<img src=\"dot\" width=\"10\" height=\"10\" vspace=\"0\">", true);
    ASSERT_EQ(f.laid.field.imageTags().size(), 1u);
    const ImageTag& image = *f.laid.field.imageTags()[0];
    EXPECT_EQ(image.flowY, f.laid.field.getTextHeight());
    EXPECT_EQ(f.hooks.made, std::vector<std::string>{"dot"});
    EXPECT_EQ(image.y, int32_t(image.flowY / 20) + 2);
}

TEST(ImageFlow, FilesLoadAndUnknownSymbolsFallBackToTheLoadInScriptContentOnly) {
    // Legacy content shows a name its library does not export as nothing.
    for (const bool scriptContent : {true, false}) {
        FlowField f(9);
        f.hooks.scriptOwner = scriptContent;
        f.laid.set(std::string("<img src=\"pic.png\" width=\"10\" height=\"10\"><img src=\"missing\" "
                               "width=\"10\" height=\"10\">") +
                       kWords,
                   true);
        const std::vector<std::string> loads = scriptContent ? std::vector<std::string>{"pic.png", "missing"}
                                                             : std::vector<std::string>{"pic.png"};
        EXPECT_EQ(f.hooks.loads, loads) << scriptContent;
        EXPECT_EQ(f.hooks.made, std::vector<std::string>{"missing"}) << scriptContent;
        EXPECT_EQ(f.laid.field.imageTags()[1]->loadAsUrl != 0, scriptContent);
    }
}

TEST(ImageFlow, DeletingTheTextDropsTheImagesAndTheirInsets) {
    FlowField f(9);
    f.laid.set(std::string("<img src=\"dot\" width=\"20\" height=\"60\" hspace=\"0\" vspace=\"0\">") + kWords,
               true);
    ASSERT_EQ(f.margins()[0].first, 400);
    f.laid.set(kWords, true);
    EXPECT_EQ(f.hooks.removed, std::vector<std::string>{"dot"});
    EXPECT_TRUE(f.laid.field.imageTags().empty());
    for (const auto& m : f.margins()) EXPECT_EQ(m, (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_EQ(f.wordsPerLine()[0], 6);
}

TEST(ImageFlow, BadImageAttributesDoNoHarm) {
    // Huge, negative and unreadable sizes lay out without a crash; insets stay within
    // what a line can hold.
    const char* const tags[] = {
        "<img src=\"dot\" width=\"99999999999\" height=\"99999999999\">",
        "<img src=\"dot\" width=\"-500\" height=\"-500\" hspace=\"-9\" vspace=\"-9\">",
        "<img src=\"dot\" width=\"x\" height=\"\" align=\"RIGHT\">",
        "<img src=\"\">",
        "<img width=\"10\">",
    };
    for (const char* tag : tags) {
        FlowField f(9);
        EXPECT_TRUE(f.laid.set(std::string(tag) + kWords + tag, true)) << tag;
        EXPECT_GE(f.laid.field.lineCount(), 1) << tag;
        for (const auto& [left, right] : f.margins()) {
            EXPECT_GE(left, 0) << tag;
            EXPECT_GE(right, 0) << tag;
        }
    }
}

TEST(ImageFlow, TabStopsCountFromTheInsetBesideALeftImage) {
    // Stops at 50 and 100 pixels (1000, 2000 twips) from the text area's left edge (0 in
    // a field without an owner) plus the line's margin: beside a left image 20 pixels wide (an inset of 400)
    // they move right with the text; beside a right image, and below either, they stay. A tab past the last
    // stop does not move the pen.
    const std::string body = "<tab>aaaa<br><tab>aaaa<br><tab>aaaa<br><tab><tab><tab>aaaa</textformat>";
    struct Case {
        const char* align;
        int32_t line, column;
        double x;
    } const cases[] = {
        {"left", 0, 2, 1400},  {"left", 1, 1, 1400},  {"left", 2, 1, 1000},
        {"left", 3, 1, 1000},  {"left", 3, 2, 2000},  {"left", 3, 3, 2000},
        {"right", 0, 2, 1000}, {"right", 1, 1, 1000}, {"right", 2, 1, 1000},
    };
    for (const Case& c : cases) {
        FlowField f(9);
        ASSERT_TRUE(f.laid.set(std::string("<textformat tabstops=\"50,100\"><img src=\"dot\" width=\"20\" "
                                           "height=\"60\" hspace=\"0\" vspace=\"0\" align=\"") +
                                   c.align + "\">" + body,
                               true));
        ASSERT_EQ(f.laid.field.lineCount(), 4) << c.align;
        EXPECT_EQ(f.laid.columnX(c.line, c.column), c.x)
            << c.align << " line " << c.line << " column " << c.column;
    }
}

TEST(ImageFlow, FromVersion11AnAutosizingFieldWidensForItsImages) {
    // A field 1000 twips wide without word wrap holds short text and, on its last line, an
    // image 100 pixels wide with 8 pixels of space on each side: 2320 twips. From version
    // 11 the box's right edge moves out to hold it; below, only the text counts. Text wider
    // than the image, and a field with word wrap, keep their widths.
    constexpr const char* kImage = "<img src=\"dot\" width=\"100\" height=\"20\" hspace=\"8\" vspace=\"0\">";
    const std::string shortText = std::string("aa") + kImage;
    const std::string longText = std::string(30, 'a') + kImage;
    struct Case {
        int32_t mode;
        const std::string* text;
        bool wrap;
    } const cases[] = {
        {1, &shortText, false}, {2, &shortText, false}, {3, &shortText, false},
        {1, &longText, false},  {3, &longText, false},  {1, &shortText, true},
    };
    for (const Case& c : cases) {
        Zunder::SRECT boxes[2];
        uint8_t pending[2] = {};
        for (int v = 0; v < 2; ++v) {
            Look look;
            look.flags = kEmbeddedFonts | kMultiline | kHtml | (c.wrap ? kWordWrap : 0);
            ImageHooks hooks;
            LaidOutField laid(v == 0 ? 10 : 11, look, &hooks);
            ASSERT_TRUE(laid.set(*c.text, true));
            laid.field.setAutoSize(c.mode);
            laid.field.autoSizePending = 0;
            boxes[v] = laid.field.autoSize();
            pending[v] = laid.field.autoSizePending;
            // Both versions make the box tall enough for the image below the text.
            const ImageTag& image = *laid.field.imageTags()[0];
            EXPECT_GE(boxes[v].ymax, (image.flowY / 20 + 20) * 20) << c.mode;
        }
        const Zunder::SRECT& older = boxes[0];
        const Zunder::SRECT& newer = boxes[1];
        const std::string label = "mode " + std::to_string(c.mode) +
                                  (c.text == &longText ? " long" : " short") + (c.wrap ? " wrapped" : "");
        EXPECT_EQ(newer.xmin, older.xmin) << label;
        EXPECT_EQ(newer.ymax, older.ymax) << label;
        if (c.wrap) {
            EXPECT_EQ(older.xmax - older.xmin, 1000) << label;
            EXPECT_EQ(newer.xmax, older.xmax) << label;
        } else if (c.text == &shortText) {
            EXPECT_LT(older.xmax - older.xmin, 2320) << label;
            EXPECT_EQ(newer.xmax - newer.xmin, 2320) << label;
            EXPECT_TRUE(pending[1]) << label;
        } else {
            EXPECT_GT(older.xmax - older.xmin, 2320) << label;
            EXPECT_EQ(newer.xmax, older.xmax) << label;
        }
    }
}

}  // namespace
