/*
 * Encodes short tones with lame, runs the MP3 bytes through the decoder in chunks of many sizes
 * and compares the PCM with what ffmpeg and mpg123 produce. Streams come from makeMp3, may be cut
 * into frames by framesOf and spliced by joined, and mostly go through decodeInChunks, the loop
 * that feeds and drains the decoder. One rule shapes many expected counts: a frame comes out only
 * when the bytes after it confirm it or the stream is finished, so an unfinished stream yields one
 * frame less. Further tests check header parsing from a table and the sound decoder built on top,
 * with its seeking, skipping and rate conversion.
 */
#include "media/sound/codecs/MpegAudioDecoder.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/sound/SoundDecoders.h"
#include "tests/player/SoundFixtures.h"

using namespace coreplayer;

namespace {

// What one run of the decoder gave. The PCM is interleaved, rate and channels hold the last
// nonzero values reported, and frameErrors collects only errors that came along with decoded
// output.
struct MpegDecoded {
    std::vector<int16_t> pcm;
    int32_t rate = 0;
    int channels = 0;
    int lostSync = 0;
    std::vector<uint32_t> frameErrors;
};

// Feeds the bytes in chunks whenever the decoder asks, until they are used up; then,
// when `finish` is set, ends the stream and takes what that decodes.
MpegDecoded decodeInChunks(const std::vector<uint8_t>& bytes, size_t chunk, size_t outBytes = 4096,
                           bool finish = false) {
    MpegDecoded d;
    MpegAudioDecoder decoder;
    // Sizes given to the decoder are in bytes while the buffer holds 16-bit samples, hence the
    // halving here and of produced below.
    std::vector<int16_t> out(outBytes / 2);
    size_t fed = 0;
    bool finished = false;
    for (;;) {
        size_t produced = 0;
        int32_t rate = 0;
        int channels = 0;
        // The status alone drives the loop: output is collected, lost sync is counted and the call
        // repeated without new input, and bytes are fed only on request.
        const int r = decoder.decode(out.data(), outBytes, produced, rate, channels);
        if (r == kMpegDecoded) {
            d.pcm.insert(d.pcm.end(), out.begin(), out.begin() + ptrdiff_t(produced / 2));
            if (rate) d.rate = rate;
            if (channels) d.channels = channels;
            if (decoder.error() != kMpegOk) d.frameErrors.push_back(decoder.error());
        } else if (r == kMpegSyncLost) {
            ++d.lostSync;
        } else if (r == kMpegWantsInput && fed < bytes.size()) {
            const size_t n = std::min(chunk, bytes.size() - fed);
            // The decoder has to take the whole chunk, since fed moves on by n without looking at
            // the result again. All chunks lie in the one vector, which stays alive for the whole
            // run.
            EXPECT_EQ(decoder.feed(bytes.data() + fed, n), n);
            fed += n;
        } else if (r == kMpegWantsInput && finish && !finished) {
            // Finishing happens once, after the last byte. The next request for input then finds
            // finished set and ends the loop.
            decoder.finish();
            finished = true;
        } else {
            break;
        }
    }
    return d;
}

struct Mp3Case {
    const char* name;
    int rate;
    int channels;
    // The name doubles as the fixture's file name and the test's suffix, so it has to be unique
    // and made of letters and digits.
    const char* lameOptions;
    // Free-format streams are compared with the same frames under this bit-rate index,
    // which the reference decoder reads.
    int referenceBitRateIndex;
};

// Tests below pick rows by position: 0 as the plain stereo stream, 1 as the protected mono one at
// 48000 Hz and 4 as a free-format one. New rows belong at the end. A last column of 0 leaves the
// stream as it is for the reference decoder.
const Mp3Case kMp3Cases[] = {
    {"Mpeg1Stereo", 44100, 2, "-b 128", 0},
    {"Mpeg1MonoProtected", 48000, 1, "-m m -b 96 -p", 0},
    {"Mpeg2Stereo", 22050, 2, "-b 64", 0},
    {"Mpeg2Point5Mono", 8000, 1, "-m m -b 16", 0},
    {"FreeFormat320", 44100, 2, "--freeformat -b 320", 14},
    {"FreeFormat256", 44100, 2, "--freeformat -b 256", 13},
};

// Returns the file name and the sox effects in one string, which makeMp3 splits at the first
// space, so the name itself must not contain one. Both forms last 2 seconds.
std::string sineSweep(int rate, int channels) {
    const std::string name = "sweep-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav";
    return name + (channels == 2 ? " synth 2 sine 200-3000 sine 300-2000 gain -4"
                                 : " synth 2 sine 200-3000 gain -4");
}

// Writes the fixture once; concurrent test processes each write their own file and
// rename it over the shared name. The sweep is made without dither, so every run
// encodes the same samples.
std::vector<uint8_t> makeMp3(const Mp3Case& c) {
    const std::string mp3 = soundfixtures::path(std::string(c.name) + ".mp3");
    // An existing file is used as it is. It is found by the row's name alone, so changed lame
    // options take effect only once the old file is gone.
    if (access(mp3.c_str(), R_OK) != 0) {
        const std::string sweep = sineSweep(c.rate, c.channels);
        const std::string wav = soundfixtures::path(sweep.substr(0, sweep.find(' ')));
        const std::string unique = "." + std::to_string(getpid());
        EXPECT_TRUE(soundfixtures::run("sox -D -n -r " + std::to_string(c.rate) + " -c " +
                                       std::to_string(c.channels) + " -b 16 " + wav + unique + ".wav" +
                                       sweep.substr(sweep.find(' '))));
        // The rename runs only if lame succeeded, so the shared name never stands for a
        // half-written stream. With -t lame leaves out its info frame, and the first frame is a
        // real audio frame.
        EXPECT_TRUE(soundfixtures::run("lame -t --quiet " + std::string(c.lameOptions) + " " + wav + unique +
                                       ".wav " + mp3 + unique + " && mv " + mp3 + unique + " " + mp3));
        std::remove((wav + unique + ".wav").c_str());
    }
    return soundfixtures::readBytes(mp3);
}

// The same frames with every header's bit-rate index set (the frame lengths must agree).
std::vector<uint8_t> withBitRateIndex(std::vector<uint8_t> bytes, int index) {
    for (size_t p = 0; p + 4 <= bytes.size();) {
        if (bytes[p] != 0xFF || (bytes[p + 1] & 0xE0) != 0xE0) {
            ++p;
            continue;
        }
        // The low nibble with the sample rate and padding bits stays; only the index above it
        // changes, so 0x00 becomes 0xE0 for index 14. This has to come before the parse, which
        // refuses a free-format header.
        bytes[p + 2] = uint8_t((bytes[p + 2] & 0x0F) | index << 4);
        MpegAudioHeaderInfo info;
        if (!parseMpegAudioHeader(&bytes[p], info)) break;
        // The step follows the length of the new bit rate, which is why it must equal the real
        // one: 320 kbps at 44100 Hz gives 144 * 320000 / 44100 = 1044 bytes, or 1045 with padding.
        p += size_t(info.frameBits / 8);
    }
    return bytes;
}

std::vector<int16_t> ffmpegDecode(const std::vector<uint8_t>& bytes, const std::string& name, int channels) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // files.
    const std::string unique = soundfixtures::path(name + "." + std::to_string(getpid()));
    soundfixtures::writeBytes(unique + ".mp3", bytes.data(), bytes.size());
    EXPECT_TRUE(soundfixtures::run("ffmpeg -v error -y -i " + unique + ".mp3 -f s16le -ac " +
                                   std::to_string(channels) + " " + unique + ".raw"));
    std::vector<int16_t> samples = soundfixtures::readSamples(unique + ".raw");
    std::remove((unique + ".mp3").c_str());
    std::remove((unique + ".raw").c_str());
    return samples;
}

