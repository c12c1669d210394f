/*
 * Turns submitted markers into decoded output without decoding anything. The submit call queues a
 * timestamp or a PCM block, and getFrame and readSamples hand these out in the order they came; a
 * seek empties both queues but keeps the record of calls. One mutex guards the queues and the
 * recorded times, so markers may be submitted on one thread while output is taken on another.
 */
#pragma once
// A decoder for tests: every video marker it takes becomes a picture stamped with the
// marker's timestamp, every audio marker becomes PCM carrying the marker's payload
// bytes at its timestamp. It records what it was asked, so tests see the calls.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "media/stream/MediaMarker.h"
#include "media/video/MediaDecoder.h"

class RecordingMediaDecoder : public coreplayer::MediaDecoder {
public:
    // The test owns the counters and has to keep them alive longer than the decoder, whose
    // destructor still writes to them. They are atomic because drain and releaseFrame count
    // without taking the lock.
    struct Counters {
        std::atomic<int> created{0};
        std::atomic<int> destroyed{0};
        std::atomic<int> drains{0};
        std::atomic<int> framesOut{0};
        std::atomic<int> framesBack{0};
    };

    explicit RecordingMediaDecoder(Counters* counters = nullptr, std::string name = "")
        : m_counters(counters), m_name(std::move(name)) {
        if (m_counters) ++m_counters->created;
    }

    bool open(const coreplayer::MediaConfig& config, coreplayer::MediaFormat& format) override {
        std::lock_guard lock(m_lock);
        openedWith = config;
        std::snprintf(format.decoderName, sizeof format.decoderName, "%s", m_name.c_str());
        // At 1000 samples a second, one channel and one byte per sample, a payload byte lasts one
        // millisecond: 40 bytes of PCM are 40 ms.
        format.sampleRate = 1000;
        format.channels = 1;
        format.bytesPerSample = 1;
        return openResult;
    }
    bool submit(coreplayer::MediaMarker* marker) override {
        std::lock_guard lock(m_lock);
        // A refused marker is neither recorded nor released, so it stays with the caller; an
        // accepted one is released here.
        if (refuseInput) return false;
        submitted.push_back(marker->timestamp());
        if (marker->kind() == coreplayer::MediaMarker::kVideoData) {
            m_pictures.push_back(marker->timestamp());
        } else if (marker->kind() == coreplayer::MediaMarker::kAudioData) {
            m_pcm.push_back(
                {marker->timestamp(),
                 std::vector<uint8_t>(marker->payload(), marker->payload() + marker->payloadSize())});
        }
        // Comes last, as the timestamp and payload are read from the marker above; the PCM block
        // holds its own copy of the bytes. A marker of another kind is recorded and released but
        // gives no output.
        marker->release();
        return true;
    }
    void drain() override {
        if (m_counters) ++m_counters->drains;
    }
    void seek(uint32_t milliseconds) override {
        std::lock_guard lock(m_lock);
        seeks.push_back(milliseconds);
        m_pictures.clear();
        m_pcm.clear();
    }
    // The time argument is ignored: each call gives the oldest queued picture, however early or
    // late it is.
    bool getFrame(uint32_t, coreplayer::DecodedFrame& frame, bool) override {
        std::lock_guard lock(m_lock);
        if (m_pictures.empty()) return false;
        frame.timestamp = m_pictures.front();
        // There is no real surface, so the decoder's own address stands for one.
        frame.platformSurface = this;
        frame.width = 16;
        frame.height = 9;
        m_pictures.pop_front();
        if (m_counters) ++m_counters->framesOut;
        return true;
    }
    void releaseFrame(coreplayer::DecodedFrame&) override {
        if (m_counters) ++m_counters->framesBack;
    }
    bool readSamples(coreplayer::PcmRequest& request) override {
        std::lock_guard lock(m_lock);
        if (m_pcm.empty()) return false;
        auto& block = m_pcm.front();
        // A block is handed out once, whatever its size: with a capacity of 4 and a block of 10
        // bytes, 4 are copied and the other 6 go when the block is popped. A test that wants the
        // whole payload has to ask for at least that much.
        const uint32_t count = std::min<uint32_t>(request.capacity, uint32_t(block.bytes.size()));
        std::copy(block.bytes.begin(), block.bytes.begin() + count, request.buffer);
        request.bytesWritten = count;
        request.timestamp = block.timestamp;
        m_pcm.pop_front();
        return true;
    }
    bool getDescription(std::string& description) override {
        description = "Recording,Stamps,Tests,,";
        return true;
    }

    // Returns a copy made under the lock, so a test can look at it while markers are still being
    // submitted.
    std::vector<uint32_t> submittedTimes() {
        std::lock_guard lock(m_lock);
        return submitted;
    }
    std::vector<uint32_t> seekTimes() {
        std::lock_guard lock(m_lock);
        return seeks;
    }

    // A plain bool, to be set before the player opens the decoder, while refuseInput is atomic and
    // can be switched during playback.
    bool openResult = true;
    std::atomic<bool> refuseInput{false};
    coreplayer::MediaConfig openedWith;

protected:
    // Protected, so a test can't delete the decoder directly or put it on the stack.
    ~RecordingMediaDecoder() override {
        if (m_counters) ++m_counters->destroyed;
    }

private:
    struct PcmBlock {
        uint32_t timestamp;
        std::vector<uint8_t> bytes;
    };
    Counters* m_counters;
    std::string m_name;
    std::mutex m_lock;
    std::vector<uint32_t> submitted;
    std::vector<uint32_t> seeks;
    std::deque<uint32_t> m_pictures;
    std::deque<PcmBlock> m_pcm;
};
