#include "base/vmpi/RandomBlock.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Zunder {
namespace {

// The block is process-wide and must not change under guarded fields, so every test
// that fills it puts the bytes it found back.
class RandomBlock : public ::testing::Test {
protected:
    void SetUp() override { std::memcpy(m_saved.data(), detail::g_randomBlock, kRandomBlockSize); }
    void TearDown() override { std::memcpy(detail::g_randomBlock, m_saved.data(), kRandomBlockSize); }

    static std::array<unsigned char, kRandomBlockSize> blockCopy() {
        std::array<unsigned char, kRandomBlockSize> copy;
        std::memcpy(copy.data(), detail::g_randomBlock, kRandomBlockSize);
        return copy;
    }

private:
    std::array<unsigned char, kRandomBlockSize> m_saved;
};

// A 64-byte run of random bytes that is all zero has a chance of 2^-512, so a zero run
// after filling a zeroed block means the fill did not reach it.
TEST_F(RandomBlock, FillRandomBlockFillsTheWholeBlock) {
    std::memset(detail::g_randomBlock, 0, kRandomBlockSize);
    fillRandomBlock();
    const auto block = blockCopy();
    for (size_t start = 0; start < kRandomBlockSize; start += 64) {
        bool anySet = false;
        for (size_t i = start; i < start + 64; ++i) anySet |= block[i] != 0;
        EXPECT_TRUE(anySet) << "bytes " << start << ".." << start + 63 << " stayed zero";
    }
}

TEST_F(RandomBlock, EachFillDrawsNewBytes) {
    fillRandomBlock();
    const auto first = blockCopy();
    fillRandomBlock();
    EXPECT_NE(blockCopy(), first);
}

TEST_F(RandomBlock, ListCookieIsAWordOfTheFilledBlockAndStaysTheSame) {
    fillRandomBlock();
    const uint32_t cookie = listCookie();
    uint32_t firstWord;
    std::memcpy(&firstWord, detail::g_randomBlock, sizeof firstWord);
    EXPECT_EQ(cookie, firstWord);
    for (int read = 0; read < 3; ++read) EXPECT_EQ(listCookie(), cookie);
}

bool killedByASignal(int status) {
    return WIFSIGNALED(status);
}

// Writes to standard error if the stop ever unwinds or cleans up.
struct ReportsUnwinding {
    ~ReportsUnwinding() { std::fputs("unwound\n", stderr); }
};

void reportCleanUp() {
    std::fputs("cleaned up\n", stderr);
}

TEST(RandomBlockDeathTest, EveryStopEndsTheProcessAtOnceWithoutMessageOrCleanUp) {
    using Stop = void (*)();
    struct Case {
        const char* name;
        Stop stop;
    };
    for (auto [name, stop] : {Case{"immediateStop", immediateStop},
                              Case{"crashOnTracedListCorruption", crashOnTracedListCorruption},
                              Case{"crashOnDataListCorruption", crashOnDataListCorruption}}) {
        EXPECT_EXIT(
            {
                ReportsUnwinding local;
                std::atexit(reportCleanUp);
                stop();
            },
            killedByASignal, ::testing::Matcher<const std::string&>(std::string()))
            << name;
    }
}

// Makes every getrandom call of this process fail with EIO. Only ever called in a
// death-test child, which the filter cannot outlive.
bool failRandomSource() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(RandomBlockDeathTest, FillStopsTheProcessWhenTheRandomSourceFails) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the failing random source is built for x86-64";
#endif
    EXPECT_EXIT(
        {
            if (!failRandomSource()) {
                std::fputs("cannot install the failing random source\n", stderr);
                std::_Exit(2);
            }
            fillRandomBlock();
            std::_Exit(0);
        },
        killedByASignal, ::testing::Matcher<const std::string&>(std::string()));
}

}  // namespace
}  // namespace Zunder
