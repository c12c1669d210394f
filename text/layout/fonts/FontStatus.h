#pragma once
// The font library's error convention. A `FontStatus` is one cell owned by the caller
// and handed by pointer to nearly every operation: 0 means success, and `setFirstError`
// stores a code only while the cell still holds 0, so the first failure of a sequence of
// calls wins and a later success never clears it. Operations that see a non-zero cell
// return a neutral result (0, null or "not found") and nothing throws: font bytes are
// outside input and a bad font ends as a code, never as an exception.
//
// A code is site << 16 | module << 8 | kind. The site tells the raising places apart,
// the module names the component and the kind the class of failure.

#include <cstdint>

namespace coreplayer {

using FontStatus = uint32_t;

enum FontErrorKind : uint32_t {
    kFontNoMemory = 0x01,
    kFontBadIndex = 0x02,
    kFontBadArgument = 0x03,
    kFontUnsupported = 0x04,
    kFontMissingTable = 0x05,
    kFontReadOutside = 0x06,
    kFontMalformed = 0x07,
    kFontNoBuffer = 0x0E,
    kFontLimit = 0x0F,
    kFontOutOfRange = 0x11,
};

enum FontModule : uint32_t {
    kModuleStream = 0x02,
    kModuleBase = 0x04,
    kModuleCmap = 0x05,
    kModuleFont = 0x06,
    kModuleContainer = 0x0A,
    kModuleLoca = 0x0F,
    kModuleHead = 0x10,
    kModuleHhea = 0x11,
    kModuleMetrics = 0x12,
    kModuleKern = 0x13,
    kModuleVorg = 0x1A,
    kModuleCffInterpreter = 0x2C,
    kModuleCffParser = 0x2D,
    kModuleRenderer = 0x2E,
    kModuleRasterizer = 0x2F,
    kModuleInstance = 0x31,
    kModuleCharstringReader = 0x32,
    kModuleOperandStack = 0x33,
    kModuleTrueType = 0x34,
    kModuleName = 0x4D,
};

constexpr uint32_t fontErrorCode(uint32_t site, uint32_t module, uint32_t kind) {
    return site << 16 | module << 8 | kind;
}
constexpr uint32_t fontErrorKind(uint32_t code) {
    return code & 0xFF;
}
constexpr uint32_t fontErrorModule(uint32_t code) {
    return (code >> 8) & 0xFF;
}

// Stores `code` when the cell exists and still holds 0; returns the cell.
inline FontStatus* setFirstError(FontStatus* status, uint32_t code) {
    if (status && *status == 0) *status = code;
    return status;
}
inline bool failed(const FontStatus* status) {
    return status && *status != 0;
}

}  // namespace coreplayer
