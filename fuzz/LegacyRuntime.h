#pragma once
// A legacy-script runtime for the fuzz targets that feed text to its natives: one player
// over the aliased builtin world, made once and kept across inputs, and the running code
// version an input's first byte picks (SWF 5 to 8 from bits 0-1), entered for the life
// of a scope.

#include <cstdint>

#include "avm1/core/ScriptRuntime.h"
#include "fuzz/FuzzWorld.h"
#include "player/core/CorePlayer.h"

namespace fuzzing {

inline coreplayer::CorePlayer* legacyRuntime() {
    static coreplayer::CorePlayer* runtime = [] {
        World& world = aliasedBuiltinWorld();
        auto* made = new coreplayer::CorePlayer(world.gc);
        made->attachCollector(world.gc);
        return made;
    }();
    return runtime;
}

class LegacyCodeScope {
public:
    LegacyCodeScope(coreplayer::CorePlayer* runtime, uint8_t selector)
        : m_runtime(runtime), m_code{5 + (selector & 3), false} {
        m_runtime->enterCode(&m_code, m_code.swfVersion >= 7);
    }
    ~LegacyCodeScope() { m_runtime->enterCode(nullptr, false); }
    LegacyCodeScope(const LegacyCodeScope&) = delete;
    LegacyCodeScope& operator=(const LegacyCodeScope&) = delete;

    int32_t swfVersion() const { return m_code.swfVersion; }

private:
    coreplayer::CorePlayer* m_runtime;
    avm1::CodeVersion m_code;
};

}  // namespace fuzzing
