// The script VM's NetStream on a connection to the loopback media server: the message
// stream it asks for, the commands it sends (held until the server has numbered the
// stream), the server's statuses and data messages reaching the stream's listeners and
// client, the pictures reaching an attached Video; play2 with its options, the stream's
// settings, dispose; and the refusals of the constructor and the natives.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/media/VideoObject.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/NetStreamScriptWorld.h"

namespace Quenvar::sharedobjecttest {
namespace {

// Script calls on a stream are set against what the loopback peer receives, and messages the peer
// sends against what script can then observe. Commands are compared one by one in sending order,
// so a test has to read each expected command before the next, and an unexpected one shows up as a
// mismatch. What the server sends takes effect only as frames run, so those checks wait on a
// condition first. Tests about the wire begin with a connection and a numbered stream. Those about
// events, records and refusals use a connection to null or none at all, and need no peer.
class NetStreamScriptTest : public NetStreamScriptWorld {};

// One stream is followed through its whole life: a play held back until the stream has a number,
// statuses, data messages and pictures coming in, then pause, resume, seek and close going out.
TEST_F(NetStreamScriptTest, AStreamPlaysFromTheServerToItsClientAndAVideo) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = construct(definition("NetStream", "vantor.net"), {connection});
    call(stream, "addEventListener", {text("netStatus"), listeners->listener("c")});
    // The client is a plain object: the name of a data message picks the property to call, so the
    // two handlers set here decide which messages can be seen.
    const Atom client = construct(definition("Object"));
    set(client, "onMetaData", listeners->listener("describer"));
    set(client, "onCuePoint", listeners->listener("describer"));
    set(stream, "client", client);
    EXPECT_EQ(get(stream, "client"), client);
    set(stream, "bufferTime", number(0.1));
    // The exact comparison holds because 0.1 s is kept as 100 whole milliseconds, and 100 / 1000
    // gives the same double again.
    EXPECT_EQ(core->toNumber(get(stream, "bufferTime")), 0.1);

    // Played before the server has numbered the stream: the play waits for the number.
    call(stream, "play", {text("clip")});
    // Transaction 2 follows the 1 that connect uses in RTMP. The answer has to repeat the 2 to be
    // matched to this request.
    EXPECT_EQ(nextCommand(), "\"createStream\" 2 null");
    // The answer is laid out as the name, the transaction, a null command object and then the new
    // stream's number, here 1.
    nettest::Bytes created = nettest::amfCommand("_result", 2);
    nettest::appendAmfNull(created);
    nettest::appendAmfNumber(created, 1);
    ASSERT_TRUE(peer->sendCommand(created));
    // The number is taken in while frames run. Until the core has it there is no stream to
    // address, so the play can be expected only after this wait.
    ASSERT_TRUE(framesUntil([&] {
        auto* object = dynamic_cast<NetStreamObject*>(atomObject(stream));
        return object->streamCore()->streamId() == 1;
    }));
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"clip\" @1");
    nettest::PeerMessage bufferLength;
    ASSERT_TRUE(peer->readMessageOfType(4, bufferLength));
    // A user control message: event 3 sets the buffer length, the next four bytes are stream 1,
    // and the last four are 0.1 s as 100 milliseconds.
    EXPECT_EQ(bufferLength.payload, (nettest::Bytes{0, 3, 0, 0, 0, 1, 0, 0, 0, 100}))
        << "the buffer time for stream 1";

    const Atom video = construct(definition("Video", "vantor.media"));
    call(video, "attachNetStream", {stream});

