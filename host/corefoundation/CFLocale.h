#pragma once
// Locales and calendars of the CoreFoundation stand-in, over ICU's locale data. A
// locale is its identifier (ICU's form, "_" between subtags); the available identifiers
// are ICU's, and the current locale is "en_US" until a test sets another. Create and
// Copy calls give the caller one reference, dropped with `CFRelease`.

#include <string>
#include <vector>

#include "host/corefoundation/CFObjects.h"

namespace host {

struct CFLocaleObject;
using CFLocaleRef = const CFLocaleObject*;
struct CFCalendarObject;
using CFCalendarRef = const CFCalendarObject*;

CFLocaleRef CFRetain(CFLocaleRef object);
void CFRelease(CFLocaleRef object);
void CFRelease(CFCalendarRef object);

// The identifiers as NUL-terminated ASCII strings (values of the array, alive for the
// process); the array itself is released by the caller.
CFArrayRef CFLocaleCopyAvailableLocaleIdentifiers();
CFLocaleRef CFLocaleCreate(const char* identifier);  // null for a null identifier
CFLocaleRef CFLocaleCreateCopy(CFLocaleRef locale);  // null for null
CFLocaleRef CFLocaleCopyCurrent();
const char* CFLocaleGetIdentifier(CFLocaleRef locale);  // "" for null

// A calendar of one of ICU's calendar types ("gregorian", "islamic-civil", ...); null
// for any other identifier.
CFCalendarRef CFCalendarCreateWithIdentifier(const char* identifier);
const char* CFCalendarGetIdentifier(CFCalendarRef calendar);

// Test settings: the current locale's identifier, and a list that replaces ICU's
// available identifiers (an empty list restores them).
void CFLocaleSetCurrentIdentifier(const std::string& identifier);
void CFLocaleSetAvailableIdentifiers(const std::vector<std::string>& identifiers);

}  // namespace host
