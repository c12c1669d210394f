#pragma once
// The interpreters of one shader as the rasterizer uses them. `first` is the template:
// its maker, and a fill's set-up, point its inputs and stepping records at their images.
// A set made per thread also holds one instance for the main rendering thread and one
// for each other rendering thread, so that threads painting the same fill never share
// registers or stepping records; a set made for one thread runs the template itself.
//
// templateIsOnlyRead: while a set made per thread is painted, nothing writes the
// template; `forThread` hands an instance a copy of the template's inputs and stepping
// records before each use, so every instance runs with the template's set-up.

#include <memory>
#include <span>
#include <vector>

#include "render/soft/shader/ShaderInterpreter.h"

namespace render {

class ShaderInterpreterSet {
public:
    // The rasterizer asks with its thread index + 1; 0 is the main thread.
    static constexpr int kThreadInstances = 16;

    ShaderInterpreterSet(std::span<const ShaderRecord> program,
                         std::span<const ShaderImage, ShaderInterpreter::kMaxInputs> inputs, int inputCount,
                         bool perThread);
    ShaderInterpreterSet(const ShaderInterpreterSet&) = delete;
    ShaderInterpreterSet& operator=(const ShaderInterpreterSet&) = delete;

    ShaderInterpreter& first() { return *m_instances.front(); }
    // The instance of `index` (0..15) ready for use: the template itself in a set made
    // for one thread, whose other indices have none.
    ShaderInterpreter* forThread(int index);

private:
    std::vector<std::unique_ptr<ShaderInterpreter>> m_instances;
};

}  // namespace render
