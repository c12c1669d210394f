// The JPEG XR container and its byte stream: what a parse accepts and refuses, what
// the getters answer, and the file the writer lays out.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrPixelFormats.h"
#include "codecs/image/jpegxr/JxrStream.h"

using namespace codecs::jpegxr;

namespace {

// Builds small little-endian files in memory, parses them and compares return values, getter
// answers and stored errors. Hand-made files come from containerWith or from literal bytes. An
// error stored in a container affects its later getters, so the order of calls within a test
// matters, and a test that needs clean state takes a new container. The writing test goes the
// other way: it fills a container's own stream step by step, then parses those bytes with a second
// container. The remaining tests drive the byte and bit stream and the pixel format table
// directly.
struct IfdEntry {
    uint16_t tag, type;
    uint32_t count, value;
};

// Appends the low 16 bits, low byte first; higher bits are dropped, which lets putU32 pass its
// whole value for the low half.
void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v);
    putU16(out, v >> 16);
}

// "II" 0xBC 0x01, one IFD at 8 with the entries, then a pixel-format GUID (index 0)
// that a PIXEL_FORMAT entry with value kGuidHere points at.
constexpr uint32_t kGuidHere = 0xFFFFFFFF;

// Entries are written in the order given, neither sorted nor checked, so a caller can produce an
// invalid directory on purpose. The kGuidHere replacement applies to whichever entry holds that
// value, not just the pixel format.
std::vector<uint8_t> containerWith(std::initializer_list<IfdEntry> entries) {
    std::vector<uint8_t> out = {'I', 'I', 0xBC, 0x01};
    putU32(out, 8);
    putU16(out, uint32_t(entries.size()));
    // The GUID follows the 8-byte header, the 2-byte entry count, 12 bytes an entry and the 4-byte
    // next-IFD offset: with five entries it starts at 8 + 2 + 60 + 4 = 74.
    const uint32_t guidOffset = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    for (const IfdEntry& entry : entries) {
        putU16(out, entry.tag);
        putU16(out, entry.type);
        putU32(out, entry.count);
        putU32(out, entry.value == kGuidHere ? guidOffset : entry.value);
    }
    putU32(out, 0);
    uint8_t guid[16];
    writePixelFormatGuid(0, guid);
    out.insert(out.end(), guid, guid + 16);
    return out;
}

// Listed in ascending tag order, because the parser refuses tags that go backwards.
std::vector<IfdEntry> basicEntries() {
    return {{kTagPixelFormat, 1, 16, kGuidHere},
            {kTagImageWidth, 4, 1, 20},
            {kTagImageHeight, 3, 1, 9},
            {kTagImageOffset, 4, 1, 100},
            {kTagImageByteCount, 4, 1, 50}};
}

int32_t parse(JxrContainer& container, const std::vector<uint8_t>& bytes) {
    return container.parse(bytes.data(), int32_t(bytes.size()));
}

}  // namespace

TEST(JxrContainer, ReadsTheImageEntries) {
    auto container = JxrContainer::create();
    const auto entries = basicEntries();
    // An initializer_list cannot be made from a vector, so the entries are named one by one. The
    // result is 90 bytes long while the image offset says 100: parse does not check that the image
    // lies inside the data.
    std::vector<uint8_t> bytes = containerWith({entries[0], entries[1], entries[2], entries[3], entries[4]});
    ASSERT_EQ(parse(*container, bytes), 0);
    EXPECT_EQ(container->getImageCount(), 1u);
    EXPECT_EQ(container->getPixelFormatIndex(0), 0u);
    EXPECT_EQ(container->getImageWidth(0), 20u);
    EXPECT_EQ(container->getImageHeight(0), 9u);  // a SHORT of count 1
    EXPECT_EQ(container->getImageOffset(0), 100u);
    EXPECT_EQ(container->getImageByteCount(0), 50u);
    // Optional entries that are absent answer a default, 0 here and 255 for the band presence
    // below, without setting the error.
    EXPECT_EQ(container->getAlphaOffset(0), 0u);
    EXPECT_EQ(container->getImageBandPresence(0), 255);
    EXPECT_EQ(container->getError(), 0);
    // An image that is not there.
    EXPECT_EQ(container->getImageWidth(1), 0u);
    // This error stays: the pixel format of image 0, answered correctly above, is now refused as
    // well. The checks on valid entries therefore have to come first.
    EXPECT_EQ(container->getError(), -1);
    EXPECT_EQ(container->getPixelFormatIndex(0), kNoPixelFormat);
}

TEST(JxrContainer, ZeroFirstOffsetHoldsNoImages) {
    auto container = JxrContainer::create();
    const std::vector<uint8_t> bytes = {'I', 'I', 0xBC, 0x01, 0, 0, 0, 0};
    EXPECT_EQ(parse(*container, bytes), 0);
    EXPECT_EQ(container->getImageCount(), 0u);
}

