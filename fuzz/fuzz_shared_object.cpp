// A shared object's bytes from outside. The first byte's bit 0 picks the script VM
// object's encoding (AMF0 or AMF3) and its bit 1 what the rest is:
// - clear: a file image, as a game's saved data comes back from the device, loaded by
//   that object and by a legacy-runtime object (AMF0 members). Any image may load empty,
//   never crash, stop, hang or allocate for counts it cannot hold. An image that loads
//   must write again, and what it writes must load again with as many properties.
// - set: messages of a media server to a connected remote object that has changes in
//   flight, each a type bit (AMF3 or AMF0 message), a 16-bit length and the message.
//   Whatever they hold, the object keeps a "data" object and what it then sends is
//   framed whole. AMF0 messages also reach a legacy-runtime remote object, whose data
//   is the legacy runtime's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyRemoteSharedObject.h"
#include "avm1/natives/LegacySharedObject.h"
#include "fuzz/FuzzWorld.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PosixFileManager.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace {

int propertyCount(Quenvar::ScriptObject* data) {
    int count = 0;
    for (int index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) ++count;
    return count;
}

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Takes what the object sends and checks each message's framing: the lead byte of the
// AMF3 type, the header, then events that end exactly at the message's end.
class CheckingConnection final : public net::SharedObjectConnection {
public:
    explicit CheckingConnection(uint32_t encoding) : m_encoding(encoding) {}
    std::string url() const override { return "rtmp://media.example/chat/lobby"; }
    uint32_t objectEncoding() const override { return m_encoding; }
    uint32_t playerTime() const override { return 0; }
    void sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body, uint32_t) override {
        size_t at = 0;
        if (type == net::kSharedObjectAmf3Message) check(body.at(at++) == 0);
        at += 2 + (size_t(body.at(at)) << 8 | body.at(at + 1)) + 12;
        while (at < body.size()) {
            check(body.size() - at >= 5);
            const size_t length = size_t(body[at + 1]) << 24 | size_t(body[at + 2]) << 16 |
                                  size_t(body[at + 3]) << 8 | body[at + 4];
            at += 5 + length;
        }
        check(at == body.size());
    }
    void reportUnhandledStatus(const std::string&, const std::string&) override {}

private:
    const uint32_t m_encoding;
};

void applyServerMessages(fuzzing::World* world, uint32_t encoding, const uint8_t* data, size_t size) {
    Quenvar::AvmCore* core = world->core;
    storage::RemoteSharedObjectRegistry registry(world->toplevel);
    CheckingConnection connection(encoding);
    storage::RemoteSharedObjectRequest request;
    request.movieUrl = "http://www.example/games/chat.swf";
    request.name = "room";
    request.uri = connection.url();
    storage::RemoteSharedObject* object = registry.getRemote(request, encoding);
    check(object && object->connect(connection, request.movieUrl));
    const std::vector<uint8_t> useSuccess = {0, 4, 'r', 'o', 'o', 'm', 0,  0, 0, 0, 0, 0,
                                             0, 0, 0,   0,   0,   0,   11, 0, 0, 0, 0};
    registry.onSharedObjectMessage(net::kSharedObjectAmf0Message, useSuccess.data(), useSuccess.size(),
                                   connection);
    // A long change list closes the object from inside the listener, so closes that wait
    // for the tick are reached too.
    object->setSyncListener([&](Quenvar::ArrayObject* changes) {
        if (changes->getLength() > 3) object->close();
    });
    for (const char* name : {"x", "y"})
        object->setProperty(core->internStringLatin1(name), core->doubleToAtom(double(name[0])));
    registry.tick();
    object->setProperty(core->internStringLatin1("x"), core->doubleToAtom(1));
    size_t at = 0;
    while (size - at >= 3) {
        const auto type = data[at] & 1 ? net::kSharedObjectAmf3Message : net::kSharedObjectAmf0Message;
        const size_t length = std::min(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        at += 3;
        registry.onSharedObjectMessage(type, data + at, length, connection);
        at += length;
        check(object->data() != nullptr);
        check(object->memberState("x") <= (storage::kChangedSinceSent | storage::kSentUnconfirmed));
        registry.tick();
    }
    object->closeNow();
}

coreplayer::CorePlayer* legacyRuntime(fuzzing::World* world) {
    static coreplayer::CorePlayer* runtime = [&] {
        auto* made = new coreplayer::CorePlayer(world->gc);
        made->attachCollector(world->gc);
        return made;
    }();
    return runtime;
}

// The same AMF0 messages to a legacy remote object with changes in flight.
void applyToLegacyRemoteObject(fuzzing::World* world, const uint8_t* data, size_t size) {
    coreplayer::CorePlayer* runtime = legacyRuntime(world);
    storage::RemoteSharedObjectRegistry registry(world->toplevel);
    CheckingConnection connection(0);
    storage::RemoteSharedObjectRequest request;
    request.movieUrl = "http://www.example/games/chat.swf";
    request.name = "room";
    request.uri = connection.url();
    avm1::ScriptObject* face = runtime->createObject(0);
    runtime->getGlobalObject()->setMember(runtime->nameOf("room"), face->atom(), 0);
    auto* object = static_cast<avm1::LegacyRemoteSharedObject*>(registry.getRemote(
        request, [&](std::string name, std::string remoteUrl, std::string key, uint16_t flags) {
            return std::make_unique<avm1::LegacyRemoteSharedObject>(runtime, world->toplevel, std::move(name),
                                                                    std::move(remoteUrl), std::move(key),
                                                                    flags, 0, face);
        }));
    check(object && object->connect(connection, request.movieUrl));
    const std::vector<uint8_t> useSuccess = {0, 4, 'r', 'o', 'o', 'm', 0,  0, 0, 0, 0,
                                             0, 0, 0,   0,   0,   0,   11, 0, 0, 0, 0};
    registry.onSharedObjectMessage(net::kSharedObjectAmf0Message, useSuccess.data(), useSuccess.size(),
                                   connection);
    for (const char* name : {"x", "y"})
        object->legacyData()->setMember(runtime->nameOf(name), avm1::ScriptAtom::fromInt(world->gc, name[0]),
                                        0);
    registry.tick();
    object->legacyData()->setMember(runtime->nameOf("x"), avm1::ScriptAtom::fromInt(world->gc, 1), 0);
    size_t at = 0;
    while (size - at >= 3) {
        const size_t length = std::min(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        at += 3;
        if (!(data[at - 3] & 1))
            registry.onSharedObjectMessage(net::kSharedObjectAmf0Message, data + at, length, connection);
        at += length;
        check(object->legacyData() != nullptr && object->legacyData()->kind == avm1::kSharedObjectDataKind);
        registry.tick();
    }
    object->closeNow();
    runtime->getGlobalObject()->deleteMember(runtime->nameOf("room"));
}

uint32_t memberCount(avm1::ScriptObject* data) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < data->memberCount(); ++i)
        if (!data->memberAt(i)->isHole()) ++count;
    return count;
}