    // The server begins the stream, tells its start, sends its metadata, a cue point and
    // its pictures.
    ASSERT_TRUE(peer->sendControl(4, {0, 0, 0, 0, 0, 1}));
    // Sent on message stream 1, not on stream 0 where the connection's own commands travel, so
    // that it reaches this stream's listeners.
    ASSERT_TRUE(peer->sendCommand(status("onStatus", 0, "NetStream.Play.Start"), 1));
    nettest::Bytes metaData;
    nettest::appendAmfString(metaData, "onMetaData");
    nettest::appendAmfObject(metaData, {{"title", "clip"}});
    // Type 18 is an AMF0 data message, sent here on stream 1 at timestamp 0. Its first string is
    // the handler's name and the rest are the handler's arguments.
    ASSERT_TRUE(peer->sendMessage(5, 18, 1, 0, metaData));
    nettest::Bytes cuePoint;
    nettest::appendAmfString(cuePoint, "onCuePoint");
    nettest::appendAmfString(cuePoint, "cue-1");
    ASSERT_TRUE(peer->sendMessage(5, 18, 1, 0, cuePoint));
    // This goes out ahead of the pictures, so it has already arrived when they fill the buffer.
    // Its absence from the descriptions then means it was refused, not that it was late.
    nettest::Bytes reserved;
    nettest::appendAmfString(reserved, "play");
    nettest::appendAmfString(reserved, "not for script");
    ASSERT_TRUE(peer->sendMessage(5, 18, 1, 0, reserved));
    // Eleven pictures 40 ms apart cover 400 ms, well past the 100 ms buffer. The high half of the
    // first byte is 1 for a key frame and 2 for an inter frame, so 0, 200 and 400 are key frames;
    // the low half, 2, is the codec.
    for (uint32_t t = 0; t <= 400; t += 40)
        ASSERT_TRUE(peer->sendMessage(6, 9, 1, t, {uint8_t(t % 200 ? 0x22 : 0x12), 0, 0, 0}));

    auto* shown = dynamic_cast<VideoObject*>(atomObject(video));
    // A reference, not a copy: the wait below has to see the entries that the handlers add while
    // frames run.
    std::vector<std::string>& descriptions = ListenerLog::ofThisThread().descriptions;
    // The status, the first shown picture and the two client calls come about separately, so all
    // three are awaited before anything is compared.
    ASSERT_TRUE(framesUntil([&] {
        return contains(statuses(), "NetStream.Buffer.Full status") && shown->pictureTime() >= 0 &&
               descriptions.size() >= 2;
    })) << "statuses: "
        << statuses().size() << ", picture " << shown->pictureTime();
    EXPECT_TRUE(contains(statuses(), "NetStream.Play.Start status"));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"[object Object]", "cue-1"}))
        << "the metadata and the cue point reach the client; a data message named as a command does not";
    const Atom metaDataObject = get(get(stream, "info"), "metaData");
    ASSERT_TRUE(isObjectAtom(metaDataObject));
    EXPECT_EQ(textOf(get(metaDataObject, "title")), "clip");
    // Atoms are compared here, so this asks for the same object and not merely equal contents,
    // even though info is fetched anew.
    EXPECT_EQ(get(get(stream, "info"), "metaData"), metaDataObject) << "read once, then kept";
    EXPECT_EQ(core->toInt32(get(video, "videoWidth")), 16);
    EXPECT_EQ(core->toInt32(get(video, "videoHeight")), 9);

    call(stream, "pause");
    // Finding the prefix at position 0 is a starts-with test. The rest of the command holds the
    // playback position, which depends on timing and cannot be compared exactly.
    EXPECT_EQ(nextCommand().rfind("\"pause\" 0 null true ", 0), 0u);
    call(stream, "resume");
    EXPECT_EQ(nextCommand().rfind("\"pause\" 0 null false ", 0), 0u);
    call(stream, "seek", {number(2)});
    // Script gives seconds and the command carries milliseconds: 2 becomes 2000.
    EXPECT_EQ(nextCommand(), "\"seek\" 0 null 2000 @1");
    call(stream, "close");
    EXPECT_EQ(nextCommand(), "\"closeStream\" 0 null @1");
    EXPECT_FALSE(coreOf(stream)->feederRunning());
    // Without this check the next comparison would also pass as 0 == 0, had no decoder ever been
    // made.
    EXPECT_GT(counters.created.load(), 0);
    EXPECT_EQ(counters.created.load(), counters.destroyed.load()) << "the close let its decoders go";
    call(connection, "close");
}

