/*
 * Finds script members by name for ActionScript code, along the prototype chain and through the
 * names a movie clip answers itself. `getMember` and `getMemberExact` share one walk,
 * `getMemberWalk`, which tries an object's own members first, then lets `MemberLookup` ask the
 * clip, then moves on to the prototype. Clip answers come from the reference helpers for parent,
 * root and level, which can also fail the whole lookup. A found getter or a fallback `__resolve`
 * function runs on the object the lookup began with, and its result is taken from the player's
 * script stack.
 */
#include <strings.h>

#include <cstring>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptNameTable.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

using avm1::ScriptAtom;
using avm1::ScriptMember;
using avm1::ScriptObject;

namespace {

// Bounds the walk, so a prototype chain that loops back on itself ends as a stuck script instead
// of running forever.
constexpr int kMaxChainSteps = 256;
constexpr uint8_t kMaxAccessorDepth = 64;
constexpr uint16_t kVisibilityTestedFlags = avm1::kMemberSwf6AndLater | avm1::kMemberBelowSwf6 |
                                            avm1::kMemberSwf7AndLater | avm1::kMemberSwf8AndLater |
                                            avm1::kMemberSwf9AndLater | avm1::kMemberSwf10AndLater;
constexpr uint16_t kExactVisibilityFlags =
    avm1::kMemberSwf8AndLater | avm1::kMemberSwf9AndLater | avm1::kMemberSwf10AndLater;

// The first character of a name's text, 0 for an empty name.
char16_t firstUnitOf(ScriptAtom name) {
    Zunder::StringRep16* rep = name.getStringRep();
    return rep && rep->length() ? rep->getBuffer()[0] : 0;
}

// Numbers and other kinds of atom are excluded, so they are not tried as clip property names.
bool isTextName(ScriptAtom name) {
    const int kind = name.kind();
    return kind == avm1::kNameKind || kind == avm1::kStringKind;
}

// A name's UTF-8 text, converted on first use and kept for the rest of a lookup.
class NameText {
public:
    explicit NameText(ScriptAtom name) : m_name(name) {}
    const std::string& get() {
        if (!m_converted) {
            char* text = m_name.newUtf8Copy();
            if (text) m_text = text;
            Zunder::systemFree(text);
            // Set even when no copy could be made, so a failed conversion leaves an empty text and
            // is not tried again.
            m_converted = true;
        }
        return m_text;
    }

private:
    ScriptAtom m_name;
    std::string m_text;
    bool m_converted = false;
};

}  // namespace

// A lock root holds for code of SWF 7 movies: its own movie's, or for a clip of an
// older movie its parent's, unless the player ignores lock roots.
SObject* CorePlayer::rootOfClip(SObject* clip) const {
    SObject* stageRoot = displayList.getRoot();
    for (SObject* at = clip; at; at = at->parent) {
        // The version test looks at the clip's own movie and at its parent's, so a locked clip of
        // a version 6 movie still holds when the clip around it is of version 7.
        const bool lockHolds = at->lockRoot && !ignoreLockRoot &&
                               (at->getSwfVersion() >= 7 || (at->parent && at->parent->getSwfVersion() >= 7));
        if (lockHolds || !at->parent || at->parent == stageRoot) return at;
    }
    // Reached only for a null clip, as the loop returns at the topmost one at the latest.
    return clip;
}

// Returns false only when access is refused. A clip that is its own root has no parent to show,
// yet the call succeeds with undefined, so the lookup stops there instead of searching on.
bool CorePlayer::getParentReference(SObject* clip, ScriptAtom& out) {
    out.setUndefined();
    // A clip whose script object is not made yet is checked as its movie's content.
    if (!canAccessObject(scriptObjectOf(clip, true))) return false;
    if (!clip->parent || rootOfClip(clip) == clip) return true;
    out = movieClipValueOf(clip->parent);
    return true;
}

bool CorePlayer::getRootReference(SObject* clip, ScriptAtom& out) {
    out = movieClipValueOf(rootOfClip(clip));
    return true;
}

// Has three results: 0 when the name is not a level name and the search should go on, 1 when `out`
// holds the level's clip, and -1 when the name is a level's but can't be answered, which ends the
// lookup.
int CorePlayer::getLevelMember(const char* name, ScriptAtom& out) {
    const int32_t level = parseLevelNumber(name, false);
    if (level < 0) return 0;
    out.setUndefined();
    if (level >= kFirstAppRootDomainLevel && !runningSecurityContext) return -1;
    // While code still runs on the timeline being unloaded, level names give it nothing.
    if (unloadingTimeline && currentTarget && currentTarget->timeline == unloadingTimeline) return -1;
    SObject* root = levelRoot(level);
    if (!root) return -1;
    out = movieClipValueOf(root);
    return 1;
}

