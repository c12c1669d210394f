#pragma once
// The engine object behind one script NetStream: it takes media from its connection
// into its play buffer (or, at buffer time 0, its live queue), feeds it in timestamp
// order to its decoder on its own decode thread "NetStreamDataFeeder", presents the
// picture due at the media clock on its viewers once per player frame, and reports every
// change of state as a status event.
//
// Threads: the main thread (natives, the decode step, status delivery), the decode
// thread, the connection's network threads (the enqueue hooks), the decoder host's
// threads (through the decoder listener, which only latches) and the sound mixer's
// thread, which pulls the stream's audio. Locks, outermost first: the mixer's sound lock
// (held by a pull), the decode lock, the live queue lock, the buffer lock; the clock,
// frame, stream time, frame statistics, rate meter and audio listener locks are leaves.
// So the audio channel joins and leaves the mixer with no stream lock held. Status
// events are latched under the locks and sent on the main thread after they are left.
// The decode thread is stopped and waited for before the decoder goes and before the
// core is destroyed, so it never outlives the core; the audio channel is detached from
// the core, under the sound lock, before the decoder goes.
//
// Every message the stream drops or is done with goes back through `releaseMessage`.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/threads/PlatformEvent.h"
#include "base/threads/TSafeThread.h"
#include "media/stream/FileStreamController.h"
#include "media/stream/LiveMessageQueue.h"
#include "media/stream/MediaClock.h"
#include "media/stream/NetStreamBuffer.h"
#include "media/stream/PeerStreamRecord.h"
#include "media/stream/PublishQueue.h"
#include "media/stream/RateMeter.h"
#include "media/stream/SegmentQueue.h"
#include "media/stream/ServerStreamController.h"
#include "media/stream/StreamAudioChannel.h"
#include "media/stream/StreamClock.h"
#include "media/stream/StreamCommand.h"
#include "media/stream/StreamConnection.h"
#include "media/stream/VideoOutputBridge.h"
#include "media/stream/VideoSource.h"
#include "media/video/DecoderListener.h"
#include "media/video/MediaDecoder.h"
#include "media/video/VideoDecoderHost.h"

namespace coreplayer {

class CorePlayer;
class PlatformStreamOutput;
class SecurityContextTable;
struct SecurityContext;
class StreamOutputClient;

// The script side of a stream: status events and client calls reach script here.
class StreamScriptSide {
public:
    virtual ~StreamScriptSide() = default;
    struct Delivery {
        bool handlerCalled = false;
        bool resultTrue = false;
    };
    // The object's encoding: 3 or more sends commands in their AMF3 form.
    virtual uint32_t objectEncoding() const { return 0; }
    // Calls the stream object's "onStatus" with {code, level, description, details}.
    virtual Delivery deliverStatus(const std::string& code, const std::string& level,
                                   const std::string& description, const std::string& details) = 0;
    // The object forgets what it derived from the saved metadata.
    virtual void dropCachedMetadata() {}
    // A frame reached the viewers ("render" event).
    virtual void frameRendered() {}
    // A direct-connections publisher publishes `name` (none when the script gave no
    // string) to the peers that subscribe to it, or (`publish` false) unpublishes.
    virtual void publishToPeers(bool publish, const CommandValue* name) {
        (void)publish;
        (void)name;
    }
};

// What the stream takes from its player besides the connection.
struct StreamEnvironment {
    CorePlayer* player = nullptr;
    DecoderSources decoderSources;
    // Sound formats (the high nibble of an audio message's first byte, as 0 to 240) the
    // sound mixer plays; absent: all of them.
    std::function<bool(uint32_t soundFormat)> soundFormatSupported;
    int32_t swfVersion = 17;
    // Where a decoder for the stream's codecs comes from; absent: the decoder host of
    // the decoder set-up. Null fails the play.
    std::function<MediaDecoder*(const MediaConfig& config, MediaFormat& format)> openDecoder;
    // The mixer that plays the stream's audio, and the player it plays for. Without a
    // mixer the stream has no sound output and keeps time by the player's clock.
    SoundMix* soundMix = nullptr;
    SoundChannelHost* soundHost = nullptr;
    // The player's security contexts, where a server stream's samples get the context of
    // the connection's URL; absent: a server stream's samples belong to no content.
    SecurityContextTable* securityContexts = nullptr;
    // Makes the platform output of the live audio output that plays a stream's audio at
    // buffer time 0; absent: the audio queue output.
    std::function<std::unique_ptr<PlatformStreamOutput>(StreamOutputClient& client, int32_t rate,
                                                        int channels)>
        makeLiveAudioOutput;
};

class NetStreamCore : public VideoSource, private StreamAudioPull {
public:
    static constexpr const char* kDecodeThreadName = "NetStreamDataFeeder";
    static constexpr uint32_t kFeederWaitMs = 15;
    static constexpr uint32_t kThreadStopWaitMs = 100000;
    static constexpr uint32_t kFirstBufferStepMs = 2000;
    static constexpr uint32_t kFirstUnderrunStepMs = 5000;
    static constexpr uint32_t kLaterUnderrunStepMs = 10000;
    static constexpr uint32_t kNewestFrameTime = 2147483646;
    // The least buffered length ahead at which an in-buffer seek asks the server to stop.
    static constexpr uint32_t kTransmitHoldMs = 90000;
    static constexpr int64_t kNone = -1;
    static constexpr uint32_t kRateMeters = 8;
    // The rate meters: video, audio and data bytes, all bytes with the server's pause
    // and resume marks, video messages (100 each); then the timed meters of decoded
    // video, decoded audio and rendered video.
    enum Meter : uint32_t {
        kVideoBytes,
        kAudioBytes,
        kDataBytes,
        kAllBytes,
        kVideoMessages,
        kDecodedVideo,
        kDecodedAudio,
        kRenderedVideo
    };
    static constexpr uint32_t kFrameTimes = 16;

