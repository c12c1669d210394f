#pragma once
// The process-wide sound mixer: the list of playing channels and the output buffers the
// platform output plays. Whenever the output wants a buffer, every playing channel is
// decoded, converted to the output format, shaped by its envelope and its transform and
// summed with saturation into it.
//
// Invariants:
// - The sound lock guards the channel list, every channel's mixing state and the
//   buffers. The audio thread takes only that lock and, under it, allocates nothing
//   from the collector, stores through no write barrier and runs no script: a channel
//   refers to its player through `SoundChannelHost`, and a channel's reference count is
//   an atomic, so either thread may drop a reference.
// - A channel is `isListed` exactly while its `mixer` is set; the list holds one
//   reference to it. The mix never unlinks: a channel that ends or is stopped is marked
//   `stopRequested` and skipped, and the next purge (`removeStoppedChannels`, on the
//   thread of a player's frame or a stop call) unlinks it. A channel whose end is to be
//   told moves with the list's reference to the completion list, from which its player
//   takes it on a later frame (`takeCompletedChannel`).
// - At most `kMaxChannels` channels are listed; content below version 8 cannot list a
//   channel while `kMaxOldContentChannels` such channels play.
// - The spectrum capture is `spectrumCaptureOn` from the first admitted script sound
//   on; each pass then keeps the first `kSpectrumFrames` frames of its output and the
//   owners of the channels that made it, which `copySpectrum` hands out whole under the
//   lock.
// - A channel started by a timeline names it (`timeline`) and an ActionScript 1/2 sound
//   the timeline it is attached to (`ownerTimeline`); both are identities the mix never
//   follows. The timeline's transform chain (its display object's sprite and movie-clip
//   ancestors' transforms) is composed by the player on the main thread into
//   `timelineXform`, under the lock, because the audio thread may not walk the display
//   tree. `retargetTimeline` moves the channels of a timeline that goes to its parent.
// - A stream channel (`isStream`) plays packets its `nextStreamPacket` puts into its
//   record one at a time: `chunkLeft` frames of the current packet are left. Its
//   position (`streamPosition`) counts packets of `framesPerMs` frames heard.
// - Only the first `kScratchBuffers` channels of a pass contribute; later ones advance
//   in silence. A channel `heardElsewhere` (a live stream's, which its own output plays)
//   is mixed into the spectrum capture and named among its owners, never into the
//   output buffer. Buffers `0 .. bufferCount - 1` are allocated while the output is open;
//   `fillBuffer` skips the others, so an output that offers more blocks than the mixer
//   keeps (the iOS output's blocks 2-7 while active) plays only the mixer's blocks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/threads/PlatformCriticalSection.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundMixOutput.h"
#include "media/sound/SoundRecord.h"
#include "media/sound/SoundSamples.h"

namespace coreplayer {

class CSoundChannel;
class SoundMix;

// The player a channel plays for, as the mix sees it. Its answers are read on the audio
// thread under the sound lock, so they must be plain fields the player sets.
class SoundChannelHost {
public:
    virtual ~SoundChannelHost() = default;
    virtual bool soundPaused() const = 0;
    virtual bool soundMuted() const = 0;
    // The transform applied after every channel's own.
    virtual SoundXform globalSoundXform() const = 0;
    // A channel of this host left the list while the output was open.
    virtual void soundStopped() {}
};

// A position the mix publishes while it plays a channel (44.1 kHz units).
struct SoundPositionSync {
    std::atomic<uint32_t> position{0};
};

class CSoundChannel {
public:
    enum SyncFlags : uint8_t { kSyncNoMultiple = 1, kSyncStop = 2 };
    static constexpr uint32_t kNoOutPoint = 0x7fffffff;

    CSoundChannel(SoundChannelHost* host, SoundRecord* sound);
    virtual ~CSoundChannel();
    CSoundChannel(const CSoundChannel&) = delete;
    CSoundChannel& operator=(const CSoundChannel&) = delete;

