/*
 * Mixes the playing sound channels into the buffers of a platform output. The output drives it:
 * fillBuffer credits the channels with what the buffer's last round played, then buildBuffer has
 * each active channel decode into a scratch buffer, converts and shapes it there, and sums the
 * scratches into the output. Playing channels form a linked list on which the mixer holds one
 * reference each; stopping sets stopRequested, and removeStoppedChannels later unlinks the channel
 * and either releases it or parks it on a completed list for its host to take. One lock guards
 * both lists, the buffers and the spectrum capture, and it must be re-entrant, since addChannel
 * calls stopSound and isSoundPlaying while holding it.
 */
#include "media/sound/SoundMix.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "base/vmpi/VMPI.h"

namespace coreplayer {

namespace {

// The layout of the frames a channel's decoder produces: the record's channels and
// rate, 16-bit for every codec but uncompressed PCM.
uint32_t decodedLayout(uint32_t format) {
    const uint32_t codec = soundCodec(format);
    uint32_t layout = format & kSoundFormatLayoutMask;
    if (codec != kSoundPcmNative && codec != kSoundPcmLittleEndian) layout |= kSoundFormat16Bit;
    return layout;
}

// The rate shift turns frames at the record's rate into 44.1 kHz frames by shifting left and back
// by shifting right: with a shift of 1, 512 decoded frames stand for 1024.
struct DecodedFrames {
    uint32_t layout;
    uint32_t bytesPerFrame;
    int rateShift;
};

DecodedFrames decodedFramesOf(const SoundRecord& sound) {
    const uint32_t layout = decodedLayout(sound.format);
    return {layout, uint32_t(soundBytesPerFrame(layout)), soundRateShift(sound.format)};
}

// The bounds are frames, not bytes, and an empty or reversed range writes nothing. Uncompressed
// 8-bit samples are unsigned, so their silence is the midpoint 128 instead of 0.
void writeSilence(uint8_t* out, uint32_t layout, uint32_t from, uint32_t to) {
    if (!out || from >= to) return;
    const uint32_t bytesPerFrame = soundBytesPerFrame(layout);
    std::memset(out + from * bytesPerFrame, soundIs16Bit(layout) ? 0 : 128, (to - from) * bytesPerFrame);
}

int16_t saturated(int32_t value) {
    return int16_t(std::clamp<int32_t>(value, -32768, 32767));
}

}  // namespace

CSoundChannel::CSoundChannel(SoundChannelHost* host, SoundRecord* sound) : host(host), sound(sound) {}

CSoundChannel::~CSoundChannel() {
    assert(!isListed());
}

// Whoever drops the last reference deletes the channel, which may be the mixer inside
// removeStoppedChannels. The destructor asserts that the channel is no longer listed, so the mixer
// has to unlink it before it releases it.
void CSoundChannel::release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CSoundChannel::stop() {
    // Kept in a local because removing the channel clears its mixer field and may drop the last
    // reference to it. The lock is reached through the local, and no member may be touched after
    // the removal.
    SoundMix* owner = mixer;
    if (!owner) return;
    Zunder::CriticalSectionLocker lock(&owner->soundLock());
    stopRequested = true;
    owner->removeStoppedChannels();
}

// The first call creates the transform and later calls overwrite it in place, so the pointer stays
// the same once set and only the first call allocates.
void CSoundChannel::setTransform(const SoundXform& xform) {
    // Allocated before the lock is taken: the audio thread waits for that lock.
    std::unique_ptr<SoundXform> made = ownXform ? nullptr : std::make_unique<SoundXform>(xform);
    SoundMix* owner = mixer;
    if (owner) owner->soundLock().lock();
    if (made) ownXform = std::move(made);
    *ownXform = xform;
    if (owner) owner->soundLock().unlock();
}

// Settles one buffer that has been heard: its count moves from the per-buffer slot into the
// running total, and the slot is zeroed so that it can't be counted twice. A starved stream is
// marked noData only when a buffer without any of its frames has played, so the tail still queued
// at the moment of starvation is heard first.
void CSoundChannel::bufferPlayed(uint32_t bufferIndex, uint32_t timeMs) {
    const uint32_t count = played[bufferIndex];
    playedTotal += count;
    lastPlayed = count;
    played[bufferIndex] = 0;
    if (count > 0) lastHeardMs = timeMs;
    if (starved && count == 0) noData = true;
}

// Gives the stream position as a packet number, rounded to nearest by adding half a packet. With
// 1000 frames per packet, shift 0, 10000 frames played and the last heard 20 ms ago, it computes
// 880 + 10000 + 500 = 11380 and returns 11. A channel outside the mixer or a record without a
// packet length gives 0.
int32_t CSoundChannel::streamPosition(uint32_t nowMs) const {
    const uint32_t perPacket = sound ? sound->framesPerMs : 0;
    if (!isListed() || perPacket == 0) return 0;
    const int shift = soundRateShift(sound->format);
    // The last heard buffer may become audible after `nowMs` (its stamp adds the latency).
    const int32_t sinceStamp = int32_t(nowMs - lastHeardMs);
    // The signed difference turns a stamp still in the future into a negative number, which clamps
    // to 0 instead of wrapping to a huge elapsed time. The upper bound keeps the estimate from
    // running far ahead when no buffer has been settled for a while, and a starved stream doesn't
    // advance at all.
    const uint32_t sinceHeard = starved ? 0 : uint32_t(std::clamp(sinceStamp, 0, 63));
    const uint64_t frames = uint64_t((sinceHeard * 44) >> shift) + (playedTotal >> shift) + perPacket / 2;
    return int32_t(frames / perPacket);
}

SoundMix::SoundMix() {
    m_lock.initMutex();
    for (uint32_t i = 0; i < kMaxSoundOutputBuffers; ++i) m_buffers[i].index = i;
}

SoundMix::~SoundMix() {
    shutdown();
    m_lock.destroyMutex();
}

void SoundMix::init(PlatformSoundOutput* output) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    m_output = output;
    uint32_t format = 0, count = 4, bytes = 4096;
    if (m_output) m_output->configure(format, count, bytes);
    m_outputFormat = (format & kSoundFormatLayoutMask) | kSoundFormat16Bit;
    m_bufferCount = std::clamp<uint32_t>(count, 1, kMaxSoundOutputBuffers);
    // m_samplesPerBuffer counts 44.1 kHz frames whatever the output rate. A 4096-byte buffer of
    // 16-bit stereo holds 1024 frames, which stay 1024 at shift 0 and become 2048 at shift 1.
    m_samplesPerBuffer = (bytes / soundBytesPerFrame(m_outputFormat)) << soundRateShift(m_outputFormat);
    // The sum works in blocks of the accumulator; the scratch buffers hold one buffer of
    // 44.1 kHz 16-bit stereo.
    m_samplesPerBuffer = std::clamp<uint32_t>(m_samplesPerBuffer, 64, 4096);
}

