#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "display/draw/RenderClipState.h"
#include "tests/base/ThreadTestSupport.h"
#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

Bytes goodTags() {
    return concat({shapeTag(1), placeTag2(1, 1), showFrame(), placeTag2(1, 2), showFrame(), endTag()});
}

struct Fault {
    std::string name;
    Bytes file;
};

// One broken rule per file, in each container where it applies.
std::vector<Fault> faultyMovies() {
    std::vector<Fault> faults;
    for (Container container : {Container::Fws, Container::Cws, Container::Zws}) {
        MovieOptions options;
        options.container = container;
        options.version = 13;
        options.frameCount = 2;
        Bytes file = movieFile(goodTags(), options);
        std::string kind = container == Container::Fws   ? "fws "
                           : container == Container::Cws ? "cws "
                                                         : "zws ";
        Bytes lastTag = tag(87, Bytes(40, 1));
        lastTag.resize(lastTag.size() - 20);
        faults.push_back(
            {"cut tag", movieFile(concat({shapeTag(1), placeTag2(1, 1), showFrame(), lastTag}), options)});
        faults.push_back({"length with bit 31",
                          movieFile(concat({bytes({0xFF, 0x15, 0, 0, 0, 0x80}), goodTags()}), options)});
        faults.push_back(
            {"codes 100 and 254", movieFile(concat({tag(100, u16(1)), tag(254), goodTags()}), options)});
        MovieOptions lower = options;
        lower.signature = container == Container::Fws ? "fws" : container == Container::Cws ? "cws" : "zws";
        faults.push_back({"lower-case signature", movieFile(goodTags(), lower)});
        MovieOptions shortLength = options;
        shortLength.fileLength = 7;
        faults.push_back({"file length 7", movieFile(goodTags(), shortLength)});
        Bytes trailing = file;
        trailing.insert(trailing.end(), {1, 2, 3, 4});
        faults.push_back({"trailing bytes", trailing});
        MovieOptions oversized = options;
        oversized.fileLength = static_cast<int64_t>(8 + 9 + 4 + goodTags().size() + 1024);
        faults.push_back({"oversized file length", movieFile(goodTags(), oversized)});
        faults.push_back(
            {"cut file", Bytes(file.begin(), file.begin() + static_cast<long>(file.size() / 2))});
        Bytes flipped = file;
        for (size_t i = 20; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
        faults.push_back({"flipped bytes", flipped});
        faults.push_back({"long tags past the data",
                          movieFile(concat({tag(39, concat({u16(2), u16(1), bytes({0xFF, 0xFF, 0xFF})})),
                                            tag(48, concat({u16(3), bytes({0x08, 1, 200})})),
                                            tag(86, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})), goodTags()}),
                                    options)});
        for (size_t i = faults.size() - 10; i < faults.size(); ++i) faults[i].name = kind + faults[i].name;
    }
    return faults;
}

}  // namespace

// Every fault ends with the movie halted, refused or waiting; none crashes or reads
// past its data (the address-sanitizer build checks the reads).
TEST(MalformedMovies, EveryFaultStopsThePlayerCleanly) {
    for (const Fault& fault : faultyMovies()) {
        for (uint32_t seed : {0u, 1u}) {
            LoadedMovie loaded;
            loaded.feed(seed == 0 ? std::vector<Bytes>{fault.file} : seededChunks(fault.file, seed, 7));
            loaded.advance(6);
            loaded.movie.gotoFrame(0);
            loaded.movie.gotoFrame(3);
            const ScriptPlayer& movie = loaded.movie;
            EXPECT_LE(movie.bytesAvailable, std::max(movie.fileLength, 0)) << fault.name;
            EXPECT_LE(movie.parser.pos, movie.bytesAvailable) << fault.name;
        }
    }
}

