/*
 * Forwards the script Microphone's properties to the native microphone. The object keeps no device
 * pointer: each access goes from the player through the bound legacy object to the microphone
 * instance, and from there to its device. When a link is missing, getters answer zero, false, null
 * or a default, and setters do nothing. Device settings go to the MicrophoneDevice, while the
 * sound transform, the sample listener, loopback and permission requests involve the instance.
 */
#include "api/media/MicrophoneObject.h"

#include <string>

#include "api/media/SoundAccess.h"
#include "api/media/SoundTransformObject.h"
#include "avm1/core/ScriptObject.h"
#include "media/microphone/MicrophoneInstance.h"
#include "media/sound/MicrophoneDevice.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

MicrophoneObject::MicrophoneObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

MicrophoneObject::~MicrophoneObject() {
    m_legacy = nullptr;
    m_sampleBuffer = nullptr;
}

// Both counted references must be reported here, or the collector would not learn from this object
// that they are in use.
bool MicrophoneObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_legacy);
    gc->traceObjectPointer(m_sampleBuffer);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

coreplayer::CorePlayer* MicrophoneObject::player() {
    return soundPlayerOf(core());
}

void MicrophoneObject::checkSupported() {
    coreplayer::CorePlayer* owner = player();
    // A missing player counts as unsupported and throws as well.
    if (!owner || !owner->microphones().isSupported())
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailableNow);
}

void MicrophoneObject::bindLegacyObject(avm1::ScriptObject* object) {
    m_legacy = object;
}

ByteArrayObject* MicrophoneObject::getSampleBuffer() {
    // Made on first use and then kept, so later calls return the same buffer.
    if (!m_sampleBuffer) m_sampleBuffer = ByteArrayObject::create(toplevel());
    return m_sampleBuffer;
}

coreplayer::MicrophoneInstance* MicrophoneObject::instance() {
    coreplayer::CorePlayer* owner = player();
    // The legacy object is the search key, so this is null until bindLegacyObject has run. The
    // result is looked up afresh on each call and should not be stored, since a later lookup may
    // find nothing.
    return owner && m_legacy ? owner->microphones().findMicrophone(m_legacy.get()) : nullptr;
}

coreplayer::MicrophoneDevice* MicrophoneObject::device() {
    coreplayer::MicrophoneInstance* found = instance();
    return found ? found->device() : nullptr;
}

void MicrophoneObject::listenerChanged(String* type) {
    // Compares pointers, not text, which works because equal interned strings are one object; the
    // caller must therefore pass an interned type.
    if (type != core()->internStringLatin1("sampleData")) return;
    // The flag is worked out again from the listeners now present, so the same path serves both
    // adding and removing one. Removing one of two "sampleData" listeners leaves it on.
    if (coreplayer::MicrophoneInstance* found = instance())
        found->setSampleDataListener(hasListenersFor(type, false));
}

double MicrophoneObject::get_activityLevel() {
    coreplayer::MicrophoneDevice* mic = device();
    // Zero is also the answer without a device, so script cannot tell a silent microphone from a
    // missing one by this value.
    return mic ? double(mic->activityLevel()) : 0;
}

double MicrophoneObject::get_gain() {
    coreplayer::MicrophoneDevice* mic = device();
    return mic ? mic->gain() : 0;
}

void MicrophoneObject::set_gain(double gain) {
    // Without a device the value is dropped, not remembered for later; the other device setters
    // behave the same way.
    if (coreplayer::MicrophoneDevice* mic = device()) mic->setGain(gain);
}

int32_t MicrophoneObject::get_rate() {
    coreplayer::MicrophoneDevice* mic = device();
    return mic ? mic->rate() : 0;
}

void MicrophoneObject::set_rate(int32_t rate) {
    if (coreplayer::MicrophoneDevice* mic = device()) mic->setRate(rate);
}

String* MicrophoneObject::get_codec() {
    coreplayer::MicrophoneDevice* mic = device();
    // Null, not an empty string, when there is no device.
    return mic ? core()->newStringUTF8FromCString(mic->codec().c_str()) : nullptr;
}

void MicrophoneObject::set_codec(String* codec) {
    // Tested before the device lookup, so a null codec throws even when no microphone is present.
    if (!codec) toplevel()->throwNullArgumentError("codecString");
    coreplayer::MicrophoneDevice* mic = device();
    // Zero from setCodec means the codec was accepted. Any other result is reported to script as
    // an "error" event, not as an exception.
    if (!mic || mic->setCodec(utf8Copy(codec)) == 0) return;
    dispatchErrorEvent(core()->internStringLatin1("error"), false, false,
                       core()->internStringLatin1("The codec string was unknown."), 0);
}

int32_t MicrophoneObject::get_framesPerPacket() {
    coreplayer::MicrophoneDevice* mic = device();
    return mic ? mic->framesPerPacket() : 0;
}