void SoundMix::fillBuffer(uint32_t index, bool silent) {
    if (index >= kMaxSoundOutputBuffers) return;
    // The settlement has to come before the refill, because mixing overwrites the channels' played
    // counts for this buffer index. The stamp is cleared so that a second fill without a new
    // markBufferQueued settles nothing.
    if (const uint32_t stamp = m_heardAt[index]) {
        for (CSoundChannel* channel = m_first; channel; channel = channel->next)
            channel->bufferPlayed(index, stamp);
        m_heardAt[index] = 0;
    }
    SoundOutputBuffer& header = m_buffers[index];
    if (!header.data || !m_output) return;
    m_output->unprepareBuffer(header);
    if (silent)
        std::memset(header.data, 0, header.size);
    else
        buildBuffer(index);
    // Set from here until markBufferQueued clears it; in between, releaseBuffer refuses to free
    // the memory.
    header.done = 1;
    m_output->submitBuffer(header);
}

void SoundMix::markBufferQueued(uint32_t index, uint32_t latencyMs) {
    if (index >= kMaxSoundOutputBuffers) return;
    m_buffers[index].done = 0;
    // A zero stamp means "nothing to settle".
    m_heardAt[index] = std::max<uint32_t>(uint32_t(Zunder::vmpiTickMillis()) + latencyMs, 1);
}

// A buffer that already has the right size is kept, so opening the output again after closeOutput
// reuses its memory and doesn't prepare it twice.
void SoundMix::allocateBuffer(uint32_t index) {
    if (index >= kMaxSoundOutputBuffers || m_bytesPerBuffer == 0) return;
    SoundOutputBuffer& header = m_buffers[index];
    if (header.data && header.size == m_bytesPerBuffer) return;
    m_bufferData[index].assign(m_bytesPerBuffer, 0);
    header.data = m_bufferData[index].data();
    header.size = m_bytesPerBuffer;
    header.done = 0;
    if (m_output) m_output->prepareBuffer(header);
}

void SoundMix::releaseBuffer(uint32_t index) {
    if (index >= kMaxSoundOutputBuffers || m_buffers[index].done) return;
    if (m_buffers[index].data && m_output) m_output->unprepareBuffer(m_buffers[index]);
    m_bufferData[index] = {};
    m_buffers[index].data = nullptr;
    m_buffers[index].size = 0;
}

bool SoundMix::isBufferFree(uint32_t index) {
    return index < kMaxSoundOutputBuffers && !m_buffers[index].data;
}

// Each scratch has 4 bytes for every 44.1 kHz frame, for example 4096 bytes for 1024 frames. That
// holds the widest layout, so a channel can decode into its scratch and be converted to the output
// format in place.
void SoundMix::prepareScratchBuffers() {
    for (std::vector<uint8_t>& scratch : m_scratch) {
        if (scratch.size() != m_samplesPerBuffer * 4)
            scratch.assign(m_samplesPerBuffer * 4, 0);
        else
            std::fill(scratch.begin(), scratch.end(), 0);
    }
    m_scratchIndex = 0;
}

