#pragma once
// The set-up half of the TrueType engine that does not run font programs: the engine
// mode and oversampling chosen from the render kind, the checks of the face's units per
// em and maxp limits at open, the sizes of the per-font memory and per-glyph workspace
// those limits imply (the workspace may not exceed 512,000 bytes, so a font cannot make
// one glyph load ask for more), and the pixels per em and scan-control word of a
// transform.

#include <cstdint>

#include "text/layout/fonts/TrueTypeGlyphLoader.h"

namespace coreplayer {

enum TtSetUpCode : int32_t {
    kTtSetUpOpenFailed = -1,
    kTtSetUpNoMemory = -4,
    kTtSetUpTransform = -10,
    kTtSetUpNewTransformation = -12,
    kTtSetUpBadMode = -13,
};

struct TtEngineMode {
    uint32_t mode = 0;  // 0 monochrome, 7 anti-aliased
    uint32_t oversamplingX = 1;
    uint32_t oversamplingY = 1;
};
// The mode of render kind 0, 1 or 2; false (−13) for anything else.
bool ttChooseEngineMode(uint32_t renderKind, TtEngineMode& out);

struct TtEngineKey {
    uint32_t locaLength = 0, maxpLength = 0, cvtLength = 0, prepLength = 0, glyfLength = 0, fpgmLength = 0,
             hdmxLength = 0;
    uint32_t unitsPerEm = 0;
    uint32_t indexToLocFormat = 0;
    bool integerPpem = false;
    MaxProfile maxp{};
    uint32_t fontMemorySize = 0;
    uint32_t workspaceSize = 0;
};
// Opens the key over the font: 0, 5134 (unitsPerEm outside 16 to 16384), 5128 or 5129
// (maxp unreadable or short) or 5120 (limits or workspace too large).
int32_t ttOpenEngineKey(const SfntFont* font, TtEngineKey& key);

// The low byte is the pixels per em (at most 255); 0x2000 when the matrix is not a
// positive axis-aligned scale, 0x400 when it rotates, 0x1000 whenever it is not a
// uniform positive scale.
uint32_t ttScanControlWord(int32_t a, int32_t b, int32_t c, int32_t d);

}  // namespace coreplayer
