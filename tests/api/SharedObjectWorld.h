#pragma once
// The worlds of the SharedObject tests: players whose file manager works in an
// application container of the test's own (a restart is a new player over it), the
// legacy runtime's faces and its connection core, a loopback media server for remote
// objects, and the script roads of both runtimes.

#include <unistd.h>
#include <bit>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionClass.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/ScriptNetConnection.h"
#include "api/net/SharedObjectClass.h"
#include "api/net/SharedObjectObject.h"
#include "avm1/actions/ActionList.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/swf/ScriptPlayer.h"
#include "host/foundation/NSBundle.h"
#include "net/rtmp/CommandWriter.h"
#include "net/rtmp/NetConnectionCore.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/sockets/TcpSocket.h"
#include "net/url/URLStream.h"
#include "player/core/ActionScriptStack.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/globals/PosixFileManager.h"
#include "storage/settings/SettingsManager.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "tests/api/LegacyAtoms.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/bundle/ApplicationContainer.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar::sharedobjecttest {

// The container the players of a test share; a restart is a new player over it.
inline std::string& containerRoot() {
    static std::string path;
    return path;
}

// The host's answer on third-party storage the players of a test give.
inline bool& containerAllowsThirdPartyStorage() {
    static bool allows = true;
    return allows;
}

// What the players of a test answer on peer-to-peer use: none keeps the player's own
// answer. Every question is kept, with its kind and the connection object that asked.
struct PeerToPeerAnswer {
    bool denied = false;
    bool promptPending = false;
};
inline std::optional<PeerToPeerAnswer>& containerPeerToPeerAnswer() {
    static std::optional<PeerToPeerAnswer> answer;
    return answer;
}
struct PeerToPeerQuestion {
    uint32_t kind;
    Quenvar::ScriptObject* requester;
};
inline std::vector<PeerToPeerQuestion>& containerPeerToPeerQuestions() {
    static std::vector<PeerToPeerQuestion> questions;
    return questions;
}

// Whether the players of a test reach loopback servers through real sockets.
inline bool& containerReachesLoopback() {
    static bool reaches = false;
    return reaches;
}

// A socket of a world without outside hosts: its connect fails at once, with no name
// lookup.
class UnreachableSocket final : public net::TcpSocket {
public:
    bool connect(const std::string&, uint16_t, bool, uint32_t) override { return false; }
};

class ContainerPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // As the platform's player does, it closes before its own part goes: the threads of
    // connections still open end while they can still read the player's clock.
    ~ContainerPlayer() override { close(); }
    // The tests' connections to "media.example" fail without reaching the network, unless
    // the test lets them reach its loopback servers.
    net::NetConnectionEnvironment netConnectionEnvironment() override {
        net::NetConnectionEnvironment environment = CorePlayer::netConnectionEnvironment();
        if (!containerReachesLoopback())
            environment.socketFactory = [] { return std::make_unique<UnreachableSocket>(); };
        return environment;
    }
    std::unique_ptr<coreplayer::FileManager> createFileManager() override {
        return std::make_unique<coreplayer::PosixFileManager>(containerRoot(), containerRoot() + "/App.app");
    }
    // The platform's streams, when a test makes them.
    std::function<net::URLStream*(net::URLStreamCallback&, const std::string&)> makeStream;
    net::URLStream* createURLStream(net::URLStreamCallback& client, const std::string& url) override {
        return makeStream ? makeStream(client, url) : nullptr;
    }
    bool hostAllowsThirdPartyStorage(coreplayer::SecurityContext*) override {
        return containerAllowsThirdPartyStorage();
    }
    bool queryPeerToPeerPermission(storage::SettingsManager& settings, Quenvar::ScriptObject* requester,
                                   uint32_t kind, bool* promptPending) override {
        containerPeerToPeerQuestions().push_back({kind, requester});
        const std::optional<PeerToPeerAnswer>& answer = containerPeerToPeerAnswer();
        if (!answer) return CorePlayer::queryPeerToPeerPermission(settings, requester, kind, promptPending);
        if (promptPending && answer->promptPending) *promptPending = true;
        return answer->denied;
    }
};

