// The canonical text of a variable path, by which bound text fields find the variable
// they show whatever path a script used to name it.

#include <cstring>
#include <string>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

constexpr size_t kLongestComponent = 127;

bool sameName(const std::string& a, const char* b, bool caseSensitive) {
    return caseSensitive ? a == b : strcasecmp(a.c_str(), b) == 0;
}

// Splits the path text into its components: a component ends at the end, at "/", at
// ":" (one at the very start of a component is skipped), after kLongestComponent
// characters or, in dot syntax, at a single "."; ".." is one component. Dot syntax goes
// off at the first "/" and after a "..".
std::vector<std::string> cutComponents(const char* path, bool dotSyntax) {
    std::vector<std::string> components;
    const size_t length = std::strlen(path);
    size_t at = 0;
    while (at < length) {
        if (path[at] == ':') {
            ++at;
            continue;
        }
        std::string component;
        bool wasDoubleDot = false;
        while (at < length && component.size() < kLongestComponent) {
            const char c = path[at];
            if (c == '/' || c == ':') break;
            if (c == '.' && dotSyntax) {
                if (component.empty() && at + 1 < length && path[at + 1] == '.') {
                    component = "..";
                    at += 2;
                    wasDoubleDot = true;
                }
                break;
            }
            component += c;
            ++at;
        }
        if (at < length && component.size() < kLongestComponent && !wasDoubleDot) {
            if (path[at] == '/') {
                dotSyntax = false;
                ++at;
            } else if (path[at] == '.') {
                ++at;
            }
        } else if (wasDoubleDot) {
            dotSyntax = false;
            if (at < length && path[at] == '/') ++at;
        }
        if (!component.empty()) components.push_back(std::move(component));
    }
    return components;
}

}  // namespace

std::string CorePlayer::canonicalVariablePath(ScriptThread* movie, const char* path) {
    if (!path) return std::string();
    SObject* base = movie ? movie->rootObject.get() : nullptr;
    const int separator = findVariableSeparator(path);
    if (separator > 0 && path[separator + 1]) {
        const std::string targetText(path, size_t(separator));
        if (SObject* target = findTargetClip(base, targetText.c_str(), nullptr)) {
            std::string slashPath = getTargetPath(target, '/');
            // A level-0 clip's slash path leads with "/", the level's root being "/" alone,
            // which names the root as "_level0" does, as the normalized text has it.
            if (slashPath == "/")
                slashPath = "_level0";
            else if (!slashPath.empty() && slashPath[0] == '/')
                slashPath = "_level0" + slashPath;
            return slashPath + ":" + (path + separator + 1);
        }
    }
    return normalizeVariablePath(base, path);
}

// The start: the level of the target's level root and the instance names below it,
// outermost first; a target that is a level root has an empty stack.
std::string CorePlayer::normalizeVariablePath(SObject* target, const char* path) {
    int32_t level = 0;
    std::vector<std::string> stack;
    SObject* stageRoot = displayList.getRoot();
    if (target) {
        std::vector<std::string> names;
        SObject* at = target;
        while (at && at->parent && at->parent != stageRoot) {
            names.push_back(at->name);
            at = at->parent;
        }
        if (at) level = levelOfRoot(at);
        for (auto name = names.rbegin(); name != names.rend() && stack.size() < kMaxTargetPathNodes; ++name)
            stack.push_back(*name);
    }
    if (!path) path = "";
    const bool absolute = path[0] == '/';
    if (absolute) {
        stack.clear();
        ++path;
    }
    const bool legacy = runningCodeIsLegacy();
    const bool caseSensitive = isCaseSensitive();
    const std::vector<std::string> components = cutComponents(path, !absolute && !legacy);
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        const int32_t levelNumber = i == 0 && !absolute ? parseLevelNumber(component.c_str(), true) : -1;
        if (levelNumber >= 0) {
            level = levelNumber;
            stack.clear();
        } else if (!legacy && sameName(component, "_root", caseSensitive)) {
            stack.clear();
        } else if ((!runningCode || runningCode->swfVersion >= 6) &&
                   sameName(component, "_global", caseSensitive)) {
            level = kGlobalLevel;
            stack.clear();
        } else if (component == ".." || (!legacy && sameName(component, "_parent", caseSensitive))) {
            if (!stack.empty()) stack.pop_back();
        } else if (stack.size() < kMaxTargetPathNodes) {
            stack.push_back(component);
        }
    }
    std::string result;
    appendLevelName(result, level);
    for (size_t i = 0; i < stack.size(); ++i) result += (i + 1 == stack.size() ? ":" : "/") + stack[i];
    return result;
}

}  // namespace coreplayer
