#pragma once
// How a trait is written in a block: its kind in the low four bits of the kind byte and
// its attributes in the high four.

#include <cstdint>

namespace Quenvar {

enum TraitKind : uint8_t {
    kSlotTrait = 0,
    kMethodTrait = 1,
    kGetterTrait = 2,
    kSetterTrait = 3,
    kClassTrait = 4,
    kConstTrait = 6,
};

constexpr uint8_t kTraitKindMask = 0x0F;
constexpr uint8_t kTraitAttributeMask = 0xF0;
constexpr uint8_t kFinalAttribute = 0x10;
constexpr uint8_t kOverrideAttribute = 0x20;
constexpr uint8_t kMetadataAttribute = 0x40;

}  // namespace Quenvar