// A handler of the stream's statuses that closes it while its pictures are decoded: the
// close waits for the next play, which closes first; the stream's threads stop then.
TEST_F(NetStreamScriptTest, ACloseInsideTheStreamsStatusHandlerWaitsForTheNextPlay) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = numberedStream(connection);
    ASSERT_NE(stream, kNullObjectAtom);
    call(stream, "addEventListener", {text("netStatus"), listeners->listener("closer")});
    set(stream, "bufferTime", number(0.1));
    nettest::PeerMessage bufferLength;
    // The stream already has its number, so the new buffer time goes out with the set itself,
    // before any play.
    ASSERT_TRUE(peer->readMessageOfType(4, bufferLength));
    call(stream, "play", {text("clip")});
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"clip\" @1");
    ASSERT_TRUE(serverPlays());
    ASSERT_TRUE(framesUntil([&] { return contains(statuses(), "NetStream.Buffer.Full status"); }));
    // The commands read below cannot tell an early close from a postponed one, since closeStream
    // would come first either way. The feeder still running is what shows that the close was put
    // off.
    EXPECT_TRUE(coreOf(stream)->feederRunning()) << "not closed inside the handler";

    call(stream, "play", {text("next")});
    // The postponed close is carried out by the second play, so its command must come before the
    // new play on the same stream.
    EXPECT_EQ(nextCommand(), "\"closeStream\" 0 null @1");
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"next\" @1");
    call(connection, "close");
}

// play2's options go as an object of their declared and dynamic members: "switch" to
// the server as it is, "reset" as a play of the name, "stop" whatever the name is; the
// receive commands go as the script gives them.
TEST_F(NetStreamScriptTest, PlayOptionsAndReceiveCommandsReachTheServer) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = numberedStream(connection);
    ASSERT_NE(stream, kNullObjectAtom);
    const Atom optionsClass = definition("NetStreamPlayOptions", "vantor.net");
    // Builds on a new record, so members that are not named keep their defaults: null names, start
    // -2, len -1 and offset -1.
    auto options = [&](std::vector<std::pair<const char*, Atom>> members) {
        const Atom made = construct(optionsClass);
        for (const auto& [name, value] : members) set(made, name, value);
        return made;
    };

    // "extra" is not a declared member, and "self", set just after, makes the record refer to
    // itself. Together they test dynamic members and a cycle.
    const Atom switching = options({{"streamName", text("b")},
                                    {"transition", text("switch")},
                                    {"offset", number(5)},
                                    {"extra", text("kept")}});
    set(switching, "self", switching);
    call(stream, "play2", {switching});
    const std::string sent = nextCommand();
    EXPECT_EQ(sent.rfind("\"play2\" 0 null {", 0), 0u) << sent;
    // Members are looked for one at a time, so their order in the object is left open. The
    // reference back to the record shows as an empty object, which ends the cycle.
    for (const char* member : {"streamName:\"b\"", "oldStreamName:null", "start:-2", "len:-1", "offset:5",
                               "transition:\"switch\"", "extra:\"kept\"", "self:{}"})
        EXPECT_NE(sent.find(member), std::string::npos) << member << " in " << sent;

    call(stream, "play2",
         {options({{"streamName", text("clip")},
                   {"start", number(1)},
                   {"len", number(2)},
                   {"transition", text("reset")}})});
    // As a plain play the times are converted, 1 s and 2 s to 1000 and 2000 milliseconds, whereas
    // the switch above sent its start and offset unconverted.
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"clip\" 1000 2000 @1");
    call(stream, "play2", {options({{"transition", text("STOP")}})});
    // Upper case is accepted for the transition, and false stands where the stream name would go.
    // The name is null here, which would otherwise send nothing.
    EXPECT_EQ(nextCommand(), "\"play\" 0 null false @1");

    call(stream, "play2", {options({})});  // a null stream name: nothing is sent
    call(stream, "receiveAudio", {kFalseAtom});
    // Reading receiveAudio next also proves that the play2 with a null name put no command before
    // it.
    EXPECT_EQ(nextCommand(), "\"receiveAudio\" 0 null false @1");
    call(stream, "receiveVideo", {kTrueAtom});
    EXPECT_EQ(nextCommand(), "\"receiveVideo\" 0 null true @1");
    call(stream, "receiveVideoFPS", {number(15)});
    // The frame rate shares the receiveVideo command, with a number in place of the boolean.
    EXPECT_EQ(nextCommand(), "\"receiveVideo\" 0 null 15 @1");

    // Null options give the same error id as a play without arguments.
    EXPECT_EQ(raised([&] { call(stream, "play2", {kNullObjectAtom}); }).errorId, 2001);
    EXPECT_EQ(raised([&] { call(stream, "preloadEmbeddedData", {options({})}); }).errorId, 2037)
        << "embedded data is preloaded only without a server";
    call(connection, "close");
}

