#include "api/media/SoundChannelObject.h"

#include <cmath>

#include "api/media/SoundAccess.h"
#include "api/media/SoundObject.h"
#include "api/media/SoundTransformObject.h"
#include "avm1/actions/ActionList.h"
#include "player/CorePlayer.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerSounds.h"
#include "player/ScriptPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Holds the mixer's lock, when the channel is listed, for reads of what the mix writes.
class ChannelLock {
public:
    explicit ChannelLock(coreplayer::CSoundChannel* channel)
        : m_mix(channel && channel->isListed() ? channel->mixer : nullptr) {
        if (m_mix) m_mix->soundLock().lock();
    }
    ~ChannelLock() {
        if (m_mix) m_mix->soundLock().unlock();
    }
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;

private:
    coreplayer::SoundMix* m_mix;
};

int32_t effectiveVersion(AvmCore* core, coreplayer::CorePlayer& player) {
    if (const coreplayer::SecurityContext* caller = soundCallerContext(core); caller && caller->swfVersion)
        return caller->swfVersion;
    return player.rootMovie ? player.rootMovie->swfVersion : 10;
}

}  // namespace

// ----- ScriptSoundChannel

ScriptSoundChannel::ScriptSoundChannel(Zunder::GC* gc, coreplayer::SoundChannelHost* host, SoundObject& sound,
                                       SoundChannelObject* owner)
    : CSoundChannel(host, &sound.record()), GCRoot(gc, &m_owner, sizeof(m_owner), true), m_owner(owner) {
    isScriptSound = true;
    wantsCompletion = true;
    creatorContext = sound.creatorContext();
    ownerContext = sound.ownerContext();
}

ScriptSoundChannel::~ScriptSoundChannel() = default;

void ScriptSoundChannel::completed() {
    SoundChannelObject* owner = m_owner;
    if (!owner) return;
    owner->soundEnded();
    m_owner = nullptr;
}

void ScriptSoundChannel::leftMixer() {
    m_owner = nullptr;
}

// ----- SoundChannelObject

SoundChannelObject::~SoundChannelObject() {
    dropChannel();
}

bool SoundChannelObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_sound);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

bool SoundChannelObject::play(SoundObject* sound, int32_t loops, double startTime) {
    coreplayer::CorePlayer* player = soundPlayerOf(core());
    coreplayer::SoundMix* mix = player ? player->soundMix() : nullptr;
    if (!mix) return false;
    auto* channel = new ScriptSoundChannel(core()->gc, &player->soundHost(), *sound, this);
    channel->loopsLeft = loops;
    channel->inPoint = saturatingUint32(startTime * 44.1);
    m_sound = sound;
    m_channel = channel;
    if (mix->addChannel(channel, effectiveVersion(core(), *player))) return true;
    dropChannel();
    m_sound = nullptr;
    return false;
}

void SoundChannelObject::soundEnded() {
    if (m_channel) m_position = m_channel->positionMs();
    dropChannel();
    dispatchPlainEvent(core()->internStringLatin1("soundComplete"));
}

void SoundChannelObject::dropChannel() {
    ScriptSoundChannel* channel = m_channel;
    if (!channel) return;
    m_channel = nullptr;
    channel->stop();
    channel->detach();
    channel->release();
}

double SoundChannelObject::get_position() {
    if (!isLive()) return m_position;
    ChannelLock lock(m_channel);
    m_position = m_channel->positionMs();
    return m_position;
}

SoundTransformObject* SoundChannelObject::get_soundTransform() {
    if (isLive()) {
        ChannelLock lock(m_channel);
        if (m_channel->ownXform) m_stored = *m_channel->ownXform;
    }
    return SoundTransformObject::create(toplevel(), m_stored);
}

void SoundChannelObject::set_soundTransform(SoundTransformObject* value) {
    if (!value) toplevel()->throwNullArgumentError("soundChannel");
    m_stored = value->toSoundXform();
    if (m_channel) m_channel->setTransform(m_stored);
}

// The purge counts the frames mixed and not yet heard into the position.
void SoundChannelObject::stop() {
    if (m_channel) {
        m_channel->stop();
        m_position = m_channel->positionMs();
    }
    dropChannel();
    m_sound = nullptr;
}

// The peak-to-peak swing of the channel's last mixed buffer, from the first buffer
// after the first read on.
double SoundChannelObject::peak(bool left) {
    if (!isLive()) return 0;
    ChannelLock lock(m_channel);
    m_channel->peaksOn = true;
    return (left ? m_channel->leftPeak : m_channel->rightPeak) / 65536.0;
}

SoundChannelClass::SoundChannelClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SoundChannelObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
