// The player's variable lookup for legacy scripts: the scope chain of the running
// call frame (or the timeline and the global object), the split of a variable name
// from its target path, and variable get and set along the chain.

#include <cstring>
#include <string>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptCallFrame.h"
#include "avm1/core/ScriptObject.h"
#include "base/memory/SystemAlloc.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

using avm1::ScriptAtom;
using avm1::ScriptObject;

namespace {
// The text of a name value as bytes; empty for a value that is no text.
std::string nameText(CorePlayer& player, ScriptAtom name) {
    char* text = player.atomToCString(name);
    std::string out = text ? text : "";
    Zunder::systemFree(text);
    return out;
}

bool tailIs(const char* at, const char* tail, bool caseSensitive) {
    return caseSensitive ? std::strcmp(at, tail) == 0 : strcasecmp(at, tail) == 0;
}

// The inherited setter that takes a write: an object along the prototype chain with
// accessors that has the member and a getter for it.
bool hasInheritedAccessor(ScriptObject* object, ScriptAtom name, bool caseSensitive) {
    return object->findAlongPrototypes(false, [&](ScriptObject* candidate) {
        if (!(candidate->flags & ScriptObject::kHasAccessors)) return false;
        if (!candidate->findOwnMember(name, caseSensitive)) return false;
        avm1::ScriptAccessor* accessor = candidate->getAccessor(name);
        return accessor && accessor->getter.get().kind() == avm1::kObjectKind;
    }) != nullptr;
}
}  // namespace

// Legacy code: the chain is the timeline's object alone. A running frame: its objects
// (a dead link skipped); with three or more, the second-to-last becomes the timeline's
// object unless it is already. Otherwise the timeline's object and the global object.
int CorePlayer::getScopeChain(ScriptThread* movie, ScriptObject* (&out)[kMaxScopeChain + 1]) {
    if (!movie) movie = rootMovie;
    ScriptObject* timelineObject =
        movie && movie->rootObject ? scriptObjectOf(movie->rootObject, true) : nullptr;
    int count = 0;
    auto add = [&](ScriptObject* object) {
        if (object && count < kMaxScopeChain) out[count++] = object;
    };
    avm1::ScriptCallFrame* frame = runningFrame();
    if (runningCodeIsLegacy()) {
        add(timelineObject);
    } else if (frame && frame->scope) {
        for (avm1::ScopeChainLink* link = frame->scope.get(); link && count < kMaxScopeChain;
             link = link->next.get())
            add(link->object.get());
        const bool globalLevel = movie && movie->rootObject && levelOfRoot(movie->rootObject) == kGlobalLevel;
        if (count >= 3 && out[count - 2] != timelineObject && timelineObject && !globalLevel)
            out[count - 2] = timelineObject;
    } else {
        add(timelineObject);
        add(getGlobalObject());
    }
    out[count] = nullptr;
    return count;
}

// SWF 5 code and later: the last "." or ":"; older code: a "." that starts ".scroll" or
// ".maxscroll", else the last ":".
int CorePlayer::findVariableSeparator(const char* name) const {
    if (!name) return -1;
    const char* lastColon = std::strrchr(name, ':');
    const char* lastDot = std::strrchr(name, '.');
    if (!runningCodeIsLegacy()) {
        const char* last = lastColon > lastDot ? lastColon : lastDot;
        return last ? int(last - name) : -1;
    }
    if (lastDot &&
        (tailIs(lastDot, ".scroll", isCaseSensitive()) || tailIs(lastDot, ".maxscroll", isCaseSensitive())))
        return int(lastDot - name);
    return lastColon ? int(lastColon - name) : -1;
}

bool CorePlayer::getVariable(ScriptThread* movie, ScriptAtom name, ScriptAtom& out, ScriptObject** owner,
                             uint32_t options) {
    if (!movie) movie = rootMovie;
    const std::string text = nameText(*this, name);
    if (text.empty()) return false;
    ScriptPlayer* baseMovie = movie ? movie->movie.get() : nullptr;
    if (!runningCodeIsLegacy() && text.find('/') != std::string::npos &&
        text.find_first_of(".:") == std::string::npos) {
        SObject* clip =
            findTargetClipChecked(movie ? movie->rootObject.get() : nullptr, text.c_str(), baseMovie);
        if (!clip) return false;
        out = movieClipValueOf(clip);
        if (owner) *owner = nullptr;
        return true;
    }
    const int separator = findVariableSeparator(text.c_str());
    if (separator == 0 || (separator > 0 && size_t(separator) + 1 >= text.size())) return false;
    const std::string path = separator > 0 ? text.substr(0, size_t(separator)) : std::string();
    const ScriptAtom variable = separator > 0 ? nameOf(text.c_str() + separator + 1) : atomToName(name);
    ScriptObject* chain[kMaxScopeChain + 1];
    const int count = getScopeChain(movie, chain);
    for (int k = 0; k < count; ++k) {
        ScriptObject* entry = chain[k];
        if (!path.empty()) entry = resolveTargetPath(entry, path.c_str(), 0, baseMovie);
        if (!entry) continue;
        if (owner) *owner = entry;
        const bool found = isCaseSensitive() ? getMemberExact(entry, variable, out, options)
                                             : getMember(entry, variable, out, options);
        if (found) return true;
    }
    return false;
}

void CorePlayer::setVariable(ScriptThread* movie, ScriptAtom name, ScriptAtom value) {
    if (!movie) movie = rootMovie;
    const std::string text = nameText(*this, name);
    if (text.empty()) return;
    const int separator = findVariableSeparator(text.c_str());
    if (separator >= 0 && size_t(separator) + 1 >= text.size()) return;
    const std::string path = separator > 0 ? text.substr(0, size_t(separator)) : std::string();
    const ScriptAtom variable = separator >= 0 ? nameOf(text.c_str() + separator + 1) : atomToName(name);
    ScriptPlayer* baseMovie = movie ? movie->movie.get() : nullptr;
    const bool sensitive = isCaseSensitive();
    ScriptObject* chain[kMaxScopeChain + 1];
    const int count = getScopeChain(movie, chain);
    for (int k = 0; k < count; ++k) {
        ScriptObject* entry = chain[k];
        if (!path.empty()) entry = resolveTargetPath(entry, path.c_str(), 0, baseMovie);
        if (!entry || !canAccessObject(entry)) continue;
        if (!runningCodeIsLegacy()) {
            SObject* clip = displayObjectOf(entry);
            const int property = clip ? clipPropertyIndex(variable) : -1;
            if (property >= 0) {
                setClipProperty(clip, property, value);
                return;
            }
        }
        if (k >= count - 2 || entry->findOwnMember(variable, sensitive) ||
            hasInheritedAccessor(entry, variable, sensitive)) {
            entry->setMember(variable, value, 0);
            return;
        }
    }
}

char* CorePlayer::getVariableText(ScriptThread* movie, const char* name) {
    ScriptAtom value = ScriptAtom::undefined();
    if (!getVariable(movie, nameOf(name ? name : ""), value, nullptr, 0)) return nullptr;
    return atomToCString(value);
}

void CorePlayer::setVariableText(ScriptThread* movie, const char* name, const char* value) {
    ScriptAtom text = ScriptAtom::undefined();
    const int version = movie && movie->movie ? movie->movie->getSwfVersion() : getEffectiveSwfVersion();
    text.setCString(strings(), value ? value : "", version);
    setVariable(movie, nameOf(name ? name : ""), text);
}

}  // namespace coreplayer
