#pragma once
// The per-instance state of TrueType hinting: the interpreter's global state sized from
// the face's maxp limits, copies of `fpgm` and `prep`, the font-unit cvt, the twilight
// zone, and the state `prep` leaves behind for one scale.
//
// `fpgm` runs once per open; its failure switches hinting off for the instance. A new
// scale marks the saved `prep` state stale; the first glyph after it runs `prep` (from
// the defaults, a freshly scaled cvt, cleared storage and twilight points) and saves
// storage, cvt, graphics state and twilight coordinates; every later glyph starts from a
// copy of that, so what one glyph program writes never reaches the next glyph. A `prep`
// failure, or INSTCTRL bit 0, switches grid-fitting off (result flag 0x400), which stays
// set for the instance.

#include <cstdint>

#include "text/layout/fonts/TrueTypeInterpreter.h"

namespace coreplayer {

struct TtHintingEngine {
    FontAllocator* memory = nullptr;
    TtGlobalState global;
    TtInstanceRecord instance;
    MaxProfile maxp{};
    uint32_t unitsPerEm = 0;
    void* block = nullptr;  // every array below lives in this one block
    uint8_t* programs = nullptr;
    int16_t* cvtFontUnits = nullptr;
    uint32_t twilightCount = 0;
    FontPoint *twilightCurrent = nullptr, *twilightUnhinted = nullptr, *twilightFontUnits = nullptr;
    uint8_t *twilightOnCurve = nullptr, *twilightTouch = nullptr;
    uint16_t twilightEnd[1] = {};
    int32_t *savedStorage = nullptr, *savedCvt = nullptr;
    FontPoint *savedTwilightCurrent = nullptr, *savedTwilightUnhinted = nullptr;
    TtGraphicsState savedState;
    TtGraphicsState partDefaults;
    bool hintingPossible = false;
    bool prepStale = true;
    bool fpgmPending = true;

    TtZone twilightZone();
};

// Sizes and fills the engine for `font` (reading cvt, fpgm and prep); false when memory
// or the tables fail, in which case the instance renders unhinted.
bool ttHintingOpen(TtHintingEngine& engine, FontAllocator* memory, const SfntFont* font,
                   const MaxProfile& maxp, uint32_t mode, uint32_t oversamplingX, uint32_t oversamplingY);
void ttHintingClose(TtHintingEngine& engine);

// Takes the 16.16 pixels per em of both axes (and whether the transform rotates) and
// runs `fpgm` on the first call after open; marks the `prep` state stale.
void ttHintingSetScale(TtHintingEngine& engine, int32_t scaleX, int32_t scaleY, bool rotated);

// Before each hinted glyph: runs `prep` when stale or restores its saved state; false
// when grid-fitting is off for the instance.
bool ttHintingPrepareGlyph(TtHintingEngine& engine);

// Runs one glyph program over `glyph` (its phantom points included): the graphics
// state from the defaults, storage location 8 cleared in mode 7.
int32_t ttHintingRunGlyph(TtHintingEngine& engine, const TtZone& glyph, const uint8_t* code, uint32_t length);

}  // namespace coreplayer
