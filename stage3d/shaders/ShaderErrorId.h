#pragma once
// The name of every shader error id, declared by the error's row in
// ShaderErrorMessages.inc beside its text (`ShaderErrorId::ProgramTooShort`).

#include <cstdint>

namespace stage3d::ShaderErrorId {

#define SHADER_ERROR_MESSAGE(id, name, text) inline constexpr uint32_t name = id;
#include "stage3d/shaders/ShaderErrorMessages.inc"
#undef SHADER_ERROR_MESSAGE

}  // namespace stage3d::ShaderErrorId