class SharedObjectTest : public PlayerStageWorld<ContainerPlayer> {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/sonatives-so-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        containerRoot() = std::filesystem::canonical(pattern).string();
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(containerRoot()); }
    void SetUp() override {
        for (const char* folder : {"/Documents", "/Library", "/App.app"})
            std::filesystem::create_directories(containerRoot() + folder);
        PlayerStageWorld::SetUp();
    }
    void TearDown() override {
        PlayerStageWorld::TearDown();
        std::filesystem::remove_all(containerRoot() + "/Library");
        containerAllowsThirdPartyStorage() = true;
        containerReachesLoopback() = false;
        containerPeerToPeerAnswer().reset();
        containerPeerToPeerQuestions().clear();
    }
    void beforeStage() override {
        swfwriter::MovieDescription movie;
        movie.version = 16;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{std::nullopt, {}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie), rootUrl());
    }
    virtual const char* rootUrl() const { return "app:/glimmerhop.swf"; }
    // The player stops and a new one starts over the same container.
    void restart() {
        PlayerStageWorld::TearDown();
        PlayerStageWorld::SetUp();
    }
    Atom sharedObjectClass() { return definition("SharedObject", "vantor.net"); }
    Atom getLocal(const char* name) { return call(sharedObjectClass(), "getLocal", {text(name)}); }
    static std::string gameFile() {
        return containerRoot() + "/Library/Local Store/#SharedObjects/glimmerhop.swf/MOBILEglimmerhop.sol";
    }
    static std::string objectsFolder() { return containerRoot() + "/Library/Local Store/#SharedObjects"; }
    // Whether the application's objects hold a file of that name, in whatever folder.
    static bool storedFileExists(const std::string& fileName) {
        if (!std::filesystem::exists(objectsFolder())) return false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(objectsFolder()))
            if (entry.path().filename() == fileName) return true;
        return false;
    }
    Atom array(const std::vector<Atom>& values) {
        Atom made = construct(definition("Array"));
        for (Atom value : values) call(made, "push", {value});
        return made;
    }
    // Arrays bracketed, so nesting shows; anything else as its text.
    std::string describe(Atom value) {
        if (!isObjectAtom(value) || !atomObject(value)->asArray()) return textOf(value);
        ArrayObject* elements = atomObject(value)->asArray();
        std::string text = "[";
        for (uint32_t i = 0; i < elements->getLength(); ++i)
            text += (i ? "," : "") + describe(keep(elements->getUintProperty(i)));
        return text + "]";
    }
    // A shared object nothing the test keeps refers to, with one property set.
    __attribute__((noinline)) Zunder::GCWeakRef* getLocalUnkept(const char* name, double best) {
        auto* classObject = static_cast<SharedObjectClass*>(atomObject(sharedObjectClass()));
        SharedObjectObject* object = classObject->getLocal(core->internStringLatin1(name), nullptr, false);
        atomObject(object->get_data())
            ->setAtomProperty(core->internStringLatin1("best")->toAtom(), core->doubleToAtom(best));
        return keptWeakRef(object);
    }
    // The weak reference of an object, kept by the world: a weak reference nothing keeps
    // goes with its object, and its memory may hold another object after.
    Zunder::GCWeakRef* keptWeakRef(const void* object) {
        Zunder::GCWeakRef* ref = gc->getWeakRef(object);
        keep(Atom(ref));
        return ref;
    }
};

constexpr const char* kGameData[][2] = {
    {"best", "[[120,80],[40]]"},
    {"names", "[[1,2,3],[]]"},
    {"levels", "[[7]]"},
    {"times", "[[0,-5],[2147483647]]"},
};

// A root movie in a folder of the application: its domain's folder ("#SharedObjects")
// holds more than its own.
class SharedObjectDomainTest : public SharedObjectTest {
protected:
    const char* rootUrl() const override { return "app:/games/glimmerhop.swf"; }
    static std::string fileOf(const char* name) {
        return objectsFolder() + "/games/glimmerhop.swf/" + name + ".sol";
    }
};

// The legacy runtime's SharedObject natives over the same store, called from C++ as the
// class's script would call them.
class LegacySharedObjectTest : public SharedObjectTest {
protected:
    using LegacyAtom = avm1::ScriptAtom;

