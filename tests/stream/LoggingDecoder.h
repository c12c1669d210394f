#pragma once
// A decoder for stream tests that logs the order of everything submitted to it, audio
// and video alike ("v40", "a0"), and hands its pictures back once they are due.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "media/stream/NetStreamCore.h"
#include "tests/player/RecordingMediaDecoder.h"

// A decoder that logs the order of everything submitted to it, audio and video alike.
struct OrderLog {
    std::mutex lock;
    std::vector<std::string> entries;
    void add(std::string entry) {
        std::lock_guard guard(lock);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> take() {
        std::lock_guard guard(lock);
        return std::exchange(entries, {});
    }
};

class LoggingDecoder : public RecordingMediaDecoder {
public:
    LoggingDecoder(OrderLog& log, Counters* counters) : RecordingMediaDecoder(counters), m_log(log) {}
    // Like a real decoder it queues no more than its queue limit of pictures, so the
    // play buffer keeps the rest.
    bool open(const coreplayer::MediaConfig& config, coreplayer::MediaFormat& format) override {
        m_limit = config.queueLimitMs;
        return RecordingMediaDecoder::open(config, format);
    }
    void setQueueLimit(uint32_t milliseconds) override { m_limit = milliseconds; }
    bool submit(coreplayer::MediaMarker* marker) override {
        {
            std::lock_guard guard(m_lock);
            if (m_limit && !m_pictures.empty() && marker->timestamp() > m_pictures.front() + m_limit)
                return false;
        }
        const bool video = marker->kind() == coreplayer::MediaMarker::kVideoData;
        m_log.add((video ? "v" : "a") + std::to_string(marker->timestamp()));
        if (video) {
            std::lock_guard guard(m_lock);
            m_pictures.push_back(marker->timestamp());
        }
        return RecordingMediaDecoder::submit(marker);
    }
    // The earliest picture once it is due (at once when forced).
    bool getFrame(uint32_t playbackMs, coreplayer::DecodedFrame& frame, bool force) override {
        std::lock_guard guard(m_lock);
        if (m_pictures.empty() || (!force && m_pictures.front() > playbackMs)) return false;
        frame.timestamp = m_pictures.front();
        frame.platformSurface = this;
        frame.width = 16;
        frame.height = 9;
        m_pictures.pop_front();
        return true;
    }
    void seek(uint32_t milliseconds) override {
        std::lock_guard guard(m_lock);
        m_pictures.clear();
        RecordingMediaDecoder::seek(milliseconds);
    }
    // Everything given has been decoded at once: the drain is reported straight away.
    void drain() override {
        RecordingMediaDecoder::drain();
        if (openedWith.listener) openedWith.listener->drained(coreplayer::DecoderListener::kVideoKind);
    }

private:
    OrderLog& m_log;
    std::mutex m_lock;
    std::deque<uint32_t> m_pictures;
    std::atomic<uint32_t> m_limit{0};
};

// Where a stream's decoders come from in a test: a logging decoder for every play, all
// logging into one log; the last one made is kept.
struct LoggingDecoders {
    coreplayer::StreamEnvironment environment() {
        coreplayer::StreamEnvironment environment;
        environment.openDecoder = [this](const coreplayer::MediaConfig& config,
                                         coreplayer::MediaFormat& format) -> coreplayer::MediaDecoder* {
            auto* decoder = new LoggingDecoder(log, &counters);
            decoder->open(config, format);
            opened.push_back(config);
            last = decoder;
            return decoder;
        };
        return environment;
    }

    OrderLog log;
    RecordingMediaDecoder::Counters counters;
    std::vector<coreplayer::MediaConfig> opened;
    LoggingDecoder* last = nullptr;
};
