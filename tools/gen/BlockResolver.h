#pragma once

// Turns the declaration files of one block into a numbered block model. The
// files of other blocks that this one builds on (imports) are resolved with
// it, so that a base class of another block brings its slot and method counts
// and its bindings; imported definitions are never numbered or emitted.
//
// The resolver refuses, with the place in the declarations, what the VM would
// refuse when it loads the block (a final or interface base, a base with a
// class index not below its subclass's, an override the override rule does not
// allow or an override without the attribute, a slot in an interface, a name
// bound twice in one type, a default that does not suit its type, a native
// method in a block that cannot have natives, a block without scripts) and
// what it would accept but get wrong (an interface method left unimplemented,
// overrides whose signatures differ, a public name of an API block without an
// API version, a base in another block that the record would not list as a
// dependency, a name the VM reserves).
//
// The record's dependencies are the imported blocks of kind other whose classes
// this block uses (bases and their chains, declared types, catch types and the
// classes its C++ names with "uses { class T; }"), in import order: the builtin
// and API records are loaded by the core itself.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/gen/BlockModel.h"

namespace abcgen::decl {

// What the declaration files alone do not say.
struct ResolveOptions {
    // The block each imported file belongs to, in the order of the imports; a file
    // without one (or beyond the list) names the types of a block left unsaid, which
    // may not be a base.
    std::vector<ImportOrigin> importOrigins;
    // The API-version mark of a package of the block that has none of its own.
    ApiMark apiDefault;
    // Canonical paths of the files whose classes are declared before they are built.
    // Such a class's implicit constructor takes any arguments, so making one always
    // reaches its not-built error.
    std::set<std::string> pendingFiles;
};

std::unique_ptr<Block> resolveBlock(const std::string& name, BlockKind kind, std::vector<DeclFile> files,
                                    std::vector<DeclFile> imports, const ResolveOptions& options = {});
// The same with imports that several blocks share: a run of many blocks reads each
// file once rather than copying every other block's declarations into each block.
std::unique_ptr<Block> resolveBlockWithShared(const std::string& name, BlockKind kind,
                                              std::vector<DeclFile> files,
                                              std::vector<std::shared_ptr<const DeclFile>> imports,
                                              const ResolveOptions& options = {});

}  // namespace abcgen::decl
