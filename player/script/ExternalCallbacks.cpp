/*
 * Names stay unique among the active records because `add` searches them before it inserts. A
 * record that loses its name moves to a second list, where `find` no longer sees it but `gcTrace`
 * still keeps its function alive.
 */
#include "player/script/ExternalCallbacks.h"

#include <vector>

#include "base/memory/GC.h"

namespace coreplayer {

ExternalCallbacks::ExternalCallbacks(Zunder::GC* gc) : Zunder::GCRoot(gc, this, sizeof(*this), false, true) {}

ExternalCallbacks::~ExternalCallbacks() = default;

ExternalCallbacks::Outcome ExternalCallbacks::add(
    std::unique_ptr<Callback> callback, const std::function<bool(const SecurityContext*)>& mayReplace,
    const SecurityContext** owner) {
    for (auto& existing : m_active) {
        if (existing->name != callback->name) continue;
        if (!mayReplace(existing->securityContext)) {
            if (owner) *owner = existing->securityContext;
            return Outcome::Refused;
        }
        // After the swap `callback` owns the old record, so a pointer `find` returned earlier
        // stays valid. The newcomer inherits the position: with b, a active, replacing a leaves b
        // first.
        existing.swap(callback);
        m_retired.push_back(std::move(callback));
        return Outcome::Replaced;
    }
    m_active.insert(m_active.begin(), std::move(callback));
    return Outcome::Added;
}

const ExternalCallbacks::Callback* ExternalCallbacks::find(const std::string& name) const {
    for (const auto& callback : m_active)
        if (callback->name == name) return callback.get();
    return nullptr;
}

void ExternalCallbacks::purgeMovie(const void* movie, bool newerRules) {
    // Script API records ignore `movie`: under the newer rules, any timeline's end removes every
    // flagged one.
    std::erase_if(m_active, [&](const std::unique_ptr<Callback>& callback) {
        return callback->isScriptApiCallback() ? newerRules && callback->flag
                                               : callback->legacyMovie == movie;
    });
    if (newerRules) m_retired.clear();
}

bool ExternalCallbacks::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    for (const auto* list : {&m_active, &m_retired}) {
        for (const auto& callback : *list) {
            gc->traceObjectPointer(callback->closure);
            callback->legacyFunction.trace(gc);
        }
    }
    return false;
}

}  // namespace coreplayer
