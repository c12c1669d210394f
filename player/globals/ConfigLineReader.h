#pragma once
// The syntax of the player's configuration files. A line's key starts at its first ASCII
// letter, whatever precedes it on the line except '#', which makes the rest of the line
// a comment; once a key is found, the rest of its line is never scanned for another.
// The value follows the key after any run of ' ' and '=' (so "Key=v", "Key = v",
// "Key v" and "Key==v" read alike). Reading stops at the first NUL or at the end of the
// text, whichever comes first: every reader takes the end and never reads past it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zunder {
struct GCHeapConfig;
}  // namespace Zunder

namespace coreplayer {

class CoreGlobals;

// Called with the line from its first letter and the end of the whole text.
using ConfigKeyHandler = void (*)(CoreGlobals& globals, const char* line, const char* end);

void parseConfigLines(const char* text, size_t length, ConfigKeyHandler handler, CoreGlobals& globals);

// True when `line` starts with `key`, ignoring ASCII case; `value` then points after it.
bool lineStartsWithKey(const char* line, const char* end, const char* key, const char** value);

// True for a value starting with '1', "true" or "yes" (case-sensitive).
bool readConfigBool(const char* value, const char* end);
// Decimal after optional blanks and sign; digits up to the first non-digit, wrapping at
// 32 bits; no digits give 0.
int32_t readConfigInt(const char* value, const char* end);
// As readConfigInt in base 16.
int32_t readConfigHex(const char* value, const char* end);
// The rest of the line without its trailing spaces.
std::string readConfigString(const char* value, const char* end);
// All bits for a true value; otherwise the bits of the words of a ',' list ended by any
// character below 32. "memstats" turns the heap's statistics on (when a configuration is
// given) and "sweep" and "occupancy" are accepted; other unknown words are ignored.
uint32_t readConfigVerboseFlags(const char* value, const char* end, Zunder::GCHeapConfig* heapConfiguration);

}  // namespace coreplayer
