// Sprites placed with clip actions: the place record's handlers reach the sprite's
// timeline with their event flags read at the movie's width, and a cut or overlong
// clip-action list is never read past its tag.
#include <gtest/gtest.h>

#include "avm1/core/ClipActions.h"
#include "avm1/core/ClipEventFlags.h"
#include "tests/player/MovieTestPlayer.h"
#include "tools/swf/MovieWriter.h"

using namespace movietest;

namespace {

namespace sw = swfwriter;

struct RecordingQueue : avm1::ClipActionQueue {
    void push(const avm1::ClipActionEntry& entry) override { entries.push_back(entry); }
    std::vector<avm1::ClipActionEntry> entries;
};

// Sprite 2 (one frame showing nothing) placed at depth 1 by a record of the given form.
sw::MovieDescription spriteWithActions(int version, int placeVersion,
                                       const std::vector<sw::ClipActionRecord>& records) {
    sw::MovieDescription movie;
    movie.version = version;
    if (version >= 9) movie.fileAttributes = 0x08;
    sw::Sprite sprite;
    sprite.id = 2;
    sprite.frames.push_back(sw::Frame{});
    sw::PlaceObject place;
    place.version = placeVersion;
    place.characterId = 2;
    place.depth = 1;
    place.matrix = sw::Matrix{};
    place.name = "clip";
    place.clipActions = records;
    movie.frames.push_back(sw::Frame{std::nullopt, {sprite, place}});
    return movie;
}

avm1::ClipActions* clipActionsAtDepth1(LoadedMovie& loaded) {
    SObject* sprite = loaded.movie.rootObject ? loaded.movie.rootObject->childAtDepth(1) : nullptr;
    if (!sprite || !sprite->timeline) return nullptr;
    return sprite->timeline->getClipActions();
}

}  // namespace

// SWF 5 writes 16-bit event fields: read 32 bits wide, the all-events field would run
// into the first block. The queued block's offset is its place in the file.
TEST(ClipActionPlacement, EventFlagsAreReadAtTheMovieWidthAndBlocksKeepTheirFilePositions) {
    using namespace avm1;
    const sw::ClipActionRecord loadAndEnterFrame{
        kClipEventLoad | kClipEventEnterFrame, std::nullopt, {0x07, 0x00}};
    const sw::ClipActionRecord keyPressAndConstruct{
        kClipEventKeyPress | kClipEventConstruct, 13, {0x06, 0x00}};
    const sw::ClipActionRecord mouseDown{kClipEventMouseDown, std::nullopt, {0x04, 0x00}};
    // Events above bit 15 do not exist in SWF 5 content.
    struct Case {
        int version, placeVersion;
        std::vector<sw::ClipActionRecord> records;
        uint32_t mask;
    } cases[] = {
        {5, 2, {loadAndEnterFrame, mouseDown}, kClipEventLoad | kClipEventEnterFrame | kClipEventMouseDown},
        {6,
         2,
         {loadAndEnterFrame, keyPressAndConstruct, mouseDown},
         kClipEventLoad | kClipEventEnterFrame | kClipEventKeyPress | kClipEventConstruct |
             kClipEventMouseDown},
        {8,
         3,
         {loadAndEnterFrame, keyPressAndConstruct, mouseDown},
         kClipEventLoad | kClipEventEnterFrame | kClipEventKeyPress | kClipEventConstruct |
             kClipEventMouseDown},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file =
            sw::writeMovie(spriteWithActions(c.version, c.placeVersion, c.records));
        LoadedMovie loaded;
        loaded.feed(file);
        ClipActions* actions = clipActionsAtDepth1(loaded);
        ASSERT_NE(actions, nullptr) << c.version;
        EXPECT_EQ(actions->eventMask(), c.mask) << c.version;
        EXPECT_EQ(actions->swfVersion(), c.version);
        EXPECT_EQ(actions->movie(), &loaded.movie);
        ASSERT_NE(loaded.movie.securityContext, nullptr);
        EXPECT_EQ(actions->securityContext(), loaded.movie.securityContext);

        RecordingQueue queue;
        EXPECT_TRUE(actions->fire(loaded.player, kClipEventMouseDown, 0, false, &queue)) << c.version;
        ASSERT_EQ(queue.entries.size(), 1u);
        const ClipActionEntry& entry = queue.entries[0];
        EXPECT_EQ(entry.actions.bytes()[0], 0x04);
        ASSERT_LT(size_t(entry.offset), file.size());
        EXPECT_EQ(file[size_t(entry.offset)], 0x04) << c.version;
        // The block may run to the end of its record, which ends with the tag.
        EXPECT_EQ(entry.availableLength, 2u + (c.version >= 6 ? 4u : 2u)) << c.version;
        EXPECT_FALSE(loaded.player.resourceLimitHit);
    }
}

