#include <gtest/gtest.h>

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
