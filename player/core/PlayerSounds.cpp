/*
 * Links a player's timelines, buttons and sound characters to the mix that plays them. A start
 * copies the character's bytes into a PlayedSound the first time, wraps its record in a channel
 * and hands that to the mix. The PlayerSoundHost marks which channels belong to this player, so
 * stopping, pausing and the per-frame pass pick them out by it. Until setSoundMix supplies a mix,
 * starts do nothing. updateSounds carries out the frame work: pending starts, streams, transforms,
 * ticks and completions.
 */
#include "player/core/PlayerSounds.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/vmpi/VMPI.h"

#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/StreamSoundChannel.h"

namespace coreplayer {

bool readSoundCharacter(const SCharacter& sound, PlayedSound& into) {
    const SharedDataBuffer* buffer = sound.movie ? sound.movie->parser.buffer : nullptr;
    if (!buffer || !buffer->data || sound.dataPos < 0 || sound.dataPos >= buffer->length) return false;
    // A tag that claims more than the buffer holds is cut to what is there: position 90 and length
    // 50 in a buffer of 100 bytes give 10 bytes. The sum is done in 64 bits so that it cannot
    // wrap.
    const uint32_t length =
        uint32_t(std::min<int64_t>(sound.dataLength, int64_t(buffer->length) - sound.dataPos));
    into.bytes.assign(buffer->data + sound.dataPos, buffer->data + sound.dataPos + length);
    SoundRecord& record = into.record;
    record.format = sound.soundFormat;
    record.dataOwner = sound.movie;
    // The record points into the copy beside it, so `bytes` must not be resized or reassigned
    // while the record is in use.
    record.data = into.bytes.data();
    record.dataLength = length;
    record.sampleCount = sound.sampleCount;
    record.seekSamples = sound.mp3SeekSamples;
    return true;
}

namespace {

// The record of a sound character, made on its first start from the bytes of its tag.
PlayedSound* playedSoundOf(SCharacter& sound) {
    if (sound.playedSound) return sound.playedSound;
    auto* played = new PlayedSound;
    // A failed read leaves nothing on the character, so its next start tries again.
    if (!readSoundCharacter(sound, *played)) {
        delete played;
        return nullptr;
    }
    sound.playedSound = played;
    return played;
}

}  // namespace

void CorePlayer::stopAllSounds() {
    if (m_soundMix && m_soundHost) m_soundMix->stopChannelsOfHost(m_soundHost);
}

void CorePlayer::setSoundMix(SoundMix* mix) {
    // The channels must be stopped while m_soundMix still names the old mix; after the assignment
    // it could no longer be reached from here.
    stopAllSounds();
    m_soundMix = mix;
    // Makes the host now, because playSoundCharacter passes m_soundHost on without checking it.
    soundHost();
}

PlayerSoundHost& CorePlayer::soundHost() {
    if (!m_soundHost) m_soundHost = new PlayerSoundHost;
    return *m_soundHost;
}

SoundXform CorePlayer::globalSoundXform() {
    return soundHost().global;
}

void CorePlayer::setGlobalSoundXform(const SoundXform& xform) {
    PlayerSoundHost& host = soundHost();
    // Without a mix there is no lock to take, and the value is stored directly.
    if (!m_soundMix) {
        host.global = xform;
        return;
    }
    Zunder::CriticalSectionLocker lock(&m_soundMix->soundLock());
    host.global = xform;
}

void CorePlayer::startSound(ScriptThread* thread, SCharacter* sound, const SoundInfo& info) {
    if (!thread || !thread->movie) return;
    playSoundCharacter(sound, info, thread->movie->swfVersion, nullptr, thread);
}

SoundXform CorePlayer::timelineSoundXform(const ScriptThread& timeline) const {
    const SObject* object = timeline.rootObject;
    // A timeline without a root object has no parents to climb, so its own stream's transform, or
    // a default one, is the whole answer.
    if (!object) return timeline.soundStream ? timeline.soundStream->transform : SoundXform{};
    const SObject* movieRoot =
        timeline.movie ? static_cast<const ScriptThread*>(timeline.movie)->rootObject : nullptr;
    SoundXform chain;
    // Climbs from the timeline's object towards the movie's root and stops before it, so the
    // root's own transform is left out. Objects that are not clips, or have no stream state, add
    // nothing to the chain.
    for (; object && object != movieRoot; object = object->parent) {
        const bool clip = isSpriteKind(object->characterType) ||
                          object->characterType == int32_t(CharacterType::MainMovieClip);
        const ScriptThread* own = object->timeline;
        if (clip && own && own->soundStream) chain = composeSoundXform(chain, own->soundStream->transform);
    }
    return chain;
}

void CorePlayer::timelineSoundsGo(ScriptThread* timeline) {
    if (!timeline) return;
    timeline->stopStreamSound();
    streamingTimelines.remove(timeline);
    if (!m_soundMix) return;
    // The channels pass to the nearest registered ancestor, or to none. The test against
    // `timeline` ends the climb if the parent links lead back to where it began.
    ScriptThread* replacement = timeline->parent;
    while (replacement && replacement != timeline && !replacement->registered)
        replacement = replacement->parent;
    m_soundMix->retargetTimeline(timeline, replacement == timeline ? nullptr : replacement);
}

// Every timeline a listed channel names is a live timeline of this player: a timeline
// that goes hands its channels on first (`timelineSoundsGo`).
void CorePlayer::refreshTimelineSoundXforms() {
    if (!m_soundMix || !m_soundHost) return;
    m_soundMix->forEachTimelineChannel(m_soundHost, [this](CSoundChannel& channel) {
        channel.timelineXform = timelineSoundXform(*static_cast<const ScriptThread*>(channel.timeline));
    });
}

ScriptThread* CorePlayer::findStreamSyncTimeline(FrameClock::StreamPosition& position) {
    if (!m_soundMix || !m_soundMix->isOutputOpen()) return nullptr;
    ScriptThreadListIterator walk(streamingTimelines);
    while (ScriptThread* timeline = walk.next()) {
        const SoundStreamState* stream = timeline->soundStream.get();
        // The first timeline with a listed channel and a known block size answers for the whole
        // player; the others are not compared with it.
        if (!stream || !stream->channel || !stream->channel->isListed() || stream->samplesPerFrame == 0)
            continue;
        position.streamFrame = stream->channel->streamPosition(uint32_t(Zunder::vmpiTickMillis()));
        position.timelineFrame = timeline->currentFrame;
        position.blockSampleCount = stream->samplesPerFrame;
        // Takes bits 2 and 3 of the format byte: 0x2E shifted right by two is 0x0B, and masking
        // with 3 gives 3.
        position.soundRateCode = (stream->streamFormat >> 2) & 3;
        return timeline;
    }
    return nullptr;
}

// DefineButtonSound: after the button id, four slots, each a sound id and, when the id
// is not 0, its SOUNDINFO.
void CorePlayer::startButtonSound(const SCharacter& button, uint32_t transition) {
    // Indexed by transition, giving the slot to play, with -1 for no sound. Transition 0 plays
    // slot 1, for example, and transition 2 plays slot 2.
    static constexpr int8_t kSlotOfTransition[] = {1, 0, 2, 3, -1, -1, 0, 1, 0};
    ScriptPlayer* movie = button.movie;
    if (!m_soundMix || transition >= std::size(kSlotOfTransition) || kSlotOfTransition[transition] < 0 ||
        !button.buttonSound.isSet() || !movie || !movie->parser.buffer || movie->soundsDisabled)
        return;
    SParser parser;
    parser.attachShared(movie->parser, button.buttonSound.pos,
                        button.buttonSound.pos + int32_t(button.buttonSound.length));
    SoundInfo info;
    uint16_t id = 0;
    // Slots vary in length, so the earlier ones have to be parsed to reach the wanted one. For
    // slot 2 the loop reads slots 0, 1 and 2, and `id` and `info` end up holding what was read
    // last.
    for (int slot = 0; slot <= kSlotOfTransition[transition]; ++slot) {
        id = parser.getWord();
        if (id != 0) parser.getSoundInfo(&info);
        if (parser.overrun) return;
    }
    SCharacter* sound = id ? movie->findCharacter(id) : nullptr;
    if (!sound || sound->type != CharacterType::Sound) return;
    const SoundXform xform = buttonSoundXform;
    playSoundCharacter(sound, info, movie->swfVersion, &xform, nullptr);
}

void CorePlayer::playSoundCharacter(SCharacter* sound, const SoundInfo& info, int32_t swfVersion,
                                    const SoundXform* own, ScriptThread* timeline) {
    if (!m_soundMix || !sound) return;
    PlayedSound* played = playedSoundOf(*sound);
    // An unsupported format is refused before a channel is made, though the character keeps its
    // record for later starts.
    if (!played || !isSupportedSoundFormat(played->record.format)) return;
    auto* channel = new CSoundChannel(m_soundHost, &played->record);
    if (own) channel->setTransform(*own);
    channel->soundCharacter = sound;
    channel->content = sound->movie;
    if (timeline) {
        channel->timeline = timeline;
        channel->ownerTimeline = timeline;
        // Set before the mix receives the channel, so that it need not wait for the next frame's
        // refresh to have its timeline's transform.
        channel->timelineXform = timelineSoundXform(*timeline);
    }
    channel->syncFlags = info.syncFlags;
    channel->inPoint = info.inPoint;
    // An out point of 0 stands for none and is replaced by the channel's own marker for that.
    channel->outPoint = info.outPoint ? info.outPoint : CSoundChannel::kNoOutPoint;
    channel->loopsLeft = info.loopCount;
    // A negative count is treated as an envelope without points.
    channel->envelope.pointCount = uint32_t(std::max(info.envelopePointCount, 0));
    for (uint32_t i = 0; i < channel->envelope.pointCount; ++i)
        channel->envelope.points[i] = {info.envelope[i].pos44, info.envelope[i].leftLevel,
                                       info.envelope[i].rightLevel};
    m_soundMix->addChannel(channel, swfVersion);
    // Gives up this method's own reference; the channel must not be used here afterwards.
    channel->release();
}

void CorePlayer::updateSounds() {
    if (!m_soundMix || !m_soundHost) return;
    // The pause state is stored before pending channels start, so the mix sees this frame's value
    // when it starts them.
    m_soundHost->paused = isPaused();
    m_soundMix->startPendingChannels(m_soundHost);
    {
        ScriptThreadListIterator walk(streamingTimelines);
        while (ScriptThread* timeline = walk.next()) timeline->topUpStreamSound();
    }
    refreshTimelineSoundXforms();
    std::vector<CSoundChannel*> ticking;
    // The channels are gathered first and ticked after the mix has returned, so frameTick() does
    // not run inside the mix's collecting call. Each one is released once ticked.
    m_soundMix->collectFrameTickChannels(m_soundHost, ticking);
    for (CSoundChannel* channel : ticking) {
        channel->frameTick();
        channel->release();
    }
    // The mix is asked again after each completion instead of working from a list made beforehand.
    while (CSoundChannel* ended = m_soundMix->takeCompletedChannel(m_soundHost)) {
        ended->completed();
        ended->release();
    }
}

void CorePlayer::pauseSound() {
    if (!m_soundMix || !m_soundHost) return;
    // The flag goes up before the mix is asked to close, so the host already reads as paused
    // during that call.
    m_soundHost->paused = true;
    m_soundMix->closeIfOnlyHost(m_soundHost);
}

void CorePlayer::resumeSound() {
    if (!m_soundMix || !m_soundHost) return;
    m_soundHost->paused = false;
    m_soundMix->resumeHost(m_soundHost);
}

void CorePlayer::soundCharacterGone(SCharacter* sound) {
    if (!sound || !sound->playedSound) return;
    // Channels are found by the record's address, so they must be stopped before the record is
    // deleted. Clearing the pointer afterwards makes a second call harmless and lets a later start
    // build a new record.
    if (m_soundMix) m_soundMix->stopSound(&sound->playedSound->record);
    delete sound->playedSound;
    sound->playedSound = nullptr;
}

}  // namespace coreplayer
