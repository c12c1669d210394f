// The MP4 box parser, its track model and the sample sequencer: ffmpeg's files against
// ffmpeg's own probe, a file whose movie box arrives late, and hand-built boxes whose
// sizes and counts lie ending in an invalid file, never in a read outside their box.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "media/stream/container/ContainerProbe.h"
#include "media/stream/container/Mp4Parser.h"
#include "tests/player/ContainerWriters.h"
#include "tests/player/SoundFixtures.h"

using namespace coreplayer;
using namespace containerfixtures;

namespace {

// A VP6 entry is played when something follows its fields.
Bytes vp6Entry() {
    return visualEntry("VP6F", 32, 16, box("free", {}));
}

struct Parsed {
    explicit Parsed(const Bytes& file, int64_t total = -2) {
        fill(stream, file);
        result = parser.parseBoxes(stream, &stop, total == -2 ? int64_t(file.size()) : total, -1);
    }
    std::vector<Mp4Sample> samples() {
        std::vector<Mp4Sample> out;
        Mp4Sample sample;
        while (out.size() <= parser.totalSamples + 4 && parser.nextSample(sample)) out.push_back(sample);
        return out;
    }
    MemoryByteStream stream;
    Mp4Parser parser;
    bool stop = false;
    bool result = false;
};

// A video track (10 fps, `count` frames of 100 bytes at 1000) and an AAC track (about
// 43 frames a second, 6 frames of 50 bytes at 4000), both in one chunk.
Bytes avcAndAacMovie(const Bytes& videoExtra = {}) {
    const Bytes video =
        track(trackHeader(), mediaHeader(1000, 300),
              sampleTables(sampleDescriptions({visualEntry("avc1", 64, 48, avcConfiguration(66, 30))}), 100,
                           {100, 100, 100}, 1000, videoExtra));
    const Bytes audio =
        track(trackHeader(), mediaHeader(44100, 6144),
              sampleTables(sampleDescriptions({aacEntry(2, 4, 2)}), 1024, {50, 50, 50, 50, 50, 50}, 4000));
    return joinBytes({fileType(), movie({video, audio})});
}

TEST(Mp4Parser, ATrackModelFromHandBuiltBoxes) {
    Parsed file(avcAndAacMovie(tableBox("stss", 1, {1})));
    ASSERT_TRUE(file.result);
    const Mp4Parser& parser = file.parser;
    EXPECT_TRUE(parser.moovParsed);
    EXPECT_FALSE(parser.invalid);
    ASSERT_EQ(parser.tracks.size(), 2u);
    const Mp4Track& video = parser.tracks[0];
    EXPECT_TRUE(video.complete() && video.selected && video.isVideo);
    EXPECT_EQ(video.displayWidth, 64);
    EXPECT_EQ(video.displayHeight, 48);
    EXPECT_EQ(video.avcProfile, 66u);
    EXPECT_EQ(video.avcLevel, 30u);
    EXPECT_EQ(video.language, 0x15C7);
    const Mp4Track& audio = parser.tracks[1];
    EXPECT_TRUE(audio.complete() && audio.selected && audio.isAudio);
    EXPECT_EQ(audio.aacObjectType, 2u);
    EXPECT_EQ(audio.sampleEntries[0].sampleRate, 44100);
    EXPECT_EQ(audio.sampleEntries[0].channels, 2u);
    EXPECT_EQ(parser.audioCodec, Mp4Parser::kAudioAac);
    EXPECT_EQ(parser.videoTrack, 0);
    EXPECT_EQ(parser.audioTrack, 1);
    EXPECT_TRUE(parser.hasAvcConfig && parser.hasVideo);
    // The sync point of frame 1 got its time and offset.
    ASSERT_EQ(video.syncPoints.size(), 1u);
    EXPECT_EQ(video.syncPoints[0].fileOffset, 1000);
    // 3 frames and 6 audio frames, one AVC configuration and end, one AAC configuration.
    EXPECT_EQ(parser.totalSamples, 12u);
}

TEST(Mp4Sequencer, TracksInterleaveByTimeWithConfigurationsAndAnEnd) {
    Parsed file(avcAndAacMovie());
    ASSERT_TRUE(file.result);
    struct Expected {
        uint32_t type;
        uint32_t timeMs;
        uint8_t track;
        uint8_t frameKind;
        uint64_t offset;
    };
    // Audio at 0, 23, 46, 70, 93, 116 ms; video at 0, 100, 200. Equal times: the lower
    // track first. Without a sync table only an AVC track's first frame is a key.
    const Expected expected[] = {
        {kMp4AvcConfiguration, 0, 0, 1, 0}, {kMp4Avc, 0, 0, 1, 1000},   {kMp4AacConfiguration, 0, 1, 2, 0},
        {kMp4Aac, 0, 1, 0, 4000},           {kMp4Aac, 23, 1, 0, 4050},  {kMp4Aac, 46, 1, 0, 4100},
        {kMp4Aac, 70, 1, 0, 4150},          {kMp4Aac, 93, 1, 0, 4200},  {kMp4Avc, 100, 0, 0, 1100},
        {kMp4Aac, 116, 1, 0, 4250},         {kMp4Avc, 200, 0, 0, 1200}, {kMp4AvcEndOfSequence, 300, 0, 1, 0},
    };
    const std::vector<Mp4Sample> samples = file.samples();
    ASSERT_EQ(samples.size(), std::size(expected));
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].type, expected[i].type) << i;
        EXPECT_EQ(samples[i].timeMs, expected[i].timeMs) << i;
        EXPECT_EQ(samples[i].track, expected[i].track) << i;
        EXPECT_EQ(samples[i].frameKind, expected[i].frameKind) << i;
        if (expected[i].offset) {
            EXPECT_EQ(samples[i].offset, expected[i].offset) << i;
        }
    }
    // The configurations point at the bodies in the file.
    EXPECT_EQ(samples[0].size, 8u);
    EXPECT_EQ(samples[2].size, 2u);
    EXPECT_EQ(samples[0].offset, file.parser.tracks[0].sampleEntries[0].configOffset);
    EXPECT_EQ(file.stream.seekTo(int64_t(samples[0].offset)), true);
    uint8_t version = 0;
    ASSERT_TRUE(file.stream.readExactly(&version, 1));
    EXPECT_EQ(version, 1);
}

