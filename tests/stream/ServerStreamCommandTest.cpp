// The commands a stream on a media server sends: the play2 translations, play, pause and
// resume, seek, the generic commands, the closing commands, their AMF0 and AMF3 forms and
// their transaction ids, read back with a small AMF0 reader of the test's own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "media/stream/StreamCommand.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

// One AMF0 value as text: strings quoted, numbers in %g, objects as {name=value,...}.
std::string readValue(const std::vector<uint8_t>& bytes, size_t& at) {
    // Lengths are two bytes with the high byte first, so 1 and 2 read as 258. `at` is shared by
    // reference, which lets each reader leave it on the byte after its value.
    auto u16 = [&] {
        const size_t n = size_t(bytes.at(at)) << 8 | bytes.at(at + 1);
        at += 2;
        return n;
    };
    // Serves string values and property names alike: a name inside an object has the same length
    // and characters but no type byte before them.
    auto text = [&] {
        const size_t n = u16();
        std::string s(bytes.begin() + long(at), bytes.begin() + long(at + n));
        at += n;
        return s;
    };
    // The type byte is consumed here, so each case starts on the first byte of the value itself.
    switch (bytes.at(at++)) {
        case 0: {
            uint64_t raw = 0;
            // The eight bytes come most significant first. Shifting them together gives the same
            // bits on any host, and the copy below then reads those bits as a double without
            // breaking aliasing rules.
            for (int i = 0; i < 8; ++i) raw = raw << 8 | bytes.at(at++);
            double value;
            std::memcpy(&value, &raw, 8);
            char out[32];
            // %g keeps six significant digits: 60000 and 2.5 print as written, while 1234567 would
            // print as 1.23457e+06. Expected strings with longer numbers have to allow for that.
            std::snprintf(out, sizeof out, "%g", value);
            return out;
        }
        case 1:
            return bytes.at(at++) ? "true" : "false";
        case 2:
            return "\"" + text() + "\"";
        case 3: {
            std::string out = "{";
            for (;;) {
                const std::string name = text();
                // An object ends with an empty name followed by byte 9. Both are tested, because
                // an empty name alone may belong to a real property.
                if (name.empty() && bytes.at(at) == 9) {
                    ++at;
                    return out + "}";
                }
                // Anything longer than the opening brace means a property was already written, so
                // a comma is due.
                if (out.size() > 1) out += ",";
                out += name + "=" + readValue(bytes, at);
            }
        }
        case 5:
            return "null";
        case 6:
            return "undefined";
        default:
            return "?";
    }
}

// The command's values, or its type and first byte when it is no AMF0 command.
std::string readCommand(const net::RtmpMessage& message) {
    size_t at = 0;
    std::string out;
    if (message.type == 17) {
        // The AMF3 form of a command is a 0 byte followed by the same AMF0 values, so reading goes
        // on from the second byte with the one reader.
        if (message.payload.at(0) != 0) return "AMF3 command without its 0 byte";
        at = 1;
        out = "[17] ";
    } else if (message.type != 20) {
        // Media messages end up here, so an audio message is told as "type 8" and its payload is
        // not read.
        return "type " + std::to_string(message.type);
    }
    // A flag is needed because `out` may already hold "[17] "; testing it for emptiness would put
    // a second space before the command name.
    bool first = true;
    while (at < message.payload.size()) {
        if (!first) out += " ";
        out += readValue(message.payload, at);
        first = false;
    }
    return out;
}

// Lets a test choose the object encoding that the stream asks its script side for, while the
// statuses are still recorded by the base.
struct ScriptSideWithEncoding : RecordingScriptSide {
    uint32_t objectEncoding() const override { return encoding; }
    uint32_t encoding = 0;
};

