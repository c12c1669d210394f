#pragma once
// A script world whose NetConnections reach the loopback media server: a connection the
// server accepted, a stream it numbered 1, the commands it read as text, and the server
// playing a few pictures on stream 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/SharedObjectWorld.h"
#include "tests/api/StreamDecoderHook.h"
#include "tests/net/PeerCommandText.h"
#include "tests/net/RtmpTestPeer.h"
#include "tests/player/RecordingMediaDecoder.h"

namespace Quenvar::sharedobjecttest {

class NetStreamScriptWorld : public RemoteSharedObjectScriptTest {
protected:
    void SetUp() override {
        RemoteSharedObjectScriptTest::SetUp();
        containerReachesLoopback() = true;
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            rootUrl(), 30, true, coreplayer::SecurityContext::kRemote);
        m_frame = std::make_unique<MethodFrameScope>(core, movieCodeContext(*this, *player, 30, security));
        useRecordingDecoders<RecordingMediaDecoder>(counters);
    }
    void TearDown() override {
        NetStreamObject::setEnvironmentHook(nullptr);
        m_frame.reset();
        RemoteSharedObjectScriptTest::TearDown();
    }

    template <typename Done>
    bool framesUntil(Done done) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
        while (std::chrono::steady_clock::now() < end) {
            player->processNetConnections();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::string nextCommand() { return nettest::nextCommand(*peer); }
    static nettest::Bytes status(const char* name, double id, const char* code) {
        nettest::Bytes bytes = nettest::amfCommand(name, id);
        nettest::appendAmfNull(bytes);
        nettest::appendAmfObject(bytes, {{"code", code}, {"level", "status"}});
        return bytes;
    }
    // The server's success, naming the encoding it agreed to unless that is AMF0, and
    // its capabilities when it has any.
    static nettest::Bytes connectAnswer(uint32_t objectEncoding, uint32_t capabilities = 0) {
        nettest::Bytes bytes = nettest::amfCommand("_result", 1);
        auto key = [&](const std::string& name) {
            bytes.push_back(uint8_t(name.size() >> 8));
            bytes.push_back(uint8_t(name.size()));
            bytes.insert(bytes.end(), name.begin(), name.end());
        };
        if (capabilities) {
            bytes.push_back(3);
            key("capabilities");
            nettest::appendAmfNumber(bytes, capabilities);
            bytes.insert(bytes.end(), {0, 0, 9});
        } else {
            nettest::appendAmfNull(bytes);
        }
        bytes.push_back(3);
        key("code");
        nettest::appendAmfString(bytes, "NetConnection.Connect.Success");
        key("level");
        nettest::appendAmfString(bytes, "status");
        if (objectEncoding != 0) {
            key("objectEncoding");
            nettest::appendAmfNumber(bytes, objectEncoding);
        }
        bytes.insert(bytes.end(), {0, 0, 9});
        return bytes;
    }
    // A connection the loopback server has accepted, of the object encoding given (AMF0
    // unless told), which a server answer without an encoding leaves as it is; the
    // server's end goes to `into` (`peer` unless told) and its answer names `capabilities`.
    Atom connected(uint32_t objectEncoding = 0, uint32_t capabilities = 0,
                   std::unique_ptr<nettest::RtmpPeer>* into = nullptr) {
        std::unique_ptr<nettest::RtmpPeer>& end = into ? *into : peer;
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/vod";
        set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(objectEncoding));
        const Atom connection = construct(definition("NetConnection", "vantor.net"));
        call(connection, "connect", {text(url.c_str())});
        end = server.accept();
        if (!end || !end->handshake() || nettest::nextCommand(*end).rfind("\"connect\" 1", 0) != 0)
            return kNullObjectAtom;
        if (!end->sendCommand(connectAnswer(objectEncoding, capabilities))) return kNullObjectAtom;
        auto* object = dynamic_cast<NetConnectionObject*>(atomObject(connection));
        if (!framesUntil([&] { return object->get_connected(); })) return kNullObjectAtom;
        return connection;
    }
    // A stream of `connection` the server has numbered 1.
    Atom numberedStream(Atom connection) {
        const Atom stream = construct(definition("NetStream", "vantor.net"), {connection});
        if (!nextCommand().ends_with("\"createStream\" 2 null")) return kNullObjectAtom;
        nettest::Bytes created = nettest::amfCommand("_result", 2);
        nettest::appendAmfNull(created);
        nettest::appendAmfNumber(created, 1);
        if (!peer->sendCommand(created)) return kNullObjectAtom;
        coreplayer::NetStreamCore* core = coreOf(stream);
        return framesUntil([&] { return core->streamId() == 1; }) ? stream : kNullObjectAtom;
    }
    static coreplayer::NetStreamCore* coreOf(Atom stream) {
        return dynamic_cast<NetStreamObject*>(atomObject(stream))->streamCore();
    }
    // The server begins stream 1, tells its start and sends pictures from 0 to 400 ms.
    bool serverPlays() {
        if (!peer->sendControl(4, {0, 0, 0, 0, 0, 1})) return false;
        if (!peer->sendCommand(status("onStatus", 0, "NetStream.Play.Start"), 1)) return false;
        for (uint32_t t = 0; t <= 400; t += 40)
            if (!peer->sendMessage(6, 9, 1, t, {uint8_t(t % 200 ? 0x22 : 0x12), 0, 0, 0})) return false;
        return true;
    }
    bool contains(const std::vector<std::string>& list, const std::string& entry) {
        return std::find(list.begin(), list.end(), entry) != list.end();
    }

    nettest::RtmpTestServer server;
    std::unique_ptr<nettest::RtmpPeer> peer;
    RecordingMediaDecoder::Counters counters;

private:
    std::unique_ptr<MethodFrameScope> m_frame;
};

}  // namespace Quenvar::sharedobjecttest