// The probe of the same file by ffmpeg is the oracle: every video and audio packet in
// decode order, with its position, size, key flag and composition offset.
TEST(Mp4Sequencer, AnFfmpegFileGivesEveryPacketItsProbeLists) {
    if (!soundfixtures::haveTool("ffmpeg") || !soundfixtures::haveTool("ffprobe"))
        GTEST_SKIP() << "no ffmpeg";
    const std::string srt = soundfixtures::path("subtitles.srt");
    const std::string text =
        "1\n00:00:00,100 --> 00:00:00,500\nHello\n\n2\n00:00:00,600 --> 00:00:00,900\nThere\n";
    soundfixtures::writeBytes(srt, text.data(), text.size());
    const std::string mp4 = soundfixtures::path("avc-aac-text.mp4");
    ASSERT_TRUE(soundfixtures::run(
        "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=sample_rate=22050 -i " + srt +
        " -t 1 -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -profile:v main -bf 2 -g 5 -c:a aac -b:a "
        "32k -c:s mov_text "
        "-metadata title=Clip -metadata track=3/12 -movflags +faststart " +
        mp4));
    const std::string probe = soundfixtures::path("mp4-packets.txt");
    ASSERT_TRUE(
        soundfixtures::run("ffprobe -v error -show_entries packet=stream_index,pts,dts,pos,size,flags "
                           "-of csv=p=0 " +
                           mp4 + " -o " + probe));
    const Bytes bytes = soundfixtures::readBytes(mp4);
    Parsed file(bytes);
    ASSERT_TRUE(file.result);
    ASSERT_EQ(file.parser.tracks.size(), 3u);
    EXPECT_EQ(file.parser.tracks[0].avcProfile, 77u);
    EXPECT_TRUE(file.parser.tracks[2].isText);
    EXPECT_TRUE(file.parser.hasText);
    std::map<std::string, const Mp4MetaTag*> tags;
    for (const Mp4MetaTag& tag : file.parser.tags)
        tags[std::string{char(tag.type >> 24), char(tag.type >> 16), char(tag.type >> 8), char(tag.type)}] =
            &tag;
    ASSERT_TRUE(tags.count("\xA9nam"));
    EXPECT_EQ(tags["\xA9nam"]->text, "Clip");
    ASSERT_TRUE(tags.count("trkn"));
    EXPECT_EQ(tags["trkn"]->values, (std::vector<int32_t>{3, 12}));

    // Each track's packets in its own decode order, with times in its timescale.
    // The probe's fields: stream, pts, dts, size, pos, flags.
    struct Packet {
        int64_t pts, dts;
        uint64_t pos;
        uint32_t size;
        bool key;
    };
    std::map<int, std::vector<Packet>> packets;
    const Bytes listing = soundfixtures::readBytes(probe);
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string value[6];
        for (std::string& field : value) std::getline(fields, field, ',');
        packets[std::stoi(value[0])].push_back({std::stoll(value[1]), std::stoll(value[2]),
                                                std::stoull(value[4]), uint32_t(std::stoul(value[3])),
                                                value[5].find('K') != std::string::npos});
    }
    std::map<int, size_t> next;
    uint32_t lastTime = 0;
    size_t configurations = 0, ends = 0;
    for (const Mp4Sample& sample : file.samples()) {
        if (sample.type == kMp4AvcConfiguration || sample.type == kMp4AacConfiguration) {
            ++configurations;
            EXPECT_EQ(next[sample.track], 0u) << "a configuration before the track's first sample";
            continue;
        }
        if (sample.type == kMp4AvcEndOfSequence) {
            ++ends;
            continue;
        }
        if (sample.type == kMp4TimedText && next[sample.track] == packets[sample.track].size()) {
            // The last subtitle's empty closing sample has no duration, and the probe
            // leaves it out.
            EXPECT_EQ(sample.size, 2u);
            continue;
        }
        ASSERT_LT(next[sample.track], packets[sample.track].size());
        const Packet& packet = packets[sample.track][next[sample.track]++];
        const uint32_t timescale = file.parser.tracks[sample.track].timescale;
        EXPECT_EQ(sample.offset, packet.pos);
        EXPECT_EQ(sample.size, packet.size);
        if (sample.type == kMp4Avc) {
            EXPECT_EQ(sample.frameKind != 0, packet.key) << packet.pos;
            // The decode times of the probe start below 0 by the composition shift.
            const int64_t shift = packets[0][0].pts - packets[0][0].dts;
            EXPECT_EQ(int64_t(sample.timeMs), std::lrint(double(packet.dts + shift) / timescale * 1000))
                << packet.pos;
            // The composition table holds pts - dts; the sample's time is in the track's own
            // timeline, which starts at 0.
            const int64_t decodeTime = packet.dts + shift;
            EXPECT_EQ(sample.compositionOffsetMs,
                      uint32_t(std::lrint(double(packet.pts - packet.dts + decodeTime) / timescale * 1000) -
                               sample.timeMs))
                << packet.pos;
        }
        EXPECT_GE(sample.timeMs + 1, lastTime) << "decode order across the tracks";
        lastTime = std::max(lastTime, sample.timeMs);
    }
    for (auto& [track, list] : packets) EXPECT_EQ(next[track], list.size()) << track;
    EXPECT_EQ(configurations, 2u);
    EXPECT_EQ(ends, 1u);
}

