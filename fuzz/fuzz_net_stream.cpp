// A playing server stream fed arbitrary RTMP messages: audio, video, data, user control
// events and commands, with decode steps in between, its decoder a recording one. Each
// record of the input is a kind byte, a 16-bit timestamp step, a 16-bit length and that
// many payload bytes. Any input may make the stream drop what it cannot use, never crash
// or hang; every message it took goes back through the connection's release, and its
// threads are gone with it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory/GCHeap.h"
#include "media/stream/NetStreamCore.h"
#include "tests/player/RecordingMediaDecoder.h"

namespace {

// Stands in for the server side of the stream: what the stream sends is dropped, and what it gives
// back is only counted. Both counters are atomic because the stream runs threads of its own, which
// may use the connection while the fuzz loop moves the clock.
class FuzzConnection : public coreplayer::StreamConnection {
public:
    uint32_t playerTimeMs() const override { return now; }
    void sendStreamMessage(uint32_t, net::RtmpMessage) override {}
    void sendConnectionMessage(net::RtmpMessage) override {}
    // Every pending call gets the same id, 2, however many are waiting.
    uint32_t addPendingCall(const coreplayer::CommandValue&) override { return 2; }
    void releaseReceived(const net::RtmpMessage&) override { ++released; }
    const char* uri() const override { return "rtmp://fuzz/app"; }
    bool deliverStreamError(const char*, const char*, const char*) override { return false; }

    std::atomic<uint32_t> now{1000};
    // Must equal the number of messages handed out once the stream is gone.
    std::atomic<int64_t> released{0};
};

struct Viewer : coreplayer::StreamViewer {
    void showFrame(const coreplayer::DecodedFrame&) override {}
    void clearImage() override {}
    coreplayer::VideoSource* source = nullptr;
};

// Puts an object, the name and a null ahead of the arguments, so "play" with "fuzz" becomes
// {object, "play", null, "fuzz"}.
coreplayer::StreamCall command(const char* name, std::vector<coreplayer::CommandValue> arguments) {
    coreplayer::StreamCall call = {coreplayer::CommandValue::object(),
                                   coreplayer::CommandValue::of(std::string(name)),
                                   coreplayer::CommandValue::null()};
    for (auto& argument : arguments) call.push_back(std::move(argument));
    return call;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decode thread runs inside the memory manager's entry frames.
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    // Declared outside the block so that it outlives the stream and its count can be read after
    // the stream's destructor has run.
    FuzzConnection connection;
    int64_t handedOut = 0;
    {
        coreplayer::StreamEnvironment environment;
        environment.openDecoder = [](const coreplayer::MediaConfig& config, coreplayer::MediaFormat& format) {
            auto* decoder = new RecordingMediaDecoder;
            decoder->open(config, format);
            return static_cast<coreplayer::MediaDecoder*>(decoder);
        };
        coreplayer::NetStreamCore stream(&connection, environment);
        stream.registerStreamId(1);
        Viewer viewer;
        stream.attachVideo(&viewer, &viewer.source, false);
        stream.setBufferTime(100);
        stream.call(command("play", {coreplayer::CommandValue::of(std::string("fuzz"))}));
        uint32_t timestamp = 0;
        size_t at = 0;
        // A tail of fewer than five bytes is ignored. This condition also keeps the subtraction in
        // the length clamp from wrapping; a stated length of 256 with 10 bytes left gives a
        // payload of 10.
        while (at + 5 <= size) {
            const uint8_t kind = data[at];
            timestamp += uint32_t(data[at + 1]) << 8 | data[at + 2];
            const size_t length = std::min<size_t>(uint32_t(data[at + 3]) << 8 | data[at + 4], size - at - 5);
            std::vector<uint8_t> payload(data + at + 5, data + at + 5 + length);
            at += 5 + length;
            // Counts a message at the moment it is made, so only the cases that pass one to the
            // stream may call this. The payload is copied, the timestamp is the running sum.
            auto message = [&](uint8_t type) {
                ++handedOut;
                return std::make_unique<net::RtmpMessage>(
                    net::RtmpMessage::make(type, 1, timestamp, payload));
            };
            const uint32_t argument = payload.empty() ? 0 : payload[0];
            // Kind 11 falls to the default. Since 256 is no multiple of 12, high bits still vary
            // within a case: 4 and 136 both reach case 4, but only 136 has bit 0x80 and sends type
            // 9 instead of 8.
            switch (kind % 12) {
                case 0:
                    stream.enqueueMessage(message(8), true);
                    break;
                case 1:
                case 2:
                    stream.enqueueMessage(message(9), true);
                    break;
                case 3:
                    stream.enqueueDataMessage(message(18), true);
                    break;
                case 4:
                    stream.enqueueLive(message(kind & 0x80 ? 9 : 8));
                    break;
                case 5:
                    stream.onStreamReset(argument & 1);
                    break;
                case 6:
                    stream.markTraffic(argument & 1 ? 31 : 32);
                    stream.onStreamBegin(timestamp, argument & 2);
                    break;
                case 7:
                    stream.setBufferTime(argument * 50);
                    break;
                case 8:
                    stream.call(command("pause", {coreplayer::CommandValue::of(bool(argument & 1))}));
                    break;
                case 9:
                    stream.call(command("seek", {coreplayer::CommandValue::of(double(timestamp))}));
                    // Lets a reset follow the seek at once; with the bit clear the stream goes on
                    // to the next record with no reset.
                    if (argument & 1) stream.onStreamReset(true);
                    break;
                case 10:
                    stream.step(int32_t(argument % 3));
                    break;
                default:
                    // Among the records only this kind moves the clock, by 0 to 255, so the others
                    // arrive with no time passing between them.
                    connection.now += argument;
                    stream.decodeStep();
                    break;
            }
        }
        // Four more decode steps over 160 ms give messages still queued after the last record a
        // chance to be decoded.
        for (int i = 0; i < 4; ++i) {
            connection.now += 40;
            stream.decodeStep();
        }
        // Runs while the viewer, destroyed before the stream, still exists.
        stream.teardown();
        if (stream.feederRunning()) __builtin_trap();
    }
    // Fewer releases than messages means one was lost, more means one was released twice.
    if (connection.released != handedOut) __builtin_trap();
    return 0;
}
