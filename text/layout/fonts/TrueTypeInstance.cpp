/*
 * Decides, before a font program runs, how an instance will be rendered and whether its limits are
 * acceptable. ttChooseEngineMode maps a render kind to mode and oversampling. ttOpenEngineKey
 * collects table lengths, checks the em size before the maxp limits and then derives the two
 * memory sizes, which stay 0 in the key when it returns an error. ttScanControlWord is independent
 * of both and works from the transform alone.
 */
#include "text/layout/fonts/TrueTypeInstance.h"

#include <algorithm>
#include <cstdlib>

namespace coreplayer {

namespace {

constexpr uint64_t kMostWorkspace = 512000;
constexpr uint32_t kGlyphElementBytes = 224;
constexpr uint32_t kGlobalStateBytes = 432;

uint64_t aligned(uint64_t size) {
    return (size + 7) & ~uint64_t{7};
}

uint32_t tableLength(const SfntFont* font, uint32_t tag) {
    FontStatus local = 0;
    uint32_t length = font->source->tableLength(&local, font->source, font->faceIndex, tag);
    return local ? 0 : length;
}

}  // namespace

bool ttChooseEngineMode(uint32_t renderKind, TtEngineMode& out) {
    struct Row {
        uint32_t mode, samples, xDivisor, yDivisor;
    };
    // Indexed by render kind. Kind 1 divides 8 samples into x = 8 and y = 8 / 4 = 2; the smaller
    // axis is then set to 1, which leaves 8 × 1. Kind 2 gives 6 × 1 in the same way.
    static constexpr Row kRows[] = {{0, 1, 1, 1}, {7, 8, 1, 4}, {7, 6, 1, 3}};
    if (renderKind > 2) return false;
    const Row& row = kRows[renderKind];
    uint32_t x = row.samples / row.xDivisor, y = row.samples / row.yDivisor;
    if (x >= y)
        y = 1;
    else
        x = 1;
    out = {row.mode, x, y};
    return true;
}

int32_t ttOpenEngineKey(const SfntFont* font, TtEngineKey& key) {
    key = TtEngineKey{};
    key.locaLength = tableLength(font, fontTag('l', 'o', 'c', 'a'));
    key.maxpLength = tableLength(font, fontTag('m', 'a', 'x', 'p'));
    key.cvtLength = tableLength(font, fontTag('c', 'v', 't', ' '));
    key.prepLength = tableLength(font, fontTag('p', 'r', 'e', 'p'));
    key.glyfLength = tableLength(font, fontTag('g', 'l', 'y', 'f'));
    key.fpgmLength = tableLength(font, fontTag('f', 'p', 'g', 'm'));
    key.hdmxLength = tableLength(font, fontTag('h', 'd', 'm', 'x'));
    key.unitsPerEm = unitsPerEm(font);
    if (key.unitsPerEm < 16 || key.unitsPerEm > 16384) return kTtBadUnitsPerEm;
    key.indexToLocFormat = indexToLocFormat(font);
    key.integerPpem = forcesIntegerPpem(font);
    uint32_t length = 0, version = 0;
    if (int32_t code = ttReadMaxProfile(font, key.maxp, length, version)) return code;
    const MaxProfile& m = key.maxp;
    // The 8 makes room for phantom points, so 65527 is the highest point count accepted. Contour
    // limits of 32768 and more turn negative as int16_t and are refused.
    if (m.maxPoints + 8u > 65535 || m.maxCompositePoints + 8u > 65535 || int16_t(m.maxContours) < 0 ||
        int16_t(m.maxCompositeContours) < 0)
        return kTtBadBox;
    uint64_t points = uint64_t{std::max(m.maxPoints, m.maxCompositePoints)} + 8;
    uint64_t contours = uint64_t{std::max(m.maxContours, m.maxCompositeContours)} + 1;
    // Floors apply to both terms: a font that declares 0 components and depth 0 still gets 3 + 2 =
    // 5 elements.
    uint64_t elements = uint64_t{std::max<uint32_t>(m.maxComponentElements, 3)} +
                        std::max<uint32_t>(m.maxComponentDepth + 1u, 2);
    // The glyph zone keeps per point two coordinate pairs (current and unhinted, 16
    // bytes), the original font units (8) and a flag byte; per contour its end point.
    uint64_t workspace = aligned(points * 25) + aligned(contours * 2) +
                         aligned(elements * kGlyphElementBytes) +
                         aligned(std::max<uint64_t>(uint64_t{m.maxStackElements} * 4, 4));
    // At 25 bytes per point, 20,480 points would fill the 512,000 bytes by themselves.
    if (workspace + 4 > kMostWorkspace) return kTtBadBox;
    uint64_t cvtEntries = key.cvtLength / 2;
    uint64_t fontMemory = aligned(uint64_t{m.maxStorage} * 4) + aligned(uint64_t{m.maxFunctionDefs} * 8) +
                          aligned(uint64_t{m.maxInstructionDefs} * 8) + aligned(cvtEntries * 4) +
                          aligned(kGlobalStateBytes) + aligned(key.fpgmLength) + aligned(key.prepLength) +
                          aligned(uint64_t{m.maxTwilightPoints} * 25);
    key.fontMemorySize = static_cast<uint32_t>(std::max<uint64_t>(fontMemory, 1024));
    key.workspaceSize = static_cast<uint32_t>(workspace);
    return kTtOk;
}

uint32_t ttScanControlWord(int32_t a, int32_t b, int32_t c, int32_t d) {
    int64_t yScale = std::max(std::llabs(c), std::llabs(d));
    uint32_t word = static_cast<uint32_t>(std::min<int64_t>((yScale + 0x8000) >> 16, 255));
    bool uniform = b == 0 && c == 0 && a == d && a > 0;
    if (!uniform) {
        bool positiveAxisAligned = b == 0 && c == 0 && a > 0 && d > 0;
        if (!positiveAxisAligned) word |= 0x2000;
        // A quarter turn has a = 0 and does not get this bit: with b = 12.0, c = −12.0 and d = 0
        // the word is 0x300C.
        if (a != 0 && b != 0) word |= 0x400;
        word |= 0x1000;
    }
    return word;
}

}  // namespace coreplayer
