#pragma once
// Reference-counted CoreFoundation values as far as the stand-ins use them: strings of
// UTF-16 code units (mutable ones for in-place case mapping), immutable byte blocks and
// arrays of plain values. Every Create and Copy call gives the caller one reference,
// which `CFRelease` drops; the last release frees the object. Counts are atomic; only a
// mutable string changes after it is made.

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct CFStringObject;
using CFStringRef = const CFStringObject*;
struct CFDataObject;
using CFDataRef = const CFDataObject*;
struct CFArrayObject;
using CFArrayRef = const CFArrayObject*;
using CFMutableStringRef = CFStringObject*;
using CFIndex = long;

struct CFRange {
    CFIndex location;
    CFIndex length;
};

// Each accepts null.
CFStringRef CFRetain(CFStringRef object);
CFDataRef CFRetain(CFDataRef object);
CFArrayRef CFRetain(CFArrayRef object);
void CFRelease(CFStringRef object);
void CFRelease(CFDataRef object);
void CFRelease(CFArrayRef object);

// A string of `length` code units; null for a negative length or null characters
// with a non-zero length.
CFStringRef CFStringCreateWithCharacters(const uint16_t* characters, CFIndex length);
CFStringRef CFStringCreateWithUTF8(const char* text);  // null for null or malformed UTF-8
CFIndex CFStringGetLength(CFStringRef string);
const uint16_t* CFStringGetCharactersPtr(CFStringRef string);
// The units as a value of their own (empty for null).
std::u16string CFStringGetUnits(CFStringRef string);

// An empty mutable string; `maxLength` 0 means no limit (a limit is not enforced).
CFMutableStringRef CFStringCreateMutable(CFIndex maxLength);
void CFStringAppendCharacters(CFMutableStringRef string, const uint16_t* characters, CFIndex length);
// Replaces the whole content with `replacement`'s.
void CFStringReplaceAll(CFMutableStringRef string, CFStringRef replacement);

// A copy of `length` bytes.
CFDataRef CFDataCreate(const uint8_t* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const uint8_t* CFDataGetBytePtr(CFDataRef data);

// An array of `count` plain values (not retained).
CFArrayRef CFArrayCreateWithValues(const void* const* values, CFIndex count);
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);

}  // namespace host