TEST(Mp4Parser, AMovieBoxAfterTheMediaParsesOnlyOnceItHasArrived) {
    const Bytes movieBox = movie({track(trackHeader(), mediaHeader(1000, 100),
                                        sampleTables(sampleDescriptions({vp6Entry()}), 100, {4}, 40))});
    const Bytes file = joinBytes({fileType(), box("mdat", Bytes(12, 0)), movieBox});
    // Everything but the last byte of the movie box: not yet, not invalid.
    for (size_t arrived : {size_t(10), size_t(40), file.size() - 1}) {
        Parsed partial(Bytes(file.begin(), file.begin() + arrived), int64_t(file.size()));
        EXPECT_FALSE(partial.result) << arrived;
        EXPECT_FALSE(partial.parser.invalid) << arrived;
    }
    Parsed whole(file);
    EXPECT_TRUE(whole.result);
    // A known total that ends inside the movie box makes the file invalid.
    Parsed cut(Bytes(file.begin(), file.end() - 1), int64_t(file.size()) - 1);
    EXPECT_FALSE(cut.result);
    EXPECT_TRUE(cut.parser.invalid);
}

// Boxes whose sizes or counts lie, tables that come twice, and files with no movie: the
// file is invalid, nothing is read outside a box, and nothing is made for a count the
// box cannot hold.
TEST(Mp4Parser, BrokenStructuresMakeTheFileInvalid) {
    const Bytes entry = sampleDescriptions({vp6Entry()});
    auto oneTrack = [&](const Bytes& tables) {
        return joinBytes(
            {fileType(), movie({track(trackHeader(), mediaHeader(1000, 100), box("stbl", tables))})});
    };
    const Bytes goodTables = joinBytes({entry, tableBox("stts", 1, {1, 100}), tableBox("stsc", 1, {1, 1, 1}),
                                        tableBox("stsz", 0, {4, 1}), tableBox("stco", 1, {8})});
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"no movie box up to the end", joinBytes({fileType(), box("free", Bytes(20, 0))})},
        {"a box smaller than its header",
         joinBytes({fileType(), Bytes{0, 0, 0, 4, 'f', 'r', 'e', 'e'}, Bytes(8, 0)})},
        {"a negative 64-bit size",
         joinBytes({fileType(), largeBox("free", Bytes(8, 0), 0x8000000000000000u)})},
        {"a 64-bit size beyond its parent",
         joinBytes({fileType(), movie({largeBox("udta", Bytes(8, 0), 1000)})})},
        {"a 32-bit size beyond its parent",
         joinBytes({fileType(), movie({box("udta", {0, 0, 0, 100, 'f', 'r', 'e', 'e'})})})},
        {"a track box before any track", joinBytes({fileType(), movie({tableBox("stts", 1, {1, 100})})})},
        {"two time tables", oneTrack(joinBytes({goodTables, tableBox("stts", 1, {1, 100})}))},
        {"a time table count its box cannot hold",
         oneTrack(joinBytes({entry, tableBox("stts", 1000000, {1, 100})}))},
        {"a chunk offset count its box cannot hold",
         oneTrack(joinBytes({entry, tableBox("stco", 1398101, {8})}))},
        {"a time table count above the limit",
         oneTrack(joinBytes({entry, tableBox("stts", 1398102, {1, 100})}))},
        {"an empty time table", oneTrack(joinBytes({entry, tableBox("stts", 0, {})}))},
        {"no sample descriptions", oneTrack(tableBox("stsd", 0, {}))},
        {"a description count its box cannot hold", oneTrack(tableBox("stsd", 5000, {}))},
        {"sample sizes all zero", oneTrack(tableBox("stsz", 0, {0}))},
        {"a constant sample size of 16 MB", oneTrack(tableBox("stsz", 1 << 24, {1}))},
        {"chunk runs of 2^24 samples", oneTrack(tableBox("stsc", 2, {1, 1 << 23, 1, 2, 1 << 23, 1}))},
        {"a sample entry beyond its box", oneTrack(tableBox("stsd", 1, {1000, 0x56503646, 0, 0}))},
        {"a configuration of version 2", oneTrack(sampleDescriptions({visualEntry(
                                             "avc1", 32, 16, box("avcC", {2, 66, 0, 30, 0, 0, 0, 0}))}))},
        {"a second movie header", joinBytes({fileType(), movie({movieHeader(600)})})},
        {"a table that ends inside its box", oneTrack(box("stts", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}))},
    };
    for (const Case& c : cases) {
        Parsed file(c.file);
        EXPECT_FALSE(file.result) << c.name;
        EXPECT_TRUE(file.parser.invalid) << c.name;
    }
    Parsed good(oneTrack(goodTables));
    EXPECT_TRUE(good.result);
    EXPECT_TRUE(good.parser.tracks[0].complete());
}