    void addRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the channel when the last reference goes.
    void release();
    uint32_t references() const { return refCount.load(std::memory_order_relaxed); }
    // Marks the channel for stopping and purges its mixer.
    void stop();
    void setTransform(const SoundXform& xform);
    // The frames (44.1 kHz units) of one output buffer that the mix put into it and
    // that are heard when the buffer plays.
    virtual void bufferPlayed(uint32_t bufferIndex, uint32_t timeMs);
    // On the main thread, when its host takes the channel from the completion list.
    virtual void completed() {}
    // Under the sound lock, on the main thread, when the channel leaves the list, or the
    // completion list, without being told it completed.
    virtual void leftMixer() {}
    // On the main thread once per frame of its host while listed, when it
    // `wantsFrameTicks` (a dynamic sound's play, which asks for samples).
    virtual void frameTick() {}
    // A stream channel's next packet, put into `sound` (its data, length and frames)
    // and bound to the decoder, under the sound lock; false when none has come.
    virtual bool nextStreamPacket() { return false; }
    bool isListed() const { return mixer != nullptr; }
    // Milliseconds of the sound heard so far, from its in point.
    double positionMs() const { return double(inPoint + playedTotal) / 44.1; }
    // The packets (of `sound->framesPerMs` frames) of a stream heard by `nowMs`,
    // rounded, counting the time the last heard buffer has played since (at most 63
    // ms); 0 when not listed or the record has no packet length.
    int32_t streamPosition(uint32_t nowMs) const;

    SoundChannelHost* host;
    SoundMix* mixer = nullptr;
    CSoundChannel* next = nullptr;
    CSoundChannel* nextCompleted = nullptr;
    std::atomic<uint32_t> refCount{1};
    bool stopRequested = false;

    // Identity of the sound character a timeline started (none for script sounds).
    const void* soundCharacter = nullptr;
    // The timeline that started the sound and the one an ActionScript 1/2 sound is
    // attached to; identities, never followed by the mix.
    const void* timeline = nullptr;
    const void* ownerTimeline = nullptr;
    // The content (a movie) whose timeline or script started the sound.
    const void* content = nullptr;
    // The composed transforms of `timeline`'s chain, kept by its player.
    SoundXform timelineXform;
    // Tells its host when the sound ends (a timeline's completion flag, a script sound).
    bool wantsCompletion = false;
    // A script sound (positions restart at each loop from version 10 on).
    bool isScriptSound = false;
    bool wantsFrameTicks = false;
    // The security context of the code that made the sound, and the one of its data;
    // compared by the natives, never followed by the mix.
    const void* creatorContext = nullptr;
    const void* ownerContext = nullptr;
    SoundRecord* sound;
    SoundEnvelope envelope;
    uint8_t syncFlags = 0;
    int32_t loopsLeft = 0;
    uint32_t inPoint = 0;
    uint32_t outPoint = kNoOutPoint;
    uint32_t played[kMaxSoundOutputBuffers] = {};
    uint32_t playedTotal = 0;
    uint32_t lastPlayed = 0;
    uint32_t lastHeardMs = 0;
    int32_t swfVersion = 10;
    uint32_t envelopePos = 0;
    int64_t framePos = 0;
    int64_t endFrame = 0;
    bool primed = false;
    uint8_t lastFrame[4] = {};
    std::unique_ptr<SoundDecoder> decoder;
    std::unique_ptr<SoundXform> ownXform;
    bool pendingStart = false;
    bool peaksOn = false;
    int32_t leftPeak = 0;
    int32_t rightPeak = 0;
    bool notifyComplete = false;
    bool fadeInRequest = false;
    SoundPositionSync* positionSync = nullptr;

    // The sound plays through an output of its own; the mix reads it only for the spectrum
    // capture, as it is (its transform already applied), and admitting it turns the
    // capture on.
    bool heardElsewhere = false;