    LegacyAtom legacyCall(LegacyAtom receiver, uint32_t method, std::initializer_list<LegacyAtom> arguments) {
        // The arguments go on the script stack, which keeps them, before the function is
        // made: a collection its allocation starts would otherwise free their texts.
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        LegacyAtom function = LegacyAtom::undefined();
        player->createNativeFunction(2106, method, false, function);
        player->callFunction(receiver, nullptr, LegacyAtom::undefined(), uint32_t(arguments.size()),
                             avm1::objectOf(function));
        return stack.pop();
    }
    LegacyAtom legacyText(const char* value) { return legacyatoms::text(*player, value); }
    LegacyAtom legacyNumber(double value) { return legacyatoms::number(*player, value); }
    std::string legacyTextOf(LegacyAtom value) { return avm1::textOfAtom(player.get(), value); }
    // A face made a local shared object of that name, kept by the test.
    avm1::ScriptObject* legacyGetLocal(const char* name) {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        EXPECT_TRUE(
            legacyCall(LegacyAtom::undefined(), 204,
                       {face->atom(), legacyText(name), LegacyAtom::undefined(), LegacyAtom::undefined()})
                .booleanValue())
            << name;
        return face;
    }
    avm1::ScriptObject* dataOf(avm1::ScriptObject* face) {
        avm1::ScriptMember* data = face->findOwnMemberByName("data");
        return data ? avm1::objectOf(data->value.get()) : nullptr;
    }
    avm1::ScriptAtom member(avm1::ScriptObject* object, const char* name) {
        avm1::ScriptMember* found = object->findOwnMemberByName(name);
        return found ? found->value.get() : LegacyAtom::undefined();
    }
    bool isDirty(avm1::ScriptObject* face) { return avm1::sharedObjectOfFace(face)->isDirty(); }
    static std::string legacyFile(const char* name) {
        return containerRoot() + "/Library/Local Store/#SharedObjects/glimmerhop.swf/" + name + ".sol";
    }
    // The global object keeps what the test holds.
    void keepLegacy(avm1::ScriptObject* object) {
        const std::string name = "kept" + std::to_string(++m_keptCount);
        player->getGlobalObject()->setMember(player->nameOf(name.c_str()), object->atom(), 0);
    }

private:
    int m_keptCount = 0;
};

// ----- remote objects over a NetConnection whose link is a loopback peer of the test

using RemoteBytes = std::vector<uint8_t>;