// The signal-to-noise ratio of ours against the reference at the lag (in frames) where
// they match best.
double snrAtBestLag(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, int channels) {
    // Positions, lags and window lengths count sample frames, and are multiplied by the channel
    // count where the interleaved samples are indexed. Otherwise an odd lag would compare left
    // with right.
    const ptrdiff_t frames = ptrdiff_t(std::min(ours.size(), reference.size())) / channels;
    // The lag is found on a short window that starts a quarter of the way in, past the start of
    // the stream. It ends by the middle, so it stays inside the reference.
    const ptrdiff_t windowStart = frames / 4, window = std::min<ptrdiff_t>(4096, frames / 4);
    ptrdiff_t bestLag = 0;
    double bestError = -1;
    // A lag of 1105 compares frame 0 of the reference with frame 1105 of ours. Lags that would
    // push the window outside our samples are passed over.
    for (ptrdiff_t lag = -3000; lag <= 3000; ++lag) {
        if (windowStart + lag < 0 || (windowStart + window + lag) * channels > ptrdiff_t(ours.size()))
            continue;
        double error = 0;
        for (ptrdiff_t i = windowStart * channels; i < (windowStart + window) * channels; ++i) {
            const double d = double(reference[size_t(i)]) - ours[size_t(i + lag * channels)];
            error += d * d;
        }
        // The negative start value means that no lag has been measured yet, so the first usable
        // one is always taken.
        if (bestError < 0 || error < bestError) {
            bestError = error;
            bestLag = lag;
        }
    }
    double signal = 0, noise = 0;
    // The ratio is taken over the whole overlap and not just the window. With a negative lag the
    // first frames of the reference have no counterpart, so the sum starts behind them and j never
    // falls below 0.
    for (ptrdiff_t i = std::max<ptrdiff_t>(0, -bestLag) * channels; i < ptrdiff_t(reference.size()); ++i) {
        const ptrdiff_t j = i + bestLag * channels;
        if (j >= ptrdiff_t(ours.size())) break;
        const double d = double(reference[size_t(i)]) - ours[size_t(j)];
        signal += double(reference[size_t(i)]) * reference[size_t(i)];
        noise += d * d;
    }
    // Identical samples leave no noise to divide by; 200 dB stands for a perfect match.
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// All three tools are required for every test here, even for those that compare with mpg123 alone.
class MpegAudioFixture : public ::testing::TestWithParam<Mp3Case> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOL("sox");
        SKIP_WITHOUT_TOOL("lame");
        SKIP_WITHOUT_TOOL("ffmpeg");
    }
};

