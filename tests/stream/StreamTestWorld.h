/*
 * Stands in for the parties a stream core talks to: its connection, its script side and its
 * viewer. A test builds media messages with the connection's helpers, feeds them to the stream and
 * then reads the recorded lists and counters to see what the stream did. The lists are appended to
 * under a mutex and the counters are atomic, so the stream may call in from another thread while
 * the test looks on. Public fields such as `capabilities`, `room` and `handles` set what the
 * stream is told in return.
 */
#pragma once
// A stream's surroundings for tests: a connection on the virtual clock that counts every
// message it hands out against every release, records what the stream sends and the
// errors it passes on, and a script side that records the statuses it is told.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamConnection.h"
#include "media/video/MediaDecoder.h"

class TestStreamConnection : public coreplayer::StreamConnection {
public:
    explicit TestStreamConnection(std::string uri = "rtmp://example.test/app") : m_uri(std::move(uri)) {}

    // Milliseconds since the connection was built, as `startMs` holds the clock's reading at that
    // moment: built at 5000 and asked at 5250, it gives 250. The subtraction is done in 64 bits
    // and only the result is narrowed.
    uint32_t playerTimeMs() const override {
        return uint32_t(Zunder::clockSource().monotonicNanos() / 1'000'000 - startMs);
    }
    void sendStreamMessage(uint32_t queue, net::RtmpMessage message) override {
        std::lock_guard guard(m_lock);
        sent.emplace_back(queue, std::move(message));
    }
    void releaseReceived(const net::RtmpMessage&) override { ++released; }
    void sendConnectionMessage(net::RtmpMessage message) override {
        std::lock_guard guard(m_lock);
        // Connection messages share one list with stream messages, which keeps their relative
        // order. The tag 99 tells them apart as long as no stream queue has that number.
        sent.emplace_back(kConnectionQueue, std::move(message));
    }
    // The call itself is not kept; the caller just gets the next id, 2 first, then 3.
    uint32_t addPendingCall(const coreplayer::CommandValue&) override { return nextTransactionId++; }
    static constexpr uint32_t kConnectionQueue = 99;
    uint32_t nextTransactionId = 2;
    const char* uri() const override { return m_uri.c_str(); }
    bool deliverStreamError(const char* code, const char*, const char*) override {
        std::lock_guard guard(m_lock);
        // Only the code is recorded, and the answer is false whatever the error.
        errors.push_back(code);
        return false;
    }

    uint32_t serverCapabilities() const override { return capabilities; }
    // The server's capability bits; 64 offers in-buffer seeking.
    std::atomic<uint32_t> capabilities{0};
    // Whether the transport would take more of the stream now.
    bool canTakeMore(uint32_t) const override { return room; }
    std::atomic<bool> room{true};
    // The reliability the stream last gave its transport, and how often it did.
    void applyReliability(uint32_t audio, bool video, bool data) override {
        std::lock_guard guard(m_lock);
        reliability = {audio, video, data};
        // Counts repeats too, so a test can tell an update that gave the same values from no
        // update at all.
        ++reliabilityUpdates;
    }
    struct Reliability {
        uint32_t audio = 2;
        bool video = true;
        bool data = true;
        bool operator==(const Reliability&) const = default;
    };
    Reliability reliability;
    int reliabilityUpdates = 0;

    // A received message, counted.
    coreplayer::StreamMessagePtr message(uint8_t type, uint32_t timestamp, std::vector<uint8_t> payload) {
        // Counted on creation, so a message the test makes but never feeds to the stream also has
        // to be accounted for: 3 handed out and 2 released means one is still held.
        ++handedOut;
        return std::make_unique<net::RtmpMessage>(
            net::RtmpMessage::make(type, 1, timestamp, std::move(payload)));
    }
    coreplayer::StreamMessagePtr video(uint32_t timestamp, uint8_t frameType = 1, uint8_t codec = 2) {
        // The first byte packs the frame type into the high four bits and the codec into the low
        // four: the defaults 1 and 2 give 0x12.
        return message(9, timestamp, {uint8_t(frameType << 4 | codec), 0, 0, 0});
    }
    coreplayer::StreamMessagePtr audio(uint32_t timestamp, uint8_t formatByte = 0x2F) {
        return message(8, timestamp, {formatByte, 1, 2, 3});
    }
    coreplayer::StreamMessagePtr data(uint32_t timestamp) { return message(18, timestamp, {2, 0, 1, 'x'}); }

    // Returns a copy, which stays valid while the stream goes on sending. The list is not emptied,
    // so a later call gives the earlier messages again.
    std::vector<std::pair<uint32_t, net::RtmpMessage>> sentMessages() {
        std::lock_guard guard(m_lock);
        return sent;
    }

    uint64_t startMs = Zunder::clockSource().monotonicNanos() / 1'000'000;
    std::atomic<int> handedOut{0};
    std::atomic<int> released{0};
    std::vector<std::string> errors;

private:
    std::string m_uri;
    std::mutex m_lock;
    std::vector<std::pair<uint32_t, net::RtmpMessage>> sent;
};

class RecordingScriptSide : public coreplayer::StreamScriptSide {
public:
    Delivery deliverStatus(const std::string& code, const std::string& level, const std::string& description,
                           const std::string&) override {
        std::lock_guard guard(m_lock);
        statuses.push_back(description.empty() ? code : code + " " + description);
        levels.push_back(level);
        // Runs with the lock held and before the return value is built, so the callback can still
        // change `handles` or `answer` for this very status.
        if (onStatus) onStatus(code);
        return {handles, answer};
    }
    void dropCachedMetadata() override { ++metadataDrops; }
    void frameRendered() override { ++renders; }

    // Empties the list, so the next call gives only newer statuses. `levels` keeps growing, and
    // its indexes match the statuses only until the first take.
    std::vector<std::string> take() {
        std::lock_guard guard(m_lock);
        return std::exchange(statuses, {});
    }

    bool handles = true;
    bool answer = false;
    std::function<void(const std::string&)> onStatus;
    std::vector<std::string> levels;
    std::atomic<int> metadataDrops{0};
    std::atomic<int> renders{0};

private:
    // Recursive because `onStatus` runs under it: a callback that calls `take` or brings about
    // another status on the same thread would deadlock on a plain mutex.
    std::recursive_mutex m_lock;
    std::vector<std::string> statuses;
};

// A viewer that records the timestamps of the pictures it was shown.
struct RecordingViewer : coreplayer::StreamViewer {
    void showFrame(const coreplayer::DecodedFrame& frame) override {
        std::lock_guard guard(lock);
        shown.push_back(frame.timestamp);
    }
    void clearImage() override { ++cleared; }
    uint32_t last() {
        std::lock_guard guard(lock);
        // The largest value stands for "nothing shown yet", as 0 is a valid timestamp of a first
        // picture.
        return shown.empty() ? 0xFFFFFFFF : shown.back();
    }
    std::mutex lock;
    std::vector<uint32_t> shown;
    std::atomic<int> cleared{0};
    coreplayer::VideoSource* source = nullptr;
};