void SoundMix::allocateBuffers() {
    // Converts back to the output's own rate: 2048 frames at 44.1 kHz with an output shift of 1
    // give 1024 frames, or 4096 bytes in 16-bit stereo.
    m_framesPerBuffer = m_samplesPerBuffer >> soundRateShift(m_outputFormat);
    m_bytesPerBuffer = m_framesPerBuffer * soundBytesPerFrame(m_outputFormat);
    for (uint32_t i = 0; i < m_bufferCount; ++i) allocateBuffer(i);
}

void SoundMix::freeBuffers() {
    for (uint32_t i = 0; i < kMaxSoundOutputBuffers; ++i) {
        // The done mark is dropped first, since releaseBuffer would otherwise leave a marked
        // buffer allocated.
        m_buffers[i].done = 0;
        releaseBuffer(i);
    }
}

// Returns true at once if the output is already running. The scratches and buffers must exist
// before the start, because the output may ask for filled buffers from then on and buildBuffer
// decodes into nothing while the scratches are empty.
bool SoundMix::openOutput() {
    if (!m_output) return false;
    if (m_output->isOutputOpen()) return true;
    prepareScratchBuffers();
    allocateBuffers();
    return m_output->startOutput();
}

void SoundMix::closeOutput() {
    if (!isOutputOpen()) return;
    // The output stops with the lock held: its callbacks give up waiting for the lock
    // once it is stopping.
    m_output->stopOutput();
    // Buffers that were queued but not heard are forgotten: without their stamps and counts, a
    // later fillBuffer can't credit channels with frames that the stop cut off. The channels stay
    // listed, so resumeHost can continue them.
    for (uint32_t i = 0; i < kMaxSoundOutputBuffers; ++i) {
        m_buffers[i].done = 0;
        m_heardAt[i] = 0;
    }
    for (CSoundChannel* channel = m_first; channel; channel = channel->next) {
        channel->lastHeardMs = 0;
        std::fill(std::begin(channel->played), std::end(channel->played), 0u);
    }
    if (m_first && m_first->host) m_first->host->soundStopped();
}

// Decoders only run forward, so a seek restarts the decoder and decodes up to the wanted frame
// with a null buffer, which skips the output. The position is in frames at the record's rate, and
// the cost can grow with the distance.
void SoundMix::seekTo(CSoundChannel& channel, int64_t frame) {
    channel.framePos = frame;
    channel.decoder->setup(channel.sound, true, 0);
    if (frame > 0) channel.decoder->decompress(nullptr, int32_t(frame), 0);
}

bool SoundMix::startChannel(CSoundChannel& channel) {
    SoundRecord* sound = channel.sound;
    const int shift = soundRateShift(sound->format);
    // A stream has no end frame and no seek here; its length shows only as packets arrive. The
    // counts and stamps start fresh so that streamPosition measures from this start.
    if (channel.isStream) {
        if (!channel.decoder) channel.decoder = createSoundDecoder(sound->format & ~kSoundFormatLayoutMask);
        if (!channel.decoder) return false;
        std::fill(std::begin(channel.played), std::end(channel.played), 0u);
        channel.lastPlayed = 0;
        channel.lastHeardMs = channel.startMs = uint32_t(Zunder::vmpiTickMillis());
        channel.chunkLeft = 0;
        // Sets how many packets may decode to nothing before mixStreamChannel gives up for the
        // current buffer. A seek of 1152 samples with 576 frames per packet allows 2 + 8 = 10, so
        // the packets that the seek swallows don't use up the whole budget.
        channel.retriesLeft = sound->framesPerMs ? int32_t(sound->seekSamples / sound->framesPerMs) + 8
                                                 : int32_t(sound->seekSamples) + 1;
        channel.decoder->setup(sound, true, sound->setupFlag);
        return true;
    }
    // In and out points count 44.1 kHz frames, while the end counts frames of the record: an out
    // point of 88200 at shift 1 means frame 44100. The end never passes the record's sample count,
    // and a range left empty refuses the start.
    channel.endFrame = std::min<int64_t>(sound->sampleCount, int64_t(channel.outPoint) >> shift);
    if ((int64_t(channel.inPoint) >> shift) >= channel.endFrame) return false;
    if (!channel.decoder) channel.decoder = createSoundDecoder(sound->format & ~kSoundFormatLayoutMask);
    if (!channel.decoder) return false;
    seekTo(channel, int64_t(channel.inPoint) >> shift);
    return true;
}