TEST_P(MpegAudioFixture, DecodesLikeTheReferenceDecoder) {
    const Mp3Case& c = GetParam();
    const std::vector<uint8_t> mp3 = makeMp3(c);
    ASSERT_FALSE(mp3.empty());
    const MpegDecoded ours = decodeInChunks(mp3, mp3.size());
    EXPECT_EQ(ours.rate, c.rate);
    EXPECT_EQ(ours.channels, c.channels);
    EXPECT_EQ(ours.lostSync, 0);
    EXPECT_TRUE(ours.frameErrors.size() <= 1) << "frame errors beyond the first frame";
    // Free-format streams carry index 0, so the reference decoder gets a copy whose headers name
    // the bit rate.
    const std::vector<uint8_t> referenceInput =
        c.referenceBitRateIndex ? withBitRateIndex(mp3, c.referenceBitRateIndex) : mp3;
    const std::vector<int16_t> reference = ffmpegDecode(referenceInput, c.name, c.channels);
    // A reference cut short would weaken both comparisons below, so it must hold more samples than
    // one second of one channel. The bound of nine tenths that follows leaves room for the held
    // last frame: 2 seconds at 44100 Hz are about 77 frames, so one is little more than 1 percent.
    ASSERT_GT(reference.size(), size_t(c.rate));
    // All frames but the last, which waits for bytes after it.
    EXPECT_GT(ours.pcm.size(), reference.size() * 9 / 10);
    // 40 dB means that the noise has at most a ten-thousandth of the signal's power.
    EXPECT_GE(snrAtBestLag(ours.pcm, reference, c.channels), 40.0);
}

TEST_P(MpegAudioFixture, ChunkSizesGiveTheSamePcm) {
    const std::vector<uint8_t> mp3 = makeMp3(GetParam());
    const MpegDecoded whole = decodeInChunks(mp3, mp3.size());
    ASSERT_FALSE(whole.pcm.empty());
    // Chunks of 1 and 7 bytes split headers, 418 is the length of a padded frame at 128 kbps and
    // 44100 Hz, and 4096 holds several frames. The PCM must be identical each time, not just
    // close.
    for (size_t chunk : {size_t(1), size_t(7), size_t(418), size_t(4096)}) {
        const MpegDecoded pieces = decodeInChunks(mp3, chunk);
        EXPECT_EQ(pieces.pcm, whole.pcm) << "chunks of " << chunk;
        EXPECT_EQ(pieces.lostSync, 0) << "chunks of " << chunk;
    }
}

// The MPEG decoding library's own decode of the whole file: every frame, none trimmed.
std::vector<int16_t> mpg123Decode(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> pcm;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle) return pcm;
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
    // Clearing all formats and allowing only signed 16-bit ones keeps the library from choosing
    // another sample type, while every rate it knows stays native. The cast to int16_t below
    // depends on this.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle) == MPG123_OK &&
        mpg123_feed(handle, bytes.data(), bytes.size()) == MPG123_OK) {
        for (;;) {
            off_t frame = 0;
            unsigned char* audio = nullptr;
            size_t count = 0;
            const int r = mpg123_decode_frame(handle, &frame, &audio, &count);
            // A new format is announced before any audio, so the loop just asks again. Anything
            // else but OK ends it, including the request for more input once the file is used up.
            if (r == MPG123_NEW_FORMAT) continue;
            if (r != MPG123_OK) break;
            const int16_t* samples = reinterpret_cast<const int16_t*>(audio);
            // The audio belongs to the handle and lasts only until the next call, so it is copied
            // at once. The count is in bytes, two to a sample.
            pcm.insert(pcm.end(), samples, samples + count / 2);
        }
    }
    mpg123_delete(handle);
    return pcm;
}

// Finishing the stream decodes the frame at its end, which has no bytes after it: every
// frame comes out, sample for sample as the library decodes the file by itself.
TEST_P(MpegAudioFixture, FinishingTheStreamDecodesItsLastFrameLikeMpg123) {
    const std::vector<uint8_t> mp3 = makeMp3(GetParam());
    const std::vector<int16_t> reference = mpg123Decode(mp3);
    ASSERT_FALSE(reference.empty());
    // Feeding the whole file and feeding 7 bytes at a time end differently: in the second case the
    // last frame is completed by a late chunk just before the stream is finished.
    for (size_t chunk : {mp3.size(), size_t(7)}) {
        const MpegDecoded ours = decodeInChunks(mp3, chunk, 4096, true);
        EXPECT_EQ(ours.pcm.size(), reference.size()) << "chunks of " << chunk;
        EXPECT_TRUE(ours.pcm == reference) << "chunks of " << chunk;
    }
}