    NetStreamCore(StreamConnection* connection, StreamEnvironment environment);
    ~NetStreamCore() override;
    NetStreamCore(const NetStreamCore&) = delete;
    NetStreamCore& operator=(const NetStreamCore&) = delete;

    // ----- script side, viewers and audio timelines
    void setScriptSide(StreamScriptSide* side) { m_scriptSide = side; }
    void attachVideo(StreamViewer* viewer, VideoSource** backRef, bool clearFirst) override;
    void detachVideo(StreamViewer* viewer) override;
    int32_t sourceKind() const override { return kStreamSource; }
    size_t viewerCount() const { return m_viewers.size(); }
    // Audio timelines are opaque here: the sound side knows what they are.
    void attachAudio(void* timeline, void** backRef, bool clearFirst);
    void detachAudio(void* timeline);
    void* firstAudioTimeline();

    // Delivers a status on the main thread; true when a handler answered true (with
    // `wantResult`) or the connection took an unhandled error.
    bool notifyStatus(const std::string& code, const std::string& level, const std::string& description = {},
                      const std::string& details = {}, bool wantResult = false);
    bool statusInDelivery() const { return m_statusInDelivery; }

    // ----- the connection's hooks (network threads)
    void enqueueMessage(StreamMessagePtr message, bool wake);
    void enqueueDataMessage(StreamMessagePtr message, bool wake);
    void enqueueLive(StreamMessagePtr message);
    // A received message of this stream: media and data go to the play buffer, anything
    // but a command is released; a command is left in `message` (answer true) for the
    // caller to hand over in the frame step.
    bool takeReceived(StreamMessagePtr& message);
    // The server's user control event about this stream: its begin, the end of its data,
    // the traffic marks.
    void onUserControl(uint16_t event);
    void deliverAudioToTimelines(StreamMessagePtr message);
    // The server's stream begin.
    void onStreamReset(bool keepSeek);
    void onStreamBegin(uint32_t timeMs, bool endSequence);
    void setBufferTime(uint32_t ms);
    uint32_t bufferTime() const { return m_bufferTimeMs; }
    // User control events 31 and 32 mark the all-bytes meter.
    void markTraffic(uint16_t marker);
    // Every message of type 6 or more received or sent (network threads).
    void countBytes(uint32_t bytes, uint8_t messageType);

