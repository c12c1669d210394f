/*
 * Serves the script-visible mixer statics by forwarding each call to the player found for the
 * current core, or to that player's sound mix. The player is looked up again on each call and
 * nothing is cached here, so the getters can fall back to a default when it is absent. Writes to
 * the transform and the buffer time pass a stage owner check, while the spectrum and stopAll are
 * judged by the sounds' own contexts.
 */
#include "api/media/SoundMixerClass.h"

#include <string>

#include "api/media/SoundAccess.h"
#include "api/media/SoundTransformObject.h"
#include "avm1/actions/ActionList.h"
#include "media/sound/SoundAnalysis.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSounds.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::SoundPlaybackMode;
using coreplayer::PlayerErrorId::NegativeParameter;
using coreplayer::PlayerErrorId::SecuritySandboxViolation;
using coreplayer::PlayerErrorId::StageOwnerAccessDenied;

namespace {

// Compared inclusively: a player at 23 accepts "ambient", while one at 22 gets the same
// ArgumentError as for an unknown name.
constexpr int32_t kAmbientFromApiVersion = 23;

// The names must match the literals set_audioPlaybackMode compares against, or a mode read back
// could not be set again. A value outside the three cases yields nullptr, which
// get_audioPlaybackMode passes on to script as null.
const char* playbackModeName(SoundPlaybackMode mode) {
    switch (mode) {
        case SoundPlaybackMode::kMedia:
            return "media";
        case SoundPlaybackMode::kVoice:
            return "voice";
        case SoundPlaybackMode::kAmbient:
            return "ambient";
    }
    return nullptr;
}

}  // namespace

SoundMixerClass::SoundMixerClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SoundMixerObject>) {
    createVanillaPrototype();
}

coreplayer::CorePlayer* SoundMixerClass::player() {
    return soundPlayerOf(core());
}

// Returns normally only when the caller may reach the player's root security context and throws
// otherwise, so a setter must call it before its write.
void SoundMixerClass::checkStageOwnerAccess() {
    coreplayer::CorePlayer* owner = player();
    const coreplayer::SecurityContext* caller = soundCallerContext(core());
    const coreplayer::SecurityContext* stageOwner = owner ? owner->getRootSecurityContext() : nullptr;
    if (soundContextMayAccess(caller, stageOwner)) return;
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    playerToplevel->throwSecurityError(StageOwnerAccessDenied,
                                       core()->newStringUTF8FromCString(caller->url.c_str()),
                                       core()->newStringUTF8FromCString(stageOwner->url.c_str()));
}

void SoundMixerClass::stopAll() {
    coreplayer::CorePlayer* owner = player();
    if (!owner || !owner->soundMix()) return;
    // The access predicate travels with the caller's context, so which channels stop is decided
    // inside the mix and not here.
    owner->soundMix()->stopChannelsFor(&owner->soundHost(), soundCallerContext(core()),
                                       &soundContextMayAccess);
}

// Works on a snapshot: the owners recorded in the capture are checked first, then the values
// computed from that same capture replace the array's contents. A stretchFactor of 0 is accepted,
// and a bad argument throws even when nothing has been mixed.
void SoundMixerClass::computeSpectrum(ScriptObject* outputArray, bool fftMode, int32_t stretchFactor) {
    if (!outputArray) toplevel()->throwNullArgumentError("sound");
    if (stretchFactor < 0)
        toplevel()->throwRangeError(NegativeParameter, core()->newStringLatin1("stretchFactor"),
                                    core()->intToString(stretchFactor));
    coreplayer::CorePlayer* owner = player();
    coreplayer::SoundMix* mix = owner ? owner->soundMix() : nullptr;
    coreplayer::SoundSpectrumCapture capture;
    if (!mix || !mix->copySpectrum(capture)) return;
    const coreplayer::SecurityContext* caller = soundCallerContext(core());
    // One unreachable owner refuses the whole spectrum, because the mixed buffer holds all its
    // sounds together. The loop has to finish before the array is resized, or a refused call would
    // already have altered it.
    for (uint32_t i = 0; i < capture.ownerCount; ++i) {
        const auto* other = static_cast<const coreplayer::SecurityContext*>(capture.owners[i]);
        if (soundContextMayAccess(caller, other)) continue;
        static_cast<coreplayer::PlayerToplevel*>(toplevel())
            ->throwSecurityError(SecuritySandboxViolation,
                                 core()->newStringLatin1("SoundMixer.computeSpectrum"),
                                 core()->newStringUTF8FromCString(caller->url.c_str()),
                                 core()->newStringUTF8FromCString(other->url.c_str()));
    }
    const coreplayer::SoundSpectrumValues values =
        coreplayer::computeSoundSpectrum(capture, fftMode, stretchFactor);
    auto* bytes = static_cast<ByteArrayObject*>(outputArray);
    // The length is set to exactly the result's size, so a longer earlier content is cut off; 512
    // values, for example, take 2048 bytes.
    bytes->set_length(uint32_t(values.size() * sizeof(float)));
    bytes->set_position(0);
    for (const float value : values) bytes->writeFloat(value);
    // Writing leaves the position behind the last value, so it is rewound to let the script read
    // from the first one straight away.
    bytes->set_position(0);
}