// The same image through a legacy-runtime object.
void loadAsLegacyObject(fuzzing::World* world, coreplayer::FileManager& files, const uint8_t* data,
                        size_t size) {
    coreplayer::CorePlayer* runtime = legacyRuntime(world);
    constexpr uint16_t kFlags = storage::kKeptInLocalFile | storage::kLocalObject;
    avm1::ScriptObject* face = runtime->createObject(0);
    avm1::LegacySharedObject object(runtime, world->toplevel, files, "scores", storage::SharedObjectPaths(),
                                    kFlags, face);
    if (!object.loadImage(data, size)) {
        check(memberCount(object.legacyData()) == 0);
        return;
    }
    bool empty = true;
    std::vector<uint8_t> image;
    fuzzing::refusalIsAnAnswer(world->core, [&] { image = object.serialize(empty); });
    if (image.empty()) return;  // a name past 65535 bytes, or a graph past the nesting limit
    avm1::ScriptObject* secondFace = runtime->createObject(0);
    avm1::LegacySharedObject again(runtime, world->toplevel, files, "scores", storage::SharedObjectPaths(),
                                   kFlags, secondFace);
    check(again.loadImage(image.data(), image.size()));
    check(memberCount(again.legacyData()) == memberCount(object.legacyData()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::World* world = new fuzzing::World(fuzzing::World::kBuiltinLibrary);
    // No file is touched: images are handed over in memory.
    static coreplayer::PosixFileManager files("/nonexistent", "/nonexistent");
    if (size < 1) return 0;
    const uint32_t encoding = data[0] & 1 ? 3 : 0;
    if (data[0] & 2) {
        applyServerMessages(world, encoding, data + 1, size - 1);
        if (encoding == 0) applyToLegacyRemoteObject(world, data + 1, size - 1);
        return 0;
    }
    loadAsLegacyObject(world, files, data + 1, size - 1);
    storage::SharedObject object(world->toplevel, files, "scores", storage::SharedObjectPaths(),
                                 storage::kKeptInLocalFile | storage::kLocalObject, encoding);
    if (!object.loadImage(data + 1, size - 1)) {
        check(propertyCount(object.data()) == 0);
        return 0;
    }
    bool empty = true;
    std::vector<uint8_t> image;
    fuzzing::refusalIsAnAnswer(world->core, [&] { image = object.serialize(empty); });
    if (image.empty()) return 0;  // a value the encoding cannot write (a 16-bit name too long)
    storage::SharedObject again(world->toplevel, files, "scores", storage::SharedObjectPaths(),
                                storage::kKeptInLocalFile | storage::kLocalObject, encoding);
    check(again.loadImage(image.data(), image.size()));
    check(propertyCount(again.data()) == propertyCount(object.data()));
    return 0;
}