    // ----- statistics (main thread), by message kind: 0 all, 8 and 40 audio, 9 and 41
    // video, 18 and 50 data, 51 video messages; other kinds give 0.
    double bytesPerSecond(uint32_t kind);
    double byteCount(uint32_t kind);
    double maxBytesPerSecond();
    double playbackBytesPerSecond();
    // Queued bytes and seconds of kind 0 audio, 1 video, 2 data.
    uint32_t bufferByteLength(uint32_t kind);
    double bufferLength(uint32_t kind);
    bool isLive() const { return m_directMode || !m_buffer.recordedStream(); }
    // The server's play status: a start, or with `isStop` the end of what it sends.
    void onServerPlayStatus(bool isStop) { m_buffer.latchPlayStatus(isStop); }
    // The server's "onStatus" on the stream: what the core takes from it (the stream's
    // begin and end, the name a play or transition names), then the status for script.
    void onServerStatus(const std::string& code, const std::string& level, const std::string& description,
                        const std::string& details);
    // A data message for script, named `name` (its first value): the values of "onMetaData"
    // and "onXMPData" (any case) are kept for NetStream.info, and the script side forgets
    // what it derived from the last ones; false for the names of the stream's own
    // messages and "|RtmpSampleAccess", which script does not hear.
    bool takeDataMessageName(const std::string& name, const net::RtmpMessage& message);
    // The picture size: the decoder's, else what "onMetaData" or the platform's player
    // told (main thread); 0 while unknown.
    uint32_t videoWidth() const { return m_width; }
    uint32_t videoHeight() const { return m_height; }
    // The "framerate" (else "videoframerate") of the last "onMetaData"; 0 without one.
    double metaDataFrameRate() const { return m_metaDataFrameRate; }
    // What the last "|RtmpSampleAccess" allows content to copy of the stream's audio
    // samples and video pictures; neither before one.
    bool audioSampleAccess() const { return m_audioSampleAccess; }
    bool videoSampleAccess() const { return m_videoSampleAccess; }
    // The content whose samples the stream's audio channel carries, which a copy of what
    // the mixer played must be allowed to read: a file's is its source's media context;
    // a server stream's the context of the connection's URL, whose verdict stands for
    // every reader: allowed while the server's audio switch is on, else refused as
    // content that no policy file opened. Null for appended bytes (the content's own).
    SecurityContext* audioSampleContext();
    void setServerEnd(bool end) { m_flags.serverEnd = end; }
    void setStreamBegun() { m_flags.streamBegun = true; }

    // ----- lifecycle
    void registerStreamId(uint32_t streamId) {
        m_streamId = streamId;
        m_publishQueue.setStreamId(streamId);
    }
    uint32_t streamId() const { return m_streamId; }
    StreamConnection* connection() const { return m_connection; }
    // Unbinds from the connection and closes; a second teardown does nothing.
    void teardown();
    // The core's destructor runs: nothing may be reported to script any more.
    bool destroying() const { return m_destroying; }
    // The stream moved to another connection of a server that keeps streams over a
    // reconnect: it has no message stream id until the new server gives one, takes the
    // new connection's URI (a connection to "null" makes it forget its last played name
    // instead), and a paused stream asks the new server to pause it, unless a pause is
    // already on its way while it buffers.
    void reattach();
    void clearPlayRequest();
    void setPlayName(std::string name) { m_playName = std::move(name); }
    const std::string& playName() const { return m_playName; }
    const std::string& connectionUri() const { return m_connectionUri; }
    // The AMF0 values of the last "onMetaData" and "onXMPData" (behind an AMF3 message's
    // format byte); empty when none came.
    const std::vector<uint8_t>& metaData() const { return m_metaData; }
    const std::vector<uint8_t>& xmpData() const { return m_xmpData; }

    // The head of the data queue once its time has come: at the media clock, or at once
    // in direct mode and once the stream has stopped (main thread). The caller delivers
    // it and hands it back to `releaseMessage`.
    StreamMessagePtr takeDueDataMessage();
    // The time data messages are due at, in ms: the stream time while paused or
    // resyncing; the last picture once the decoder drained and the stream stopped; the
    // media clock of a buffered stream; at buffer time 0 the live audio output's clock
    // (the last audio time before it heard anything), or the last picture without audio.
    uint32_t dataClockMs();
    // The data clock, kept; the stream time follows it up to the last picture.
    uint32_t updateDataClock();
    uint32_t lastDataClock() const { return m_dataClock; }
    // A file stream whose play so far holds only data (main thread): its source hands on
    // data messages alone, and media first brings an empty data message, the end of the
    // state.
    bool dataOnly() const { return m_dataOnly; }
    void setDataOnly(bool on) { m_dataOnly = on; }
    // The next data message of the data-only state, for script through the file host,
    // unless it lies behind the data clock; the end marker (always due) tells script the
    // play completed and ends the state. False when none was delivered.
    bool deliverDataOnlyMessage();
    // Every message the stream lets go of.
    void releaseMessage(StreamMessagePtr message);
    // A message the stream made itself (not received): released without the connection.
    // A re-stamped copy carries what its original's times were.
    void adoptMadeMessage(const net::RtmpMessage* message, PreSeekStamp stamp = {});
    PreSeekStamp preSeekStamp(const net::RtmpMessage* message);
    uint32_t playerTimeMs() const;
    void wakeDecodeThread() { m_wake.signal(); }