TEST(JxrContainer, RefusesBrokenFiles) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
        // What getError answers after the parse. It differs from the result for a wrong signature
        // and for an odd first offset, which are refused without the error being stored.
        int32_t sticky;
    };
    std::vector<Case> cases = {
        {"short", {'I', 'I', 0xBC}, -2, -2},
        {"signature", {'I', 'I', 0xBC, 0x02, 8, 0, 0, 0}, -2, 0},
        {"no offset", {'I', 'I', 0xBC, 0x01, 8, 0}, -4, -4},
        {"odd offset", {'I', 'I', 0xBC, 0x01, 9, 0, 0, 0, 0, 0}, -5, 0},
        {"offset past the data", {'I', 'I', 0xBC, 0x01, 40, 0, 0, 0}, -5, -5},
        {"empty ifd", {'I', 'I', 0xBC, 0x01, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -6, -6},
        {"entries cut short", {'I', 'I', 0xBC, 0x01, 8, 0, 0, 0, 2, 0, 1, 0xBC, 1, 0}, -4, -4},
        {"same tag twice", containerWith({{kTagImageWidth, 4, 1, 1}, {kTagImageWidth, 4, 1, 2}}), -5, -5},
        {"tags out of order", containerWith({{kTagImageHeight, 4, 1, 1}, {kTagImageWidth, 4, 1, 2}}), -5, -5},
        {"undefined type", containerWith({{kTagImageWidth, 7, 1, 1}}), -5, -5},
        {"alpha offset alone", containerWith({{kTagImageWidth, 4, 1, 1}, {kTagAlphaOffset, 4, 1, 2}}), -5,
         -5},
        {"array past the data", containerWith({{kTagImageWidth, 4, 2, 200}}), -4, -4},
        {"odd array offset", containerWith({{kTagImageWidth, 4, 2, 11}}), -5, -5},
    };
    for (const Case& c : cases) {
        // A new container for each case keeps an error stored by one from reaching the next.
        auto container = JxrContainer::create();
        EXPECT_EQ(parse(*container, c.bytes), c.result) << c.name;
        EXPECT_EQ(container->getError(), c.sticky) << c.name;
    }
}

TEST(JxrContainer, AcceptsTheThreeAlphaTagsTogether) {
    auto container = JxrContainer::create();
    const auto bytes = containerWith({{kTagImageWidth, 4, 1, 1},
                                      {kTagAlphaOffset, 4, 1, 2},
                                      {kTagAlphaByteCount, 4, 1, 3},
                                      {kTagAlphaBandPresence, 1, 1, 2}});
    ASSERT_EQ(parse(*container, bytes), 0);
    EXPECT_EQ(container->getAlphaOffset(0), 2u);
    EXPECT_EQ(container->getAlphaByteCount(0), 3u);
    EXPECT_EQ(container->getAlphaBandPresence(0), 2);
}

// parse accepts these entries; it is the getters that check type and count. The GUID has 15 bytes
// instead of 16, the width has two values, and the band presence is a SHORT instead of a BYTE.
// With three entries kGuidHere becomes 50, an even offset with enough data behind it, so the width
// array passes the parser's own checks.
TEST(JxrContainer, GettersRefuseTheWrongShapes) {
    auto container = JxrContainer::create();
    const auto bytes = containerWith({{kTagPixelFormat, 1, 15, kGuidHere},
                                      {kTagImageWidth, 4, 2, kGuidHere},
                                      {kTagImageBandPresence, 3, 1, 1}});
    ASSERT_EQ(parse(*container, bytes), 0);
    EXPECT_EQ(container->getPixelFormatIndex(0), kNoPixelFormat);
    EXPECT_EQ(container->getError(), -5);

    auto second = JxrContainer::create();
    ASSERT_EQ(parse(*second, bytes), 0);
    EXPECT_EQ(second->getImageWidth(0), 0u);
    EXPECT_EQ(second->getError(), -5);
    // Once the error is set the band presence answers its low byte.
    EXPECT_EQ(second->getImageBandPresence(0), uint8_t(-5));

    auto third = JxrContainer::create();
    ASSERT_EQ(parse(*third, bytes), 0);
    // Here the getter itself meets the wrong type, with no earlier error: 251 is -5 cut to a byte,
    // so only getError tells it from a real band presence.
    EXPECT_EQ(third->getImageBandPresence(0), 251);
    EXPECT_EQ(third->getError(), -5);
}

