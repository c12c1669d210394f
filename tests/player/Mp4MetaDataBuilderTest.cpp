// The data messages built from an MP4 file's structure: onMetaData's properties in
// their order, the tags with their groups of images, and timed-text samples whose boxes
// build their properties or, when they lie about their fields, nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "media/stream/container/Mp4MetaDataBuilder.h"
#include "tests/player/ContainerWriters.h"
#include "tests/player/SoundFixtures.h"

using namespace coreplayer;
using namespace containerfixtures;

namespace {

// An AMF0 body as text: `name {key:value,...}`; objects {..}, ECMA arrays E{..},
// strict arrays [..], strings "..", AMF3 byte arrays bytes(n).
class MetaDataText {
public:
    // An AMF3 stream's body has one extra byte in front of the first value, so reading starts at
    // 1. The body is held by reference and must outlive this object.
    explicit MetaDataText(const Bytes& body, bool amf3) : m_body(body), m_at(amf3 ? 1 : 0) {}
    // A message is two values, its name and its argument. They are read in separate statements
    // because each call moves m_at. Unread bytes show up as " +trailing", so a body that is too
    // long fails the comparison.
    std::string render() {
        std::string out = value();
        out += ' ';
        out += value();
        if (m_at != m_body.size()) out += " +trailing";
        return out;
    }

private:
    // Reads count bytes, high byte first, so 01 F4 gives 500. The result holds at most four bytes,
    // and at() throws when the body ends early.
    uint32_t take(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = v << 8 | m_body.at(m_at++);
        return v;
    }
    std::string text(size_t length) {
        std::string s(reinterpret_cast<const char*>(&m_body.at(m_at)), length);
        m_at += length;
        return s;
    }
    // Reads pairs of a two-byte key length, the key and a value until an empty key is followed by
    // 0x09. An empty key with any other byte after it is treated as an ordinary property.
    std::string members() {
        std::string out = "{";
        for (bool first = true;; first = false) {
            // The key is read into a local first, since value() moves the same position and must
            // start right behind the key.
            const std::string key = text(take(2));
            if (key.empty() && m_body.at(m_at) == 0x09) {
                ++m_at;
                return out + "}";
            }
            out += (first ? "" : ",") + key + ":" + value();
        }
    }
    std::string value() {
        const uint8_t marker = m_body.at(m_at++);
        switch (marker) {
            case 0x00: {
                // take returns 32 bits, so the double is read as two halves. Separate statements
                // fix the order, high half first.
                uint64_t bits = uint64_t(take(4)) << 32;
                bits |= take(4);
                double number;
                std::memcpy(&number, &bits, 8);
                std::ostringstream out;
                // The default of six digits would print the text colour 4278190335 in exponent
                // form and cut 0.1393197279 short.
                out.precision(10);
                out << number;
                return out.str();
            }
            case 0x02:
                return "\"" + text(take(2)) + "\"";
            // A long string differs from a short one just in its four-byte length, and the
            // rendered text does not tell them apart.
            case 0x0C:
                return "\"" + text(take(4)) + "\"";
            case 0x03:
                return members();
            case 0x08:
                // The ECMA array's count is skipped, not checked: members() finds the end by the
                // end marker.
                take(4);
                return "E" + members();
            case 0x0A: {
                const uint32_t count = take(4);
                std::string out = "[";
                for (uint32_t i = 0; i < count; ++i) out += (i ? "," : "") + value();
                return out + "]";
            }
            // This marker switches to AMF3 for one value, here a byte array (0x0C). Its length is
            // a variable-length integer whose lowest bit marks inline data. For 300 bytes the
            // integer is 601, stored as 84 59: the first byte gives 4, the second 4 * 128 + 89 =
            // 601, and 601 >> 1 is 300.
            case 0x11: {
                EXPECT_EQ(m_body.at(m_at++), 0x0C);
                uint32_t reference = 0;
                for (int i = 0; i < 4; ++i) {
                    const uint8_t byte = m_body.at(m_at++);
                    // A fourth byte has no continuation bit and adds all eight of its bits, for 29
                    // in total.
                    if (i == 3) {
                        reference = reference << 8 | byte;
                        break;
                    }
                    reference = reference << 7 | (byte & 0x7F);
                    if (!(byte & 0x80)) break;
                }
                // The contents are stepped over; a test sees their length alone.
                m_at += reference >> 1;
                return "bytes(" + std::to_string(reference >> 1) + ")";
            }
            default:
                // The test fails here but rendering goes on, so the text still shows how far the
                // body was understood.
                ADD_FAILURE() << "marker " << int(marker);
                return "?";
        }
    }
    const Bytes& m_body;
    size_t m_at;
};

// amf3 must match the flag the builder was given. Otherwise the leading 0 byte would be taken for
// a number marker.
std::string rendered(const Bytes& body, bool amf3 = false) {
    return MetaDataText(body, amf3).render();
}

// Parses the whole file on construction. Tests assert result before they hand the parser to a
// builder, because a failed parse leaves nothing meaningful to describe.
struct ParsedMovie {
    explicit ParsedMovie(const Bytes& file) {
        fill(stream, file);
        result = parser.parseBoxes(stream, &stop, int64_t(file.size()), -1);
    }
    MemoryByteStream stream;
    Mp4Parser parser;
    bool stop = false;
    bool result = false;
};

// Three samples of 100 units at 1000 units a second: 0.3 seconds and 10 frames a second. The
// samples are 100 bytes each from offset 1000, and extra adds further boxes to the sample table.
Bytes videoTrack(const Bytes& extra = {}) {
    return track(trackHeader(), mediaHeader(1000, 300),
                 sampleTables(sampleDescriptions({visualEntry("avc1", 64, 48, avcConfiguration(66, 30))}),
                              100, {100, 100, 100}, 1000, extra));
}

// 6144 units at 44100 a second last about 0.139 seconds, shorter than the video track, so the two
// durations can be told apart.
Bytes audioTrack() {
    return track(trackHeader(), mediaHeader(44100, 6144),
                 sampleTables(sampleDescriptions({aacEntry(2, 4, 2)}), 1024, {50, 50}, 4000));
}

// An ilst item with one data box of `kind`.
Bytes item(const char* type, uint32_t kind, const Bytes& value) {
    // The data box holds the kind, four zero bytes and then the value. The kinds used below are 0
    // for untyped, 1 for UTF-8 text, 13 for JPEG and 21 for an integer.
    Bytes data;
    putBE(data, kind, 4);
    putBE(data, 0, 4);
    append(data, value);
    return box(type, box("data", data));
}

// Nests the items in the order given, as udta, meta, ilst, with a zero-filled hdlr box ahead of
// the list.
Bytes metaBox(std::initializer_list<Bytes> items) {
    Bytes list;
    for (const Bytes& one : items) append(list, one);
    return box("udta", fullBox("meta", 0, joinBytes({fullBox("hdlr", 0, Bytes(21, 0)), box("ilst", list)})));
}

TEST(Mp4MetaData, OnMetaDataListsThePlayableTracksInOrder) {
    // The stss box names samples 1 and 3 as key frames. Sample 3 starts after two samples, so its
    // seek point is at 2 * 100 / 1000 = 0.2 seconds and offset 1000 + 2 * 100 = 1200.
    ParsedMovie parsed(
        joinBytes({fileType(), movie({videoTrack(tableBox("stss", 2, {1, 3})), audioTrack()})}));
    ASSERT_TRUE(parsed.result);
    const std::string text = rendered(Mp4MetaDataBuilder(parsed.parser, false).buildOnMetaData());
    // The position depends on the size of the boxes before moov, so it is taken from the parser
    // rather than written out.
    const std::string moov = std::to_string(parsed.parser.moovPosition);
    EXPECT_EQ(
        text,
        "\"onMetaData\" E{duration:0.3,moovposition:" + moov +
            ",width:64,height:48,videocodecid:\"avc1\",audiocodecid:\"mp4a\",avcprofile:66,avclevel:30,"
            "aacaot:2,videoframerate:10,seekpoints:[{time:0,offset:1000},{time:0.2,offset:1200}],"
            "audiosamplerate:44100,audiochannels:2,trackinfo:["
            "{length:300,timescale:1000,language:\"eng\",sampledescription:[{sampletype:\"avc1\"}]},"
            "{length:6144,timescale:44100,language:\"eng\",sampledescription:[{sampletype:\"mp4a\"}]}]}");
    // A script-VM stream's body starts with the data message's 0 byte.
    const Bytes amf3 = Mp4MetaDataBuilder(parsed.parser, true).buildOnMetaData();
    EXPECT_EQ(amf3[0], 0);
    EXPECT_EQ(rendered(amf3, true), text);
}

TEST(Mp4MetaData, ATrackThatIsNotPlayableIsOnlyInTheTrackInfo) {
    // This track claims 5 seconds. If it counted as playable, the duration would be 5 instead of
    // the audio track's 6144 / 44100 = 0.1393197279.
    const Bytes unplayable =
        track(trackHeader(), mediaHeader(1000, 5000),
              sampleTables(sampleDescriptions({visualEntry("mp4v", 64, 48, box("free", {}))}), 100, {10}, 8));
    ParsedMovie parsed(joinBytes({fileType(), movie({unplayable, audioTrack()})}));
    ASSERT_TRUE(parsed.result);
    const std::string text = rendered(Mp4MetaDataBuilder(parsed.parser, false).buildOnMetaData());
    EXPECT_EQ(text.find("width"), std::string::npos) << text;
    EXPECT_NE(text.find("duration:0.1393197279"), std::string::npos) << text;
    EXPECT_NE(
        text.find("{length:5000,timescale:1000,language:\"eng\",sampledescription:[{sampletype:\"mp4v\"}]}"),
        std::string::npos)
        << text;
}

TEST(Mp4MetaData, TagsByKindWithImagesGroupedForScriptVmStreams) {
    // Four 16-bit fields, of which the middle two are the number and the total: 3 and 12, rendered
    // as [3,12].
    Bytes trackNumber = {0, 0, 0, 3, 0, 12, 0, 0};
    // The first four bytes are dropped below because fullBox writes its own version and flags.
    // 0x15C7 packs the language in five-bit letters: 5, 14 and 7 are "e", "n" and "g", hence the
    // key "titl-eng".
    Bytes title3gpp = {0, 0, 0, 0, 0x15, 0xC7};
    appendText(title3gpp, "Clip");
    const Bytes file = joinBytes(
        {fileType(),
         movie({videoTrack(), box("udta", fullBox("titl", 0, Bytes(title3gpp.begin() + 4, title3gpp.end()))),
                metaBox({item("trkn", 0, trackNumber), item("tmpo", 21, {0, 120}),
                         item("\xA9nam", 1, {'H', 'i'}), item("covr", 13, {0xFF, 0xD8, 0xFF}),
                         item("covr", 13, {0xFF, 0xD8}), item("purl", 0, {'u'})})})});
    ParsedMovie parsed(file);
    ASSERT_TRUE(parsed.result);
    // One title and six list items. Both covr items count, since images are grouped by the builder
    // and not by the parser.
    ASSERT_EQ(parsed.parser.tags.size(), 7u);
    struct Case {
        bool amf3;
        const char* tags;
    };
    // Without AMF3 each image keeps its own covr entry with the value 0. With it, the images
    // become one array at the place of the first. The A9 byte of the item name is written as
    // UTF-8, C2 A9.
    for (auto [amf3, tags] :
         {Case{false,
               "tags:E{titl-eng:\"Clip\",trkn:[3,12],tmpo:120,\xC2\xA9nam:\"Hi\",covr:0,covr:0,purl:\"u\"}"},
          {true,
           "tags:E{titl-eng:\"Clip\",trkn:[3,12],tmpo:120,\xC2\xA9nam:\"Hi\",covr:[bytes(3),bytes(2)],purl:"
           "\"u\"}"}}) {
        const std::string text = rendered(Mp4MetaDataBuilder(parsed.parser, amf3).buildOnMetaData(), amf3);
        EXPECT_NE(text.find(tags), std::string::npos) << text;
    }
}

// The two-byte length covers the text alone; the boxes follow directly behind it.
Bytes textSample(const std::string& text, std::initializer_list<Bytes> boxes) {
    Bytes out;
    putBE(out, text.size(), 2);
    appendText(out, text);
    for (const Bytes& one : boxes) append(out, one);
    return out;
}

TEST(Mp4MetaData, TimedTextSamplesBuildTheirBoxesOrNothing) {
    ParsedMovie parsed(joinBytes({fileType(), movie({videoTrack()}, 1000)}));
    ASSERT_TRUE(parsed.result);
    const Mp4MetaDataBuilder builder(parsed.parser, false);
    // Start 1 and end 3 as 16-bit numbers, then two texts with one-byte lengths: "a:b" as the URL
    // and "c" as the alternative text.
    Bytes href = {0, 1, 0, 3, 3, 'a', ':', 'b', 1, 'c'};
    struct Case {
        const char* name;
        Bytes sample;
        const char* expected;
    };
    // A null expected means that no message is built. A text length beyond the sample is cut to
    // what is there, but a box or field that runs past the end rejects the whole sample, including
    // its valid text. A box of size 0 ends the list quietly, so the twrp after it is ignored, and
    // an unknown box such as zzzz is skipped. Times are divided by the timescale of 1000: the dlay
    // value 0x01F4 is 500, or 0.5 seconds.
    const Case cases[] = {
        {"an empty text", textSample("", {}), "{trackid:0,text:\"\"}"},
        {"a text cut by the sample's end", Bytes{0, 9, 'a', 'b'}, "{trackid:0,text:\"ab\"}"},
        {"every modifier",
         textSample(
             "Hello",
             {box("styl", {0, 1, 0, 0, 0, 5, 0, 1, 1, 12, 0xFF, 0, 0, 0xFF}), box("hlit", {0, 1, 0, 2}),
              box("hclr", {0, 0, 0, 9}), box("krok", {0, 0, 0x03, 0xE8, 0, 1, 0, 0, 0x07, 0xD0, 0, 0, 0, 5}),
              box("dlay", {0, 0, 0x01, 0xF4}), box("href", href), box("tbox", {0, 1, 0, 2, 0, 3, 0, 4}),
              box("blnk", {0, 0, 0, 1}), box("twrp", {1}), box("drpo", {0xFF, 0xFE, 0, 3}),
              box("drpt", {0, 7}), box("zzzz", {1, 2, 3})}),
         "{trackid:0,text:\"Hello\",style:[{startchar:0,endchar:5,fontid:1,facestyleflags:1,fontsize:12,"
         "textcolor:4278190335}],highlight:{startchar:1,endchar:2},highlightcolor:9,karaoke:{starttime:1,"
         "highlight:"
         "[{endtime:2,startchar:0,endchar:5}]},scrolldelay:0.5,hypertext:{startchar:1,endchar:3,url:\"a:b\","
         "alt:\"c\"},"
         "textbox:{top:1,left:2,bottom:3,right:4},blink:{startchar:0,endchar:1},wrapflag:1,dropshadowoffsetx:"
         "-2,"
         "dropshadowoffsety:3,dropshadowalpha:7}"},
        {"a box of size 0 ends the body",
         textSample("x", {Bytes{0, 0, 0, 0, 'h', 'c', 'l', 'r'}, box("twrp", {1})}),
         "{trackid:0,text:\"x\"}"},
        {"a styl count beyond the sample",
         textSample("x", {box("styl", {0, 2, 0, 0, 0, 5, 0, 1, 1, 12, 0, 0, 0, 0})}), nullptr},
        {"a box smaller than its header", textSample("x", {Bytes{0, 0, 0, 4, 'h', 'c', 'l', 'r'}}), nullptr},
        {"a box header cut short", textSample("x", {Bytes{0, 0, 0, 12, 'h'}}), nullptr},
        {"a field past the sample", textSample("x", {Bytes{0, 0, 0, 12, 'h', 'c', 'l', 'r', 0, 0}}), nullptr},
        {"a link whose text passes the sample", textSample("x", {box("href", {0, 1, 0, 3, 200, 'a'})}),
         nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<Bytes> body = builder.buildOnTextData(0, c.sample.data(), c.sample.size());
        if (!c.expected) {
            EXPECT_FALSE(body.has_value()) << c.name;
            // Leaves before the body is dereferenced, since a refused sample has none.
            continue;
        }
        ASSERT_TRUE(body.has_value()) << c.name;
        EXPECT_EQ(rendered(*body), std::string("\"onTextData\" E") + c.expected) << c.name;
    }
    const Bytes sample = textSample("x", {});
    EXPECT_FALSE(builder.buildOnTextData(1, sample.data(), sample.size()).has_value()) << "no such track";
}

TEST(Mp4MetaData, ImagesCarryTheirBytesOnlyForScriptVmStreams) {
    ParsedMovie parsed(joinBytes({fileType(), movie({videoTrack()})}));
    ASSERT_TRUE(parsed.result);
    // 300 bytes are enough to need a two-byte AMF3 length, so the longer encoding is covered too.
    const Bytes image(300, 0xAB);
    EXPECT_EQ(
        rendered(*Mp4MetaDataBuilder(parsed.parser, false).buildOnImageData(0, image.data(), image.size())),
        "\"onImageData\" E{trackid:0}");
    EXPECT_EQ(
        rendered(*Mp4MetaDataBuilder(parsed.parser, true).buildOnImageData(0, image.data(), image.size()),
                 true),
        "\"onImageData\" E{trackid:0,data:bytes(300)}");
    // The movie has one track, so index 3 must give no message instead of one with a wrong track
    // id.
    EXPECT_FALSE(Mp4MetaDataBuilder(parsed.parser, false).buildOnImageData(3, image.data(), image.size()));
    EXPECT_EQ(rendered(Mp4MetaDataBuilder(parsed.parser, false).buildOnXmpData("<x:xmpmeta/>")),
              "\"onXMPData\" E{data:\"<x:xmpmeta/>\"}");
}

TEST(Mp4MetaData, AnFfmpegFilesMetadataAndText) {
    if (!soundfixtures::haveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    const std::string srt = soundfixtures::path("metadata.srt");
    const std::string subtitles = "1\n00:00:00,000 --> 00:00:00,500\nHello\n";
    soundfixtures::writeBytes(srt, subtitles.data(), subtitles.size());
    const std::string mp4 = soundfixtures::path("metadata.mp4");
    // The explicit maps put video, audio and subtitles all in the file; mov_text yields the tx3g
    // track looked for below. The rate of 25, the single channel and the 3/12 track number return
    // in the expected parts.
    ASSERT_TRUE(soundfixtures::run(
        "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=sample_rate=22050 -i " + srt +
        " -t 1 -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -profile:v baseline -g 10 -c:a aac -ac 1 "
        "-c:s mov_text "
        "-metadata title=Clip -metadata track=3/12 -movflags +faststart " +
        mp4));
    ParsedMovie parsed(soundfixtures::readBytes(mp4));
    ASSERT_TRUE(parsed.result);
    const std::string text = rendered(Mp4MetaDataBuilder(parsed.parser, false).buildOnMetaData());
    // Fragments are compared, not the whole text, because sample offsets and other values depend
    // on the encoder. The seek point fragment therefore stops right after "offset:".
    for (const char* part :
         {"width:64,height:48,videocodecid:\"avc1\",audiocodecid:\"mp4a\",avcprofile:66,",
          "aacaot:2,videoframerate:25,seekpoints:[{time:0,offset:", "audiosamplerate:22050,audiochannels:1",
          "\xC2\xA9nam:\"Clip\"", "trkn:[3,12]", "sampletype:\"tx3g\",displayflags:0"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

}  // namespace
