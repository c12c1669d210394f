#pragma once
// The text layout library's error cell and memory record: the font library's own
// (`FontStatus.h`, `FontAllocator.h`), which the layout library shares. A `TextEngineError` is a
// caller-owned 32-bit cell holding site << 16 | module << 8 | kind, zero meaning no
// error, and `setFirstError` stores a code only while the cell still holds 0, so the
// first failure of a sequence of calls wins. Nothing in the library throws; the glue
// that drives it turns a non-zero cell into a script error by its kind alone.

#include <cstddef>
#include <cstdint>

#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/FontStatus.h"

namespace coreplayer {

using TextEngineError = FontStatus;

enum TextEngineErrorKind : uint32_t {
    kTextEngineNoMemory = 0x01,
    // A reader callback of the caller failed, or an element reached the render-list
    // encoder still unmapped.
    kTextEngineBadInput = 0x03,
    kTextEngineUnsupportedOutline = 0x07,
    kTextEngineNoDeviceFont = 0x10,
};

enum TextEngineModule : uint32_t {
    kTextModuleDeviceFontCache = 0x1C,
    kTextModuleGlyphBuffer = 0x1D,
    kTextModuleRenderList = 0x22,
    kTextModuleFallbackRegistry = 0x36,
    kTextModuleSpaceJustifier = 0x37,
    kTextModuleEastAsianJustifier = 0x38,
    kTextModuleDeviceFontSource = 0x3C,
    kTextModuleNameScratch = 0x3D,
    kTextModuleLineFitting = 0x46,
};

}  // namespace coreplayer
