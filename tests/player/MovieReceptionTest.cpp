/*
 * Feeds hand-built movie files and other byte streams to a ScriptPlayer and checks what it made of
 * them: status, content kind, byte and frame counts, and the display list. Tags are assembled
 * first, wrapped by movieFile in a plain, zlib or LZMA container, cut into chunks and handed to
 * LoadedMovie::feed, which drives the movie and its RecordingPlayer. A false second argument to
 * feed leaves the load open so that more data may follow; without it the load ends, and a movie
 * still short of its data reports kTruncated. Many tests compare two deliveries of the same bytes,
 * since the result must not depend on how they were cut.
 */
#include <gtest/gtest.h>

#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "display/swf/MovieDecompressor.h"
#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

// Three frames: definitions, placements, a label, a legacy action block and a removal.
Bytes receptionThreeFrameTags() {
    // The display list after each ShowFrame is what the tests spell out as text: "1:1 " after the
    // first, "1:1 2:2 " after the second, and "2:2 " after the third, once depth 1 is removed.
    // Changing a tag here changes those strings, and also the byte offsets that other tests work
    // out from the tag sizes.
    return concat({tag(9, bytes({0x10, 0x20, 0x30})), shapeTag(1), shapeTag(2), placeTag2(1, 1),
                   tag(43, str("a")), showFrame(), placeTag2(2, 2), tag(12, bytes({0x00})), showFrame(),
                   removeTag2(1), showFrame(), endTag()});
}

Bytes receptionThreeFrameMovie(Container container) {
    MovieOptions options;
    options.container = container;
    options.frameCount = 3;
    // Version 13 lets one movie serve for all three containers, because an LZMA movie of version
    // 12 is refused with kDecompressionFailed.
    options.version = 13;
    return movieFile(receptionThreeFrameTags(), options);
}

// The defaulted comparison covers both vectors, so two traces are equal when the same tags ran in
// the same order and each sampled frame showed the same objects.
struct Trace {
    std::vector<RecordingPlayer::TagRun> tags;
    std::vector<std::string> frames;
    bool operator==(const Trace&) const = default;
};

Trace playInChunks(const std::vector<Bytes>& chunks) {
    LoadedMovie loaded;
    loaded.feed(chunks);
    Trace trace;
    // Each pass samples before it advances, so entry 0 is the state right after loading. Six
    // samples of a three-frame movie cover two rounds, which brings the jump from the last frame
    // back to frame 0 into the comparison.
    for (int i = 0; i < 6; ++i) {
        trace.frames.push_back(std::to_string(loaded.movie.currentFrame) + " " + loaded.displayState());
        loaded.movie.advance();
    }
    trace.tags = loaded.player.tags;
    // These are EXPECT checks because a googletest ASSERT returns without a value and would not
    // compile in a function that returns a Trace.
    EXPECT_EQ(loaded.movie.status, 0);
    EXPECT_FALSE(loaded.player.resourceLimitHit);
    return trace;
}

}  // namespace

TEST(MovieReception, EveryContainerInEveryChunkingGivesTheSameTagTrace) {
    // The unchunked, uncompressed load is the yardstick for the loops below. Its first four
    // samples are pinned to literal text first, so that a fault shared by all loads cannot pass as
    // agreement. Sample 3 shows the wrap: frame 0 again, with the object at depth 2 gone.
    Trace expected = playInChunks({receptionThreeFrameMovie(Container::Fws)});
    ASSERT_EQ(expected.frames.front(), "0 1:1 ");
    ASSERT_EQ(expected.frames[1], "1 1:1 2:2 ");
    ASSERT_EQ(expected.frames[2], "2 2:2 ");
    ASSERT_EQ(expected.frames[3], "0 1:1 ");
    for (Container container : {Container::Fws, Container::Cws, Container::Zws}) {
        Bytes file = receptionThreeFrameMovie(container);
        for (uint32_t seed = 0; seed < 20; ++seed) {
            // Seeds 0 to 9 give a size limit of 3 to 12 bytes, which cuts inside headers and tags;
            // seeds 10 to 19 give 130 to 211, for pieces that can hold several tags.
            uint32_t largest = seed < 10 ? 3 + seed : 40 + 9 * seed;
            EXPECT_EQ(playInChunks(seededChunks(file, seed, largest)), expected)
                << "container " << static_cast<int>(container) << " seed " << seed;
        }
    }
}