// Each setting read back after a set, with the defaults and the rules that keep a value
// out; a disposed stream refuses what needs its core.
TEST_F(NetStreamScriptTest, TheStreamsSettingsReadBackAndADisposedStreamRefusesItsCalls) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = numberedStream(connection);
    ASSERT_NE(stream, kNullObjectAtom);
    // Values are compared as numbers, so one table serves times and switches alike, with false as
    // 0 and true as 1.
    struct Setting {
        const char* name;
        double before;
        Atom value;
        double after;
    };
    // The rows run in order on one stream and build on each other: the second starts from the 30.5
    // that the first left, and its -4 is raised to 0.
    const Setting settings[] = {
        {"maxPauseBufferTime", 600, number(30.5), 30.5},
        {"maxPauseBufferTime", 30.5, number(-4), 0},
        {"backBufferTime", 3, number(10), 10},
        {"bufferTimeMax", 0, number(2), 0},  // kept only while a live stream buffers
        {"inBufferSeek", 0, kTrueAtom, 0},   // this server offers no seeking in the buffer
        {"checkPolicyFile", 0, kTrueAtom, 1},
    };
    for (const Setting& setting : settings) {
        EXPECT_EQ(core->toNumber(get(stream, setting.name)), setting.before) << setting.name;
        set(stream, setting.name, setting.value);
        EXPECT_EQ(core->toNumber(get(stream, setting.name)), setting.after) << setting.name;
    }
    // Read before any play, so nothing is buffered or decoded yet. An objectEncoding of 0 is AMF0,
    // which the connection was opened with.
    for (const auto& [name, value] : std::vector<std::pair<const char*, double>>{{"backBufferLength", 0},
                                                                                 {"decodedFrames", 0},
                                                                                 {"videoCodec", 2048},
                                                                                 {"audioCodec", 128},
                                                                                 {"objectEncoding", 0}})
        EXPECT_EQ(core->toNumber(get(stream, name)), value) << name;

    set(stream, "soundTransform", construct(definition("SoundTransform", "vantor.media"), {number(0.5)}));
    // Script volumes are fractions and the core keeps percent, so 0.5 becomes 50. The script
    // getter does not report this kept value, as the next check shows.
    EXPECT_EQ(coreOf(stream)->soundTransform().volume, 50) << "kept for the stream's sound";
    EXPECT_EQ(core->toNumber(get(get(stream, "soundTransform"), "volume")), 1) << "no sound plays yet";
    set(stream, "soundTransform", kNullObjectAtom);
    EXPECT_EQ(coreOf(stream)->soundTransform().volume, 50) << "null changes nothing";
    call(stream, "play", {text("clip")});
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"clip\" @1");
    const Atom info = get(stream, "info");
    // The address is put together with the port the test server reports, so no fixed port is
    // assumed.
    EXPECT_EQ(textOf(get(info, "uri")), "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/vod");
    EXPECT_EQ(textOf(get(info, "resourceName")), "clip");
    EXPECT_EQ(core->toNumber(get(info, "droppedFrames")), 0);
    EXPECT_EQ(get(info, "metaData"), kNullObjectAtom) << "no metadata came";
    call(stream, "dispose");
    // Dispose first closes the playing stream on the server and then gives up the core, which is
    // why the calls below are refused.
    EXPECT_EQ(nextCommand(), "\"closeStream\" 0 null @1");
    for (const char* method : {"pause", "dispose"})
        EXPECT_EQ(raised([&] { call(stream, method); }).errorId, 2154) << method;
    EXPECT_EQ(raised([&] { call(stream, "receiveAudio", {kTrueAtom}); }).errorId, 2154);
    // A name is passed so that the error can come only from the disposal; a play without one has
    // an error of its own, 2001.
    EXPECT_EQ(raised([&] { call(stream, "play", {text("clip")}); }).errorId, 2154);
    // Reading properties does not raise here as the method calls do: info gives null and time
    // gives 0.
    EXPECT_EQ(get(stream, "info"), kNullObjectAtom);
    EXPECT_EQ(core->toNumber(get(stream, "time")), 0);
    call(connection, "close");
}