class ServerStreamCommandTest : public StreamFixture {
protected:
    // The encoding is set before the core gets its script side, so the core finds the case's value
    // however early it asks.
    NetStreamCore& stream(uint32_t encoding = 0) {
        auto& core = makeCore();
        side.encoding = encoding;
        core.setScriptSide(&side);
        return core;
    }
    // What was sent since the last look, command queue and connection queue alike.
    std::vector<std::string> sent() {
        // `seen` counts the messages already looked at in the connection's full record. Calling
        // sent() and ignoring its result is therefore how a test skips the output of its set-up
        // steps.
        std::vector<std::string> out;
        const auto all = connection->sentMessages();
        for (size_t i = seen; i < all.size(); ++i) {
            // RTMP's user control messages are left out, so expected lists hold commands and media
            // alone. They still count in `seen` and do not come up again.
            if (all[i].second.type == 4) continue;
            out.push_back((all[i].first == TestStreamConnection::kConnectionQueue ? "conn: " : "") +
                          readCommand(all[i].second));
        }
        seen = all.size();
        return out;
    }
    // A call is laid out as an object, the command name, the responder and then the arguments. The
    // default null responder is what makes the transaction id 0 in most expected strings.
    static StreamCall command(const char* name, std::vector<CommandValue> arguments,
                              CommandValue responder = CommandValue::null()) {
        StreamCall call = {CommandValue::object(), CommandValue::of(std::string(name)), std::move(responder)};
        for (auto& argument : arguments) call.push_back(std::move(argument));
        return call;
    }
    static CommandValue text(const char* value) { return CommandValue::of(std::string(value)); }
    static CommandValue number(double value) { return CommandValue::of(value); }

    ScriptSideWithEncoding side;
    size_t seen = 0;
};

// The options give start and length in seconds and play carries milliseconds, so 2.5 becomes 2500.
// A length without a start needs -2 in the start's place, since play's arguments go by position.
TEST_F(ServerStreamCommandTest, Play2TranslatesItsOptionsIntoPlay) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, CommandValue>> options;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"reset with start and length",
         {{"streamName", text("a")}, {"start", number(5)}, {"len", number(10)}},
         {"\"play\" 0 null \"a\" 5000 10000"}},
        {"reset with a start only",
         {{"streamName", text("a")}, {"start", number(2.5)}},
         {"\"play\" 0 null \"a\" 2500"}},
        {"reset with a length only",
         {{"streamName", text("a")}, {"len", number(3)}},
         {"\"play\" 0 null \"a\" -2 3000"}},
        {"append in any case",
         {{"streamName", text("a")}, {"transition", text("APPEND")}},
         {"\"play\" 0 null \"a\" -2 -1 false"}},
        {"stop whatever else is given",
         {{"streamName", text("a")}, {"start", number(1)}, {"transition", text("stop")}},
         {"\"play\" 0 null false"}},
        {"reset without a name stops", {{"start", number(1)}}, {"\"play\" 0 null false"}},
        {"resume with nothing buffered resets",
         {{"streamName", text("a")}, {"transition", text("resume")}},
         {"\"play\" 0 null \"a\""}},
        {"another transition goes as it came",
         {{"streamName", text("a")}, {"transition", text("swap")}},
         {"\"play2\" 0 null {streamName=\"a\",transition=\"swap\"}"}},
        {"switch with a later offset goes as it came",
         {{"streamName", text("b")}, {"transition", text("switch")}, {"offset", number(4)}},
         {"\"play2\" 0 null {streamName=\"b\",transition=\"switch\",offset=4}"}},
        {"switch with a negative offset takes the current position",
         {{"streamName", text("b")}, {"transition", text("switch")}, {"offset", number(-1)}},
         {"\"play2\" 0 null {streamName=\"b\",transition=\"switch\",offset=0}"}},
        {"switch to the current time fails",
         {{"streamName", text("b")}, {"transition", text("switch")}, {"offset", number(0)}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& core = stream();
        // Taken after stream(), so that messages sent while the core is set up are not counted as
        // the answer to the command.
        seen = connection->sentMessages().size();
        core.call(command("play2", {CommandValue::object(c.options)}));
        EXPECT_EQ(sent(), c.expected);
    }
    // Depends on the switch to the current time staying the last row: back() is the newest status.
    // Nothing has played, so the current time is 0 and an offset of 0 is not later than it.
    EXPECT_EQ(side.take().back(), "NetStream.Play.Failed Switch offset is earlier than current stream time");
    // Without an options object play2 goes unchanged.
    auto& core = stream();
    seen = connection->sentMessages().size();
    core.call(command("play2", {text("x")}));
    EXPECT_EQ(sent(), std::vector<std::string>{"\"play2\" 0 null \"x\""});
}