void MicrophoneObject::set_framesPerPacket(int32_t frames) {
    if (coreplayer::MicrophoneDevice* mic = device()) mic->setFramesPerPacket(frames);
}

int32_t MicrophoneObject::get_encodeQuality() {
    coreplayer::MicrophoneDevice* mic = device();
    return mic ? mic->encodeQuality() : 0;
}

void MicrophoneObject::set_encodeQuality(int32_t quality) {
    if (coreplayer::MicrophoneDevice* mic = device()) mic->setEncodeQuality(quality);
}

int32_t MicrophoneObject::get_noiseSuppressionLevel() {
    coreplayer::MicrophoneDevice* mic = device();
    return mic ? mic->noiseSuppressionLevel() : 0;
}

void MicrophoneObject::set_noiseSuppressionLevel(int32_t level) {
    if (coreplayer::MicrophoneDevice* mic = device()) mic->setNoiseSuppressionLevel(level);
}

bool MicrophoneObject::get_enableVAD() {
    coreplayer::MicrophoneDevice* mic = device();
    // The device keeps this setting as a number, and only 1 reads as true; the setter writes 1 or
    // 0.
    return mic && mic->enableVAD() == 1;
}

void MicrophoneObject::set_enableVAD(bool enable) {
    if (coreplayer::MicrophoneDevice* mic = device()) mic->setEnableVAD(enable ? 1 : 0);
}

void MicrophoneObject::setSilenceLevel(double silenceLevel, int32_t timeout) {
    // The device takes the timeout first and the level second, the reverse of the script method's
    // order.
    if (coreplayer::MicrophoneDevice* mic = device()) mic->setSilenceLevel(timeout, silenceLevel);
}

void MicrophoneObject::setUseEchoSuppression(bool useEchoSuppression) {
    if (coreplayer::MicrophoneDevice* mic = device()) mic->setUseEchoSuppression(useEchoSuppression, true);
}

double MicrophoneObject::get_silenceLevel() {
    coreplayer::MicrophoneDevice* mic = device();
    return mic ? mic->silenceLevel() : 0;
}

int32_t MicrophoneObject::get_silenceTimeout() {
    coreplayer::MicrophoneDevice* mic = device();
    return mic ? mic->silenceTimeout() : 0;
}

bool MicrophoneObject::get_useEchoSuppression() {
    coreplayer::MicrophoneDevice* mic = device();
    return mic && mic->useEchoSuppression();
}

// The calling movie's one slot; without a calling movie the player's root movie.
void MicrophoneObject::setLoopBack(bool state) {
    coreplayer::CorePlayer* owner = player();
    coreplayer::MicrophoneInstance* found = instance();
    // Needs both a player and an instance; otherwise the loopback state is left unchanged.
    if (!owner || !found) return;
    // The cast gives null when there is no calling context or it is not a player's one, which
    // leads to the root movie below.
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    const void* movie = code ? static_cast<const void*>(code->movie()) : nullptr;
    if (!movie) movie = owner->rootMovie;
    owner->microphones().setLoopBack(movie, found, state);
}

SoundTransformObject* MicrophoneObject::get_soundTransform() {
    coreplayer::MicrophoneInstance* found = instance();
    // Without an instance script still gets a transform object, built from a default SoundXform,
    // so reading a field of the result does not fail on null.
    return SoundTransformObject::create(toplevel(),
                                        found ? found->soundTransform() : coreplayer::SoundXform{});
}

void MicrophoneObject::set_soundTransform(ScriptObject* sndTransform) {
    // Must come before the conversion below, which calls a method on the argument.
    if (!sndTransform) toplevel()->throwNullArgumentError("sndTransform");
    if (coreplayer::MicrophoneInstance* found = instance())
        found->setSoundTransform(static_cast<SoundTransformObject*>(sndTransform)->toSoundXform());
}

int32_t MicrophoneObject::get_index() {
    coreplayer::MicrophoneDevice* mic = device();
    // Index 0 can mean the device numbered 0 or no device at all; get_name tells them apart by
    // returning null for the latter.
    return mic ? mic->index() : 0;
}

String* MicrophoneObject::get_name() {
    coreplayer::MicrophoneDevice* mic = device();
    coreplayer::CorePlayer* owner = player();
    if (!mic || !owner) return nullptr;
    // The device knows only its index here; the text comes from the player's microphone list.
    return core()->newStringUTF8FromCString(owner->microphones().nameOf(mic->index()).c_str());
}

void MicrophoneObject::requestPermission() {
    // Without an instance the request is dropped silently, and nothing is reported to script from
    // here.
    if (coreplayer::MicrophoneInstance* found = instance()) found->requestPermission();
}

}  // namespace Quenvar
