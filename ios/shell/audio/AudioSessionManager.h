#pragma once
// The process's audio-session rules, shared by the sound outputs and the microphones:
// initialisation (once), the category with its options, the speaker route rule,
// interruption forwarding to registered listeners, and route-change tracking of
// whether headphones are connected.
//
// Invariants: while `captureActive` (a microphone records) the category is left
// alone. The speaker override is asked for only when the route's first output is not
// the built-in speaker already, and taken back only when it is and the voice
// speakerphone switch is off. The state is read and written from the main thread and
// from audio callbacks, so its flags and counters are atomics and the listener list is
// under its own lock; listeners are called outside that lock.

#include <cstdint>
#include <string>

#include "host/audiotoolbox/AudioQueue.h"
#include "media/sound/SoundMixOutput.h"

namespace ios {

class AudioSessionManager {
public:
    using InterruptionListener = void (*)(void* clientData, uint32_t interruptionState);

    // AudioSession initialisation with the interruption forwarder, once; then the
    // headphone state from the route and the categories PlayAndRecord, then Playback.
    // Answers the failing status of the initialisation, else 0.
    static host::OSStatus initializeAudioSession();
    static bool sessionInitialized();
    // 1 or 0, as the rules of the category and its options come out.
    static int setAudioCategory(const std::string& category);
    // The category the playback mode plays in once no microphone records.
    static const std::string& categoryForMode(coreplayer::SoundPlaybackMode mode);
    static void applySpeakerRoute();
    static void addRouteChangeListener();
    static void addInterruptionListener(InterruptionListener listener, void* clientData);
    // Removes the first listener registered with both values.
    static void removeInterruptionListener(InterruptionListener listener, void* clientData);
    static uint32_t interruptionListenerCount();

    static void setPlaybackMode(coreplayer::SoundPlaybackMode mode);
    static coreplayer::SoundPlaybackMode playbackMode();
    static void setUseSpeakerphoneForVoice(bool on);
    static bool useSpeakerphoneForVoice();
    static bool headphonesConnected();

    // A microphone starts or stops recording.
    static void beginCapture();
    static void endCapture();
    static bool captureActive();

    // Forgets everything, for tests (the stand-in session is reset separately).
    static void resetForTesting();
};

}  // namespace ios