// Returns true only if the channel is now listed and the output runs. A stop request in the sync
// flags stops the playing channels of the same record instead and also returns false, as does a
// no-multiple channel whose record is already playing.
bool SoundMix::addChannel(CSoundChannel* channel, int32_t swfVersion) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    SoundRecord* sound = channel->sound;
    if (!sound || channel->isListed()) return false;
    if (channel->syncFlags & CSoundChannel::kSyncStop) {
        stopSound(sound);
        return false;
    }
    if ((channel->syncFlags & CSoundChannel::kSyncNoMultiple) && isSoundPlaying(sound)) return false;
    // Stopped channels are swept out first so that they don't count against the two limits below.
    removeStoppedChannels();
    uint32_t live = 0, oldContent = 0;
    for (CSoundChannel* other = m_first; other; other = other->next) {
        ++live;
        if (other->swfVersion < kOldContentVersion) ++oldContent;
    }
    if (live >= kMaxChannels) return false;
    if (swfVersion < kOldContentVersion && oldContent >= kMaxOldContentChannels) return false;

    // The decoder is started before the channel is linked or referenced, so a refusal leaves the
    // list and the reference count as they were. A pending channel skips this step and gets its
    // decoder from startPendingChannels.
    if (!channel->pendingStart && !startChannel(*channel)) return false;
    channel->swfVersion = swfVersion;
    channel->envelopePos = channel->inPoint;
    channel->primed = false;

    if (channel->isScriptSound || channel->heardElsewhere) m_spectrumOn = true;
    channel->addRef();
    channel->mixer = this;
    channel->next = nullptr;
    // Appended at the tail, so the order of the list is the order of starting. When more channels
    // play than there are scratch buffers, the earlier ones are the ones heard.
    CSoundChannel** tail = &m_first;
    while (*tail) tail = &(*tail)->next;
    *tail = channel;
    m_channelsChanged = true;
    // Without an output nothing would ever advance, so the whole list is stopped, not just the new
    // channel.
    if (!openOutput()) {
        markAllStopped();
        removeStoppedChannels();
        return false;
    }
    return true;
}

void SoundMix::markAllStopped() {
    for (CSoundChannel* channel = m_first; channel; channel = channel->next) channel->stopRequested = true;
    m_channelsChanged = true;
}

// The caller must hold the lock. The walk keeps a pointer to the link rather than to the previous
// channel, so the head needs no special case, and each channel is unlinked before anything that
// could delete it.
void SoundMix::removeStoppedChannels() {
    CSoundChannel** link = &m_first;
    while (CSoundChannel* channel = *link) {
        if (!channel->stopRequested) {
            link = &channel->next;
            continue;
        }
        // Counts still waiting in the slots would be lost here, because fillBuffer settles only
        // listed channels. They are added to the total at once, as if already heard.
        if (channel->swfVersion >= 10) {
            for (uint32_t& count : channel->played) {
                channel->playedTotal += count;
                count = 0;
            }
            channel->lastPlayed = 0;
        }
        if (isOutputOpen() && channel->host) channel->host->soundStopped();
        *link = channel->next;
        // Cleared along with the mixer field so that the channel, if someone still holds it, can
        // be added again.
        channel->stopRequested = false;
        channel->mixer = nullptr;
        channel->next = nullptr;
        // A channel that ran to its end and wants a completion moves to the second list together
        // with the mixer's reference. One that was stopped earlier has no notifyComplete set by
        // reachedEnd and is released straight away.
        if (channel->notifyComplete && channel->wantsCompletion) {
            CSoundChannel** tail = &m_completedFirst;
            while (*tail) tail = &(*tail)->nextCompleted;
            *tail = channel;
            channel->nextCompleted = nullptr;
        } else {
            channel->leftMixer();
            channel->release();
        }
    }
    m_channelsChanged = false;
}

void SoundMix::startPendingChannels(SoundChannelHost* host) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    removeStoppedChannels();
    bool refused = false;
    for (CSoundChannel* channel = m_first; channel; channel = channel->next) {
        if (!channel->pendingStart || channel->host != host || !channel->sound) continue;
        // A pending sound waits while its format is unknown and data may still come. If it
        // completes without a format, or its decoder can't start, the channel is stopped; removal
        // waits until after the loop because it changes the list being walked.
        const bool hasFormat = channel->sound->format != 0;
        if (!hasFormat && !channel->sound->complete) continue;
        channel->pendingStart = false;
        channel->envelopePos = channel->inPoint;
        if (hasFormat && startChannel(*channel)) continue;
        channel->stopRequested = true;
        refused = true;
    }
    if (refused) {
        m_channelsChanged = true;
        removeStoppedChannels();
    }
}

// Each channel is handed out with an extra reference, which the caller must release. This lets the
// caller work on the channels after the lock is gone, even if they are stopped meanwhile.
void SoundMix::collectFrameTickChannels(SoundChannelHost* host, std::vector<CSoundChannel*>& out) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (channel->wantsFrameTicks && channel->host == host && !channel->stopRequested) {
            channel->addRef();
            out.push_back(channel);
        }
}

// Hands over the oldest completed channel of the host, or null when there is none. The mixer's
// reference passes to the caller with it, so nothing is released here and the caller has to do so.
CSoundChannel* SoundMix::takeCompletedChannel(SoundChannelHost* host) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel** link = &m_completedFirst; *link; link = &(*link)->nextCompleted) {
        CSoundChannel* channel = *link;
        if (channel->host != host) continue;
        *link = channel->nextCompleted;
        channel->nextCompleted = nullptr;
        return channel;
    }
    return nullptr;
}

// The idle time is measured in 44.1 kHz frames, buffers times buffer length, so the delay before
// closing doesn't depend on the buffer size the platform chose.
void SoundMix::checkIdle() {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (uint64_t(m_samplesPerBuffer) * m_idleBuffers >= kIdleCloseSamples && m_output &&
        m_output->mayCloseWhenIdle())
        closeOutput();
}

