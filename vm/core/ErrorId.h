#pragma once
// The name of every script error id, declared by the error's row in
// ErrorMessageTable.inc beside its text. Code that raises an error names it
// (`ErrorId::NotAFunction`), so one number has one name and one name one number.
// The constants are plain ints, so they pass straight to the throw helpers.

#include <cstdint>

namespace Quenvar::ErrorId {

#define VM_ERROR_MESSAGE(id, name, text) inline constexpr int32_t name = id;
#include "vm/core/ErrorMessageTable.inc"
#undef VM_ERROR_MESSAGE

}  // namespace Quenvar::ErrorId
