#pragma once

// C++ names for the constants of a generated header. Script names may hold
// characters C++ names cannot ($ . / : < > and the API-version marks) and may
// be C++ keywords or reserved spellings; every such name is rewritten:
// - each run of characters outside [A-Za-z0-9_] becomes one '_', and a run of
//   underscores shrinks to one, so "__" never appears;
// - a leading '_' before a capital is dropped ("_CTouch" -> "CTouch"), and
//   a leading digit gets an 'n' before it;
// - a C++ keyword or a macro of the system headers ("NULL", "BIG_ENDIAN") gets a
//   '_' after it ("delete" -> "delete_"), and so does a name the generated files
//   use unqualified inside the block's namespaces (the integer types, the
//   engine's and the generated namespaces); an empty name becomes "empty".
// A class's name is also a namespace beside the generated files' own names in
// the block's namespace (record, code, abcBytes, script0, ...); one that equals
// such a name gets a '_' after it too. Composite names (a class's compiled
// functions, prefixed members) are joined so that no "__" appears (joinNames).
// Distinct script names may therefore meet in one C++ name; the writers detect
// that and refuse the block.

#include <string>
#include <string_view>

namespace abcgen::decl {

std::string mangleName(std::string_view text);

// The C++ name of a class or interface, a qualified script name such as
// "a.b.C": mangled, and kept clear of the names the generated files declare in
// the block's namespace. A block of one class is named the same way.
std::string mangleTypeName(std::string_view qualifiedName);

// Whether a word is one of the names the generated files declare in a block's
// namespace.
bool isBlockScopeName(std::string_view word);

// A script name as the last part of a composite name: mangled as by mangleName,
// but a keyword stays as it is (the composite is none), and a leading '_' becomes
// a trailing one, so that "_x" and "x" stay apart after a joint:
// "namespace" -> "namespace", "_namespace" -> "namespace_".
std::string mangleNamePart(std::string_view text);

// `left` and `right` joined by one '_', with no run of underscores at the joint:
// underscores that end `left` are dropped (they only set a name apart from a
// keyword or a generated name, and the joint does that), and underscores that
// begin `right` become one '_' at the end, so "_x" and "x" stay apart:
// ("AS3", "_indexOf") -> "AS3_indexOf_", ("int_", "cinit") -> "int_cinit".
std::string joinNames(std::string_view left, std::string_view right);

// Whether a name can serve as a block's name: it is its own mangled form.
bool isBlockName(std::string_view name);

// The name text with a trailing API-version mark (U+E294..U+E2D8, as UTF-8)
// removed; version is set to 660..728, or -1 when there is no mark.
std::string stripVersionMark(std::string_view text, int& version);

// The UTF-8 bytes of the mark of an API version 660..728.
std::string versionMark(int version);

bool isCppKeyword(std::string_view word);

}  // namespace abcgen::decl
