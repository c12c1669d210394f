/*
 * Carries out a script's stream commands on the stream core and forwards what is left to the
 * server. Each command enters through `call`, which picks an operation by name and sends the
 * command unchanged when the operation answers false. In a call, index 1 is the name, index 2 an
 * object awaiting the reply, and the arguments begin at index 3. `play2` rewrites its options as a
 * plain "play" and enters `call` again. Pausing spans several calls: `pause` sets
 * `m_serverPausePending`, and `onPlaybackStep` or a later `play` may turn it into a full pause
 * through `requestServerPause`.
 */
#include "media/stream/ServerStreamController.h"

#include <strings.h>
#include <algorithm>
#include <cmath>

#include "media/stream/MediaTime.h"
#include "media/stream/NetStreamCore.h"

namespace coreplayer {

namespace {

bool sameText(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The size test comes first, so a missing argument counts the same as one of the wrong kind.
bool argumentIs(const StreamCall& call, size_t index, CommandValue::Kind kind) {
    return call.size() > index && call[index].kind == kind;
}

}  // namespace

void ServerStreamController::call(const StreamCall& call) {
    // The operations below read `call[1].text` without a check of their own and rely on this test.
    if (call.size() < 2 || !call[1].isString()) return;
    const std::string& name = call[1].text;
    bool handled = false;
    // Both names share one operation; if it answers false, the call still goes out under the name
    // the script used.
    if (sameText(name, "play2") || sameText(name, "loadMetadata")) {
        handled = play2(call);
    } else if (sameText(name, "play")) {
        handled = play(call);
    } else if (sameText(name, "seek")) {
        handled = seek(call);
    } else if (sameText(name, "pause")) {
        handled = pause(call);
    } else if (sameText(name, "publish")) {
        handled = publish(call);
    }
    if (!handled) sendCall(call);
}

// Transaction id 0 goes out unless index 2 holds an object, which is then registered as a pending
// call under the id that is sent.
void ServerStreamController::sendCall(const StreamCall& call) {
    StreamConnection* connection = m_stream.connection();
    if (!connection) return;
    uint32_t transactionId = 0;
    if (argumentIs(call, 2, CommandValue::kObject)) transactionId = connection->addPendingCall(call[2]);
    // The `min` keeps the start iterator within a call of two values, which then sends no
    // arguments.
    std::vector<CommandValue> values(call.begin() + std::min<size_t>(3, call.size()), call.end());
    send(call[1].text, transactionId, values);
}

// Does nothing without a connection, for a direct publisher or for a group stream, so callers
// needn't test for these before sending.
void ServerStreamController::send(const std::string& name, uint32_t transactionId,
                                  const std::vector<CommandValue>& values, bool onConnectionQueue) {
    StreamConnection* connection = m_stream.connection();
    if (!connection || m_stream.peer().directPublisher() || m_stream.peer().groupStream()) return;
    net::CommandWriter writer(m_stream.objectEncoding() >= 3 ? uint8_t(net::rtmp::kAmf3Command)
                                                             : uint8_t(net::rtmp::kAmf0Command));
    writer.writeString(name);
    writer.writeNumber(transactionId);
    writer.writeNull();
    for (const CommandValue& value : values) value.writeTo(writer);
    // A message on the connection queue carries stream id 0, so a command about one stream must
    // name that stream among its values, as "deleteStream" does.
    if (onConnectionQueue) {
        connection->sendConnectionMessage(
            net::RtmpMessage::make(writer.type(), 0, connection->playerTimeMs(), std::move(writer.bytes)));
        return;
    }
    connection->sendStreamMessage(
        StreamQueue::kData, net::RtmpMessage::make(writer.type(), m_stream.streamId(),
                                                   connection->playerTimeMs(), std::move(writer.bytes)));
}

// Takes the call by value because it overwrites index 1 and index 2; callers may leave both blank.
// The undefined value at index 2 means the rewritten play awaits no reply. Going back through
// `call` lets `play` prepare the core before anything is sent.
void ServerStreamController::dispatchPlay(StreamCall call) {
    call.resize(std::max<size_t>(call.size(), 3));
    call[1] = CommandValue::of(std::string("play"));
    call[2] = CommandValue::undefined();
    this->call(call);
}

bool ServerStreamController::play2(const StreamCall& call) {
    if (!argumentIs(call, 3, CommandValue::kObject)) return false;
    const CommandValue& options = call[3];
    const CommandValue* streamName = options.member("streamName");
    const CommandValue* start = options.member("start");
    const CommandValue* length = options.member("len");
    const CommandValue* transition = options.member("transition");
    enum { kReset, kAppend } mode = kReset;
    // A play whose argument is false: `play` withdraws the play request for it and the server
    // receives the false.
    StreamCall stop = {call[0], {}, {}, CommandValue::of(false)};
    if (transition && transition->isString()) {
        const std::string& text = transition->text;
        if (sameText(text, "stop")) {
            dispatchPlay(stop);
            return true;
        }
        if (sameText(text, "append")) {
            mode = kAppend;
        } else if (sameText(text, "resume")) {
            // With an empty buffer at time 0 there is nothing to resume, so the call falls through
            // and is converted like "reset". Otherwise the server gets the original options with
            // the offset set to the last video time in seconds, 12500 ms becoming 12.5.
            if (!(m_stream.bufferLengthMs() == 0 && m_stream.streamTimeMs() == 0)) {
                StreamCall changed = call;
                changed[3].setMember("offset",
                                     CommandValue::of(double(m_stream.buffer().lastVideoTime()) * 0.001));
                m_stream.setInBufferPause(true);
                m_stream.setPlayRequested(true);
                sendCall(changed);
                return true;
            }
        } else if (sameText(text, "switch")) {
            const CommandValue* offset = options.member("offset");
            // A negative offset is replaced by a point ahead of all that has arrived or been
            // shown, plus the buffered length up to 3 seconds. With 5000 ms buffered, a last video
            // time of 42000, a last presented time of 40000 and a stream time of 39.5, the offset
            // is 3 + 42 = 45.
            if (offset && offset->isNumber() && offset->number < 0) {
                const double latest = std::max(double(m_stream.buffer().lastVideoTime()),
                                               double(m_stream.lastPresentedTime())) *
                                      0.001;
                const double replaced = std::min(m_stream.bufferLengthMs() * 0.001, 3.0) +
                                        std::max(latest, m_stream.streamTime());
                StreamCall changed = call;
                changed[3].setMember("offset", CommandValue::of(replaced));
                m_stream.setPlayRequested(true);
                sendCall(changed);
                return true;
            }
            // The negated comparison also refuses an offset equal to the current time, and NaN.
            // Answering true keeps the refused switch from the server.
            if (offset && offset->isNumber() && !(offset->number > m_stream.streamTime())) {
                m_stream.notifyStatus("NetStream.Play.Failed", "error",
                                      "Switch offset is earlier than current stream time");
                return true;
            }
            m_stream.setPlayRequested(true);
            return false;
        } else if (!sameText(text, "reset")) {
            m_stream.setPlayRequested(true);
            return false;
        }
    }
    if (!streamName || !streamName->isString()) {
        dispatchPlay(stop);
        return true;
    }
    // Converts seconds to milliseconds, while the fallback is passed on unscaled: a start of 1.5
    // gives 1500, a missing one gives -2.
    auto ms = [](const CommandValue* value, double missing) {
        return CommandValue::of(value && value->isNumber() ? value->number * 1000 : missing);
    };
    StreamCall play = {call[0], {}, {}, *streamName};
    // The number of values matters, because `play` tells the modes apart by it. Append always
    // fills up to index 6, so `play` sees seven values and can keep a playing recorded stream
    // going; the reset forms stop at six or fewer. A length without a start still needs the
    // start's fallback, or it would land at index 4.
    if (mode == kAppend) {
        play.push_back(ms(start, -2));
        play.push_back(ms(length, -1));
        play.push_back(CommandValue::of(false));
    } else if (length && length->isNumber()) {
        play.push_back(ms(start, -2));
        play.push_back(ms(length, -1));
    } else if (start && start->isNumber()) {
        play.push_back(ms(start, -2));
    }
    dispatchPlay(play);
    return true;
}

// Apart from group streams this answers false, so the state set here is in place before `call`
// sends the command.
bool ServerStreamController::play(const StreamCall& call) {
    if (m_stream.peer().groupStream()) return playFromGroup(call);
    m_stream.setPlayRequested(true);
    bool resetting = false;
    // Either boolean lifts the pause, but only false withdraws the play request made just above.
    if (call.size() >= 4 && call[3].kind == CommandValue::kBoolean) {
        if (!call[3].boolean) m_stream.setPlayRequested(false);
        m_stream.setPaused(false);
    }
    // A true at index 6 forces a reset. A buffered recorded stream otherwise escapes it only when
    // it is already playing and the call has at least seven values, as an append has. Other
    // streams are reset unless they are playing.
    if (argumentIs(call, 6, CommandValue::kBoolean) && call[6].boolean) {
        resetting = true;
    } else if (m_stream.buffer().bufferTimeMs() != 0 && m_stream.buffer().recordedStream()) {
        resetting = !(m_stream.playState() == NetStreamCore::kPlaying && call.size() >= 7);
    } else {
        resetting = m_stream.playState() != NetStreamCore::kPlaying;
    }
    if (resetting) {
        std::string name = argumentIs(call, 3, CommandValue::kString) ? call[3].text : std::string();
        m_stream.beginPlay(std::move(name));
    }
    // Set only after the choice above has read the old state; a stream still paused keeps the
    // state it has.
    if (!m_stream.paused()) m_stream.setPlayState(NetStreamCore::kPlaying);
    if (resetting) {
        // A pause the server knows only as "pauseRaw" is completed here, ahead of the new play,
        // which `call` sends after this method returns.
        if (m_stream.buffer().bufferTimeMs() != 0 && m_serverPausePending && m_stream.paused())
            requestServerPause(false);
        m_resumeInBuffer = false;
        // Index 4 is in milliseconds and is divided first because the helper takes seconds: 1500
        // stays 1500, and a negative start such as -2 becomes 0.
        m_stream.buffer().setLastVideoTime(
            argumentIs(call, 4, CommandValue::kNumber) ? scriptSecondsToMs(call[4].number / 1000.0) : 0);
    }
    if (argumentIs(call, 3, CommandValue::kString) && !call[3].text.empty())
        m_stream.setPlayName(call[3].text);
    m_stream.buffer().clearResumeTime();
    return false;
}

// A stream that isn't playing is only marked as begun and playing, and the server gets the seek. A
// playing one tries its buffer first; if that succeeds the answer is true and the command isn't
// forwarded, otherwise the core seeks and the server is asked.
bool ServerStreamController::seek(const StreamCall& call) {
    if (m_stream.playState() != NetStreamCore::kPlaying) {
        m_resumeInBuffer = false;
        m_stream.setStreamBegun();
        m_stream.setPlayState(NetStreamCore::kPlaying);
        return false;
    }
    const bool hasTime = argumentIs(call, 3, CommandValue::kNumber);
    const uint32_t ms = hasTime ? scriptSecondsToMs(call[3].number / 1000.0) : 0;
    const bool buffered = m_stream.buffer().bufferTimeMs() != 0 && !m_stream.directMode();
    if (hasTime && (buffered || m_stream.directMode())) m_stream.notifySeekStart(ms);
    if (hasTime && buffered && isLocalSeekTarget(ms) && m_stream.seekLocally(ms, call)) {
        m_bufferPaused = false;
        return true;
    }
    m_resumeInBuffer = false;
    m_stream.seek(ms);
    // Later pause and transmit commands report the last video time, so it must follow the seek
    // target. A call without a number leaves it alone here.
    if (hasTime) m_stream.buffer().setLastVideoTime(ms);
    return false;
}

// The front of the back buffer is included but the newest queued time is not. At 10000 with a
// front of 4000 and a newest time of 15000, 4000 and 14999 qualify while 3999 and 15000 don't.
// Without a back buffer front, no earlier time qualifies.
bool ServerStreamController::isLocalSeekTarget(uint32_t ms) const {
    const uint32_t now = m_stream.streamTimeMs();
    if (ms == now) return true;
    if (mediaTimeAfter(ms, now)) return mediaTimeBefore(ms, m_stream.buffer().lastQueuedTime());
    const int64_t front = m_stream.buffer().backBufferFrontTime();
    return front != NetStreamBuffer::kNone && !mediaTimeBefore(ms, uint32_t(front));
}

// Registers the object at index 2 as `sendCall` does, because a seek done in the buffer never gets
// there and its reply would otherwise have no pending call.
void ServerStreamController::sendSeek(const StreamCall& call) {
    StreamConnection* connection = m_stream.connection();
    if (!connection) return;
    uint32_t transactionId = 0;
    if (argumentIs(call, 2, CommandValue::kObject)) transactionId = connection->addPendingCall(call[2]);
    send("seekRaw", transactionId,
         std::vector<CommandValue>(call.begin() + std::min<size_t>(3, call.size()), call.end()));
}

// Without a boolean argument the call toggles the pause. Live streams, and streams not yet
// playing, answer false so that `call` forwards the command; the remaining path sends its own
// message and answers true, which prevents a second one.
bool ServerStreamController::pause(const StreamCall& call) {
    const bool old = m_stream.paused();
    const bool now = argumentIs(call, 3, CommandValue::kBoolean) ? call[3].boolean : !old;
    if (m_stream.playState() != NetStreamCore::kPlaying) {
        m_stream.setPaused(now);
        // Lifting the pause of an idle stream also starts it.
        if (!now && m_stream.playState() == NetStreamCore::kIdle) {
            m_resumeInBuffer = false;
            m_stream.setStreamBegun();
            m_stream.setPlayState(NetStreamCore::kPlaying);
        }
        return false;
    }
    const bool live = m_stream.directMode() ||
                      (m_stream.buffer().bufferTimeMs() != 0 && !m_stream.buffer().recordedStream());
    bool result = false;
    if (live) {
        // Without a buffer time, pausing and resuming both empty the live audio. A buffered live
        // stream resets its buffer on pausing only.
        if (now != old && m_stream.buffer().bufferTimeMs() == 0 && m_stream.directMode()) {
            m_bufferPaused = true;
            m_stream.emptyLiveAudio();
        } else if (now != old && m_stream.buffer().bufferTimeMs() != 0 && now) {
            m_bufferPaused = true;
            m_stream.buffer().reset(true, false);
        }
        m_stream.setPaused(now);
    } else {
        bool pausing = now;
        if (!old && now) {
            m_stream.buffer().reset(true, true);
            // Remembers that playback can go on from the buffer. A seek sent to the server or a
            // play that resets clears this, and the resume below then uses the other form of
            // buffer reset.
            m_resumeInBuffer = true;
        } else if (!old && !now) {
            m_resumeInBuffer = true;
            m_stream.setInBufferPause(true);
        }
        m_stream.setPaused(now);
        if (pausing) {
            m_stream.buffer().latchPauseNotify();
            // The limit is twice the buffer time but at least 600000 ms: a buffer time of 2000
            // gives 600000, one of 400000 gives 800000. Up to it "pauseRaw" is sent and the full
            // pause stays pending; beyond it the full command goes at once and nothing is left
            // pending.
            const uint32_t limit = std::max<uint32_t>(2 * m_stream.buffer().bufferTimeMs(), 600000);
            if (m_stream.buffer().bufferLength(true) <= limit) {
                sendPauseRaw(true);
                if (!old) m_serverPausePending = true;
            } else {
                m_bufferPaused = true;
                m_stream.buffer().reset(true, false);
                send(call[1].text, 0, std::vector<CommandValue>(call.begin() + 3, call.end()));
                m_serverPausePending = false;
            }
        } else if (m_serverPausePending && m_stream.buffer().recordedStream()) {
            if (!m_resumeInBuffer) {
                m_stream.buffer().reset(false, false);
                m_bufferPaused = true;
            } else {
                m_stream.buffer().reset(false, true);
                m_stream.setInBufferPause(false);
            }
            m_stream.buffer().latchUnpauseNotify();
            m_stream.buffer().latchPlayStatus(false);
            sendPauseRaw(false);
        } else {
            m_stream.buffer().latchUnpauseNotify();
            if (m_resumeInBuffer && old) m_stream.buffer().latchPlayStatus(false);
            // The last video time can be negative, hence the floor of 0 before it is sent.
            send(call[1].text, 0,
                 {CommandValue::of(false),
                  CommandValue::of(double(std::max<int64_t>(0, m_stream.buffer().lastVideoTime())))});
            m_stream.setInBufferPause(true);
            m_serverPausePending = false;
        }
        result = true;
    }
    if (!now) m_bufferPaused = false;
    return result;
}

// A group stream plays what the group brings of the name; nothing goes to a server. The
// stream starts afresh, as it does on every stream change inside the group.
bool ServerStreamController::playFromGroup(const StreamCall& call) {
    StreamConnection* connection = m_stream.connection();
    // Every exit of this method answers true, even for an unusable call, since nothing of it may
    // reach the server.
    if (call.size() < 4) return true;
    // True and false alike stop the group's play by passing a null name.
    if (call[3].kind == CommandValue::kBoolean) {
        if (connection) connection->playFromGroup(nullptr);
        return true;
    }
    if (call[3].kind != CommandValue::kString) return true;
    const std::string& name = call[3].text;
    // Playing in the group ends what the stream published there.
    if (m_stream.playState() == NetStreamCore::kPublishing) {
        m_stream.peer().setPublishedName({});
        m_stream.close(false);
    }
    if (!connection || !connection->playFromGroup(&name)) {
        m_stream.notifyStatus("NetStream.Play.Failed", "error");
        return true;
    }
    m_stream.setPlayRequested(true);
    m_stream.notifyStatus("NetStream.Play.Reset", "status", "Playing and resetting " + name);
    m_stream.notifyStatus("NetStream.Play.Start", "status", "Started playing " + name);
    m_stream.beginPlay(name);
    m_stream.setPlayName(name);
    m_stream.setPlayState(NetStreamCore::kPlaying);
    m_stream.restartGroupPlay(m_resumeInBuffer);
    return true;
}

// A group stream publishes into its group: the name must be a text the group takes, and
// the stream keeps it with a leading "/".
bool ServerStreamController::publishToGroup(const StreamCall& call, bool unpublish) {
    StreamConnection* connection = m_stream.connection();
    PeerStreamRecord& record = m_stream.peer();
    if (unpublish) {
        if (connection) connection->unpublishFromGroup();
        const std::string& old = record.publishedName();
        // Built before the name is cleared, since `old` may refer into the record. Dropping the
        // leading slash turns "/news" into "news is now unpublished."; an empty name reads "NULL".
        const std::string description =
            (old.size() > 1 ? old.substr(1) : std::string("NULL")) + " is now unpublished.";
        record.setPublishedName({});
        m_stream.notifyStatus("NetStream.Unpublish.Success", "status", description);
        return true;
    }
    // The group is asked last, only for a text that isn't empty, and the record changes only after
    // it accepts.
    if (!argumentIs(call, 3, CommandValue::kString) || call[3].text.empty() || !connection ||
        !connection->publishToGroup(call[3].text)) {
        m_stream.notifyStatus("NetStream.Publish.BadName", "error");
        return true;
    }
    record.setPublishedName("/" + call[3].text);
    m_stream.notifyStatus("NetStream.Publish.Start", "status", call[3].text + " is now published.");
    return true;
}

// A stream that plays from a peer, or stands for one, cannot publish; a direct-connections publisher
// publishes to the peers that subscribe, and tells its connection nothing.
bool ServerStreamController::publish(const StreamCall& call) {
    if (m_stream.peer().peerConnected() || m_stream.peer().subscriber()) {
        m_stream.notifyStatus("NetStream.Publish.Failed", "error");
        return true;
    }
    if (m_stream.playState() == NetStreamCore::kPlaying) m_stream.close(false);
    // Only an explicit false unpublishes; a missing argument or true takes the publishing path.
    const bool unpublish = argumentIs(call, 3, CommandValue::kBoolean) && !call[3].boolean;
    m_stream.beginPublish(unpublish ? NetStreamCore::kIdle : NetStreamCore::kPublishing);
    if (m_stream.peer().groupStream()) return publishToGroup(call, unpublish);
    if (!m_stream.peer().directPublisher()) return false;
    // The pointer refers into the caller's call; it is null when index 3 isn't text.
    m_stream.publishToPeers(!unpublish, argumentIs(call, 3, CommandValue::kString) ? &call[3] : nullptr);
    return true;
}

// Reports the stream time, whereas the full pause command reports the last video time.
void ServerStreamController::sendPauseRaw(bool pause) {
    // Whole seconds as 32-bit milliseconds (12.7 s goes as 12000).
    const uint32_t ms = uint32_t(uint64_t(std::floor(m_stream.streamTime())) * 1000);
    send("pauseRaw", 0, {CommandValue::of(pause), CommandValue::of(double(int32_t(ms)))});
}

void ServerStreamController::onClose(bool deleteStream) {
    StreamConnection* connection = m_stream.connection();
    if (!connection) return;
    send("closeStream", 0, {});
    // Sent after "closeStream" and on the connection's queue, with the stream id as a value.
    if (deleteStream) send("deleteStream", 0, {CommandValue::of(double(m_stream.streamId()))}, true);
}

void ServerStreamController::onReset(bool detach) {
    m_bufferPaused = false;
    m_resumeInBuffer = false;
    m_transmitStopped = false;
    // A reset that doesn't detach keeps the pending pause, so `requestServerPause` can still
    // complete it.
    if (detach) m_serverPausePending = false;
}

void ServerStreamController::setTransmit(bool start) {
    if (m_transmitStopped == !start) return;
    // Held through the send, so nothing done under the buffer's lock comes between reading the
    // last video time and reporting it.
    std::lock_guard buffer(m_stream.buffer().lock());
    m_transmitStopped = !start;
    m_stream.setInBufferPause(true);
    send(start ? "startTransmit" : "stopTransmit", 0,
         {CommandValue::of(bool(m_stream.paused())),
          CommandValue::of(double(std::max<int64_t>(0, m_stream.buffer().lastVideoTime())))});
}

// While paused, the buffer may grow to twice the buffer time, at least 60000 ms, but never past
// the stream's maximum. A buffer time of 2000 gives 60000 and one of 50000 gives 100000, unless
// the maximum is lower.
void ServerStreamController::onPlaybackStep() {
    const uint32_t bufferTime = m_stream.buffer().bufferTimeMs();
    if (bufferTime == 0 || !m_stream.paused() || !m_serverPausePending) return;
    const uint32_t limit =
        std::min<uint32_t>(std::max<uint32_t>(2 * bufferTime, 60000), m_stream.maxPauseBufferTime());
    if (m_stream.buffer().bufferLength(true) >= limit) requestServerPause(false);
}

// Forcing skips the checks. Clearing the flag at the end stops `onPlaybackStep` from asking again
// and makes the next resume go out as a full command.
void ServerStreamController::requestServerPause(bool force) {
    if (!force && (m_stream.buffer().bufferTimeMs() == 0 || !m_serverPausePending ||
                   !m_stream.buffer().recordedStream()))
        return;
    send("pause", 0,
         {CommandValue::of(true),
          CommandValue::of(double(std::max<int64_t>(0, m_stream.buffer().lastVideoTime())))});
    m_stream.setInBufferPause(true);
    m_serverPausePending = false;
}

}  // namespace coreplayer
