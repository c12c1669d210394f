#pragma once
// The player's paste deadline as the clipboard tests' paste listener last saw it.

#include <cstdint>

namespace Quenvar {

extern int64_t pasteDeadlineSeen;

}  // namespace Quenvar
