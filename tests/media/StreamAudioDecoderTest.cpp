// The stream audio decoder: its sound-format arithmetic, the formats it opens and the
// output each plays at, the speech codecs' stretch to the mixer's rates, and the PCM it
// gives for FLV audio that ffmpeg encoded, against ffmpeg's own decode of the same tags.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/stream/MediaMarker.h"
#include "media/video/DecoderListener.h"
#include "media/video/StreamAudioDecoder.h"
#include "tests/media/FlvAudioOracle.h"

using namespace coreplayer;

namespace streamaudiotest {

struct ReleaseDecoder {
    void operator()(MediaDecoder* decoder) const { decoder->release(); }
};
using DecoderPtr = std::unique_ptr<MediaDecoder, ReleaseDecoder>;

struct DrainListener : DecoderListener {
    void drained(uint32_t kind) override { drainedKinds.push_back(kind); }
    std::vector<uint32_t> drainedKinds;
};

MediaMarker* audioMarker(uint32_t timestamp, std::vector<uint8_t> payload) {
    return new MediaMarker(MediaMarker::kAudioData, timestamp, std::move(payload));
}

// A decoder opened for the FLV sound byte `formatByte`, as the host opens it.
DecoderPtr openFor(uint8_t formatByte, MediaFormat& format, DecoderListener* listener = nullptr,
                   bool* opened = nullptr) {
    MediaConfig config;
    config.soundFormat = formatByte & 0xF0;
    config.listener = listener;
    const PcmLayout layout = soundFormatFromFlags(formatByte & 0x0F);
    format.sampleRate = layout.rate;
    format.channels = uint8_t(layout.channels);
    format.bytesPerSample = uint8_t(layout.bytesPerSample);
    DecoderPtr decoder(createStreamAudioDecoder());
    const bool ok = decoder->open(config, format);
    if (opened) *opened = ok;
    return decoder;
}

struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<uint32_t> timestamps;  // of each read
};

// Reads everything the decoder has for its current marker, in pieces of `capacity`.
void readAll(MediaDecoder& decoder, Decoded& out, uint32_t capacity = 4096) {
    std::vector<uint8_t> buffer(capacity);
    for (int guard = 0; guard < 100000; ++guard) {
        PcmRequest request{buffer.data(), capacity, 0, 0};
        if (!decoder.readSamples(request)) break;
        if (request.bytesWritten == 0) continue;
        out.timestamps.push_back(request.timestamp);
        const size_t at = out.pcm.size();
        out.pcm.resize(at + request.bytesWritten / 2);
        std::memcpy(out.pcm.data() + at, buffer.data(), request.bytesWritten);
    }
}

Decoded decodeTags(MediaDecoder& decoder, const std::vector<mediatest::FlvTag>& tags) {
    Decoded out;
    for (const mediatest::FlvTag& tag : tags) {
        MediaMarker* marker = audioMarker(tag.timestamp, tag.payload);
        EXPECT_TRUE(decoder.submit(marker)) << tag.timestamp;
        readAll(decoder, out);
    }
    return out;
}

TEST(StreamAudioFormats, FlagBitsAndLayoutsTranslateBothWays) {
    struct Case {
        uint32_t rate, bytes, channels, flags;
    };
    for (auto c : {Case{44100, 2, 2, 15}, Case{5512, 1, 1, 0}, Case{5513, 2, 1, 2}, Case{11025, 1, 2, 5},
                   Case{22050, 2, 1, 10}, Case{48000, 2, 2, 15}, Case{8000, 2, 1, 14}}) {
        EXPECT_EQ(soundFlagsFromFormat(c.rate, c.bytes, c.channels), c.flags) << c.rate;
    }
    const PcmLayout layout = soundFormatFromFlags(15);
    EXPECT_EQ(layout.rate, 44100u);
    EXPECT_EQ(layout.channels, 2u);
    EXPECT_EQ(layout.bytesPerSample, 2u);
    EXPECT_EQ(soundFormatFromFlags(4).rate, 11025u);
    EXPECT_EQ(soundFormatFromFlags(4).bytesPerSample, 1u);
}