// Each case spoils the header of an otherwise loadable movie, so the expected status comes from
// the header check. The empty tag list shows that the refusal comes before any tag has run.
TEST(MovieReception, HeaderChecksRefuseWhatIsNotAMovie) {
    struct Case {
        const char* what;
        MovieOptions options;
        int16_t status;
    };
    MovieOptions lowerCase;
    lowerCase.signature = "fws";
    MovieOptions versionZero;
    versionZero.version = 0;
    MovieOptions shortLength;
    // The header alone takes 8 bytes, so 7 is the largest declared length that cannot even hold
    // it.
    shortLength.fileLength = 7;
    MovieOptions lzmaTooOld;
    lzmaTooOld.container = Container::Zws;
    lzmaTooOld.version = 12;
    for (const Case& c : {Case{"lower-case signature", lowerCase, ScriptPlayer::kNotAMovie},
                          Case{"version 0", versionZero, ScriptPlayer::kNotAMovie},
                          Case{"file length 7", shortLength, ScriptPlayer::kNotAMovie},
                          Case{"LZMA below version 13", lzmaTooOld, ScriptPlayer::kDecompressionFailed}}) {
        LoadedMovie loaded;
        loaded.feed(movieFile(receptionThreeFrameTags(), c.options));
        EXPECT_EQ(loaded.movie.status, c.status) << c.what;
        EXPECT_EQ(loaded.player.tags.size(), 0u) << c.what;
    }
}

TEST(MovieReception, AHeaderSplitOverChunksLoadsAsOneChunkWould) {
    Bytes file = receptionThreeFrameMovie(Container::Fws);
    // The cuts fall after bytes 2, 3 and 8: inside the signature, right after it, and at the end
    // of the version and length fields. The movie therefore has to carry a partial header from one
    // call to the next.
    std::vector<Bytes> chunks = {
        Bytes(file.begin(), file.begin() + 2), Bytes(file.begin() + 2, file.begin() + 3),
        Bytes(file.begin() + 3, file.begin() + 8), Bytes(file.begin() + 8, file.end())};
    EXPECT_EQ(playInChunks(chunks), playInChunks({file}));
}

TEST(MovieReception, BytesBeyondTheDeclaredLengthOrTheStreamEndAreIgnored) {
    for (Container container : {Container::Fws, Container::Cws, Container::Zws}) {
        Bytes file = receptionThreeFrameMovie(container);
        file.insert(file.end(), {1, 2, 3, 4});
        LoadedMovie loaded;
        loaded.feed(file);
        EXPECT_EQ(loaded.movie.status, 0) << static_cast<int>(container);
        // The four extra bytes must not be counted either: the available bytes stop at the
        // declared length even though more were delivered.
        EXPECT_EQ(loaded.movie.bytesAvailable, loaded.movie.fileLength);
        EXPECT_EQ(loaded.movie.framesLoaded, ScriptPlayer::kAllFramesLoaded);
    }
}