void CorePlayer::setObjectClass(ScriptObject* object, const char* className, bool hide) {
    if (!object || !className) return;
    linkToGlobalClass(object, nameOf(className), hide);
}

bool CorePlayer::getMemberByName(ScriptObject* target, const char* name, ScriptAtom& out, uint32_t options) {
    return getMember(target, nameOf(name), out, options);
}

namespace {

// The walk of one lookup. `exact` selects the case-sensitive twin: pointer comparison
// of names, three visibility flags, and no legacy branch. Each object along the chain
// is asked for its own member, then, for a clip, for the special names, its children
// and the clip properties; getters and `__resolve` are called on the receiver. The
// name's text is made once for the whole walk.
struct MemberLookup {
    CorePlayer& player;
    ScriptAtom name;
    bool exact;
    int version;
    bool legacy;
    // Initialised from `name`, so it must stay declared after it.
    NameText text{name};

    bool namesEqual(ScriptAtom special) const {
        // Compares the atoms' words and not their text, so a name matches only when it carries the
        // same word as the special one.
        if (exact) return name.unboxed().word == special.unboxed().word;
        return player.compareObjectAtoms(name, special, false);
    }
    // Each version flag present must be satisfied on its own. In the exact case a member flagged
    // for SWF 8 and SWF 10 is hidden from version 9 code, as the last test fails, and shown to
    // version 10.
    bool isVisible(uint16_t memberFlags) const {
        if (exact) {
            if (!(memberFlags & kExactVisibilityFlags)) return true;
            return !(((memberFlags & avm1::kMemberSwf8AndLater) && version <= 7) ||
                     ((memberFlags & avm1::kMemberSwf9AndLater) && version <= 8) ||
                     ((memberFlags & avm1::kMemberSwf10AndLater) && version <= 9));
        }
        if (!(memberFlags & kVisibilityTestedFlags)) return true;
        return !avm1::isHiddenFromVersion(memberFlags, version);
    }
    // 1: answered into `out`; 0: not a clip answer; -1: the lookup fails.
    int askClip(SObject* clip, bool accessible, ScriptAtom& out) {
        // Legacy code gets no special names, children or properties here; together with the early
        // return in the walk it sees just the target's own members.
        if (legacy && !exact) return 0;
        if (firstUnitOf(name) == u'_') {
            if (version >= 6 && namesEqual(player.nameOf("_global"))) {
                ScriptObject* global = player.getGlobalObject();
                out = global ? global->atom() : ScriptAtom::undefined();
                return 1;
            }
            // An undefined parent still counts as an answer; only a refused access turns into -1.
            if (namesEqual(player.nameOf("_parent"))) return player.getParentReference(clip, out) ? 1 : -1;
            if (namesEqual(player.nameOf("_root"))) return player.getRootReference(clip, out) ? 1 : -1;
            const int level = player.getLevelMember(text.get().c_str(), out);
            if (level != 0) return level;
        }
        // Children are shown only to code that may access the clip, while the special names above
        // and the properties below are answered without this test.
        if (accessible) {
            const std::string& wanted = text.get();
            for (SObject* child = clip->firstChild; child; child = child->nextSibling) {
                const bool same =
                    exact ? child->name == wanted
                          : child->name.size() == wanted.size() &&
                                strncasecmp(child->name.c_str(), wanted.c_str(), wanted.size()) == 0;
                // Unnamed children are ruled out explicitly, as an empty wanted name would
                // otherwise match them.
                if (same && !child->name.empty()) {
                    out = player.movieClipValueOf(child);
                    // A child without a clip value is passed over, so a later sibling of the same
                    // name can still answer.
                    if (out.isUndefined()) continue;
                    return 1;
                }
            }
        }
        // The leading underscore is tested first, which spares other names the property table.
        const bool mayBeProperty = isTextName(name) && firstUnitOf(name) == u'_';
        const int index = mayBeProperty ? CorePlayer::clipPropertyIndex(text.get().c_str()) : -1;
        if (index >= 0) return player.getClipPropertyByIndex(clip, index, out) ? 1 : -1;
        return 0;
    }
};

bool getMemberWalk(CorePlayer& player, ScriptObject* target, ScriptAtom name, ScriptAtom& out,
                   uint32_t options, ScriptObject** owner, bool exact) {
    out.setUndefined();
    // `out` is already undefined here, so a failed lookup on a missing or released target leaves
    // no old value behind.
    if (!target || target->isReleased()) return false;
    // Version and legacy state are those of the running code, read once and kept for the whole
    // walk, even if a class is linked on the way.
    MemberLookup lookup{player, name, exact, player.runningCodeVersion(), player.runningCodeIsLegacy()};
    ScriptObject* receiver = target;
    ScriptAtom receiverValue;
    receiverValue.setObject(player, receiver);
    ScriptObject* resolver = nullptr;
    ScriptObject* lastLacking = nullptr;
    ScriptObject* object = target;
    ScriptMember* found = nullptr;
    ScriptObject* foundOn = nullptr;
    for (int step = 0; object && !found; ++step) {
        if (step >= kMaxChainSteps) {
            player.stuckScript = true;
            return false;
        }
        const bool accessible = object->isAccessibleToRunningCode();
        if (accessible) {
            ScriptMember* member =
                exact ? object->findOwnMemberExact(name) : object->findOwnMember(name, false);
            if (member && lookup.isVisible(member->getFlags())) {
                found = member;
                foundOn = object;
                break;
            }
            // Remembers the last object that was searched and did not show the member; the owner
            // report below needs it.
            lastLacking = object;
        }
        SObject* clip = CorePlayer::displayObjectOf(object);
        if (clip) {
            const int answer = lookup.askClip(clip, accessible, out);
            if (answer != 0) return answer > 0;
        }
        // Legacy code stops after the target itself: neither its prototypes nor `__resolve` are
        // tried.
        if (lookup.legacy && !exact) return false;
        // An inaccessible object ends the walk, but only after its clip has had the chance to
        // answer.
        if (!accessible) return false;
        // The object nearest the target wins, and it is only noted here: `__resolve` runs once the
        // whole chain has failed.
        if ((options & CorePlayer::kAllowResolve) && !resolver &&
            (object->flags & ScriptObject::kHasResolveObject))
            resolver = object;
        ScriptObject* next = exact ? object->protoObject() : object->getProtoObject();
        // A clip without a prototype is linked to the MovieClip class at this point, so its
        // methods can be found on the next step.
        if (clip && !next) {
            player.setObjectClass(object, "MovieClip", false);
            next = exact ? object->protoObject() : object->getProtoObject();
        }
        // Tested after the own members and the clip, so a visible own member of that name comes
        // first. An object without a prototype gives undefined, and the lookup still succeeds.
        if (lookup.version >= 6 && lookup.namesEqual(player.interned().proto)) {
            out = next ? next->atom() : ScriptAtom::undefined();
            return true;
        }
        object = next;
    }
    if (found) {
        // Written only when the member was inherited; otherwise the caller's value stays. If A
        // inherits from B and B from C, and C has the member, a player of version 7 or later
        // reports B, the last one lacking it, and an older one reports C.
        if (owner && (options & CorePlayer::kReportOwner) && foundOn != receiver)
            *owner = player.getEffectiveSwfVersion() >= 7 && lastLacking ? lastLacking : foundOn;
        avm1::ScriptAccessor* accessor =
            (foundOn->flags & ScriptObject::kHasAccessors) ? foundOn->getAccessor(name) : nullptr;
        ScriptObject* getter = accessor ? player.atomToObject(accessor->getter.get()) : nullptr;
        // A getter that reads its own property would recurse without end. Below version 7 the busy
        // mark lets it run once, and the inner read gets the stored value. From version 7 on
        // nesting is counted: starting at depth 0, 65 nested calls run and the next read gets the
        // stored value.
        if (getter && !accessor->busy && accessor->depth <= kMaxAccessorDepth) {
            const bool busyRule = player.getEffectiveSwfVersion() < 7;
            if (busyRule)
                accessor->busy = 1;
            else
                ++accessor->depth;
            player.callFunctionAndDoActions(receiverValue, nullptr, ScriptAtom::undefined(), 0, getter);
            if (busyRule)
                accessor->busy = 0;
            else
                --accessor->depth;
            // The call leaves its result on the script stack; an empty stack counts as undefined.
            out = player.scriptStack().count() ? player.scriptStack().pop() : ScriptAtom::undefined();
            // The getter may have released the receiver, and then the lookup fails although `out`
            // was set.
            return !receiver->isReleased();
        }
        out = found->value.get();
        return true;
    }
    if (resolver) {
        ScriptMember* resolve = resolver->findResolveMember();
        ScriptObject* function = resolve ? player.atomToObject(resolve->value.get()) : nullptr;
        if (function) {
            // The missing name is the function's single argument, so it must be on the stack
            // before the call that announces one.
            player.scriptStack().push(name);
            player.callFunctionAndDoActions(receiverValue, nullptr, ScriptAtom::undefined(), 1, function);
            out = player.scriptStack().count() ? player.scriptStack().pop() : ScriptAtom::undefined();
            return !receiver->isReleased();
        }
    }
    return false;
}

}  // namespace

bool CorePlayer::getMember(ScriptObject* target, ScriptAtom name, ScriptAtom& out, uint32_t options,
                           ScriptObject** owner) {
    return getMemberWalk(*this, target, name, out, options, owner, false);
}

bool CorePlayer::getMemberExact(ScriptObject* target, ScriptAtom name, ScriptAtom& out, uint32_t options,
                                ScriptObject** owner) {
    return getMemberWalk(*this, target, name, out, options, owner, true);
}

}  // namespace coreplayer
