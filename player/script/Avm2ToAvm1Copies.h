#pragma once
// The objects one deep conversion of VM values to legacy values has met, each with its
// result, so a cycle or a shared object maps to one legacy object. The caller of the
// outermost conversion makes one and drops it when that call returns. Both sides are
// held in lists the collector scans: a source that only a getter made cannot die and
// leave its address to another object during the conversion.

#include <cstdint>
#include <unordered_map>

#include "base/vmpi/VMList.h"

namespace avm1 {
class ScriptObject;
}

namespace Quenvar {
class ScriptObject;
}

namespace coreplayer {

class Avm2ToAvm1Copies {
public:
    explicit Avm2ToAvm1Copies(Zunder::GC* gc) : m_sources(gc, 16), m_results(gc, 16) {}
    Avm2ToAvm1Copies(const Avm2ToAvm1Copies&) = delete;
    Avm2ToAvm1Copies& operator=(const Avm2ToAvm1Copies&) = delete;

    // The result recorded for `source`, or null when it was not met yet.
    avm1::ScriptObject* find(const Quenvar::ScriptObject* source) const {
        auto found = m_positions.find(source);
        return found == m_positions.end() ? nullptr : m_results.get(found->second);
    }
    void remember(Quenvar::ScriptObject* source, avm1::ScriptObject* result) {
        m_positions.emplace(source, m_results.length());
        m_sources.add(source);
        m_results.add(result);
    }

    // Objects being converted, one inside the other.
    uint32_t depth = 0;

private:
    std::unordered_map<const Quenvar::ScriptObject*, uint32_t> m_positions;
    Zunder::RCList<Quenvar::ScriptObject> m_sources;
    Zunder::RCList<avm1::ScriptObject> m_results;
};

}  // namespace coreplayer