// Whatever follows a compressed stream's end is ignored, in the chunk that ends the
// stream as in any later one, and so is zlib output that finds the declared length full
// (an LZMA stream must end there): a load's outcome never depends on how its bytes
// arrive. A load that fails is compared by its status alone.
TEST(MovieReception, ACompressedMovieLoadsAlikeInEveryChunking) {
    struct Case {
        const char* what;
        Bytes trailing;
        // The End tag is two bytes long, so a value of 2 makes the declared length stop just
        // before it.
        int64_t shortenBy;  // the declared file length short of the decoded body
        int16_t zlibStatus, lzmaStatus;
    };
    const Case cases[] = {
        {"the body alone", {}, 0, 0, 0},
        {"two bytes after the stream", bytes({9, 9}), 0, 0, 0},
        {"a few hundred bytes after the stream", Bytes(300, 0x5D), 0, 0, 0},
        {"a declared length that cuts the End tag", {}, 2, 0, ScriptPlayer::kDecompressionFailed},
    };
    // Reduces a load to one string, so that loads can be compared across containers. On failure it
    // holds the status alone, because how far a failed load got may vary with the chunking.
    auto outcome = [](const std::vector<Bytes>& chunks) {
        LoadedMovie loaded;
        loaded.feed(chunks);
        std::string text = std::to_string(loaded.movie.status);
        if (loaded.movie.status == 0)
            text += " " + std::to_string(loaded.movie.bytesAvailable) + " " +
                    std::to_string(loaded.movie.framesLoaded) + " " + loaded.displayState();
        return text;
    };
    const size_t bodyLength = receptionThreeFrameMovie(Container::Fws).size();
    for (const Case& c : cases) {
        MovieOptions options;
        options.frameCount = 3;
        options.version = 13;
        // The declared length counts the 8-byte header and the uncompressed body, whatever the
        // container. That is why the size of the uncompressed file serves for the compressed ones
        // too.
        options.fileLength = static_cast<int64_t>(bodyLength) - c.shortenBy;
        // Taken before the loop changes options.container, and with the same shortened length, so
        // that a compressed load which succeeds is measured against an uncompressed load cut at
        // the same place.
        const std::string plain = outcome({movieFile(receptionThreeFrameTags(), options)});
        for (Container container : {Container::Cws, Container::Zws}) {
            options.container = container;
            const Bytes file = concat({movieFile(receptionThreeFrameTags(), options), c.trailing});
            const int16_t status = container == Container::Cws ? c.zlibStatus : c.lzmaStatus;
            const std::string expected = status == 0 ? plain : std::to_string(status);
            // The index printed on failure tells the chunking: 0 is the whole file in one piece, 1
            // to 6 are the fixed sizes in the order below, and 7 to 11 are seeds 0 to 4.
            std::vector<std::vector<Bytes>> chunkings = {{file}};
            for (size_t size : {1, 2, 5, 13, 64, 333}) chunkings.push_back(chunksOf(file, size));
            for (uint32_t seed = 0; seed < 5; ++seed) chunkings.push_back(seededChunks(file, seed, 17));
            for (size_t i = 0; i < chunkings.size(); ++i)
                EXPECT_EQ(outcome(chunkings[i]), expected)
                    << c.what << ", container " << static_cast<int>(container) << ", chunking " << i;
        }
    }
}

TEST(MovieReception, LzmaLengthAndPropertiesSplitOverChunksStillDecode) {
    Bytes file = receptionThreeFrameMovie(Container::Zws);
    // An LZMA movie has 8 header bytes, 4 bytes of compressed length and 5 bytes of decoder
    // properties before its stream. A cut after byte 13 delivers the length and one property byte,
    // so decoding cannot start until the second chunk brings the other four.
    EXPECT_EQ(playInChunks({Bytes(file.begin(), file.begin() + 13), Bytes(file.begin() + 13, file.end())}),
              playInChunks({receptionThreeFrameMovie(Container::Fws)}));
}

TEST(MovieReception, AHugeDeclaredLengthAsksForNoMemoryBeforeTheBodyArrives) {
    // 0x7FFFFFFF is the largest value an int32_t holds, so the cast to the signed fileLength below
    // keeps both values positive.
    for (uint32_t length : {0x7FFFFFFFu, 0x7FFFFFF0u}) {
        MovieOptions options;
        options.fileLength = length;
        LoadedMovie loaded;
        loaded.feed({movieFile(receptionThreeFrameTags(), options)}, false);
        EXPECT_EQ(loaded.movie.status, 0);
        EXPECT_EQ(loaded.movie.fileLength, static_cast<int32_t>(length));
        // The limit is 1 MiB against a declared length of nearly 2 GiB: the buffer has to follow
        // the bytes that arrived, not the header's claim. The first frame is still shown from
        // those few bytes.
        EXPECT_LT(loaded.movie.parser.buffer->capacity(), 1u << 20);
        EXPECT_EQ(loaded.displayState(), "1:1 ");
    }
}

TEST(MovieReception, AMovieLongerThanTheFirstBufferGrowsItsBuffer) {
    Bytes tags;
    // Each tag carries 2 + 4 + 60 = 66 bytes, which is past the 62 a short tag header can express,
    // so it takes a 6-byte header and 72 bytes in all. The 3000 tags add up to 216,000 bytes.
    for (uint16_t id = 1; id <= 3000; ++id)
        tags = concat({tags, tag(87, concat({u16(id), u32(0), Bytes(60, static_cast<uint8_t>(id))}))});
    tags = concat({tags, showFrame(), endTag()});
    for (Container container : {Container::Fws, Container::Cws, Container::Zws}) {
        MovieOptions options;
        options.container = container;
        options.version = 13;
        LoadedMovie loaded;
        loaded.feed(seededChunks(movieFile(tags, options), 7, 5000));
        ASSERT_EQ(loaded.movie.status, 0) << static_cast<int>(container);
        SCharacter* last = loaded.movie.findCharacter(3000);
        ASSERT_NE(last, nullptr) << static_cast<int>(container);
        // The fill byte is the id cut to 8 bits: 3000 is 0x0BB8, so 0xB8 is expected. Reading the
        // last character shows that data stored after the buffer grew is still found through its
        // character.
        EXPECT_EQ(loaded.movie.characterData(*last)[0], static_cast<uint8_t>(3000));
    }
}