void SoundMix::stopAllChannels() {
    Zunder::CriticalSectionLocker lock(&m_lock);
    markAllStopped();
    removeStoppedChannels();
}

void SoundMix::stopChannelsOfHost(SoundChannelHost* host) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (channel->host == host) channel->stopRequested = true;
    removeStoppedChannels();
}

void SoundMix::stopChannelsFor(SoundChannelHost* host, const void* caller, SoundContextAccess access) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (channel->host == host && access(caller, channel->creatorContext)) channel->stopRequested = true;
    removeStoppedChannels();
}

// Looks at the channels of every host, unlike stopChannelsFor, and passes over those already asked
// to stop.
bool SoundMix::hasInaccessibleChannel(const void* caller, SoundContextAccess access) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (!channel->stopRequested && !access(caller, channel->creatorContext)) return true;
    return false;
}

// The copy is made under the lock, so its two sides and its owner list come from the same buffer.
// It returns false until the buffers have been sized for the first time.
bool SoundMix::copySpectrum(SoundSpectrumCapture& out) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (m_bytesPerBuffer == 0) return false;
    out = m_spectrum;
    return true;
}

void SoundMix::setUseSpeakerphoneForVoice(bool on) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (m_output) m_output->setUseSpeakerphoneForVoice(on);
}

bool SoundMix::useSpeakerphoneForVoice() {
    Zunder::CriticalSectionLocker lock(&m_lock);
    return m_output && m_output->useSpeakerphoneForVoice();
}

void SoundMix::stopChannelsOfDefinition(const void* owner) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (channel->sound && channel->sound->dataOwner == owner) channel->stopRequested = true;
    removeStoppedChannels();
}

void SoundMix::stopSound(const SoundRecord* record) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (channel->sound == record) channel->stopRequested = true;
    removeStoppedChannels();
}

namespace {

// Folds only the letters A to Z; other bytes have to match exactly, whatever the locale. Strings
// of different length fail where one ends, because its terminator differs from the other's
// character.
bool equalIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(*a) != lower(*b)) return false;
        if (*a == 0) return true;
    }
}

}  // namespace

// A null name stops every channel of the timeline. With a name, a channel whose sound has no
// export name is left playing, since it can't match.
void SoundMix::stopChannelsById(const void* ownerTimeline, const char* name,
                                SoundCharacterName exportNameOf) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next) {
        if (channel->ownerTimeline != ownerTimeline) continue;
        if (name) {
            const char* exported =
                channel->soundCharacter && exportNameOf ? exportNameOf(channel->soundCharacter) : nullptr;
            if (!exported || !equalIgnoringAsciiCase(exported, name)) continue;
        }
        channel->stopRequested = true;
        m_channelsChanged = true;
    }
    removeStoppedChannels();
}

void SoundMix::stopChannelsOfContent(const void* identity) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (identity && (channel->content == identity || channel->creatorContext == identity)) {
            channel->stopRequested = true;
            m_channelsChanged = true;
        }
    removeStoppedChannels();
}

void SoundMix::retargetTimeline(const void* timeline, const void* replacement) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    // A timeline replaced by itself means it has no successor, so the channels are detached from
    // it. The completed list is updated too, because its channels keep these pointers until their
    // host takes them.
    if (replacement == timeline) replacement = nullptr;
    for (CSoundChannel* channel = m_first; channel; channel = channel->next) {
        if (channel->timeline == timeline) channel->timeline = replacement;
        if (channel->ownerTimeline == timeline) channel->ownerTimeline = replacement;
    }
    for (CSoundChannel* channel = m_completedFirst; channel; channel = channel->nextCompleted) {
        if (channel->timeline == timeline) channel->timeline = replacement;
        if (channel->ownerTimeline == timeline) channel->ownerTimeline = replacement;
    }
}

bool SoundMix::isSoundPlaying(const SoundRecord* record) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (channel->sound == record && !channel->stopRequested) return true;
    return false;
}

uint32_t SoundMix::channelCount() {
    Zunder::CriticalSectionLocker lock(&m_lock);
    uint32_t count = 0;
    for (CSoundChannel* channel = m_first; channel; channel = channel->next) count += !channel->stopRequested;
    return count;
}

// An empty list also closes the output; a single channel of another host, even a stopping one,
// keeps it open.
void SoundMix::closeIfOnlyHost(SoundChannelHost* host) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (!isOutputOpen()) return;
    for (CSoundChannel* channel = m_first; channel; channel = channel->next)
        if (channel->host != host) return;
    closeOutput();
}

// Counterpart of closeIfOnlyHost: it reopens the output for the channels still listed. Only the
// host's first channel gets the fade-in, and if the output doesn't open, all channels are dropped.
void SoundMix::resumeHost(SoundChannelHost* host) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (isOutputOpen()) return;
    for (CSoundChannel* channel = m_first; channel; channel = channel->next) {
        if (channel->host != host) continue;
        channel->fadeInRequest = true;
        break;
    }
    if (!openOutput()) {
        markAllStopped();
        removeStoppedChannels();
    }
}