TEST(StreamAudioFormats, SamplesInAPacketFollowTheCodec) {
    MediaMarker& marker = *audioMarker(0, std::vector<uint8_t>(65));
    struct Case {
        uint32_t formatByte, outputRate, samples;
    };
    for (auto c :
         {Case{0x3F, 44100, 16}, Case{0x3E, 44100, 32}, Case{0x0D, 11025, 32}, Case{0x1F, 5512, 256},
          Case{0x1F, 11025, 512}, Case{0x1F, 22050, 1024}, Case{0x1F, 44100, 2048}, Case{0x52, 11025, 260},
          Case{0x72, 11025, 640}, Case{0xB2, 22050, 2560}, Case{0x2F, 44100, kNoSampleCount}}) {
        MediaFormat output;
        output.sampleRate = c.outputRate;
        output.channels = 2;
        output.bytesPerSample = 2;
        EXPECT_EQ(samplesInPacket(c.formatByte, marker, output), c.samples) << std::hex << c.formatByte;
    }
    marker.release();
}

TEST(StreamAudioDecoder, OpensWhereTheSoundSubsystemHasADecoderAndSetsTheOutputFormat) {
    struct Case {
        uint8_t formatByte;
        bool opens;
        uint32_t rate;
        uint8_t channels, bytes;
    };
    for (auto c :
         {Case{0x2F, true, 44100, 2, 2}, Case{0x2A, true, 22050, 1, 2}, Case{0x1E, true, 44100, 1, 2},
          Case{0x3D, true, 44100, 2, 2}, Case{0x0C, true, 44100, 1, 2}, Case{0x42, true, 22050, 1, 2},
          Case{0x52, true, 11025, 1, 2}, Case{0x6A, true, 22050, 1, 2}, Case{0x72, true, 11025, 1, 2},
          Case{0x82, true, 11025, 1, 2}, Case{0xB2, true, 22050, 1, 2}, Case{0xAF, false, 44100, 2, 2},
          Case{0xE2, false, 5512, 1, 2}, Case{0x92, false, 5512, 1, 2}}) {
        MediaFormat format;
        bool opened = false;
        DecoderPtr decoder = openFor(c.formatByte, format, nullptr, &opened);
        EXPECT_EQ(opened, c.opens) << std::hex << int(c.formatByte);
        EXPECT_EQ(format.sampleRate, c.rate) << std::hex << int(c.formatByte);
        EXPECT_EQ(format.channels, c.channels) << std::hex << int(c.formatByte);
        EXPECT_EQ(format.bytesPerSample, c.bytes) << std::hex << int(c.formatByte);
    }
    MediaConfig native;
    native.soundFormat = SoundFormat::kMp3;
    native.decodeMode = MediaConfig::kModeNative;
    MediaFormat format;
    DecoderPtr decoder(createStreamAudioDecoder());
    EXPECT_FALSE(decoder->open(native, format));
}

TEST(StreamAudioDecoder, WithoutADecoderNothingIsTakenAndDrainIsReportedAtOnce) {
    DrainListener listener;
    MediaFormat format;
    DecoderPtr decoder = openFor(0xAF, format, &listener);
    MediaMarker* marker = audioMarker(0, {0xAF, 1, 2, 3});
    EXPECT_FALSE(decoder->submit(marker));
    marker->release();
    decoder->drain();
    EXPECT_EQ(listener.drainedKinds, std::vector<uint32_t>{DecoderListener::kAudioKind});
}