TEST(MovieReception, ACompressedMovieThatReadsAsTextHaltsThePlayerUnlessServedAsAMovie) {
    // One stored zlib block whose length fields happen to be valid UTF-8 (0xC041 and its
    // complement), so the compressed bytes read as text for their first 4096 bytes; the
    // header's file length (0x7000) is text too.
    auto storedCws = [](bool withInvalidByte) {
        Bytes text(0xC041, 'a');
        // The byte 0xFF occurs nowhere in UTF-8. With 8 header bytes and 7 zlib bytes in front, it
        // lands at offset 3015 of the file, inside the 4096 bytes that are examined.
        if (withInvalidByte) text[3000] = 0xFF;
        return concat({bytes({'C', 'W', 'S', 'A'}), u32(0x7000),
                       bytes({0x78, 0x01, 0x01, 0x41, 0xC0, 0xBE, 0x3F}), text});
    };
    {
        LoadedMovie loaded;
        loaded.movie.setResponseHeaders("Content-Type: text/plain\r\n");
        loaded.feed(storedCws(false));
        EXPECT_TRUE(loaded.player.resourceLimitHit);
    }
    {
        LoadedMovie loaded;
        // The header name is in lower case and the type in upper case on purpose: both must match
        // without regard to case for the text check to be skipped.
        loaded.movie.setResponseHeaders("content-type: APPLICATION/X-SWF-MOVIE\r\n");
        loaded.feed(storedCws(false));
        EXPECT_FALSE(loaded.player.resourceLimitHit);
    }
    {
        LoadedMovie loaded;
        loaded.feed(storedCws(true));
        EXPECT_FALSE(loaded.player.resourceLimitHit);
    }
}

// Both parts deliver a movie that loads without these headers, so the outcome is due to the
// response headers alone. An attachment sets a status on the movie, while the blocked type halts
// the player.
TEST(MovieReception, AnAttachmentIsRefusedAndNosniffBlocksARootMovieOfAnotherType) {
    {
        LoadedMovie loaded;
        loaded.movie.setResponseHeaders("Content-Disposition: Attachment; filename=a\r\n");
        loaded.feed(receptionThreeFrameMovie(Container::Fws));
        EXPECT_EQ(loaded.movie.status, ScriptPlayer::kRefused);
        EXPECT_TRUE(loaded.movie.loadRefused);
    }
    {
        LoadedMovie loaded;
        loaded.movie.setResponseHeaders("X-Content-Type-Options: nosniff\r\nContent-Type: text/html\r\n");
        loaded.feed(receptionThreeFrameMovie(Container::Fws));
        EXPECT_TRUE(loaded.player.resourceLimitHit);
        EXPECT_FALSE(loaded.player.movieLoaded);
    }
}

TEST(MovieReception, OtherContentIsRecognisedByItsFirstBytes) {
    // The header describes a 128 kbit/s frame at 44,100 Hz, whose length is 144 * 128000 / 44100,
    // rounded down to 417 bytes. Two copies in a row therefore put the second header exactly where
    // the first says it will be.
    Bytes mp3Frame(417, 0);
    mp3Frame[0] = 0xFF;
    mp3Frame[1] = 0xFB;
    mp3Frame[2] = 0x90;
    struct Case {
        const char* what;
        Bytes data;
        uint32_t loadFlags;
        uint32_t kind;
    };
    // The same MP3 bytes give different answers depending on the load flags: an event sound is
    // recognised here from two frames, a streaming sound from one, and without a sound flag they
    // stay unknown.
    const Case cases[] = {
        {"JPEG", bytes({0xFF, 0xD8, 0xFF, 0xE0}), 0, ScriptPlayer::kJpegContent},
        {"PNG", bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}), 0, ScriptPlayer::kPngContent},
        {"GIF", bytes({'G', 'I', 'F', '8', '9', 'a'}), 0, ScriptPlayer::kGifContent},
        {"JPEG XR", bytes({'I', 'I', 0xBC, 0x01}), 0, ScriptPlayer::kJpegXrContent},
        {"texture", bytes({'Z', 'Q', 'T', 1}), 0, ScriptPlayer::kTextureContent},
        {"event MP3", concat({mp3Frame, mp3Frame}), ScriptPlayer::kEventSoundLoad,
         ScriptPlayer::kEventMp3Content},
        {"one MP3 frame", mp3Frame, ScriptPlayer::kStreamingSoundLoad, ScriptPlayer::kStreamingMp3Content},
        {"MP3 without a sound load", concat({mp3Frame, mp3Frame}), 0, ScriptPlayer::kUnknownContent},
        {"WAV", concat({bytes({'r', 'I', 'f', 'F'}), mp3Frame}), ScriptPlayer::kEventSoundLoad,
         ScriptPlayer::kUnknownContent},
    };
    for (const Case& c : cases) {
        LoadedMovie loaded;
        loaded.movie.loadFlags = c.loadFlags;
        loaded.feed({c.data}, false);
        EXPECT_EQ(loaded.movie.contentKind, c.kind) << c.what;
    }
}