TEST(Mp4Parser, ContainersNestedTooDeepAreInvalid) {
    Bytes nested = box("free", {});
    for (int i = 0; i < 40; ++i) nested = box("udta", nested);
    Parsed file(joinBytes({fileType(), movie({nested})}));
    EXPECT_TRUE(file.parser.invalid);
}

TEST(Mp4Parser, LimitsAndIncompleteTracks) {
    const Bytes entry = sampleDescriptions({vp6Entry()});
    const Bytes stts = tableBox("stts", 1, {1, 100}), stsc = tableBox("stsc", 1, {1, 1, 1}),
                stsz = tableBox("stsz", 0, {4, 1}), stco = tableBox("stco", 1, {8});
    auto trackOf = [&](const Bytes& header, const Bytes& media, const Bytes& tables) {
        return track(header, media, box("stbl", tables));
    };
    const Bytes full = joinBytes({entry, stts, stsc, stsz, stco});
    // A 65th track is a limit, not a broken file.
    std::vector<Bytes> many(65, trackOf(trackHeader(), mediaHeader(1000, 100), full));
    Bytes body = movieHeader(1000);
    for (const Bytes& t : many) append(body, t);
    Parsed tooMany(joinBytes({fileType(), box("moov", body)}));
    EXPECT_FALSE(tooMany.result);
    EXPECT_FALSE(tooMany.parser.invalid);

    Parsed tracks(joinBytes(
        {fileType(),
         movie({trackOf(trackHeader(), mediaHeader(1000, 100), joinBytes({entry, stts, stsc, stco})),
                trackOf(trackHeader(), mediaHeader(1000, 0), full),
                trackOf(joinBytes(
                            {trackHeader(), trackHeader({0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000})}),
                        mediaHeader(1000, 100), full)})}));
    ASSERT_TRUE(tracks.result);
    EXPECT_FALSE(tracks.parser.tracks[0].complete()) << "no sample sizes";
    EXPECT_FALSE(tracks.parser.tracks[1].complete()) << "a zero duration";
    // The second track header wins: a quarter turn gives a negative width.
    EXPECT_TRUE(tracks.parser.tracks[2].complete());
    EXPECT_EQ(tracks.parser.tracks[2].displayWidth, -15);  // -15.5 toward zero
    EXPECT_EQ(tracks.parser.tracks[2].displayHeight, 32);
    // Only the complete track counts: one sample.
    EXPECT_EQ(tracks.parser.totalSamples, 1u);
}

