#pragma once
// The factory of executable shader programs from a Shader's data, for shader jobs
// (`forJob`), shader filters and blend shaders, with the Shader's precision hint. This
// platform builds no program from shader byte code: every caller is answered with none,
// and refuses the shader with the error its own API gives for that.

#include <cstdint>
#include <memory>

namespace render {
class ShaderProgram;
}

namespace Quenvar {

class ShaderDataObject;

std::shared_ptr<const render::ShaderProgram> createShaderProgram(ShaderDataObject* data, bool forJob,
                                                                 uint8_t precision);

}  // namespace Quenvar
