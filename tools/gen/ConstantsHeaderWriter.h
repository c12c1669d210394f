#pragma once

// The two generated files of a block: <Block>Abc.cpp with the block's bytes,
// and <Block>Constants.h with named constants for hand-written native code,
// so that no native body uses a raw pool index, slot or dispatch number.
// Everything lives in namespace abcblock::<Block>:
// - counts (methodCount, classCount, ...) and versionedURIs;
// - per class or interface (named after its mangled qualified name): classIndex,
//   script, cinit, iinit, and per side (instance, statics) slotCount and
//   methodCount including the inherited ones, slot:: (own slot indices),
//   dispatch:: (own dispatch indices) and method:: (method indices of its
//   methods); closure:: and activation:: for its methods' closures and
//   activation slots; per side with slots, slotKind:: (each slot's storage
//   kind) and, where no native part decides the layout, slotOffset:: (its
//   byte offset; the others are in the block's calls header);
// - per script (script<N>): index, init, and the same per-side namespaces for
//   the global object's classes, functions, vars and consts;
// - imports::<Block> per imported block: its record and the classIndex of each
//   of its classes this block refers to;
// - multinames:: and strings:: with the pool index of every named entry, and
//   the usedMultinames and usedStrings tables of the entries compiled C++
//   declared it uses.
// A C++ name that two script names share is refused for classes, scripts and
// members; a pool entry whose name collides is left out of the header, unless
// C++ declared it uses the entry: that is refused.

#include <string>

#include "gen/BlockEmitter.h"
#include "gen/BlockModel.h"

namespace abcgen::decl {

std::string writeConstantsHeader(const Block& block, const EmittedBlock& emitted);
std::string writeAbcSource(const Block& block, const EmittedBlock& emitted);

}  // namespace abcgen::decl