inline void remoteAppendU16(RemoteBytes& bytes, size_t value) {
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}
inline void remoteAppendU32(RemoteBytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
}
inline void remoteAppendText(RemoteBytes& bytes, const std::string& text) {
    remoteAppendU16(bytes, text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
}
// AMF3 values of the messages' encoding: a name (a string without its marker), a small
// integer, a short string.
inline void remoteAppendAmf3Name(RemoteBytes& bytes, const std::string& name) {
    bytes.push_back(uint8_t(name.size() << 1 | 1));
    bytes.insert(bytes.end(), name.begin(), name.end());
}
inline RemoteBytes remoteNamedNumber(const std::string& name, uint8_t value) {
    RemoteBytes bytes;
    remoteAppendAmf3Name(bytes, name);
    bytes.push_back(4);
    bytes.push_back(value);
    return bytes;
}
inline RemoteBytes remoteAmf3String(const std::string& text) {
    RemoteBytes bytes{6};
    remoteAppendAmf3Name(bytes, text);
    return bytes;
}

// A message of the server to the object "room", of the AMF3 type.
struct RemoteServerMessage {
    RemoteServerMessage() {
        bytes.push_back(0);
        remoteAppendText(bytes, "room");
        remoteAppendU32(bytes, 1);  // version
        remoteAppendU32(bytes, 0);  // flags
        remoteAppendU32(bytes, 0);  // reserved
    }
    RemoteServerMessage& event(storage::RemoteEvent type, const RemoteBytes& data = {}) {
        bytes.push_back(uint8_t(type));
        remoteAppendU32(bytes, uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    RemoteServerMessage& names(storage::RemoteEvent type, const std::vector<std::string>& list) {
        RemoteBytes data;
        for (const std::string& name : list) remoteAppendText(data, name);
        return event(type, data);
    }
    RemoteBytes bytes;
};

// A shared-object message a connection sent: its type, and each event as its type and,
// for a change or removal request, the member's name.
inline void recordSharedObjectEvents(uint8_t type, const std::vector<uint8_t>& body,
                                     std::vector<std::string>& events, std::vector<uint8_t>& types) {
    const bool amf3 = type == net::kSharedObjectAmf3Message;
    types.push_back(type);
    size_t at = amf3 ? 1 : 0;
    at += 2 + (size_t(body.at(at)) << 8 | body.at(at + 1)) + 12;
    while (at + 5 <= body.size()) {
        const uint8_t event = body[at];
        const size_t length = size_t(body[at + 1]) << 24 | size_t(body[at + 2]) << 16 |
                              size_t(body[at + 3]) << 8 | body[at + 4];
        std::string entry = std::to_string(event);
        const uint8_t* data = body.data() + at + 5;
        if ((event == 3 || event == 10) && length > 0) {
            const size_t nameLength = amf3 ? data[0] >> 1 : (size_t(data[0]) << 8 | data[1]);
            entry += " " + std::string(reinterpret_cast<const char*>(data + (amf3 ? 1 : 2)), nameLength);
        }
        events.push_back(entry);
        at += 5 + length;
    }
}

// The far end of a connection core, played at the core's own queues: the connect's
// answer and the shared-object messages go in where the transport would put them, and
// what the core queued for the server is read where the transport would pull it. A
// server that ends the connection stops the transport; the player's next network step
// tells the loss.
class CoreServerPeer {
public:
    CoreServerPeer(coreplayer::CorePlayer& player, net::NetConnectionCore& core)
        : player(player), core(core) {}
    // A refusal carries "NetConnection.Connect.Rejected"; an acceptance names the
    // object encoding when given, as a server does to a script VM connection.
    void answerConnect(bool accepted, std::optional<uint32_t> objectEncoding = {}) {
        net::CommandWriter writer(net::rtmp::kAmf0Command);
        writer.writeString(accepted ? "_result" : "_error");
        writer.writeNumber(1);
        writer.writeNull();
        writer.beginObject();
        writer.writeMemberName("code");
        writer.writeString(accepted ? "NetConnection.Connect.Success" : "NetConnection.Connect.Rejected");
        writer.writeMemberName("level");
        writer.writeString(accepted ? "status" : "error");
        if (objectEncoding) {
            writer.writeMemberName("objectEncoding");
            writer.writeNumber(*objectEncoding);
        }
        writer.endObject();
        core.appendReceived(net::RtmpMessage::make(writer.type(), 0, 0, std::move(writer.bytes)));
        core.processCommands();
    }
    // A command of the server: the name, the transaction id, null, then the arguments,
    // handled as the frame's command step does.
    void sendCommand(const std::string& name, double id,
                     const std::function<void(net::CommandWriter&)>& arguments = {}) {
        net::CommandWriter writer(net::rtmp::kAmf0Command);
        writer.writeString(name);
        writer.writeNumber(id);
        writer.writeNull();
        if (arguments) arguments(writer);
        core.appendReceived(net::RtmpMessage::make(writer.type(), 0, 0, std::move(writer.bytes)));
        core.processCommands();
    }
    // The commands the core sent, as "name id".
    const std::vector<std::string>& commands() {
        collect();
        return m_commands;
    }
    // The message type of each command (20, or 17 with AMF3 values), and its payload from
    // the command name on.
    const std::vector<uint8_t>& commandTypes() {
        collect();
        return m_commandTypes;
    }
    const std::vector<std::vector<uint8_t>>& commandPayloads() {
        collect();
        return m_commandPayloads;
    }
    void deliver(uint8_t type, const uint8_t* bytes, size_t length) {
        core.appendReceived(net::RtmpMessage::make(type, 0, 0, std::vector<uint8_t>(bytes, bytes + length)));
        core.processSharedObjectMessages();
    }
    void end() {
        core.closeTransport();
        player.processNetConnections();
    }
    const std::vector<std::string>& events() {
        collect();
        return m_events;
    }
    const std::vector<uint8_t>& types() {
        collect();
        return m_types;
    }

    coreplayer::CorePlayer& player;
    net::NetConnectionCore& core;

private:
    void collect() {
        while (std::unique_ptr<net::RtmpMessage> message = core.pullOutgoing()) {
            if (message->type == net::kSharedObjectAmf0Message ||
                message->type == net::kSharedObjectAmf3Message)
                recordSharedObjectEvents(message->type, message->payload, m_events, m_types);
            if (message->type != net::rtmp::kAmf0Command && message->type != net::rtmp::kAmf3Command)
                continue;
            // A type 17 command starts with a 0 byte; the rest is as a type 20's.
            std::vector<uint8_t> payload = message->payload;
            if (message->type == net::rtmp::kAmf3Command && !payload.empty()) payload.erase(payload.begin());
            m_commands.push_back(commandOf(payload));
            m_commandTypes.push_back(message->type);
            m_commandPayloads.push_back(std::move(payload));
        }
    }
    // A command's AMF0 string name and number id.
    static std::string commandOf(const std::vector<uint8_t>& payload) {
        if (payload.size() < 3 || payload[0] != 2) return "?";
        const size_t length = size_t(payload[1]) << 8 | payload[2];
        if (payload.size() < 3 + length + 9 || payload[3 + length] != 0) return "?";
        uint64_t bits = 0;
        for (size_t i = 0; i < 8; ++i) bits = bits << 8 | payload[4 + length + i];
        return std::string(payload.begin() + 3, payload.begin() + 3 + length) + " " +
               std::to_string(int64_t(std::bit_cast<double>(bits)));
    }
    std::vector<std::string> m_commands;
    std::vector<uint8_t> m_commandTypes;
    std::vector<std::vector<uint8_t>> m_commandPayloads;
    std::vector<std::string> m_events;
    std::vector<uint8_t> m_types;
};

// The servers of a test's connection cores, one per core: `newest` is the server of the
// newest connection with a transport. A restarted player's cores are new ones.
class CoreServers {
public:
    CoreServerPeer* newest(coreplayer::CorePlayer& player) {
        if (&player != m_player) m_servers.clear();
        m_player = &player;
        for (net::NetConnectionCore* connection : player.netConnections()) {
            if (!connection->transport()) continue;
            std::unique_ptr<CoreServerPeer>& peer = m_servers[connection];
            if (!peer) peer = std::make_unique<CoreServerPeer>(player, *connection);
            return peer.get();
        }
        ADD_FAILURE() << "no connection reaches a server";
        static CoreServerPeer* none = nullptr;
        return none;
    }
    static bool reachesAServer(const coreplayer::CorePlayer& player) {
        for (net::NetConnectionCore* connection : player.netConnections())
            if (connection->transport()) return true;
        return false;
    }
    // `server->` in a fixture: the newest server of the fixture's player.
    struct Newest {
        CoreServers* servers;
        std::unique_ptr<ContainerPlayer>* player;
        CoreServerPeer* operator->() const { return servers->newest(**player); }
    };

private:
    coreplayer::CorePlayer* m_player = nullptr;
    std::map<net::NetConnectionCore*, std::unique_ptr<CoreServerPeer>> m_servers;
};

// Script VM NetConnections whose cores the test's servers answer at the cores' queues.
class RemoteSharedObjectScriptTest : public SharedObjectTest {
protected:
    const char* rootUrl() const override { return "http://www.example/games/chat.swf"; }
    // A NetConnection the server accepted, with a listener of its status events.
    Atom acceptedConnection(const char* url = "rtmp://media.example/chat/lobby") {
        const Atom connection = construct(definition("NetConnection", "vantor.net"));
        call(connection, "addEventListener", {text("netStatus"), listeners->listener("a")});
        call(connection, "connect", {text(url)});
        server->answerConnect(true, coreOf(connection)->objectEncoding());
        return connection;
    }
    ScriptNetConnection* coreOf(Atom connection) {
        return static_cast<NetConnectionObject*>(atomObject(connection))->connectionCore();
    }
    // A message of the server, of the AMF3 type.
    void deliver(const RemoteServerMessage& message) {
        server->deliver(net::kSharedObjectAmf3Message, message.bytes.data(), message.bytes.size());
    }
    Atom getRemote(const char* name, const char* uri) {
        const Atom object =
            call(definition("SharedObject", "vantor.net"), "getRemote", {text(name), text(uri)});
        call(object, "addEventListener", {text("sync"), listeners->listener("b")});
        call(object, "addEventListener", {text("netStatus"), listeners->listener("c")});
        return object;
    }
    // The room, connected and told its use succeeded.
    Atom connectedRoom(Atom connection) {
        const Atom room = getRemote("room", "rtmp://media.example/chat/lobby");
        call(room, "connect", {connection});
        deliver(RemoteServerMessage().event(storage::RemoteEvent::UseSuccess));
        return room;
    }
    // A remote object with a local copy and one property set, that nothing the test keeps
    // refers to.
    __attribute__((noinline)) Zunder::GCWeakRef* getRemoteUnkept(const char* name, double best) {
        auto* classObject =
            static_cast<SharedObjectClass*>(atomObject(definition("SharedObject", "vantor.net")));
        SharedObjectObject* object = classObject->getRemote(
            core->internStringLatin1(name), core->internStringLatin1("rtmp://media.example/chat/lobby"),
            core->internStringLatin1("/games")->toAtom(), false);
        atomObject(object->get_data())
            ->setAtomProperty(core->internStringLatin1("best")->toAtom(), core->doubleToAtom(best));
        return keptWeakRef(object);
    }
    std::vector<std::string>& syncs() { return ListenerLog::ofThisThread().syncChanges; }
    std::vector<std::string>& statuses() { return ListenerLog::ofThisThread().statusInfos; }

    CoreServers m_servers;
    CoreServers::Newest server{&m_servers, &player};
};

// Legacy NetConnection faces: a core whose transport starts at connect; the test plays
// the server at the core's queues.
class LegacyNetConnectionTest : public LegacySharedObjectTest {
protected:
    const char* rootUrl() const override { return "http://www.example/games/chat.swf"; }
    // A face kept by the test, with its core and, as a constructed connection has, its
    // "isConnected" member.
    avm1::LegacyNetConnection* legacyConnection() {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        avm1::LegacyNetConnection* connection = avm1::LegacyNetConnection::attach(player.get(), face);
        connection->setConnectedMember(false);
        EXPECT_EQ(face->kind, avm1::kNetConnectionFaceKind);
        EXPECT_EQ(avm1::LegacyNetConnection::ofFace(face), connection);
        return connection;
    }
    bool reachesAServer() const { return CoreServers::reachesAServer(*player); }

    CoreServers::Newest server{&m_servers, &player};

private:
    CoreServers m_servers;
};

// ----- legacy remote objects: a face made remote by 205, over a legacy connection core

// What the face's handlers heard, one line per call: "sync" with each change info as
// "code name=oldValue", "status code level", or the server's send with its arguments.
inline std::vector<std::string>& legacyRemoteHeard() {
    static std::vector<std::string> heard;
    return heard;
}

inline std::string legacyRemoteMemberText(avm1::ScriptRuntime* runtime, avm1::ScriptObject* object,
                                          const char* name) {
    avm1::ScriptMember* found = object->findOwnMemberByName(name);
    return found ? avm1::textOfAtom(runtime, found->value.get()) : std::string();
}

inline void legacyRemoteOnSync(avm1::NativeCallInfo& call) {
    std::string line = "sync";
    avm1::ScriptObject* list = avm1::objectOf(call.arg(0));
    const int32_t count =
        list ? call.player->atomToInt(call.player->findMemberValue(list, call.player->interned().length)) : 0;
    for (int32_t index = 0; index < count; ++index) {
        avm1::ScriptObject* info = avm1::objectOf(
            call.player->findMemberValue(list, call.player->nameOf(std::to_string(index).c_str())));
        if (!info) continue;
        line += " " + legacyRemoteMemberText(call.player, info, "code");
        if (info->findOwnMemberByName("name"))
            line += " " + legacyRemoteMemberText(call.player, info, "name");
        if (info->findOwnMemberByName("oldValue"))
            line += "=" + legacyRemoteMemberText(call.player, info, "oldValue");
    }
    legacyRemoteHeard().push_back(line);
}

// The legacy NetStream native `method` called on `self` (none for the methods that take
// their stream as argument 0); its result.
inline avm1::ScriptAtom callLegacyStreamNative(coreplayer::CorePlayer& player, avm1::ScriptObject* self,
                                               uint32_t method, std::vector<avm1::ScriptAtom> arguments) {
    avm1::NativeCallInfo info{};
    info.player = &player;
    info.argc = uint32_t(arguments.size());
    info.args = arguments.data();
    info.result = avm1::ScriptAtom::undefined();
    info.thisValue = self ? self->atom() : avm1::ScriptAtom::undefined();
    info.nativeData = method;
    avm1::netStreamNativeHandler(info);
    return info.result;
}

inline void legacyRemoteOnStatus(avm1::NativeCallInfo& call) {
    avm1::ScriptObject* info = avm1::objectOf(call.arg(0));
    legacyRemoteHeard().push_back("status " + legacyRemoteMemberText(call.player, info, "code") + " " +
                                  legacyRemoteMemberText(call.player, info, "level"));
}

inline void legacyRemoteGreet(avm1::NativeCallInfo& call) {
    std::string line = "greet";
    for (uint32_t index = 0; index < call.argc; ++index)
        line += " " + avm1::textOfAtom(call.player, call.args[index]);
    legacyRemoteHeard().push_back(line);
}

inline void legacyRemoteFlushCalled(avm1::NativeCallInfo&) {
    legacyRemoteHeard().push_back("flush ran");
}

// A message of the server to the object "room", of the AMF0 type.
struct LegacyRemoteMessage {
    LegacyRemoteMessage() {
        remoteAppendText(bytes, "room");
        remoteAppendU32(bytes, 1);  // version
        remoteAppendU32(bytes, 0);  // flags
        remoteAppendU32(bytes, 0);  // reserved
    }
    LegacyRemoteMessage& event(storage::RemoteEvent type, const RemoteBytes& data = {}) {
        bytes.push_back(uint8_t(type));
        remoteAppendU32(bytes, uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    LegacyRemoteMessage& names(storage::RemoteEvent type, const std::vector<std::string>& list) {
        RemoteBytes data;
        for (const std::string& name : list) remoteAppendText(data, name);
        return event(type, data);
    }
    // A change of a member to a string.
    LegacyRemoteMessage& change(const std::string& name, const std::string& value) {
        RemoteBytes data;
        remoteAppendText(data, name);
        data.push_back(2);
        remoteAppendText(data, value);
        return event(storage::RemoteEvent::Change, data);
    }
    // A send of the server: the handler's name and string arguments.
    LegacyRemoteMessage& send(const std::vector<std::string>& values) {
        RemoteBytes data;
        for (const std::string& value : values) {
            data.push_back(2);
            remoteAppendText(data, value);
        }
        return event(storage::RemoteEvent::SendMessage, data);
    }
    RemoteBytes bytes;
};

class LegacyRemoteSharedObjectTest : public LegacyNetConnectionTest {
protected:
    void SetUp() override {
        LegacyNetConnectionTest::SetUp();
        legacyRemoteHeard().clear();
    }
    // A fresh face asked to become the remote object "room" of that URI.
    avm1::ScriptObject* legacyGetRemote(LegacyAtom uri, LegacyAtom persistence = LegacyAtom::undefined()) {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        player->addNativeMethod(face, "onSync", legacyRemoteOnSync, 0);
        player->addNativeMethod(face, "onStatus", legacyRemoteOnStatus, 0);
        player->addNativeMethod(face, "greet", legacyRemoteGreet, 0);
        player->addNativeMethod(face, "flush", legacyRemoteFlushCalled, 0);
        lastCreated =
            legacyCall(LegacyAtom::undefined(), 205, {face->atom(), legacyText("room"), uri, persistence})
                .booleanValue();
        return face;
    }
    // A connection face whose core the server accepted.
    avm1::ScriptObject* acceptedLegacyConnection(const char* url = "rtmp://media.example/chat/lobby") {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        avm1::LegacyNetConnection* connection = avm1::LegacyNetConnection::attach(player.get(), face);
        connection->setConnectedMember(false);
        EXPECT_TRUE(connection->connect(url));
        server->answerConnect(true);
        return face;
    }
    // The room, connected over a new connection and told its use succeeded.
    avm1::ScriptObject* connectedLegacyRoom() {
        avm1::ScriptObject* connection = acceptedLegacyConnection();
        avm1::ScriptObject* room = legacyGetRemote(legacyText("rtmp://media.example/chat/lobby"));
        EXPECT_TRUE(lastCreated);
        EXPECT_TRUE(legacyCall(room->atom(), 0, {connection->atom()}).booleanValue());
        deliver(LegacyRemoteMessage().event(storage::RemoteEvent::UseSuccess));
        return room;
    }
    void deliver(const LegacyRemoteMessage& message) {
        server->deliver(net::kSharedObjectAmf0Message, message.bytes.data(), message.bytes.size());
    }
    void tick() { playerCore()->sharedObjects().tick(); }
    // The remote object "hall" with a local copy and one member set, its face kept by
    // nothing the test holds.
    __attribute__((noinline)) Zunder::GCWeakRef* legacyGetRemoteUnkept(double best) {
        avm1::ScriptObject* face = player->createObject(0);
        EXPECT_TRUE(legacyCall(LegacyAtom::undefined(), 205,
                               {face->atom(), legacyText("hall"),
                                legacyText("rtmp://media.example/chat/lobby"), legacyText("/games")})
                        .booleanValue());
        dataOf(face)->setMember(player->nameOf("best"), legacyNumber(best), 0);
        return keptWeakRef(face);
    }

    bool lastCreated = false;
};

// ----- the legacy classes as a movie's script reaches them: SharedObject.getLocal and
// getRemote, the prototype's methods, and NetConnection over the loopback server

class LegacyScriptRoadTest : public LegacyRemoteSharedObjectTest {
protected:
    // The script VM's NetConnection class of the legacy content's toplevel.
    NetConnectionClass* scriptConnections() {
        Toplevel* toplevel = playerCore()->sharedObjects().remoteObjectsForLegacyContent()->toplevel();
        return static_cast<NetConnectionClass*>(
            apiClass(toplevel, abcblock::Api::vantor_net_NetConnection::classIndex));
    }
    LegacyAtom globalClass(const char* name) { return member(player->getGlobalObject(), name); }
    // receiver.method(arguments...), as a script's call of a member function.
    LegacyAtom scriptCall(LegacyAtom receiver, const char* method,
                          std::initializer_list<LegacyAtom> arguments) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        player->callMethodByName(receiver, nullptr, method, uint32_t(arguments.size()), nullptr);
        return stack.pop();
    }
    // new NetConnection(), kept by the test, whose onStatus writes what it hears.
    avm1::ScriptObject* newScriptConnection() {
        player->callFunction(LegacyAtom::undefined(), nullptr, LegacyAtom::undefined(), 0,
                             avm1::objectOf(globalClass("NetConnection")), true);
        avm1::ScriptObject* connection = avm1::objectOf(player->scriptStack().pop());
        EXPECT_NE(connection, nullptr);
        if (!connection) return player->createObject(0);
        keepLegacy(connection);
        player->addNativeMethod(connection, "onStatus", legacyRemoteOnStatus, 0);
        return connection;
    }
    std::string isConnectedOf(avm1::ScriptObject* connection) {
        return legacyTextOf(member(connection, "isConnected"));
    }
};

// ----- the player's refusals and its close

// A remote root movie; the player's networking mode, the third-party setting and the
// host's answer decide which shared objects it may have.
// The root is the application's own movie; `useRemoteRoot` makes it remote content.
class SharedObjectAccessTest : public LegacyRemoteSharedObjectTest {
protected:
    const char* rootUrl() const override { return "app:/games/chat.swf"; }
    void SetUp() override {
        LegacyRemoteSharedObjectTest::SetUp();
        m_remoteRoot.sandboxType = coreplayer::SecurityContext::kRemote;
        m_remoteRoot.url = "http://www.example/games/glimmerhop.swf";
        hearSystemStatus();
    }
    void TearDown() override {
        player->rootMovie->securityContext = nullptr;
        LegacyRemoteSharedObjectTest::TearDown();
    }
    void hearSystemStatus() {
        avm1::ScriptObject* system = avm1::objectOf(member(player->getGlobalObject(), "System"));
        player->addNativeMethod(system, "onStatus", legacyRemoteOnStatus, 0);
    }
    void useRemoteRoot() {
        player->rootMovie->securityContext = &m_remoteRoot;
        player->rootMovie->url = m_remoteRoot.url;
    }
    // 204 for a fresh face kept by the test.
    bool legacyCreated(const char* name) {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        return legacyCall(LegacyAtom::undefined(), 204,
                          {face->atom(), legacyText(name), LegacyAtom::undefined(), LegacyAtom::undefined()})
            .booleanValue();
    }

private:
    coreplayer::SecurityContext m_remoteRoot;
};

// The release before each sweep, for objects of both runtimes whose faces nothing keeps.
// The root is the application's own movie, whose objects the application's folder holds.
class SharedObjectSweepTest : public LegacyScriptRoadTest {
protected:
    const char* rootUrl() const override { return "app:/games/chat.swf"; }
    struct Kind {
        const char* what;
        bool scriptVm, remote;
    };
    static constexpr Kind kEveryKind[] = {
        {"the script VM's local object", true, false},
        {"the script VM's remote object", true, true},
        {"the legacy runtime's local object", false, false},
        {"the legacy runtime's remote object", false, true},
    };
    // Three local objects, oldest first: "before" and "after" with a score each, and
    // between them "deep", whose data nests past what its encoding can write. A flush
    // pass takes the newest first. The caller holds the three on its stack, as a script
    // would, while the pass runs.
    struct ThreeObjects {
        Atom before, deep, after;
    };
    ThreeObjects openObjectsAroundAnUnwritableOne() {
        const Atom before = getLocal("before");
        set(get(before, "data"), "best", number(1));
        const Atom deep = getLocal("deep");
        Atom chain = array({});
        set(get(deep, "data"), "nested", chain);
        for (int level = 0; level < 1100; ++level) {
            const Atom inner = array({});
            call(chain, "push", {inner});
            chain = inner;
        }
        const Atom after = getLocal("after");
        set(get(after, "data"), "best", number(2));
        return {before, deep, after};
    }
    // An object of that kind with "best" set and nothing the test holds referring to it:
    // a remote one keeps a local copy under "/games". The weak reference of its face.
    __attribute__((noinline)) Zunder::GCWeakRef* unkept(const Kind& kind, const std::string& name) {
        const char* lobby = "rtmp://media.example/chat/lobby";
        if (kind.scriptVm) {
            auto* classObject = static_cast<SharedObjectClass*>(atomObject(sharedObjectClass()));
            String* text = core->internStringLatin1(name.c_str());
            SharedObjectObject* object =
                kind.remote ? classObject->getRemote(text, core->internStringLatin1(lobby),
                                                     core->internStringLatin1("/games")->toAtom(), false)
                            : classObject->getLocal(text, nullptr, false);
            atomObject(object->get_data())
                ->setAtomProperty(core->internStringLatin1("best")->toAtom(), core->doubleToAtom(7));
            return keptWeakRef(object);
        }
        avm1::ScriptObject* face = player->createObject(0);
        const bool made = kind.remote ? legacyCall(LegacyAtom::undefined(), 205,
                                                   {face->atom(), legacyText(name.c_str()), legacyText(lobby),
                                                    legacyText("/games")})
                                            .booleanValue()
                                      : legacyCall(LegacyAtom::undefined(), 204,
                                                   {face->atom(), legacyText(name.c_str()),
                                                    LegacyAtom::undefined(), LegacyAtom::undefined()})
                                            .booleanValue();
        EXPECT_TRUE(made) << kind.what;
        dataOf(face)->setMember(player->nameOf("best"), legacyNumber(7), 0);
        return keptWeakRef(face);
    }
    size_t liveObjects() {
        coreplayer::PlayerSharedObjects& objects = playerCore()->sharedObjects();
        return objects.storeForLegacyContent()->liveObjectCount() +
               objects.remoteObjectsForLegacyContent()->liveObjectCount();
    }
    // Whether a file of that name lies anywhere in the container.
    static bool containerFileExists(const std::string& fileName) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(containerRoot()))
            if (entry.path().filename() == fileName) return true;
        return false;
    }
    void collectUntilGone(Zunder::GCWeakRef* face) {
        for (int round = 0; round < 4 && face->peek(); ++round) gc->collect(false, true);
    }
};

}  // namespace Quenvar::sharedobjecttest