void SoundMix::setPlaybackMode(SoundPlaybackMode mode) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (mode == m_playbackMode) return;
    m_playbackMode = mode;
    if (m_output) m_output->applyPlaybackMode(mode);
}

void SoundMix::shutdown() {
    Zunder::CriticalSectionLocker lock(&m_lock);
    markAllStopped();
    removeStoppedChannels();
    // Completed channels that no host has taken still carry the mixer's reference, so they are
    // released here. m_output is cleared last because closing the output and releasing the buffers
    // both go through it.
    while (CSoundChannel* channel = m_completedFirst) {
        m_completedFirst = channel->nextCompleted;
        channel->nextCompleted = nullptr;
        channel->leftMixer();
        channel->release();
    }
    closeOutput();
    if (m_output) m_output->teardown();
    freeBuffers();
    m_output = nullptr;
}

// The count is the number of plays, with 0 and 1 both meaning one: a count of 3 seeks back at the
// first and second end and stops at the third. Stopping only sets flags, since the list is being
// walked by buildBuffer.
void SoundMix::reachedEnd(CSoundChannel& channel, bool& done) {
    const int32_t previous = channel.loopsLeft--;
    if (previous < 2) {
        channel.notifyComplete = channel.wantsCompletion;
        channel.stopRequested = true;
        m_channelsChanged = true;
        done = true;
        return;
    }
    // For these channels the played counts cover only the current loop, so they restart at zero
    // with it.
    if (channel.isScriptSound && channel.swfVersion >= 10) {
        std::fill(std::begin(channel.played), std::end(channel.played), 0u);
        channel.playedTotal = 0;
        channel.lastPlayed = 0;
    }
    seekTo(channel, int64_t(channel.inPoint) >> soundRateShift(channel.sound->format));
}

// Fills one scratch buffer with `need` frames at the record's rate, crossing loop points where
// necessary. With a null buffer it still decodes and counts, so a channel that got no scratch
// keeps its place in time.
void SoundMix::mixChannel(CSoundChannel& channel, uint32_t index, uint8_t* out, uint32_t need) {
    if (channel.isStream) {
        mixStreamChannel(channel, index, out, need);
        return;
    }
    SoundRecord& sound = *channel.sound;
    const auto [layout, bytesPerFrame, shift] = decodedFramesOf(sound);
    channel.played[index] = 0;
    uint32_t got = 0;
    bool done = false;
    // Bounds a sound whose every loop decodes nothing.
    uint32_t emptyLoops = 0;
    while (got < need && !done) {
        const int64_t n = std::min<int64_t>(need - got, channel.endFrame - channel.framePos);
        if (n < 0) break;
        // The end is handled only when more frames are wanted. Three ends in a row without a
        // decoded frame break the loop, as a sound with many loops and no usable data would
        // otherwise hold up the audio thread.
        if (n == 0) {
            if (++emptyLoops > 2) break;
            reachedEnd(channel, done);
            continue;
        }
        if (sound.buffering && !sound.complete) break;
        const int32_t decoded = std::max(
            0, channel.decoder->decompress(out ? out + got * bytesPerFrame : nullptr, int32_t(n), 0));
        if (decoded == 0 && (channel.decoder->status() == 3 || channel.decoder->status() == 4)) break;
        if (decoded > 0) emptyLoops = 0;
        channel.played[index] += uint32_t(decoded) << shift;
        got += uint32_t(decoded);
        channel.framePos += decoded;
        if (channel.positionSync)
            channel.positionSync->position.store(uint32_t(channel.framePos << shift),
                                                 std::memory_order_relaxed);
        // Running short while data is still loading sets the buffering mark, and the channel then
        // stays silent until the mark is cleared or the record is complete. The position isn't
        // lost, so playback goes on from the same frame.
        if (decoded < n) {
            if (!sound.complete) {
                sound.buffering = 1;
                break;
            }
            // The data ends before its count: that is the end.
            channel.endFrame = channel.framePos;
        }
    }
    writeSilence(out, layout, got, need);
}