    // Stream channels.
    bool isStream = false;
    int32_t chunkLeft = 0;
    int32_t silencePending = 0;
    bool chunkFlag = false;
    bool chunkIsSilence = false;
    bool starved = false;
    bool noData = false;
    int32_t retriesLeft = 0;
    uint32_t startMs = 0;
};

// The last pass's first frames of output and the owners of the channels it mixed.
struct SoundSpectrumCapture {
    static constexpr uint32_t kFrames = 512;
    static constexpr uint32_t kOwners = 32;
    int16_t left[kFrames] = {};
    int16_t right[kFrames] = {};
    const void* owners[kOwners] = {};
    uint32_t ownerCount = 0;
};

// Whether code of the first context may reach what the second one made.
using SoundContextAccess = bool (*)(const void* caller, const void* other);

class SoundMix final : public SoundMixBuffers {
public:
    static constexpr uint32_t kMaxChannels = 32;
    static constexpr uint32_t kMaxOldContentChannels = 8;
    static constexpr int32_t kOldContentVersion = 8;
    static constexpr uint32_t kScratchBuffers = 32;
    static constexpr uint32_t kAccumulatorSamples = 1024;
    static constexpr uint32_t kSpectrumFrames = SoundSpectrumCapture::kFrames;
    // Ten seconds of idle output at 44.1 kHz, and one frame.
    static constexpr uint64_t kIdleCloseSamples = 441001;

    SoundMix();
    ~SoundMix() override;
    SoundMix(const SoundMix&) = delete;
    SoundMix& operator=(const SoundMix&) = delete;

    // Binds the platform output and takes its geometry (proposing 4 buffers of 4096
    // bytes). The output is opened by the first admitted channel.
    void init(PlatformSoundOutput* output);

    // SoundMixBuffers, with the sound lock held.
    Zunder::PlatformCriticalSection& soundLock() override { return m_lock; }
    void fillBuffer(uint32_t index, bool silent) override;
    void markBufferQueued(uint32_t index, uint32_t latencyMs) override;
    void allocateBuffer(uint32_t index) override;
    void releaseBuffer(uint32_t index) override;
    bool isBufferFree(uint32_t index) override;
    void prepareScratchBuffers() override;

    // Admits the channel (the list takes a reference): true when it plays, or, for a
    // channel with `pendingStart`, waits to be started by `startPendingChannels`.
    bool addChannel(CSoundChannel* channel, int32_t swfVersion);
    // Once per frame of a host: purges stopped channels and starts the pending ones whose
    // record has a format by now (a loading sound's first frame header was found); a
    // pending channel that cannot start then (no decoder, a start beyond the end), or
    // whose record completed without a format, is dropped without completing.
    void startPendingChannels(SoundChannelHost* host);
    // The listed channels of `host` that want frame ticks, each with a reference taken.
    void collectFrameTickChannels(SoundChannelHost* host, std::vector<CSoundChannel*>& out);
    void checkIdle();
    // A channel of `host` whose end is to be told, with the reference the list held;
    // null when none.
    CSoundChannel* takeCompletedChannel(SoundChannelHost* host);

    void stopAllChannels();
    void stopChannelsOfHost(SoundChannelHost* host);
    // Stops the channels of `host` whose creator `caller` may reach.
    void stopChannelsFor(SoundChannelHost* host, const void* caller, SoundContextAccess access);
    bool hasInaccessibleChannel(const void* caller, SoundContextAccess access);
    void stopChannelsOfDefinition(const void* owner);
    void stopSound(const SoundRecord* record);
    // Stops the channels attached to `ownerTimeline` and, when a name is given, playing a
    // sound character whose export name (`exportNameOf`) is it, ignoring ASCII case.
    using SoundCharacterName = const char* (*)(const void* soundCharacter);
    void stopChannelsById(const void* ownerTimeline, const char* name, SoundCharacterName exportNameOf);
    // Stops the channels that `identity` started: as their content or creator context.
    void stopChannelsOfContent(const void* identity);
    // Every channel naming `timeline` (as its timeline or owner timeline) names
    // `replacement` instead (its parent, or none).
    void retargetTimeline(const void* timeline, const void* replacement);
    // Runs `visit` on every listed channel of `host` that has a timeline, under the lock
    // (the player refreshes their transform chains).
    template <typename Visit>
    void forEachTimelineChannel(SoundChannelHost* host, Visit&& visit) {
        Zunder::CriticalSectionLocker lock(&m_lock);
        for (CSoundChannel* channel = m_first; channel; channel = channel->next)
            if (channel->host == host && channel->timeline && !channel->stopRequested) visit(*channel);
    }
    bool isSoundPlaying(const SoundRecord* record);
    void removeStoppedChannels();

