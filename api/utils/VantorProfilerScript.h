#pragma once
// The package functions of vantor.profiler. `showRedrawRegions` switches the outline
// the player draws around every area it redraws, in the given colour made opaque;
// `profile` does nothing, as no profiler runs in this player.

#include <cstdint>

namespace Quenvar {

class ScriptObject;

class VantorProfilerScript {
public:
    // ----- natives; `global` is the global object of the running script
    static void profile(ScriptObject* global, bool on);
    static void showRedrawRegions(ScriptObject* global, bool on, uint32_t colour);
};

}  // namespace Quenvar
