#pragma once
// The decoder the stream engine uses when decoded media comes back to it. The host owns
// one video decoder, chosen from the factory table, and one audio decoder, and runs
// each on a thread of its own: the engine queues markers into the two input queues and
// takes pictures from the decoded-frame queue and PCM from the block buffer.
//
// Locks, always taken in this order: the thread-control lock (serialises seek and
// reconfiguration), the decoder lock (guards the decoder pointers and every call into
// the video decoder), the decoded-frame queue's lock. The input queues and the PCM
// buffer have their own locks and call nothing while holding them.
//
// Every picture handed out holds one reference on the decoder that made it, so a
// replaced decoder lives until its pictures are back. Both threads are stopped and
// waited for before the host is destroyed, on every seek and on every open.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/threads/PlatformEvent.h"
#include "base/threads/TSafeThread.h"
#include "media/video/DecodedFrameQueue.h"
#include "media/video/DecoderListener.h"
#include "media/video/MediaDecoder.h"
#include "media/video/MediaMarkerQueue.h"
#include "media/video/PcmBlockBuffer.h"
#include "media/video/StreamAudioDecoder.h"
#include "media/video/VideoCodecFactory.h"

namespace coreplayer {

class VideoDecoderHost;

// The listener the host hands its own decoders: it records their errors for the host
// and passes the rest on to the stream's listener.
class DecoderEventSink final : public DecoderListener {
public:
    explicit DecoderEventSink(VideoDecoderHost& host) : m_host(host) {}

    void pictureWords(uint32_t first, uint32_t colourSpace) override;
    void drained(uint32_t kind) override;
    void nativePictureSize(uint32_t width, uint32_t height) override;
    void decoderEvent(uint32_t kind, uint32_t code) override;
    void decoderState(uint32_t state) override;
    void report(uint32_t value) override;
    void framesFlushed() override;
    void redrawRequest() override;
    void startAudio(uint8_t start) override;

    std::atomic<DecoderListener*> streamListener{nullptr};
    std::atomic<uint32_t> audioError{0};
    std::atomic<uint32_t> videoError{0};

private:
    VideoDecoderHost& m_host;
};

// Where the host's decoders come from: the video rows, and the maker of the stream
// audio decoder.
struct DecoderSources {
    VideoDecoderFactoryTable videoRows = videoDecoderFactoryTable();
    std::function<MediaDecoder*()> createAudioDecoder = [] { return createStreamAudioDecoder(); };
};

class VideoDecoderHost final : public MediaDecoder {
public:
    static constexpr uint32_t kAudioThreadKind = 130;
    static constexpr uint32_t kVideoThreadKind = 131;
    static constexpr uint32_t kThreadStopWaitMillis = 100000;
    static constexpr uint32_t kPcmBlocks = 10;
    static constexpr uint32_t kPcmBlockBytes = 4096;

    VideoDecoderHost(CorePlayer* player, DecoderSources sources);

    bool getCapabilities(VideoOutputBridge* bridge, MediaDecoderCaps& caps) override;
    bool open(const MediaConfig& config, MediaFormat& format) override;
    bool submit(MediaMarker* marker) override;
    void getStatus(uint32_t words[4]) override;
    void drain() override;
    void setQueueLimit(uint32_t milliseconds) override;
    bool reconfigure(const MediaConfig& config, MediaFormat& format) override;
    bool setVideoFlags(uint32_t flags) override;
    void seek(uint32_t milliseconds) override;
    bool suspend(bool keepThreads) override;
    bool getFrame(uint32_t playbackMs, DecodedFrame& frame, bool force) override;
    void releaseFrame(DecodedFrame& frame) override;
    bool readSamples(PcmRequest& request) override;
    bool queryTwoWords(uint32_t first, uint32_t second) override;
    void setVideoSize(uint32_t width, uint32_t height) override;
    bool getDescription(std::string& description) override;

    // A decoder's event: code 3 from the video decoder moves on to the next decoder of
    // the codec; everything else goes to the stream's listener.
    void onDecoderEvent(uint32_t kind, uint32_t code);

private:
    friend class DecoderEventSink;
    ~VideoDecoderHost() override;

    bool selectVideoDecoder(const MediaConfig& config, uint32_t startRow);
    void stopThreads(bool keepVideoDecoder);
    void stopRunning();
    void startAudioThread();
    void startVideoThread();
    static void audioThreadEntry(void* host);
    static void videoThreadEntry(void* host);
    void audioThreadMain();
    void videoThreadMain();
    bool audioPass();
    bool videoHandleMarker(MediaMarker*& held);
    void reportPictureWords();
    bool usesFrameQueue() const;
    bool streamHasSound() const;
    bool streamHasVideo() const;

    Zunder::TSafeThread m_audioThread{kAudioThreadKind};
    Zunder::TSafeThread m_videoThread{kVideoThreadKind};
    Zunder::PlatformEvent m_videoWake;
    // Wakes the audio thread's pause between passes, so a stop does not wait it out.
    Zunder::PlatformEvent m_audioWake;
    MediaMarkerQueue m_audioQueue;
    MediaMarkerQueue m_videoQueue;
    std::atomic<bool> m_fallback{false};
    std::atomic<bool> m_audioRun{true};
    std::atomic<bool> m_videoRun{true};
    CorePlayer* m_player;
    DecoderSources m_sources;
    MediaDecoder* m_videoDecoder = nullptr;
    MediaDecoder* m_audioDecoder = nullptr;
    mutable std::recursive_mutex m_decoderLock;
    std::recursive_mutex m_threadControlLock;
    // Guards the PCM buffer's pointer against the sound output reading through it.
    std::mutex m_pcmPointerLock;
    std::unique_ptr<PcmBlockBuffer> m_pcm;
    std::unique_ptr<DecodedFrameQueue> m_frames;
    std::atomic<uint32_t> m_queueLimit{100};
    MediaConfig m_config;
    MediaFormat m_format;
    std::atomic<uint32_t> m_playbackTime{0};
    uint32_t m_seekTime = 0;
    std::atomic<uint32_t> m_droppedMarkers{0};
    std::atomic<bool> m_noFrameSinceSeek{true};
    std::atomic<bool> m_endOfInput{false};
    std::atomic<bool> m_audioDrained{false};
    std::atomic<bool> m_videoDrained{false};
    DecoderEventSink m_sink{*this};
    uint32_t m_currentRow = 0;
    uint32_t m_audioFormatWord = 0;
    MediaMarker* m_avcSequenceHeader = nullptr;
};

}  // namespace coreplayer
