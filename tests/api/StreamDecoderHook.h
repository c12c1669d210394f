#pragma once
// Every NetStream made after this decodes with a recording decoder of type `Decoder`
// counting into `counters`; `NetStreamObject::setEnvironmentHook(nullptr)` ends it.

#include "api/net/NetStreamObject.h"
#include "tests/player/RecordingMediaDecoder.h"

namespace Quenvar {

template <class Decoder = RecordingMediaDecoder>
void useRecordingDecoders(RecordingMediaDecoder::Counters& counters) {
    NetStreamObject::setEnvironmentHook([&counters](coreplayer::StreamEnvironment& environment) {
        environment.openDecoder = [&counters](const coreplayer::MediaConfig& config,
                                              coreplayer::MediaFormat& format) {
            auto* decoder = new Decoder(&counters);
            decoder->open(config, format);
            return static_cast<coreplayer::MediaDecoder*>(decoder);
        };
    });
}

}  // namespace Quenvar