TEST_F(ServerStreamCommandTest, CommandsTakeTheAmf3FormForEncoding3) {
    struct Case {
        uint32_t encoding;
        const char* expected;
    };
    // Both rows carry the same values; the prefix shows that the message type and the leading 0
    // byte are the whole difference.
    for (auto [encoding, expected] :
         {Case{0, "\"play\" 0 null \"a\""}, Case{3, "[17] \"play\" 0 null \"a\""}}) {
        auto& core = stream(encoding);
        seen = connection->sentMessages().size();
        core.call(command("play", {text("a")}));
        EXPECT_EQ(sent(), std::vector<std::string>{expected}) << encoding;
    }
}

// An object as responder takes an id and other values do not. The first call gets 2, the one with
// a text responder goes out with 0 and uses up no id, and so the third gets 3.
TEST_F(ServerStreamCommandTest, AResponderTakesTheNextTransactionId) {
    auto& core = stream();
    core.call(command("play", {text("a")}, CommandValue::object()));
    core.call(command("play", {text("b")}, text("not a responder")));
    core.call(command("receiveVideoFPS", {number(15)}, CommandValue::object()));
    EXPECT_EQ(sent(), (std::vector<std::string>{"\"play\" 2 null \"a\"", "\"play\" 0 null \"b\"",
                                                "\"receiveVideoFPS\" 3 null 15"}));
}

TEST_F(ServerStreamCommandTest, OtherCommandsGoAsTheyCame) {
    auto& core = stream();
    core.call(command("receiveAudio", {CommandValue::of(false)}));
    core.call(command("receiveVideo", {CommandValue::of(true)}));
    core.call(command("receiveVideoFPS", {number(12.5)}));
    // A call whose name is a number, and the next one with no name at all, send nothing: the
    // expected list ends with the three real commands.
    core.call({CommandValue::object(), number(3)});
    core.call({CommandValue::object()});
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"\"receiveAudio\" 0 null false", "\"receiveVideo\" 0 null true",
                                        "\"receiveVideoFPS\" 0 null 12.5"}));
}

TEST_F(ServerStreamCommandTest, PauseResumeAndToggleOnALiveStream) {
    auto& core = stream();
    core.setBufferTime(1000);
    seen = connection->sentMessages().size();
    core.call(command("play", {text("live")}));
    ASSERT_EQ(core.playState(), NetStreamCore::kPlaying);
    core.call(command("pause", {CommandValue::of(true), number(0)}));
    EXPECT_TRUE(core.paused());
    core.call(command("pause", {CommandValue::of(false), number(0)}));
    EXPECT_FALSE(core.paused());
    // Without arguments pause toggles: the stream was just resumed, so it pauses again, and the
    // command goes out without a flag or time.
    core.call(command("pause", {}));
    EXPECT_TRUE(core.paused());
    EXPECT_EQ(sent(), (std::vector<std::string>{"\"play\" 0 null \"live\"", "\"pause\" 0 null true 0",
                                                "\"pause\" 0 null false 0", "\"pause\" 0 null"}));
}

TEST_F(ServerStreamCommandTest, PausingARecordedStreamKeepsTheServerSendingUntilTheBufferIsLarge) {
    auto& core = stream();
    core.setBufferTime(1000);
    // Marks the stream as recorded, which makes the pause below go out as pauseRaw where the live
    // stream of the previous test sends pause.
    core.buffer().setRecordedStream(true);
    core.call(command("play", {text("vod")}));
    seen = connection->sentMessages().size();
    core.call(command("pause", {CommandValue::of(true), number(0)}));
    EXPECT_EQ(sent(), std::vector<std::string>{"\"pauseRaw\" 0 null true 0"});
    EXPECT_TRUE(core.controller()->serverPausePending());
    // 60 s buffered reaches the paused limit: the server is asked to stop.
    core.enqueueMessage(connection->video(0), false);
    // The buffer now spans 59999 ms, one short of the limit, so the playback step sends nothing.
    // The frame at 60000 reaches it, and the next step sends the real pause.
    core.enqueueMessage(connection->video(59999, 2), false);
    core.controller()->onPlaybackStep();
    EXPECT_TRUE(sent().empty());
    core.enqueueMessage(connection->video(60000, 2), false);
    core.controller()->onPlaybackStep();
    EXPECT_EQ(sent(), std::vector<std::string>{"\"pause\" 0 null true 60000"});
    EXPECT_FALSE(core.controller()->serverPausePending());
    // The call gives 0 as its time, yet the command carries 60000, the end of what is buffered, as
    // the pause before it did.
    core.call(command("pause", {CommandValue::of(false), number(0)}));
    EXPECT_EQ(sent(), std::vector<std::string>{"\"pause\" 0 null false 60000"});
}

