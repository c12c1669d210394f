// A live audio output fed arbitrary audio messages over the audio queue's capture form,
// on a virtual clock that moves on between messages so that buffers play and the jitter
// path pulls.
//
// Input: an options byte (bit 0: transcode voice codecs to PCM, bit 1: force the jitter
// buffer, bit 2: suspend and resume half way), then records of a 16-bit big-endian length,
// a clock step byte and that many message bytes (the 10-byte header, the payload, a
// trailer). Each record is copied into a buffer of its exact size so that a read past its
// end is caught.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioQueue.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "media/sound/LiveAudioOutput.h"

using namespace coreplayer;

namespace {

struct FuzzLiveHost : LiveAudioHost {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Zunder::VirtualClock clock;
    Zunder::setClockSource(&clock);
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
    const uint8_t flags = data[0];
    FuzzLiveHost host;
    {
        LiveAudioOptions options;
        options.transcodeOff = !(flags & 1);
        options.forceJitterBuffer = flags & 2;
        LiveAudioOutput output(host, options);
        size_t at = 1;
        int records = 0;
        while (at + 3 <= size && records < 256) {
            const size_t length = size_t(data[at]) << 8 | data[at + 1];
            const uint8_t step = data[at + 2];
            at += 3;
            const size_t take = std::min(length, size - at);
            std::vector<uint8_t> bytes(data + at, data + at + take);
            at += take;
            LiveAudioMessage message;
            if (LiveAudioMessage::parse(bytes.data(), bytes.size(), message)) output.receive(message);
            output.messageDurationMs(message);
            clock.advance(uint64_t(step) * 1000000);
            host::audioQueuePumpAllDue();
            output.currentTimeMs();
            if ((flags & 4) && records == 8) {
                LiveAudioOutputRegistry::suspendAll();
                LiveAudioOutputRegistry::resumeAll();
            }
            ++records;
        }
    }
    Zunder::setClockSource(nullptr);
    return 0;
}