// A stream plays its packets one after the other: a packet's frames are decoded until
// none are left, then the channel asks for the next. A channel that gets no packet is
// starved and stays silent; a packet that decodes to nothing is given up for the next
// one, within a budget of retries that a successful decode renews. A chunk of silence
// the channel was asked for (`chunkFlag` with a negative `silencePending`) plays as
// silence in place of a packet.
void SoundMix::mixStreamChannel(CSoundChannel& channel, uint32_t index, uint8_t* out, uint32_t need) {
    static constexpr int32_t kRetriesAfterDecode = 32;
    SoundRecord& sound = *channel.sound;
    const auto [layout, bytesPerFrame, shift] = decodedFramesOf(sound);
    channel.played[index] = 0;
    uint32_t got = 0;
    while (got < need) {
        if (channel.chunkLeft < 1) {
            const bool delivered = channel.nextStreamPacket();
            channel.starved = !delivered;
            channel.chunkIsSilence = false;
            if (delivered) {
                channel.noData = false;
                --channel.retriesLeft;
            }
            // A length already set by the packet call is kept; otherwise the chunk gets the
            // record's sample count, or the requested silence. A silencePending of -2000 becomes a
            // chunk of 2000 silent frames and is reset, so it plays once.
            if (channel.chunkLeft < 1) {
                if (!channel.chunkFlag) {
                    channel.chunkLeft = int32_t(std::min<uint32_t>(sound.sampleCount, INT32_MAX));
                    if (channel.chunkLeft == 0) break;
                } else {
                    channel.chunkFlag = false;
                    if (channel.silencePending < 0) {
                        channel.chunkLeft = -channel.silencePending;
                        channel.silencePending = 0;
                        channel.chunkIsSilence = true;
                    }
                    if (channel.chunkLeft < 1) break;
                }
            }
            if (!channel.chunkIsSilence && delivered && channel.positionSync)
                channel.positionSync->position.fetch_add(sound.sampleCount << shift,
                                                         std::memory_order_relaxed);
        }
        const int32_t n = int32_t(std::min<int64_t>(need - got, channel.chunkLeft));
        uint8_t* at = out ? out + got * bytesPerFrame : nullptr;
        int32_t decoded;
        if (channel.chunkIsSilence || !channel.decoder) {
            writeSilence(at, layout, 0, uint32_t(n));
            decoded = n;
        } else {
            decoded = std::max(0, channel.decoder->decompress(at, n, 0));
            if (decoded == 0) {
                // This packet has nothing more: the next pass or step asks for another.
                channel.chunkLeft = 0;
                if (channel.starved) break;
                // With the budget used up, the rest of the buffer becomes silence and the loop
                // ends. The budget stays used up until something decodes, so later buffers try one
                // packet each and the audio thread can't get stuck on a run of empty packets.
                if (channel.retriesLeft <= 0) {
                    writeSilence(at, layout, 0, uint32_t(n));
                    got += uint32_t(n);
                    break;
                }
                continue;
            }
            channel.retriesLeft = kRetriesAfterDecode;
            if (decoded < n && !channel.starved && sound.framesPerMs == 0) channel.decoder->restart(&sound);
        }
        // Frames drawn while starved are left out of the count. The buffer can therefore settle as
        // zero, which is what lets bufferPlayed report noData.
        if (!channel.starved) channel.played[index] += uint32_t(decoded) << shift;
        channel.chunkLeft -= decoded;
        got += uint32_t(decoded);
    }
    writeSilence(out, layout, got, need);
}

// The channel's own transform follows the player's global one; a timeline's chain
// comes before it.
SoundXform SoundMix::effectiveXform(const CSoundChannel& channel) const {
    const SoundXform global = channel.host ? channel.host->globalSoundXform() : SoundXform{};
    // The channel's own transform takes precedence: the timeline's chain applies only to a channel
    // without one.
    if (channel.ownXform) return composeSoundXform(global, *channel.ownXform);
    if (channel.timeline) return composeSoundXform(channel.timelineXform, global);
    return global;
}