    // ----- commands (main thread)
    enum PlayState : uint32_t { kIdle = 0, kPublishing = 1, kPlaying = 2 };
    // The command path of every script command.
    void call(const StreamCall& call);
    ServerStreamController* controller() { return m_controller.get(); }
    // A stream on a connection without a server plays files: its commands go to the
    // file controller, made on the first one, which uses `host` given before it.
    void setFileStreamHost(FileStreamHost* host) { m_fileHost = host; }
    FileStreamController* fileController() { return m_fileController.get(); }
    // The first viewer that is a stage video or a video texture, when it is a stage
    // video (a texture).
    StreamViewer* stageVideoViewer() const;
    StreamViewer* textureViewer() const;

    // ----- what the platform's media player reports (main thread)
    // A status with no further fields, delivered at once.
    void postStatus(const char* code, const char* level);
    // The video's natural size; the file controller's next step tells "onMetaData".
    void setNativeVideoSize(int32_t width, int32_t height);
    void notifyNativePlaybackStarted();
    void notifyNativeFrameReady();
    // The play's completion as content of version 12 and later hears it.
    void sendPlayStatusComplete();
    uint32_t playState() const { return m_playState; }
    void setPlayState(uint32_t state) { m_playState = state; }
    bool publishing() const { return m_playState == kPublishing; }
    // A publish (`state` kPublishing) or an unpublish (kIdle): the publish queue starts
    // afresh at the script's buffer time, the stream is unpaused and its time is 0.
    void beginPublish(uint32_t state);
    // Media of a publishing stream (any thread): through the publish queue while it is
    // on, else straight onto the stream's outgoing queue `queue`. Nothing goes out while
    // the stream does not publish or has no message stream id.
    void sendPublishedMedia(uint32_t queue, net::RtmpMessage message);
    PublishQueue& publishQueue() { return m_publishQueue; }

    // ----- direct connections of the peer transport
    PeerStreamRecord& peer() { return m_peer; }
    // The stream becomes a direct-connections publisher: stream id 1, and it never sends
    // anything of its own to the connection.
    void becomeDirectPublisher();
    // The stream's outgoing path (any thread; queue 0 audio, 1 video, 2 data and
    // commands, 3 other). A direct-connections publisher copies the message to each of
    // its subscribers that takes it: audio only while the subscriber receives audio,
    // video while it receives video, nothing while it paused itself. Any other stream
    // puts a `relayed` message into its publish queue while that is on, else onto the
    // connection.
    void sendMessage(uint32_t queue, net::RtmpMessage message, bool relayed);
    // An "onStatus" command to the other end of the stream: {level, code} and the
    // description when there is one.
    void sendOnStatus(const std::string& level, const std::string& code, const std::string& description = {});
    // The answer to the other end's call `transactionId`: "_result" with the encoded value the
    // called method gave (undefined when empty), or, without an answer, "_error" with
    // "NetConnection.Call.Failed".
    void sendCallAnswer(uint32_t transactionId, const std::vector<uint8_t>* answer);
    // What a publisher sends a subscriber it takes on: "|RtmpSampleAccess" with what it
    // lets the subscriber copy, then the user control event "stream begin" with the
    // stream's id.
    void sendStreamBegin();
    void sendSampleAccess();
    // A publisher's reliability settings named by `mask` (PeerStreamRecord) go to each of
    // its subscribers that did not set its own; every stream whose settings change tells
    // its transport.
    void setPeerReliability(uint32_t mask);
    // The stream's own reliability settings reach its transport.
    void applyReliability();
    // What a publisher lets its subscribers copy of its audio and its video.
    void setAudioSampleAccess(bool on) { m_audioSampleAccess = on; }
    void setVideoSampleAccess(bool on) { m_videoSampleAccess = on; }
    // The stream clock's reading now, in seconds.
    double streamClockSeconds() { return m_clock.elapsedMs(playerTimeMs()) / 1000.0; }
    // The script side's part of a publish on a direct-connections publisher.
    void publishToPeers(bool publish, const CommandValue* name) {
        if (m_scriptSide) m_scriptSide->publishToPeers(publish, name);
    }
    void setPlayRequested(bool requested) { m_playRequested = requested; }
    bool playRequested() const { return m_playRequested; }
    uint32_t objectEncoding() const { return m_scriptSide ? m_scriptSide->objectEncoding() : 0; }
    uint32_t maxPauseBufferTime() const { return m_maxPauseBufferTimeMs; }
    void setMaxPauseBufferTime(uint32_t ms) { m_maxPauseBufferTimeMs = ms; }
    uint32_t backBufferTime() const { return m_backBufferTimeMs; }
    void setBackBufferTime(uint32_t ms) { m_backBufferTimeMs = ms; }
    uint32_t bufferTimeMax() const { return m_bufferTimeMaxMs; }
    // Kept only while the stream buffers and is fed by script or plays live from a server.
    void setBufferTimeMax(uint32_t ms);
    bool checkPolicyFile() const { return m_checkPolicyFile; }
    void setCheckPolicyFile(bool check) { m_checkPolicyFile = check; }
    // Whether scripts let the decoder use hardware, which no decoder here has, and
    // whether they still may change that: the choice closes once the stream plays,
    // seeks or pauses.
    bool useHardwareDecoder() const { return m_useHardwareDecoder; }
    void setUseHardwareDecoder(bool use) { m_useHardwareDecoder = use; }
    // Whether the stream's live audio goes through the jitter buffer whatever its codec
    // (a voice codec always does).
    bool useJitterBuffer() const { return m_useJitterBuffer; }
    // Kept for every later live audio output and given to the one playing at once.
    void setUseJitterBuffer(bool use);
    bool hardwareChoiceOpen() const { return m_hardwareChoiceOpen; }
    void closeHardwareChoice() { m_hardwareChoiceOpen = false; }
    // The codec of the video and the FLV sound format of the audio being decoded; 2048
    // and 128 while there is none.
    uint32_t videoCodecId() const { return m_videoCodec; }
    uint32_t audioCodecId() const { return m_audioFormat >> 4; }
    // The script's in-buffer seek flag is set and the stream could seek in its buffer:
    // no file source, a buffer time, and a server that offers it.
    bool inBufferSeekAvailable() const;
    bool receivesVideo() const { return m_receiveVideo; }

