#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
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
    std::vector<uint8_t> text;
    std::vector<uint8_t> bytes;
    uint8_t props[kLzmaPropsSize] = {};
    size_t propsSize = 0;

    explicit Packed(std::vector<uint8_t> source = sampleText())
        : text(std::move(source)), bytes(text.size() + 1024) {
        size_t packedSize = bytes.size();
        EXPECT_EQ(LzmaCompress(bytes.data(), &packedSize, text.data(), text.size(), props, &propsSize),
                  SZ_OK);
        bytes.resize(packedSize);
    }
};

// Runs of pseudo-random bytes and copies of earlier stretches at pseudo-random
// distances, so that literals and long matches cross any room boundary.
std::vector<uint8_t> mixedText() {
    std::vector<uint8_t> text;
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    while (text.size() < 60000) {
        const uint32_t length = 1 + next() % 300;
        if (text.size() > 1000 && next() % 2) {
            const size_t from = text.size() - 1 - next() % 1000;
            for (uint32_t i = 0; i < length; ++i) text.push_back(text[from + i]);
        } else {
            for (uint32_t i = 0; i < length; ++i) text.push_back(uint8_t(next()));
        }
    }
    return text;
}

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

// The growing decode against the one-call decode over a room of the same size: for the
// whole stream, cuts of it, corrupt bytes and rooms too small, exact and too
// large, with rooms that grow by one byte, by a few and by doubling, the results agree,
// and so do both counts and the bytes where the result is success. (After a data error
// the counts say how far the decoder had saved its position, which depends on where
// the calls ended.)
TEST(LzmaCodec, AGrowingDecodeGivesWhatTheOneCallDecodeGives) {
    int decoded = 0;
    for (const Packed& packed : {Packed(), Packed(mixedText())}) {
        // About forty cuts and forty corrupt bytes, spread over the stream.
        const size_t step = std::max<size_t>(packed.bytes.size() / 40, 1);
        std::vector<std::vector<uint8_t>> inputs = {packed.bytes};
        for (size_t cut = 0; cut < packed.bytes.size(); cut += step)
            inputs.emplace_back(packed.bytes.begin(), packed.bytes.begin() + ptrdiff_t(cut));
        for (size_t at = step / 2; at < packed.bytes.size(); at += step) {
            inputs.push_back(packed.bytes);
            inputs.back()[at] ^= 0x5A;
        }
        const size_t size = packed.text.size();
        const size_t rooms[] = {0, 100, size - 1, size, size + 10};
        const auto growBy = [](size_t step) {
            return [step](size_t written, size_t) { return written + step; };
        };
        const std::function<size_t(size_t, size_t)> growths[] = {
            growBy(1), growBy(7), growBy(4096),
            [](size_t written, size_t room) { return room ? 2 * room : 64; }};
        for (const std::vector<uint8_t>& input : inputs) {
            for (size_t room : rooms) {
                std::vector<uint8_t> whole(room + 1);
                size_t wholeOut = room;
                size_t wholeIn = input.size();
                const int wholeResult = LzmaUncompress(whole.data(), &wholeOut, input.data(), &wholeIn,
                                                       packed.props, packed.propsSize);
                for (const auto& next : growths) {
                    std::vector<uint8_t> grown;
                    const LzmaOutputGrowth grow = [&](size_t written, size_t* newRoom) {
                        EXPECT_EQ(written, grown.size());
                        grown.resize(next(written, grown.size()));
                        *newRoom = grown.size();
                        return grown.data();
                    };
                    size_t grownOut = room;
                    size_t grownIn = input.size();
                    const int grownResult = LzmaUncompressGrowing(&grownOut, input.data(), &grownIn,
                                                                  packed.props, packed.propsSize, grow);
                    const std::string where =
                        "input " + std::to_string(input.size()) + " room " + std::to_string(room);
                    ASSERT_EQ(grownResult, wholeResult) << where;
                    if (wholeResult != SZ_OK) continue;
                    ASSERT_EQ(grownOut, wholeOut) << where;
                    ASSERT_EQ(grownIn, wholeIn) << where;
                    ASSERT_TRUE(std::equal(whole.begin(), whole.begin() + ptrdiff_t(wholeOut), grown.begin()))
                        << where;
                    ++decoded;
                }
            }
        }
    }
    EXPECT_GE(decoded, 4 * 2 * 2) << "each stream decodes whole into the exact room and the larger one";
}
