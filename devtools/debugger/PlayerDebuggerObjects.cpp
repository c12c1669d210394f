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
// A request's "call getters" and "list members" bits of GetVariable.
constexpr uint32_t kLegacyCallGetters = 1;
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
    for (const LegacyObjectAccess::Member& member : objects->members(object, false))
        sendMember(id, member.name, rememberValue(member.value), member.flags);
    announceAccessorValues(object);
}

// Getters run script: they need the global object, and the client must be able to hear
// their answers. The object is one the caller just announced.
void PlayerDebugger::announceAccessorValues(void* object) {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    if (!objects || !object || !objects->globalObject() || !isConnected() || m_squelch) return;
    const uint64_t id = objects->objectId(object);
    for (const LegacyObjectAccess::Member& member : objects->accessorValues(object))
        sendMember(id, member.name, rememberValue(member.value), member.flags);
}

// The objects of the table are announced again (they stay known), then each movie's
// display tree: every clip is placed for the client under its target path with its
// members, and each clip's members follow its subtree again. The global object's members
// come last.
void PlayerDebugger::announceAll() {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    if (!objects || m_host->vmDebugger()) return;
    const std::vector<std::pair<uint64_t, void*>> known(m_objects.begin(), m_objects.end());
    for (const auto& [id, object] : known) {
        objectCreated(id, object, false);
        if (object && legacyObject(id)) announceMembers(object);
    }
    for (const LegacyObjectAccess::TreeStep& step : objects->displayTrees()) {
        const uint64_t id = objects->objectId(step.object);
        if (!id) continue;
        if (step.place) {
            m_objects[id] = step.object;
            if (isConnected()) {
                const int32_t header = begin(PlayerMessage::PlaceObject);
                m_out.writeU64(id);
                m_out.writeText(step.path);
                send(header);
            }
        }
        // A getter of an earlier member may have ended a clip.
        if (legacyObject(id) == step.object) announceMembers(step.object);
    }
    if (void* global = objects->globalObject()) {
        m_objects[objects->objectId(global)] = global;
        announceMembers(global);
    }
}

// Parent id 0 names a variable of the running code, read as a variable path from the
// root movie (no legacy code runs here, so there are no registers to read); any other
// names an object of the table. Getters called may end objects, which leave the table
// before their memory goes: every object is looked up again after a call.
void PlayerDebugger::writeLegacyVariable(LegacyObjectAccess& objects, uint64_t parentId,
                                         std::string_view name, uint32_t flags) {
    const bool callGetters = (flags & kLegacyCallGetters) != 0;
    std::optional<LegacyObjectAccess::Value> value;
    if (parentId == 0) {
        value = objects.frameVariable(name);
    } else {
        void* parent = legacyObject(parentId);
        if (!parent) return;
        value = name.empty() ? std::optional(objects.objectValue(parent))
                             : objects.memberValue(parent, name, callGetters);
    }
    if (!value) return;
    writeVariable(m_out, parentId, name, 0, rememberValue(*value));
    if (!(flags & kLegacyListMembers) || !value->object) return;
    const uint64_t id = value->value.id;
    void* object = value->object;
    for (const LegacyObjectAccess::Member& member : objects.members(object, callGetters))
        writeVariable(m_out, id, member.name, member.flags, rememberValue(member.value));
    if (value->value.type != DebugValueType::MovieClip || legacyObject(id) != object) return;
    for (const LegacyObjectAccess::Member& entry : objects.clipEntries(object))
        writeVariable(m_out, id, entry.name, entry.flags, rememberValue(entry.value));
}

// Parent id 0 assigns a variable of the running code, as a variable path from the root
// movie.
bool PlayerDebugger::setLegacyVariable(uint64_t parentId, std::string_view name, const TypedText& text) {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    if (!objects || name.empty()) return false;
    const DebugValue value = parseTypedValue(text.type, text.value);
    if (parentId == 0) return objects->setFrameVariable(name, value);
    void* object = legacyObject(parentId);
    return object && objects->setMember(object, name, value);
}

// The watch lives in the member itself (its slot, or the object it holds); a member the
// object does not have takes none. The names that carry one are kept case-sensitively,
// and member writes look for watches only while one is set.
bool PlayerDebugger::setLegacyWatch(uint64_t id, std::string_view name, uint16_t mask, uint16_t tag,
                                    uint16_t& oldMask, uint16_t& oldTag) {
    LegacyObjectAccess* objects = m_host ? m_host->legacyObjects() : nullptr;
    void* object = objects ? legacyObject(id) : nullptr;
    if (!object || name.empty() || !objects->setWatch(object, name, mask, tag, oldMask, oldTag)) return false;
    if (mask)
        m_watchedNames.insert(std::string(name));
    else
        m_watchedNames.erase(std::string(name));
    objects->setWatchesActive(!m_watchedNames.empty());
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
