#pragma once
// What a place record asks of the display list: the character, the depth and the
// optional fields its flags bring. Fields a record does not carry keep the values below.

#include <cstdint>
#include <string>

#include "base/containers/SharedDataPosition.h"
#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "vm/core/Atom.h"

namespace render {
class FilterList;
}

namespace coreplayer {

struct SCharacter;

struct PlaceInfo {
    enum Flags : uint32_t {
        kMove = 0x0001,
        kHasCharacter = 0x0002,
        kHasMatrix = 0x0004,
        kHasColorTransform = 0x0008,
        kHasRatio = 0x0010,
        kHasName = 0x0020,
        kHasClipDepth = 0x0040,
        kHasClipActions = 0x0080,
        kHasFilterList = 0x0100,
        kHasBlendMode = 0x0200,
        kHasCacheAsBitmap = 0x0400,
        kHasClassName = 0x0800,
        kHasImage = 0x1000,
        kHasVisible = 0x2000,
        kHasOpaqueBackground = 0x4000,
        kOwnMovie = 0x10000,
        kObjectBit10 = 0x20000,
    };

    uint32_t flags = 0;
    SCharacter* character = nullptr;
    int32_t depth = 0;
    Zunder::MATRIX matrix;
    Zunder::ColorTransform colorTransform;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    std::string name;  // used when kHasName is set
    // The record's filters (kHasFilterList), owned by the tag handler and freed after
    // the placement; null without a list.
    render::FilterList* filters = nullptr;
    uint8_t scriptControlled = 0;
    uint8_t objectBit7 = 0;
    uint8_t blendMode = 1;
    uint8_t cacheAsBitmap = 0;
    uint8_t visible = 1;
    uint32_t opaqueBackground = 0;
    // The class a SWF 9 or later record names for its object (kHasClassName).
    std::string className;
    // The metadata bytes of a fourth-form record, still encoded: their place in the
    // movie's buffer, -1 when the record has none.
    int32_t metadataPos = -1;
    int32_t metadataLength = 0;
    // Those bytes as the VM decoded them; undefined when there are none or they did not
    // decode. Held only while the record is applied, from the native stack.
    Quenvar::Atom metadata = Quenvar::kUndefinedAtom;
    int32_t swfVersion = 0;
    // The clip actions of a legacy record, from the all-events field to the end of the
    // tag, at their place in the movie's buffer: `data` names no bytes when the record
    // has none.
    struct ClipActionBytes {
        Zunder::SharedDataPosition data;
        uint32_t length = 0;
        int32_t filePosition = 0;
        int32_t swfVersion = 0;
    } clipActions;
};

}  // namespace coreplayer
