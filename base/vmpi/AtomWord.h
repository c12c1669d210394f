#pragma once

// The word an atom is held in, on its own so that declarations that pass atoms
// (the generated prototypes of compiled methods among them) need not include the
// lists and the collector. What the bits of the word mean is the VM's
// (vm/core/Atom.h).

#include <cstdint>

namespace Zunder {

using Atom = uintptr_t;

}  // namespace Zunder
