/*
 * Answers null for any data, purpose or precision, so callers must handle null.
 */
#include "api/display/shader/ShaderProgramFactory.h"

#include "render/soft/shader/ShaderProgram.h"

namespace Quenvar {

std::shared_ptr<const render::ShaderProgram> createShaderProgram(ShaderDataObject*, bool, uint8_t) {
    return nullptr;
}

}  // namespace Quenvar