// 16-bit linear PCM passes unchanged, each read timed by the samples before it; 8-bit
// samples are widened around 128.
TEST(StreamAudioDecoder, LinearPcmComesOutAsItWentInWithItsTimes) {
    MediaFormat format;
    DecoderPtr decoder = openFor(0x3F, format);
    std::vector<uint8_t> payload{0x3F};
    std::vector<int16_t> samples;
    for (int i = 0; i < 4410 * 2; ++i) samples.push_back(int16_t(i * 7 - 20000));
    payload.resize(1 + samples.size() * 2);
    std::memcpy(payload.data() + 1, samples.data(), samples.size() * 2);
    ASSERT_TRUE(decoder->submit(audioMarker(1000, payload)));
    MediaMarker* refused = audioMarker(1100, payload);
    EXPECT_FALSE(decoder->submit(refused)) << "one marker at a time";
    refused->release();  // a refused marker stays the caller's
    Decoded out;
    readAll(*decoder, out, 4000);
    EXPECT_EQ(out.pcm, samples);
    ASSERT_GE(out.timestamps.size(), 2u);
    EXPECT_EQ(out.timestamps[0], 1000u);
    EXPECT_EQ(out.timestamps[1], 1000u + 1000u * 1000u / 44100u);

    MediaFormat narrow;
    DecoderPtr eightBit = openFor(0x3C, narrow);
    EXPECT_EQ(narrow.bytesPerSample, 2);
    ASSERT_TRUE(eightBit->submit(audioMarker(0, {0x3C, 0, 128, 255, 64})));
    Decoded wide;
    readAll(*eightBit, wide);
    EXPECT_EQ(wide.pcm, (std::vector<int16_t>{-32768, 0, 32512, -16384}));
}

// G.711 decodes at 8 kHz and is stretched to 11025 Hz: n samples become trunc(n x
// 1.378125), all handed out at the marker's time.
TEST(StreamAudioDecoder, SpeechSamplesAreStretchedToTheMixerRate) {
    struct Case {
        size_t bytes, samples;
    };
    for (auto c : {Case{160, 220}, Case{320, 441}}) {
        MediaFormat format;
        DecoderPtr decoder = openFor(0x72, format);
        std::vector<uint8_t> payload(1 + c.bytes, 0x55);
        payload[0] = 0x72;
        for (size_t i = 1; i < payload.size(); ++i) payload[i] = uint8_t(0x80 + (i * 37) % 64);
        ASSERT_TRUE(decoder->submit(audioMarker(500, payload)));
        Decoded out;
        readAll(*decoder, out, 128);
        EXPECT_EQ(out.pcm.size(), c.samples) << c.bytes;
        for (uint32_t t : out.timestamps) EXPECT_EQ(t, 500u);
    }
}

// Compares the decoder's PCM for every audio tag with ffmpeg's decode of the file.
void expectMatchesOracle(const mediatest::AudioOracle& oracle, int channels, double tolerance,
                         int64_t searchFrames = 1200) {
    ASSERT_TRUE(oracle.ok());
    MediaFormat format;
    bool opened = false;
    DecoderPtr decoder = openFor(oracle.audio.front().payload[0], format, nullptr, &opened);
    ASSERT_TRUE(opened);
    ASSERT_EQ(format.channels, channels);
    const Decoded out = decodeTags(*decoder, oracle.audio);
    const mediatest::PcmMatch match = mediatest::matchPcm(out.pcm, oracle.decoded, channels, searchFrames);
    EXPECT_EQ(match.offsetFrames, 0);
    EXPECT_LT(match.relativeError, tolerance);
    EXPECT_NEAR(match.rmsRatio, 1.0, tolerance);
    EXPECT_NEAR(double(out.pcm.size()), double(oracle.decoded.size()), 1152.0 * channels);
    // Each read is timed from its marker: times never go back.
    for (size_t i = 1; i < out.timestamps.size(); ++i) EXPECT_LE(out.timestamps[i - 1], out.timestamps[i]);
}

TEST(StreamAudioDecoderOracle, Mp3DecodesAsFfmpegDecodesIt) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    expectMatchesOracle(
        mediatest::makeAudioOracle("audio-mp3", "libmp3lame", 44100, 2, 1.0, 44100, "-b:a 128k"), 2, 0.02);
    expectMatchesOracle(
        mediatest::makeAudioOracle("audio-mp3-22k", "libmp3lame", 22050, 1, 1.0, 22050, "-b:a 64k"), 1, 0.02);
}

TEST(StreamAudioDecoderOracle, AdpcmAndPcmDecodeAsFfmpegDecodesThem) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    expectMatchesOracle(mediatest::makeAudioOracle("audio-adpcm", "adpcm_swf", 22050, 2, 1.0, 22050), 2,
                        0.002);
    expectMatchesOracle(mediatest::makeAudioOracle("audio-pcm", "pcm_s16le", 44100, 1, 0.5, 44100), 1, 1e-9);
}

