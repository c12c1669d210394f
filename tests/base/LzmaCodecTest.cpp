#include <gtest/gtest.h>

#include <vector>

#include "lzma/LzmaCodec.h"

using namespace Zunder;

namespace {

std::vector<uint8_t> sampleText() {
    std::vector<uint8_t> text;
    for (int i = 0; i < 20000; ++i)
        text.push_back(static_cast<uint8_t>("a stream of movie bytes "[i % 24] + (i / 977) % 3));
    return text;
}

}  // namespace

TEST(LzmaCodec, WhatIsCompressedDecompressesToTheSameBytes) {
    std::vector<uint8_t> text = sampleText();
    std::vector<uint8_t> packed(text.size() + 1024);
    size_t packedSize = packed.size();
    uint8_t props[kLzmaPropsSize];
    size_t propsSize = 0;
    ASSERT_EQ(LzmaCompress(packed.data(), &packedSize, text.data(), text.size(), props, &propsSize), SZ_OK);
    EXPECT_EQ(propsSize, kLzmaPropsSize);
    EXPECT_LT(packedSize, text.size() / 4);

    std::vector<uint8_t> out(text.size());
    size_t outSize = out.size();
    size_t inSize = packedSize;
    ASSERT_EQ(LzmaUncompress(out.data(), &outSize, packed.data(), &inSize, props, propsSize), SZ_OK);
    EXPECT_EQ(outSize, text.size());
    EXPECT_EQ(inSize, packedSize);
    EXPECT_EQ(out, text);
}

TEST(LzmaCodec, ACutOrCorruptStreamIsAnErrorNotACrash) {
    std::vector<uint8_t> text = sampleText();
    std::vector<uint8_t> packed(text.size() + 1024);
    size_t packedSize = packed.size();
    uint8_t props[kLzmaPropsSize];
    size_t propsSize = 0;
    ASSERT_EQ(LzmaCompress(packed.data(), &packedSize, text.data(), text.size(), props, &propsSize), SZ_OK);
    std::vector<uint8_t> out(text.size());
    size_t outSize = out.size();
    size_t inSize = packedSize / 2;
    EXPECT_EQ(LzmaUncompress(out.data(), &outSize, packed.data(), &inSize, props, propsSize), SZ_ERROR_INPUT_EOF);

    size_t smallRoom = 100;
    inSize = packedSize;
    EXPECT_NE(LzmaUncompress(out.data(), &smallRoom, packed.data(), &inSize, props, propsSize), SZ_OK);

    uint8_t badProps[kLzmaPropsSize] = {250, 0, 0, 1, 0};
    outSize = out.size();
    inSize = packedSize;
    EXPECT_EQ(LzmaUncompress(out.data(), &outSize, packed.data(), &inSize, badProps, propsSize), SZ_ERROR_UNSUPPORTED);
}