    // ----- playback (main thread)
    // One step of the frame: statuses, decoder set-up, the picture due; true when one
    // was presented.
    bool decodeStep();
    // Stops and waits for the decode thread, releases the decoders and empties the queues;
    // the server hears "closeStream" (and "deleteStream").
    void close(bool deleteStream = false);
    // A script's close: inside one of the stream's own status deliveries it waits for
    // `closeIfDeferred`, which the next play runs first.
    void requestClose();
    void closeIfDeferred();
    // Stops playback and forgets the play: queues, decoders, times.
    void resetPlayback(bool detach, bool destroy);
    // A group stream's play starts afresh (a new play, or another stream of the name):
    // the buffer empties (keeping its queues when `keepQueues`), the decoders open again
    // and the clock resyncs on what comes next (NetStreamCorePeers.cpp).
    void restartGroupPlay(bool keepQueues);
    // The group brought another stream of the played name: what is buffered stays, and
    // the clock resyncs on the new stream's times.
    void resyncForNewGroupStream();
    void startDataFeeder();
    void stopDataFeeder();
    // Seeks within what the decoder was given: a resync at `ms` with seek reset.
    void seek(uint32_t ms);
    // Content of SWF version 12 and later hears "NetStream.SeekStart.Notify" first.
    void notifySeekStart(uint32_t ms);
    // A seek to `ms` done within the back buffer and the queues, with the server told by
    // "seekRaw" (the call's arguments from index 3); false when in-buffer seeking is not
    // available or the target lies outside the buffered data. `keepBuffer` latches no
    // seek notice. Afterwards the server is asked to send again when a `forward` seek
    // left less than the buffer time of a recorded stream ahead, or to stop sending when
    // more than three buffer times (at least 90 s) lie ahead of an unpaused stream.
    bool seekInBuffer(uint32_t ms, const StreamCall& call, bool forward, bool keepBuffer);
    // The local form of the script's seek: the target, the decoder's position and the
    // clock move, and the decode thread runs on from there. False: nothing changed.
    bool seekLocally(uint32_t ms, const StreamCall& call);
    // Moves `frames` frames forward or back through the buffered data of a server stream
    // that seeks in its buffer; nothing when no frame lies there.
    void step(int32_t frames);
    void setPaused(bool paused);
    bool paused() const { return m_flags.paused; }
    uint32_t streamTimeMs() const;
    double streamTime() const;
    uint32_t bufferLengthMs() const;
    uint32_t bufferedBytes() const;
    MediaDecoder* decoder() const { return m_decoder; }
    bool feederRunning() const { return m_feederRunning.load(); }

