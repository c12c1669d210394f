/*
 * Answers questions about numeric profile, texture format and vertex format codes. Profile and
 * format codes index constant tables directly, so row order must follow the codes in the header.
 * Each lookup checks its code before indexing, and the returned pointers refer to static storage
 * that callers never free.
 */
#include "stage3d/core/Context3DTypes.h"

namespace stage3d {

namespace {

constexpr ProfileInfo kProfiles[kProfileCount] = {
    {"baselineConstrained", " (Baseline Constrained)", 0},
    {"baseline", "", 1},
    {"baselineExtended", " (Baseline Extended)", 1},
    {"standardConstrained", " (Standard Constrained)", 2},
    {"standard", " (Standard)", 3},
    {"standardExtended", " (Standard Extended)", 4},
    {"enhanced", " (Enhanced)", 5},
};

// Indexed by format code; code 0 is no format.
constexpr TextureFormatInfo kFormats[kLastFormat + 1] = {
    {nullptr, 0, 0, false, 0, 0, 0},
    {"bgra", 4, 0, true, 0, 1, 1},
    {"rgbaHalfFloat", 8, 3, true, 0, 1, 2},
    {"rgFloat", 8, 2, true, 5, 1, 3},
    {"rgbaFloat", 16, 2, true, 0, 1, 4},
    {"rFloat", 4, 2, true, 4, 1, 5},
    {"compressed", 8, 0, false, 1, 4, 6},
    {"rgHalfFloat", 4, 2, true, 5, 1, 7},
    {"compressedAlpha", 16, 0, false, 2, 4, 8},
    {"bgrPacked565", 2, 0, true, 0, 1, 9},
    {"bgraPacked4444", 2, 0, true, 0, 1, 10},
    {"bgraSRGB", 4, 2, false, 0, 1, 1},
    {"compressedSRGB", 8, 2, false, 1, 4, 6},
    {"compressedAlphaSRGB", 16, 2, false, 2, 4, 8},
    {"compressedYCoCgAlpha", 16, 2, false, 6, 4, 14},
    {"compressedYCoCgAlphaSRGB", 16, 2, false, 6, 4, 14},
};

}  // namespace

const ProfileInfo* profileInfo(uint32_t profile) {
    return profile < kProfileCount ? &kProfiles[profile] : nullptr;
}

// The fallback equals the baseline level, so an unknown code is treated like baseline.
uint32_t shaderValidationLevelOf(uint32_t profile) {
    return profile < kProfileCount ? kProfiles[profile].shaderValidationLevel : 1;
}

// The check rejects 0 as well, so the nameless first row is never handed out. Code 12 gives 8
// bytes per 4x4 block and base format 6.
const TextureFormatInfo* textureFormatInfo(uint32_t format) {
    return isValidFormat(format) ? &kFormats[format] : nullptr;
}

// Codes 14 and 15 also use 4x4 blocks but are left out of the count.
bool isCountedCompressedFormat(uint32_t format) {
    return format == kFormatCompressed || format == kFormatCompressedAlpha ||
           format == kFormatCompressedSRGB || format == kFormatCompressedAlphaSRGB;
}

uint32_t vertexFormatSize(uint32_t format) {
    // Codes are not sizes: 48 gives 12 bytes, while 65 gives 4.
    switch (VertexFormat(format)) {
        case VertexFormat::Float1:
        case VertexFormat::Bytes4:
            return 4;
        case VertexFormat::Float2:
            return 8;
        case VertexFormat::Float3:
            return 12;
        case VertexFormat::Float4:
            return 16;
        default:
            return 0;
    }
}

}  // namespace stage3d
