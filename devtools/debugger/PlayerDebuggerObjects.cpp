// The legacy runtime's objects the client was told of: their announcement, their
// withdrawal, the table of ids the client may name, and the inspection, assignment and
// watches of their members.

#include <cstring>
#include <string>

#include "avm1/core/AuxiliaryData.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "base/memory/SystemAlloc.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerVMDebugger.h"

namespace coreplayer {

namespace {

// A request's "list members" bit of GetVariable.
constexpr uint32_t kLegacyListMembers = 2;
// Member record flags of an accessor: it has a getter, it has a setter.
constexpr uint32_t kLegacyHasGetter = 0x80000;
constexpr uint32_t kLegacyHasSetter = 0x100000;

// Takes a systemAlloc'd text.
std::string takeLegacyText(char* text) {
    std::string result = text ? text : "";
    Zunder::systemFree(text);
    return result;
}

std::string legacyMemberName(const avm1::ScriptMember& member) {
    avm1::ScriptAtom name;
    name.setName(member.name());
    return takeLegacyText(name.newUtf8Copy());
}

// The member of that name on the object or along its prototypes.
avm1::ScriptMember* findLegacyMember(avm1::ScriptRuntime& runtime, avm1::ScriptObject* object,
                                     avm1::ScriptAtom name) {
    avm1::ScriptMember* found = nullptr;
    object->findAlongPrototypes(true, [&](avm1::ScriptObject* candidate) {
        found = candidate->findOwnMember(name, runtime.isCaseSensitive());
        return found != nullptr;
    });
    return found;
}

}  // namespace

void PlayerDebugger::objectCreated(uint64_t id, avm1::ScriptObject* object, bool record) {
    if (!m_host || !m_host->debuggerSupport()) return;
    if (isConnected() && !m_squelch) {
        const int32_t header = begin(PlayerMessage::NewObject);
        m_out.writeU64(id);
        send(header);
    }
    if (record) m_objects[id] = object;
}

// The entry goes whether or not the player has a script VM: an entry kept past its
// object's end would name freed memory.
void PlayerDebugger::objectDestroyed(uint64_t id) {
    m_objects.erase(id);
    if (m_host && m_host->vmDebugger()) return;
    if (isConnected() && !m_squelch) {
        const int32_t header = begin(PlayerMessage::RemoveObject);
        m_out.writeU64(id);
        send(header);
    }
}

avm1::ScriptObject* PlayerDebugger::legacyObject(uint64_t id) const {
    const auto entry = m_objects.find(id);
    return entry == m_objects.end() ? nullptr : entry->second;
}

// An object or clip named in a value is entered in the table, so that the client may ask
// for it next; its end removes it again.
DebugValue PlayerDebugger::legacyValue(avm1::ScriptRuntime& runtime, avm1::ScriptAtom value) {
    value = value.unboxed();
    switch (value.kind()) {
        case avm1::kIntegerKind:
            return DebugValue::ofNumber(value.intValue(), takeLegacyText(runtime.atomToCString(value)));
        case avm1::kNumberKind:
            return DebugValue::ofNumber(value.numberValue(), takeLegacyText(runtime.atomToCString(value)));
        case avm1::kBooleanKind:
            return DebugValue::ofBoolean(value.booleanValue());
        case avm1::kNullKind:
            return DebugValue::null();
        case avm1::kStringKind:
        case avm1::kNameKind:
            return DebugValue::ofString(takeLegacyText(value.newUtf8Copy()));
        case avm1::kObjectKind:
        case avm1::kMovieClipKind: {
            const bool clip = value.kind() == avm1::kMovieClipKind;
            avm1::ScriptObject* object =
                clip ? runtime.objectOfHandle(value.movieClipHandle()) : avm1::objectOf(value);
            if (!object || !object->debugId()) break;
            // Only a runtime whose objects' ends are heard may have them in the table.
            if (runtime.objectObserver()) m_objects[object->debugId()] = object;
            const bool function = object->isFunction();
            DebugValue result = DebugValue::object(object->debugId(), object->kind, function,
                                                   function ? "Function" : "Object");
            if (clip) {
                result.type = DebugValueType::MovieClip;
                result.typeName = "MovieClip";
            }
            return result;
        }
        default:
            break;
    }
    return DebugValue();
}

void PlayerDebugger::announceMembers(avm1::ScriptObject* object) {
    avm1::ScriptRuntime* runtime = m_host ? m_host->legacyRuntime() : nullptr;
    if (!runtime || !object || !isConnected()) return;
    for (uint32_t i = 0; i < object->memberCount(); ++i) {
        avm1::ScriptMember* member = object->memberAt(i);
        if (!member || member->isHole()) continue;
        sendMember(object->debugId(), legacyMemberName(*member), legacyValue(*runtime, member->value.get()),
                   member->getFlags());
    }
}

// The objects of the table are announced again (they stay known), then the global
// object's members. The display trees of the movies are not walked: their clips' objects
// reach the table when a value names them.
void PlayerDebugger::announceAll() {
    avm1::ScriptRuntime* runtime = m_host ? m_host->legacyRuntime() : nullptr;
    if (!runtime || (m_host && m_host->vmDebugger())) return;
    std::vector<std::pair<uint64_t, avm1::ScriptObject*>> known(m_objects.begin(), m_objects.end());
    for (const auto& [id, object] : known) {
        objectCreated(id, object, false);
        if (object && legacyObject(id)) announceMembers(object);
    }
    if (runtime->hasGlobalObject()) {
        avm1::ScriptObject* global = runtime->getGlobalObject();
        if (runtime->objectObserver()) m_objects[global->debugId()] = global;
        announceMembers(global);
    }
}

void PlayerDebugger::writeLegacyVariable(avm1::ScriptRuntime& runtime, uint64_t parentId,
                                         std::string_view name, uint32_t flags) {
    // Variables of the running frame are the interpreter's, which does not run here: only
    // members of objects from the table are found.
    avm1::ScriptObject* parent = parentId ? legacyObject(parentId) : nullptr;
    if (!parent) return;
    avm1::ScriptAtom value = parent->atom();
    if (!name.empty()) {
        const std::string text(name);
        avm1::ScriptMember* member = findLegacyMember(runtime, parent, runtime.nameOf(text.c_str()));
        if (!member) return;
        value = member->value.get();
    }
    const DebugValue reported = legacyValue(runtime, value);
    writeVariable(m_out, parentId, name, 0, reported);
    if (!(flags & kLegacyListMembers) || !reported.hasObject) return;
    if (avm1::ScriptObject* object = legacyObject(reported.id)) writeLegacyMembers(runtime, object);
}

// One record per member; an accessor is reported as its getter (or, without one, its
// setter) function, flagged with what it has.
void PlayerDebugger::writeLegacyMembers(avm1::ScriptRuntime& runtime, avm1::ScriptObject* object) {
    const uint64_t parentId = object->debugId();
    for (uint32_t i = 0; i < object->memberCount(); ++i) {
        avm1::ScriptMember* member = object->memberAt(i);
        if (!member || member->isHole()) continue;
        const std::string name = legacyMemberName(*member);
        uint32_t flags = member->getFlags();
        avm1::ScriptAtom value = member->value.get();
        if (flags & avm1::kMemberHasAccessor) {
            avm1::ScriptAtom memberNameAtom;
            memberNameAtom.setName(member->name());
            if (avm1::ScriptAccessor* accessor = object->getAccessor(memberNameAtom)) {
                const avm1::ScriptAtom getter = accessor->getter.get();
                const avm1::ScriptAtom setter = accessor->setter.get();
                const bool hasGetter = avm1::objectOf(getter) != nullptr;
                const bool hasSetter = avm1::objectOf(setter) != nullptr;
                if (hasGetter || hasSetter) {
                    value = hasGetter ? getter : setter;
                    flags |= (hasGetter ? kLegacyHasGetter : 0) | (hasSetter ? kLegacyHasSetter : 0);
                }
            }
        }
        writeVariable(m_out, parentId, name, flags, legacyValue(runtime, value));
    }
}

// Primitive values only: an object value of the client names no object of this runtime.
bool PlayerDebugger::setLegacyVariable(uint64_t parentId, std::string_view name, const TypedText& text) {
    avm1::ScriptRuntime* runtime = m_host ? m_host->legacyRuntime() : nullptr;
    avm1::ScriptObject* object = runtime && parentId ? legacyObject(parentId) : nullptr;
    if (!object || name.empty()) return false;
    const DebugValue parsed = parseTypedValue(text.type, text.value);
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    switch (parsed.type) {
        case DebugValueType::Number:
            value.setNumber(runtime->collector(), parsed.number);
            break;
        case DebugValueType::Boolean:
            value.setBoolean(parsed.boolean);
            break;
        case DebugValueType::String:
            value.setCString(runtime->strings(), parsed.text.c_str(), runtime->getEffectiveSwfVersion());
            break;
        case DebugValueType::Null:
            value.setNull();
            break;
        case DebugValueType::Undefined:
            break;
        default:
            return false;
    }
    const std::string key(name);
    return object->setMember(runtime->nameOf(key.c_str()), value, 0);
}

// The watch lives in the member slot itself; a member the object does not have takes
// none.
bool PlayerDebugger::setLegacyWatch(uint64_t id, std::string_view name, uint16_t mask, uint16_t tag,
                                    uint16_t& oldMask, uint16_t& oldTag) {
    avm1::ScriptRuntime* runtime = m_host ? m_host->legacyRuntime() : nullptr;
    avm1::ScriptObject* object = runtime ? legacyObject(id) : nullptr;
    if (!object || name.empty()) return false;
    const std::string key(name);
    avm1::ScriptMember* member =
        object->findOwnMember(runtime->nameOf(key.c_str()), runtime->isCaseSensitive());
    if (!member) return false;
    oldMask = member->debugTag[0];
    oldTag = member->debugTag[1];
    member->debugTag[0] = mask;
    member->debugTag[1] = tag;
    if (mask)
        m_watchedNames.insert(key);
    else
        m_watchedNames.erase(key);
    return true;
}

}  // namespace coreplayer
