// The script face of static text: TextSnapshot over a clip holding "ab" and, below it,
// "Bc" over a second line "H" (end indices exclusive), and StaticText.text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tools/swf/FreeTypeFont.h"
#include "tools/swf/MovieWriter.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;
using coreplayer::SObject;

// The scale 0x10000 is 1.0 in 16.16 fixed point, so the placement only translates; x and y are in
// twips, 20 to the pixel, so 200, 600 is 10, 30 pixels.
sw::PlaceObject place(uint16_t id, uint16_t depth, int32_t x, int32_t y, const char* name) {
    sw::PlaceObject placement;
    placement.depth = depth;
    placement.characterId = id;
    placement.matrix = sw::Matrix{0x10000, 0, 0, 0x10000, x, y};
    placement.name = name;
    return placement;
}

// Reading order gives the indices that the tests rely on: a 0, b 1, B 2, c 3, H 4. Changing the
// strings, their order or the depths shifts every expected value below.
std::vector<uint8_t> snapshotMovie() {
    const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), 1, 3, u"abBcH");
    // The 400 twips (20 pixels) are given to both the record and the run's layout; change them
    // together, or the advances no longer fit the glyph size.
    auto line = [&](const std::u16string& text, int16_t y) {
        return sw::TextRecord{font.id, 400, sw::Rgba{0, 0, 0, 255}, 0, y, sw::layOutRun(font, text, 400)};
    };
    auto staticText = [&](uint16_t id, std::vector<sw::TextRecord> records) {
        sw::Text text;
        text.id = id;
        text.bounds = {-100, 3000, -600, 1200};
        text.records = std::move(records);
        return text;
    };
    // The lower text sits at depth 2 inside the clip, which is where the selection and StaticText
    // tests look it up.
    sw::Sprite clip{
        10, {sw::Frame{std::nullopt, {place(2, 1, 200, 600, "first"), place(3, 2, 200, 1600, "second")}}}};
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, 4000, 0, 3000};
    // A definition has to precede its use in the tag stream: the font, then the texts set in it,
    // the clip that places them, and last the placement of the clip.
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {font, staticText(2, {line(u"ab", 0)}), staticText(3, {line(u"Bc", 0), line(u"H", 600)}),
                   clip, place(10, 1, 0, 0, "clip")}});
    return sw::writeMovie(movie);
}

class TextSnapshotTest : public WorkerWorldTest {
protected:
    // The base SetUp has to run first: player is null until createCore has filled it, and the
    // loading below dereferences it.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        loadRootMovie(*this, *player, snapshotMovie());
        SObject* root = movieRootOf(player->displayList);
        ASSERT_NE(root, nullptr);
        keep(placedScriptObject(*this, *player, root, "MovieClip"));
        // Depth 1 of the root is the clip itself; depths 1 and 2 of clipNode are the two texts.
        clipNode = root->childAtDepth(1);
        ASSERT_NE(clipNode, nullptr);
        clip = keep(placedScriptObject(*this, *player, clipNode, "MovieClip"));
        snapshot = keep(get(clip, "textSnapshot"));
    }
    // The player was built on the collector handed to createCore, so it is released before the
    // base world is torn down.
    void TearDown() override {
        player.reset();
        WorkerWorldTest::TearDown();
    }
    // The player is made first because the core takes a raw pointer to it; the fixture keeps
    // ownership of the player.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }
    Atom textClass(const char* name) { return definition(name, "vantor.text"); }
    Atom integer(int32_t value) { return number(value); }
    std::string getText(int32_t begin, int32_t end, bool lineEndings) {
        return textOf(call(snapshot, "getText", {integer(begin), integer(end), boolToAtom(lineEndings)}));
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
    // Not owned: the node belongs to the loaded movie and is valid only while the player lives.
    SObject* clipNode = nullptr;
    Atom clip = kNullObjectAtom;
    Atom snapshot = kNullObjectAtom;
};

TEST_F(TextSnapshotTest, ReadsAndSearchesTheClipsStaticText) {
    ASSERT_NE(snapshot, kNullObjectAtom);
    // Line ends are not counted, so indices stay the same whether or not getText is asked to write
    // them.
    EXPECT_EQ(core->toNumber(get(snapshot, "charCount")), 5);
    EXPECT_EQ(getText(0, 5, false), "abBcH");
    // A line end is written between the two text objects as well as between the two records of the
    // second one.
    EXPECT_EQ(getText(0, 5, true), "ab\nBc\nH");
    EXPECT_EQ(getText(1, 3, false), "bB");
    EXPECT_EQ(textOf(call(snapshot, "getText", {integer(0), integer(2)})), "ab");
    struct Find {
        int32_t begin;
        const char* text;
        bool caseSensitive;
        int32_t found;
    };
    // Without case, "B" from 0 already matches the b at 1; from 3 only "cH" remains, so "b" gives
    // -1. The last case matches across the line break between c and H.
    for (const Find& f :
         {Find{0, "B", true, 2}, Find{0, "B", false, 1}, Find{3, "b", false, -1}, Find{0, "cH", true, 3}})
        EXPECT_EQ(core->toNumber(call(snapshot, "findText",
                                      {integer(f.begin), text(f.text), boolToAtom(f.caseSensitive)})),
                  f.found)
            << f.text << " " << f.caseSensitive;
}

