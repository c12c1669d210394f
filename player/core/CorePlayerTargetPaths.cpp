#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptObjectHandle.h"
#include "base/memory/GC.h"
#include "base/memory/SystemAlloc.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

using avm1::ScriptAtom;
using avm1::ScriptObject;

namespace {

constexpr size_t kMaxSegmentLength = 127;

bool textEquals(std::string_view a, std::string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = a[i], y = b[i];
        if (caseSensitive ? x != y : std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix, bool caseSensitive) {
    return text.size() >= prefix.size() && textEquals(text.substr(0, prefix.size()), prefix, caseSensitive);
}

// Clips a path may name by instance name: buttons, sprites, text fields and loaded
// content holders.
bool isPathChildKind(int32_t kind) {
    return kind == int32_t(CharacterType::Button) || kind == int32_t(CharacterType::Sprite) ||
           kind == int32_t(CharacterType::EditText) || kind == int32_t(CharacterType::LoadedContentHolder);
}

// The next segment of a path from `pos`. '/' ends a segment and turns the dot rule off;
// ':' ends one unless it is ordinary (mode bit 0, or before '/'), and is skipped at a
// segment's start; while the dot rule is on a single '.' ends the segment and a first
// '.' of two is kept with the rule off for the second. Other characters turn the rule
// on except in legacy code; a '.' met while it is off is kept and leaves it off, so
// "../.." after a '/' is two parent steps. A segment holds at most 127 characters.
struct PathCutter {
    std::string_view path;
    size_t pos = 0;
    bool dotRule;
    bool legacy;
    bool colonIsOrdinary;

    bool next(std::string& segment) {
        segment.clear();
        while (pos < path.size() && segment.size() < kMaxSegmentLength) {
            const char c = path[pos];
            const char following = pos + 1 < path.size() ? path[pos + 1] : '\0';
            if (c == '/') {
                ++pos;
                dotRule = false;
                return true;
            }
            if (c == ':' && !colonIsOrdinary && following != '/') {
                ++pos;
                if (segment.empty()) continue;
                return true;
            }
            if (c == '.' && dotRule) {
                ++pos;
                if (following != '.') return true;
                segment += '.';
                dotRule = false;
                continue;
            }
            segment += c;
            ++pos;
            if (!legacy && c != '.') dotRule = true;
        }
        return !segment.empty();
    }
};

}  // namespace

// ---------------------------------------------------------------------------------
// Script objects of clips

avm1::DisplayScriptObject* CorePlayer::clipObjectOf(ScriptThread* timeline, bool create) {
    if (!timeline) return nullptr;
    if (timeline->clipObject) return timeline->clipObject;
    if (!create || !collector() || timeline->destroyed) return nullptr;
    auto* object = new (collector(), ScriptObject::kAllocFlags) avm1::DisplayScriptObject(timeline, this);
    object->setSecurityContext(securityContextOf(timeline));
    timeline->clipObject = object;
    return object;
}

ScriptObject* CorePlayer::createObject(uint32_t capacity) {
    ScriptObject* object = ScriptRuntime::createObject(capacity);
    object->setCreationTarget(currentTarget);
    return object;
}

// The lenient form would let any two contents of legacy versions (below SWF 9) reach
// each other, which leaves their objects open across domains: both forms ask the
// sandbox.
bool CorePlayer::canAccessOtherContent(const SecurityContext* objectContext, bool /*strict*/) const {
    const SecurityContext* running = runningSecurityContext;
    if (running->exactDomain && running->exactDomain == objectContext->exactDomain) return true;
    return net::canAccess(running, objectContext);
}

avm1::DisplayScriptObject* CorePlayer::scriptObjectOf(SObject* object, bool create) {
    if (!object || !object->timeline || object->timeline->rootObject != object) return nullptr;
    return clipObjectOf(object->timeline, create);
}

SObject* CorePlayer::displayObjectOf(const ScriptObject* object) {
    ScriptThread* timeline = object ? object->getSObject() : nullptr;
    return timeline ? timeline->rootObject : nullptr;
}

ScriptAtom CorePlayer::movieClipValueOf(SObject* object) {
    ScriptAtom value = ScriptAtom::undefined();
    if (scriptObjectOf(object, true)) value.setMovieClip(*this, object->timeline);
    return value;
}

SObject* CorePlayer::levelRoot(int32_t level) const {
    ScriptPlayer* movie = findLevel(level);
    return movie ? movie->rootObject.get() : nullptr;
}

// ---------------------------------------------------------------------------------
// Level names and target paths

int32_t CorePlayer::parseLevelNumber(const char* text, bool noValidation) const {
    if (!text) return -1;
    const std::string_view name(text);
    const bool caseSensitive = isCaseSensitive();
    std::string_view rest;
    if (startsWith(name, "_vantor", caseSensitive))
        rest = name.substr(7);
    else if (startsWith(name, "_level", caseSensitive))
        rest = name.substr(6);
    else
        return -1;
    if (!noValidation) {
        size_t at = rest.size() && rest[0] == '-' ? 1 : 0;
        bool seenDot = false;
        for (; at < rest.size(); ++at) {
            const char c = rest[at];
            if (c == '.' && !seenDot) {
                seenDot = true;
            } else if (!std::isdigit(static_cast<unsigned char>(c))) {
                break;
            }
        }
        if (at < rest.size() && !(rest[at] == '/' && at + 1 == rest.size())) return -1;
    }
    size_t at = 0;
    const bool negative = rest.size() && rest[0] == '-';
    if (negative) ++at;
    // Saturates instead of overflowing: a level name may carry any number of digits.
    int64_t number = 0;
    for (; at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])); ++at)
        number = std::min<int64_t>(number * 10 + (rest[at] - '0'), INT32_MAX);
    return int32_t(negative ? -number : number);
}