TEST_F(ServerStreamCommandTest, SeekAndCloseSendTheirCommands) {
    auto& core = stream();
    core.registerStreamId(7);
    core.setBufferTime(1000);
    core.call(command("play", {text("vod")}));
    core.call(command("seek", {number(5000)}));
    // The seek target becomes the last video time at once, before any message arrives from the
    // server.
    EXPECT_EQ(core.buffer().lastVideoTime(), 5000);
    core.close();
    EXPECT_EQ(sent(), (std::vector<std::string>{"\"play\" 0 null \"vod\"", "\"seek\" 0 null 5000",
                                                "\"closeStream\" 0 null"}));
    // close() leaves the core usable, so it can play again. teardown() then closes that play first
    // and afterwards deletes the stream by its registered id 7, through the connection's own
    // queue.
    core.call(command("play", {text("vod")}));
    core.teardown();
    EXPECT_EQ(sent(), (std::vector<std::string>{"\"play\" 0 null \"vod\"", "\"closeStream\" 0 null",
                                                "conn: \"deleteStream\" 0 null 7"}));
}

TEST_F(ServerStreamCommandTest, APlaysStartBecomesTheLastVideoTimeClamped) {
    struct Case {
        double start;
        int64_t lastVideoTime;
    };
    // The start is already in milliseconds here, unlike play2's. NaN and negative values become 0
    // and 1e15 becomes the largest 32-bit value; converting such doubles directly would be
    // undefined.
    for (auto [start, lastVideoTime] :
         {Case{2500, 2500}, Case{std::nan(""), 0}, Case{-5, 0}, Case{1e15, 4294967295}}) {
        auto& core = stream();
        core.call(command("play", {text("a"), number(start)}));
        EXPECT_EQ(core.buffer().lastVideoTime(), lastVideoTime) << start;
    }
}

TEST(ScriptTimes, SecondsBecomeClampedMilliseconds) {
    struct Case {
        double seconds;
        uint32_t ms;
    };
    // 1e12 seconds exceed 32 bits of milliseconds and stop at 4294967295, as infinity does. 0.0004
    // seconds are 0.4 ms and give 0, so a part of a millisecond is not rounded up.
    for (auto [seconds, ms] : {Case{-1, 0}, Case{1e12, 4294967295u}, Case{std::nan(""), 0}, Case{1.5, 1500},
                               Case{0.0004, 0}, Case{std::numeric_limits<double>::infinity(), 4294967295u},
                               Case{-std::numeric_limits<double>::infinity(), 0}})
        EXPECT_EQ(scriptSecondsToMs(seconds), ms) << seconds;
}

}  // namespace

// A publish on a server stream goes to the server as the script gave it; a name (or no
// argument) publishes, false unpublishes, and a playing stream is closed first.
TEST_F(ServerStreamCommandTest, PublishSendsItsArgumentsAndSetsThePublishState) {
    struct Case {
        std::vector<CommandValue> arguments;
        uint32_t state;
        std::string sent;
    };
    // The rows run in order on one core. The second and third publish on a stream that is already
    // publishing, and no closeStream goes before them; the last one takes it back to idle.
    const std::vector<Case> cases = {
        {{text("live")}, NetStreamCore::kPublishing, "\"publish\" 0 null \"live\""},
        {{text("live"), text("record")},
         NetStreamCore::kPublishing,
         "\"publish\" 0 null \"live\" \"record\""},
        {{}, NetStreamCore::kPublishing, "\"publish\" 0 null"},
        {{CommandValue::of(false)}, NetStreamCore::kIdle, "\"publish\" 0 null false"},
    };
    auto& core = stream();
    for (const Case& c : cases) {
        core.call(command("publish", c.arguments));
        EXPECT_EQ(core.playState(), c.state) << c.sent;
        EXPECT_EQ(sent(), std::vector<std::string>{c.sent});
        EXPECT_TRUE(side.take().empty()) << "the server tells the outcome";
    }
    core.call(command("play", {text("clip")}));
    // Discards the play command, so that the next look shows just the close and the publish, in
    // that order.
    sent();
    core.call(command("publish", {text("live")}));
    EXPECT_EQ(sent(), (std::vector<std::string>{"\"closeStream\" 0 null", "\"publish\" 0 null \"live\""}));
    EXPECT_EQ(core.playState(), NetStreamCore::kPublishing);
}