// The search of a sound load's bytes for MPEG audio frames goes on where it stopped:
// whatever the chunking, each position is read a bounded number of times, and content
// that two frames make recognisable is recognised.
TEST(MovieReception, TheSoundContentSearchReadsEachPositionABoundedNumberOfTimes) {
    Bytes mp3Frame(417, 0);
    mp3Frame[0] = 0xFF;
    mp3Frame[1] = 0xFB;
    mp3Frame[2] = 0x90;
    Bytes headers;  // frame headers at the end, whose frames run past it
    // The hundred headers take 400 bytes, less than the 417 of one frame, so even the first
    // header's successor lies beyond the end. None can be confirmed, and each is a candidate the
    // search might be tempted to read again.
    for (int i = 0; i < 100; ++i) headers.insert(headers.end(), {0xFF, 0xFB, 0x90, 0x00});
    struct Case {
        const char* what;
        Bytes data;
        uint32_t kind;
    };
    const Case cases[] = {
        {"no frames", Bytes(60000, 'I'), ScriptPlayer::kUnknownContent},
        {"two frames after other bytes", concat({Bytes(3000, 'I'), mp3Frame, mp3Frame}),
         ScriptPlayer::kEventMp3Content},
        {"headers that wait for their frames", concat({Bytes(20000, 'I'), headers}),
         ScriptPlayer::kUnknownContent},
    };
    for (const Case& c : cases) {
        // A chunk size of 0 stands for the whole data in one piece.
        for (size_t chunk : {size_t{0}, size_t{1}, size_t{7}, size_t{64}}) {
            LoadedMovie loaded;
            loaded.movie.loadFlags = ScriptPlayer::kEventSoundLoad;
            loaded.feed(chunk ? chunksOf(c.data, chunk) : std::vector<Bytes>{c.data}, false);
            EXPECT_EQ(loaded.movie.contentKind, c.kind) << c.what << " in chunks of " << chunk;
            // For 60,000 bytes the bound is 180,000 reads. A search that began again with each
            // one-byte chunk would need about 1.8 billion.
            EXPECT_LE(loaded.movie.mp3PositionsRead, int64_t(3 * c.data.size()))
                << c.what << " in chunks of " << chunk;
        }
    }
}

TEST(MovieReception, TwoSignatureBytesWaitForTheThirdAndThenGoInOnePiece) {
    Bytes file = receptionThreeFrameMovie(Container::Fws);
    LoadedMovie loaded;
    // Two bytes do not settle the kind of content, so it stays unknown and the bytes must be kept.
    // The later check of bytesAvailable against fileLength proves that they were neither lost nor
    // counted twice.
    loaded.feed({Bytes(file.begin(), file.begin() + 2)}, false);
    EXPECT_EQ(loaded.movie.contentKind, ScriptPlayer::kUnknownContent);
    loaded.feed({Bytes(file.begin() + 2, file.end())});
    EXPECT_EQ(loaded.movie.contentKind, ScriptPlayer::kMovieContent);
    EXPECT_EQ(loaded.movie.bytesAvailable, loaded.movie.fileLength);
    EXPECT_EQ(loaded.displayState(), "1:1 ");
}