void CorePlayer::appendLevelName(std::string& text, int32_t level) {
    text += level == kGlobalLevel ? "_global" : "_level" + std::to_string(level);
}

// The walk collects at most kMaxTargetPathNodes names, so a path stays short however
// deep the tree. The running code's `_root` is the root of the clip the running action
// block (the top of the action context stack) belongs to; with no block running, or code that belongs to no
// clip, no `_root` stops the walk. A level's root (its movie's main clip) is never named: its level is.
bool CorePlayer::getTargetPath(std::string& out, SObject* clip, char separator, bool noCache) {
    out.clear();
    if (!clip) return false;
    ScriptThread* codeTimeline = actionContextTop ? actionContextTop->thisTimeline.get() : nullptr;
    SObject* codeRoot =
        codeTimeline && codeTimeline->rootObject ? rootOfClip(codeTimeline->rootObject) : nullptr;
    std::vector<const SObject*> nodes;
    SObject* node = clip;
    bool endedAtLevelRoot = false;
    while (node && nodes.size() < kMaxTargetPathNodes) {
        if (node == codeRoot || !node->character) break;
        if (node->characterType == int32_t(CharacterType::MainMovieClip)) {
            endedAtLevelRoot = node->parent == displayList.getRoot();
            break;
        }
        if (noCache && (node->flags & SObject::kAs3Object)) break;
        nodes.push_back(node);
        node = node->parent;
    }
    if (endedAtLevelRoot) {
        const int32_t level = levelOfRoot(node);
        if (separator == '.' || level != 0) appendLevelName(out, level);
    }
    if (!nodes.empty() && separator == '.' && out.empty()) out = "_root";
    for (auto at = nodes.rbegin(); at != nodes.rend(); ++at) {
        out += separator;
        out += (*at)->name;
    }
    if (out.empty()) out = separator == '/' ? "/" : "_root";
    return !out.empty();
}

// The level a stage child's movie was loaded into; a root no level holds sits at its
// level's depth.
int32_t CorePlayer::levelOfRoot(const SObject* root) const {
    for (ScriptPlayer* movie = rootMovie; movie; movie = movie->nextLevel)
        if (movie->rootObject == root) return movie->depth;
    return root->depth;
}

char* CorePlayer::newDottedTargetPath(const ScriptObject* object) {
    SObject* clip = displayObjectOf(object);
    if (!clip) return nullptr;
    const std::string path = getTargetPath(clip, '.');
    char* copy = static_cast<char*>(Zunder::systemAlloc(path.size() + 1, 0));
    std::memcpy(copy, path.c_str(), path.size() + 1);
    return copy;
}

ScriptObject* CorePlayer::findObjectByPath(const char* path) {
    SObject* root = levelRoot(0);
    ScriptObject* start = scriptObjectOf(root, true);
    return start ? resolveTargetPath(start, path, kDisplayObjectsOnly, nullptr) : nullptr;
}

ScriptObject* CorePlayer::toObjectNoPrimitiveCoercion(ScriptAtom value) {
    switch (value.kind()) {
        case avm1::kStringKind:
        case avm1::kNameKind:
        case avm1::kIntegerKind:
        case avm1::kNumberKind:
        case avm1::kBooleanKind:
            logWarning(
                "Parameters of primitive types are no longer coerced into the required type - Object.\n");
            return nullptr;
        case avm1::kObjectKind:
        case avm1::kMovieClipKind:
            return atomToObject(value);
        default:
            return nullptr;
    }
}

ScriptObject* CorePlayer::getTargetScriptObject(bool fallback, SObject* object) {
    SObject* rootClip = rootMovie ? rootMovie->rootObject : nullptr;
    for (SObject* candidate : {object, currentTarget, rootClip})
        if (ScriptObject* found = scriptObjectOf(candidate, false)) return found;
    return fallback ? scriptObjectOf(rootClip, true) : nullptr;
}