// The decoder choice stays open until the stream first plays; publishing encodes no
// video, so no settings object is kept.
TEST_F(NetStreamScriptTest, TheHardwareDecoderChoiceClosesOnceTheStreamPlays) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = numberedStream(connection);
    ASSERT_NE(stream, kNullObjectAtom);
    EXPECT_EQ(get(stream, "useHardwareDecoder"), kTrueAtom);
    set(stream, "useHardwareDecoder", kFalseAtom);
    EXPECT_EQ(get(stream, "useHardwareDecoder"), kFalseAtom);
    EXPECT_EQ(get(stream, "videoStreamSettings"), kNullObjectAtom);
    set(stream, "videoStreamSettings", construct(definition("H264VideoStreamSettings", "vantor.media")));
    EXPECT_EQ(get(stream, "videoStreamSettings"), kNullObjectAtom);
    call(stream, "play", {text("clip")});
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"clip\" @1");
    // The server has answered nothing yet, so it is the play call itself that closes the choice,
    // not the first picture.
    const Raised late = raised([&] { set(stream, "useHardwareDecoder", kTrueAtom); });
    EXPECT_EQ(late.classId, Toplevel::kErrorClass);
    EXPECT_EQ(late.errorId, coreplayer::PlayerErrorId::CallsOutOfSequence);
    EXPECT_EQ(get(stream, "useHardwareDecoder"), kFalseAtom) << "the refused change is not kept";
    // The jitter buffer's switch stays open while the stream plays.
    EXPECT_EQ(get(stream, "useJitterBuffer"), kFalseAtom);
    set(stream, "useJitterBuffer", kTrueAtom);
    EXPECT_EQ(get(stream, "useJitterBuffer"), kTrueAtom);
    // Reads the core directly, to show that the switch is passed on and not just remembered by the
    // script object.
    EXPECT_TRUE(static_cast<NetStreamObject*>(atomObject(stream))->streamCore()->useJitterBuffer());
    call(connection, "close");
}

// A monitor hears of each new stream its content may reach and lists the live ones; the
// two stream events keep, clone and show their values.
TEST_F(NetStreamScriptTest, AMonitorHearsOfNewStreamsAndListsThem) {
    const Atom monitor = construct(definition("NetMonitor", "vantor.net"));
    // The listener has to be in place before the streams are made, because the event comes during
    // construction; no frames run before the descriptions are counted.
    call(monitor, "addEventListener", {text("netStreamCreate"), listeners->listener("describer")});
    EXPECT_EQ(core->toInt32(get(call(monitor, "listStreams"), "length")), 0);
    const Atom withoutServer = construct(definition("NetConnection", "vantor.net"));
    // Connecting to null gives a connection without a server, on which streams can be made at once
    // with no peer taking part.
    call(withoutServer, "connect", {kNullObjectAtom});
    const Atom first = construct(definition("NetStream", "vantor.net"), {withoutServer});
    const Atom second = construct(definition("NetStream", "vantor.net"), {withoutServer});
    std::vector<std::string>& descriptions = ListenerLog::ofThisThread().descriptions;
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions[0],
              "[NetMonitorEvent type=\"netStreamCreate\" bubbles=false cancelable=false eventPhase=2 "
              "netStream=[object NetStream]]");
    const Atom listed = call(monitor, "listStreams");
    ASSERT_EQ(core->toInt32(get(listed, "length")), 2);
    // The list holds the stream objects themselves, in the order they were made.
    EXPECT_EQ(get(listed, "0"), first);
    EXPECT_EQ(get(listed, "1"), second);

    const Atom created = construct(definition("NetMonitorEvent", "vantor.events"),
                                   {text("netStreamCreate"), kFalseAtom, kFalseAtom, first});
    EXPECT_EQ(get(call(created, "clone"), "netStream"), first);
    // The info argument takes an arbitrary value; another event is used here so that the clone can
    // be checked for keeping the same object.
    const Atom data = construct(definition("NetDataEvent", "vantor.events"),
                                {text("mediaTypeData"), kTrueAtom, kFalseAtom, number(1.5), created});
    const Atom copy = call(data, "clone");
    EXPECT_EQ(core->toNumber(get(copy, "timestamp")), 1.5);
    EXPECT_EQ(get(copy, "info"), created);
    // The text leaves info out, and the phase reads 2, at target, although this event was never
    // dispatched.
    EXPECT_EQ(
        textOf(call(data, "toString")),
        "[NetDataEvent type=\"mediaTypeData\" bubbles=true cancelable=false eventPhase=2 timestamp=1.5]");
}

