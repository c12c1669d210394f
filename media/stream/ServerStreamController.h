#pragma once
// What a stream on a connection to a media server does with its script's commands: most
// go to the server as command messages after the stream core is prepared for them.
// `call` is the command path every command takes: "play2", "play", "seek", "pause" and
// "publish" first reach the operation of that name, which answers whether it did the whole job;
// everything else, and what an operation leaves, is sent as it came.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "media/stream/StreamCommand.h"

namespace coreplayer {

class NetStreamCore;

class ServerStreamController {
public:
    explicit ServerStreamController(NetStreamCore& stream) : m_stream(stream) {}

    // The command path.
    void call(const StreamCall& call);
    // The closing commands: "closeStream", and with `deleteStream` "deleteStream".
    void onClose(bool deleteStream);
    void onReset(bool detach);
    void onPlaybackStep();
    // Asks the server to stop sending while the paused buffer is large.
    void requestServerPause(bool force);
    // Tells the server of a seek done in the buffer: "seekRaw" with the call's arguments
    // from index 3.
    void sendSeek(const StreamCall& call);
    // Asks the server to start or stop sending ("startTransmit", "stopTransmit") with
    // the pause state and the last video time; a request that repeats the last one sends
    // nothing. Either marks the stream's buffer as paused in place.
    void setTransmit(bool start);

    bool bufferPaused() const { return m_bufferPaused; }
    bool serverPausePending() const { return m_serverPausePending; }
    bool resumeInBuffer() const { return m_resumeInBuffer; }
    bool transmitStopped() const { return m_transmitStopped; }

private:
    bool play2(const StreamCall& call);
    bool play(const StreamCall& call);
    bool seek(const StreamCall& call);
    // A target between the back buffer's front and the newest queued message, or at the
    // current time, is sought in the buffer.
    bool isLocalSeekTarget(uint32_t ms) const;
    bool pause(const StreamCall& call);
    // Publishes the name (or, given false, unpublishes): a playing stream is closed
    // first; the server hears the command as the script gave it.
    bool publish(const StreamCall& call);
    // The same for a group stream, inside its group; both do the whole job.
    bool playFromGroup(const StreamCall& call);
    bool publishToGroup(const StreamCall& call, bool unpublish);
    // Sends `name` with transaction id, null and the values; the type follows the
    // script object's encoding.
    void send(const std::string& name, uint32_t transactionId, const std::vector<CommandValue>& values,
              bool onConnectionQueue = false);
    void sendCall(const StreamCall& call);
    void sendPauseRaw(bool pause);
    void dispatchPlay(StreamCall call);

    NetStreamCore& m_stream;
    bool m_bufferPaused = false;
    bool m_serverPausePending = false;
    bool m_resumeInBuffer = false;
    // "stopTransmit" was the last transmit request sent.
    bool m_transmitStopped = false;
};

}  // namespace coreplayer
