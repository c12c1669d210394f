/*
 * Sets up grid-fitting for one font instance and runs the font's own programs in the order they
 * depend on each other. ttHintingOpen places tables and work arrays in one allocated block,
 * ttHintingSetScale derives the scale values and triggers `fpgm` once, ttHintingPrepareGlyph
 * brings cvt, storage and twilight points to the state `prep` left, and ttHintingRunGlyph executes
 * a glyph program. They are called in that order, since each relies on what the one before left in
 * the engine. A failed set-up program clears hintingPossible, after which preparing a glyph
 * answers false.
 */
#include "text/layout/fonts/TrueTypeHintingEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace coreplayer {

namespace {

constexpr int32_t kCompensationParameter = 92682;  // √2 in 16.16

uint64_t alignedSize(uint64_t size) {
    // Rounds up to a multiple of 8: 13 becomes 20 & ~7 = 16. Arrays of different element types can
    // then follow one another in the block and stay aligned.
    return (size + 7) & ~uint64_t{7};
}

// Carves aligned arrays out of one block.
struct BlockCarver {
    // While this is null, take() returns null pointers and merely adds up sizes, so the same
    // layout routine can measure the block and later carve it.
    uint8_t* base = nullptr;
    uint64_t used = 0;
    template <typename T>
    T* take(uint64_t count) {
        T* at = base ? reinterpret_cast<T*>(base + used) : nullptr;
        used += alignedSize(count * sizeof(T));
        return at;
    }
};

uint32_t readTable(const SfntFont* font, FontTableSlot slot, uint8_t* out, uint32_t length) {
    FontStream* stream = font->stream(slot);
    if (!stream || !out) return 0;
    FontStatus local = 0;
    StreamReader in{stream, &local};
    for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(in.u8(i));
    // The result is the full length or 0. A read error halfway discards the count, and
    // ttHintingOpen notices it by comparing with the expected length; a missing table has an
    // expected length of 0 and passes.
    return local ? 0 : length;
}

uint32_t tableBytes(const SfntFont* font, FontTableSlot slot) {
    FontStream* stream = font->stream(slot);
    return stream ? stream->length(stream) : 0;
}

// The scaler of `scale` pixels per em (16.16).
TtScaler scalerFor(int32_t scale, uint32_t unitsPerEm) {
    return {scale, unitsPerEm};
}

}  // namespace

// Runs `fpgm` or `prep` over the twilight zone; a failure switches hinting off for the
// instance (result flag 0x400).
static bool runSetUpProgram(TtHintingEngine& engine, uint8_t kind, const uint8_t* code, uint32_t length) {
    TtGlobalState& g = engine.global;
    g.program = kind;
    // opINSTCTRL ignores its operands unless this flag is set, so it is raised for the run and
    // lowered again before a glyph program can start.
    g.setUpProgramRunning = true;
    TtZone twilight = engine.twilightZone();
    int32_t error = ttRunProgram(twilight, TtZone{}, code, 0, length, g, engine.instance);
    g.setUpProgramRunning = false;
    if (!error) return true;
    engine.instance.resultFlags |= kTtGridFitOff;
    engine.hintingPossible = false;
    return false;
}

TtZone TtHintingEngine::twilightZone() {
    TtZone zone;
    zone.current = twilightCurrent;
    zone.unhinted = twilightUnhinted;
    zone.fontUnits = twilightFontUnits;
    zone.onCurve = twilightOnCurve;
    zone.touch = twilightTouch;
    zone.contourEnds = twilightEnd;
    // With no twilight points the zone has no contour either; otherwise the 0 stored in
    // twilightEnd would name a point that does not exist.
    zone.contourCount = twilightCount ? 1 : 0;
    zone.pointCount = twilightCount;
    return zone;
}

