// Movies from the project's movie writer: the same scene in the three containers and
// in many chunkings, and every fault the writer can put into a file.
#include <gtest/gtest.h>

#include "tests/player/MovieTestPlayer.h"
#include "tools/swf/MovieWriter.h"

using namespace movietest;

namespace {

namespace sw = swfwriter;

sw::Shape square(uint16_t id, uint8_t red) {
    sw::Shape shape;
    shape.id = id;
    sw::FillStyle fill;
    fill.color = sw::Rgba{red, 0, 0, 255};
    shape.styles.fills.push_back(fill);
    shape.path.fill0(1).moveTo(0, 0).lineTo(400, 0).lineTo(400, 400).lineTo(0, 400).lineTo(0, 0);
    return shape;
}

sw::PlaceObject place(uint16_t id, uint16_t depth, int version = 2) {
    sw::PlaceObject placement;
    placement.version = version;
    placement.depth = depth;
    placement.characterId = id;
    placement.matrix = sw::Matrix{};
    return placement;
}

sw::DoAbc stub(uint8_t marker, uint32_t flags) {
    sw::DoAbc block;
    block.flags = flags;
    block.name = "block";
    block.identifier[0] = marker;
    return block;
}

// Four frames of a script 3 movie: definitions, placements and removals, a sprite, a
// bitmap, script blocks with their classes, scenes and labels.
sw::MovieDescription scene(sw::Compression compression) {
    sw::MovieDescription movie;
    movie.version = 13;
    movie.compression = compression;
    movie.fileAttributes = 0x08;
    movie.scenes = {{0, "One"}, {2, "Two"}};
    sw::Bitmap bitmap;
    bitmap.id = 7;
    bitmap.width = bitmap.height = 2;
    bitmap.pixels.assign(4, sw::Rgba{1, 2, 3, 255});
    sw::Sprite sprite;
    sprite.id = 8;
    sprite.frames.push_back(sw::Frame{std::nullopt, {place(1, 1)}});
    sw::SymbolClass classes;
    classes.symbols = {{8, "Spinner"}, {0, "Main"}};
    sw::PlaceObject hide;
    hide.version = 3;
    hide.move = true;
    hide.depth = 2;
    hide.visible = 0;
    movie.frames.push_back(
        sw::Frame{"start",
                  {sw::BackgroundColor{sw::Rgba{9, 9, 9, 255}}, square(1, 200), square(2, 100), bitmap,
                   sprite, stub(1, 0), stub(2, 1), classes, place(1, 1), place(8, 2)}});
    movie.frames.push_back(
        sw::Frame{std::nullopt, {square(3, 50), place(3, 3, 3), sw::RemoveObject{1, std::nullopt}}});
    movie.frames.push_back(sw::Frame{"third", {hide, stub(3, 0), place(1, 4)}});
    movie.frames.push_back(sw::Frame{std::nullopt, {sw::RemoveObject{3, 3}, place(2, 1)}});
    return movie;
}

struct WrittenTrace {
    std::vector<RecordingPlayer::TagRun> tags;
    std::vector<std::string> frames;
    std::vector<std::string> vm;
    bool operator==(const WrittenTrace&) const = default;
};

WrittenTrace play(const std::vector<Bytes>& chunks) {
    LoadedMovie loaded;
    loaded.feed(chunks);
    WrittenTrace trace;
    for (int tick = 0; tick < 9; ++tick) {
        trace.frames.push_back(std::to_string(loaded.movie.currentFrame) + " " + loaded.displayState());
        loaded.movie.advance();
    }
    loaded.movie.gotoFrame(2);
    trace.frames.push_back(std::to_string(loaded.movie.currentFrame) + " " + loaded.displayState());
    trace.tags = loaded.player.tags;
    trace.vm = loaded.vm.calls;
    EXPECT_EQ(loaded.movie.status, 0);
    EXPECT_FALSE(loaded.player.resourceLimitHit);
    return trace;
}

std::vector<size_t> seededSizes(uint32_t seed) {
    std::vector<size_t> sizes;
    uint32_t state = seed + 1;
    for (int i = 0; i < 400; ++i) {
        state = state * 1664525u + 1013904223u;
        sizes.push_back(1 + (state >> 10) % (seed < 10 ? 4 + seed : 30 * seed));
    }
    return sizes;
}

}  // namespace