    // ----- what the buffer and the engine read
    bool inBufferPause() const { return m_flags.inBufferPause; }
    void setInBufferPause(bool pause) { m_flags.inBufferPause = pause; }
    bool isFileStream() const { return m_fileController != nullptr; }
    bool dataGeneration() const { return m_dataGeneration; }
    void setDataGeneration(bool on) { m_dataGeneration = on; }
    bool serverStream() const { return !isFileStream() && !m_dataGeneration; }
    bool zeroBufferMode() const { return m_flags.zeroBuffer; }
    bool directMode() const { return m_directMode; }
    // Audio is not taken: the script turned it off, or this play cannot play it.
    bool audioDisabled() const { return !m_receiveAudio || m_audioDropped; }
    void setReceiveAudio(bool receive) { m_receiveAudio = receive; }
    void setReceiveVideo(bool receive) { m_receiveVideo = receive; }
    void setInBufferSeek(bool on) { m_inBufferSeek = on; }
    bool soundFormatSupported(uint32_t soundFormat) const;
    bool stopped() const { return m_flags.stopped; }
    bool streamBegun() const { return m_flags.streamBegun; }
    // A new play: the pending command's state; the controller sends the command.
    void beginPlay(std::string name);
    // Under the live queue lock and the buffer lock, in that order.
    void startBuffering();
    bool resyncPending() const { return m_resync; }
    bool seekPending() const { return m_flags.seekPending; }
    void setStreamTime(double seconds);
    // Where a step counts from: the last frame shown, else the stream time.
    uint32_t stepReferenceMs() const;
    int64_t resyncTime() const { return m_resyncTime; }
    void resyncAt(int64_t timeMs);
    int64_t lastSubmittedAudio() const { return m_lastSubmittedAudio; }
    int64_t lastSubmittedVideo() const { return m_lastSubmittedVideo; }
    bool hasAudio() const { return m_audioFormat != kNoMediaCodec; }
    bool hasVideo() const { return m_videoCodec != kNoMediaCodec; }
    uint32_t adaptiveBufferStep() const { return m_adaptiveStepMs; }
    // The step for the next underrun: 5000 ms the first time, 10000 ms later.
    uint32_t nextUnderrunStep();
    NetStreamBuffer& buffer() { return m_buffer; }
    // What the decoder took since the key frame at or before the play position; under
    // the live queue lock and the buffer lock.
    const SegmentQueue& segments() const { return m_segments; }
    LiveMessageQueue& liveQueue() { return m_live; }
    std::recursive_mutex& decodeLock() { return m_decodeLock; }
    RateMeter& meter(uint32_t index) { return *m_meters[index]; }
    std::recursive_mutex& rateMeterLock() { return m_rateMeterLock; }
    StreamClock& clock() { return m_clock; }
    int32_t swfVersion() const { return m_environment.swfVersion; }
    uint32_t droppedFrames() const { return m_droppedFrames; }
    uint32_t decodedFrames() const { return m_decodedFrames; }
    double currentFps() {
        std::lock_guard guard(m_frameStatisticsLock);
        return m_currentFps;
    }
    void updateFrameRate(bool newFrame);
    uint32_t lastPresentedTime() const { return m_lastPresentedVideo; }

    // ----- stream audio (main thread)
    // The transform of the stream's sound: kept for every later audio channel and given
    // to the playing one at once.
    void setSoundTransform(const SoundXform& transform);
    SoundXform soundTransform() const { return m_soundTransform ? *m_soundTransform : SoundXform{}; }
    bool hasAudioChannel() const { return m_audioChannel != nullptr; }
    // At buffer time 0 the stream's audio bypasses the decoder: the live audio output
    // (with its jitter buffer) plays it as it comes. Made on entering direct mode and let
    // go on leaving it (main thread).
    void updateLiveAudioOutput();
    bool hasLiveAudioOutput();
    // The live audio output's jitter switch as it stands (false without one).
    bool liveAudioUsesJitterBuffer();
    // The live output's channel is listed in the mixer, where its samples are analysed.
    bool liveAudioIsAnalysed();
    // A pause at buffer time 0: what is queued and what the live output holds goes.
    void emptyLiveAudio();
    // The last AAC sequence header given to the decoder or the live audio output (empty:
    // none since the play began).
    std::vector<uint8_t> heldAudioConfiguration();
    // The flag bits of the PCM the decoder gives (rate, 16-bit, stereo).
    uint32_t audioFormatWord() const { return m_audioFormatWord; }

private:
    struct WeakNode {
        void* target;
        void** backRef;
    };
    struct LiveAudio;
    struct Flags {
        std::atomic<bool> paused{false};
        std::atomic<bool> stopped{false};
        std::atomic<bool> decodersPending{false};
        std::atomic<bool> restartDecoders{false};
        std::atomic<bool> endOfStreamSignalled{false};
        std::atomic<bool> drained{false};
        std::atomic<bool> inBufferPause{false};
        std::atomic<bool> framePresented{false};
        std::atomic<bool> seekPending{false};
        std::atomic<bool> stepPending{false};
        std::atomic<bool> completionPending{false};
        std::atomic<bool> zeroBuffer{true};
        std::atomic<bool> closed{false};
        std::atomic<bool> endOfMediaReached{false};
        std::atomic<bool> completionHandled{false};
        std::atomic<bool> audioEndMarker{false};
        std::atomic<bool> showNextFrameEarly{false};
        std::atomic<bool> seekResetPending{false};
        std::atomic<bool> streamBegun{false};
        std::atomic<bool> serverEnd{false};
    };
    // What the decoder's threads report, latched for the main thread.
    class Listener final : public DecoderListener {
    public:
        explicit Listener(NetStreamCore& core) : m_core(core) {}
        void drained(uint32_t kind) override;
        void decoderEvent(uint32_t kind, uint32_t code) override;
        void resyncToSegments() override;

