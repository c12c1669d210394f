#pragma once
// The builtin library block: what a core loads first, before any other block.

#include "vm/abc/BlockNatives.h"

namespace Quenvar {

const LibraryBlock& builtinBlock();

}  // namespace Quenvar