// The snapshot record lives as long as its script object.
TEST_F(TextSnapshotTest, TheRecordOutlivesACollection) {
    core->gc->collect(false);
    EXPECT_EQ(core->toNumber(get(snapshot, "charCount")), 5);
    EXPECT_EQ(getText(0, 5, false), "abBcH");
}

TEST_F(TextSnapshotTest, SelectsWithAnExclusiveEnd) {
    // An end beyond the five characters selects up to the last one, here indices 2 to 4.
    call(snapshot, "setSelected", {integer(2), integer(100), kTrueAtom});
    EXPECT_EQ(call(snapshot, "getSelected", {integer(0), integer(2)}), kFalseAtom);
    // One selected character in the range is enough: 0 to 3 takes in the B at 2, while 0 to 2
    // stops before it.
    EXPECT_EQ(call(snapshot, "getSelected", {integer(0), integer(3)}), kTrueAtom);
    EXPECT_EQ(textOf(call(snapshot, "getSelectedText")), "BcH");
    EXPECT_EQ(textOf(call(snapshot, "getSelectedText", {kTrueAtom})), "Bc\nH");
    call(snapshot, "setSelectColor", {number(0x12345678)});
    // The top byte of the given colour is replaced by full alpha: 0x12345678 is stored as
    // 0xFF345678.
    EXPECT_EQ(clipNode->childAtDepth(2)->staticTextSelection()->color, 0xFF345678u);
    call(snapshot, "setSelected", {integer(0), integer(5), kFalseAtom});
    EXPECT_EQ(textOf(call(snapshot, "getSelectedText")), "");
}

TEST_F(TextSnapshotTest, HitTestsAndDescribesGlyphs) {
    // Far from every glyph: only a large distance finds one.
    EXPECT_EQ(core->toNumber(call(snapshot, "hitTestTextNearPos", {number(500), number(500)})), -1);
    // Which glyph is nearest depends on the font's outlines, so only a valid index is required.
    EXPECT_GE(core->toNumber(call(snapshot, "hitTestTextNearPos", {number(500), number(500), number(1e6)})),
              0);
    // One record per glyph of the range, its end included, with its index in the run.
    const Atom runs = call(snapshot, "getTextRunInfo", {integer(0), integer(2)});
    // Unlike getText, where 0 to 2 reads "ab", this range also describes the B at index 2, hence
    // three records.
    ASSERT_FALSE(isNullOrUndefinedAtom(runs));
    EXPECT_EQ(get(runs, "length"), integer(3));
    EXPECT_EQ(core->toNumber(get(get(runs, "1"), "indexInRun")), 1);
}

TEST_F(TextSnapshotTest, RefusesBadArguments) {
    struct Case {
        const char* what;
        std::function<void()> body;
        int32_t errorId;
    };
    // The bodies capture the fixture by reference and run only when the loop below passes them to
    // raised. StaticText is refused here because no node is set as being wrapped.
    const Case cases[] = {
        {"findText null",
         [&] {
             call(snapshot, "findText", {integer(0), kNullObjectAtom, kTrueAtom});
         },
         int32_t(coreplayer::PlayerErrorId::NullParameter)},
        {"new StaticText", [&] { construct(textClass("StaticText")); }, int32_t(ErrorId::CannotInstantiate)},
    };
    for (const Case& c : cases) EXPECT_EQ(raised(c.body).errorId, c.errorId) << c.what;
}

TEST_F(TextSnapshotTest, StaticTextReadsItsGlyphsWithLineBreaks) {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    SObject* second = clipNode->childAtDepth(2);
    // With a node set as being wrapped, the constructor that is refused to plain scripts goes
    // through. It is cleared right after, so that later constructions are not taken for wrappers
    // of this node.
    playerCore->setNodeBeingWrapped(second);
    const Atom made = keep(construct(textClass("StaticText")));
    playerCore->setNodeBeingWrapped(nullptr);
    auto* object = static_cast<DisplayObject*>(atomObject(made));
    SObject* placeholder = object->sobject();
    // Construction may have given the object a node of its own. That node leaves the detached list
    // before it is destroyed, or the list would keep a dangling pointer.
    if (placeholder && placeholder != second) {
        std::erase(player->detachedObjects, placeholder);
        placeholder->destroy();
    }
    // From here the script object stands for the placed text, so the getter reads its glyphs;
    // lines are parted by "\r" here, where the snapshot uses "\n".
    DisplayObject::setSObject(object, second);
    EXPECT_EQ(textOf(get(made, "text")), "Bc\rH");
}

}  // namespace
}  // namespace Quenvar