// The statistics records keep what they were made with and write it as name=value pairs
// in their own order.
TEST_F(NetStreamScriptTest, StatisticsRecordsShowTheirValuesInTheirOrder) {
    std::vector<Atom> numbers;
    // Each argument equals its own position, so a number in the text tells which constructor
    // argument it came from.
    for (int i = 1; i <= 20; ++i) numbers.push_back(number(i));
    const Atom info = construct(definition("NetStreamInfo", "vantor.net"), numbers);
    EXPECT_EQ(core->toNumber(get(info, "SRTT")), 18);
    EXPECT_EQ(core->toNumber(get(info, "audioBufferLength")), 15);
    // The twenty numbers end at videoLossRate, so isLive was not passed and true is its default.
    // The null members in the text below were left out in the same way.
    EXPECT_EQ(get(info, "isLive"), kTrueAtom);
    // The text does not follow the order of the arguments: the buffer lengths, 15 to 17, are
    // written before the byte lengths, 12 to 14.
    EXPECT_EQ(
        textOf(call(info, "toString")),
        "currentBytesPerSecond=1 byteCount=2 maxBytesPerSecond=3 audioBytesPerSecond=4 audioByteCount=5 "
        "videoBytesPerSecond=6 videoByteCount=7 dataBytesPerSecond=8 dataByteCount=9 "
        "playbackBytesPerSecond=10 droppedFrames=11 audioBufferLength=15 videoBufferLength=16 "
        "dataBufferLength=17 audioBufferByteLength=12 videoBufferByteLength=13 dataBufferByteLength=14 "
        "srtt=18 audioLossRate=19 videoLossRate=20 metaData=null xmpData=null uri=null resourceName=null "
        "isLive=true");
    // Cutting the list to eight leaves 1 to 8, one for each member of the group record.
    numbers.resize(8);
    EXPECT_EQ(
        textOf(call(construct(definition("NetGroupInfo", "vantor.net"), numbers), "toString")),
        "postingSendDataBytesPerSecond=1 postingSendControlBytesPerSecond=2 "
        "postingReceiveDataBytesPerSecond=3 postingReceiveControlBytesPerSecond=4 "
        "routingSendBytesPerSecond=5 routingReceiveBytesPerSecond=6 objectReplicationSendBytesPerSecond=7 "
        "objectReplicationReceiveBytesPerSecond=8");
    // Growing from 8 to 19 keeps 1 to 8 and fills the remaining eleven with NaN, which shows that
    // NaN is kept and written as such.
    numbers.resize(19, number(NAN));
    const Atom multicast = construct(definition("NetStreamMulticastInfo", "vantor.net"), numbers);
    EXPECT_EQ(core->toNumber(get(multicast, "bytesPushedToPeers")), 5);
    const std::string shown = textOf(call(multicast, "toString"));
    EXPECT_EQ(shown.rfind("sendDataBytesPerSecond=1 sendControlBytesPerSecond=2 ", 0), 0u) << shown;
    // The leading space makes the match begin at a whole member name.
    EXPECT_NE(shown.find(" fragmentsReceivedFromIPMulticast=NaN"), std::string::npos) << shown;
}