int32_t SoundMixerClass::get_bufferTime() {
    coreplayer::CorePlayer* owner = player();
    return owner ? owner->soundBufferTime : 0;
}

// The range check comes first, so -1 is a RangeError even for a caller without access; 0 is valid.
void SoundMixerClass::set_bufferTime(int32_t bufferTime) {
    if (bufferTime < 0)
        toplevel()->throwRangeError(NegativeParameter, core()->newStringLatin1("bufferTime"),
                                    core()->intToString(bufferTime));
    checkStageOwnerAccess();
    if (coreplayer::CorePlayer* owner = player()) owner->soundBufferTime = bufferTime;
}

// Builds a new object from the player's values on each read, so editing the result changes nothing
// until it is assigned back.
SoundTransformObject* SoundMixerClass::get_soundTransform() {
    coreplayer::CorePlayer* owner = player();
    return SoundTransformObject::create(toplevel(),
                                        owner ? owner->globalSoundXform() : coreplayer::SoundXform{});
}

void SoundMixerClass::set_soundTransform(SoundTransformObject* sndTransform) {
    if (!sndTransform) toplevel()->throwNullArgumentError("sndTransform");
    checkStageOwnerAccess();
    // toSoundXform returns a value, so later edits to the script's object do not reach the player.
    if (coreplayer::CorePlayer* owner = player()) owner->setGlobalSoundXform(sndTransform->toSoundXform());
}

bool SoundMixerClass::areSoundsInaccessible() {
    coreplayer::CorePlayer* owner = player();
    coreplayer::SoundMix* mix = owner ? owner->soundMix() : nullptr;
    return mix && mix->hasInaccessibleChannel(soundCallerContext(core()), &soundContextMayAccess);
}

String* SoundMixerClass::get_audioPlaybackMode() {
    coreplayer::CorePlayer* owner = player();
    coreplayer::SoundMix* mix = owner ? owner->soundMix() : nullptr;
    const char* name = playbackModeName(mix ? mix->playbackMode() : SoundPlaybackMode::kMedia);
    return name ? core()->internStringLatin1(name) : nullptr;
}

// The name is settled before the mix is consulted, so a bad one throws even when there is no mix.
// Without a player "ambient" is refused, as there is no apiVersion to test, while "media" and
// "voice" are accepted and then have nothing to act on.
void SoundMixerClass::set_audioPlaybackMode(String* value) {
    if (!value) toplevel()->throwNullArgumentError("audioPlaybackMode");
    coreplayer::CorePlayer* owner = player();
    // Needs no initial value, because the final else throws and the code after the chain runs only
    // with a mode assigned.
    SoundPlaybackMode mode;
    if (value->equalsLatin1("media"))
        mode = SoundPlaybackMode::kMedia;
    else if (value->equalsLatin1("voice"))
        mode = SoundPlaybackMode::kVoice;
    else if (value->equalsLatin1("ambient") && owner && owner->apiVersion >= kAmbientFromApiVersion)
        mode = SoundPlaybackMode::kAmbient;
    else
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    if (owner && owner->soundMix()) owner->soundMix()->setPlaybackMode(mode);
}

bool SoundMixerClass::get_useSpeakerphoneForVoice() {
    coreplayer::CorePlayer* owner = player();
    return owner && owner->soundMix() && owner->soundMix()->useSpeakerphoneForVoice();
}

void SoundMixerClass::set_useSpeakerphoneForVoice(bool value) {
    coreplayer::CorePlayer* owner = player();
    if (owner && owner->soundMix()) owner->soundMix()->setUseSpeakerphoneForVoice(value);
}

}  // namespace Quenvar