bool ttHintingOpen(TtHintingEngine& engine, FontAllocator* memory, const SfntFont* font,
                   const MaxProfile& maxp, uint32_t mode, uint32_t oversamplingX, uint32_t oversamplingY) {
    // Frees the block of an earlier open, so an engine can be opened again for another font
    // without leaking.
    ttHintingClose(engine);
    engine.memory = memory;
    engine.maxp = maxp;
    engine.unitsPerEm = font->unitsPerEm ? font->unitsPerEm : 1;
    engine.instance = {mode, oversamplingX, oversamplingY, 0};
    uint32_t fpgmLength = tableBytes(font, FontTableSlot::Fpgm);
    uint32_t prepLength = tableBytes(font, FontTableSlot::Prep);
    uint32_t cvtCount = tableBytes(font, FontTableSlot::Cvt) / 2;
    uint32_t stackSize = std::max<uint32_t>(maxp.maxStackElements, 1);
    uint32_t twilight = maxp.maxTwilightPoints;
    // Both layouts are measured first with a null base, then carved out of one block.
    auto layout = [&](BlockCarver& c) {
        // Both programs share one byte array, with `prep` starting right behind the last byte of
        // `fpgm`.
        engine.programs = c.take<uint8_t>(uint64_t{fpgmLength} + prepLength);
        engine.cvtFontUnits = c.take<int16_t>(cvtCount);
        engine.global.cvt = c.take<int32_t>(cvtCount);
        engine.savedCvt = c.take<int32_t>(cvtCount);
        engine.global.storage = c.take<int32_t>(maxp.maxStorage);
        engine.savedStorage = c.take<int32_t>(maxp.maxStorage);
        engine.global.stack = c.take<int32_t>(stackSize);
        engine.global.functions = c.take<TtFunctionDef>(maxp.maxFunctionDefs);
        engine.global.instructions = c.take<TtInstructionDef>(maxp.maxInstructionDefs);
        engine.twilightCurrent = c.take<FontPoint>(twilight);
        engine.twilightUnhinted = c.take<FontPoint>(twilight);
        engine.twilightFontUnits = c.take<FontPoint>(twilight);
        engine.savedTwilightCurrent = c.take<FontPoint>(twilight);
        engine.savedTwilightUnhinted = c.take<FontPoint>(twilight);
        engine.twilightOnCurve = c.take<uint8_t>(twilight);
        engine.twilightTouch = c.take<uint8_t>(twilight);
    };
    BlockCarver measure;
    layout(measure);
    // The sizes are summed in 64 bits, so large table lengths cannot wrap before this bound is
    // tested.
    if (measure.used > UINT32_MAX) return false;
    engine.block = memory->alloc(memory, static_cast<size_t>(std::max<uint64_t>(measure.used, 8)));
    if (!engine.block) return false;
    std::memset(engine.block, 0, static_cast<size_t>(measure.used));
    BlockCarver carve{static_cast<uint8_t*>(engine.block), 0};
    layout(carve);

    TtGlobalState& g = engine.global;
    g.stackSize = stackSize;
    g.storageCount = maxp.maxStorage;
    g.cvtCount = cvtCount;
    g.functionCount = maxp.maxFunctionDefs;
    g.instructionCapacity = maxp.maxInstructionDefs;
    g.fpgm = engine.programs;
    g.fpgmLength = readTable(font, FontTableSlot::Fpgm, engine.programs, fpgmLength);
    g.prep = engine.programs + fpgmLength;
    g.prepLength = readTable(font, FontTableSlot::Prep, engine.programs + fpgmLength, prepLength);
    if (g.fpgmLength != fpgmLength || g.prepLength != prepLength) {
        ttHintingClose(engine);
        return false;
    }
    if (FontStream* cvt = font->stream(FontTableSlot::Cvt)) {
        FontStatus local = 0;
        StreamReader in{cvt, &local};
        for (uint32_t i = 0; i < cvtCount; ++i) engine.cvtFontUnits[i] = static_cast<int16_t>(in.s16(2 * i));
        if (local) {
            ttHintingClose(engine);
            return false;
        }
    }
    for (uint32_t i = 0; i < g.functionCount; ++i) g.functions[i] = TtFunctionDef{};
    g.instructionCount = 0;
    engine.twilightCount = twilight;
    engine.twilightEnd[0] = static_cast<uint16_t>(twilight ? twilight - 1 : 0);
    g.compensation[0] = 0;
    // 93194 − 92682 is 512, and 512 >> 10 is 0, so the four compensation entries are zero.
    // ttRunProgram turns its fast path on when entry 1 is zero, so other constants here would also
    // change the code MIRP takes.
    g.compensation[1] = g.compensation[2] = (93194 - kCompensationParameter) >> 10;
    g.compensation[3] = 0;
    g.pointSize = 72;
    engine.hintingPossible = true;
    engine.prepStale = true;
    engine.fpgmPending = true;
    return true;
}

void ttHintingClose(TtHintingEngine& engine) {
    if (engine.block) engine.memory->free(engine.memory, engine.block);
    // The allocator is read out before the reset and put back after it; the remaining fields
    // return to their defaults. On an engine without a block nothing is freed, so a second call
    // does no harm.
    FontAllocator* memory = engine.memory;
    engine = TtHintingEngine{};
    engine.memory = memory;
}