// Media of a publishing stream goes straight out at buffer time 0 and waits in the
// publish queue otherwise; a stream that does not publish sends none.
TEST_F(ServerStreamCommandTest, PublishedMediaGoesOutOnlyWhilePublishing) {
    auto& core = stream();
    auto audio = [](uint32_t timestamp) { return net::RtmpMessage::make(8, 0, timestamp, {0x82, 1}); };
    core.sendPublishedMedia(StreamQueue::kAudio, audio(0));
    EXPECT_TRUE(sent().empty()) << "idle";
    core.call(command("publish", {text("live")}));
    sent();
    core.sendPublishedMedia(StreamQueue::kAudio, audio(20));
    EXPECT_EQ(sent(), std::vector<std::string>{"type 8"});
    EXPECT_EQ(connection->sentMessages().back().second.streamId, 1u);

    // 100 ms is below the queue's floor and becomes 500. With the queue on, the next message waits
    // instead of going out, and being alone it gives a buffer length of 1.
    core.setBufferTime(100);
    core.call(command("publish", {text("live")}));
    sent();
    core.sendPublishedMedia(StreamQueue::kAudio, audio(40));
    EXPECT_TRUE(sent().empty()) << "queued";
    EXPECT_EQ(core.publishQueue().bufferTime(), 500u);
    EXPECT_EQ(core.bufferLengthMs(), 1u);
    auto pulled = core.publishQueue().source(PublishQueue::kAudio)();
    ASSERT_NE(pulled, nullptr);
    EXPECT_EQ(pulled->timestamp, 40u);
    EXPECT_EQ(pulled->streamId, 1u);

    // The pull above emptied the queue, so this message is there to give the close something to
    // throw away.
    core.sendPublishedMedia(StreamQueue::kAudio, audio(60));
    core.close(false);
    EXPECT_EQ(sent(), std::vector<std::string>{"\"closeStream\" 0 null"}) << "the unpublish";
    EXPECT_EQ(core.publishQueue().length(), 0u) << "a close empties the queue";
    // The close also ended the publishing state, so later media is dropped and is neither sent nor
    // left waiting.
    core.sendPublishedMedia(StreamQueue::kAudio, audio(80));
    EXPECT_TRUE(sent().empty());
}

// The publish queue's events reach the script from the decode step, once a second.
TEST_F(ServerStreamCommandTest, APublishingStreamTellsItsQueueGoingOverTheBufferTime) {
    auto& core = stream();
    core.setBufferTime(500);
    core.call(command("publish", {text("live")}));
    // The span of 700 ms is over the 500 ms buffer time, which latches Full. It stays under the
    // 1000 ms at which audio would be dropped, so the length at the end is still 700.
    for (uint32_t timestamp : {0u, 300u, 600u, 700u})
        core.sendPublishedMedia(StreamQueue::kAudio, net::RtmpMessage::make(8, 0, timestamp, {0x82}));
    // This step falls within a second of the queue's making, so the event is held back and not
    // lost; the step after the clock moves on tells it.
    core.decodeStep();
    EXPECT_TRUE(side.take().empty()) << "within the first second";
    advanceMs(1000);
    core.decodeStep();
    EXPECT_EQ(side.take(), std::vector<std::string>{"NetStream.Buffer.Full"});
    EXPECT_EQ(side.levels.back(), "status");
    EXPECT_EQ(core.bufferLengthMs(), 700u);
}
