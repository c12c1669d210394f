#pragma once

// Writes the compiled bodies whose shape the declarations fix, so that only
// bodies with logic of their own are written by hand (see BlockMethod's
// GeneratedBody):
// - a script initializer that creates the script's classes in order: for each
//   class the classes of its base chain, Object first, are read from the
//   global objects that define them through the block's definition cache (a
//   class not created yet is TypeError 1009), the direct base once more without
//   that test, and the class is created over the global object and the chain
//   (their class types taken from the pools of the blocks that define them) and
//   stored into the global object under its name; an interface is created over
//   the global object alone;
// - a class initializer that stores the declared static values;
// - a constructor that stores the declared instance values, calls the base
//   constructor with constant arguments and then registers the class's frame
//   scripts (its package-internal methods frame1, frame2, ... without
//   parameters) in one addFrameScript call: frame index from 0, then the
//   method bound to the instance, in frame order;
// - a method that calls stop() on its receiver;
// - a method that calls gotoAndPlay or gotoAndStop on its receiver with a
//   frame number, a label, or int(Math.random() * scale + offset).
//
// Every body links a method frame for its run. The names and strings the
// bodies use are put into the block's pool by the emitter, which asks for them
// here first.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/gen/BlockEmitter.h"
#include "tools/gen/BlockModel.h"
#include "tools/gen/RecordWriter.h"

namespace abcgen::decl {

struct GeneratedBodyNeeds {
    std::vector<DefName> names;
    std::vector<std::string> strings;
};

GeneratedBodyNeeds generatedBodyNeeds(const Block& block);

// The definitions of the generated bodies, to follow the record source (which
// declares them through NAMECode.h); empty when the block has none.
std::string writeGeneratedBodies(const Block& block, const EmittedBlock& emitted,
                                 const RecordOptions& options);

// An API block's generated bodies are many, so they compile in units of their own:
// unit `unit` of `units` holds every `units`-th of them, with the includes it needs.
constexpr size_t kApiGeneratedUnits = 3;
std::string writeGeneratedBodiesUnit(const Block& block, const EmittedBlock& emitted,
                                     const RecordOptions& options, size_t unit, size_t units);

}  // namespace abcgen::decl
