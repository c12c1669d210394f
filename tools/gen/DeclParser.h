#pragma once

// Reads the declaration language: the script language's own declarations
// (packages, classes, interfaces, namespaces, var/const, functions, getters
// and setters) with three additions: @ markers (@api, @index, @script) before
// a declaration, a kind suffix after a function (: native, : compiled,
// : bytecode { ... }), and "script" and "closure" statements. The first fault
// throws a DeclError at its place.

#include <string>
#include <string_view>

#include "tools/gen/DeclModel.h"

namespace abcgen::decl {

DeclFile parseDeclarations(std::string_view source, const std::string& path);

}  // namespace abcgen::decl
