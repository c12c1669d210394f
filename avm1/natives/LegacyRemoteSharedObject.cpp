/*
 * Binds a remote shared object to the object a script holds and turns server events into changes
 * of its data and calls of its methods. Incoming messages pass through `decodeValues`, which only
 * proves that the bytes decode; the apply methods then decode them again and change the data.
 * Between `beginChangeList` and `deliverChangeList`, each applied event adds an info object to one
 * shared array, which "onSync" receives. Outgoing changes leave through `writeChangeRequest`, and
 * a nested local copy class saves and restores the same data with its member states.
 */
#include "avm1/natives/LegacyRemoteSharedObject.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "net/rtmp/Amf0Codec.h"
#include "player/core/ActionScriptStack.h"
#include "storage/sharedobject/SharedObject.h"
#include "storage/sharedobject/SharedObjectPaths.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {

namespace {

// Text can arrive as either of two atom kinds, a string or a name, so both count.
bool isTextValue(ScriptAtom value) {
    const int kind = value.unboxed().kind();
    return kind == kStringKind || kind == kNameKind;
}

}  // namespace

LegacyRemoteSharedObject::LegacyRemoteSharedObject(ScriptRuntime* runtime, Quenvar::Toplevel* toplevel,
                                                   std::string name, std::string remoteUrl, std::string key,
                                                   uint16_t flags, uint32_t defaultSyncInterval,
                                                   ScriptObject* face)
    : storage::RemoteSharedObject(toplevel, std::move(name), std::move(remoteUrl), std::move(key), flags, 0,
                                  defaultSyncInterval),
      m_runtime(runtime),
      m_face(face) {
    // The root spans this class's members too.
    set(this, sizeof(*this));
    // The cast to the handle base comes first because the integer must hold that base's address,
    // which can differ from `this` in a derived object; whoever reads the native data back has to
    // use the same type.
    face->setNativeData(reinterpret_cast<uint64_t>(static_cast<storage::SharedObjectHandle*>(this)));
    face->kind = kSharedObjectFaceKind;
}

// Also run before a sweep that frees the face: the face is looked at, not kept.
LegacyRemoteSharedObject::~LegacyRemoteSharedObject() {
    // A face already collected leaves nothing to detach. Otherwise the data object loses its
    // special kind as well, since a script may still hold it after this object is gone.
    ScriptObject* face = m_face.peek();
    if (!face) return;
    if (ScriptObject* data = m_data.get()) data->kind = kPlainObjectKind;
    unlinkChildren(face);
    face->setNativeData(0);
    face->kind = kPlainObjectKind;
}

// States go together with the members they describe; states left behind would apply to members of
// the same name added later.
void LegacyRemoteSharedObject::resetData() {
    clearMemberStates();
    installData(m_runtime->createObject(0));
}

void LegacyRemoteSharedObject::installData(ScriptObject* data) {
    installSharedObjectData(m_face.get(), m_data, data);
}

// The ".sor" image of a legacy remote object's data.
class LegacyRemoteLocalCopy final : public storage::SharedObject {
public:
    LegacyRemoteLocalCopy(LegacyRemoteSharedObject& owner, coreplayer::FileManager& files,
                          storage::SharedObjectPaths paths)
        : storage::SharedObject(owner.toplevel(), files, owner.name(), std::move(paths),
                                owner.flags() & (storage::kKeptInLocalFile | storage::kSecureObject), 0),
          m_owner(owner) {}

    void resetData() override {
        storage::SharedObject::resetData();
        m_owner.resetData();
    }

protected:
    uint32_t dataWord() const override { return m_owner.version(); }

    // Writes each member as name, value and one state byte, the order `readData` expects. Returns
    // false when no member was written, either because the data is empty or because each one was
    // skipped.
    bool writeData(net::ByteVectorOutput& output) override {
        ScriptObject* data = m_owner.legacyData();
        LegacyAmf0Writer writer(m_owner.m_runtime, toplevel(), output);
        writer.enter(data);
        bool wrote = false;
        for (uint32_t i = 0; i < data->memberCount(); ++i) {
            ScriptMember* member = data->memberAt(i);
            if (member->isHole() || (member->getFlags() & kMemberDontEnum)) continue;
            const ScriptAtom value = member->value.get();
            // The test comes before the name is written, so a skipped member leaves no name
            // without a value in the image.
            if (const ScriptObject* object = objectOf(value); object && !acceptsSerialisation(object))
                continue;
            ScriptAtom name;
            name.setName(member->name());
            const std::string text = textOfAtom(m_owner.m_runtime, name);
            writer.writeName(text);
            writer.writeValue(value);
            output.writeU8(uint8_t(m_owner.memberState(text)));
            wrote = true;
        }
        return wrote;
    }

