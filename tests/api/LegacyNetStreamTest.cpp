// The legacy NetStream through its native (2101) over a legacy NetConnection, with the
// test playing the server at the connection's queues: construction asks the server for
// a stream, the commands play, pause, seek and close go out on the stream's id once the
// server answered, the server's onStatus on the stream reaches the stream object, and the
// getters and setters of the method table read and keep the core's values.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "avm1/natives/LegacyNetStream.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "media/stream/NetStreamCore.h"
#include "tests/api/SharedObjectWorld.h"

namespace Quenvar::sharedobjecttest {

namespace {

enum : uint32_t {
    kClose = 0,
    kSetBufferTime = 4,
    kGetCheckPolicyFile = 5,
    kSetCheckPolicyFile = 6,
    kConstruct = 200,
    kCall = 202,
    kGetTime = 300,
    kGetBufferTime = 302,
    kGetInfo = 343,
    kGetMaxPauseBufferTime = 400,
    kSetMaxPauseBufferTime = 401,
    kGetBackBufferTime = 450,
    kSetBackBufferTime = 451,
};

constexpr uint32_t kServerStreamId = 5;

// An onStatus that closes its own stream.
void closeInStatus(avm1::NativeCallInfo& call) {
    avm1::NativeCallInfo close{};
    close.player = call.player;
    close.result = avm1::ScriptAtom::undefined();
    close.thisValue = call.thisValue;
    close.nativeData = kClose;
    avm1::netStreamNativeHandler(close);
    legacyRemoteHeard().push_back("closed in onStatus");
}

}  // namespace

class LegacyNetStreamTest : public LegacyScriptRoadTest {
protected:
    avm1::ScriptObject* acceptedConnection() {
        avm1::ScriptObject* connection = newScriptConnection();
        EXPECT_TRUE(scriptCall(connection->atom(), "connect", {legacyText("rtmp://127.0.0.1/vod/clips")})
                        .booleanValue());
        server->answerConnect(true);
        legacyRemoteHeard().clear();
        return connection;
    }
    // A plain object kept by the test, whose onStatus writes what it hears.
    avm1::ScriptObject* newStreamObject() {
        avm1::ScriptObject* object = player->createObject(0);
        keepLegacy(object);
        player->addNativeMethod(object, "onStatus", legacyRemoteOnStatus, 0);
        return object;
    }
    LegacyAtom stream(avm1::ScriptObject* self, uint32_t method, std::vector<LegacyAtom> arguments) {
        return callLegacyStreamNative(*player, self, method, std::move(arguments));
    }
    double streamNumber(avm1::ScriptObject* self, uint32_t method) {
        return player->atomToNumber(stream(self, method, {}), 0);
    }
    // A stream constructed on an accepted connection whose server gave it its id.
    avm1::ScriptObject* createdStream(avm1::ScriptObject* connection) {
        avm1::ScriptObject* object = newStreamObject();
        stream(nullptr, kConstruct, {object->atom(), connection->atom()});
        EXPECT_NE(avm1::LegacyNetStream::ofFace(object), nullptr);
        EXPECT_EQ(server->commands().back(), "createStream 2");
        server->sendCommand("_result", 2, [](net::CommandWriter& out) { out.writeNumber(kServerStreamId); });
        return object;
    }
    // The server's onStatus on the stream's message stream, routed as the receive thread
    // does and handled by the stream's part of the frame step.
    void serverStatus(avm1::ScriptObject* object, const char* code) {
        net::CommandWriter writer(net::rtmp::kAmf0Command);
        writer.writeString("onStatus");
        writer.writeNumber(0);
        writer.writeNull();
        writer.writeStringObject({{"code", code}, {"level", "status"}});
        auto message = std::make_unique<net::RtmpMessage>(
            net::RtmpMessage::make(writer.type(), kServerStreamId, 0, std::move(writer.bytes)));
        net::NetConnection& core = server->core;
        EXPECT_TRUE(core.routeStreamMessage(message));
        avm1::LegacyNetStream::ofFace(object)->processFrame();
    }
    // The commands the server heard on the stream's id, as "name id".
    std::vector<std::string> streamCommands() {
        std::vector<std::string> out;
        const std::vector<std::string>& all = server->commands();
        for (size_t i = m_seen; i < all.size(); ++i) out.push_back(all[i]);
        m_seen = all.size();
        return out;
    }

private:
    size_t m_seen = 0;
};

TEST_F(LegacyNetStreamTest, CommandsReachTheServerOnTheStreamsIdAndItsStatusReachesTheObject) {
    avm1::ScriptObject* connection = acceptedConnection();
    avm1::ScriptObject* object = createdStream(connection);
    streamCommands();
    stream(nullptr, kCall, {object->atom(), legacyText("play"), LegacyAtom::null(), legacyText("clip")});
    stream(nullptr, kCall,
           {object->atom(), legacyText("pause"), LegacyAtom::null(),
            LegacyAtom::fromInt(player->collector(), 1), legacyNumber(0)});
    stream(nullptr, kCall, {object->atom(), legacyText("seek"), LegacyAtom::null(), legacyNumber(4000)});
    EXPECT_EQ(streamCommands(), (std::vector<std::string>{"play 0", "pauseRaw 0", "seek 0"}));

    serverStatus(object, "NetStream.Play.Start");
    EXPECT_EQ(legacyRemoteHeard(), (std::vector<std::string>{"status NetStream.Play.Start status"}));
    stream(object, kClose, {});
    EXPECT_EQ(streamCommands(), (std::vector<std::string>{"closeStream 0"}));
}

TEST_F(LegacyNetStreamTest, ACloseInsideItsOwnStatusHandlerWaitsForTheNextPlay) {
    avm1::ScriptObject* object = createdStream(acceptedConnection());
    player->addNativeMethod(object, "onStatus", closeInStatus, 0);
    streamCommands();
    serverStatus(object, "NetStream.Play.Start");
    EXPECT_EQ(legacyRemoteHeard(), (std::vector<std::string>{"closed in onStatus"}));
    EXPECT_EQ(streamCommands(), std::vector<std::string>{});
    stream(nullptr, kCall, {object->atom(), legacyText("seek"), LegacyAtom::null(), legacyNumber(1)});
    EXPECT_EQ(streamCommands(), (std::vector<std::string>{"seek 0"})) << "only a play closes first";
    stream(nullptr, kCall, {object->atom(), legacyText("play"), LegacyAtom::null(), legacyText("next")});
    EXPECT_EQ(streamCommands(), (std::vector<std::string>{"closeStream 0", "play 0"}));
}

TEST_F(LegacyNetStreamTest, WhatTheStreamSendsBeforeTheServersAnswerWaitsForIt) {
    avm1::ScriptObject* connection = acceptedConnection();
    avm1::ScriptObject* object = newStreamObject();
    stream(nullptr, kConstruct, {object->atom(), connection->atom()});
    EXPECT_EQ(streamCommands(), (std::vector<std::string>{"createStream 2"}));
    stream(nullptr, kCall, {object->atom(), legacyText("play"), LegacyAtom::null(), legacyText("clip")});
    EXPECT_EQ(streamCommands(), std::vector<std::string>{});
    server->sendCommand("_result", 2, [](net::CommandWriter& out) { out.writeNumber(kServerStreamId); });
    EXPECT_EQ(streamCommands(), (std::vector<std::string>{"play 0"}));
}

TEST_F(LegacyNetStreamTest, PropertiesKeepTheirValuesInSeconds) {
    avm1::ScriptObject* object = createdStream(acceptedConnection());
    const std::pair<double, double> bufferTimes[] = {{5, 5}, {-1, 0}, {1e12, 4294967.295}, {0.25, 0.25}};
    for (auto [given, read] : bufferTimes) {
        stream(object, kSetBufferTime, {legacyNumber(given)});
        EXPECT_DOUBLE_EQ(streamNumber(object, kGetBufferTime), read) << given;
    }
    EXPECT_EQ(avm1::LegacyNetStream::ofFace(object)->core()->bufferTime(), 250u);
    EXPECT_EQ(streamNumber(object, kGetMaxPauseBufferTime), 600);
    stream(object, kSetMaxPauseBufferTime, {legacyNumber(-3)});
    EXPECT_EQ(streamNumber(object, kGetMaxPauseBufferTime), 0);
    stream(object, kSetBackBufferTime, {legacyNumber(2.5)});
    EXPECT_EQ(streamNumber(object, kGetBackBufferTime), 2.5);
    EXPECT_FALSE(stream(object, kGetCheckPolicyFile, {}).booleanValue());
    stream(object, kSetCheckPolicyFile, {LegacyAtom::fromInt(player->collector(), 1)});
    EXPECT_TRUE(stream(object, kGetCheckPolicyFile, {}).booleanValue());
    EXPECT_EQ(streamNumber(object, kGetTime), 0);

    avm1::ScriptObject* info = avm1::objectOf(stream(object, kGetInfo, {}));
    ASSERT_NE(info, nullptr);
    for (const char* name : {"currentBytesPerSecond", "byteCount", "maxBytesPerSecond", "droppedFrames",
                             "audioBufferLength", "SRTT", "videoLossRate"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(player->atomToNumber(member(info, name), 0), 0);
    }
}

// Nothing happens for a second construction, a connection that is no connection, or a
// method on an object that is no stream.
TEST_F(LegacyNetStreamTest, WrongObjectsMakeNoStream) {
    avm1::ScriptObject* connection = acceptedConnection();
    avm1::ScriptObject* object = createdStream(connection);
    avm1::LegacyNetStream* first = avm1::LegacyNetStream::ofFace(object);
    stream(nullptr, kConstruct, {object->atom(), connection->atom()});
    EXPECT_EQ(avm1::LegacyNetStream::ofFace(object), first);

    avm1::ScriptObject* plain = newStreamObject();
    stream(nullptr, kConstruct, {plain->atom(), newStreamObject()->atom()});
    stream(nullptr, kConstruct, {plain->atom()});
    EXPECT_TRUE(plain->isPlainObject());
    streamCommands();
    stream(plain, kSetBufferTime, {legacyNumber(3)});
    EXPECT_TRUE(stream(plain, kGetBufferTime, {}).isUndefined());
    stream(nullptr, kCall, {plain->atom(), legacyText("play"), LegacyAtom::null(), legacyText("clip")});
    EXPECT_EQ(streamCommands(), std::vector<std::string>{});
}

// A connection without a server would play local files, which a legacy stream has no
// access checks for: its stream takes no command.
TEST_F(LegacyNetStreamTest, AStreamWithoutAServerPlaysNoFile) {
    avm1::ScriptObject* connection = newScriptConnection();
    EXPECT_TRUE(scriptCall(connection->atom(), "connect", {LegacyAtom::null()}).booleanValue());
    avm1::ScriptObject* object = newStreamObject();
    stream(nullptr, kConstruct, {object->atom(), connection->atom()});
    avm1::LegacyNetStream* made = avm1::LegacyNetStream::ofFace(object);
    ASSERT_NE(made, nullptr);
    stream(nullptr, kCall,
           {object->atom(), legacyText("play"), LegacyAtom::null(), legacyText("/etc/hosts")});
    EXPECT_EQ(made->core()->fileController(), nullptr);
    EXPECT_EQ(made->core()->playState(), coreplayer::NetStreamCore::kIdle);
}

}  // namespace Quenvar::sharedobjecttest
