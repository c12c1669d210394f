// The player's legacy objects under its debugger: the table kept in step with the
// objects' lives, and the members, assignment and watches the client asks for.

#include <string>

#include "avm1/core/AuxiliaryData.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptObject.h"
#include "base/memory/SystemAlloc.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/core/RunningSecurityContextScope.h"

namespace coreplayer {

namespace {

constexpr uint32_t kAccessorHasGetter = 0x80000;
constexpr uint32_t kAccessorHasSetter = 0x100000;

// Takes a systemAlloc'd text.
std::string takeDebuggerText(char* text) {
    std::string result = text ? text : "";
    Zunder::systemFree(text);
    return result;
}

std::string debuggerMemberName(const avm1::ScriptMember& member) {
    avm1::ScriptAtom name;
    name.setName(member.name());
    return takeDebuggerText(name.newUtf8Copy());
}

avm1::ScriptObject* scriptObject(void* object) {
    return static_cast<avm1::ScriptObject*>(object);
}

LegacyObjectAccess::Value debuggerValue(CorePlayer& player, avm1::ScriptAtom value) {
    value = value.unboxed();
    LegacyObjectAccess::Value result;
    switch (value.kind()) {
        case avm1::kIntegerKind:
            result.value =
                DebugValue::ofNumber(value.intValue(), takeDebuggerText(player.atomToCString(value)));
            break;
        case avm1::kNumberKind:
            result.value =
                DebugValue::ofNumber(value.numberValue(), takeDebuggerText(player.atomToCString(value)));
            break;
        case avm1::kBooleanKind:
            result.value = DebugValue::ofBoolean(value.booleanValue());
            break;
        case avm1::kNullKind:
            result.value = DebugValue::null();
            break;
        case avm1::kStringKind:
        case avm1::kNameKind:
            result.value = DebugValue::ofString(takeDebuggerText(value.newUtf8Copy()));
            break;
        case avm1::kObjectKind:
        case avm1::kMovieClipKind: {
            const bool clip = value.kind() == avm1::kMovieClipKind;
            avm1::ScriptObject* object =
                clip ? player.objectOfHandle(value.movieClipHandle()) : avm1::objectOf(value);
            if (!object || !object->debugId()) break;
            const bool function = object->isFunction();
            result.value = DebugValue::object(object->debugId(), object->kind, function,
                                              clip       ? "MovieClip"
                                              : function ? "Function"
                                                         : "Object");
            if (clip) result.value.type = DebugValueType::MovieClip;
            result.object = object;
            break;
        }
        default:
            break;
    }
    return result;
}

// A value of the client as a script value: numbers, booleans, strings, null and
// undefined; false for any other kind.
bool scriptValue(CorePlayer& player, const DebugValue& value, avm1::ScriptAtom& out) {
    switch (value.type) {
        case DebugValueType::Number:
            out.setNumber(player.collector(), value.number);
            return true;
        case DebugValueType::Boolean:
            out.setBoolean(value.boolean);
            return true;
        case DebugValueType::String:
            out.setCString(player.strings(), value.text.c_str(), player.getEffectiveSwfVersion());
            return true;
        case DebugValueType::Null:
            out.setNull();
            return true;
        case DebugValueType::Undefined:
            out.setUndefined();
            return true;
        default:
            return false;
    }
}

}  // namespace

// Only while the debugger observes the player's objects may it hold them by id.
LegacyObjectAccess* CorePlayerDebugger::legacyObjects() {
    return m_player.objectObserver() == this ? this : nullptr;
}

void CorePlayerDebugger::objectCreated(avm1::ScriptObject* object) {
    m_debugger.objectCreated(object->debugId(), object, true);
}

// Kinds 6 and 98 are clips (a sprite, a movie's root); text fields and loaded-content
// holders carry script objects too.
void CorePlayerDebugger::displayObjectRemoved(SObject* object) {
    const auto kind = CharacterType(object->characterType);
    if (kind != CharacterType::Sprite && kind != CharacterType::EditText &&
        kind != CharacterType::LoadedContentHolder && kind != CharacterType::MainMovieClip)
        return;
    if (avm1::ScriptObject* script = m_player.scriptObjectOf(object, false); script && script->debugId())
        m_debugger.objectDestroyed(script->debugId());
}

void CorePlayerDebugger::objectEnded(uint64_t id, bool displayObject) {
    if (displayObject)
        m_debugger.forgetObject(id);
    else
        m_debugger.objectDestroyed(id);
}

// The object of a clip stands for the clip.
LegacyObjectAccess::Value CorePlayerDebugger::objectValue(void* object) {
    if (SObject* clip = CorePlayer::displayObjectOf(scriptObject(object))) {
        const avm1::ScriptAtom value = m_player.movieClipValueOf(clip);
        if (value.kind() == avm1::kMovieClipKind) return debuggerValue(m_player, value);
    }
    return debuggerValue(m_player, scriptObject(object)->atom());
}

std::optional<LegacyObjectAccess::Value> CorePlayerDebugger::memberValue(void* object, std::string_view name,
                                                                         bool callGetters) {
    const std::string key(name);
    const avm1::ScriptAtom interned = m_player.nameOf(key.c_str());
    if (callGetters) {
        avm1::ScriptAtom answer = avm1::ScriptAtom::undefined();
        if (m_player.getMember(scriptObject(object), interned, answer, 0))
            return debuggerValue(m_player, answer);
    }
    avm1::ScriptMember* found = nullptr;
    scriptObject(object)->findAlongPrototypes(true, [&](avm1::ScriptObject* candidate) {
        found = candidate->findOwnMember(interned, m_player.isCaseSensitive());
        return found != nullptr;
    });
    if (found) return debuggerValue(m_player, found->value.get());
    // A clip's children are no members of its object, yet the client lists them as such.
    if (SObject* clip = CorePlayer::displayObjectOf(scriptObject(object))) {
        for (SObject* child = clip->firstChild; child; child = child->nextSibling) {
            if (child->name != key) continue;
            const avm1::ScriptAtom value = m_player.movieClipValueOf(child);
            if (value.kind() == avm1::kMovieClipKind) return debuggerValue(m_player, value);
        }
    }
    return std::nullopt;
}

std::vector<LegacyObjectAccess::Member> CorePlayerDebugger::members(void* object, bool callGetters) {
    avm1::ScriptObject* owner = scriptObject(object);
    std::vector<LegacyObjectAccess::Member> result;
    for (uint32_t i = 0; i < owner->memberCount(); ++i) {
        avm1::ScriptMember* member = owner->memberAt(i);
        if (!member || member->isHole()) continue;
        LegacyObjectAccess::Member entry;
        entry.name = debuggerMemberName(*member);
        entry.flags = member->getFlags();
        avm1::ScriptAtom value = member->value.get();
        if (entry.flags & avm1::kMemberHasAccessor) {
            avm1::ScriptAtom name;
            name.setName(member->name());
            if (avm1::ScriptAccessor* accessor = owner->getAccessor(name)) {
                const avm1::ScriptAtom getter = accessor->getter.get();
                const avm1::ScriptAtom setter = accessor->setter.get();
                const bool hasGetter = avm1::objectOf(getter) != nullptr;
                const bool hasSetter = avm1::objectOf(setter) != nullptr;
                avm1::ScriptAtom answer = avm1::ScriptAtom::undefined();
                if (hasGetter && callGetters && m_player.getMember(owner, name, answer, 0)) {
                    value = answer;
                } else {
                    if (hasGetter || hasSetter) value = hasGetter ? getter : setter;
                    entry.flags |=
                        (hasGetter ? kAccessorHasGetter : 0) | (hasSetter ? kAccessorHasSetter : 0);
                }
            }
        }
        entry.value = debuggerValue(m_player, value);
        result.push_back(std::move(entry));
    }
    return result;
}

// A getter may end the object (a script released it); the list stops there.
std::vector<LegacyObjectAccess::Member> CorePlayerDebugger::clipEntries(void* object) {
    std::vector<LegacyObjectAccess::Member> entries;
    SObject* clip = CorePlayer::displayObjectOf(scriptObject(object));
    if (!clip) return entries;
    for (SObject* child = clip->firstChild; child; child = child->nextSibling) {
        const avm1::ScriptAtom value = m_player.movieClipValueOf(child);
        if (value.kind() != avm1::kMovieClipKind) continue;
        LegacyObjectAccess::Member entry;
        entry.name = child->name;
        entry.value = debuggerValue(m_player, value);
        entries.push_back(std::move(entry));
    }
    for (int32_t index = 0; CorePlayer::clipPropertyName(index); ++index) {
        avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
        if (!m_player.getClipPropertyByIndex(clip, index, value)) continue;
        LegacyObjectAccess::Member entry;
        entry.name = std::string("_") + CorePlayer::clipPropertyName(index);
        entry.value = debuggerValue(m_player, value);
        entries.push_back(std::move(entry));
    }
    avm1::ScriptAtom parent = avm1::ScriptAtom::undefined();
    if (m_player.getParentReference(clip, parent) && parent.kind() == avm1::kMovieClipKind) {
        LegacyObjectAccess::Member entry;
        entry.name = "_parent";
        entry.value = debuggerValue(m_player, parent);
        if (entry.value.object) entries.push_back(std::move(entry));
    }
    return entries;
}

// Variables of the running code are read and written as that code would, from the root
// movie's timeline in the root movie's security context.
std::optional<LegacyObjectAccess::Value> CorePlayerDebugger::frameVariable(std::string_view name) {
    ScriptPlayer* root = m_player.rootMovie;
    if (!root || name.empty()) return std::nullopt;
    RunningSecurityContextScope context(&m_player, root->securityContext);
    const std::string key(name);
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    if (!m_player.getVariable(root, m_player.nameOf(key.c_str()), value, nullptr, 0)) return std::nullopt;
    return debuggerValue(m_player, value);
}

bool CorePlayerDebugger::setFrameVariable(std::string_view name, const DebugValue& value) {
    ScriptPlayer* root = m_player.rootMovie;
    avm1::ScriptAtom atom = avm1::ScriptAtom::undefined();
    if (!root || name.empty() || !scriptValue(m_player, value, atom)) return false;
    RunningSecurityContextScope context(&m_player, root->securityContext);
    const std::string key(name);
    m_player.setVariable(root, m_player.nameOf(key.c_str()), atom);
    return true;
}

namespace {

// A clip and the clips below it, children in order, each followed by its members again.
// A clip's script object is made when first asked for; the client sees every clip.
void addDisplayTree(CorePlayer& player, SObject* object, std::vector<LegacyObjectAccess::TreeStep>& steps) {
    const auto kind = CharacterType(object->characterType);
    const bool clip = kind == CharacterType::Sprite || kind == CharacterType::MainMovieClip;
    avm1::ScriptObject* script = player.scriptObjectOf(object, clip);
    if (script && clip) steps.push_back({script, player.getTargetPath(object, '/'), true});
    for (SObject* child = object->firstChild; child; child = child->nextSibling)
        addDisplayTree(player, child, steps);
    if (script) steps.push_back({script, std::string(), false});
}

}  // namespace

// The trees of the root movie and the levels after it, up to the first level without a
// root; the internal levels of the application's own domain are not shown.
std::vector<LegacyObjectAccess::TreeStep> CorePlayerDebugger::displayTrees() {
    std::vector<TreeStep> steps;
    for (ScriptPlayer* movie = m_player.rootMovie; movie; movie = movie->nextLevel.get()) {
        SObject* root = movie->rootObject.get();
        if (!root) break;
        if (!CorePlayer::isInternalLevel(movie->depth)) addDisplayTree(m_player, root, steps);
    }
    return steps;
}

bool CorePlayerDebugger::setMember(void* object, std::string_view name, const DebugValue& value) {
    avm1::ScriptAtom atom = avm1::ScriptAtom::undefined();
    if (!scriptValue(m_player, value, atom)) return false;
    const std::string key(name);
    return scriptObject(object)->setMember(m_player.nameOf(key.c_str()), atom, 0);
}

// Placed: below the main display list's root.
bool CorePlayerDebugger::isPlaced(void* object) {
    const SObject* top = CorePlayer::displayObjectOf(scriptObject(object));
    if (!top || !top->parent) return false;
    while (top->parent) top = top->parent.get();
    return top == m_player.displayList.getRoot();
}

std::optional<DebugValue> CorePlayerDebugger::displayProperty(void* object, int32_t index) {
    SObject* display = CorePlayer::displayObjectOf(scriptObject(object));
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    if (!display || !m_player.getClipPropertyByIndex(display, index, value)) return std::nullopt;
    return debuggerValue(m_player, value).value;
}

void CorePlayerDebugger::setDisplayProperty(void* object, int32_t index, const DebugValue& value) {
    SObject* display = CorePlayer::displayObjectOf(scriptObject(object));
    avm1::ScriptAtom atom = avm1::ScriptAtom::undefined();
    if (display && scriptValue(m_player, value, atom)) m_player.setClipProperty(display, index, atom);
}

namespace {

// Where the watch of a member lives: in the object it holds, in the clip's object for a
// clip, else in its slot. Mask first, then tag.
uint16_t* watchOf(CorePlayer& player, avm1::ScriptMember& slot) {
    const avm1::ScriptAtom value = slot.value.get().unboxed();
    avm1::ScriptObject* holder = nullptr;
    if (value.kind() == avm1::kObjectKind)
        holder = avm1::objectOf(value);
    else if (value.kind() == avm1::kMovieClipKind)
        holder = player.objectOfHandle(value.movieClipHandle());
    return holder ? holder->debugTag : slot.debugTag;
}

}  // namespace

bool CorePlayerDebugger::setWatch(void* object, std::string_view name, uint16_t mask, uint16_t tag,
                                  uint16_t& oldMask, uint16_t& oldTag) {
    const std::string key(name);
    avm1::ScriptMember* member =
        scriptObject(object)->findOwnMember(m_player.nameOf(key.c_str()), m_player.isCaseSensitive());
    if (!member) return false;
    uint16_t* watch = watchOf(m_player, *member);
    oldMask = watch[0];
    oldTag = watch[1];
    watch[0] = mask;
    watch[1] = tag;
    return true;
}

void CorePlayerDebugger::setWatchesActive(bool active) {
    m_player.memberWatchesSet = active;
}

// The slot still holds the value being replaced, so a watch kept in the object it holds
// is found. The name is compared as the client gave it.
void CorePlayerDebugger::checkWatch(avm1::ScriptObject* /*target*/, avm1::ScriptAtom name,
                                    avm1::ScriptMember& slot) {
    if (!(watchOf(m_player, slot)[0] & avm1::ScriptMember::kWatchOnWrite)) return;
    if (m_debugger.nameIsWatched(takeDebuggerText(name.unboxed().newUtf8Copy()))) m_debugger.watchpointHit();
}

namespace {

// Clears the object's reporting mark however the walk ends.
struct ReportingMark {
    explicit ReportingMark(avm1::ScriptObject* object) : object(object) {
        object->flags |= avm1::ScriptObject::kReportingToDebugger;
    }
    ~ReportingMark() { object->flags &= uint8_t(~avm1::ScriptObject::kReportingToDebugger); }
    ReportingMark(const ReportingMark&) = delete;
    ReportingMark& operator=(const ReportingMark&) = delete;
    avm1::ScriptObject* object;
};

// Calls a getter on the object with no arguments and takes its answer from the script
// stack, never popping below what was there before; actions it queued run.
avm1::ScriptAtom callGetter(CorePlayer& player, avm1::ScriptObject* object, avm1::ScriptObject* getter) {
    const uint32_t depth = player.scriptStack().count();
    if (player.callFunction(object->atom(), nullptr, avm1::ScriptAtom::undefined(), 0, getter))
        player.doActions(0);
    return player.scriptStack().count() > depth ? player.scriptStack().pop() : avm1::ScriptAtom::undefined();
}

}  // namespace

// The accessors of the object and its prototypes in table order, each getter called on
// the object. An accessor that only SWF 8 and later see stays unreported while older code
// runs; it is left as it is, for the code that may see it. A getter may change the
// members it walks, so each slot is read again after every call, and a getter that ends
// the object ends the walk.
std::vector<LegacyObjectAccess::Member> CorePlayerDebugger::accessorValues(void* object) {
    std::vector<LegacyObjectAccess::Member> values;
    avm1::ScriptObject* target = scriptObject(object);
    if (target->flags & avm1::ScriptObject::kReportingToDebugger) return values;
    ReportingMark mark(target);
    const bool olderCode = m_player.runningCode && m_player.runningCode->swfVersion <= 7;
    target->findAlongPrototypes(true, [&](avm1::ScriptObject* holder) {
        for (uint32_t i = 0; i < holder->memberCount(); ++i) {
            avm1::ScriptMember* member = holder->memberAt(i);
            if (!member || member->isHole()) continue;
            const uint16_t flags = member->getFlags();
            if (!(flags & avm1::kMemberHasAccessor) || (olderCode && (flags & avm1::kMemberSwf8AndLater)))
                continue;
            avm1::ScriptAtom name;
            name.setName(member->name());
            avm1::ScriptAccessor* accessor = holder->getAccessor(name);
            avm1::ScriptObject* getter = accessor ? avm1::objectOf(accessor->getter.get()) : nullptr;
            if (!getter) continue;
            LegacyObjectAccess::Member entry;
            entry.name = debuggerMemberName(*member);
            entry.flags = flags;
            entry.value = debuggerValue(m_player, callGetter(m_player, target, getter));
            values.push_back(std::move(entry));
            if (target->isReleased()) return true;
        }
        return false;
    });
    return values;
}

void* CorePlayerDebugger::globalObject() {
    return m_player.hasGlobalObject() ? m_player.getGlobalObject() : nullptr;
}

uint64_t CorePlayerDebugger::objectId(void* object) {
    return scriptObject(object)->debugId();
}

}  // namespace coreplayer
