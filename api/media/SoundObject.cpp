#include "api/media/SoundObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/media/SoundAccess.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/net/URLRequestObject.h"
#include "avm1/actions/ActionList.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerSounds.h"
#include "player/PlayerToplevel.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::PlayerErrorId::CallsOutOfSequence;
using coreplayer::PlayerErrorId::DigestNotSupported;
using coreplayer::PlayerErrorId::InvalidSound;
using coreplayer::PlayerErrorId::StreamNotOpen;

SoundObject::SoundObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {
    m_record.sampleCount = coreplayer::kUnknownSampleCount;
    m_record.dataMayMove = 1;
}

void SoundObject::throwNotBuilt(const char* name) {
    toplevel()->throwError(ErrorId::MethodNotImplemented, core()->newStringLatin1(name));
}

void SoundObject::_load(ScriptObject* request, bool /*checkPolicyFile*/, double /*bufferTime*/) {
    if (hasData()) toplevel()->throwIllegalOperationError(CallsOutOfSequence);
    if (!m_creatorContext) m_creatorContext = soundCallerContext(core());
    if (request) {
        if (static_cast<URLRequestObject*>(request)->get_digest())
            toplevel()->throwIOError(DigestNotSupported);
        throwNotBuilt("Sound.load");
    }
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SCharacter* character =
        playerToplevel ? playerToplevel->findCharacterForClass(vtable()->traits(),
                                                               int32_t(coreplayer::CharacterType::Sound))
                       : nullptr;
    coreplayer::PlayedSound copy;
    if (!character || !coreplayer::readSoundCharacter(*character, copy)) return;
    m_bytes = std::move(copy.bytes);
    m_record = copy.record;
    m_record.data = m_bytes.data();
    m_record.complete = 1;
    m_record.buffering = 0;
    m_embedded = true;
    m_bytesLoaded = m_bytesTotal = m_record.dataLength;
    m_ownerContext = character->movie ? character->movie->securityContext : nullptr;
}

void SoundObject::loadCompressedDataFromByteArray(ScriptObject* /*bytes*/, uint32_t /*bytesLength*/) {
    throwNotBuilt("Sound.loadCompressedDataFromByteArray");
}

void SoundObject::loadPCMFromByteArray(ScriptObject* /*bytes*/, uint32_t /*samples*/, String* /*format*/,
                                       bool /*stereo*/, double /*sampleRate*/) {
    throwNotBuilt("Sound.loadPCMFromByteArray");
}

double SoundObject::extract(ScriptObject* /*target*/, double /*length*/, double /*startPosition*/) {
    throwNotBuilt("Sound.extract");
}

// Only loaded sounds have a URL.
String* SoundObject::get_url() {
    return nullptr;
}

bool SoundObject::get_isURLInaccessible() {
    const coreplayer::SecurityContext* caller = soundCallerContext(core());
    if (!caller || !m_ownerContext) return true;
    return !soundContextMayAccess(caller, m_ownerContext);
}

SoundChannelObject* SoundObject::play(double startTime, int32_t loops, SoundTransformObject* sndTransform) {
    if (!hasData()) toplevel()->throwArgumentError(InvalidSound);
    auto* channel = static_cast<SoundChannelObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_media_SoundChannel::classIndex, {}));
    if (!channel->play(this, loops, startTime)) return nullptr;
    if (sndTransform) channel->set_soundTransform(sndTransform);
    return channel;
}

double SoundObject::get_length() {
    if (m_record.sampleCount == coreplayer::kUnknownSampleCount) return 0;
    return double(uint64_t(m_record.sampleCount) << coreplayer::soundRateShift(m_record.format)) / 44.1;
}

// Embedded data carries no tags: the object is empty.
ScriptObject* SoundObject::get_id3() {
    ScriptObject* info =
        constructBlockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_media_ID3Info::classIndex, {});
    return info;
}

void SoundObject::close() {
    toplevel()->throwIOError(StreamNotOpen);
}

SoundClass::SoundClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<SoundObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
