/*
 * Checks the secure random generator, including what it leaves in the buffer when its source
 * fails, and the conversion of four-character codes to text. The byte source is a process-wide
 * setting that one test replaces, so the fixture restores it after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/memory/SystemAlloc.h"
#include "base/platform/FourCharCode.h"
#include "base/platform/PlatformSecureRandom.h"
#include "base/platform/RandomBytes.h"

namespace Zunder {
namespace {

class PlatformSecureRandomTest : public ::testing::Test {
protected:
    void SetUp() override { m_generator = PlatformSecureRandom::create(); }
    // Passing nullptr brings back the default source, so the failing one does not reach later
    // tests.
    void TearDown() override {
        PlatformSecureRandom::release(m_generator);
        setRandomBytesSource(nullptr);
    }

    PlatformSecureRandom* m_generator = nullptr;
};

TEST_F(PlatformSecureRandomTest, FillsTheWholeBuffer) {
    std::array<unsigned char, 1024> first{}, second{};
    EXPECT_EQ(m_generator->getRandomBytes(first.data(), first.size()), PlatformSecureRandom::kOK);
    EXPECT_EQ(m_generator->getRandomBytes(second.data(), second.size()), PlatformSecureRandom::kOK);
    EXPECT_NE(first, second);
    // A kilobyte of secure bytes has no 64-byte run of zeros at its end.
    EXPECT_FALSE(std::all_of(first.end() - 64, first.end(), [](unsigned char b) { return b == 0; }));
}

TEST_F(PlatformSecureRandomTest, NoBufferAnswersOneAndAFailingSourceTwo) {
    EXPECT_EQ(m_generator->getRandomBytes(nullptr, 16), PlatformSecureRandom::kNoBuffer);
    // Of the 32 bytes the source sets the first 16 to 0xAB and leaves the rest at 0x11, then
    // fails. All 32 must read 0 afterwards, so neither partial output nor old content remains.
    setRandomBytesSource([](void* buffer, size_t count) {
        std::memset(buffer, 0xAB, count / 2);  // a partial fill before the failure
        return false;
    });
    std::array<unsigned char, 32> bytes;
    bytes.fill(0x11);
    EXPECT_EQ(m_generator->getRandomBytes(bytes.data(), bytes.size()), PlatformSecureRandom::kSystemFailure);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; }));
}

TEST_F(PlatformSecureRandomTest, ReleaseOfNoGeneratorDoesNothing) {
    PlatformSecureRandom::release(nullptr);
}

TEST(FourCharCode, BytesComeMostSignificantFirstAndAZeroByteEndsTheText) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    // 0x61620064 is 'a', 'b', 0, 'd': the text ends at the zero and the 'd' is lost. The trailing
    // space of "MP4 " is kept.
    for (const Case c :
         {Case{0x61626364, "abcd"}, Case{0x4D503420, "MP4 "}, Case{0x61620064, "ab"}, Case{0, ""}}) {
        char* text = fourCharCodeToString(c.code);
        EXPECT_STREQ(text, c.text) << std::hex << c.code;
        // The caller owns the returned text and frees it, even when it is empty.
        systemFree(text);
    }
}

}  // namespace
}  // namespace Zunder
