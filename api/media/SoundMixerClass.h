#pragma once
// The class object of SoundMixer: the static settings of the calling player's sounds
// (its global transform, its streaming buffer time) and of the process's mixer (the
// playback mode, the speakerphone switch), stopping the sounds the caller may reach,
// and the spectrum of the last mixed buffer (media/sound/SoundAnalysis.h).
//
// Every error is raised before anything changes. Without a player or a mixer the
// mixer's settings read as their defaults ("media", no speakerphone), a spectrum
// leaves the array untouched and nothing is stopped.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class SoundTransformObject;
class String;

class SoundMixerClass : public ClassClosure {
public:
    explicit SoundMixerClass(VTable* classVTable);

    // ----- natives
    void stopAll();
    // TypeError 2007 naming "sound" for a null array, RangeError 2027 for a negative
    // factor, SecurityError 2047 when the last buffer mixed a sound the caller may not
    // reach.
    void computeSpectrum(ScriptObject* outputArray, bool fftMode, int32_t stretchFactor);
    int32_t get_bufferTime();
    // RangeError 2027 for a negative time; SecurityError 2070 for a caller that may not
    // reach the stage owner.
    void set_bufferTime(int32_t bufferTime);
    SoundTransformObject* get_soundTransform();
    // TypeError 2007 naming "sndTransform" for null; SecurityError 2070 as above.
    void set_soundTransform(SoundTransformObject* sndTransform);
    bool areSoundsInaccessible();
    String* get_audioPlaybackMode();
    // TypeError 2007 for null; ArgumentError 2004 for anything but "media", "voice"
    // and, above API version 22, "ambient".
    void set_audioPlaybackMode(String* value);
    bool get_useSpeakerphoneForVoice();
    void set_useSpeakerphoneForVoice(bool value);

private:
    coreplayer::CorePlayer* player();
    void checkStageOwnerAccess();
};

class SoundMixerObject : public ScriptObject {
public:
    SoundMixerObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
};

}  // namespace Quenvar
