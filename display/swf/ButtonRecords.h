#pragma once
// The state pictures of a button character: its records, read one after the other up to
// the flags byte 0 that ends them. A record names the states it shows in (up, over, down,
// hit test), its character, its depth below the button and its placement fields.
//
// The records are read whole or not at all: data that ends before the closing 0 byte
// (a cut record), or a filter list that cannot be read, makes the reading fail, and a
// button whose records fail shows no picture.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "display/list/PlaceInfo.h"
#include "render/soft/filters/FilterList.h"

namespace coreplayer {

struct SCharacter;

struct ButtonRecord {
    enum StateBit : uint8_t { kUp = 0x01, kOver = 0x02, kDown = 0x04, kHitTest = 0x08 };
    static constexpr uint8_t kStateBits = 0x0F;
    static constexpr uint8_t kHasFilterList = 0x10;
    static constexpr uint8_t kHasBlendMode = 0x20;

    uint8_t flags = 0;
    uint16_t characterId = 0;
    uint16_t depth = 0;
    Zunder::MATRIX matrix;
    Zunder::ColorTransform colorTransform;
    uint8_t blendMode = 1;
    std::unique_ptr<render::FilterList> filters;

    bool showsIn(uint8_t stateMask) const { return stateMask && (flags & stateMask); }
};

// Reads the records of `button` (DefineButton or DefineButton2) into `out`; false, with
// `out` empty, when they are malformed.
bool readButtonRecords(const SCharacter& button, std::vector<ButtonRecord>& out);

// The placement of `record`'s `character` under a button at `buttonDepth`: its matrix,
// colour transform, filters (borrowed from the record) and blend mode, unnamed.
PlaceInfo recordPlacement(const ButtonRecord& record, SCharacter* character, int32_t buttonDepth,
                          int32_t swfVersion);

// Where the bytes after the records' closing 0 byte start in the button's data, the
// action block of a first-form button; -1 when the records are malformed.
int32_t buttonActionsStart(const SCharacter& button);

}  // namespace coreplayer
