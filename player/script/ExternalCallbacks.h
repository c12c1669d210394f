#pragma once
// The functions content registered for the host to call by name, one list per player.
// A name held by code of one sandbox is taken over only by code that may access that
// sandbox; the record it replaces is retired rather than freed, for a host call may
// still be running it, and the retired records go with the list. The list roots the
// functions it holds. Both script generations register here: a legacy record holds a
// legacy function and the timeline that registered it, and goes when that timeline is
// destroyed, as when its movie is unloaded (`purgeMovie`).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"

namespace Quenvar {
class ScriptObject;
}

namespace coreplayer {

struct SecurityContext;

class ExternalCallbacks final : public Zunder::GCRoot {
public:
    struct Callback {
        std::string name;
        SecurityContext* securityContext = nullptr;  // of the code that registered it
        Zunder::RCMember<Quenvar::ScriptObject> closure;
        bool flag = false;
        // A legacy record: its function, and the timeline that registered it (an
        // identity, never followed).
        bool legacy = false;
        avm1::RCScriptAtom legacyFunction;
        const void* legacyMovie = nullptr;
        bool isScriptApiCallback() const { return !legacy; }
    };
    enum class Outcome { Added, Replaced, Refused };

    explicit ExternalCallbacks(Zunder::GC* gc);
    ~ExternalCallbacks() override;

    // Adds `callback`, or puts it in the place of the one of its name when
    // `mayReplace(owner)` allows; a refused callback is dropped and `owner` (when given)
    // names the context that keeps the name.
    Outcome add(std::unique_ptr<Callback> callback,
                const std::function<bool(const SecurityContext*)>& mayReplace,
                const SecurityContext** owner = nullptr);
    const Callback* find(const std::string& name) const;
    size_t count() const { return m_active.size(); }
    size_t retiredCount() const { return m_retired.size(); }
    // A timeline goes: the legacy records it registered go. Under the newer rules the
    // script API records registered with their flag set go too, and every retired record.
    void purgeMovie(const void* movie, bool newerRules);

    // Whether the host's support library was sent (once per player).
    bool librarySent = false;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

private:
    std::vector<std::unique_ptr<Callback>> m_active;  // the newest name first
    std::vector<std::unique_ptr<Callback>> m_retired;
};

}  // namespace coreplayer