TEST(ClipActionPlacement, OnlySpritesOfLegacyMoviesPlacedWithClipActionsHoldThem) {
    const std::vector<sw::ClipActionRecord> load = {{avm1::kClipEventLoad, std::nullopt, {0x00}}};
    struct Case {
        int version;
        std::vector<sw::ClipActionRecord> records;
        bool holds;
    } cases[] = {{6, load, true}, {6, {}, false}, {10, load, false}};
    for (const Case& c : cases) {
        sw::MovieDescription movie = spriteWithActions(c.version, 3, c.records);
        if (c.records.empty()) std::get<sw::PlaceObject>(movie.frames[0].tags[1]).clipActions.reset();
        LoadedMovie loaded;
        loaded.feed(sw::writeMovie(movie));
        SObject* sprite = loaded.movie.rootObject->childAtDepth(1);
        ASSERT_NE(sprite, nullptr) << c.version;
        ASSERT_NE(sprite->timeline, nullptr);
        EXPECT_EQ(sprite->timeline->getClipActions() != nullptr, c.holds) << c.version;
    }
}

// Hand-cut records: the writer only writes whole lists.
TEST(ClipActionPlacement, CutClipActionListsStayInsideTheirTag) {
    const Bytes sprite = tag(39, concat({u16(2), u16(1), showFrame(), endTag()}));
    const Bytes placeFields = concat({bytes({0x82}), u16(1), u16(2)});  // clip actions, character
    // A block that claims 4 action bytes where the tag holds 2; the ShowFrame and End tags
    // that follow would supply the missing bytes to a reader that ran past the tag.
    const Bytes overlong = concat({u16(0), u32(1), u32(1), u32(4), bytes({0x07, 0x00})});
    {
        LoadedMovie loaded;
        loaded.feed(
            movieFile(concat({sprite, tag(26, concat({placeFields, overlong})), showFrame(), endTag()}),
                      MovieOptions{.version = 6}));
        avm1::ClipActions* actions = clipActionsAtDepth1(loaded);
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->eventMask(), avm1::kClipEventLoad);
        // The Load event of the placement already read the cut block.
        EXPECT_TRUE(loaded.player.resourceLimitHit);
        for (ActionRecord* record = loaded.player.frameActionList->head; record; record = record->next)
            EXPECT_FALSE(record->code);  // only the handler records of the Load events
        loaded.player.resourceLimitHit = false;
        RecordingQueue queue;
        EXPECT_FALSE(actions->fire(loaded.player, avm1::kClipEventLoad, 0, false, &queue));
        EXPECT_TRUE(queue.entries.empty());
        EXPECT_TRUE(loaded.player.resourceLimitHit);
    }
    // An all-events field cut short reads as no events; nothing ever matches.
    {
        LoadedMovie loaded;
        loaded.feed(movieFile(
            concat({sprite, tag(26, concat({placeFields, u16(0), bytes({0x01})})), showFrame(), endTag()}),
            MovieOptions{.version = 6}));
        avm1::ClipActions* actions = clipActionsAtDepth1(loaded);
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->eventMask(), 0u);
        RecordingQueue queue;
        EXPECT_FALSE(actions->fire(loaded.player, avm1::kClipEventLoad, 0, false, &queue));
    }
    // Without the reserved word the record is cut: nothing is placed and the movie fails.
    {
        LoadedMovie loaded;
        loaded.feed(
            movieFile(concat({sprite, tag(26, concat({placeFields, bytes({0x00})})), showFrame(), endTag()}),
                      MovieOptions{.version = 6}));
        EXPECT_EQ(loaded.movie.rootObject->childAtDepth(1), nullptr);
        EXPECT_TRUE(loaded.player.resourceLimitHit);
    }
}

