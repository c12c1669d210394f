// Values crossing between the VM and the legacy interpreter, for the services both
// script generations share.

#include <cstring>
#include <unordered_map>

#include "api/display/SpriteObject.h"
#include "api/media/CameraObject.h"
#include "api/media/MicrophoneObject.h"
#include "api/net/SharedObjectObject.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "base/legacy/ScriptAtom.h"
#include "base/memory/SystemAlloc.h"
#include "base/vmpi/VMList.h"
#include "player/core/CorePlayer.h"
#include "player/script/Avm2ToAvm1Copies.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/amf/Amf3Format.h"
#include "vm/builtins/date/DateClass.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptStringConversions.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {

namespace {

// Objects nest at most this deep in a conversion, the depth AMF3 allows; a deeper one
// converts to undefined, so a deep structure cannot exhaust the native stack.
constexpr uint32_t kDeepestObject = Quenvar::amf3::kMaxNestingDepth;

class DepthStep {
public:
    explicit DepthStep(uint32_t& depth) : m_depth(++depth) {}
    ~DepthStep() { --m_depth; }
    DepthStep(const DepthStep&) = delete;
    DepthStep& operator=(const DepthStep&) = delete;

private:
    uint32_t& m_depth;
};

Quenvar::String* stringOf(Quenvar::AvmCore* core, avm1::ScriptAtom value) {
    char* text = value.newCStringCopy();
    Quenvar::String* result = core->newStringUTF8FromCString(text ? text : "");
    Zunder::systemFree(text);
    return result;
}

double timeOf(const avm1::ScriptObject* date) {
    double time;
    const uint64_t bits = date->nativeData();
    std::memcpy(&time, &bits, sizeof time);
    return time;
}

// One deep conversion: every legacy object met maps to its one result.
class Avm1ToAvm2 {
public:
    explicit Avm1ToAvm2(PlayerToplevel* toplevel)
        : m_toplevel(toplevel), m_core(toplevel->core()), m_results(toplevel->core()->gc, 16) {
        m_visited.reserve(16);
    }

    Quenvar::Atom convert(avm1::ScriptAtom value) {
        if (value.kind() != avm1::kObjectKind)
            return PlayerToplevel::convertAvm1PrimitiveToAvm2(m_core, value);
        avm1::ScriptObject* object = avm1::objectOf(value);
        if (!object) return Quenvar::kUndefinedAtom;
        if (auto found = m_visited.find(object); found != m_visited.end())
            return m_results.get(found->second);
        if (object->kind == avm1::kScriptVmFaceKind) {
            auto* vmObject = dynamic_cast<Quenvar::ScriptObject*>(object->vmObject());
            return vmObject ? vmObject->toAtom() : Quenvar::kUndefinedAtom;
        }
        if (object->kind == avm1::kDateObjectKind) return remember(object, newDate(object));
        if (m_depth >= kDeepestObject) return Quenvar::kUndefinedAtom;
        DepthStep step(m_depth);
        Quenvar::Atom made;
        if (object->kind == avm1::kArrayObjectKind) {
            made = Quenvar::ArrayClass::of(m_toplevel)->newArray()->toAtom();
        } else {
            Quenvar::Atom receiver[1] = {Quenvar::kNullObjectAtom};
            made = m_toplevel->objectClass()->construct(0, receiver);
        }
        remember(object, made);
        copyMembers(object, made);
        return made;
    }

private:
    Quenvar::Atom remember(avm1::ScriptObject* object, Quenvar::Atom made) {
        m_visited.emplace(object, m_results.length());
        m_results.add(made);
        return made;
    }

    // The Date constructor clips the time as a VM Date keeps it.
    Quenvar::Atom newDate(const avm1::ScriptObject* date) {
        Quenvar::Atom arguments[2] = {Quenvar::kNullObjectAtom, m_core->doubleToAtom(timeOf(date))};
        return m_toplevel->builtinClassAt(Quenvar::DateClass::kClassId)->construct(1, arguments);
    }

    void copyMembers(avm1::ScriptObject* object, Quenvar::Atom made) {
        for (uint32_t i = 0; i < object->memberCount(); ++i) {
            avm1::ScriptMember* member = object->memberAt(i);
            if (member->isHole() || (member->getFlags() & avm1::kMemberDontEnum)) continue;
            const avm1::ScriptAtom value = member->value.get();
            if (value.kind() == avm1::kObjectKind && avm1::objectOf(value) &&
                avm1::objectOf(value)->isFunction())
                continue;
            Quenvar::String* name = m_core->internString(stringOf(m_core, memberName(member)));
            m_toplevel->setPublicProperty(made, name, convert(value));
        }
    }

    static avm1::ScriptAtom memberName(avm1::ScriptMember* member) {
        avm1::ScriptAtom name = avm1::ScriptAtom::undefined();
        name.setStringRep(member->name());
        return name;
    }

    PlayerToplevel* m_toplevel;
    Quenvar::AvmCore* m_core;
    // The legacy objects met, by the position of their result in `m_results`, a list
    // the collector scans.
    std::unordered_map<const avm1::ScriptObject*, uint32_t> m_visited;
    Zunder::AtomList m_results;
    uint32_t m_depth = 0;
};

// VM values the other way, into the player's legacy runtime.
class Avm2ToAvm1 {
public:
    Avm2ToAvm1(PlayerToplevel* toplevel, CorePlayer& player) : m_toplevel(toplevel), m_player(player) {}

