#include "api/media/SoundChannelObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "api/media/SoundAccess.h"
#include "api/media/SoundObject.h"
#include "api/media/SoundTransformObject.h"
#include "avm1/actions/ActionList.h"
#include "display/swf/ScriptPlayer.h"
#include "media/sound/SoundDecoders.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSounds.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/ScriptThrow.h"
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

}  // namespace

// ----- ScriptSoundChannel

ScriptSoundChannel::ScriptSoundChannel(Zunder::GC* gc, coreplayer::SoundChannelHost* host, SoundObject& sound,
                                       SoundChannelObject* owner)
    : CSoundChannel(host, &sound.record()), GCRoot(gc, &m_owner, sizeof(m_owner)), m_owner(owner) {
    isScriptSound = true;
    wantsCompletion = true;
    creatorContext = sound.creatorContext();
    ownerContext = sound.ownerContext();
}

ScriptSoundChannel::~ScriptSoundChannel() = default;

void ScriptSoundChannel::completed() {
    SoundChannelObject* owner = m_owner.get();
    if (!owner) return;
    owner->soundEnded();
    m_owner = nullptr;
}

void ScriptSoundChannel::detach() {
    m_owner = nullptr;
}

void ScriptSoundChannel::leftMixer() {
    m_owner = nullptr;
}

void ScriptSoundChannel::frameTick() {
    if (m_owner) m_owner->requestSampleData();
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
    channel->wantsFrameTicks = sound->isDynamic();
    channel->pendingStart = sound->fromNetwork();
    channel->loopsLeft = loops;
    channel->inPoint = saturatingUint32(startTime * 44.1);
    m_sound = sound;
    m_channel = channel;
    if (mix->addChannel(channel, soundCallerVersion(core()))) {
        if (sound->isDynamic()) requestSampleData();
        return true;
    }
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

bool SoundChannelObject::hasRoomForLargestBatch(const coreplayer::SampleDataSoundDecoder& decoder) const {
    return decoder.framesAvailable() < m_ringLength - m_largestBatch;
}

void SoundChannelObject::endDynamicSound(coreplayer::SampleDataSoundDecoder& decoder) {
    m_dynamicEnded = true;
    decoder.signalEnd();
}

void SoundChannelObject::requestSampleData() {
    SoundObject* sound = m_sound;
    ScriptSoundChannel* channel = m_channel;
    coreplayer::CorePlayer* player = soundPlayerOf(core());
    coreplayer::SoundMix* mix = player ? player->soundMix() : nullptr;
    if (!sound || !sound->isDynamic() || !isLive() || m_dynamicEnded || !mix) return;
    coreplayer::SampleDataSoundDecoder* decoder;
    {
        ChannelLock lock(channel);
        decoder = dynamic_cast<coreplayer::SampleDataSoundDecoder*>(channel->decoder.get());
    }
    if (!decoder) return;
    const uint32_t bufferedFrames = mix->bufferCount() * mix->samplesPerBuffer();
    // A listener may stop the play: the reference keeps the decoder until the loop ends.
    channel->addRef();
    ExceptionFrame frame(core());
    try {
        while (!m_dynamicEnded && hasRoomForLargestBatch(*decoder) && m_channel == channel &&
               takeBatch(*sound, *decoder, bufferedFrames)) {
        }
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        reportUncaughtError(core()->currentException);
    }
    channel->release();
}

bool SoundChannelObject::takeBatch(SoundObject& sound, coreplayer::SampleDataSoundDecoder& decoder,
                                   uint32_t bufferedFrames) {
    ByteArrayObject* bytesObject = sound.sampleDataBytes();
    ByteArray& bytes = bytesObject->byteArray();
    bytes.setPosition(0);
    sound.dispatchSampleDataEvent(core()->internStringLatin1("sampleData"), false, false,
                                  double(decoder.position()), bytesObject);
    if (!m_channel || m_sound != &sound) return false;
    const uint32_t batch = bytes.position();
    if (batch % 8 != 0 || batch > bytes.length() || bytes.length() > kMostSampleDataBytes) {
        endDynamicSound(decoder);
        toplevel()->throwRangeError(ErrorId::InvalidParam);
    }
    if (batch == 0) {
        endDynamicSound(decoder);
        return false;
    }
    const int32_t frames = int32_t(batch / 8);
    m_largestBatch = std::max(m_largestBatch, frames);
    const double beyond = std::max(m_largestBatch - 2048, 0);
    const int64_t target = std::lrint(std::pow(beyond, 1.1727)) + 2 * int64_t(m_largestBatch);
    const int64_t candidate = std::max<int64_t>(target, bufferedFrames);
    const int32_t length =
        candidate < 1
            ? 0
            : int32_t(std::min<int64_t>(candidate, coreplayer::SampleDataSoundDecoder::kRingFrames));
    if (!m_ringLengthSet || length > m_ringLength) {
        m_ringLengthSet = true;
        m_ringLength = length;
        decoder.setRingLength(length);
    }
    bytes.setPosition(0);
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (int16_t& sample : samples)
        sample = int16_t(std::clamp(std::lrint(double(bytes.readFloat()) * 32768), -32768L, 32767L));
    decoder.write(samples.data(), frames);
    sound.dynamicBatchArrived();
    if (batch < kFullSampleDataBytes) {
        endDynamicSound(decoder);
        return false;
    }
    return true;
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