void ttHintingSetScale(TtHintingEngine& engine, int32_t scaleX, int32_t scaleY, bool rotated) {
    if (!engine.block) return;
    TtGlobalState& g = engine.global;
    int32_t larger = std::max(scaleX, scaleY);
    g.scaleX = scalerFor(scaleX, engine.unitsPerEm);
    g.scaleY = scalerFor(scaleY, engine.unitsPerEm);
    g.scaleLarger = scalerFor(larger, engine.unitsPerEm);
    g.scalesEqual = scaleX == scaleY;
    // The larger axis gets ratio 1.0 and the other its fraction: 12 and 24 pixels per em give
    // ratioX 0.5 and ratioY 1.0. A larger scale of 0 would be a zero divisor, so both ratios are
    // then 1.0.
    g.ratioX = larger ? fixDiv16(scaleX, larger) : kFixedOne;
    g.ratioY = larger ? fixDiv16(scaleY, larger) : kFixedOne;
    g.pixelsPerEm = static_cast<uint16_t>(std::clamp((larger + 0x8000) >> 16, 0, 0xFFFF));
    g.transformFlags = static_cast<uint8_t>((rotated ? 1 : 0) | (g.scalesEqual ? 0 : 2));
    engine.prepStale = true;
    if (!engine.fpgmPending || !engine.hintingPossible) return;
    // Cleared before the run, so a font program that fails is not tried again at the next scale.
    engine.fpgmPending = false;
    // The font program: definitions only.
    for (uint32_t i = 0; i < g.functionCount; ++i) g.functions[i] = TtFunctionDef{};
    g.instructionCount = 0;
    g.current = g.defaults = TtGraphicsState{};
    runSetUpProgram(engine, kTtFpgm, g.fpgm, g.fpgmLength);
}

bool ttHintingPrepareGlyph(TtHintingEngine& engine) {
    if (!engine.block || !engine.hintingPossible) return false;
    TtGlobalState& g = engine.global;
    uint32_t twilight = engine.twilightCount;
    if (engine.prepStale) {
        g.defaults = TtGraphicsState{};
        // Entries are scaled by the larger axis. When the scales differ, the interpreter's
        // cvtScale() brings them down for the direction being measured.
        for (uint32_t i = 0; i < g.cvtCount; ++i) g.cvt[i] = g.scaleLarger.scale(engine.cvtFontUnits[i]);
        std::fill(engine.twilightCurrent, engine.twilightCurrent + twilight, FontPoint{});
        std::fill(engine.twilightUnhinted, engine.twilightUnhinted + twilight, FontPoint{});
        std::fill(engine.twilightFontUnits, engine.twilightFontUnits + twilight, FontPoint{});
        std::memset(engine.twilightTouch, 0, twilight);
        std::memset(engine.twilightOnCurve, 0, twilight);
        std::memset(g.storage, 0, sizeof(int32_t) * g.storageCount);
        g.current = g.defaults;
        if (!runSetUpProgram(engine, kTtPrep, g.prep, g.prepLength)) return false;
        // INSTCTRL bit 1 makes the glyphs start from the built-in graphics state instead of the
        // one `prep` left. What `prep` wrote to storage and the cvt is saved in either case.
        if (!(g.current.instructionControl & 2)) g.defaults = g.current;
        engine.savedState = g.defaults;
        std::memcpy(engine.savedStorage, g.storage, sizeof(int32_t) * g.storageCount);
        std::memcpy(engine.savedCvt, g.cvt, sizeof(int32_t) * g.cvtCount);
        std::memcpy(engine.savedTwilightCurrent, engine.twilightCurrent, sizeof(FontPoint) * twilight);
        std::memcpy(engine.savedTwilightUnhinted, engine.twilightUnhinted, sizeof(FontPoint) * twilight);
        engine.prepStale = false;
        // INSTCTRL bit 0 keeps its meaning for the glyphs even when the state above is
        // not kept as the default.
        if (g.current.instructionControl & 1) engine.instance.resultFlags |= kTtGridFitOff;
    } else {
        g.defaults = engine.savedState;
        std::memcpy(g.storage, engine.savedStorage, sizeof(int32_t) * g.storageCount);
        std::memcpy(g.cvt, engine.savedCvt, sizeof(int32_t) * g.cvtCount);
        std::memcpy(engine.twilightCurrent, engine.savedTwilightCurrent, sizeof(FontPoint) * twilight);
        std::memcpy(engine.twilightUnhinted, engine.savedTwilightUnhinted, sizeof(FontPoint) * twilight);
        std::memset(engine.twilightTouch, 0, twilight);
    }
    return !(engine.instance.resultFlags & kTtGridFitOff);
}

int32_t ttHintingRunGlyph(TtHintingEngine& engine, const TtZone& glyph, const uint8_t* code,
                          uint32_t length) {
    TtGlobalState& g = engine.global;
    // Restarting from the defaults drops the graphics state of the previous run. Storage and cvt
    // are not reset here, so several runs after one ttHintingPrepareGlyph see each other's writes.
    g.current = g.defaults;
    g.program = kTtGlyphProgram;
    // With bit 0 set the program is skipped and the call still counts as a success.
    if (g.current.instructionControl & 1) return 0;
    if (engine.instance.mode == 7 && g.storageCount >= 9) g.storage[8] = 0;
    TtZone twilight = engine.twilightZone();
    return ttRunProgram(twilight, glyph, code, 0, length, g, engine.instance);
}

}  // namespace coreplayer
