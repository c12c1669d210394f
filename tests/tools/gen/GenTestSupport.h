#pragma once

// Helpers for the generator's tests: declarations given as text, resolved as
// one block against a small builtin prelude that is imported (so its classes
// are another block's, as the builtin's are for every other block).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/gen/BlockResolver.h"
#include "tools/gen/DeclParser.h"

namespace abcgen::decl::test {

// Object has one instance method and Class a getter, which takes two dispatch
// entries: instance methods of other classes start at 1, statics at 3.
inline const char* const prelude = R"(
package {
    namespace AS3 = "test:AS3";
    dynamic class Object {
        function Object() : compiled;
        AS3 function hasOwnProperty(name:* = undefined):Boolean : native;
    }
    dynamic class Class { function get prototype():* : native; }
    dynamic class Function {}
    final class Namespace {}
    final class Boolean {}
    final class Number {}
    final class int {}
    final class uint {}
    final class String {}
    dynamic class Array {}
}
package __AS3__.vec { dynamic class Vector {} }
)";

// The prelude is the block Prelude, of kind builtin. An API block's packages without a
// mark of their own are marked none, as the block's default.
inline ResolveOptions preludeOptions(BlockKind kind) {
    ResolveOptions options;
    options.importOrigins.push_back({"Prelude", BlockKind::Builtin});
    if (kind == BlockKind::Api) {
        options.apiDefault.given = true;
        options.apiDefault.none = true;
    }
    return options;
}

inline std::unique_ptr<Block> resolveSource(const std::string& source, BlockKind kind = BlockKind::Api) {
    std::vector<DeclFile> files;
    files.push_back(parseDeclarations(source, "test.decl"));
    std::vector<DeclFile> imports;
    imports.push_back(parseDeclarations(prelude, "prelude.decl"));
    return resolveBlock("Test", kind, std::move(files), std::move(imports), preludeOptions(kind));
}

inline const TypeInfo* findClass(const Block& block, const std::string& name) {
    for (const TypeInfo* t : block.classes)
        if (t->name == name) return t;
    ADD_FAILURE() << "no class " << name;
    return nullptr;
}

// The dispatch index of an own method, getter or setter of a type's side,
// found by its constant name ("area", "get_name", "protected_grow").
inline int dispatchOf(const Traits& traits, const std::string& cppName) {
    for (const MethodMember& m : traits.methods)
        if (m.cppName == cppName) return static_cast<int>(m.dispatchIndex);
    ADD_FAILURE() << "no member " << cppName << " in " << traits.description;
    return -1;
}

inline int slotOf(const Traits& traits, const std::string& cppName) {
    for (const SlotInfo& s : traits.slots)
        if (s.cppName == cppName) return static_cast<int>(s.index);
    ADD_FAILURE() << "no slot " << cppName << " in " << traits.description;
    return -1;
}

}  // namespace abcgen::decl::test