    private:
        NetStreamCore& m_core;
    };

    // What a new position forgets: the end of input and of media, the last submitted times,
    // and with `clearSegmentQueue` what a new decoder would have been fed again.
    void resetSeekState(bool clearSegmentQueue);
    static void feederEntry(void* core);
    void feederLoop();
    void feederPass();
    bool submitMessage(uint32_t queue);
    // The markers still owed to the decoder (re-fed segments), non-video first; false
    // when the decoder refused one, which stays listed with those after it.
    bool offerPendingMarkers();
    // The decoder asked to be fed again: from the segment queue's first marker on.
    void resyncFromSegments();
    // Forgets what a new decoder would be fed again: the markers still owed and the
    // segment queue.
    void clearSegments();
    bool openDecoders();
    void releaseDecoders();
    // The mixer's channel of the stream's audio, started afresh at each resync.
    void startAudio();
    void releaseAudioChannel();
    // A mixer that cannot take the channel leaves the stream without audio.
    void dropAudio();
    bool audioStillHeard();
    int32_t pullStreamAudio(uint8_t* out, int32_t frames, StreamAudioChannel& channel) override;
    // Direct mode: the queued audio goes to the live audio output; under the decode, live
    // queue and buffer locks.
    void feedLiveAudio();
    void playLiveAudioWithoutDecoder();
    void releaseLiveAudioOutput();
    bool presentFrame(uint32_t timeMs);
    void clearViewer(StreamViewer* viewer);
    void takeLegacyMetaData(std::string_view body);
    // The first viewer that is a stage video or a video texture.
    StreamViewer* platformViewer() const;
    void countReceived(const net::RtmpMessage& message);
    uint32_t mediaClockMs();
    uint32_t firstViewerFlags() const;
    void followViewerFlags();

    StreamConnection* m_connection;
    StreamEnvironment m_environment;
    StreamScriptSide* m_scriptSide = nullptr;
    // Read by the microphone's capture thread, which sends through the stream.
    std::atomic<uint32_t> m_streamId{0};
    bool m_dataGeneration = false;
    std::atomic<bool> m_dataOnly{false};
    std::atomic<uint32_t> m_dataClock{0};
    bool m_useHardwareDecoder = true;
    bool m_hardwareChoiceOpen = true;
    bool m_useJitterBuffer = false;
    uint32_t m_adaptiveStepMs = kFirstBufferStepMs;
    uint32_t m_underruns = 0;
    std::atomic<bool> m_inBufferSeek{false};
    uint32_t m_backBufferTimeMs = 3000;
    uint32_t m_maxPauseBufferTimeMs = 600000;
    uint32_t m_bufferTimeMaxMs = 0;
    bool m_checkPolicyFile = false;

    // Declared before the queues that use them, so they outlive the queues.
    std::recursive_mutex m_decodeLock;
    std::recursive_mutex m_frameLock;
    mutable std::recursive_mutex m_streamTimeLock;
    std::recursive_mutex m_frameStatisticsLock;
    std::recursive_mutex m_rateMeterLock;
    std::recursive_mutex m_audioListenerLock;