// A seek in the middle of an MP3 marker lets the decoder finish it: nothing of it comes
// out after the seek, and the markers after it give their own frames and no more.
TEST(StreamAudioDecoderOracle, ASeekOnMp3DrainsWhatTheDecoderHeld) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto oracle =
        mediatest::makeAudioOracle("audio-mp3-seek", "libmp3lame", 44100, 2, 1.0, 44100, "-b:a 128k");
    ASSERT_TRUE(oracle.ok());
    MediaFormat format;
    DecoderPtr decoder = openFor(oracle.audio.front().payload[0], format);
    ASSERT_TRUE(decoder->submit(audioMarker(oracle.audio[0].timestamp, oracle.audio[0].payload)));
    uint8_t piece[256];
    PcmRequest request{piece, sizeof piece, 0, 0};
    ASSERT_TRUE(decoder->readSamples(request));
    decoder->seek(oracle.audio[10].timestamp);
    PcmRequest none{piece, sizeof piece, 0, 0};
    EXPECT_FALSE(decoder->readSamples(none)) << "the held marker is gone";
    Decoded out;
    for (size_t tag = 10; tag < 14; ++tag) {
        ASSERT_TRUE(decoder->submit(audioMarker(oracle.audio[tag].timestamp, oracle.audio[tag].payload)));
        readAll(*decoder, out);
    }
    ASSERT_FALSE(out.timestamps.empty());
    EXPECT_EQ(out.timestamps.front(), oracle.audio[10].timestamp);
    EXPECT_EQ(out.pcm.size(), size_t(4 * 1152 * 2));
    // Past the frame that lost its reservoir to the seek, the sound is ffmpeg's.
    const std::vector<int16_t> later(out.pcm.begin() + 3 * 1152 * 2, out.pcm.end());
    const std::vector<int16_t> reference(oracle.decoded.begin() + 13 * 1152 * 2,
                                         oracle.decoded.begin() + 14 * 1152 * 2);
    EXPECT_LT(mediatest::matchPcm(later, reference, 2, 0).relativeError, 0.02);
}

}  // namespace streamaudiotest

namespace streamaudiotest {

// The speech codecs against ffmpeg's decode at the rate they come out at: Nellymoser at
// its own rate matches it; Nellymoser 8 kHz and Speex are stretched to 11025 and 22050 Hz
// marker by marker (a linear stretch against ffmpeg's resampler), so for them the level
// and the length are compared, and Speex's shape too.
TEST(StreamAudioDecoderOracle, SpeechCodecsComeOutAtTheMixerRates) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    struct Case {
        const char* name;
        const char* encoder;
        int encodeRate, outputRate;
        double error;  // 0: not compared sample by sample
    };
    for (auto c : {Case{"speech-nelly", "nellymoser", 22050, 22050, 0.01},
                   Case{"speech-nelly8k", "nellymoser", 8000, 11025, 0},
                   Case{"speech-speex", "libspeex", 16000, 22050, 0.2}}) {
        SCOPED_TRACE(c.name);
        const auto oracle = mediatest::makeAudioOracle(c.name, c.encoder, c.encodeRate, 1, 1.0, c.outputRate);
        ASSERT_TRUE(oracle.ok());
        MediaFormat format;
        bool opened = false;
        DecoderPtr decoder = openFor(oracle.audio.front().payload[0], format, nullptr, &opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(format.sampleRate, uint32_t(c.outputRate));
        const Decoded out = decodeTags(*decoder, oracle.audio);
        EXPECT_NEAR(mediatest::rms(out.pcm) / mediatest::rms(oracle.decoded), 1.0, 0.1);
        EXPECT_NEAR(double(out.pcm.size()), double(oracle.decoded.size()),
                    0.05 * double(oracle.decoded.size()));
        if (c.error == 0) continue;
        const mediatest::PcmMatch match = mediatest::matchPcm(out.pcm, oracle.decoded, 1, 800);
        EXPECT_EQ(match.offsetFrames, 0);
        EXPECT_LT(match.relativeError, c.error);
    }
}

}  // namespace streamaudiotest
