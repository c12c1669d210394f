#include <gtest/gtest.h>

#include <vector>

#include "base/lzma/LzmaCodec.h"

using namespace Zunder;

namespace {

std::vector<uint8_t> sampleText() {
    std::vector<uint8_t> text;
    for (int i = 0; i < 20000; ++i)
        text.push_back(static_cast<uint8_t>("a stream of movie bytes "[i % 24] + (i / 977) % 3));
    return text;
}

// The sample text compressed, with the property bytes the decoder needs.
struct Packed {
    std::vector<uint8_t> text = sampleText();
    std::vector<uint8_t> bytes;
    uint8_t props[kLzmaPropsSize] = {};
    size_t propsSize = 0;

    Packed() : bytes(text.size() + 1024) {
        size_t packedSize = bytes.size();
        EXPECT_EQ(LzmaCompress(bytes.data(), &packedSize, text.data(), text.size(), props, &propsSize),
                  SZ_OK);
        bytes.resize(packedSize);
    }
};

}  // namespace

TEST(LzmaCodec, WhatIsCompressedDecompressesToTheSameBytes) {
    Packed packed;
    EXPECT_EQ(packed.propsSize, kLzmaPropsSize);
    EXPECT_LT(packed.bytes.size(), packed.text.size() / 4);

    std::vector<uint8_t> out(packed.text.size());
    size_t outSize = out.size();
    size_t inSize = packed.bytes.size();
    ASSERT_EQ(
        LzmaUncompress(out.data(), &outSize, packed.bytes.data(), &inSize, packed.props, packed.propsSize),
        SZ_OK);
    EXPECT_EQ(outSize, packed.text.size());
    EXPECT_EQ(inSize, packed.bytes.size());
    EXPECT_EQ(out, packed.text);
}

TEST(LzmaCodec, ACutOrCorruptStreamIsAnErrorNotACrash) {
    Packed packed;
    std::vector<uint8_t> out(packed.text.size());
    size_t outSize = out.size();
    size_t inSize = packed.bytes.size() / 2;
    EXPECT_EQ(
        LzmaUncompress(out.data(), &outSize, packed.bytes.data(), &inSize, packed.props, packed.propsSize),
        SZ_ERROR_INPUT_EOF);

    size_t smallRoom = 100;
    inSize = packed.bytes.size();
    EXPECT_NE(
        LzmaUncompress(out.data(), &smallRoom, packed.bytes.data(), &inSize, packed.props, packed.propsSize),
        SZ_OK);

    uint8_t badProps[kLzmaPropsSize] = {250, 0, 0, 1, 0};
    outSize = out.size();
    inSize = packed.bytes.size();
    EXPECT_EQ(LzmaUncompress(out.data(), &outSize, packed.bytes.data(), &inSize, badProps, packed.propsSize),
              SZ_ERROR_UNSUPPORTED);
}
