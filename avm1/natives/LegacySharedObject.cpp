/*
 * Ties a legacy script object to its native shared object, keeps the data object and moves its
 * members to and from AMF0 bytes. Construction marks the face and gives it empty data; readData
 * later swaps in a filled object through the same installData step, and the destructor undoes the
 * marking. Status reports become info objects handed to an "onStatus" method, on the face or, when
 * creation failed, on the global System object. writeData and readData must agree byte for byte,
 * because nothing in the member layout lets a reader find its place again.
 */
#include "avm1/natives/LegacySharedObject.h"

#include <utility>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "net/rtmp/Amf0Codec.h"
#include "player/core/ActionScriptStack.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {

namespace {

ScriptObject* infoObject(ScriptRuntime* runtime, const storage::SharedObjectStatus& status) {
    ScriptObject* info = runtime->createObject(4);
    info->setStringMember("code", status.code.c_str());
    info->setStringMember("level", status.level.c_str());
    // Empty texts are left out, so a handler finds no such member instead of an empty string.
    if (!status.description.empty()) info->setStringMember("description", status.description.c_str());
    if (!status.details.empty()) info->setStringMember("details", status.details.c_str());
    return info;
}

// Calls the receiver's method with the info object and drops the result.
void callWithInfo(ScriptRuntime* runtime, ScriptObject* receiver, const char* method, ScriptObject* info) {
    coreplayer::ActionScriptStack& stack = runtime->scriptStack();
    stack.push(info->atom());
    // Queued actions run only if the call was made. The push and the pop stay paired on both
    // paths, so the stack ends at its former depth.
    if (runtime->callMethodByName(receiver->atom(), nullptr, method, 1, nullptr)) runtime->doActions(0);
    stack.pop();
}

}  // namespace

LegacySharedObject::LegacySharedObject(ScriptRuntime* runtime, Quenvar::Toplevel* toplevel,
                                       coreplayer::FileManager& files, std::string name,
                                       storage::SharedObjectPaths paths, uint16_t flags, ScriptObject* face)
    : storage::SharedObject(toplevel, files, std::move(name), std::move(paths), flags, 0),
      m_runtime(runtime),
      m_face(face) {
    // The root spans this class's members too, so the data held for a last flush stays.
    set(this, sizeof(*this));
    // The cast to the base comes first because the address is stored as a bare integer: code that
    // reads it back must use that same pointer type.
    face->setNativeData(reinterpret_cast<uint64_t>(static_cast<storage::SharedObjectHandle*>(this)));
    face->kind = kSharedObjectFaceKind;
    resetData();
}

// Also run before a sweep that frees the face: the face is looked at, not kept.
LegacySharedObject::~LegacySharedObject() {
    if (ScriptObject* face = m_face.peek()) {
        // The data object can outlive this one in script hands, so it becomes a plain object
        // before the face is unlinked and its native data cleared.
        if (ScriptObject* data = m_data.get()) data->kind = kPlainObjectKind;
        unlinkChildren(face);
        face->setNativeData(0);
        face->kind = kPlainObjectKind;
    }
}

void LegacySharedObject::installData(ScriptObject* data) {
    installSharedObjectData(m_face.get(), m_data, data);
}

void LegacySharedObject::resetData() {
    installData(m_runtime->createObject(0));
}

void LegacySharedObject::callStatusHandler(ScriptRuntime* runtime, ScriptObject* receiver,
                                           const storage::SharedObjectStatus& status) {
    callWithInfo(runtime, receiver, "onStatus", infoObject(runtime, status));
}

void LegacySharedObject::sendStatus(const storage::SharedObjectStatus& status) {
    if (ScriptObject* face = m_face.get()) callStatusHandler(m_runtime, face, status);
}

void LegacySharedObject::reportCreationFailed(ScriptRuntime* runtime) {
    // No face exists to tell here, so the receiver is looked up as the global object's own
    // "System" member; if that is absent or not an object, the failure goes unreported.
    ScriptObject* global = runtime->getGlobalObject();
    ScriptMember* system = global ? global->findOwnMemberByName("System") : nullptr;
    ScriptObject* receiver = system ? objectOf(system->value.get()) : nullptr;
    if (!receiver) return;
    callStatusHandler(runtime, receiver,
                      {"SharedObject.Failed", "error", "Could not create shared object.", {}});
}

bool LegacySharedObject::writeData(net::ByteVectorOutput& output) {
    ScriptObject* data = m_data.get();
    LegacyAmf0Writer writer(m_runtime, toplevel(), output);
    writer.enter(data);
    bool wrote = false;
    for (uint32_t i = 0; i < data->memberCount(); ++i) {
        ScriptMember* member = data->memberAt(i);
        // Holes, hidden members and refused objects are skipped before the name is written, so no
        // name is left in the output without its value.
        if (member->isHole()) continue;
        const ScriptAtom value = member->value.get();
        // A hidden member is written only as a removal placeholder (undefined).
        if ((member->getFlags() & kMemberDontEnum) && !value.isUndefined()) continue;
        if (const ScriptObject* object = objectOf(value); object && !acceptsSerialisation(object)) continue;
        ScriptAtom name;
        name.setName(member->name());
        writer.writeName(textOfAtom(m_runtime, name));
        writer.writeValue(value);
        output.writeU8(flags() & storage::kServerPersistent ? member->getPersistFlags() : 0);
        wrote = true;
    }
    // False means that no member was written, as with an empty data object.
    return wrote;
}

bool LegacySharedObject::readData(net::ByteSpanInput& input) {
    const uint32_t version = input.readU32();
    // Members collect in a new object, and the version and data are replaced only after the loop,
    // so the old pair stays in place while reading.
    ScriptObject* fresh = m_runtime->createObject(0);
    LegacyAmf0Reader reader(m_runtime, toplevel(), input);
    reader.enter(fresh);
    while (input.available() > 0) {
        const std::string name = reader.readName();
        const uint8_t marker = input.readU8();
        // AMF0 ends an object with an empty name and then the end marker, hence the name is read
        // before this test. Input that runs out between members ends the loop too.
        if (marker == net::amf0::kObjectEnd) break;
        const ScriptAtom value = reader.readValueOf(marker);
        // writeData puts one byte after each value; it must be consumed here or the next name
        // would start one byte early.
        input.readU8();  // the state of a remote object's member
        fresh->setMember(m_runtime->nameOf(name.c_str()), value, 0);
    }
    m_version = version;
    installData(fresh);
    return true;
}

}  // namespace avm1