TEST(MalformedMovies, AMalformedTagHeaderHaltsThePlayer) {
    LoadedMovie loaded;
    loaded.feed(movieFile(concat({bytes({0xFF, 0x15, 0, 0, 0, 0x80}), goodTags()})));
    EXPECT_TRUE(loaded.player.resourceLimitHit);
    EXPECT_EQ(loaded.movie.doTag(), ScriptThread::kAborted);
}

TEST(MalformedMovies, ARefusedHeaderIgnoresEveryLaterChunk) {
    MovieOptions options;
    options.signature = "fws";
    Bytes file = movieFile(goodTags(), options);
    LoadedMovie loaded;
    loaded.feed(seededChunks(file, 3, 5));
    EXPECT_EQ(loaded.movie.status, ScriptPlayer::kNotAMovie);
    EXPECT_EQ(loaded.movie.bytesAvailable, 0);
    EXPECT_EQ(loaded.movie.parser.buffer, nullptr);
}

namespace {

// A movie that records what its load's completion was told.
class CompletionMovie : public ScriptPlayer {
public:
    explicit CompletionMovie(CorePlayer* owner) : ScriptPlayer(owner) {}
    void onLoadDone(bool success, int32_t version) override {
        ScriptPlayer::onLoadDone(success, version);
        succeeded = success;
    }
    bool succeeded = false;
};

// Three frames; the second starts with a long-header tag.
Bytes threeFrameTags() {
    return concat({shapeTag(1), placeTag2(1, 1), showFrame(),
                   tag(87, concat({u16(9), u32(0), Bytes(70, 7)}), true), shapeTag(2), placeTag2(2, 2),
                   showFrame(), removeTag2(1), showFrame(), endTag()});
}

Bytes threeFrameMovie(Container container = Container::Fws) {
    MovieOptions options;
    options.container = container;
    options.version = 13;
    options.frameCount = 3;
    return movieFile(threeFrameTags(), options);
}

// Where each tag of the uncompressed movie starts.
size_t tagStart(int index) {
    const Bytes tags = threeFrameTags();
    const size_t first = threeFrameMovie().size() - tags.size();
    size_t at = first;
    for (int i = 0; i < index; ++i) {
        uint32_t length = tags[at - first] & 0x3F;
        size_t header = 2;
        if (length == 0x3F) {
            length = tags[at - first + 2] | tags[at - first + 3] << 8;
            header = 6;
        }
        at += header + length;
    }
    return at;
}

Bytes prefix(const Bytes& file, size_t length) {
    return Bytes(file.begin(), file.begin() + static_cast<long>(length));
}

// The movies whose stream ends short of their end, and whole movies beside them, with
// what each comes to once its stream is complete.
struct CutMovie {
    const char* name;
    Bytes file;
    int16_t status;
    const char* shown;
    const char* logged;  // the start of the one line logged, or null for none
};

std::vector<CutMovie> cutMovies() {
    const Bytes file = threeFrameMovie();
    MovieOptions oversized;
    oversized.fileLength = static_cast<int64_t>(file.size() + 100);
    oversized.version = 13;
    MovieOptions noEnd;
    noEnd.version = 13;
    Bytes cutTag = tag(87, Bytes(40, 1));
    cutTag.resize(cutTag.size() - 20);
    return {
        {"a header of 5 bytes", prefix(file, 5), ScriptPlayer::kTruncated, "none",
         "Movie cut in its file header: 5 of 8 bytes arrived"},
        {"a cut frame header", prefix(file, 12), ScriptPlayer::kTruncated, "none",
         "Movie cut in its frame header: 12 bytes arrived"},
        {"a cut before the first ShowFrame", prefix(file, tagStart(2)), ScriptPlayer::kTruncated, "none",
         "Movie cut between tags at byte 45, before its first ShowFrame"},
        {"a cut inside a tag header", prefix(file, tagStart(2) + 1), ScriptPlayer::kTruncated, "none",
         "Movie cut in a tag header at byte 45: 1 of 2 bytes arrived, before its first ShowFrame"},
        {"a cut inside a long tag header", prefix(file, tagStart(3) + 4), ScriptPlayer::kTruncated, "1:1 ",
         "Movie cut in the long header of tag 87 at byte 47: 4 of 6 bytes arrived"},
        {"a cut inside a tag body", prefix(file, tagStart(3) + 20), ScriptPlayer::kTruncated, "1:1 ",
         "Movie cut in the body of tag 87 at byte 47: 14 of 76 bytes arrived"},
        {"a cut between the tags of a later frame", prefix(file, tagStart(5)), ScriptPlayer::kTruncated,
         "1:1 ", "Movie cut between tags at byte 145"},
        {"a last tag past the file's own length",
         movieFile(concat({shapeTag(1), placeTag2(1, 1), showFrame(), cutTag}), noEnd),
         ScriptPlayer::kTruncated, "1:1 ",
         "Movie cut in the body of tag 87 at byte 47: 20 of 40 bytes arrived"},
        {"a compressed stream cut", prefix(threeFrameMovie(Container::Cws), 40), ScriptPlayer::kTruncated,
         "none", "Movie cut"},
        {"a whole movie", file, 0, "1:1 ", nullptr},
        {"a declared length past the End tag", movieFile(threeFrameTags(), oversized), 0, "1:1 ", nullptr},
        {"a whole file without an End tag",
         movieFile(concat({shapeTag(1), placeTag2(1, 1), showFrame()}), noEnd), 0, "1:1 ", nullptr},
    };
}

}  // namespace

