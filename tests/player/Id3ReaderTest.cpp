// The ID3 reader both script machines share: tag headers, the frames of version 3 and 4
// tags through unsynchronisation, compression, encryption and unknown flags, their text
// in each encoding, the bound on declared inflated sizes, and the capture of tags from
// a sound that arrives in blocks. Every case is copied into a block of its own size, so
// a read past it is caught under the address sanitizer.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/sound/Id3Tags.h"
#include "tests/support/TaggedMp3Fixtures.h"

namespace coreplayer::id3readertest {
namespace {

using Bytes = std::vector<uint8_t>;

// Spreads a size over four bytes, seven bits each, highest first, so no byte of it has its top bit
// set: 200 becomes 0, 0, 1, 72. Only 28 bits fit; anything above 268435455 loses its high bits.
Bytes syncsafeBytes(size_t n) {
    return {uint8_t(n >> 21 & 0x7f), uint8_t(n >> 14 & 0x7f), uint8_t(n >> 7 & 0x7f), uint8_t(n & 0x7f)};
}

// The declared size counts what follows the ten header bytes, so a tag around a 12-byte frame
// declares 12 and is 22 bytes long. `frames` goes in exactly as given: setting the
// unsynchronisation flag 0x80 does not stuff any zeros, so such cases pass bytes that are already
// stuffed.
Bytes tag(uint8_t major, const Bytes& frames, uint8_t flags = 0) {
    Bytes out = {'I', 'D', '3', major, 0, flags};
    const Bytes size = syncsafeBytes(frames.size());
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// A frame of a version `major` tag with the two flag bytes and the size `size` (the
// body's length when ~0).
Bytes frame(uint8_t major, const char* id, const Bytes& body, uint8_t status = 0, uint8_t format = 0,
            uint32_t size = ~0u) {
    // An explicit size is written without regard to the body, which is how a case declares 1000
    // bytes for a two-byte frame.
    if (size == ~0u) size = uint32_t(body.size());
    Bytes out(id, id + 4);
    // Version 4 stores frame sizes seven bits to a byte, the other versions as a plain big-endian
    // number. Below 128 the two look the same; the 300000-byte APIC frame is where they differ,
    // being stored as 00 12 27 60 in version 4.
    if (major == 4) {
        const Bytes sized = syncsafeBytes(size);
        out.insert(out.end(), sized.begin(), sized.end());
    } else {
        for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(size >> shift));
    }
    out.push_back(status);
    out.push_back(format);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes deflated(const Bytes& plain) {
    // compressBound gives the worst case, which compress needs as the room available; it then
    // overwrites `size` with the length really written, and the resize below drops the rest.
    uLongf size = compressBound(uLong(plain.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, plain.data(), uLong(plain.size())), Z_OK);
    out.resize(size);
    return out;
}

// "id=text;" per frame, "id=description|text;" for frames with a description.
std::string frames(const Bytes& bytes) {
    Bytes copy = bytes;
    copy.shrink_to_fit();
    Id3Reader reader;
    std::string out;
    // Only a negative result means there is no tag. A result of 0, for a tag that is cut short,
    // goes on to the loop and gives an empty string, so the two outcomes stay distinct in the
    // expectations.
    if (reader.readHeader(copy.data(), copy.size()) < 0) return "no tag";
    // One record serves the whole loop. A description left over from a TXXX frame would therefore
    // show up in the text of the TSSE frame after it.
    Id3Frame frame;
    while (reader.nextFrame(frame)) {
        out += std::string(frame.id) + "=";
        if (!frame.description.empty()) out += frame.description + "|";
        out += frame.text + ";";
    }
    return out;
}

TEST(Id3Reader, HeadersAreReadByTheirVersionFlagsAndSize) {
    const Bytes body = frame(3, "TIT2", {0, 'a'});
    Bytes extended3 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};  // size 6, then 6 bytes
    Bytes extended4 = {0, 0, 0, 6, 1, 0};              // size 6 counts its own field
    struct Case {
        const char* name;
        Bytes bytes;
        // What readHeader returns: the offset just past the tag, -1 when the header is not
        // accepted, or 0 when the declared size runs past the bytes given. With the 12-byte frame,
        // version 3's extended header gives 10 + 10 + 12 = 32 and version 4's gives 10 + 6 + 12 =
        // 28; the footer flag adds nothing to that.
        int32_t end;
        std::string frames;
    };
    const std::vector<Case> cases = {
        {"nine bytes", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0}, -1, "no tag"},
        {"letters ID2",
         [] {
             Bytes b = tag(3, {});
             b[2] = '2';
             return b;
         }(),
         -1, "no tag"},
        {"major version 5", tag(5, {}), -1, "no tag"},
        {"a flags byte of 0x20", tag(3, body, 0x20), -1, "no tag"},
        {"footer and extended flags allowed", tag(4, join({extended4, frame(4, "TIT2", {0, 'a'})}), 0x50), 28,
         "TIT2=a;"},
        {"version 3 extended header", tag(3, join({extended3, body}), 0x40), 32, "TIT2=a;"},
        {"version 2.2 gives no frames", tag(2, body), 22, ""},
        {"a tag longer than its bytes",
         [&] {
             // The header still declares 12 bytes while only 11 follow it.
             Bytes b = tag(3, body);
             b.resize(b.size() - 1);
             return b;
         }(),
         0, ""},
    };
    // Each case is read twice by separate readers, once for the returned offset and once, inside
    // frames(), for the text.
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        bytes.shrink_to_fit();
        Id3Reader reader;
        EXPECT_EQ(reader.readHeader(bytes.data(), bytes.size()), c.end) << c.name;
        EXPECT_EQ(frames(c.bytes), c.frames) << c.name;
    }
}

