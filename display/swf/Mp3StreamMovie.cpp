// A streamed MP3 sound load becomes a movie that streams the sound as it arrives: every
// chunk is cut into MPEG audio frames, each frame becomes a frame of the movie with a
// SoundStreamBlock, and what was written is appended to the movie's buffer on the data
// path of `pushData`, where the timeline reads it while more arrives.
//
// The bytes pass through a ring of kRingBytes, in slices of kSliceBytes, so a chunk of
// any size is cut with a bounded buffer: bytes where no frame header parses are dropped
// one at a time until one does, a frame is taken once the header after it has arrived
// (or the chunk has no more input), and frames too large for a stream block are
// skipped. Sample counts are kept in 44.1 kHz units, the remainder carried from frame to
// frame.

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/memory/CriticalSection.h"
#include "display/swf/Mp3Ring.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/SwfWriter.h"
#include "display/swf/TagCode.h"
#include "media/sound/SoundMix.h"
#include "media/sound/codecs/MpegAudioDecoder.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

constexpr int32_t kRingBytes = 10000;
constexpr int32_t kSliceBytes = 5000;
// Frames of this many bits or more do not fit a stream block; their first
// kSkippedFrameBytes go and the search for a header starts again.
constexpr int32_t kLargestFrameBits = 8408;
constexpr int32_t kSkippedFrameBytes = 1050;
constexpr int32_t kFrameRateOffset = 17;
constexpr int32_t kOutputRate = 44100;

void writeStreamBlock(SwfWriter& writer, uint32_t samples, const uint8_t* bytes, int32_t n) {
    writer.beginTag(TagCode::SoundStreamBlock, true);
    writer.writeU16(samples);
    writer.writeU16(samples);
    writer.writeBytes(bytes, n);
    writer.endTag();
}

}  // namespace

void ScriptPlayer::convertMp3Stream(const uint8_t* data, int32_t length) {
    if (!mp3Ring) mp3Ring = std::make_unique<Mp3Ring>(kRingBytes);
    SwfWriter writer;
    bool headerNow = false;
    int32_t frames = 0;
    double duration = 0;
    std::vector<uint8_t> frame;
    for (int32_t at = 0; at < length;) {
        const int32_t slice = std::min(kSliceBytes, length - at);
        if (!mp3Ring->write(data + at, slice)) break;
        at += slice;
        const bool inputRemains = at < length;
        while (mp3Ring->used() >= 4) {
            const int32_t used = mp3Ring->used();
            uint8_t head[4];
            mp3Ring->peek(head, 0, 4);
            MpegAudioHeaderInfo info;
            if (head[0] != 0xFF || !parseMpegAudioHeader(head, info) || info.frameBits / 8 < 4) {
                mp3Ring->drop(1);
                continue;
            }
            const int32_t frameBytes = info.frameBits / 8;
            if (frameBytes > used || (inputRemains && used < frameBytes + 4)) break;
            if (used >= frameBytes + 4) {
                uint8_t next[4];
                MpegAudioHeaderInfo nextInfo;
                mp3Ring->peek(next, frameBytes, 4);
                if (!parseMpegAudioHeader(next, nextInfo)) {
                    mp3Ring->drop(1);
                    continue;
                }
            }
            if (info.frameBits >= kLargestFrameBits) {
                mp3Ring->drop(kSkippedFrameBytes);
                continue;
            }
            frame.resize(size_t(frameBytes));
            mp3Ring->read(frame.data(), frameBytes, true);
            writeStreamFrame(writer, frame.data(), frameBytes, info, headerNow);
            ++frames;
            duration += info.msPerFrame;
        }
    }
    mp3TotalDuration += duration;
    if (frames > 0) framePeriod = duration / frames;
    if (headerNow && duration > 0)
        writer.patchU16(kFrameRateOffset, uint32_t(int32_t(frames * 1000 / duration) % 256) * 256);
    if (writer.size() > 0) {
        bool abort = false;
        pushData(writer.bytes(), writer.size(), &abort, true);
    }
}

