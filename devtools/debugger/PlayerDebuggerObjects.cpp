// The legacy runtime's objects the client was told of: their announcement, their
// withdrawal, the table of ids the client may name, and the inspection, assignment and
// watches of their members.

#include <string>
#include <utility>
#include <vector>

#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerVMDebugger.h"

namespace coreplayer {

namespace {
// A request's "list members" bit of GetVariable.
constexpr uint32_t kLegacyListMembers = 2;
}  // namespace

// An object may be made or end (a collection that an allocation set off) while a reply
// is being built: its notice then waits until that reply has gone.
void PlayerDebugger::sendObjectNotice(PlayerMessage code, uint64_t id) {
    if (m_out.length() != 0) {
        m_pendingObjectNotices.emplace_back(code, id);
        return;
    }
    const int32_t header = begin(code);
    m_out.writeU64(id);
    send(header);
}

void PlayerDebugger::sendPendingObjectNotices() {
    std::vector<std::pair<PlayerMessage, uint64_t>> notices;
    notices.swap(m_pendingObjectNotices);
    for (const auto& [code, id] : notices) {
        const int32_t header = begin(code);
        m_out.writeU64(id);
        endMessage(m_out, header);
    }
    flush();
}

void PlayerDebugger::objectCreated(uint64_t id, void* object, bool record) {
    if (!m_host || !m_host->debuggerSupport()) return;
    if (isConnected() && !m_squelch) sendObjectNotice(PlayerMessage::NewObject, id);
    if (record) m_objects[id] = object;
}

// The entry goes whether or not the player has a script VM: an entry kept past its
// object's end would name freed memory.
void PlayerDebugger::objectDestroyed(uint64_t id) {
    m_objects.erase(id);
    if (m_host && m_host->vmDebugger()) return;
    if (isConnected() && !m_squelch) sendObjectNotice(PlayerMessage::RemoveObject, id);
}

void* PlayerDebugger::legacyObject(uint64_t id) const {
    const auto entry = m_objects.find(id);
    return entry == m_objects.end() ? nullptr : entry->second;
}

const DebugValue& PlayerDebugger::rememberValue(const LegacyObjectAccess::Value& value) {
    if (value.object && value.value.hasObject) m_objects[value.value.id] = value.object;
    return value.value;
}

void PlayerDebugger::announceMembers(void* object) {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    if (!objects || !object || !isConnected()) return;
    const uint64_t id = objects->objectId(object);
    for (const LegacyObjectAccess::Member& member : objects->members(object))
        sendMember(id, member.name, rememberValue(member.value), member.flags);
}

// The objects of the table are announced again (they stay known), then the global
// object's members. The display trees of the movies are not walked: their clips' objects
// reach the table when a value names them.
void PlayerDebugger::announceAll() {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    if (!objects || m_host->vmDebugger()) return;
    const std::vector<std::pair<uint64_t, void*>> known(m_objects.begin(), m_objects.end());
    for (const auto& [id, object] : known) {
        objectCreated(id, object, false);
        if (object && legacyObject(id)) announceMembers(object);
    }
    if (void* global = objects->globalObject()) {
        m_objects[objects->objectId(global)] = global;
        announceMembers(global);
    }
}

// Variables of the running frame (parent id 0) are the interpreter's, which does not run
// here: only members of objects from the table are found.
void PlayerDebugger::writeLegacyVariable(LegacyObjectAccess& objects, uint64_t parentId,
                                         std::string_view name, uint32_t flags) {
    void* parent = parentId ? legacyObject(parentId) : nullptr;
    if (!parent) return;
    const std::optional<LegacyObjectAccess::Value> value =
        name.empty() ? std::optional(objects.objectValue(parent)) : objects.memberValue(parent, name);
    if (!value) return;
    writeVariable(m_out, parentId, name, 0, rememberValue(*value));
    if (!(flags & kLegacyListMembers) || !value->object) return;
    const uint64_t id = objects.objectId(value->object);
    for (const LegacyObjectAccess::Member& member : objects.members(value->object))
        writeVariable(m_out, id, member.name, member.flags, rememberValue(member.value));
}

bool PlayerDebugger::setLegacyVariable(uint64_t parentId, std::string_view name, const TypedText& text) {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    void* object = objects && parentId ? legacyObject(parentId) : nullptr;
    if (!object || name.empty()) return false;
    return objects->setMember(object, name, parseTypedValue(text.type, text.value));
}

// The watch lives in the member slot itself; a member the object does not have takes
// none. The names that carry one are kept case-sensitively.
bool PlayerDebugger::setLegacyWatch(uint64_t id, std::string_view name, uint16_t mask, uint16_t tag,
                                    uint16_t& oldMask, uint16_t& oldTag) {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    void* object = objects ? legacyObject(id) : nullptr;
    if (!object || name.empty() || !objects->setWatch(object, name, mask, tag, oldMask, oldTag)) return false;
    if (mask)
        m_watchedNames.insert(std::string(name));
    else
        m_watchedNames.erase(std::string(name));
    return true;
}

namespace {

// The value text of a display property: numbers and strings as the player wrote them.
std::string propertyText(const DebugValue& value) {
    switch (value.type) {
        case DebugValueType::Number:
        case DebugValueType::String:
            return value.text;
        case DebugValueType::Boolean:
            return value.boolean ? "true" : "false";
        case DebugValueType::Null:
            return "null";
        case DebugValueType::Object:
        case DebugValueType::MovieClip:
            return std::to_string(value.id);
        default:
            return "undefined";
    }
}

}  // namespace

void PlayerDebugger::setFocus(uint64_t id) {
    m_focusId = id;
    for (std::optional<std::string>& value : m_focusValues) value.reset();
    sendFocusProperties();
}

// Only an object of the table that stands for a placed display object has properties to
// send.
void PlayerDebugger::sendFocusProperties() {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    void* object = objects && m_focusId ? legacyObject(m_focusId) : nullptr;
    if (!object || !isConnected() || !objects->isPlaced(object)) return;
    for (int32_t index = 0; index < kDisplayPropertyCount; ++index) {
        const std::optional<DebugValue> value = objects->displayProperty(object, index);
        if (!value) continue;
        const std::string text = propertyText(*value);
        const std::string compared = std::to_string(int(value->type)) + ':' + text;
        if (m_focusValues[index] == compared) continue;
        m_focusValues[index] = compared;
        const int32_t header = begin(PlayerMessage::PropertyValue);
        m_out.writeU64(m_focusId);
        m_out.writeU16(uint16_t(index));
        m_out.writeText(text);
        send(header);
    }
}

// The target is always the focused object; without one nothing happens.
void PlayerDebugger::setFocusedProperty(int32_t index, const TypedText& value) {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    void* object = objects && m_focusId ? legacyObject(m_focusId) : nullptr;
    if (!object || index < 0 || index >= kDisplayPropertyCount) return;
    objects->setDisplayProperty(object, index, parseTypedValue(value.type, value.value));
    sendFocusProperties();
}

}  // namespace coreplayer
