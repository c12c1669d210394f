#pragma once
// What a stream on a connection without a server does with its script's commands: play
// sets up a progressive file source for a local file or a download, seek goes into the
// file by its index, pause holds the decoders. The player fills in the host: URL
// resolution and the access check, the player's mapping of a URL, the local path of a
// URL, downloads (whose bytes come back through the source's `appendData`) with their
// cancelling, and temporary files for them.
//
// A stream shown by a stage video or a VideoTexture that plays a file of a kind the
// platform's media player plays itself (an HLS playlist, or a name ending in ".mov",
// ".m4v", ".mp4", ".f4v", ".3gp", ".3g2" or ".m4a", any case, before any query) goes to
// that player instead (`nativePlayback`): to the stage video's native view, made on the
// first such play and kept until the stream closes, or to the texture's own player.
// Seek, pause and close go there too; the player's size, start and frame notices,
// which the stream core latches, become "onMetaData", the texture's "renderState" and
// its "textureReady" at the next playback step. A stream that is destroyed ends the
// platform's playback without any report.
//
// Main thread only. Where the play buffer's lock and the source's main lock are both
// held, the buffer's comes first.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/stream/AppendBytesFeeder.h"
#include "media/stream/NetStreamNativePlayback.h"
#include "media/stream/ProgressiveFileSource.h"
#include "media/stream/StreamCommand.h"
#include "media/stream/StreamMessage.h"
#include "media/stream/VideoTexturePlayer.h"

namespace coreplayer {

class NetStreamCore;
struct SecurityContext;

class FileStreamHost {
public:
    virtual ~FileStreamHost() = default;
    // The name resolved against the content's base.
    virtual std::string resolveUrl(const std::string& name) = 0;
    // The content may read `url`.
    virtual bool allowUrl(const std::string& url) = 0;
    // The path of a local URL; empty for a URL to download.
    virtual std::string localPath(const std::string& url) = 0;
    // The player's replacement of a URL to play (an application URL's file URL), if any.
    virtual std::optional<std::string> mapMediaUrl(const std::string&) { return std::nullopt; }
    // Starts the download of `url` (`start` false: a play with start time 0); its bytes
    // go to the controller's source through `appendData`.
    virtual void requestDownload(const std::string& url, bool start) = 0;
    // A download that the platform's player makes: when the stream checks policy files,
    // the policy file of `url`'s domain is asked for the content first, and `then` runs
    // once it has answered, whatever it said (its verdict is the security service's);
    // otherwise at once. Nothing runs once the stream's downloads were cancelled.
    virtual void afterPolicyCheck(const std::string& url, std::function<void()> then) {
        (void)url;
        then();
    }
    // Ends every download of the stream: nothing more of it reaches a source.
    virtual void cancelDownloads() {}
    virtual std::unique_ptr<MediaByteStream> makeTemporaryStream() { return nullptr; }
    // The security context of media from `url`.
    virtual SecurityContext* mediaContext(const std::string&) { return nullptr; }
    // A data message of the file that is due, for script ("onMetaData", "onCuePoint",
    // "onPlayStatus" and the rest; reserved names never come here).
    virtual void deliverData(const net::RtmpMessage&) {}
    // Content of version 12 and later: the file played to its last picture without a
    // play status of its own ("NetStream.Play.Complete" for script).
    virtual void playComplete() {}
    // A seek point of appended bytes: its time in seconds and byte position.
    virtual void seekPoint(double, uint64_t) {}
    // The platform's media player knows the video's size: "onMetaData" with its
    // "duration" (seconds), "width" and "height".
    virtual void nativeMetaData(double, int32_t, int32_t) {}
};

class FileStreamController {
public:
    static constexpr uint32_t kMostPendingSeeks = 10;

    FileStreamController(NetStreamCore& stream, FileStreamHost* host);
    ~FileStreamController();

    // The command path: "play", "play2", "seek" and "pause"; the rest does nothing.
    void call(const StreamCall& call);
    void onPlaybackStep();
    void onClose();
    // The platform's media player takes `url` for the stream's stage video or texture;
    // false when the stream has neither or no player could be made.
    bool playNative(const std::string& url, bool stopDownloadFirst);
    // Stops the platform's playback; with `destroy` the stage video's view goes too.
    void stopNative(bool destroy);
    bool nativePlayback() const { return m_nativePlayback; }
    NetStreamNativePlayback* nativeView() const { return m_nativeView.get(); }
    // The stream core's latches of the platform player's notices.
    void markNativeMetaDataPending() { m_nativeMetaDataPending = true; }
    void markTextureStarted() { m_textureStarted = true; }
    void markTextureFramePending() { m_textureFramePending = true; }
    // The platform player's time and total bytes while it plays the stream.
    std::optional<double> nativeTime();
    std::optional<int64_t> nativeBytesTotal();
    // The stream's downloads end and its file source goes.
    void stopDownload();
    // Once a frame: the data messages that are due, then the source's messages and
    // statuses. False when the stream closed during a status handler.
    bool frameStep();
    ProgressiveFileSource* source() const { return m_source.get(); }
    // Data generation mode (a play of null): bytes of an FLV file from the script, and
    // its actions "resetBegin", "resetSeek" and "endSequence". False for an action of
    // another name, or outside the mode.
    void appendBytes(const uint8_t* bytes, size_t length);
    bool appendBytesAction(const std::string& action);
    // A due data message for script through the host (a reserved name goes nowhere);
    // the message is released.
    void deliverData(StreamMessagePtr message);

private:
    bool play(const StreamCall& call);
    void play2(const StreamCall& call);
    void seek(const StreamCall& call);
    void pause(const StreamCall& call);
    void releaseSource();
    void playData();
    // What every play does to the stream's buffers after its source is chosen.
    void startPlaying();
    void deliverDueData();
    // Whether the played name goes to the platform's media player.
    static bool playsNatively(const std::string& name);
    VideoTexturePlayer* texturePlayer();
    void sendNativeMetaData();
    void abandonNative();

    NetStreamCore& m_stream;
    FileStreamHost* m_host;
    std::shared_ptr<ProgressiveFileSource> m_source;
    uint32_t m_pendingSeeks = 0;
    // An "onPlayStatus" of the play's completion waits here until the media has played.
    StreamMessagePtr m_heldComplete;
    // The play's completion was told (each play and seek tells it once).
    bool m_completionTold = false;
    AppendBytesFeeder m_feeder;
    std::unique_ptr<NetStreamNativePlayback> m_nativeView;
    bool m_nativePlayback = false;
    bool m_nativeMetaDataPending = false;
    bool m_textureFramePending = false;
    bool m_textureStarted = false;
};

}  // namespace coreplayer
