#pragma once
// Fallback faces for characters the element's font lacks. The registry keeps lists of
// device font names per script (126 slots, the shaping driver's script codes) and per
// Unicode block class (97 slots, `fallbackBlockClass`), each under locales. An iterator
// enumerates the candidates of one character in a fixed order: the leading list, the
// script's lists from the requested locale up its parent chain to the root locale, then
// the block class's lists in the same locale order; within a list, registration order.
// Each candidate is turned into a face by the host's font-request operation (for device
// fonts, `getDeviceFace` with the style of the request); a name without a font gives
// null and the caller asks for the next one.
//
// `RegistryFallbackFaces` hands the candidates to the shaping driver (`ShapingDriver.h`)
// as its `FallbackFaces`, skipping the names that give no face.

#include <cstdint>

#include "text/layout/DeviceFonts.h"
#include "text/layout/LocaleTable.h"
#include "text/layout/ShapingDriver.h"
#include "text/layout/TextEngineError.h"

namespace coreplayer {

struct SfntFont;

// A font name (UTF-16, not owned) and style, shaped like a `DeviceFontKey`.
struct FallbackFont {
    const uint16_t* name = nullptr;
    uint32_t length = 0;
    uint32_t bold = 0;
    uint32_t italic = 0;
};

// The style record of a request: the flags the candidates are opened with.
struct FallbackStyle {
    uint32_t bold = 0;
    uint32_t italic = 0;
};

// The registry's host; the operation is its first member. `context` is the request's
// context (for the device host a `FallbackStyle`); failures go to `error`.
struct FallbackHost {
    SfntFont* (*requestFont)(FallbackHost* host, FontAllocator* allocator, TextEngineError* error,
                             const FallbackFont* entry, const void* context) = nullptr;
};

// The host over a device-face cache.
struct DeviceFallbackHost {
    FallbackHost host;
    DeviceFaceCache* cache = nullptr;
};
DeviceFallbackHost deviceFallbackHost(DeviceFaceCache* cache);

constexpr uint32_t kFallbackScriptSlots = 126;
constexpr uint32_t kFallbackBlockClasses = 97;

struct FallbackFontCell {
    const FallbackFont* entry = nullptr;
    FallbackFontCell* next = nullptr;
};

struct FallbackLocaleNode {
    const LocaleEntry* locale = nullptr;
    FallbackFontCell* fonts = nullptr;
    FallbackLocaleNode* next = nullptr;
};

struct FallbackRegistry {
    TextEngineError error = 0;  // registration failures
    FontAllocator* allocator = nullptr;
    FallbackHost* host = nullptr;
    FallbackFontCell* leading = nullptr;  // tried before all others
    FallbackLocaleNode* scripts[kFallbackScriptSlots] = {};
    FallbackLocaleNode* blocks[kFallbackBlockClasses] = {};
};

struct FallbackIterator {
    FontAllocator* allocator = nullptr;
    TextEngineError error = 0;  // the last candidate's font-request failure
    FallbackRegistry* registry = nullptr;
    uint32_t script = 0;  // kFallbackScriptSlots once the script's lists are used up
    uint32_t blockClass = 0;
    const FallbackFontCell* current = nullptr;
    const LocaleEntry* requested = nullptr;
    const LocaleEntry* locale = nullptr;  // the next locale of the parent chain to search
    const void* context = nullptr;
};

// The block class (0-96) of a code point.
uint32_t fallbackBlockClass(uint32_t codePoint);

FallbackRegistry* createFallbackRegistry(FontAllocator* allocator, TextEngineError* error,
                                         FallbackHost* host);
// Appends `entry` (kept by pointer) to the slot's list of `locale` (null: the root).
void addScriptFallback(FallbackRegistry* registry, uint32_t script, const LocaleEntry* locale,
                       const FallbackFont* entry);
void addBlockFallback(FallbackRegistry* registry, uint32_t blockClass, const LocaleEntry* locale,
                      const FallbackFont* entry);
// Appends `entry` to the leading list.
void addLeadingFallback(FallbackRegistry* registry, const FallbackFont* entry);
void installDefaultFallbacks(FallbackRegistry* registry);
void destroyFallbackRegistry(FallbackRegistry* registry,
                             void (*release)(FontAllocator* allocator, const FallbackFont* entry));

// An iterator on the first candidate for `character` (locale null: the root).
FallbackIterator* createFallbackIterator(FallbackRegistry* registry, uint32_t script, uint32_t character,
                                         const LocaleEntry* locale, const void* context,
                                         TextEngineError* error);
bool hasNextFallback(const FallbackIterator* iterator);
SfntFont* nextFallbackFace(FallbackIterator* iterator);
void destroyFallbackIterator(FallbackIterator* iterator);

// The registry's candidates as the shaping driver's fallback faces. The n-th face is the
// n-th candidate that gives a face; `error` (set by the owner, usually the buffer's
// cell) receives an iterator's allocation failure. Release once shaping is done.
struct RegistryFallbackFaces {
    FallbackRegistry* registry = nullptr;
    const FallbackStyle* style = nullptr;
    TextEngineError* error = nullptr;
    FallbackIterator* iterator = nullptr;
    int32_t served = 0;
};
FallbackFaces registryFallbackFaces(RegistryFallbackFaces* state);
void releaseRegistryFallbackFaces(RegistryFallbackFaces* state);

}  // namespace coreplayer