CorePlayer::TargetInfo CorePlayer::getTargetInfo(bool fallback, SObject* object) {
    TargetInfo info;
    info.scriptObject = getTargetScriptObject(fallback, object);
    SObject* clip = displayObjectOf(info.scriptObject);
    info.parent = clip ? clip->parent : nullptr;
    info.displayRoot = displayList.getRoot();
    return info;
}

// The walk in clip mode moves from clip to clip; in object mode it reads members and
// moves back to clip mode whenever a member holds a clip. Every failing step gives
// null; only the script objects of clips reached on the way are made.
ScriptObject* CorePlayer::resolveTargetPath(ScriptObject* start, const char* path, int mode, ScriptPlayer*) {
    if (!start || !path || !*path) return nullptr;
    const bool caseSensitive = isCaseSensitive();
    const bool legacy = runningCodeIsLegacy();
    const int version = runningCodeVersion();
    SObject* clip = displayObjectOf(start);
    ScriptObject* object = clip ? nullptr : start;
    ScriptObject* global = version >= 6 ? getGlobalObject() : nullptr;

    PathCutter cutter{path, 0, !legacy, legacy, (mode & kColonIsOrdinary) != 0};
    bool firstSegment = path[0] != '/';
    if (path[0] == '/') {
        if (!clip) clip = levelRoot(0);
        if (!clip) return nullptr;
        clip = rootOfClip(clip);
        object = nullptr;
        cutter.pos = 1;
        cutter.dotRule = false;
    }
    std::string segment;
    while (cutter.next(segment)) {
        const bool wasFirst = firstSegment;
        firstSegment = false;
        if (clip) {
            if (wasFirst) {
                const int32_t level = parseLevelNumber(segment.c_str(), true);
                if (level >= 0) {
                    if (level >= kFirstAppRootDomainLevel && !runningSecurityContext) return nullptr;
                    clip = levelRoot(level);
                    if (!clip) return nullptr;
                    continue;
                }
            }
            if (!legacy && textEquals(segment, "_root", caseSensitive)) {
                clip = rootOfClip(clip);
                continue;
            }
            if (segment == ".." || (!legacy && textEquals(segment, "_parent", caseSensitive))) {
                if (!clip->parent || rootOfClip(clip) == clip) return nullptr;
                clip = clip->parent;
                continue;
            }
            if (global && textEquals(segment, "_global", caseSensitive)) {
                object = global;
                clip = nullptr;
                continue;
            }
            SObject* child = clip->firstChild;
            while (child && !(isPathChildKind(child->characterType) &&
                              textEquals(child->name, segment, caseSensitive)))
                child = child->nextSibling;
            if (child) {
                clip = child;
                continue;
            }
            object = scriptObjectOf(clip, true);
            clip = nullptr;
            if (!object) return nullptr;
        }
        if (mode & kDisplayObjectsOnly) return nullptr;
        ScriptAtom value = ScriptAtom::undefined();
        const ScriptAtom name = nameOf(segment.c_str());
        const bool found =
            caseSensitive ? getMemberExact(object, name, value, 0) : getMember(object, name, value, 0);
        if (!found) return nullptr;
        ScriptObject* next = toObjectNoPrimitiveCoercion(value);
        if (!next) return nullptr;
        SObject* nextClip = next != global ? displayObjectOf(next) : nullptr;
        if (nextClip) {
            clip = nextClip;
            object = nullptr;
        } else {
            object = next;
        }
    }
    ScriptObject* result = object ? object : scriptObjectOf(clip, true);
    return result && canAccessObject(result) ? result : nullptr;
}

// The base's timeline may die while the path is resolved (a getter may remove it):
// its liveness token tells.
SObject* CorePlayer::findTargetClip(SObject* base, const char* path, ScriptPlayer* baseMovie) {
    if (!path || !*path) return nullptr;
    if (!base) base = displayObjectOf(getTargetScriptObject(true, nullptr));
    ScriptObject* start = scriptObjectOf(base, true);
    if (!start) return nullptr;
    std::shared_ptr<LivenessToken> token = base->timeline->getLivenessToken();
    ScriptObject* resolved =
        resolveTargetPath(start, path, runningCodeIsLegacy() ? kColonIsOrdinary : 0, baseMovie);
    SObject* found = displayObjectOf(resolved);
    return found && token->timeline ? found : nullptr;
}

SObject* CorePlayer::findTargetClipChecked(SObject* base, const char* path, ScriptPlayer* baseMovie) {
    SObject* found = findTargetClip(base, path, baseMovie);
    return found && canAccessObject(scriptObjectOf(found, false), true) ? found : nullptr;
}

}  // namespace coreplayer
