#pragma once
// The engine's own strings made from script strings. They live here rather than beside
// the engine strings because those know nothing of the VM: each is what the engine
// string would do with a script string, as a free function of the VM.
//
// 8-bit engine strings and paths take the string's UTF-8 text; a NUL unit ends the text
// of a VantorString, as every C string ends. UTF-16 strings take the units as they are.

#include "base/text/VantorFileString.h"
#include "base/text/VantorString.h"
#include "base/text/VantorString16.h"

namespace Zunder {
class String16Context;
}

namespace Quenvar {

class String;

// A new systemAlloc'd UTF-8 copy of the whole string, with a NUL after it; a null or
// empty string gives a new "". The caller frees it with systemFree.
char* copyStringUtf8(String* string);

// A null or empty string assigns ""; otherwise the UTF-8 text up to its first NUL.
void assignString(Zunder::VantorString& target, String* string);
Zunder::VantorString makeVantorString(String* string);

// A null or empty string gives the context's shared empty text; otherwise a new text of
// the string's units in the context's collector, never in the code page.
Zunder::VantorString16 fromScriptString(const Zunder::String16Context& context, String* string);

// An empty string gives the shared empty path, a null string an empty one; otherwise
// the string's UTF-8 text, in UTF-8 mode.
void assignString(Zunder::VantorFileString& target, String* string);
Zunder::VantorFileString makeVantorFileString(String* string);

}  // namespace Quenvar