TEST(Mp4Parser, AudioConfigurationsSelectOnlyKnownObjectTypes) {
    struct Case {
        uint8_t objectType, rateIndex;
        bool selected;
        double rate;
    };
    for (auto [objectType, rateIndex, selected, rate] :
         {Case{2, 4, true, 44100}, {5, 11, true, 8000}, {1, 13, true, 0}, {29, 4, false, 0}}) {
        Parsed file(joinBytes(
            {fileType(), movie({track(trackHeader(), mediaHeader(44100, 1024),
                                      sampleTables(sampleDescriptions({aacEntry(objectType, rateIndex, 1)}),
                                                   1024, {10}, 8))})}));
        ASSERT_TRUE(file.result) << int(objectType);
        EXPECT_EQ(file.parser.tracks[0].selected, selected) << int(objectType);
        EXPECT_EQ(file.parser.audioCodec, selected ? Mp4Parser::kAudioAac : 0u) << int(objectType);
        if (selected) {
            EXPECT_EQ(file.parser.tracks[0].sampleEntries[0].sampleRate, rate) << int(objectType);
        }
    }
}

TEST(Mp4Sequencer, KeysAndSizesFollowTheTables) {
    // A VP6 track without a sync table marks no keys; a sync table marks its samples.
    for (bool withSync : {false, true}) {
        Parsed file(joinBytes(
            {fileType(), movie({track(trackHeader(), mediaHeader(1000, 300),
                                      sampleTables(sampleDescriptions({vp6Entry()}), 100, {4, 4, 4}, 8,
                                                   withSync ? tableBox("stss", 2, {1, 3}) : Bytes{}))})}));
        ASSERT_TRUE(file.result);
        std::vector<uint8_t> kinds;
        for (const Mp4Sample& sample : file.samples()) kinds.push_back(sample.frameKind);
        EXPECT_EQ(kinds, withSync ? (std::vector<uint8_t>{1, 0, 1}) : (std::vector<uint8_t>{0, 0, 0}));
    }
    // A size beyond the known file length is cut to it; an unknown format yields nothing.
    Parsed file(joinBytes(
        {fileType(),
         movie({track(trackHeader(), mediaHeader(1000, 100),
                      sampleTables(sampleDescriptions({vp6Entry()}), 100, {0x7FFFFF}, 8)),
                track(trackHeader(), mediaHeader(1000, 100),
                      sampleTables(sampleDescriptions({visualEntry("mp4v", 32, 16)}), 100, {4}, 8))})}));
    ASSERT_TRUE(file.result);
    const std::vector<Mp4Sample> samples = file.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].size, file.parser.fileLength);
}

}  // namespace
