/*
 * Builds either one interpreter or a template plus kThreadInstances copies, and gives each thread
 * index its own one with the template's inputs and stepping records freshly copied in.
 */
#include "render/soft/shader/ShaderInterpreterSet.h"

#include <algorithm>

namespace render {

ShaderInterpreterSet::ShaderInterpreterSet(std::span<const ShaderRecord> program,
                                           std::span<const ShaderImage, ShaderInterpreter::kMaxInputs> inputs,
                                           int inputCount, bool perThread) {
    const int count = perThread ? kThreadInstances + 1 : 1;
    m_instances.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_instances.push_back(std::make_unique<ShaderInterpreter>(program, inputs, inputCount));
}

ShaderInterpreter* ShaderInterpreterSet::forThread(int index) {
    if (m_instances.size() == 1) return index == 0 ? &first() : nullptr;
    if (index < 0 || index >= kThreadInstances) return nullptr;
    // Slot 0 holds the template, so index 0 runs slot 1 and index 15 slot 16; no index reaches the
    // template here.
    ShaderInterpreter& instance = *m_instances[size_t(index) + 1];
    const ShaderInterpreter& model = first();
    std::copy(std::begin(model.inputs), std::end(model.inputs), instance.inputs);
    std::copy(std::begin(model.steppings), std::end(model.steppings), instance.steppings);
    return &instance;
}

}  // namespace render