    bool readData(net::ByteSpanInput& input) override {
        input.readU32();  // the version the object had; the server gives it anew
        ScriptRuntime* runtime = m_owner.m_runtime;
        ScriptObject* fresh = runtime->createObject(0);
        LegacyAmf0Reader reader(runtime, toplevel(), input);
        reader.enter(fresh);
        std::map<std::string, uint8_t> states;
        while (input.available() > 0) {
            const std::string name = reader.readName();
            const uint8_t marker = input.readU8();
            // Reading stops at the object-end marker, or when the input runs out between two
            // members.
            if (marker == net::amf0::kObjectEnd) break;
            const ScriptAtom value = reader.readValueOf(marker);
            // Any non-zero saved state is restored as `kChangedSinceSent`, whichever state it was;
            // a zero byte gets no entry in the map.
            if (input.readU8() != 0) states[name] = storage::kChangedSinceSent;
            fresh->setMember(runtime->nameOf(name.c_str()), value, 0);
        }
        // `installData` leaves the member states alone, so they are restored separately once the
        // data they belong to is in place.
        m_owner.installData(fresh);
        m_owner.restoreMemberStates(std::move(states));
        return true;
    }

private:
    LegacyRemoteSharedObject& m_owner;
};

void LegacyRemoteSharedObject::openLocalCopy(coreplayer::FileManager& files,
                                             storage::SharedObjectPaths paths) {
    adoptLocalCopy(std::make_unique<LegacyRemoteLocalCopy>(*this, files, std::move(paths)));
}

// The text passes through `c_str()`, so an embedded zero character ends it.
ScriptAtom LegacyRemoteSharedObject::text(const std::string& value) const {
    ScriptAtom atom = ScriptAtom::undefined();
    atom.setCString(m_runtime->strings(), value.c_str(), m_runtime->getEffectiveSwfVersion());
    return atom;
}

// Follows the runtime's case rule: where names are not case-sensitive, "Score" finds a member
// called "score". Returns null when the data has no such own member.
ScriptMember* LegacyRemoteSharedObject::findDataMember(const std::string& name) const {
    return m_data.get()->findOwnMember(m_runtime->nameOf(name.c_str()), m_runtime->isCaseSensitive());
}

bool LegacyRemoteSharedObject::callFaceMethod(const char* method, const ScriptAtom* arguments,
                                              uint32_t count) {
    ScriptObject* face = m_face.get();
    if (!face) return false;
    coreplayer::ActionScriptStack& stack = m_runtime->scriptStack();
    // Pushed last to first so that the first argument ends on top: with two arguments,
    // `arguments[1]` goes in before `arguments[0]`.
    for (uint32_t index = count; index > 0; --index) stack.push(arguments[index - 1]);
    const bool ran = m_runtime->callMethodByName(face->atom(), nullptr, method, count, nullptr);
    if (ran) m_runtime->doActions(0);
    // One value is taken off whether or not a method ran; skipping this on either path would
    // unbalance the stack.
    stack.pop();
    return ran;
}

void LegacyRemoteSharedObject::sendStatus(const std::string& code, const std::string& level) {
    ScriptObject* info = m_runtime->createObject(0);
    info->setStringMember("code", code.c_str());
    info->setStringMember("level", level.c_str());
    const ScriptAtom argument = info->atom();
    bool ran = false;
    runAsCallback([&] { ran = callFaceMethod("onStatus", &argument, 1); });
    // Only an error that no method took is passed on, and only while a connection is bound; other
    // levels without a handler are dropped.
    if (!ran && connection() && storage::equalsIgnoringAsciiCase(level, storage::kErrorLevel))
        connection()->reportUnhandledStatus(code, level);
}

void LegacyRemoteSharedObject::sendLegacy(const ScriptAtom* values, uint32_t count) {
    sendValues([&](net::ByteVectorOutput& output) {
        LegacyAmf0Writer writer(m_runtime, toplevel(), output);
        for (uint32_t index = 0; index < count; ++index) writer.writeValue(values[index]);
    });
}

// Reads the values to see that they decode; they are read again when applied.
void LegacyRemoteSharedObject::decodeValues(storage::RemoteServerEvent& event, net::ByteSpanInput& input,
                                            bool /*amf3*/, Quenvar::ArrayObject* /*kept*/) {
    LegacyAmf0Reader reader(m_runtime, toplevel(), input);
    // A change carries a bare name followed by one value, whereas a send carries its handler name
    // as an ordinary typed value, which must be text or the message is rejected with an
    // end-of-file error.
    if (event.type == storage::RemoteEvent::Change) {
        event.name = reader.readName();
        reader.readValueOf(input.readU8());
        return;
    }
    const ScriptAtom handler = reader.readValueOf(input.readU8());
    if (!isTextValue(handler)) toplevel()->throwEOFError(Quenvar::ErrorId::EndOfFileEncountered);
    event.name = textOfAtom(m_runtime, handler);
    // Counting starts at 1 because the handler name uses up one of the allowed values.
    // `callServerHandler` repeats the same bound, so it reads no more than was checked here.
    for (uint32_t count = 1; count < storage::kMostRemoteCallValues && input.available() > 0; ++count)
        reader.readValueOf(input.readU8());
}

