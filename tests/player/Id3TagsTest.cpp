// The ID3 text fields a Sound's id3 object shows, from tags built byte by byte: each
// case is copied into a block of its own size, so a read past it is caught under the
// address sanitizer.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/sound/Id3Tags.h"

namespace coreplayer {
namespace {

using Bytes = std::vector<uint8_t>;

// A version 2 id3Tag of major version `major` holding `frames`.
Bytes id3Tag(uint8_t major, const Bytes& frames) {
    const size_t n = frames.size();
    // The size field holds 7 bits per byte and leaves out the 10 header bytes: 200 bytes of frames
    // give 0, 0, 1, 72, since 200 = 1 * 128 + 72.
    Bytes out = {'I',
                 'D',
                 '3',
                 major,
                 0,
                 0,
                 uint8_t(n >> 21 & 0x7f),
                 uint8_t(n >> 14 & 0x7f),
                 uint8_t(n >> 7 & 0x7f),
                 uint8_t(n & 0x7f)};
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// A 10-byte frame header followed by `body`. The size field takes the body's length unless the
// caller passes another `size`, which lets a case claim more bytes than follow.
Bytes frame(const char* id, const Bytes& body, uint32_t size = ~0u) {
    if (size == ~0u) size = uint32_t(body.size());
    Bytes out(id, id + 4);
    // Plain big-endian with 8 bits per byte, unlike the tag's own size: 1000 is written as 0, 0,
    // 3, 232.
    for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(size >> shift));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes cut(const Bytes& bytes, size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(size));
}

// The order is compared too: fields come out as they were stored, and the comments follow them.
std::string describe(const Id3Fields& tags) {
    std::string text;
    for (const Id3Field& field : tags.fields) text += field.name + "=" + field.value + ";";
    for (const std::string& comment : tags.comments) text += "COMM[]=" + comment + ";";
    return text;
}

TEST(Id3Tags, TextFramesAreReadInEveryEncodingAndNothingPastTheBytes) {
    // The zero ends the text, so the x behind it must not appear; 0xE9 becomes the UTF-8 bytes C3
    // A9.
    const Bytes latin1 = frame("TIT2", {0, 'S', 0xE9, 0, 'x'});
    // FF FE marks little-endian units, and D83D with DE00 is a surrogate pair that joins to
    // U+1F600, four bytes in UTF-8.
    const Bytes utf16 = frame("TPE1", {1, 0xFF, 0xFE, 'A', 0, 0x3D, 0xD8, 0x00, 0xDE});
    // The two zeros after the encoding byte are an empty UTF-16 description, skipped to reach the
    // value B.
    const Bytes utf16be = frame("TXXX", {2, 0, 0, 0, 'B'});
    const Bytes utf8 = frame("TALB", {3, 0xC3, 0xA9});
    const Bytes comment = frame("COMM", {0, 'e', 'n', 'g', 'd', 0, 'h', 'i'});
    Bytes all = latin1;
    for (const Bytes* part : {&utf16, &utf16be, &utf8, &comment})
        all.insert(all.end(), part->begin(), part->end());
    // Byte 125 stays zero, which makes byte 126 a track number and not the end of the comment.
    Bytes version1(128, 0);
    std::copy_n("TAGOld", 6, version1.begin());
    version1[126] = 9;
    version1[127] = 17;
    Bytes both = id3Tag(3, latin1);
    both.insert(both.end(), version1.begin(), version1.end());
    struct Case {
        const char* name;
        Bytes bytes;
        bool complete;
        std::string expected;
    };
    // The cut tag keeps 10 + 15 + 12 = 37 bytes: its second frame has a header and two body bytes,
    // while the tag header still states the full size.
    const std::vector<Case> cases = {
        {"each encoding", id3Tag(3, all), true,
         "songName=S\xC3\xA9;TIT2=S\xC3\xA9;artist=A\xF0\x9F\x98\x80;TPE1=A\xF0\x9F\x98\x80;TXXX=B;"
         "album=\xC3\xA9;TALB=\xC3\xA9;comment=hi;COMM[]=hi;"},
        {"version 1 first, then version 2", both, true,
         "songName=Old;artist=;album=;year=;comment=;track=9;genre=17;songName=S\xC3\xA9;TIT2=S\xC3\xA9;"},
        {"version 1 only once complete", both, false, "songName=S\xC3\xA9;TIT2=S\xC3\xA9;"},
        {"a frame larger than the tag", id3Tag(3, frame("TIT2", {0, 'a'}, 1000)), true, ""},
        {"a tag cut inside its second frame", cut(id3Tag(3, all), 10 + latin1.size() + 12), true,
         "songName=S\xC3\xA9;TIT2=S\xC3\xA9;"},
        {"major version 2", id3Tag(2, latin1), true, ""},
        {"an empty frame body", id3Tag(4, frame("TIT2", {})), true, ""},
        {"a comment without its text", id3Tag(3, frame("COMM", {1, 'e', 'n', 'g', 'x'})), true,
         "comment=;COMM[]=;"},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        bytes.shrink_to_fit();
        EXPECT_EQ(describe(readId3Fields(bytes.data(), bytes.size(), c.complete)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace coreplayer
