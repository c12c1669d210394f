/*
 * Collects a sound file's bytes for a Sound object, reports its tags and its end to script, and
 * turns suitable MPEG audio into a record the mixer can play. loadData appends blocks and feeds
 * the ID3 capture; loadEnded measures the frames, builds the playable record and then tells
 * "onLoad". Before acting, these steps ask owner() whether this load is still the Sound's layer,
 * so a replaced or unloaded one falls silent. The mixer works on memory inside the load, so
 * channels are stopped before that memory is released.
 */
#include "avm1/natives/LegacySoundLoad.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "avm1/core/ScriptObject.h"
#include "media/sound/codecs/MpegAudioDecoder.h"
#include "player/core/RunningSecurityContextScope.h"

namespace avm1 {

LegacySoundLoad* SoundObjectData::liveLayer() const {
    // The ids must match as well as the pointer: with layerId 5 in the record and a layer numbered
    // 4, the answer is null. A layerId of -1 never matches.
    return layer && layerId >= 0 && layer->layerId() == layerId && !layer->unloaded() ? layer.get() : nullptr;
}

SoundObjectData* soundRecordOf(ScriptObject* object) {
    if (!object || object->kind != kSoundObjectKind) return nullptr;
    return reinterpret_cast<SoundObjectData*>(object->nativeData());
}

LegacySoundLoad::LegacySoundLoad(coreplayer::CorePlayer* player, ScriptObject* sound, int32_t layerId,
                                 bool streaming, coreplayer::SecurityContext* context)
    : Zunder::GCRoot(player->heap(), this, sizeof(*this), false, true),
      m_player(player),
      m_context(context),
      m_layerId(layerId),
      m_streaming(streaming) {
    m_sound.setObject(*player, sound);
}

LegacySoundLoad::~LegacySoundLoad() {
    stopChannels();
}

void LegacySoundLoad::stopChannels() {
    // m_mix is set only by makePlayable, so a load that never became playable has nothing to stop.
    if (m_playable && m_mix) m_mix->stopSound(&m_played.record);
}

bool LegacySoundLoad::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    m_sound.trace(gc);
    return false;
}

const void* LegacySoundLoad::identity() const {
    const ScriptObject* sound = objectOf(m_sound.get());
    // The identity is the Sound object while it is held and the load's own address after m_sound
    // is cleared, so it changes during the load's life.
    return sound ? static_cast<const void*>(sound) : this;
}

void LegacySoundLoad::unload() {
    // Must come first: stopChannels does nothing once m_playable is false, and replacing m_played
    // frees the samples the channels read.
    stopChannels();
    m_playable = false;
    m_played = coreplayer::PlayedSound();
    m_unloaded = true;
    m_bytes = std::vector<uint8_t>();
    m_sound.clear();
}

ScriptObject* LegacySoundLoad::owner() const {
    ScriptObject* sound = objectOf(m_sound.get());
    SoundObjectData* record = soundRecordOf(sound);
    return record && record->layer.get() == this && !m_unloaded ? sound : nullptr;
}

void LegacySoundLoad::tell(const char* name, bool argument) {
    // Ownership is checked at each call because an earlier handler may have replaced this load. If
    // "onID3" starts a new load into the same Sound, this one's "onLoad" is not told.
    ScriptObject* sound = owner();
    if (!sound || m_player->closing) return;
    coreplayer::RunningSecurityContextScope scope(m_player, m_context);
    ScriptAtom flag;
    flag.setBoolean(argument);
    m_player->scriptStack().push(flag);
    if (m_player->callMethodByName(sound->atom(), nullptr, name, 1, nullptr)) m_player->doActions(0);
    m_player->scriptStack().pop();
}

void LegacySoundLoad::requestRefused() {
    tell("onLoad", false);
    m_sound.clear();
}

void LegacySoundLoad::loadLength(int64_t length, int32_t /*httpStatus*/) {
    // A negative length means none was given and leaves m_total at -1.
    if (length >= 0) m_total = length;
}

void LegacySoundLoad::loadData(const uint8_t* bytes, int32_t count, coreplayer::ScriptPlayer* /*movie*/) {
    ScriptObject* sound = owner();
    if (!sound || count <= 0) return;
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    SoundObjectData* record = soundRecordOf(sound);
    bool arrived = record->id3.feed(bytes, size_t(count), coreplayer::Id3StreamCapture::kBlock);
    // A streamed sound is checked for an ID3v1 block as its newest bytes come.
    if (m_streaming && m_bytes.size() >= coreplayer::Id3StreamCapture::kVersion1Bytes)
        arrived |= record->id3.feed(
            m_bytes.data() + m_bytes.size() - coreplayer::Id3StreamCapture::kVersion1Bytes,
            coreplayer::Id3StreamCapture::kVersion1Bytes, coreplayer::Id3StreamCapture::kNewestBytes);
    // One block gives at most one "onID3", even when both feeds complete a tag.
    if (arrived) tell("onID3", true);
}

