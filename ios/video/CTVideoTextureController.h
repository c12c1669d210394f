#pragma once
// Plays one URL for a video texture and pulls its frames as 32-bit BGRA pixel buffers.
// Over the shared machinery (`AVPlaybackController`) it differs in these ways:
//
// - a completed load builds nothing once the owner has turned initialization off
//   (`setStartInitialization(false)`); otherwise it makes the display link (paused, on
//   the main loop's default mode), the item and its pixel-buffer output;
// - the ready step keeps the track sizes (`m_width`, `m_height`, kept across stops),
//   tells the stream core, and starts at once;
// - a start plays, resumes the link, tells the stream core and reports
//   "NetStream.Play.Start"; it marks the texture valid;
// - on each tick of the link, a new buffer for the next refresh replaces the one held
//   and pauses the link until something resumes it (normally the consumer's next
//   fetch); a tick without one marks the texture invalid;
// - seeks report their outcome themselves, also without a player, and enable the
//   visual tracks again after the end of the item;
// - the end of the item pauses the link and completes the play.
//
// Reports and notices go to the stream of the texture (`setVideoTexture`), only while
// one is set and has a stream core. Everything runs on the main thread; `playComplete`
// holds the controller's own lock while it changes the state and reports.

#include <memory>
#include <mutex>

#include "host/avfoundation/AVPlayerItemVideoOutput.h"
#include "host/corevideo/CVPixelBuffer.h"
#include "host/quartzcore/CADisplayLink.h"
#include "ios/video/AVPlaybackController.h"
#include "ios/video/NativeStreamReports.h"

namespace ios {

class CTVideoTextureController : public AVPlaybackController {
public:
    static constexpr double kMediaDataChangeAdvance = 0.1;

    CTVideoTextureController() = default;
    ~CTVideoTextureController() override;

    void setVideoTexture(NativeStreamReports* texture) { m_textureVideo3DObj = texture; }
    void setStartInitialization(bool start) { m_startInitialization = start; }
    // "NetStream.Play.Failed" and a stop, for an owner that found no URL.
    void urlError();
    void resumeDisplayLink();
    // The latest frame, not retained for the caller; null before the first, which also
    // marks the texture invalid.
    const host::CVPixelBufferRef& getPixelBufferRef();
    double getWidth() const { return m_width; }
    double getHeight() const { return m_height; }
    // Not-a-number while the duration is unknown.
    float getVideoDuration() const { return float(host::CMTimeGetSeconds(m_durationTime)); }
    bool isTexValid() const { return m_isTexValid; }

    void pause(bool paused);
    bool seek(host::CMTime time);
    void stop() override;
    void playComplete();
    void cleanup();
    void setVideoTrackStatus(int enabled);
    void sendNetStreamStatus_classType(const char* code, const char* level);
    // The output's advance notice of new media data.
    void outputMediaDataWillChange();
    void displayLinkCallback(host::CADisplayLink& link);

    const std::shared_ptr<host::CADisplayLink>& displayLink() const { return m_displayLink; }
    const std::shared_ptr<host::AVPlayerItemVideoOutput>& videoOutput() const {
        return m_avplayerItemVideoOutput;
    }

protected:
    void assetLoaded(const std::shared_ptr<host::AVURLAsset>& asset, const host::NSURL& url,
                     bool isHLS) override;
    void itemFailed() override;
    void videoSizesKnown(double width, double height) override;
    void readyToStart() override { startPlaying(); }
    void reachedEnd() override;
    void resumedByBufferNotice() override { resumeDisplayLink(); }
    void report(const char* code, const char* level) override { sendNetStreamStatus_classType(code, level); }

private:
    void startPlaying();
    void pauseDisplayLink();
    NativeStreamReports* streamCore() const;

    double m_width = 0;
    double m_height = 0;
    bool m_isTexValid = false;
    host::CVPixelBufferRef m_pixels;
    NativeStreamReports* m_textureVideo3DObj = nullptr;
    std::shared_ptr<host::CADisplayLink> m_displayLink;
    bool m_startInitialization = true;
    std::shared_ptr<host::AVPlayerItemVideoOutput> m_avplayerItemVideoOutput;
    std::recursive_mutex m_lock;
};

}  // namespace ios