    avm1::ScriptAtom convert(Quenvar::Atom value, Avm2ToAvm1Copies* copies) {
        avm1::ScriptAtom result = avm1::ScriptAtom::undefined();
        switch (Quenvar::atomKind(value)) {
            case Quenvar::kAtomTagObject:
                if (Quenvar::isNullAtom(value)) {
                    result.setNull();
                } else {
                    return convertObject(Quenvar::atomObject(value), copies);
                }
                break;
            case Quenvar::kAtomTagString:
                if (Quenvar::isNullAtom(value))
                    result.setNull();
                else
                    result.setStringRep(textOf(Quenvar::atomString(value)));
                break;
            case Quenvar::kAtomTagNamespace:
                if (Quenvar::isNullAtom(value)) result.setNull();
                break;
            case Quenvar::kAtomTagBoolean:
                result.setBoolean(Quenvar::atomBoolean(value));
                break;
            case Quenvar::kAtomTagInteger:
                result.setInt(m_player.collector(), int32_t(uint32_t(uint64_t(Quenvar::atomInteger(value)))));
                break;
            case Quenvar::kAtomTagDouble:
                result.setNumber(m_player.collector(), Quenvar::atomDouble(value));
                break;
            default:
                break;
        }
        return result;
    }

private:
    Zunder::StringRep16* textOf(Quenvar::String* text) {
        return Quenvar::fromScriptString(m_player.strings(), text).rep();
    }

    avm1::ScriptAtom legacyValueOf(avm1::ScriptObject* object) {
        avm1::ScriptAtom result = avm1::ScriptAtom::undefined();
        result.setObject(m_player, object);
        return result;
    }

    avm1::ScriptAtom convertObject(Quenvar::ScriptObject* object, Avm2ToAvm1Copies* copies) {
        if (auto* sprite = dynamic_cast<Quenvar::SpriteObject*>(object))
            return m_player.movieClipValueOf(sprite->sobject());
        if (copies) return copyDeep(object, *copies);
        if (auto* microphone = dynamic_cast<Quenvar::MicrophoneObject*>(object))
            if (microphone->legacyObject()) return legacyValueOf(microphone->legacyObject());
        if (auto* camera = dynamic_cast<Quenvar::CameraObject*>(object))
            if (camera->legacyObject()) return legacyValueOf(camera->legacyObject());
        if (auto* sharedObject = dynamic_cast<Quenvar::SharedObjectObject*>(object))
            if (sharedObject->peer()) return legacyValueOf(sharedObject->peer());
        avm1::ScriptObject* face = m_player.createObject(0);
        face->setVmObject(object);
        return legacyValueOf(face);
    }

    avm1::ScriptAtom copyDeep(Quenvar::ScriptObject* object, Avm2ToAvm1Copies& copies) {
        if (avm1::ScriptObject* met = copies.find(object)) return legacyValueOf(met);
        if (copies.depth >= kDeepestObject) return avm1::ScriptAtom::undefined();
        DepthStep step(copies.depth);
        avm1::ScriptObject* copy = m_player.createObject(0);
        copies.remember(object, copy);
        for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            const Quenvar::Atom name = object->nextName(index);
            const avm1::ScriptAtom member = convert(object->nextValue(index), &copies);
            avm1::ScriptAtom legacyName = avm1::ScriptAtom::undefined();
            legacyName.setName(m_player.internStringRep(textOf(m_toplevel->core()->convertToString(name))));
            copy->setMember(legacyName, member, 0);
        }
        return legacyValueOf(copy);
    }

    PlayerToplevel* m_toplevel;
    CorePlayer& m_player;
};

}  // namespace

Quenvar::Atom PlayerToplevel::convertAvm1AtomToAvm2(avm1::ScriptAtom value) {
    return Avm1ToAvm2(this).convert(value);
}

Quenvar::Atom PlayerToplevel::convertAvm1PrimitiveToAvm2(Quenvar::AvmCore* core, avm1::ScriptAtom value) {
    switch (value.kind()) {
        case avm1::kIntegerKind:
            return core->doubleToAtom(double(value.intValue()));
        case avm1::kNumberKind:
            return core->doubleToAtom(value.numberValue());
        case avm1::kStringKind:
            return stringOf(core, value)->toAtom();
        case avm1::kBooleanKind:
            return value.booleanValue() ? Quenvar::kTrueAtom : Quenvar::kFalseAtom;
        case avm1::kNullKind:
            return Quenvar::kNullObjectAtom;
        default:
            return Quenvar::kUndefinedAtom;
    }
}

avm1::ScriptAtom PlayerToplevel::convertAvm2AtomToAvm1(Quenvar::Atom value, Avm2ToAvm1Copies* copies) {
    CorePlayer* player = playerCore()->player();
    if (!player || !player->collector()) return avm1::ScriptAtom::undefined();
    return Avm2ToAvm1(this, *player).convert(value, copies);
}

}  // namespace coreplayer
