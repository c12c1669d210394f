#pragma once
// The engine's one single-unit case mapping of UTF-16 text, used by the script string and
// by every UTF-16 helper of the engine. It is fixed, not the process locale's: text has
// the same upper and lower case on every machine. A unit without a single-unit mapping
// (a surrogate among them) maps to itself, so the mapping never changes a string's
// length.
//
// The Latin-1 range is decided by a bit table alone (U+00B5 and U+00FF have no 8-bit
// upper case there; U+00FF's lies in the pair table), then whole scripts by offsets,
// then alternating upper/lower pairs, and what is left by a sorted table of pairs.

namespace Zunder {

char16_t unicharToUpper(char16_t unit);
char16_t unicharToLower(char16_t unit);

}  // namespace Zunder