    // A host pauses: the output closes when only its channels play.
    void closeIfOnlyHost(SoundChannelHost* host);
    // A host resumes: the output opens again, its first channel fading in.
    void resumeHost(SoundChannelHost* host);

    void setPlaybackMode(SoundPlaybackMode mode);
    SoundPlaybackMode playbackMode() const { return m_playbackMode; }
    void shutdown();

    bool spectrumCaptureOn() const { return m_spectrumOn; }
    // False without output buffers (the capture is then left as it was).
    bool copySpectrum(SoundSpectrumCapture& out);
    void setUseSpeakerphoneForVoice(bool on);
    bool useSpeakerphoneForVoice();

    bool isOutputOpen() const { return m_output && m_output->isOutputOpen(); }
    uint32_t channelCount();
    uint32_t idleBuffers() const { return m_idleBuffers; }
    uint32_t samplesPerBuffer() const { return m_samplesPerBuffer; }
    uint32_t bufferCount() const { return m_bufferCount; }
    uint32_t outputFormat() const { return m_outputFormat; }
    const SoundOutputBuffer& buffer(uint32_t index) const { return m_buffers[index]; }

private:
    void buildBuffer(uint32_t index);
    // Produces `need` frames of the channel into `out` (skips them when null).
    void mixChannel(CSoundChannel& channel, uint32_t index, uint8_t* out, uint32_t need);
    void mixStreamChannel(CSoundChannel& channel, uint32_t index, uint8_t* out, uint32_t need);
    SoundXform effectiveXform(const CSoundChannel& channel) const;
    // The end of the sound or of one loop: restarts at the in point or ends the channel.
    void reachedEnd(CSoundChannel& channel, bool& done);
    // Sets the channel's end and decoder and seeks it to its in point: false when it
    // cannot play (no decoder, or it starts at or after its end).
    bool startChannel(CSoundChannel& channel);
    void seekTo(CSoundChannel& channel, int64_t frame);
    bool openOutput();
    void closeOutput();
    void allocateBuffers();
    void freeBuffers();
    void markAllStopped();
    void captureSpectrum(const int16_t* mixed, uint32_t frames);
    // The first `samples` samples of the pass's scratch buffers summed with saturation:
    // those heard here only, or every one.
    void sumScratches(int16_t* into, uint32_t samples, bool heardHereOnly);

    Zunder::PlatformCriticalSection m_lock;
    PlatformSoundOutput* m_output = nullptr;
    CSoundChannel* m_first = nullptr;
    CSoundChannel* m_completedFirst = nullptr;
    uint32_t m_idleBuffers = 0;
    uint32_t m_bufferCount = 4;
    uint32_t m_samplesPerBuffer = 1024;
    uint32_t m_outputFormat = 0xf;
    uint32_t m_framesPerBuffer = 0;
    uint32_t m_bytesPerBuffer = 0;
    SoundOutputBuffer m_buffers[kMaxSoundOutputBuffers];
    std::vector<uint8_t> m_bufferData[kMaxSoundOutputBuffers];
    uint32_t m_heardAt[kMaxSoundOutputBuffers] = {};
    std::vector<uint8_t> m_scratch[kScratchBuffers];
    bool m_scratchHeardHere[kScratchBuffers] = {};
    uint32_t m_scratchIndex = 0;
    int32_t m_accumulator[kAccumulatorSamples] = {};
    bool m_channelsChanged = false;
    bool m_spectrumOn = false;
    SoundSpectrumCapture m_spectrum;
    SoundPlaybackMode m_playbackMode = SoundPlaybackMode::kMedia;
};

}  // namespace coreplayer