    NetStreamBuffer m_buffer;
    LiveMessageQueue m_live;
    PublishQueue m_publishQueue;
    std::atomic<bool> m_directMode{false};
    std::vector<WeakNode> m_audioTimelines;
    std::vector<WeakNode> m_viewers;
    bool m_videoAttached = false;
    // The first Video's flag byte as the decoder last got it.
    uint32_t m_viewerFlags = 0;

    double m_streamTime = 0;
    std::atomic<bool> m_resync{false};
    std::atomic<int64_t> m_resyncTime{kNone};
    bool m_statusInDelivery = false;
    bool m_closeDeferred = false;
    std::atomic<bool> m_receiveAudio{true};
    std::atomic<bool> m_receiveVideo{true};

    double m_currentFps = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_frameTimes[kFrameTimes] = {};
    uint32_t m_minFrameTime = 0;
    uint32_t m_maxFrameTime = 0;
    uint32_t m_decodedFrames = 0;
    std::atomic<uint32_t> m_droppedFrames{0};

    std::atomic<uint32_t> m_bufferTimeMs{0};
    StreamClock m_clock;
    std::unique_ptr<RateMeter> m_meters[kRateMeters];
    Flags m_flags;

    std::atomic<int64_t> m_seekTarget{kNone};
    std::atomic<int64_t> m_lastSeekTarget{kNone};
    std::atomic<bool> m_dimensionChangePending{false};
    bool m_stepRequest = false;
    std::atomic<uint32_t> m_lastPresentedVideo{0};
    std::atomic<int64_t> m_lastDecodedAudio{kNone};
    std::atomic<int64_t> m_lastSubmittedAudio{kNone};
    std::atomic<int64_t> m_lastSubmittedVideo{kNone};
    // Guards the clock: the mixer's thread re-anchors it on every pull.
    mutable std::mutex m_clockLock;
    MediaClock m_mediaClock;
    // Set and cleared on the main thread under the clock lock.
    StreamAudioChannel* m_audioChannel = nullptr;
    std::atomic<uint32_t> m_audioFormatWord{0};
    std::unique_ptr<SoundXform> m_soundTransform;
    // Under the live queue lock: the live audio output, the transform it plays with, the
    // sound format of the audio it was last given (kNoMediaCodec: none or ended), the
    // AAC configuration it was last given.
    std::unique_ptr<LiveAudio> m_liveAudio;
    std::optional<SoundXform> m_liveTransform;
    std::atomic<uint32_t> m_liveAudioFormat{kNoMediaCodec};
    std::vector<uint8_t> m_heldAudioConfiguration;
    // The time of the last audio message given to the live audio output and the player
    // time it was given at (kNone: none yet).
    std::atomic<int64_t> m_lastAudioTime{kNone};
    std::atomic<int64_t> m_lastAudioPlayerMs{kNone};
    int64_t m_tailWaitFrom = kNone;
    std::atomic<bool> m_audioDropped{false};

    // Under the decode lock: each listed marker holds one reference.
    std::vector<MediaMarker*> m_markerList;
    SegmentQueue m_segments;

    DecodedFrame m_currentFrame;
    bool m_hasCurrentFrame = false;

    Zunder::TSafeThread m_feeder;
    Zunder::PlatformEvent m_wake;
    std::atomic<bool> m_feederRunning{false};

    MediaDecoder* m_decoder = nullptr;
    std::atomic<uint32_t> m_videoCodec{kNoMediaCodec};
    std::atomic<uint32_t> m_audioFormat{kNoMediaCodec};
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    double m_metaDataFrameRate = 0;
    bool m_audioSampleAccess = false;
    bool m_videoSampleAccess = false;
    VideoOutputBridge m_bridge;
    Listener m_listener{*this};
    std::atomic<bool> m_listenerDrained{false};
    std::atomic<bool> m_listenerFailed{false};
    std::atomic<bool> m_resyncToSegments{false};

    std::vector<uint8_t> m_metaData;
    std::vector<uint8_t> m_xmpData;
    std::string m_playName;
    std::string m_connectionUri;
    std::unique_ptr<ServerStreamController> m_controller;
    PeerStreamRecord m_peer;
    std::atomic<uint32_t> m_playState{kIdle};
    bool m_playRequested = false;
    std::mutex m_madeLock;
    std::unordered_map<const net::RtmpMessage*, PreSeekStamp> m_madeMessages;
    std::atomic<uint32_t> m_droppedFramesSeen{0};
    FileStreamHost* m_fileHost = nullptr;
    bool m_destroying = false;
    // Last: its source goes before anything of the core it reads.
    std::unique_ptr<FileStreamController> m_fileController;
};

}  // namespace coreplayer
