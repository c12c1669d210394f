// The sounds of the game's movie as the build writes them, read from its DefineSound tags
// by the classes its SymbolClass tag binds them to: every sound is heard and stays below
// full scale; a sound played once starts and ends at exactly 0, so it neither clicks in
// nor out; a loop (the game repeats the rolling and ambience loops and the music without
// end) runs from its last sample into its first as it runs anywhere inside, at its own
// level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct MovieSound {
    uint8_t format = 0;
    std::vector<int16_t> samples;
};

class GameSounds : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(GAME_MOVIE_PATH, std::ios::binary);
        m_movie.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GT(m_movie.size(), 21u);
        ASSERT_EQ(std::string(m_movie.begin(), m_movie.begin() + 3), "FWS");
        readTags();
    }

    uint32_t word(size_t at, int bytes) const {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | m_movie.at(at + size_t(i));
        return value;
    }

    // The tags after the header's frame size (a bit-packed rectangle), rate and count;
    // each tag's code and length in one word, a length of 63 meaning a long one follows.
    void readTags() {
        const int rectangleBits = m_movie[8] >> 3;
        size_t at = 8 + (5 + 4 * size_t(rectangleBits) + 7) / 8 + 4;
        std::map<uint16_t, MovieSound> byId;
        while (at + 2 <= m_movie.size()) {
            const uint32_t head = word(at, 2);
            at += 2;
            uint32_t length = head & 0x3f;
            if (length == 0x3f) {
                length = word(at, 4);
                at += 4;
            }
            const uint32_t code = head >> 6;
            if (code == 14) {
                MovieSound& sound = byId[uint16_t(word(at, 2))];
                sound.format = m_movie.at(at + 2);
                const uint32_t count = word(at + 3, 4);
                for (uint32_t i = 0; i < count; ++i)
                    sound.samples.push_back(int16_t(word(at + 7 + 2 * i, 2)));
            } else if (code == 76) {
                size_t entry = at + 2;
                for (uint32_t k = word(at, 2); k > 0; --k) {
                    const uint16_t id = uint16_t(word(entry, 2));
                    const auto name = reinterpret_cast<const char*>(&m_movie.at(entry + 2));
                    entry += 2 + std::char_traits<char>::length(name) + 1;
                    if (byId.count(id)) sounds[name] = byId[id];
                }
            }
            if (code == 0) break;
            at += length;
        }
    }

    std::vector<uint8_t> m_movie;
    std::map<std::string, MovieSound> sounds;  // by the class bound to each
};

// What the game repeats without end.
const std::set<std::string> kLoops = {"Sft_Loop",    "Ice_Loop",  "Hrd_Loop",  "Wtr_Loop",
                                      "forcefield",  "path_Loop", "duct_Loop", "Fountain",
                                      "buffet_Loop", "UFO_Loop",  "music1"};

int peakOf(const std::vector<int16_t>& samples, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

double rmsOf(const std::vector<int16_t>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

TEST_F(GameSounds, EverySoundIsHeardBelowFullScaleAndAOneShotStartsAndEndsAtZero) {
    ASSERT_GE(sounds.size(), 114u) << "every sound class is bound to a sound";
    for (const std::string& loop : kLoops) EXPECT_TRUE(sounds.count(loop)) << loop;
    for (const auto& [name, sound] : sounds) {
        SCOPED_TRACE(name);
        // Uncompressed little-endian 16-bit mono.
        EXPECT_EQ(sound.format & 0xf3, 0x32);
        ASSERT_GE(sound.samples.size(), 100u);
        const int peak = peakOf(sound.samples, 0, sound.samples.size());
        EXPECT_LT(peak, 32767) << "the sound reaches full scale";
        EXPECT_GT(peak, 32767 / 20) << "the sound is barely heard";
        if (kLoops.count(name)) continue;
        EXPECT_EQ(sound.samples.front(), 0) << "the sound clicks in";
        EXPECT_EQ(sound.samples.back(), 0) << "the sound clicks out";
        // Faded, not cut: it leaves 0 and comes back to it in small steps.
        EXPECT_LT(std::abs(sound.samples[1]), peak / 4) << "the sound cuts in";
        EXPECT_LT(std::abs(sound.samples[sound.samples.size() - 2]), peak / 4) << "the sound is cut off";
    }
}

// The step from a loop's last sample to its first is no larger than the largest step of
// the 10 ms on either side of the seam, so no larger than the largest inside the loop,
// and the loop is as loud just before its seam and just after it as it is on the whole:
// a loop that faded out at its end and in at its start would pulse.
TEST_F(GameSounds, EachLoopJoinsItsEndToItsStartWithoutAJumpOrADip) {
    for (const std::string& name : kLoops) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(sounds.count(name));
        const MovieSound& sound = sounds[name];
        const std::vector<int16_t>& samples = sound.samples;
        const size_t n = samples.size();
        const size_t near = size_t(44100 >> (3 - ((sound.format >> 2) & 3))) / 100;
        ASSERT_GT(n, 4 * near);
        auto step = [&](size_t i) { return std::abs(samples[i % n] - samples[(i + n - 1) % n]); };
        int largestNear = 0;
        for (size_t k = 1; k <= near; ++k) largestNear = std::max({largestNear, step(k), step(n - k)});
        EXPECT_LE(step(0), largestNear) << "it jumps from " << samples[n - 1] << " to " << samples[0];
        const size_t window = n / 40;  // 25 ms of a one-second loop
        const double whole = rmsOf(samples, 0, n);
        EXPECT_GT(rmsOf(samples, n - window, n), whole / 4) << "it fades before its end";
        EXPECT_GT(rmsOf(samples, 0, window), whole / 4) << "it fades in after its start";
    }
}

}  // namespace
