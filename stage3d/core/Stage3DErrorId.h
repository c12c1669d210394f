#pragma once
// The name of every Stage3D error id, declared by the error's row in
// Stage3DErrorMessageTable.inc beside its text (`Stage3DErrorId::NoValidProgram`).

#include <cstdint>

namespace stage3d::Stage3DErrorId {

#define STAGE3D_ERROR_MESSAGE(id, name, text) inline constexpr int32_t name = id;
#include "stage3d/core/Stage3DErrorMessageTable.inc"
#undef STAGE3D_ERROR_MESSAGE

}  // namespace stage3d::Stage3DErrorId