// Bytes after the last frame that hold no frame header: an ID3v1 tag block or junk. Once
// the stream is finished the last frame still comes out, as the library decodes it.
TEST_P(MpegAudioFixture, FinishingTheStreamDecodesTheLastFrameBeforeATrailingTag) {
    const std::vector<uint8_t> mp3 = makeMp3(GetParam());
    const size_t untagged = mpg123Decode(mp3).size();
    ASSERT_GT(untagged, 0u);
    // An ID3v1 tag is 128 bytes long and starts with TAG; the title follows directly, and the last
    // byte is the genre.
    std::vector<uint8_t> id3(128, 0);
    std::memcpy(id3.data(), "TAGA title", 10);
    id3[127] = 12;
    struct Tail {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The last tail starts with the eleven set bits of a frame sync, but its layer bits are 00,
    // which no valid header has. The 0xFF 0x00 in the shorter junk is only the start of a sync.
    const Tail tails[] = {
        {"an ID3v1 tag", id3},
        {"8 bytes of junk", {'j', 'u', 'n', 'k', 0x00, 0x11, 0xFF, 0x00}},
        {"20 bytes of junk", std::vector<uint8_t>(20, 0x55)},
        {"a sync pattern in junk", {0xFF, 0xE0, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
    };
    for (const Tail& tail : tails) {
        std::vector<uint8_t> file = mp3;
        file.insert(file.end(), tail.bytes.begin(), tail.bytes.end());
        const std::vector<int16_t> reference = mpg123Decode(file);
        // The reference must itself be unaffected by the tail, or the comparison below would not
        // show that the last frame survived.
        ASSERT_EQ(reference.size(), untagged) << tail.what;
        for (size_t chunk : {file.size(), size_t(7), size_t(418)}) {
            const MpegDecoded ours = decodeInChunks(file, chunk, 4096, true);
            EXPECT_EQ(ours.pcm.size(), reference.size()) << tail.what << ", chunks of " << chunk;
            EXPECT_TRUE(ours.pcm == reference) << tail.what << ", chunks of " << chunk;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LameStreams, MpegAudioFixture, ::testing::ValuesIn(kMp3Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The frames of a stream, found by their headers.
std::vector<std::vector<uint8_t>> framesOf(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> frames;
    for (size_t p = 0; p + 4 <= bytes.size();) {
        MpegAudioHeaderInfo info;
        // Free-format headers do not parse, so this works only on streams whose headers name a bit
        // rate. Where no header is found the search moves on by one byte.
        if (!parseMpegAudioHeader(&bytes[p], info)) {
            ++p;
            continue;
        }
        // A last frame that is cut off is kept at the length it has, so joining all frames never
        // reads past the source.
        const size_t n = std::min(size_t(info.frameBits / 8), bytes.size() - p);
        frames.emplace_back(bytes.begin() + ptrdiff_t(p), bytes.begin() + ptrdiff_t(p + n));
        p += n;
    }
    return frames;
}

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& frames, size_t from, size_t to) {
    std::vector<uint8_t> bytes;
    for (size_t i = from; i < to; ++i) bytes.insert(bytes.end(), frames[i].begin(), frames[i].end());
    return bytes;
}

// The frames come from the first row, 44100 Hz stereo, so each decodes to 1152 * 2 = 2304 samples.
// The counts in the tests below build on that.
class MpegAudioStream : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOL("sox");
        SKIP_WITHOUT_TOOL("lame");
        frames = framesOf(makeMp3(kMp3Cases[0]));
        // The tests use frames up to number 13, and joined does not check its range, so the count
        // is asserted first.
        ASSERT_GT(frames.size(), 20u);
    }
    std::vector<std::vector<uint8_t>> frames;
};

TEST_F(MpegAudioStream, AGarbageByteAfterAFrameDropsThatFrameAndReportsLostSyncOnce) {
    std::vector<uint8_t> bytes = joined(frames, 0, 6);
    std::vector<uint8_t> tail = joined(frames, 6, 12);
    bytes.push_back(0x00);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    // The stream is not finished here, so two of the twelve frames are missing: one to the garbage
    // and one still waiting. That leaves 10 * 2304 = 23040 samples.
    const MpegDecoded d = decodeInChunks(bytes, bytes.size());
    EXPECT_EQ(d.lostSync, 1);
    // Frame 5 has no sync pattern after it; frame 11 waits for bytes after it.
    EXPECT_EQ(d.pcm.size(), size_t(1152 * 2 * (12 - 2)));
}

// Junk between frames drops the frame before it however the bytes arrive: a frame that
// waits for what follows its junk is skipped once a header arrives after it. Finishing
// the stream then takes the last frame.
TEST_F(MpegAudioStream, JunkBetweenFramesDropsTheFrameBeforeItInEveryChunking) {
    std::vector<uint8_t> tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    const std::vector<uint8_t> junks[] = {{0x00}, std::vector<uint8_t>(20, 0x55), tag};
    for (const std::vector<uint8_t>& junk : junks) {
        std::vector<uint8_t> bytes = joined(frames, 0, 6);
        const std::vector<uint8_t> tail = joined(frames, 6, 12);
        bytes.insert(bytes.end(), junk.begin(), junk.end());
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        for (size_t chunk : {bytes.size(), size_t(1), size_t(7), size_t(418)}) {
            // Finishing brings out frame 11, so only the frame before the junk is missing: 11 *
            // 2304 = 25344 samples. Lost sync must be reported once even when 128 bytes of junk
            // arrive one at a time.
            const MpegDecoded d = decodeInChunks(bytes, chunk, 4096, true);
            EXPECT_EQ(d.lostSync, 1) << junk.size() << " bytes of junk, chunks of " << chunk;
            EXPECT_EQ(d.pcm.size(), size_t(1152 * 2 * (12 - 1)))
                << junk.size() << " bytes of junk, chunks of " << chunk;
        }
    }
}

// A file of one frame, then a tag or junk: nothing in step confirms the frame, which may be
// a sync pattern inside junk, so it is not trusted; the library decodes nothing from such a
// file either. A frame alone that ends the file is decoded.
TEST_F(MpegAudioStream, AFilesOnlyFrameBeforeATagIsNotTrustedAsTheLibraryDoes) {
    std::vector<uint8_t> tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    const std::vector<uint8_t> tails[] = {tag, std::vector<uint8_t>(20, 0x55)};
    for (const std::vector<uint8_t>& tail : tails) {
        std::vector<uint8_t> file = frames[0];
        file.insert(file.end(), tail.begin(), tail.end());
        const std::vector<int16_t> reference = mpg123Decode(file);
        for (size_t chunk : {file.size(), size_t(7)}) {
            const MpegDecoded d = decodeInChunks(file, chunk, 4096, true);
            EXPECT_TRUE(d.pcm == reference) << tail.size() << " bytes after, chunks of " << chunk;
        }
    }
    // With nothing behind it, finishing is enough to release the single frame, whole at 2304
    // samples.
    EXPECT_EQ(decodeInChunks(frames[0], 7, 4096, true).pcm.size(), 2304u);
}

TEST_F(MpegAudioStream, TheLastFrameWaitsForBytesAfterIt) {
    MpegAudioDecoder decoder;
    const std::vector<uint8_t> two = joined(frames, 0, 2);
    // The buffer has room for two frames of 4608 bytes, so the size of 4608 expected below shows
    // that one call gives at most one frame.
    std::vector<int16_t> out(4608);
    size_t produced = 0;
    int32_t rate = 0;
    int channels = 0;
    decoder.feed(two.data(), two.size());
    int r = decoder.decode(out.data(), 9216, produced, rate, channels);
    EXPECT_EQ(r, kMpegDecoded);
    EXPECT_EQ(produced, 4608u);
    // The second frame is complete in the input but has no header after it, so the decoder asks
    // for more instead of giving it out.
    EXPECT_EQ(decoder.decode(out.data(), 9216, produced, rate, channels), kMpegWantsInput);
    // The first 8 bytes of the third frame are enough to confirm the second. They lie in a
    // separate vector, so the decoder has to go on across two buffers, and both stay alive until
    // the end of the test.
    const std::vector<uint8_t> next(frames[2].begin(), frames[2].begin() + 8);
    decoder.feed(next.data(), next.size());
    EXPECT_EQ(decoder.decode(out.data(), 9216, produced, rate, channels), kMpegDecoded);
    EXPECT_EQ(produced, 4608u);
    EXPECT_EQ(decoder.decode(out.data(), 9216, produced, rate, channels), kMpegWantsInput);
}

TEST_F(MpegAudioStream, AStereoFrameComesOutIn1024And128SampleParts) {
    MpegAudioDecoder decoder;
    const std::vector<uint8_t> bytes = joined(frames, 0, 3);
    decoder.feed(bytes.data(), bytes.size());
    // 2048 samples are 4096 bytes, or 1024 stereo samples, less than the 1152 of a frame. The
    // remaining 128 come out as 512 bytes in the next call. Three frames are fed and the last one
    // waits, which makes four parts.
    std::vector<int16_t> out(2048);
    size_t produced = 0;
    int32_t rate = 0;
    int channels = 0;
    std::vector<size_t> parts;
    while (decoder.decode(out.data(), 4096, produced, rate, channels) == kMpegDecoded)
        parts.push_back(produced);
    EXPECT_EQ(parts, (std::vector<size_t>{4096, 512, 4096, 512}));
    // The loop ends with a call that decoded nothing, so these checks also show that such a call
    // leaves the last rate and channel count in place.
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
}

TEST_F(MpegAudioStream, RelocatedInputDecodesOnFromItsNewPlace) {
    const std::vector<uint8_t> bytes = joined(frames, 0, 8);
    const MpegDecoded undisturbed = decodeInChunks(bytes, bytes.size());
    std::vector<uint8_t> first = bytes, second(bytes.size());
    MpegAudioDecoder decoder;
    decoder.feed(first.data(), first.size());
    std::vector<int16_t> out(2304), pcm;
    size_t produced = 0;
    int32_t rate = 0;
    int channels = 0;
    // Three calls with room for one whole frame each leave the decoder in the middle of its input,
    // holding positions in the first buffer.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(decoder.decode(out.data(), 4608, produced, rate, channels), kMpegDecoded);
        pcm.insert(pcm.end(), out.begin(), out.begin() + ptrdiff_t(produced / 2));
    }
    // The decoder works in the caller's memory instead of a copy of its own, so an owner who wants
    // to move or reuse the bytes has to ask here and call relocate.
    EXPECT_TRUE(decoder.usesBuffer(first.data(), first.size()));
    // The bytes have to be in the new place before relocate points the decoder there, and the old
    // ones may be overwritten only after that.
    second = first;
    decoder.relocate(first.data(), first.size(), second.data());
    // Overwriting the old bytes makes any late read from them change the PCM that is compared at
    // the end.
    std::fill(first.begin(), first.end(), uint8_t(0xFF));
    EXPECT_FALSE(decoder.usesBuffer(first.data(), first.size() / 2));
    EXPECT_TRUE(decoder.usesBuffer(second.data(), second.size()));
    while (decoder.decode(out.data(), 4608, produced, rate, channels) == kMpegDecoded)
        pcm.insert(pcm.end(), out.begin(), out.begin() + ptrdiff_t(produced / 2));
    EXPECT_EQ(pcm, undisturbed.pcm);
}

TEST_F(MpegAudioStream, AFrameAfterASeekDecodesWithoutItsReservoir) {
    const std::vector<uint8_t> bytes = joined(frames, 10, 14);
    // Layer III frames may keep part of their data in the frames before them, the bit reservoir.
    // Frame 10 starts here without its predecessors and must still give its full length without
    // losing sync; the fourth frame waits, which leaves three.
    const MpegDecoded d = decodeInChunks(bytes, bytes.size());
    EXPECT_EQ(d.lostSync, 0);
    EXPECT_EQ(d.pcm.size(), size_t(1152 * 2 * 3));
}

TEST_F(MpegAudioStream, TruncatedAndCutStreamsNeverReadPastTheirBytes) {
    const std::vector<uint8_t> bytes = joined(frames, 0, 8);
    // The cuts fall inside the first header, shortly behind it, one byte before the end of the
    // second header, in the middle of the stream and one byte before its end.
    for (size_t cut :
         {size_t(1), size_t(5), size_t(9), frames[0].size() + 3, bytes.size() / 2, bytes.size() - 1}) {
        // Exactly sized, so that a read past the end is caught by the address checker.
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
        const MpegDecoded d = decodeInChunks(prefix, 3);
        // Whatever the cut, only whole frames may come out; none at all also satisfies this.
        EXPECT_EQ(d.pcm.size() % 2304, 0u) << cut;
    }
}

TEST(MpegAudioProtection, ACorruptedProtectedFrameIsACrcMismatchThatStillPlays) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    std::vector<std::vector<uint8_t>> frames = framesOf(makeMp3(kMp3Cases[1]));
    ASSERT_GT(frames.size(), 8u);
    // The lowest bit of the second header byte is 0 when a checksum follows the header. Without
    // one the changed bit could not be noticed. The checksum fills bytes 4 and 5, so the side
    // information starts at byte 6.
    ASSERT_EQ(frames[4][1] & 1, 0) << "the frames carry a CRC";
    frames[4][8] ^= 0x01;  // a bit of the side information
    const std::vector<uint8_t> bytes = joined(frames, 0, 8);
    const MpegDecoded d = decodeInChunks(bytes, bytes.size());
    EXPECT_EQ(d.lostSync, 0);
    // Seven of the eight mono frames come out, the damaged one among them, because the mismatch is
    // reported beside the output and does not replace it.
    EXPECT_EQ(d.pcm.size(), size_t(1152 * 7));
    EXPECT_NE(std::find(d.frameErrors.begin(), d.frameErrors.end(), uint32_t(kMpegCrcMismatch)),
              d.frameErrors.end());
}

// A free-format stream whose first frame's data holds a byte run that reads as a header
// of the same layer and rate naming a bit rate: the frame length is measured to the
// next free-format header, not to it.
TEST(MpegAudioFreeFormat, AHeaderNamingABitRateInsideTheDataIsNoFrameBoundary) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::vector<uint8_t> clean = makeMp3(kMp3Cases[4]);
    ASSERT_GT(clean.size(), 4000u);
    ASSERT_EQ(clean[2] >> 4, 0) << "the stream starts with a free-format frame";
    std::vector<uint8_t> bytes = clean;
    const uint8_t fake[4] = {0xFF, 0xFB, 0x90, 0x44};  // MPEG-1 Layer III, 128 kbps, 44.1 kHz
    std::memcpy(&bytes[200], fake, 4);                 // inside the first frame (over 1000 bytes)
    // Taking the planted bytes for the next header would make the first frame 200 bytes long, and
    // the decoder would lose its step. The audio data itself is damaged, so only the amount of PCM
    // is compared and not its values.
    const MpegDecoded d = decodeInChunks(bytes, bytes.size());
    EXPECT_EQ(d.lostSync, 0);
    EXPECT_EQ(d.pcm.size(), decodeInChunks(clean, clean.size()).pcm.size());
}

// A free-format Layer III stream whose frames would need more than 640 kbps.
TEST(MpegAudioFreeFormat, AboveTheLayer3LimitIsLostSync) {
    // At 44100 Hz and 1152 samples a frame, 2200 bytes come to 2200 * 8 * 44100 / 1152 = 673750
    // bits per second. A frame at 640 kbps would have about 2090 bytes.
    const size_t frameBytes = 2200;
    std::vector<uint8_t> bytes(frameBytes * 4, 0);
    for (size_t p = 0; p < bytes.size(); p += frameBytes) {
        const uint8_t header[4] = {0xFF, 0xFB, 0x00, 0xC4};
        std::memcpy(&bytes[p], header, 4);
    }
    const MpegDecoded d = decodeInChunks(bytes, bytes.size());
    EXPECT_GE(d.lostSync, 1);
    EXPECT_TRUE(d.pcm.empty());
}

// A row for an unusable header leaves its remaining fields at 0, because the test does not look at
// them.
struct HeaderCase {
    uint8_t bytes[4];
    bool usable;
    int32_t frameBits, samplesPerFrame, versionIndex, sampleRate, channels;
};

TEST(MpegAudioHeader, ParsesTheTableOfHeaders) {
    const HeaderCase cases[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, true, 417 * 8, 1152, 0, 44100, 2},  // MPEG-1 III 128k
        {{0xFF, 0xFB, 0x92, 0xC4}, true, 418 * 8, 1152, 0, 44100, 1},  // padded, mono
        {{0xFF, 0xF3, 0x80, 0x44}, true, 208 * 8, 576, 1, 22050, 2},   // MPEG-2 III 64k
        {{0xFF, 0xE3, 0x18, 0xC4}, true, 72 * 8, 576, 2, 8000, 1},     // MPEG 2.5 III 8k
        {{0xFF, 0xFF, 0xE4, 0x00}, true, 448 * 8, 384, 0, 48000, 2},   // MPEG-1 I 448k
        {{0xFF, 0xFD, 0xA0, 0x00}, true, 626 * 8, 1152, 0, 44100, 2},  // MPEG-1 II 192k
        {{0xFF, 0xF5, 0x84, 0x00}, true, 384 * 8, 1152, 1, 24000, 2},  // MPEG-2 II 64k
        {{0xFF, 0xFB, 0x00, 0x44}, false, 0, 0, 0, 0, 0},              // free format
        {{0xFF, 0xFB, 0xF0, 0x44}, false, 0, 0, 0, 0, 0},              // bit-rate index 15
        {{0xFF, 0xFB, 0x9C, 0x44}, false, 0, 0, 0, 0, 0},              // sample-rate index 3
        {{0xFF, 0xEB, 0x90, 0x44}, false, 0, 0, 0, 0, 0},              // version 01
        {{0xFF, 0xF9, 0x90, 0x44}, false, 0, 0, 0, 0, 0},              // layer 00
        {{0xFE, 0xFB, 0x90, 0x44}, false, 0, 0, 0, 0, 0},              // no sync
    };
    for (const HeaderCase& c : cases) {
        MpegAudioHeaderInfo info;
        ASSERT_EQ(parseMpegAudioHeader(c.bytes, info), c.usable)
            << std::hex << int(c.bytes[1]) << int(c.bytes[2]);
        if (!c.usable) continue;
        EXPECT_EQ(info.frameBits, c.frameBits);
        EXPECT_EQ(info.samplesPerFrame, c.samplesPerFrame);
        EXPECT_EQ(info.versionIndex, c.versionIndex);
        EXPECT_EQ(info.sampleRate, c.sampleRate);
        EXPECT_EQ(info.channels, c.channels);
        // For 1152 samples at 44100 Hz this is about 26.12 ms.
        EXPECT_FLOAT_EQ(info.msPerFrame, float(c.samplesPerFrame) * 1000.0f / float(c.sampleRate));
    }
}