TEST(WrittenMovies, ThreeContainersInTwentyChunkingsGiveOneTrace) {
    WrittenTrace expected = play({sw::writeMovie(scene(sw::Compression::None))});
    // Every object of a script 3 movie is named in placement order, so the names show
    // which objects survive: the sprite at depth 2 (instance2; instance3 is its child)
    // stays the same object over the loop and the seek, hidden as the move left it,
    // since the replayed records say nothing of visibility; shapes that the replay
    // places anew at a depth whose object the seek removed are new objects.
    ASSERT_EQ(expected.frames[0], "0 1:1'instance1 2:8'instance2 ");
    ASSERT_EQ(expected.frames[1], "1 2:8'instance2 3:3'instance4 ");
    ASSERT_EQ(expected.frames[2], "2 2:8h'instance2 3:3'instance4 4:1'instance5 ");
    ASSERT_EQ(expected.frames[3], "3 1:2'instance6 2:8h'instance2 4:1'instance5 ");
    ASSERT_EQ(expected.frames[4], "0 1:1'instance7 2:8h'instance2 ");
    ASSERT_EQ(expected.frames[5], "1 2:8h'instance2 3:3'instance10 ");
    ASSERT_EQ(expected.frames.back(), "2 2:8h'instance2 3:3'instance16 4:1'instance17 ");
    // Replayed frames hand nothing again; their decoding passes still run the (empty)
    // pending initialisation, and every frame shown asks for the root's construction and
    // frame script.
    std::vector<std::string> firstCalls(expected.vm.begin(),
                                        expected.vm.begin() + std::min<size_t>(11, expected.vm.size()));
    ASSERT_EQ(firstCalls, (std::vector<std::string>{"block 1 run", "block 2 defer", "bind 8 Spinner",
                                                    "bind -1 Main", "run", "construct 0", "frame script 0",
                                                    "construct 0", "frame script 0", "block 3 run", "run"}));
    for (size_t i = 11; i < expected.vm.size(); ++i)
        EXPECT_TRUE(expected.vm[i] == "run" || expected.vm[i] == "construct 0" ||
                    expected.vm[i] == "frame script 0")
            << expected.vm[i];
    for (auto compression : {sw::Compression::None, sw::Compression::Zlib, sw::Compression::Lzma}) {
        Bytes file = sw::writeMovie(scene(compression));
        for (uint32_t seed = 0; seed < 20; ++seed)
            EXPECT_EQ(play(sw::cutIntoChunks(file, seededSizes(seed))), expected)
                << "compression " << static_cast<int>(compression) << " seed " << seed;
    }
}

TEST(WrittenMovies, TheSceneTableAndTheDefinitionsAreRead) {
    LoadedMovie loaded;
    loaded.feed(sw::writeMovie(scene(sw::Compression::Lzma)));
    ASSERT_NE(loaded.movie.sceneInfo, nullptr);
    ASSERT_EQ(loaded.movie.sceneInfo->scenes.size(), 2u);
    EXPECT_EQ(loaded.movie.sceneInfo->scenes[1].name, "Two");
    EXPECT_EQ(loaded.movie.sceneInfo->scenes[1].frameCount, 2u);
    EXPECT_EQ(loaded.movie.findLabel("third", 0, false), 2);
    EXPECT_EQ(loaded.movie.findCharacter(7)->type, CharacterType::Bitmap);
    EXPECT_EQ(loaded.movie.findCharacter(8)->type, CharacterType::Sprite);
    EXPECT_EQ(loaded.movie.findCharacter(1)->bounds.xmax, 400);
    EXPECT_EQ(loaded.player.displayList.backgroundColor, 0xFF090909u);
}

// How each fault ends, alike whole and in chunks: the movie plays all its frames, waits
// at a frame it cannot finish, is refused, halts the player, or ends truncated once its
// stream is over.
TEST(WrittenMovies, EveryFaultOfTheWriterStopsCleanly) {
    enum class End { Plays, Waits, Refused, Halts, Truncated };
    auto expectedEnd = [](sw::Fault fault) {
        switch (fault) {
            case sw::Fault::CutTag:
                return End::Truncated;
            case sw::Fault::LengthWithBit31:
                return End::Halts;
            case sw::Fault::LowerCaseSignature:
            case sw::Fault::FileLengthUnder8:
                return End::Refused;
            default:
                return End::Plays;
        }
    };
    for (sw::Fault fault : sw::everyFault()) {
        for (auto compression : {sw::Compression::None, sw::Compression::Zlib, sw::Compression::Lzma}) {
            sw::WriteOptions options;
            options.faults = {fault};
            Bytes file = sw::writeMovie(scene(compression), options);
            for (bool chunked : {false, true}) {
                std::string what = std::string(sw::faultName(fault)) + " " +
                                   std::to_string(static_cast<int>(compression)) +
                                   (chunked ? " chunked" : "");
                LoadedMovie loaded;
                if (chunked)
                    loaded.feed(sw::cutIntoChunks(file, {3, 1, 5, 2, 0}));
                else
                    loaded.feed(file);
                int32_t highest = loaded.movie.currentFrame;
                for (int tick = 0; tick < 5; ++tick) {
                    loaded.movie.advance();
                    highest = std::max(highest, loaded.movie.currentFrame);
                }
                End end = loaded.player.resourceLimitHit                    ? End::Halts
                          : loaded.movie.status == ScriptPlayer::kTruncated ? End::Truncated
                          : loaded.movie.status != 0                        ? End::Refused
                          : highest == 3                                    ? End::Plays
                                                                            : End::Waits;
                EXPECT_EQ(static_cast<int>(end), static_cast<int>(expectedEnd(fault))) << what;
            }
        }
    }
}