TEST(JxrContainer, WritesOneImageWithItsByteCountRoundedToEven) {
    for (bool alpha : {false, true}) {
        auto container = JxrContainer::create();
        ASSERT_EQ(container->beginWrite(), 0);
        ASSERT_EQ(container->addImage(), 0);
        // A container being written takes one image; the second is refused.
        EXPECT_EQ(container->addImage(), -5);
        auto writer = JxrContainer::create();
        writer->beginWrite();
        writer->addImage();
        writer->setPixelFormatIndex(11);
        writer->setImageSize(33, 17);
        writer->setHasAlpha(alpha);
        // The directory goes out before the codestream, so the byte count read back below can only
        // be settled once the codestream is written.
        ASSERT_EQ(writer->writeIfd(), 0);
        const uint8_t codestream[5] = {1, 2, 3, 4, 5};
        writer->stream().write(codestream, 5);
        ASSERT_EQ(writer->finishImage(), 0);
        // The directory entries written: alpha adds two. The fixed 30 bytes are header 8, entry
        // count 2, next offset 4 and GUID 16, so the image starts at 90 without alpha and at 114
        // with it. The five codestream bytes take up 6.
        const uint32_t n = alpha ? 7 : 5;
        ASSERT_EQ(writer->stream().length(), int32_t(12 * n + 30 + 6));

        auto reader = JxrContainer::create();
        ASSERT_EQ(reader->parse(writer->stream().writtenBytes(), writer->stream().length()), 0) << alpha;
        EXPECT_EQ(reader->getPixelFormatIndex(0), 11u);
        EXPECT_EQ(reader->getImageWidth(0), 33u);
        EXPECT_EQ(reader->getImageHeight(0), 17u);
        EXPECT_EQ(reader->getImageOffset(0), 12 * n + 30);
        EXPECT_EQ(reader->getImageByteCount(0), 6u);
        // The alpha offset is where the padded image ends, 114 + 6 = 120. No alpha codestream is
        // written here, so that is also the file's length, and the parse still accepts it.
        EXPECT_EQ(reader->getAlphaOffset(0), alpha ? 12 * n + 36 : 0u);
        EXPECT_EQ(std::memcmp(writer->stream().writtenBytes() + 12 * n + 30, codestream, 5), 0);
    }
}

TEST(JxrStream, ReadsPastTheEndAsOnes) {
    const uint8_t data[2] = {7, 8};
    JxrStream stream(data, 2);
    uint8_t out[4];
    // The count returned is the one asked for, not the two bytes that existed.
    EXPECT_EQ(stream.read(out, 4), 4);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0xFF);
    // A read stream's seek stays on its last byte.
    EXPECT_EQ(stream.seek(10, 0), 1);
    // A target before the start stops at 0, and a stream opened on data writes nothing.
    EXPECT_EQ(stream.seek(-5, 1), 0);
    EXPECT_EQ(stream.write(data, 1), 0);
}

TEST(JxrStream, WritesVariableLengthWords) {
    struct Case {
        uint64_t value;
        std::vector<uint8_t> bytes;
    };
    // A first byte up to 250 is the high byte of a two-byte value: 64007 is 250, 7. From 251 * 256
    // = 64256 that byte would collide with the markers, so 251 announces four bytes, high byte
    // first, and 252 announces eight for values beyond 32 bits. Zero has a single byte of its own,
    // 254.
    const Case cases[] = {
        {0, {254}},
        {250 * 256 + 7, {250, 7}},
        {251 * 256, {251, 0, 0, 251, 0}},
        {0x123456789Aull, {252, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A}},
    };
    for (const Case& c : cases) {
        JxrStream stream;
        stream.writeVarLength(c.value);
        stream.finishWriteBits();
        ASSERT_EQ(stream.length(), int32_t(c.bytes.size())) << c.value;
        EXPECT_EQ(std::vector<uint8_t>(stream.writtenBytes(), stream.writtenBytes() + stream.length()),
                  c.bytes)
            << c.value;
    }
}

TEST(JxrStream, BitWriterFillsFromTheTopBit) {
    JxrStream stream;
    stream.writeBit(1);
    stream.write3Bits(0b010);
    stream.write12Bits(0xABC);
    // The bits 1, 010 and 1010 1011 1100 join to 1010 1010 1011 1100, which is 0xAA 0xBC. They
    // fill two bytes exactly, so the flush has no padding to add.
    stream.flushWriteBits();
    ASSERT_EQ(stream.length(), 2);
    EXPECT_EQ(stream.writtenBytes()[0], 0xAA);
    EXPECT_EQ(stream.writtenBytes()[1], 0xBC);
    EXPECT_EQ(stream.mark(), 2);
}

TEST(JxrPixelFormats, EveryIndexHasItsOwnGuid) {
    for (uint32_t i = 0; i < kPixelFormatCount; ++i) {
        uint8_t guid[16];
        writePixelFormatGuid(i, guid);
        // The round trip also proves the GUIDs distinct: if two indices shared one, the lookup
        // could not answer both.
        EXPECT_EQ(pixelFormatIndexOfGuid(guid), i);
        EXPECT_NE(pixelFormatAt(i)->channels, 0) << i;
    }
    // The first index past the table answers null, so a caller with an unchecked index has to test
    // the pointer before using it.
    EXPECT_EQ(pixelFormatAt(kPixelFormatCount), nullptr);
}
