/*
 * Feeds clip-action records to ClipActions and checks which blocks fire() queues, where they go
 * and how faulty records end. Records come from a movie built by the writer or from hand-made
 * bytes; both paths meet in actionsFrom(), which copies `file` into a shared buffer and adds the
 * record to a new holder. RecordingPlayer stands on the other side and keeps the queued entries
 * and the resource-limit flag, which tests clear between rounds because one player serves the
 * whole test. The remaining tests check the flag, index and handler-name helpers without any
 * record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "avm1/core/ClipActions.h"
#include "avm1/core/ClipEventFlags.h"
#include "base/containers/SharedDataBuffer.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "tests/base/GCTestSupport.h"
#include "tools/swf/MovieWriter.h"

namespace avm1 {
namespace {

using Zunder::GCTest;

// Keeps a copy of each entry, so a test can look at it after fire() has returned.
struct RecordingQueue : ClipActionQueue {
    void push(const ClipActionEntry& entry) override { entries.push_back(entry); }
    std::vector<ClipActionEntry> entries;
};

// Gives each of the three lists its own queue, so a test can see which one was chosen. Clearing
// hasLists makes all three null at once.
struct RecordingPlayer : ClipActionPlayer {
    ClipActionQueue* firstActionList() override { return hasLists ? &first : nullptr; }
    ClipActionQueue* secondActionList() override { return hasLists ? &second : nullptr; }
    ClipActionQueue* initializeActionList() override { return hasLists ? &initialize : nullptr; }
    coreplayer::SecurityContext* rootSecurityContextOf(coreplayer::ScriptPlayer*) override {
        return rootContext;
    }
    void setResourceLimitHit(bool hit) override { resourceLimitHit = hit; }

    RecordingQueue first, second, initialize;
    coreplayer::SecurityContext* rootContext = nullptr;
    bool hasLists = true;
    bool resourceLimitHit = false;
};

// A placed clip's actions from a movie the writer made: the bytes the place-object
// reader hands over start after the reserved word that precedes the all-events field.
class ClipActionsTest : public GCTest {
protected:
    // Writes a movie with a single placed clip and cuts the record out of it: it starts at byte 22
    // and stops before the 4 bytes of closing tags. The fixed start relies on the empty frame
    // rectangle and on a tag short enough for the 2-byte header.
    ClipActions* placeWithActions(int version, const std::vector<swfwriter::ClipActionRecord>& records) {
        swfwriter::MovieDescription movie;
        movie.version = version;
        movie.frameSize = {};
        swfwriter::PlaceObject place;
        place.characterId = 1;
        place.clipActions = records;
        movie.frames.push_back(swfwriter::Frame{std::nullopt, {place}});
        file = swfwriter::writeMovie(movie);
        return actionsFrom(kClipActionsInFile, file.size() - kClipActionsInFile - kEndTags);
    }

    // Hand-made clip-action bytes (from the all-events field on) at SWF 6.
    ClipActions* placeRawActions(const std::vector<uint8_t>& bytes) {
        file = bytes;
        return actionsFrom(0, file.size(), 6);
    }

    // The holder reads a buffer of its own copy of the file, as a movie's would be.
    ClipActions* actionsFrom(size_t start, size_t length, int version = 0) {
        // A separate copy for each holder, so a second placement in the same test may overwrite
        // `file` while earlier holders still read their own bytes.
        auto* copy = static_cast<uint8_t*>(Zunder::systemAlloc(file.size(), 0));
        std::memcpy(copy, file.data(), file.size());
        buffers.push_back(Zunder::SharedDataBuffer::create(copy, int32_t(file.size()), true, nullptr));
        // Held by pointer, so the address returned stays valid when the vector grows.
        holders.push_back(std::make_unique<ClipActions>());
        ClipActions* actions = holders.back().get();
        actions->setMovie(movie);
        // The position and the file offset are both `start`, because the buffer begins where the
        // file does. A version of 0 means the one in the file's header, byte 3. The null context
        // makes the holder take the one from rootSecurityContextOf.
        actions->add(player, {buffers.back(), int32_t(start)}, uint32_t(length), int32_t(start),
                     version ? version : file[3], nullptr);
        return actions;
    }

    // Header 8, empty frame rectangle 1, rate and count 4, tag header 2, flags 1,
    // depth 2, character 2, reserved 2.
    static constexpr size_t kClipActionsInFile = 8 + 1 + 4 + 2 + 1 + 2 + 2 + 2;
    static constexpr size_t kEndTags = 2 + 2;  // ShowFrame, End

    void TearDown() override {
        // Releases the references that actionsFrom() collected, before the base class tears down.
        for (Zunder::SharedDataBuffer* buffer : buffers) buffer->release();
        GCTest::TearDown();
    }

    void SetUp() override {
        // The base comes first, as the movie's block is allocated from its collector.
        GCTest::SetUp();
        player.rootContext = context;
        movie = static_cast<coreplayer::ScriptPlayer*>(gc->alloc(16, Zunder::kGCZero));
    }

    // Bytes of the latest placement. Expected lengths are worked out from its size, so they must
    // be checked before the next record is placed.
    std::vector<uint8_t> file;
    RecordingPlayer player;
    // Stand-ins: the holder only hands the movie and the context on. Movies are collected
    // objects, so the movie's stand-in is a block of the collector.
    alignas(8) char contextStandIn = 0;
    coreplayer::ScriptPlayer* movie = nullptr;
    coreplayer::SecurityContext* context = reinterpret_cast<coreplayer::SecurityContext*>(&contextStandIn);
    std::vector<std::unique_ptr<ClipActions>> holders;
    std::vector<Zunder::SharedDataBuffer*> buffers;
};

// The caller picks `count` and must keep it within the entry's availableLength, as nothing is
// checked here.
std::vector<uint8_t> actionBytes(const ClipActionEntry& entry, size_t count) {
    const uint8_t* bytes = entry.actions.bytes();
    return {bytes, bytes + count};
}

TEST_F(ClipActionsTest, WrittenRecordsFireTheirBlocksWithTheirBytesAndFilePositions) {
    // The two versions differ in width: event flags take 2 bytes in version 5 and 4 in version 6.
    // The second block's actions therefore start at byte 37 of the file in version 5 and at byte
    // 43 in version 6.
    for (int version : {5, 6}) {
        ClipActions* actions = placeWithActions(
            version, {{kClipEventLoad, std::nullopt, {0x00}},
                      {kClipEventEnterFrame | kClipEventMouseDown, std::nullopt, {0x07, 0x00}}});
        // Load 0x01, enter-frame 0x02 and mouse-down 0x10 together.
        EXPECT_EQ(actions->eventMask(), 0x13u) << version;
        EXPECT_EQ(actions->securityContext(), context) << "without a context the movie root's is taken";

        player.first.entries.clear();
        // The second block lists two events; matching one of them is enough.
        EXPECT_TRUE(actions->fire(player, kClipEventMouseDown, 0, false, nullptr));
        ASSERT_EQ(player.first.entries.size(), 1u) << version;
        const ClipActionEntry& entry = player.first.entries[0];
        EXPECT_EQ(actionBytes(entry, 2), (std::vector<uint8_t>{0x07, 0x00}));
        EXPECT_EQ(entry.actions.position, entry.offset)
            << "the offset is the bytes' position in the file, which the buffer holds from its start";
        EXPECT_EQ(entry.availableLength, file.size() - kEndTags - size_t(entry.offset))
            << "up to the record's end";
        EXPECT_EQ(entry.movie, movie);

        // No block has the unload flag, which is an ordinary miss and must not count as a fault.
        EXPECT_FALSE(actions->fire(player, kClipEventUnload, 0, false, nullptr));
        EXPECT_FALSE(player.resourceLimitHit) << version;
    }
}

TEST_F(ClipActionsTest, EventsAboveSixteenBitsExistFromVersion6) {
    ClipActions* wide = placeWithActions(
        6, {{kClipEventKeyPress, 13, {0x07, 0x00}}, {kClipEventConstruct, std::nullopt, {0x00}}});
    EXPECT_EQ(wide->eventMask(), uint32_t(kClipEventKeyPress | kClipEventConstruct));
    EXPECT_TRUE(wide->fire(player, kClipEventConstruct, 0, false, nullptr));

    // Written 16 bits wide, the key-press flag is 0, which ends the record at once.
    ClipActions* narrow =
        placeWithActions(5, {{kClipEventKeyPress, 13, {0x07, 0x00}}, {kClipEventLoad, std::nullopt, {0x00}}});
    // The mask comes from the all-events field, not from the blocks. It still names load although
    // the load block lies behind the early end and cannot be reached, so the fire below finds
    // nothing.
    EXPECT_EQ(narrow->eventMask(), uint32_t(kClipEventLoad));
    EXPECT_FALSE(narrow->fire(player, kClipEventLoad, 0, false, nullptr));
}

TEST_F(ClipActionsTest, AKeyPressBlockQueuesOnlyForItsOwnKeyCode) {
    ClipActions* actions = placeWithActions(6, {{kClipEventKeyPress, 13, {0x07, 0x00}}});
    // The event flag matches here; the code 14 against the block's 13 is what keeps it from being
    // queued.
    EXPECT_FALSE(actions->fire(player, kClipEventKeyPress, 14, false, nullptr));
    EXPECT_TRUE(player.first.entries.empty());
    EXPECT_TRUE(actions->fire(player, kClipEventKeyPress, 13, false, nullptr));
    ASSERT_EQ(player.first.entries.size(), 1u);
    EXPECT_EQ(actionBytes(player.first.entries[0], 2), (std::vector<uint8_t>{0x07, 0x00}))
        << "the key code is skipped";
}

TEST_F(ClipActionsTest, MatchingBlocksGoToTheListTheEventChooses) {
    ClipActions* actions =
        placeWithActions(6, {{kClipEventLoad | kClipEventInitialize, std::nullopt, {0x00}}});
    RecordingQueue target;
    struct Case {
        uint32_t flag;
        bool initFlag;
        bool toTarget;
        RecordingQueue* expected;
    };
    // An explicit target wins over everything else, as the last case shows with both other choices
    // set. Without one, an initialize event goes to its own list, and other events go to the
    // second list when initFlag is set and to the first when it is not.
    for (auto [flag, initFlag, toTarget, expected] :
         {Case{kClipEventInitialize, false, false, &player.initialize},
          {kClipEventLoad, true, false, &player.second},
          {kClipEventLoad, false, false, &player.first},
          {kClipEventInitialize, true, true, &target}}) {
        for (RecordingQueue* queue : {&player.first, &player.second, &player.initialize, &target})
            queue->entries.clear();
        EXPECT_TRUE(actions->fire(player, flag, 0, initFlag, toTarget ? &target : nullptr));
        EXPECT_EQ(expected->entries.size(), 1u) << flag << " " << initFlag;
    }

    // The return value tells whether a block matched, not whether anything was queued.
    player.hasLists = false;
    EXPECT_TRUE(actions->fire(player, kClipEventLoad, 0, false, nullptr))
        << "matched, with no list to queue to";
}

TEST_F(ClipActionsTest, MalformedBlocksStopTheRecordAndRaiseTheResourceLimit) {
    // all events, then: a good load block of one action, then the faulty block.
    const std::vector<uint8_t> goodBlock{0x01, 0, 0, 0, 1, 0, 0, 0, 0x00};
    struct Case {
        const char* fault;
        std::vector<uint8_t> tail;
    };
    // In turn: 9 bytes announced with 1 left; a size that reads as -1; 2 of 4 flag bytes; 2 of 4
    // size bytes; and flags 0x20001, which include key press, with size 0 and no byte left for the
    // key code.
    for (const auto& [fault, tail] : std::vector<Case>{
             {"size past the record", {0x01, 0, 0, 0, 9, 0, 0, 0, 0x00}},
             {"negative size", {0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
             {"flags cut short", {0x01, 0}},
             {"size cut short", {0x01, 0, 0, 0, 1, 0}},
             {"key code past the end", {0x01, 0, 2, 0, 0, 0, 0, 0}},
         }) {
        // The little-endian all-events field 0x20001, load and key press, covers the flags of
        // every tail.
        std::vector<uint8_t> bytes{0x01, 0, 2, 0};
        bytes.insert(bytes.end(), goodBlock.begin(), goodBlock.end());
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        ClipActions* actions = placeRawActions(bytes);
        player.first.entries.clear();
        // Reset after the record is placed, so the flag seen below was raised by fire() and not
        // while adding.
        player.resourceLimitHit = false;
        // True because the good block matched before the fault was reached. A faulty tail that
        // were accepted would show as a second entry.
        EXPECT_TRUE(actions->fire(player, kClipEventLoad, 0, false, nullptr)) << fault;
        EXPECT_EQ(player.first.entries.size(), 1u) << fault << ": the earlier block stays queued";
        EXPECT_TRUE(player.resourceLimitHit) << fault;
    }

    // The field announces load, but the flags that follow are 0, so there is no block to match.
    ClipActions* ended = placeRawActions({0x01, 0, 0, 0, 0, 0, 0, 0});
    player.resourceLimitHit = false;
    EXPECT_FALSE(ended->fire(player, kClipEventLoad, 0, false, nullptr));
    EXPECT_FALSE(player.resourceLimitHit) << "flags of 0 end the record without a fault";
}

TEST_F(ClipActionsTest, LoadAndUnloadBlocksAreKnownByTheirFirstAction) {
    ClipActions* actions = placeWithActions(6, {{kClipEventUnload, std::nullopt, {0x00}}});
    // Fired only to learn where the block's first action lies in the buffer.
    actions->fire(player, kClipEventUnload, 0, false, nullptr);
    ASSERT_EQ(player.first.entries.size(), 1u);
    const Zunder::SharedDataPosition unloadCode = player.first.entries[0].actions;
    // With index -1 the position decides, and only the first byte of the block counts: one byte
    // further on is not found.
    EXPECT_TRUE(actions->hasLoadOrUnloadBlockAt(unloadCode, -1));
    EXPECT_FALSE(actions->hasLoadOrUnloadBlockAt(unloadCode.advancedBy(1), -1));
    // A given index decides alone: 2 is accepted with an empty position, and 1 is refused even
    // with the position that matched above.
    EXPECT_TRUE(actions->hasLoadOrUnloadBlockAt({}, 2));
    EXPECT_FALSE(actions->hasLoadOrUnloadBlockAt(unloadCode, 1));
}

// ---------------------------------------------------------------------------------
// Flags, indexes and handler names

TEST(ClipEventFlags, OnlySingleDefinedFlagsHaveAnIndex) {
    struct Case {
        uint32_t flag;
        int index;
    };
    // The index is the number of the single set bit, so 0x200000 gives 21, the highest. Two bits
    // (3), no bit (0) and bits above 21 give -1.
    for (auto [flag, index] : {Case{1, 0},
                               {2, 1},
                               {3, -1},
                               {0, -1},
                               {0x10000, 16},
                               {0x20000, 17},
                               {0x40000, 18},
                               {0x200000, 21},
                               {0x400000, -1},
                               {0x80000000, -1}})
        EXPECT_EQ(clipEventIndex(flag), index) << std::hex << flag;
}

TEST(ClipEventFlags, FrameEventsAreDeliveredOncePerFrameAndInputEventsAlways) {
    struct Case {
        uint32_t delivered;
        uint32_t flag;
        bool already;
    };
    // One shared bit is enough, as in the construct and press case. Mouse-move and key-press stay
    // deliverable even with all 22 bits marked, since they may come many times in a frame. Flags
    // without a defined event count as delivered, so nothing is sent for them.
    for (auto [delivered, flag, already] :
         {Case{0, kClipEventEnterFrame, false},
          {kClipEventEnterFrame, kClipEventEnterFrame, true},
          {kClipEventEnterFrame, kClipEventLoad, false},
          {kClipEventConstruct, kClipEventConstruct | kClipEventPress, true},
          {0x3FFFFF, kClipEventMouseMove, false},
          {0x3FFFFF, kClipEventKeyPress, false},
          {0, 0, true},
          {0, 0x400000, true}}) {
        EXPECT_EQ(isEventAlreadyDelivered(delivered, flag), already) << std::hex << delivered << " " << flag;
    }
    uint32_t delivered = 0;
    // Sets the bit in the caller's variable, which starts at 0.
    markEventDelivered(delivered, kClipEventData);
    EXPECT_TRUE(isEventAlreadyDelivered(delivered, kClipEventData));
}

TEST_F(ClipActionsTest, HandlerNamesAreFoundByContent) {
    struct Case {
        const char16_t* name;
        int index;
        int handlerIndex;
    };
    // Some names have an event index but no handler index, such as onChanged. The name list also
    // runs past the flags: onLoadInit is 25, while the highest flag index is 21. Case matters, so
    // "onload" is not found.
    for (auto [name, index, handlerIndex] : {Case{u"onLoad", 0, 0},
                                             {u"onDragOut", 16, 16},
                                             {u"onConstruct", 18, 18},
                                             {u"onChanged", 19, -1},
                                             {u"onLoadInit", 25, -1},
                                             {u"onload", -1, -1},
                                             {u"", -1, -1}}) {
        // A new string object each time, so a lookup that compared addresses would fail.
        auto* rep = new (gc, Zunder::StringRep16::kAllocFlags) Zunder::StringRep16(name, 100, false);
        EXPECT_EQ(clipEventIndexOfName(rep), index);
        EXPECT_EQ(handlerEventIndexOfName(rep), handlerIndex);
    }
    // Index 17, key press, is the gap: 0 to 16 and 18 are handler events, 17 and everything from
    // 19 up are not.
    for (int index = 0; index < kClipEventFlagCount; ++index)
        EXPECT_EQ(isHandlerEventIndex(index), index <= 16 || index == 18) << index;
}

}  // namespace
}  // namespace avm1