TEST(Id3Reader, TextIsDecodedToUtf8InEachEncoding) {
    struct Case {
        const char* name;
        uint8_t major;
        Bytes frames;
        std::string expected;
    };
    // A text body starts with its encoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 2
    // big-endian UTF-16 without one, 3 UTF-8. Each string of a UTF-16 comment has its own mark, so
    // a little-endian description can precede big-endian text. The units D83D DE00 join into one
    // character of four UTF-8 bytes, whereas D83D followed by 'y' loses both. In a WXXX frame the
    // encoding covers the description only; the value's E9 is read as Latin-1 and becomes C3 A9.
    const std::vector<Case> cases = {
        {"Latin-1 e acute", 3, frame(3, "TIT2", {0, 'S', 0xE9}), "TIT2=S\xC3\xA9;"},
        {"UTF-16 big-endian mark", 3, frame(3, "TPE1", {1, 0xFE, 0xFF, 0, 'A', 0, 'b'}), "TPE1=Ab;"},
        {"UTF-16 little-endian mark and a pair", 3, frame(3, "TPE1", {1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
         "TPE1=\xF0\x9F\x98\x80;"},
        {"a lone high surrogate goes with the unit after it", 3,
         frame(3, "TALB", {2, 0, 'x', 0xD8, 0x3D, 0, 'y', 0, 'z'}), "TALB=xz;"},
        {"UTF-8 copied up to its zero", 4, frame(4, "TALB", {3, 0xC3, 0xA9, 0, 'x'}), "TALB=\xC3\xA9;"},
        {"comment: language, description, text", 3, frame(3, "COMM", {0, 'e', 'n', 'g', 'd', 0, 'h', 'i'}),
         "COMM=d|hi;"},
        {"UTF-16 comment with two marks", 3,
         frame(3, "COMM", {1, 'e', 'n', 'g', 0xFF, 0xFE, 'd', 0, 0, 0, 0xFE, 0xFF, 0, 'h'}), "COMM=d|h;"},
        {"user text frame", 4, frame(4, "TXXX", {3, 'k', 0, 'v'}), "TXXX=k|v;"},
        {"plain URL frame without encoding byte", 3, frame(3, "WOAR", {'h', 0xE9}), "WOAR=h\xC3\xA9;"},
        {"user URL frame: value in Latin-1", 3, frame(3, "WXXX", {1, 0xFF, 0xFE, 'u', 0, 0, 0, 0xE9}),
         "WXXX=u|\xC3\xA9;"},
        {"encoding 4 skips the frame", 3, join({frame(3, "TIT2", {4, 'a'}), frame(3, "TIT3", {0, 'b'})}),
         "TIT3=b;"},
        {"other frames are skipped", 3, join({frame(3, "APIC", {0, 1, 2}), frame(3, "TIT2", {0, 'b'})}),
         "TIT2=b;"},
        {"an empty frame is skipped", 4, join({frame(4, "TIT2", {}), frame(4, "TIT3", {0, 'b'})}), "TIT3=b;"},
        {"padding ends the frames", 3, join({frame(3, "TIT2", {0, 'a'}), Bytes(20, 0)}), "TIT2=a;"},
        {"a frame larger than the tag ends the frames", 3,
         join({frame(3, "TIT2", {0, 'a'}), frame(3, "TIT3", {0, 'b'}, 0, 0, 1000)}), "TIT2=a;"},
    };
    for (const Case& c : cases) EXPECT_EQ(frames(tag(c.major, c.frames)), c.expected) << c.name;
}

TEST(Id3Reader, FrameFlagsDecideHowTheBodyIsRead) {
    // These follow the frame under test and tell two failures apart: when that frame is merely
    // skipped, "TIT3=n;" still appears; when it ends the reading, nothing does.
    const Bytes next3 = frame(3, "TIT3", {0, 'n'});
    const Bytes next4 = frame(4, "TIT3", {0, 'n'});
    // The leading 0 is the encoding byte, so it is compressed along with the ten letters and the
    // decoded length to declare is 11.
    const Bytes text = {0, 'c', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd'};
    const Bytes packed = deflated(text);
    // Puts the decoded length in front of a version 3 compressed body, as a plain big-endian
    // number. The mismatch case declares 12 for the 11 bytes that come out.
    const auto sized3 = [](uint32_t n, const Bytes& body) {
        return join({{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, body});
    };
    // Version 4 writes the same length seven bits to a byte, and flags its presence separately:
    // format 0x09 is compression 0x08 plus length 0x01.
    const auto sized4 = [](uint32_t n, const Bytes& body) { return join({syncsafeBytes(n), body}); };
    struct Case {
        const char* name;
        uint8_t major;
        uint8_t tagFlags;
        Bytes frames;
        std::string expected;
    };
    // The same format bit can mean different things by version: 0x40 is encryption in version 3
    // but grouping in version 4. The zero-filled APIC frame makes its tag long, so 16777217 is
    // refused for passing 16 MiB and not for being out of proportion to the tag. Under
    // unsynchronisation, version 4 frame sizes count the stored bytes, so {0, FF, 00, 'b'} has
    // size 4. Version 3 sizes count the bytes left after the zeros are removed: 1 + 1 + 253 = 255,
    // although 256 are stored. That frame is written out by hand because its size field needs a
    // stuffed zero too.
    const std::vector<Case> cases = {
        {"version 3 compressed", 3, 0,
         join({frame(3, "TIT2", sized3(uint32_t(text.size()), packed), 0, 0x80), next3}),
         "TIT2=compressed;TIT3=n;"},
        {"version 4 compressed with its decoded length", 4, 0,
         join({frame(4, "TIT2", sized4(uint32_t(text.size()), packed), 0, 0x09), next4}),
         "TIT2=compressed;TIT3=n;"},
        {"version 4 compressed without a length is skipped", 4, 0,
         join({frame(4, "TIT2", packed, 0, 0x08), next4}), "TIT3=n;"},
        {"a size mismatch after inflating ends the frames", 3, 0,
         join({frame(3, "TIT2", sized3(uint32_t(text.size()) + 1, packed), 0, 0x80), next3}), ""},
        {"a body that does not inflate ends the frames", 3, 0,
         join({frame(3, "TIT2", sized3(5, {1, 2, 3, 4}), 0, 0x80), next3}), ""},
        {"a declared size above 16 MiB is refused, the next frame read", 4, 0,
         join({frame(4, "APIC", Bytes(300000, 0)),
               frame(4, "TIT2", sized4(uint32_t(16 << 20) + 1, packed), 0, 0x09), next4}),
         "TIT3=n;"},
        {"a declared size far above the tag's length is refused", 3, 0,
         join({frame(3, "TIT2", sized3(1 << 20, packed), 0, 0x80), next3}), "TIT3=n;"},
        {"version 3 encrypted is skipped", 3, 0, join({frame(3, "TIT2", {1, 0, 'a'}, 0, 0x40), next3}),
         "TIT3=n;"},
        {"version 4 encrypted is skipped", 4, 0, join({frame(4, "TIT2", {1, 0, 'a'}, 0, 0x04), next4}),
         "TIT3=n;"},
        {"version 3 grouping byte", 3, 0, join({frame(3, "TIT2", {9, 0, 'g'}, 0, 0x20), next3}),
         "TIT2=g;TIT3=n;"},
        {"version 4 grouping byte", 4, 0, join({frame(4, "TIT2", {9, 0, 'g'}, 0, 0x40), next4}),
         "TIT2=g;TIT3=n;"},
        {"a status bit outside the set is skipped", 3, 0, join({frame(3, "TIT2", {0, 'a'}, 0x01), next3}),
         "TIT3=n;"},
        {"a version 4 format bit outside the set is skipped", 4, 0,
         join({frame(4, "TIT2", {0, 'a'}, 0, 0x80), next4}), "TIT3=n;"},
        {"version 4 frame unsynchronisation", 4, 0,
         join({frame(4, "TIT2", {0, 'a', 0xFF, 0x00, 0xE0}, 0, 0x02), next4}),
         "TIT2=a\xC3\xBF\xC3\xA0;TIT3=n;"},
        {"version 4 tag unsynchronisation", 4, 0x80, join({frame(4, "TIT2", {0, 0xFF, 0x00, 'b'}), next4}),
         "TIT2=\xC3\xBF"
         "b;TIT3=n;"},
        // The frame size 0x000000FF is stored as FF 00 and the body's FF as FF 00.
        {"version 3 tag unsynchronisation reaches the frame headers", 3, 0x80,
         join({Bytes{'T', 'I', 'T', '2', 0, 0, 0, 0xFF, 0x00, 0, 0}, Bytes{0, 0xFF, 0x00}, Bytes(253, 'x'),
               Bytes{'T', 'I', 'T', '3', 0, 0, 0, 2, 0, 0, 0, 'n'}}),
         "TIT2=\xC3\xBF" + std::string(253, 'x') + ";TIT3=n;"},
    };
    for (const Case& c : cases) EXPECT_EQ(frames(tag(c.major, c.frames, c.tagFlags)), c.expected) << c.name;
}

TEST(Id3Reader, EncoderWrittenTagsGiveEveryTextFrame) {
    const Bytes version3(std::begin(testsupport::kTaggedMp3Version3),
                         std::end(testsupport::kTaggedMp3Version3));
    const Bytes version4(std::begin(testsupport::kTaggedMp3Version4),
                         std::end(testsupport::kTaggedMp3Version4));
    // The array runs on past its tag, which takes up its first 177 bytes, so the reader has to
    // stop at the end the header declares. The two versions differ in the year's frame, TYER here
    // and TDRC in version 4.
    EXPECT_EQ(frames(version3),
              "TIT2=Caf\xC3\xA9 Tune;TPE1=The Putters;TALB=Holes;TYER=2026;TRCK=7;TXXX=comment|Fore & aft;"
              "TSSE=Lavf59.27.100;");
    EXPECT_EQ(frames(version4),
              "TIT2=Caf\xC3\xA9 Tune;TPE1=The Putters;TALB=Holes;TDRC=2026;TRCK=7;TXXX=comment|Fore & aft;"
              "TSSE=Lavf59.27.100;");
}

TEST(Id3Reader, TrailingWhitespaceIsTrimmedInPlace) {
    std::string text = "Holes \t\r\n ";
    // The result is the length before trimming, not the number of characters removed: "Holes" plus
    // five blanks gives 10, and the all-blank string below gives 2.
    EXPECT_EQ(trimTrailingWhitespace(text), 10u);
    EXPECT_EQ(text, "Holes");
    std::string blank = " \t";
    EXPECT_EQ(trimTrailingWhitespace(blank), 2u);
    EXPECT_EQ(blank, "");
}

// The bytes fed in blocks of `block` bytes, then the newest 128 at the end; the blocks
// that announced a tag.
std::vector<size_t> announcements(Id3StreamCapture& capture, const Bytes& bytes, size_t block) {
    // The caller keeps the capture, so its stored tags can be checked once the feeding is done.
    std::vector<size_t> announced;
    size_t index = 0;
    for (size_t at = 0; at < bytes.size(); at += block, ++index) {
        Bytes part(bytes.begin() + ptrdiff_t(at),
                   bytes.begin() + ptrdiff_t(std::min(bytes.size(), at + block)));
        if (capture.feed(part.data(), part.size(), Id3StreamCapture::kBlock)) announced.push_back(index);
    }
    // Shorter streams get no closing pass, as they cannot hold a 128-byte version 1 block.
    if (bytes.size() >= 128) {
        Bytes tail(bytes.end() - 128, bytes.end());
        // The tail is fed twice so that a repeated announcement would add a second entry. `index`
        // is already past the last block here, so a tag found in the tail is listed under the
        // number of blocks fed.
        for (int twice = 0; twice < 2; ++twice)
            if (capture.feed(tail.data(), tail.size(), Id3StreamCapture::kNewestBytes))
                announced.push_back(index);
    }
    return announced;
}

TEST(Id3StreamCapture, TagsArriveOnceAcrossBlocks) {
    const Bytes version3(std::begin(testsupport::kTaggedMp3Version3),
                         std::end(testsupport::kTaggedMp3Version3));
    Id3StreamCapture capture;
    // The version 2 tag (177 bytes) completes in the second 100-byte block; the version 1
    // block is announced once although its bytes come twice.
    EXPECT_EQ(announcements(capture, version3, 100), (std::vector<size_t>{1, 10}));
    ASSERT_TRUE(capture.version2Complete());
    EXPECT_EQ(capture.version2().size(), 177u);
    // This has to stop the test on null, because the next check reads three bytes through the
    // pointer. They are taken by count, without relying on a terminating zero.
    ASSERT_NE(capture.version1(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(capture.version1()), 3), "TAG");

    Id3StreamCapture old;
    // Blocks of 4 split the ten-byte header over three feeds. A version 2.2 tag is neither
    // announced nor kept.
    const Bytes version2 = tag(2, frame(3, "TIT2", {0, 'a'}));
    EXPECT_TRUE(announcements(old, version2, 4).empty());
    EXPECT_TRUE(old.version2().empty());

    // A header that declares a huge tag holds only the bytes that came.
    Id3StreamCapture huge;
    // Four bytes of 7F declare 268435455, the largest size the field can hold, yet only the 12
    // bytes fed may be stored and the tag stays incomplete.
    Bytes header = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 'x', 'y'};
    EXPECT_FALSE(huge.feed(header.data(), header.size(), Id3StreamCapture::kBlock));
    EXPECT_EQ(huge.version2().size(), header.size());
    EXPECT_FALSE(huge.version2Complete());
}

}  // namespace
}  // namespace coreplayer::id3readertest