// A member that is missing or undefined becomes a removal request holding just the name. A value
// that refuses serialisation returns false before the event is begun, so `output` gains no partial
// event.
bool LegacyRemoteSharedObject::writeChangeRequest(net::ByteVectorOutput& output, const std::string& name) {
    ScriptMember* member = findDataMember(name);
    const ScriptAtom value = member ? member->value.get() : ScriptAtom::undefined();
    if (const ScriptObject* object = objectOf(value); object && !acceptsSerialisation(object)) return false;
    const bool removal = value.isUndefined();
    const size_t lengthAt = storage::beginRemoteEvent(
        output, removal ? storage::RemoteEvent::RequestRemove : storage::RemoteEvent::RequestChange);
    LegacyAmf0Writer writer(m_runtime, toplevel(), output);
    writer.enter(m_data.get());
    writer.writeName(name);
    if (!removal) writer.writeValue(value);
    storage::endRemoteEvent(output, lengthAt);
    return true;
}

void LegacyRemoteSharedObject::beginChangeList() {
    m_changeList = m_runtime->createArray(0);
    m_changeCount = 0;
}

void LegacyRemoteSharedObject::addChangeInfo(const std::string* name, const char* code,
                                             const ScriptAtom* oldValue) {
    ScriptObject* info = m_runtime->createObject(0);
    if (name) info->setMember(m_runtime->nameOf("name"), text(*name), 0);
    info->setStringMember("code", code);
    if (oldValue) info->setMember(m_runtime->nameOf("oldValue"), *oldValue, 0);
    ScriptObject* list = m_changeList.get();
    // The count serves as the next index: the second info is stored under "1", then the count and
    // the array's length both become 2.
    list->setMember(m_runtime->nameOf(std::to_string(m_changeCount).c_str()), info->atom(), 0);
    ++m_changeCount;
    list->setMember(m_runtime->interned().length,
                    ScriptAtom::fromInt(m_runtime->collector(), int32_t(m_changeCount)),
                    kWriteIgnoresReadOnly);
}

void LegacyRemoteSharedObject::applyChange(const storage::RemoteServerEvent& event, bool tracked) {
    net::ByteSpanInput input(toplevel(), event.data, event.length);
    LegacyAmf0Reader reader(m_runtime, toplevel(), input);
    const std::string name = reader.readName();
    const ScriptAtom value = reader.readValueOf(input.readU8());
    if (ScriptMember* member = findDataMember(name)) {
        // The old value is copied before `setMember` below overwrites it. If the member holds 5
        // and the server sends 7, a tracked change reports "reject" with `oldValue` 5 and the
        // member becomes 7; untracked, the code is "change". A member that did not exist reports
        // "change" without an old value.
        const ScriptAtom oldValue = member->value.get();
        addChangeInfo(&name, tracked ? "reject" : "change", &oldValue);
    } else {
        addChangeInfo(&name, "change", nullptr);
    }
    m_data.get()->setMember(m_runtime->nameOf(name.c_str()), value, 0);
}

void LegacyRemoteSharedObject::applySuccess(const std::string& name) {
    addChangeInfo(&name, "success", nullptr);
    ScriptMember* member = findDataMember(name);
    // An undefined member is what `writeChangeRequest` sends as a removal, so the confirmation is
    // the point where it really leaves the data.
    if (member && member->value.get().isUndefined())
        m_data.get()->deleteMember(m_runtime->nameOf(name.c_str()));
}

// The change list is separate from the data, so infos gathered before the clear stay in it.
void LegacyRemoteSharedObject::applyClear() {
    resetData();
    addChangeInfo(nullptr, "clear", nullptr);
}

void LegacyRemoteSharedObject::applyRemove(const std::string& name) {
    // Removing an absent member, or one that cannot be deleted, adds no info, so a repeated
    // removal goes unreported.
    if (findDataMember(name) && m_data.get()->deleteMember(m_runtime->nameOf(name.c_str())))
        addChangeInfo(&name, "delete", nullptr);
}

void LegacyRemoteSharedObject::callServerHandler(const storage::RemoteServerEvent& event) {
    net::ByteSpanInput input(toplevel(), event.data, event.length);
    LegacyAmf0Reader reader(m_runtime, toplevel(), input);
    reader.readValueOf(input.readU8());  // the handler's name, read when the message was decoded
    std::vector<ScriptAtom> arguments;
    for (uint32_t count = 1; count < storage::kMostRemoteCallValues && input.available() > 0; ++count)
        arguments.push_back(reader.readValueOf(input.readU8()));
    callFaceMethod(event.name.c_str(), arguments.data(), uint32_t(arguments.size()));
}

void LegacyRemoteSharedObject::deliverChangeList(bool forced) {
    // A forced delivery calls "onSync" even with an empty array. Since the list is released at the
    // end, `beginChangeList` has to run before each delivery; it also resets the count.
    if (!forced && m_changeCount == 0) return;
    const ScriptAtom list = m_changeList.get()->atom();
    callFaceMethod("onSync", &list, 1);
    m_changeList = nullptr;
}

}  // namespace avm1