void SoundMix::buildBuffer(uint32_t index) {
    SoundOutputBuffer& header = m_buffers[index];
    bool idle = true;
    uint32_t used = 0;
    m_scratchIndex = 0;
    m_spectrum.ownerCount = 0;
    for (CSoundChannel* channel = m_first; channel; channel = channel->next) {
        // A pending channel makes no sound but keeps the output from counting as idle, so the
        // output isn't closed just before the sound starts. Paused channels and streams without
        // data don't hold it open.
        if (channel->pendingStart) {
            idle = false;
            continue;
        }
        if (channel->stopRequested || (channel->host && channel->host->soundPaused())) continue;
        if (!(channel->isStream && channel->noData)) idle = false;
        if (m_spectrumOn && m_spectrum.ownerCount < SoundSpectrumCapture::kOwners)
            m_spectrum.owners[m_spectrum.ownerCount++] = channel->ownerContext;
        uint8_t* out = nullptr;
        // Channels beyond the number of scratch buffers get a null buffer: they advance unheard
        // and skip the shaping below. For the others, the scratch index and `used` grow together,
        // so m_scratchHeardHere matches the scratches by index.
        if (m_scratchIndex < kScratchBuffers && !m_scratch[m_scratchIndex].empty())
            out = m_scratch[m_scratchIndex++].data();
        const uint32_t layout = decodedLayout(channel->sound->format);
        const uint32_t bytesPerFrame = soundBytesPerFrame(layout);
        const uint32_t need = m_samplesPerBuffer >> soundRateShift(layout);
        mixChannel(*channel, index, out, need);
        if (!out) continue;
        m_scratchHeardHere[used++] = !channel->heardElsewhere;
        // Muting blanks the frames after decoding, so the sound's position moves on and it is
        // heard at the right place once unmuted.
        if (channel->host && channel->host->soundMuted()) writeSilence(out, layout, 0, need);

        uint8_t last[4];
        // The conversion works in place and destroys the channel's own frames, so the final one is
        // saved first. It becomes lastFrame, from which the next buffer's conversion continues; a
        // channel's first buffer has no predecessor and uses its own first frame.
        std::memcpy(last, out + (need - 1) * bytesPerFrame, bytesPerFrame);
        if (!channel->primed) {
            std::memcpy(channel->lastFrame, out, bytesPerFrame);
            channel->primed = true;
        }
        if (layout != m_outputFormat) {
            convertSoundFormat(out, need, layout, m_outputFormat, channel->lastFrame);
            std::memcpy(channel->lastFrame, last, bytesPerFrame);
        }
        if (channel->fadeInRequest) {
            channel->fadeInRequest = false;
            applyEnvelope(m_outputFormat, out, m_samplesPerBuffer, 0, fadeInEnvelope(m_samplesPerBuffer));
        }
        if (channel->envelope.pointCount) {
            applyEnvelope(m_outputFormat, out, m_samplesPerBuffer, channel->envelopePos, channel->envelope);
            // The envelope position counts 44.1 kHz frames from the in point and isn't reset when
            // the sound loops, so one envelope spans all the loops.
            channel->envelopePos += m_samplesPerBuffer;
        }
        if (!channel->heardElsewhere)
            applySoundXform(m_outputFormat, out, m_framesPerBuffer, effectiveXform(*channel));

        if (channel->peaksOn) {
            const auto* samples = reinterpret_cast<const int16_t*>(out);
            const uint32_t channels = soundChannelCount(m_outputFormat);
            // The starting values lie at the opposite extremes so that the first sample replaces
            // both. The peak is the distance between lowest and highest sample: -100 and 300 give
            // 400, and a silent buffer gives 0. It is taken after the transforms, so volume
            // affects it.
            int32_t low[2] = {32767, 32767}, high[2] = {-32768, -32768};
            for (uint32_t frame = 0; frame < m_framesPerBuffer; ++frame) {
                for (uint32_t side = 0; side < channels; ++side) {
                    const int32_t value = samples[frame * channels + side];
                    low[side] = std::min(low[side], value);
                    high[side] = std::max(high[side], value);
                }
            }
            channel->leftPeak = high[0] - low[0];
            channel->rightPeak = channels == 2 ? high[1] - low[1] : channel->leftPeak;
        }
    }
    m_idleBuffers = idle ? m_idleBuffers + 1 : 0;

    auto* mixed = reinterpret_cast<int16_t*>(header.data);
    const uint32_t samples = header.size / 2;
    const uint32_t heardHere = uint32_t(std::count(m_scratchHeardHere, m_scratchHeardHere + used, true));
    if (heardHere == 0) {
        std::memset(header.data, 0, header.size);
    } else {
        sumScratches(mixed, samples, true);
    }
    if (m_spectrumOn) {
        const uint32_t frames = used == 0 ? 0 : header.size / soundBytesPerFrame(m_outputFormat);
        // If every scratch is heard here, the finished mix already is what the capture needs, and
        // a second sum is saved. With no scratch in use the frame count is 0 and the capture is
        // filled with zeros.
        if (heardHere == used) {
            captureSpectrum(mixed, frames);
        } else {
            // The capture hears what plays elsewhere too: its frames are summed apart.
            const uint32_t channels = soundChannelCount(m_outputFormat);
            const uint32_t captured = std::min(frames, SoundSpectrumCapture::kFrames);
            int16_t all[SoundSpectrumCapture::kFrames * 2];
            sumScratches(all, captured * channels, false);
            captureSpectrum(all, captured);
        }
    }
    m_scratchIndex = 0;
}

// Adds the scratches block by block and clamps only after the last one. Samples of 30000, 20000
// and -25000 give 25000; clamping after each addition would give 7767 and distort the mix.
void SoundMix::sumScratches(int16_t* into, uint32_t samples, bool heardHereOnly) {
    for (uint32_t start = 0; start < samples; start += kAccumulatorSamples) {
        const uint32_t count = std::min(kAccumulatorSamples, samples - start);
        std::fill_n(m_accumulator, count, 0);
        for (uint32_t s = 0; s < kScratchBuffers && s < m_scratchIndex; ++s) {
            if (heardHereOnly && !m_scratchHeardHere[s]) continue;
            const auto* scratch = reinterpret_cast<const int16_t*>(m_scratch[s].data()) + start;
            for (uint32_t i = 0; i < count; ++i) m_accumulator[i] += scratch[i];
        }
        for (uint32_t i = 0; i < count; ++i) into[start + i] = saturated(m_accumulator[i]);
    }
}

// A mono mix is copied to both sides, and frames past the end of the buffer are zeroed, so nothing
// from an earlier capture remains.
void SoundMix::captureSpectrum(const int16_t* mixed, uint32_t frames) {
    const bool stereo = soundIsStereo(m_outputFormat);
    for (uint32_t i = 0; i < SoundSpectrumCapture::kFrames; ++i) {
        const bool inside = i < frames;
        m_spectrum.left[i] = inside ? mixed[stereo ? 2 * i : i] : 0;
        m_spectrum.right[i] = inside ? mixed[stereo ? 2 * i + 1 : i] : 0;
    }
}

}  // namespace coreplayer