// A stream that completes short of the movie's end leaves it truncated, with the place
// of the cut in the log; what was shown before the cut stays on the display list, and
// the timeline plays no further. Whole movies end as before.
TEST(MalformedMovies, AMovieCutShortEndsTruncatedAndKeepsWhatItShowed) {
    for (const CutMovie& c : cutMovies()) {
        Zunder::RecordedLifeEvents log;
        LoadedMovie loaded;
        loaded.feed({c.file}, false);
        EXPECT_EQ(loaded.movie.status, 0) << c.name << ": no cut is known before the stream ends";
        loaded.movie.onStreamComplete();
        EXPECT_EQ(loaded.movie.status, c.status) << c.name;
        EXPECT_EQ(loaded.displayState(), c.shown) << c.name;
        loaded.advance(3);
        if (c.status != 0) {
            EXPECT_EQ(loaded.displayState(), c.shown) << c.name;
            EXPECT_EQ(loaded.movie.seekFrame(2, false), ScriptPlayer::kTruncated) << c.name;
        }
        const std::vector<std::string> lines = log.lines();
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_EQ(lines[0].rfind(c.logged, 0), 0u) << c.name << ": " << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
        }
    }
}

namespace {

// What a load came to: its status, the frames it counted, whether it halted the player
// while loading and playing on and then while drawing its objects, what it logged and
// what it shows. A halt ends the load where it finds it, so a halted load has no count
// of its frames: it is where the bytes were at the halt, which no script sees.
struct MalformedOutcome {
    int16_t status;
    std::optional<int32_t> framesLoaded;
    bool haltedPlaying;
    bool haltedDrawing;
    std::vector<std::string> log;
    std::string shown;
    bool operator==(const MalformedOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MalformedOutcome& outcome) {
    out << "status " << outcome.status << ", frames "
        << (outcome.framesLoaded ? std::to_string(*outcome.framesLoaded) : "none") << ", halted "
        << outcome.haltedPlaying << outcome.haltedDrawing << ", shown " << outcome.shown << ", log";
    for (const std::string& line : outcome.log) out << " [" << line << "]";
    return out;
}

// `chunk` 0 delivers the file in one piece.
MalformedOutcome loadOutcome(const Bytes& file, size_t chunk) {
    Zunder::RecordedLifeEvents log;
    LoadedMovie loaded;
    loaded.feed(chunk == 0 ? std::vector<Bytes>{file} : chunksOf(file, chunk));
    std::optional<int32_t> framesLoaded = loaded.movie.framesLoaded;
    loaded.advance(3);
    const bool haltedPlaying = loaded.player.resourceLimitHit;
    if (haltedPlaying) framesLoaded.reset();
    if (loaded.movie.rootObject) {
        for (SObject* child = loaded.movie.rootObject->firstChild; child; child = child->nextSibling)
            child->draw(RenderClipState{}, 1, 0);
    }
    return {loaded.movie.status, framesLoaded,         haltedPlaying, loaded.player.resourceLimitHit,
            log.lines(),         loaded.displayState()};
}

}  // namespace

// A malformed movie comes to one outcome however its bytes arrive: whole or in chunks
// of 1, 7 or 64 bytes, its fields are read against its tags' ends and its frames
// counted up to its End tag.
TEST(MalformedMovies, AMalformedMovieEndsTheSameHoweverItsBytesArrive) {
    struct Case {
        std::string name;
        Bytes file;
    };
    std::vector<Case> cases;
    for (const CutMovie& cut : cutMovies()) cases.push_back({cut.name, cut.file});
    MovieOptions oversized;
    oversized.version = 13;
    oversized.frameCount = 3;
    const Bytes afterEnd = concat(
        {shapeTag(1), placeTag2(1, 1), showFrame(), endTag(), showFrame(), placeTag2(1, 2), showFrame()});
    oversized.fileLength = static_cast<int64_t>(movieFile(afterEnd).size() + 50);
    MovieOptions plain;
    plain.version = 13;
    plain.frameCount = 2;
    const Bytes fillsPastTheTag =
        tag(2, concat({u16(1), rect16(2000, 2000), bytes({0x20, 0x00, 255, 0, 0})}));
    // The first-tag check waits for 35 bytes: the filler puts the tags after them.
    const Bytes filler = tag(100, Bytes(20, 0));
    cases.push_back(
        {"a zero-length EnableDebugger2 before a shape",
         movieFile(concat({filler, tag(64), shapeTag(1), placeTag2(1, 1), showFrame(), endTag()}), plain)});
    cases.push_back(
        {"a zero-length ScriptLimits and DebugID before a shape",
         movieFile(concat({filler, tag(65), tag(63), shapeTag(1), placeTag2(1, 1), showFrame(), endTag()}),
                   plain)});
    cases.push_back(
        {"frames after the End tag of a file shorter than declared", movieFile(afterEnd, oversized)});
    cases.push_back(
        {"a shape with more fill styles than its tag holds",
         movieFile(concat({fillsPastTheTag, tag(100), placeTag2(1, 1), showFrame(), showFrame(), endTag()}),
                   plain)});
    for (const Case& c : cases) {
        const MalformedOutcome whole = loadOutcome(c.file, 0);
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{64}})
            EXPECT_EQ(loadOutcome(c.file, chunk), whole) << c.name << " in chunks of " << chunk;
    }
}

// A held load is told at its completion whether the movie arrived whole.
TEST(MalformedMovies, TheCompletionOfAHeldLoadSeesATruncatedMovie) {
    const Bytes file = threeFrameMovie();
    for (bool cut : {false, true}) {
        RecordingPlayer player;
        auto& movie = *new (player.heap()) CompletionMovie(&player);
        player.rootMovie = &movie;
        movie.setHoldMode(4);
        const Bytes sent = cut ? prefix(file, tagStart(3) + 20) : file;
        movie.onStreamData(sent.data(), static_cast<int32_t>(sent.size()));
        movie.onStreamComplete();
        movie.releaseHeldData(true);
        EXPECT_EQ(movie.status, cut ? ScriptPlayer::kTruncated : 0) << cut;
        EXPECT_TRUE(movie.loadDone) << cut;
        EXPECT_EQ(movie.succeeded, !cut) << cut;
    }
}
