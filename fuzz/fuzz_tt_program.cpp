// Bytes from outside as TrueType programs: the first byte picks the engine mode (bit 0:
// the anti-aliased mode 7 with x oversampled 8 times) and whether x and y scale apart
// (bit 1); two 16-bit lengths follow, then `fpgm`, `prep` and the rest as a glyph
// program. They run in order over a small glyph (a square and a triangle with their
// phantom points) and a twilight zone, with tables as small as real fonts declare, so
// that every index check and budget is reached.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/layout/fonts/TrueTypeInterpreter.h"

namespace {

using namespace coreplayer;

struct ProgramWorld {
    std::vector<int32_t> stack = std::vector<int32_t>(128), storage = std::vector<int32_t>(32),
                         cvt = std::vector<int32_t>(24);
    std::vector<TtFunctionDef> functions = std::vector<TtFunctionDef>(32);
    std::vector<TtInstructionDef> instructions = std::vector<TtInstructionDef>(8);
    std::vector<FontPoint> current, unhinted, units;
    std::vector<uint8_t> onCurve, touch;
    std::vector<uint16_t> ends = {3, 6};
    std::vector<FontPoint> twilight = std::vector<FontPoint>(6), twilightUnhinted = std::vector<FontPoint>(6),
                           twilightUnits = std::vector<FontPoint>(6);
    std::vector<uint8_t> twilightOn = std::vector<uint8_t>(6), twilightTouch = std::vector<uint8_t>(6);
    uint16_t twilightEnd = 5;

    ProgramWorld() {
        units = {{100, 0}, {100, 700}, {600, 700}, {600, 0}, {700, 0}, {950, 500}, {1200, 0}};
        for (FontPoint p :
             {FontPoint{0, 0}, {1300, 0}, {0, 800}, {0, -200}, {0, 0}, {100, 0}, {0, 800}, {0, 700}})
            units.push_back(p);
        for (FontPoint p : units) unhinted.push_back({p.x * 3 / 4, p.y * 3 / 4});
        current = unhinted;
        onCurve.assign(units.size(), 1);
        touch.assign(units.size(), 0);
        for (size_t i = 0; i < cvt.size(); ++i) cvt[i] = int32_t(i * 13);
    }
    TtZone zone(bool glyph) {
        TtZone z;
        if (glyph) {
            z.current = current.data(), z.unhinted = unhinted.data(), z.fontUnits = units.data();
            z.contourEnds = ends.data(), z.onCurve = onCurve.data(), z.touch = touch.data();
            z.contourCount = int32_t(ends.size()), z.pointCount = uint32_t(current.size());
        } else {
            z.current = twilight.data(), z.unhinted = twilightUnhinted.data(),
            z.fontUnits = twilightUnits.data();
            z.contourEnds = &twilightEnd, z.onCurve = twilightOn.data(), z.touch = twilightTouch.data();
            z.contourCount = 1, z.pointCount = uint32_t(twilight.size());
        }
        return z;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    uint32_t switches = data[0];
    size_t fpgmLength = size_t(data[1]) << 8 | data[2], prepLength = size_t(data[3]) << 8 | data[4];
    data += 5, size -= 5;
    if (fpgmLength > size) fpgmLength = size;
    if (prepLength > size - fpgmLength) prepLength = size - fpgmLength;
    // Each program gets a copy of its own, so that reading past it is a fault.
    std::vector<uint8_t> fpgm(data, data + fpgmLength),
        prep(data + fpgmLength, data + fpgmLength + prepLength),
        glyph(data + fpgmLength + prepLength, data + size);
    ProgramWorld world;
    TtGlobalState g;
    g.stack = world.stack.data(), g.stackSize = uint32_t(world.stack.size());
    g.storage = world.storage.data(), g.storageCount = uint32_t(world.storage.size());
    g.cvt = world.cvt.data(), g.cvtCount = uint32_t(world.cvt.size());
    g.functions = world.functions.data(), g.functionCount = uint32_t(world.functions.size());
    g.instructions = world.instructions.data(), g.instructionCapacity = uint32_t(world.instructions.size());
    g.fpgm = fpgm.data(), g.fpgmLength = uint32_t(fpgm.size());
    g.prep = prep.data(), g.prepLength = uint32_t(prep.size());
    g.pixelsPerEm = 12, g.pointSize = 72;
    int32_t scaleX = 12 << 16, scaleY = (switches & 2) ? 9 << 16 : scaleX;
    g.scaleX = {scaleX, 1024}, g.scaleY = {scaleY, 1024}, g.scaleLarger = {scaleX, 1024};
    g.scalesEqual = scaleX == scaleY;
    g.ratioY = fixDiv16(scaleY, scaleX);
    g.transformFlags = g.scalesEqual ? 0 : 2;
    // Budgets a fuzzer can exhaust quickly; the limits themselves are the same code.
    g.instructionBudget = 200000;
    TtInstanceRecord instance;
    if (switches & 1) instance.mode = 7, instance.oversamplingX = 8;
    TtZone twilight = world.zone(false), zone = world.zone(true);
    g.program = kTtFpgm, g.setUpProgramRunning = true;
    ttRunProgram(twilight, TtZone{}, fpgm.data(), 0, uint32_t(fpgm.size()), g, instance);
    g.program = kTtPrep;
    ttRunProgram(twilight, TtZone{}, prep.data(), 0, uint32_t(prep.size()), g, instance);
    g.setUpProgramRunning = false;
    if (!(g.current.instructionControl & 2)) g.defaults = g.current;
    for (int run = 0; run < 2; ++run) {
        g.current = g.defaults;
        g.program = kTtGlyphProgram;
        ttRunProgram(twilight, zone, glyph.data(), 0, uint32_t(glyph.size()), g, instance);
    }
    return 0;
}