// A new options record, the names of the transitions and actions, the peer-id constants.
TEST_F(NetStreamScriptTest, PlayOptionsStartEmptyAndTheStreamsNamesAreConstants) {
    const Atom options = construct(definition("NetStreamPlayOptions", "vantor.net"));
    EXPECT_EQ(core->toNumber(get(options, "start")), -2);
    EXPECT_EQ(core->toNumber(get(options, "len")), -1);
    EXPECT_EQ(core->toNumber(get(options, "offset")), -1);
    // Unset names are the null string, an atom distinct from the null object used for other
    // missing values.
    for (const char* name : {"streamName", "oldStreamName", "transition"})
        EXPECT_EQ(get(options, name), kNullStringAtom) << name;
    set(options, "quality", text("high"));
    EXPECT_EQ(textOf(get(options, "quality")), "high") << "a dynamic class";

    const std::vector<std::tuple<const char*, const char*, const char*>> constants = {
        {"NetStream", "DIRECT_CONNECTIONS", "directConnections"},
        {"NetStream", "CONNECT_TO_KMX", "connectToKMX"},
        {"NetStreamAppendBytesAction", "RESET_BEGIN", "resetBegin"},
        {"NetStreamAppendBytesAction", "RESET_SEEK", "resetSeek"},
        {"NetStreamAppendBytesAction", "END_SEQUENCE", "endSequence"},
        {"NetStreamPlayTransitions", "APPEND", "append"},
        {"NetStreamPlayTransitions", "RESET", "reset"},
        {"NetStreamPlayTransitions", "SWITCH", "switch"},
        {"NetStreamPlayTransitions", "SWAP", "swap"},
        {"NetStreamPlayTransitions", "STOP", "stop"},
        {"NetStreamPlayTransitions", "RESUME", "resume"},
        {"NetStreamPlayTransitions", "APPEND_AND_WAIT", "appendAndWait"},
    };
    // The constants are read from the class itself, without making an instance, and compared with
    // their exact case.
    for (const auto& [owner, name, value] : constants)
        EXPECT_EQ(textOf(get(definition(owner, "vantor.net"), name)), value) << owner << "." << name;
}

TEST_F(NetStreamScriptTest, TheConstructorAndPlayRefuseWhatTheyCannotUse) {
    // Never told to connect, unlike the next one, which connects to null and so counts as
    // connected.
    const Atom unconnected = construct(definition("NetConnection", "vantor.net"));
    const Atom withoutServer = construct(definition("NetConnection", "vantor.net"));
    call(withoutServer, "connect", {kNullObjectAtom});
    struct Refusal {
        const char* what;
        std::vector<Atom> arguments;
        int32_t errorId;
    };
    // The first two rows fail on the connection. The last two pass a usable one, so only the
    // second argument can be the cause.
    const Refusal refusals[] = {
        {"a null connection", {kNullObjectAtom}, 2007},
        {"a connection not connected", {unconnected}, 2126},
        {"a group specifier", {withoutServer, text("G:0101")}, 2129},
        {"a peer id", {withoutServer, text("peer")}, 2129},
    };
    for (const Refusal& refusal : refusals)
        EXPECT_EQ(
            raised([&] { construct(definition("NetStream", "vantor.net"), refusal.arguments); }).errorId,
            refusal.errorId)
            << refusal.what;

    // As a second argument this string is accepted where "peer" was refused; it is the value of
    // NetStream's CONNECT_TO_KMX.
    const Atom stream =
        construct(definition("NetStream", "vantor.net"), {withoutServer, text("connectToKMX")});
    EXPECT_EQ(raised([&] { call(stream, "play"); }).errorId, 2001);
    call(stream, "play", {text("clip.flv")});
    EXPECT_EQ(core->toNumber(get(stream, "time")), 0) << "a download is not made";
    EXPECT_EQ(raised([&] { set(stream, "client", kNullObjectAtom); }).errorId, 2004);

    // Script times in whole milliseconds, within 32 bits; without a server at least the
    // first adaptive step of 2 s.
    struct Time {
        double seconds;
        double kept;
    };
    // A time of 1e12 s would be 1e15 ms, so it is held at 4294967295 ms, the largest 32-bit value.
    // -1 and NaN end at the 2 s minimum, and 2.5 s, being above it, is kept.
    for (const Time& time : {Time{-1, 2}, Time{1e12, 4294967.295}, Time{2.5, 2.5}, Time{NAN, 2}}) {
        set(stream, "bufferTime", number(time.seconds));
        EXPECT_EQ(core->toNumber(get(stream, "bufferTime")), time.kept) << time.seconds;
    }
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