void ScriptPlayer::writeStreamFrame(SwfWriter& writer, const uint8_t* bytes, int32_t n,
                                    const MpegAudioHeaderInfo& info, bool& headerNow) {
    const int64_t scaled = int64_t(mp3SampleRemainder) + int64_t(info.samplesPerFrame) * kOutputRate;
    const int64_t samples = scaled / info.sampleRate;
    mp3SampleRemainder = int32_t(scaled - samples * info.sampleRate);
    const bool firstFrame = !mp3HeaderWritten;
    if (firstFrame) {
        frameCount = 0;
        writer.writeBytes("FWS", 3);
        writer.writeByte(uint8_t(swfVersion == 8 || swfVersion == 7 ? swfVersion : 6));
        writer.writeU32(0);
        writer.writeRect(0, 200, 0, 200);
        writer.writeU16(0x0C00);
        writer.writeU16(1000);
        mp3LoadStartTime = player ? player->getTimer() : 0;
        writer.beginTag(TagCode::SoundStreamHead, true);
        for (int i = 0; i < 2; ++i) {  // playback, then the stream: MP3, 44 kHz, 16-bit, stereo
            writer.writeBits(2, 4);
            writer.writeBits(3, 2);
            writer.writeBits(1, 1);
            writer.writeBits(1, 1);
        }
        writer.writeU16(uint32_t(samples));
        writer.writeU16(0);  // latency seek
        writer.endTag();
        mp3FirstFrameDuration = info.msPerFrame;
        headerNow = true;
    }
    writer.beginTag(TagCode::ShowFrame, false);
    writer.endTag();
    if (firstFrame) {
        const std::vector<uint8_t> silence(size_t(n), 0);
        writeStreamBlock(writer, uint32_t(samples), silence.data(), n);
    }
    writeStreamBlock(writer, uint32_t(samples), bytes, n);
    mp3HeaderWritten = true;
    ++frameCount;
}

// The data path: the movie buffer's capacity is `fileLength`, its block one byte longer
// for the 0 written after the data. It grows by a margin beyond each chunk that does not
// fit; with a load's total to go by it at least doubles, toward 1.2 times that total
// but never beyond twice what it held, since the total is the server's word and not
// the bytes that came. The stream-sound channel reads the buffer from the audio thread,
// so the block is swapped under the mixer's lock.
void ScriptPlayer::appendStreamData(const uint8_t* data, int32_t length) {
    if (status == kBufferFailed || length < 1) return;
    SharedDataBuffer* buffer = parser.buffer;
    if (!buffer) {
        buffer = SharedDataBuffer::create(nullptr, 0, true, nullptr, 0);
        if (!buffer->reserve(1)) {
            buffer->release();
            status = kBufferFailed;
            return;
        }
        parser.attachBuffer(buffer, 0, -1);
        fileLength = 0;
        bytesAvailable = 0;
    }
    if (int64_t(bytesAvailable) + length > fileLength) {
        const int64_t margin = !soundStream ? 2048 : length <= 5 * 1024 * 1024 ? 128 * 1024 : 1024 * 1024;
        const int64_t hinted = (loadFlags & kStreamingSoundLoad) ? int64_t(double(bytesTotal) * 1.2) : 0;
        const int64_t capacity = std::max(int64_t(bytesAvailable) + length + margin,
                                          std::min({hinted, 2 * int64_t(fileLength), int64_t{0x7FFFFFFE}}));
        bool grown = false;
        if (capacity <= 0x7FFFFFFE) {
            SoundMix* mix = player ? player->soundMix() : nullptr;
            if (mix) {
                Zunder::CriticalSectionLocker lock(&mix->soundLock());
                grown = buffer->reserve(size_t(capacity) + 1);
            } else {
                grown = buffer->reserve(size_t(capacity) + 1);
            }
        }
        if (!grown) {
            status = kBufferFailed;
            return;
        }
        fileLength = int32_t(capacity);
    }
    std::memcpy(buffer->data + bytesAvailable, data, size_t(length));
    bytesAvailable += length;
    buffer->length = bytesAvailable;
    if (loadFlags & kStreamingSoundLoad) {
        if (parser.pos == 0) parser.pos = 8;
        scanFrames();
    }
}

}  // namespace coreplayer
