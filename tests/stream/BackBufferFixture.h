#pragma once
// A server stream that seeks in its buffer, driven without its decode thread: the test
// hands on queued messages the way the thread does (a back-buffer copy, then off the
// queue) and moves the stream time itself. Clips come from ffmpeg (the cases skip
// without it) or are built message by message.

#include <map>
#include <string>
#include <vector>

#include "tests/media/FfmpegOracle.h"
#include "tests/stream/StreamFixture.h"

class BackBufferFixture : public StreamFixture {
protected:
    struct Queued {
        uint32_t timestamp;
        std::vector<uint8_t> head;  // the first bytes of the payload
        bool operator==(const Queued&) const = default;
    };

    // ffmpeg's 12 s test pattern at 25 pictures a second, a key picture every second:
    // "sorenson" (with ADPCM sound) or "h264" (with AAC sound and B pictures).
    static const std::vector<mediatest::FlvTag>& clip(const std::string& kind) {
        static std::map<std::string, std::vector<mediatest::FlvTag>> made;
        auto found = made.find(kind);
        if (found != made.end()) return found->second;
        const auto path = mediatest::scratchPath("back-buffer-" + kind + ".flv");
        const std::string sound = kind == "h264" ? "sample_rate=44100" : "sample_rate=22050";
        const std::string codecs = kind == "h264" ? "-c:v libx264 -preset ultrafast -bf 2 -c:a aac"
                                                  : "-c:v flv -c:a adpcm_swf -ar 22050";
        std::vector<mediatest::FlvTag> tags;
        if (mediatest::runFfmpeg("-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=frequency=440:" +
                                 sound + " -t 12 -g 25 " + codecs + " " + path.string()))
            tags = mediatest::flvTags(mediatest::readFile(path));
        return made.emplace(kind, std::move(tags)).first->second;
    }

    coreplayer::NetStreamCore& seekingCore(uint32_t backBufferMs = 3000,
                                           coreplayer::StreamEnvironment environment = {}) {
        connection->capabilities = 64;
        auto& stream = playingCore(1000, std::move(environment));
        stream.setInBufferSeek(true);
        stream.setBackBufferTime(backBufferMs);
        // The clock runs from the stream time: no resync time stands in for it.
        stream.resyncAt(coreplayer::NetStreamCore::kNone);
        return stream;
    }
    void enqueue(const std::vector<mediatest::FlvTag>& tags) {
        for (const auto& tag : tags) {
            if (tag.type == 18)
                core->enqueueDataMessage(connection->message(tag.type, tag.timestamp, tag.payload), false);
            else
                core->enqueueMessage(connection->message(tag.type, tag.timestamp, tag.payload), false);
        }
    }
    // What the decode thread and the data delivery would have handed on by `untilMs`:
    // audio before video only when strictly earlier, data at its time.
    void handOn(uint32_t untilMs) {
        namespace StreamQueue = coreplayer::StreamQueue;
        auto& buffer = core->buffer();
        auto due = [&](uint32_t queue) {
            const net::RtmpMessage* head = buffer.head(queue);
            return head && head->timestamp <= untilMs ? head : nullptr;
        };
        for (;;) {
            const net::RtmpMessage* audio = due(StreamQueue::kAudio);
            const net::RtmpMessage* video = due(StreamQueue::kVideo);
            if (!audio && !video) break;
            const bool audioFirst = audio && (!video || audio->timestamp < video->timestamp);
            const uint32_t queue = audioFirst ? StreamQueue::kAudio : StreamQueue::kVideo;
            buffer.addToBackBuffer(*buffer.head(queue));
            buffer.popAndRelease(queue);
        }
        while (const net::RtmpMessage* data = due(StreamQueue::kData)) {
            buffer.addToBackBuffer(*data);
            buffer.popAndRelease(StreamQueue::kData);
        }
    }
    // Playback at `ms`, with what lies up to `aheadMs` beyond it handed on.
    void playTo(uint32_t ms, uint32_t aheadMs = 200) {
        core->setStreamTime(ms / 1000.0);
        handOn(ms + aheadMs);
    }
    // A queue's messages as time and first bytes; they go back to the stream.
    std::vector<Queued> takeQueued(uint32_t queue, size_t headBytes = 2) {
        std::vector<Queued> out;
        for (auto& message : core->buffer().takeQueue(queue)) {
            const size_t n = std::min(headBytes, message->payload.size());
            out.push_back(
                {message->timestamp, {message->payload.begin(), message->payload.begin() + long(n)}});
            core->releaseMessage(std::move(message));
        }
        return out;
    }
    size_t commandsSent() {
        size_t count = 0;
        for (const auto& [queue, message] : connection->sentMessages()) count += message.type != 4;
        return count;
    }
};
