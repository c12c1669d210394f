#pragma once

// C++ names for the constants of a generated header. Script names may hold
// characters C++ names cannot ($ . / : < > and the API-version marks) and may
// be C++ keywords or reserved spellings; every such name is rewritten:
// - each run of characters outside [A-Za-z0-9_] becomes one '_', and a run of
//   underscores shrinks to one, so "__" never appears;
// - a leading '_' before a capital is dropped ("_CTouch" -> "CTouch"), and
//   a leading digit gets an 'n' before it;
// - a C++ keyword gets a '_' after it ("delete" -> "delete_"), an empty name
//   becomes "empty".
// Distinct script names may therefore meet in one C++ name; the header writer
// detects that and refuses the block.

#include <string>
#include <string_view>

namespace abcgen::decl {

std::string mangleName(std::string_view text);

// The name text with a trailing API-version mark (U+E294..U+E2D8, as UTF-8)
// removed; version is set to 660..728, or -1 when there is no mark.
std::string stripVersionMark(std::string_view text, int& version);

// The UTF-8 bytes of the mark of an API version 660..728.
std::string versionMark(int version);

bool isCppKeyword(std::string_view word);

}  // namespace abcgen::decl