void LegacySoundLoad::loadEnded(bool success, int32_t /*httpStatus*/, coreplayer::ScriptPlayer* /*movie*/) {
    ScriptObject* sound = owner();
    if (!sound) {
        // The reference is dropped on this path too, or the finished load would go on keeping the
        // Sound alive.
        m_sound.clear();
        return;
    }
    const MpegFrames frames = success ? mpegFrames(m_bytes.data(), m_bytes.size()) : MpegFrames();
    m_durationMs = frames.durationMs;
    // Done before "onLoad" is told, so the handler can already start the sound.
    if (!m_streaming && frames.samples) makePlayable(frames);
    if (success && m_bytes.size() >= coreplayer::Id3StreamCapture::kVersion1Bytes &&
        soundRecordOf(sound)->id3.feed(
            m_bytes.data() + m_bytes.size() - coreplayer::Id3StreamCapture::kVersion1Bytes,
            coreplayer::Id3StreamCapture::kVersion1Bytes, coreplayer::Id3StreamCapture::kNewestBytes))
        tell("onID3", true);
    // A successful transfer without MPEG frames has a duration of 0 and therefore reports false.
    tell("onLoad", success && m_durationMs > 0);
    m_sound.clear();
}

int32_t LegacySoundLoad::takeLayerId() {
    static std::atomic<int32_t> next{1};
    // The mask clears the sign bit, because liveLayer treats negative ids as no layer.
    return next.fetch_add(1, std::memory_order_relaxed) & 0x7FFFFFFF;
}

LegacySoundLoad::MpegFrames LegacySoundLoad::mpegFrames(const uint8_t* bytes, size_t length) {
    MpegFrames found;
    if (!bytes) return found;
    size_t at = 0;
    coreplayer::Id3Reader tag;
    if (tag.readHeader(bytes, length) > 0) at = size_t(tag.declaredTagEnd());
    // The first frame is a header whose next frame's header follows it.
    coreplayer::MpegAudioHeaderInfo frame;
    for (; at + 4 <= length; ++at) {
        if (!coreplayer::parseMpegAudioHeader(bytes + at, frame) || frame.frameBits / 8 < 4) continue;
        // For a frame of 3336 bits at offset 100, the next header is expected at 100 + 417 = 517.
        // A candidate that reaches the end of the data is accepted without that proof.
        const size_t next = at + size_t(frame.frameBits / 8);
        coreplayer::MpegAudioHeaderInfo following;
        if (next + 4 > length || coreplayer::parseMpegAudioHeader(bytes + next, following)) break;
    }
    found.first = at;
    // The walk stops at the first position without a usable header, such as a trailing tag. The
    // 4-byte minimum frame size also guarantees that it advances.
    while (at + 4 <= length && coreplayer::parseMpegAudioHeader(bytes + at, frame) &&
           frame.frameBits / 8 >= 4 && frame.sampleRate > 0) {
        if (!found.samples) {
            found.sampleRate = frame.sampleRate;
            found.channels = frame.channels;
        }
        found.samples += uint64_t(frame.samplesPerFrame);
        // Each frame counts at its own rate: 1152 samples at 44100 Hz add about 26.12 ms. The
        // reported rate and channels come from the first frame alone.
        found.durationMs += double(frame.samplesPerFrame) * 1000 / frame.sampleRate;
        at += size_t(frame.frameBits / 8);
    }
    return found;
}

void LegacySoundLoad::makePlayable(const MpegFrames& frames) {
    int rateIndex = -1;
    // Index 3 is 44100, 2 is 22050 and 1 is 11025. Another rate, such as 48000, leaves the index
    // at -1 and the load unplayable.
    for (int index = 1; index <= 3; ++index)
        if (frames.sampleRate == 44100 >> (3 - index)) rateIndex = index;
    if (rateIndex < 0 || frames.samples > UINT32_MAX || frames.first >= m_bytes.size()) return;
    m_played.bytes.assign(m_bytes.begin() + ptrdiff_t(frames.first), m_bytes.end());
    coreplayer::SoundRecord& record = m_played.record;
    record.format = coreplayer::soundFormat(coreplayer::kSoundMp3, rateIndex, true, frames.channels == 2);
    record.dataOwner = this;
    // Points into m_played.bytes, which must not be resized or replaced while the mixer may use
    // the record.
    record.data = m_played.bytes.data();
    record.dataLength = uint32_t(m_played.bytes.size());
    record.sampleCount = uint32_t(frames.samples);
    m_mix = m_player->soundMix();
    m_playable = true;
}

}  // namespace avm1
