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
// Blocks of kind api split these constants into several headers (see
// writeConstantsHeaders).

#include <string>
#include <vector>

#include "tools/gen/BlockEmitter.h"
#include "tools/gen/BlockModel.h"

namespace abcgen::decl {

std::string writeConstantsHeader(const Block& block, const EmittedBlock& emitted);

// The constants split for a large block that others build on, so that code using a
// few of its classes parses little: <Block>Constants.h holds the exports (abcBytes,
// the counts, versionedURIs, each class's classIndex and script, and imports::);
// <Block>Package.<package>.h (<Block>Package.h for the top level) the rest of the
// constants of the classes of one package; <Block>Scripts.h the scripts, the
// member numbers and the pool names. Each includes the exports header.
struct ConstantsFile {
    std::string name;
    std::string content;
};
std::vector<ConstantsFile> writeConstantsHeaders(const Block& block, const EmittedBlock& emitted);

// The names of the constants files of a block: the one header, or the split files
// (the exports header first, the scripts header last).
std::vector<std::string> constantsFilesOf(const Block& block, bool split);
std::string packageFileOf(const Block& block, const std::string& package);
std::string writeAbcSource(const Block& block, const EmittedBlock& emitted);

}  // namespace abcgen::decl
