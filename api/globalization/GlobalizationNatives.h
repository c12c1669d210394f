#pragma once
// What every globalization native shares: the status word as scripts read it, the
// locale names of a service's pair, a script string as a locale record, the available
// locale names of a service keyword, and the errors of failed services and
// constructors.

#include <cstdint>

#include "api/globalization/LocaleRecord.h"

namespace Quenvar {

class AvmCore;
class ScriptObject;
class String;
class Toplevel;

}  // namespace Quenvar

namespace coreplayer::globalization {

// The interned string of the code (the same object on every call).
Quenvar::String* statusToString(Quenvar::AvmCore* core, GlobalizationStatus status);
// The text a read under the buffer conventions answered, `size` counting the NUL: the
// empty string for a size of 0 or 1.
Quenvar::String* bufferString(Quenvar::AvmCore* core, const char16_t* units, uint32_t size);
// The record's name (read into a 256-byte buffer); null for a null record.
Quenvar::String* localeNameString(Quenvar::AvmCore* core, const LocaleRecord* record);
// The name of a copy of the pair's actual (selector 0) or requested (2) record.
Quenvar::String* pairLocaleName(Quenvar::AvmCore* core, const LocalePair* pair, uint32_t selector);
// A null string is "i-default".
LocaleRecord* scriptStringToLocaleRecord(Quenvar::String* string, GlobalizationStatus* status);

// IllegalOperationError 1067 naming `text`.
[[noreturn]] void throwPlatformFailure(Quenvar::Toplevel* toplevel, const char* text);
// TypeError 2007 naming "Constructor Failed".
[[noreturn]] void throwConstructorFailed(Quenvar::Toplevel* toplevel);

// The available locales that resolve to themselves for `keyword`, as a Vector.<String>;
// `text` names the caller in a platform failure.
Quenvar::ScriptObject* availableLocaleIDNames(Quenvar::Toplevel* toplevel, const char* keyword,
                                              const char* text);

// Whether `string` is the player's interned constant of that text: enumeration-like
// arguments are recognised by identity, so equal text built at run time is not.
bool isConstantString(Quenvar::AvmCore* core, Quenvar::String* string, const char* text);

}  // namespace coreplayer::globalization