TEST(MovieReception, TheFrameHeaderGivesRateSizeAndCount) {
    MovieOptions options;
    // The rate is a fixed-point number with 8 fraction bits: 30 + 128 / 256 = 30.5 frames a
    // second. The player keeps it in tenths, hence 305 below.
    options.frameRate = 30 << 8 | 128;
    options.frameCount = 3;
    LoadedMovie loaded;
    loaded.feed(movieFile(receptionThreeFrameTags(), options));
    EXPECT_DOUBLE_EQ(loaded.movie.frameRate, 30.5);
    EXPECT_DOUBLE_EQ(loaded.movie.framePeriod, 1000 / 30.5);
    EXPECT_EQ(loaded.movie.frameCount, 3);
    EXPECT_EQ(loaded.player.frameRateTenths, 305);
    int32_t width = 0, height = 0;
    EXPECT_TRUE(loaded.movie.getFrameSizeInPixels(width, height));
    // Frame sizes are stored in twips, 20 to the pixel: 11000 / 20 = 550 and 8000 / 20 = 400.
    EXPECT_EQ(width, 550);
    EXPECT_EQ(height, 400);
    EXPECT_TRUE(loaded.player.movieLoaded);
    EXPECT_TRUE(loaded.player.frameClock.movieStarted());
}

