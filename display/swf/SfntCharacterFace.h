#pragma once
// The font engine's view of a DefineFont4 character: a copy of the character's font bytes
// (the movie's buffer may move while it grows), the sfnt container and face opened over
// them, the instance that scales and hints its glyphs, and the outline last loaded. It is
// made on first use by `SCharacter::sfntFont` and goes with the character. The face's
// client data is the character. Users hold the glyph lock while they load outlines.

#include <cstdint>
#include <vector>

#include "text/layout/fonts/OutlineSink.h"

namespace Zunder {
struct MATRIX;
}

namespace coreplayer {

class FontInstance;
struct SfntContainer;
struct SfntFont;

// The glyph's outline from a hinting instance at the display transform (em units to
// pixels, y downwards) into `out`, whose previous words the caller has released. False,
// with `out` released, when nothing loads.
bool loadFaceOutline(FontInstance& instance, uint32_t glyph, const Zunder::MATRIX& transform, Outline& out);
// A hinting instance of the face with the outline format `loadFaceOutline` reads; null
// when none can be made.
FontInstance* createOutlineInstance(SfntFont* font);

struct SfntCharacterFace {
    SfntCharacterFace() = default;
    ~SfntCharacterFace();
    SfntCharacterFace(const SfntCharacterFace&) = delete;
    SfntCharacterFace& operator=(const SfntCharacterFace&) = delete;

    // False when the bytes do not open as a font with an instance.
    bool open(const uint8_t* data, uint64_t length, void* character);
    void releaseOutline();

    std::vector<uint8_t> bytes;
    SfntContainer* container = nullptr;
    SfntFont* font = nullptr;
    FontInstance* instance = nullptr;
    Outline outline;
};

}  // namespace coreplayer