// The expected samples come from the same MPEG decoder run directly, so the tests that use them
// check where the sound decoder starts, skips and stops, not the quality of the decoding.
class Mp3SoundDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOL("sox");
        SKIP_WITHOUT_TOOL("lame");
        bytes = makeMp3(kMp3Cases[0]);
        direct = decodeInChunks(bytes, bytes.size()).pcm;
        ASSERT_GT(direct.size(), 2u * 44100);
    }
    // The record is made from whatever bytes holds at the time of the call, so a test that wants
    // another stream replaces them first. The length is left unknown.
    SoundRecord record(uint32_t format) {
        return soundfixtures::recordOf(format, bytes, kUnknownSampleCount);
    }
    std::vector<uint8_t> bytes;
    std::vector<int16_t> direct;
};

TEST_F(Mp3SoundDecoderTest, SeekSamplesDropTheFirstDecodedFrames) {
    SoundRecord rec = record(soundFormat(kSoundMp3, 3, true, true));
    // Set before setup, so that it already holds when decoding starts. 576 is half a frame, so the
    // cut falls inside one.
    rec.seekSamples = 576;
    Mp3SoundDecoder decoder;
    decoder.setup(&rec, true, 0);
    std::vector<int16_t> out(2 * 4000);
    // decompress counts sample frames, while the buffer and the direct PCM count single samples,
    // hence the factor 2 here and in the offset below.
    ASSERT_EQ(decoder.decompress(out.data(), 4000, 0), 4000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), direct.begin() + 2 * 576));
    EXPECT_EQ(decoder.status(), kMpegDecoded);
}