// Frame 1 places the sprite with a mouse-down block and a DoAction-sized run of code;
// the tags after it arrive in later chunks, each long enough to make the movie's buffer
// grow, which moves its bytes. Every block fired or queued before a growth still reads
// its own bytes after it.
TEST(ClipActionPlacement, BlocksFiredAndQueuedBeforeTheBufferGrowsReadTheirOwnBytes) {
    const Bytes sprite = tag(39, concat({u16(2), u16(1), showFrame(), endTag()}));
    const Bytes block = concat({u32(avm1::kClipEventMouseDown), u32(2), bytes({0x04, 0x00})});
    const Bytes place = tag(
        26, concat({bytes({0x82}), u16(1), u16(2), u16(0), u32(avm1::kClipEventMouseDown), block, u32(0)}));
    const Bytes padding = tag(255, Bytes(100000, 0xEE), true);
    const Bytes firstFrame = concat({sprite, place, showFrame()});
    const Bytes file =
        movieFile(concat({firstFrame, padding, padding, showFrame(), endTag()}), MovieOptions{.version = 6});
    const size_t firstFrameEnd = file.size() - 2 * padding.size() - 4;
    const std::vector<Bytes> chunks = {
        Bytes(file.begin(), file.begin() + long(firstFrameEnd)),
        Bytes(file.begin() + long(firstFrameEnd), file.begin() + long(firstFrameEnd + padding.size())),
        Bytes(file.begin() + long(firstFrameEnd + padding.size()), file.end()),
    };

    LoadedMovie loaded;
    loaded.feed({chunks[0]}, false);
    avm1::ClipActions* actions = clipActionsAtDepth1(loaded);
    ASSERT_NE(actions, nullptr);
    const uint8_t* firstBytes = loaded.movie.parser.buffer->data;
    loaded.feed({chunks[1]}, false);
    ASSERT_NE(loaded.movie.parser.buffer->data, firstBytes) << "the buffer grew and moved";

    RecordingQueue queue;
    ASSERT_TRUE(actions->fire(loaded.player, avm1::kClipEventMouseDown, 0, false, &queue));
    ASSERT_EQ(queue.entries.size(), 1u);
    const int32_t blockPos = queue.entries[0].offset;
    EXPECT_EQ(file[size_t(blockPos)], 0x04);
    ASSERT_TRUE(loaded.player.broadcastClipEvent(avm1::kClipEventMouseDown, 0));
    ActionRecord* fired = loaded.player.frameActionList->tail;
    ASSERT_NE(fired, nullptr);
    loaded.player.CorePlayer::queueActions(&loaded.movie, blockPos, 2, blockPos);
    ActionRecord* frameCode = loaded.player.frameActionList->tail;
    ASSERT_NE(frameCode, fired);

    const uint8_t* grownBytes = loaded.movie.parser.buffer->data;
    loaded.feed({chunks[2]});
    ASSERT_NE(loaded.movie.parser.buffer->data, grownBytes) << "the buffer grew and moved again";
    EXPECT_EQ(queue.entries[0].actions.bytes()[0], 0x04);
    EXPECT_EQ(fired->code.bytes()[0], 0x04);
    EXPECT_EQ(frameCode->code.bytes()[0], 0x04);
    EXPECT_EQ(fired->position, blockPos);
}
