#pragma once
// The native half of a Microphone: the script face of one of the player's microphone
// instances (media/microphone/MicrophoneInstance.h), which it finds again through the
// legacy Microphone object it holds. Its settings go to the instance's device; a
// Microphone a script built itself, or one whose instance went (unavailable after the
// enhanced microphone was switched), has no device: its setters do nothing and its
// getters answer neutral values.
//
// - A codec the device does not know leaves it unchanged and dispatches "error" with
//   "The codec string was unknown."; a null codec or transform is TypeError 2007.
// - Adding the first "sampleData" listener starts the delivery of raw samples (and the
//   capture), removing the last one stops it.
// - `setLoopBack` gives the calling movie's loopback slot to this microphone (or clears
//   it), so that its sound plays back through that movie.
// - The permission service answers "granted" on this device, so the members that ask it
//   first never fail.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace avm1 {
class ScriptObject;
}

namespace coreplayer {
class CorePlayer;
class MicrophoneDevice;
class MicrophoneInstance;
}  // namespace coreplayer

namespace Quenvar {

class ByteArrayObject;
class SoundTransformObject;

class MicrophoneObject : public EventDispatcherObject {
public:
    MicrophoneObject(VTable* vtable, ScriptObject* delegate);
    ~MicrophoneObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // IllegalOperationError 2014 when the device has no microphone.
    void checkSupported();
    void bindLegacyObject(avm1::ScriptObject* object);
    avm1::ScriptObject* legacyObject() const { return m_legacy.get(); }
    // The buffer of the "sampleData" events, made on first request.
    ByteArrayObject* getSampleBuffer();
    coreplayer::MicrophoneInstance* instance();
    coreplayer::MicrophoneDevice* device();

    // ----- natives
    double get_activityLevel();
    double get_gain();
    void set_gain(double gain);
    int32_t get_rate();
    void set_rate(int32_t rate);
    String* get_codec();
    void set_codec(String* codec);
    int32_t get_framesPerPacket();
    void set_framesPerPacket(int32_t frames);
    int32_t get_encodeQuality();
    void set_encodeQuality(int32_t quality);
    int32_t get_noiseSuppressionLevel();
    void set_noiseSuppressionLevel(int32_t level);
    bool get_enableVAD();
    void set_enableVAD(bool enable);
    void setSilenceLevel(double silenceLevel, int32_t timeout);
    void setUseEchoSuppression(bool useEchoSuppression);
    double get_silenceLevel();
    int32_t get_silenceTimeout();
    bool get_useEchoSuppression();
    void setLoopBack(bool state);
    SoundTransformObject* get_soundTransform();
    // The VM coerces the argument to a SoundTransform (or null).
    void set_soundTransform(ScriptObject* sndTransform);
    int32_t get_index();
    String* get_name();
    bool get_muted() { return false; }
    ScriptObject* get_enhancedOptions() { return nullptr; }
    void set_enhancedOptions(ScriptObject*) {}
    void requestPermission();

protected:
    void listenerChanged(String* type) override;

private:
    coreplayer::CorePlayer* player();

    Zunder::RCMember<avm1::ScriptObject> m_legacy;
    Zunder::RCMember<ByteArrayObject> m_sampleBuffer;
    // gcTrace names m_legacy and m_sampleBuffer.
};

}  // namespace Quenvar