TEST_F(Mp3SoundDecoderTest, SkippingJumpsFramesAndDecodesTheReservoirBeforeTheTarget) {
    SoundRecord rec = record(soundFormat(kSoundMp3, 3, true, true));
    Mp3SoundDecoder decoder;
    decoder.setup(&rec, true, 0);
    const int32_t target = 60000;
    // A null output skips without storing anything and still returns the number passed over. 60000
    // is 96 samples into frame 52, since 52 * 1152 = 59904, so both whole frames and part of one
    // are skipped.
    EXPECT_EQ(decoder.decompress(nullptr, target, 0), target);
    std::vector<int16_t> out(2 * 2000);
    ASSERT_EQ(decoder.decompress(out.data(), 2000, 0), 2000);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs(out[i] - direct[2 * target + i]));
    // A difference of two steps of 16-bit output is accepted, since decoding starts shortly before
    // the target and not at the beginning.
    EXPECT_LE(worst, 2);
}

TEST_F(Mp3SoundDecoderTest, AnotherRateIsHeldToTheRecordsRate) {
    bytes = makeMp3(kMp3Cases[1]);  // 48000 Hz mono
    SoundRecord rec = record(soundFormat(kSoundMp3, 3, true, true));
    Mp3SoundDecoder decoder;
    // Setup fills in the sample count, measured at the record's rate of 44100 Hz. A frame of 1152
    // samples at 48000 Hz becomes 1058.4, so the check accepts two seconds plus 0 to 3 frames:
    // 88200 to about 91375.
    decoder.setup(&rec, true, 1);
    // Two seconds and the encoder's delay and padding, at most three frames.
    EXPECT_NEAR(double(rec.sampleCount), 2.0 * 44100 + 1.5 * 1152 * 44100 / 48000,
                1.5 * 1152 * 44100 / 48000);
    std::vector<int16_t> out(2 * 44100);
    ASSERT_EQ(decoder.decompress(out.data(), 44100, 0), 44100);
    double energy = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], out[i + 1]) << "mono to both channels";
        energy += double(out[i]) * out[i];
    }
    // A mean square above 100000 is an effective level of over 316, so silence copied to both
    // channels would not pass.
    EXPECT_GT(energy / 44100, 1e5);
}

// A whole sound plays to the end of its last frame, as the library decodes the file.
TEST_F(Mp3SoundDecoderTest, AWholeSoundEndsWithItsLastFrame) {
    const std::vector<int16_t> reference = mpg123Decode(bytes);
    ASSERT_FALSE(reference.empty());
    SoundRecord rec = record(soundFormat(kSoundMp3, 3, true, true));
    Mp3SoundDecoder decoder;
    decoder.setup(&rec, true, 0);
    std::vector<int16_t> pcm, out(2 * 3000);
    // 3000 is no multiple of 1152, so calls end inside frames. The size check in the condition
    // stops a decoder that never runs dry, but lets it overshoot by one call so that the
    // comparison of sizes shows it.
    for (int32_t got; pcm.size() <= reference.size() && (got = decoder.decompress(out.data(), 3000, 0)) > 0;)
        pcm.insert(pcm.end(), out.begin(), out.begin() + 2 * got);
    EXPECT_EQ(pcm.size(), reference.size());
    EXPECT_TRUE(pcm == reference);
}

}  // namespace
