#pragma once
// Whether a classic text line may end after the code unit `prev` while the next line
// begins with `next` (0 when `prev` ends the text); true allows the break. Three rules:
//
// - the plain rule, for two narrow code units (Latin-like text): a break at a space or
//   after a hyphen;
// - the table rule for everything else: characters that may not end a line, characters
//   that may not begin one, signs that stay before a digit and signs that stay after
//   one; a surrogate pair is never split by `canBreakLine`;
// - the double-byte rule of code-page text of older movies, where one code unit holds a
//   Shift-JIS character (lead byte high, trail byte low). It applies only on a system
//   whose code page is double-byte (`systemUsesDoubleByteCodePage`) and for a character
//   format that marks its text double-byte; otherwise it is the plain rule.
//
// A font language code of 0 (none) selects the double-byte rule, any other the table
// rule. The forms differ only as their comments say.

#include <cstdint>

namespace coreplayer {

// For movies of version 8 and later: a hyphen as `next` allows no break.
bool canBreakLine(char16_t prev, char16_t next, int32_t languageCode, bool doubleByte);
// For older movies, the legacy rewrap and word selection: a hyphen on either side allows
// a break, and a surrogate pair may be split.
bool canBreakLineLegacy(char16_t prev, char16_t next, int32_t languageCode, bool doubleByte);
bool canBreakDoubleByte(char16_t prev, char16_t next, bool doubleByte);
bool kinsokuAllowsBreak(char16_t prev, char16_t next);

// A set of code-page codes in its compact byte form: 0 ends the set; 1 followed by X
// makes X the current high byte (0 at the start); 2 followed by lo and hi adds the codes
// (high, lo) to (high, hi); any other byte b adds the code (high, b).
bool compactSetContains(const uint8_t* set, uint16_t code);

// Whether the system string encoding is a double-byte code page (Japanese, Chinese or
// Korean), as the platform reports it at the time of the call.
bool systemUsesDoubleByteCodePage();

}  // namespace coreplayer