// The reception movie with its frame rectangle written in 31-bit fields: 17 bytes, so
// it ends at byte 25 where the usual one ends at byte 17.
Bytes wideRectMovie() {
    Bytes file = receptionThreeFrameMovie(Container::Fws);
    BitWriter bits;
    // Five bits give the field width and four fields of 31 bits follow: 129 bits, padded to 17
    // bytes. The fields are the left, right, top and bottom edges, in that order.
    bits.put(31, 5);
    for (uint32_t field : {0u, 11000u, 0u, 8000u}) bits.put(field, 31);
    const Bytes rect = bits.bytes();
    Bytes wide(file.begin(), file.begin() + 8);
    wide.insert(wide.end(), rect.begin(), rect.end());
    wide.insert(wide.end(), file.begin() + 8 + static_cast<long>(rect16(11000, 8000).size()), file.end());
    const uint32_t length = static_cast<uint32_t>(wide.size());
    // The file is now 8 bytes longer, so the length at bytes 4 to 7 is rewritten, lowest byte
    // first. With the old value the last 8 bytes would lie beyond the declared length and be
    // ignored.
    for (int i = 0; i < 4; ++i) wide[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return wide;
}

// A movie cut after its frame rectangle arrived keeps what arrived drawable, so it
// answers the header's size, whether or not its first tag arrived too; one cut inside
// the rectangle has no size to answer.
TEST(MovieReception, ACutMovieAnswersItsFrameSizeOnceTheFrameRectangleArrived) {
    const Bytes usual = receptionThreeFrameMovie(Container::Fws);
    const Bytes wide = wideRectMovie();
    // The 21 bytes before the first tag are the 8-byte header, the 9-byte rectangle, 2 bytes of
    // frame rate and 2 of frame count. The sum ends right after the first ShowFrame.
    const size_t firstShowFrame = 21 + tag(9, bytes({0x10, 0x20, 0x30})).size() + 2 * shapeTag(1).size() +
                                  placeTag2(1, 1).size() + tag(43, str("a")).size() + showFrame().size();
    struct Case {
        const char* what;
        const Bytes* file;
        std::vector<size_t> unsizedCuts, sizedCuts;
    };
    // The cuts meet at the edge of the rectangle: 16 lacks its last byte and 17 has it all, as do
    // 24 and 25 for the wide one. Later offsets shift by the 8 bytes the wide rectangle adds.
    const Case cases[] = {
        {"usual rectangle", &usual, {9, 15, 16}, {17, 20, 21, 28, 34, 40, firstShowFrame}},
        {"wide rectangle", &wide, {17, 21, 24}, {25, 30, 42, firstShowFrame + 8}},
    };
    for (const Case& c : cases)
        for (bool sized : {false, true})
            for (size_t cutAt : sized ? c.sizedCuts : c.unsizedCuts) {
                LoadedMovie loaded;
                loaded.feed({Bytes(c.file->begin(), c.file->begin() + static_cast<long>(cutAt))});
                EXPECT_EQ(loaded.movie.status, ScriptPlayer::kTruncated) << c.what << " cut at " << cutAt;
                int32_t width = 0, height = 0;
                EXPECT_EQ(loaded.movie.getFrameSizeInPixels(width, height), sized)
                    << c.what << " cut at " << cutAt;
                EXPECT_EQ(width, sized ? 550 : 0) << c.what << " cut at " << cutAt;
                EXPECT_EQ(height, sized ? 400 : 0) << c.what << " cut at " << cutAt;
            }
    // Loading the uncut file shows that wideRectMovie builds a valid movie, so the truncated
    // results above come from the cuts and not from the rewritten header.
    LoadedMovie whole;
    whole.feed({wide});
    int32_t width = 0, height = 0;
    EXPECT_TRUE(whole.movie.getFrameSizeInPixels(width, height));
    EXPECT_EQ(width, 550);
    EXPECT_EQ(height, 400);
    EXPECT_EQ(whole.displayState(), "1:1 ");
}

TEST(MovieReception, TheFirstTagCheckWaitsForThirtyFiveBytesAndMarksScript3Movies) {
    MovieOptions options;
    options.version = 10;
    Bytes file = movieFile(concat({fileAttributesTag(0x08), shapeTag(1), showFrame(), endTag()}), options);
    LoadedMovie loaded;
    // One byte short of the 35 the check waits for; the next chunk completes them.
    loaded.feed({Bytes(file.begin(), file.begin() + 34)}, false);
    EXPECT_FALSE(loaded.movie.firstTagChecked);
    loaded.feed({Bytes(file.begin() + 34, file.end())});
    EXPECT_TRUE(loaded.movie.firstTagChecked);
    EXPECT_TRUE(loaded.movie.isAS3);
    // The tag supplies 0x08 and the player adds 0x20. The legacy movie below, which has no such
    // tag, ends up with 0x20 alone.
    EXPECT_EQ(loaded.movie.fileAttributes, 0x28u);

    // The new version applies to both movies below: version 8 with the 0x08 attribute halts the
    // player, while version 8 without the tag loads as a legacy movie.
    options.version = 8;
    LoadedMovie tooOld;
    tooOld.feed(movieFile(concat({fileAttributesTag(0x08), showFrame(), endTag()}), options));
    EXPECT_TRUE(tooOld.player.resourceLimitHit);

    LoadedMovie legacy;
    legacy.feed(movieFile(concat({shapeTag(1), showFrame(), endTag()}), options));
    EXPECT_EQ(legacy.movie.fileAttributes, 0x20u);
    EXPECT_FALSE(legacy.movie.isAS3);
}

TEST(MovieReception, FramesAreCountedAsTheyArriveAndAllOnceTheFileIsComplete) {
    Bytes file = receptionThreeFrameMovie(Container::Fws);
    LoadedMovie loaded;
    // Counted back from the end of the file, so the cut falls right behind the second ShowFrame
    // whatever the earlier tags measure. At that point the count is still 1.
    size_t secondShowFrameEnd = file.size() - 2 /* End */ - 2 /* ShowFrame */ - 4 /* RemoveObject2 */;
    loaded.feed({Bytes(file.begin(), file.begin() + static_cast<long>(secondShowFrameEnd))}, false);
    EXPECT_EQ(loaded.movie.framesLoaded, 1);
    loaded.feed({Bytes(file.begin() + static_cast<long>(secondShowFrameEnd), file.end())}, false);
    // This feed leaves the load open as well, so it is the arrival of the full declared length
    // that marks all frames as loaded, not the end of the stream.
    EXPECT_EQ(loaded.movie.framesLoaded, ScriptPlayer::kAllFramesLoaded);
}

TEST(MovieReception, HeldChunksArriveTogetherWhenReleased) {
    Bytes file = receptionThreeFrameMovie(Container::Cws);
    LoadedMovie loaded;
    loaded.feed({Bytes(file.begin(), file.begin() + 4)}, false);
    // Holding starts after four bytes have already arrived, in the middle of the header. What
    // follows, including the end of the load, has to wait: nothing is available until the release,
    // which then delivers the data and finishes the load at once.
    loaded.movie.setHoldMode(4);
    loaded.feed(seededChunks(Bytes(file.begin() + 4, file.end()), 2, 9));
    EXPECT_EQ(loaded.movie.bytesAvailable, 0);
    loaded.movie.releaseHeldData(true);
    EXPECT_EQ(loaded.movie.bytesAvailable, loaded.movie.fileLength);
    EXPECT_TRUE(loaded.movie.loadDone);
    EXPECT_EQ(loaded.displayState(), "1:1 ");
}

TEST(MovieReception, AHandleOutlivesItsMovie) {
    ScriptPlayerHandle* handle;
    {
        RecordingPlayer player;
        ScriptPlayer& movie = *ScriptPlayer::create(&player);
        handle = movie.getHandle();
        EXPECT_EQ(movie.getHandle(), handle);
        EXPECT_EQ(handle->player, &movie);
        // The test takes its own reference before the player goes out of scope, so the handle can
        // still be read afterwards. The release at the end gives that reference back.
        handle->retain();
    }
    EXPECT_EQ(handle->player, nullptr);
    handle->release();
}

// Once destroyed, a movie that is still in memory answers neither through its handle nor
// through the collector's weak references to it.
TEST(MovieReception, ADestroyedMovieIsGoneForItsHandleAndItsWeakReferences) {
    RecordingPlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    ScriptPlayerHandle* handle = movie.getHandle();
    handle->retain();
    Zunder::GCWeakRef* weak = player.heap()->getWeakRef(&movie);
    // Registers the local pointer's memory as a root, so the collector keeps the weak reference
    // object while the test uses it. It is declared after the player and therefore goes away
    // before the player's heap does.
    Zunder::GCRoot holdWeak(player.heap(), &weak, sizeof weak);
    // Checked before the destruction, so that the null found afterwards is known to be its effect.
    ASSERT_EQ(weak->peek(), &movie);
    movie.destroy(false);
    EXPECT_EQ(handle->player, nullptr);
    EXPECT_EQ(weak->peek(), nullptr);
    handle->release();
}

TEST(MovieReception, TheStreamEndIsFoundPastTheEndTag) {
    RecordingPlayer player;
    Bytes stream = concat({shapeTag(1), tag(87, Bytes(70, 0), true), endTag(), bytes({1, 2, 3})});
    // The result is the offset just behind the End tag, so the three bytes after it are not part
    // of the stream.
    EXPECT_EQ(ScriptThread::findStreamEnd(&player, stream.data(), static_cast<int32_t>(stream.size())),
              static_cast<int32_t>(stream.size() - 3));
    // The first two bytes read as 0x15FF: tag code 87 with the length field at 63, which announces
    // a 32-bit length. That length is 0x80000000, negative as a signed number, so the search gives
    // 0 and halts the player.
    Bytes malformed = bytes({0xFF, 0x15, 0, 0, 0, 0x80});
    EXPECT_EQ(ScriptThread::findStreamEnd(&player, malformed.data(), 6), 0);
    EXPECT_TRUE(player.resourceLimitHit);
}

TEST(MovieReception, AnLzmaDictionaryLargerThanTheMovieIsCutToTheMovie) {
    // The dictionary-size bytes of the properties become 0xFFFFFFFF: a 4 GiB dictionary
    // is never asked for, and the stream still decodes.
    Bytes file = receptionThreeFrameMovie(Container::Zws);
    // Bytes 13 to 16 follow the 8-byte header, the 4-byte compressed length and the first property
    // byte.
    for (int i = 13; i < 17; ++i) file[static_cast<size_t>(i)] = 0xFF;
    EXPECT_EQ(playInChunks({file}), playInChunks({receptionThreeFrameMovie(Container::Fws)}));
}

// A first frame of many small tags arriving in small chunks: the frame and debugger-tag
// scans go on where they stopped, so each tag header is read a bounded number of times
// rather than once more with every chunk.
TEST(MovieReception, TheScansOfAFirstFrameInManyChunksReadEachTagABoundedNumberOfTimes) {
    constexpr int kTags = 20000;
    Bytes tags;
    // A tag header is the code shifted left by 6 with the length in the low bits: 100 << 6 is
    // 0x1900, stored low byte first.
    for (int i = 0; i < kTags; ++i) tags.insert(tags.end(), {0, 0x19});  // empty tags of code 100
    MovieOptions options;
    options.version = 13;
    LoadedMovie loaded;
    loaded.feed(chunksOf(
        movieFile(concat({tags, shapeTag(1), placeTag2(1, 1), showFrame(), endTag()}), options), 64));
    EXPECT_EQ(loaded.displayState(), "1:1 ");
    EXPECT_FALSE(loaded.movie.debugScanPending);
    // The small tags fill 40,000 bytes, or 625 chunks of 64. Starting over with each chunk would
    // read about 6.3 million headers, against the 60,000 allowed here; the factor of 3 leaves room
    // for more than one scan over the same tags.
    EXPECT_LE(loaded.movie.scannedTagHeaders, 3 * kTags);
}
