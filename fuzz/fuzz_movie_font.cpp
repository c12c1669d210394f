// Bytes from outside as the body of a font tag in a movie, after its character id. The
// first byte's bits 0-1 pick the tag (the first, second, third or fourth form of font)
// and bit 2 the movie's container (plain or zlib). The movie places a text field that
// names the font with outlines and static text of three of its glyphs, and plays its
// frames: the font's glyphs, advances and layout are read as text lays out with them.
#include <cstddef>
#include <cstdint>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "tests/player/MovieBytes.h"

namespace {

using namespace coreplayer;
using namespace movietest;

constexpr uint16_t kFontTags[] = {10, 48, 75, 91};

Bytes place(uint16_t id, uint16_t depth) {
    return tag(26, concat({bytes({0x06}), u16(depth), u16(id), bytes({0})}));
}

Bytes movieWithFont(uint16_t fontTag, const uint8_t* data, size_t size, Container container) {
    Bytes font = u16(1);
    font.insert(font.end(), data, data + size);
    // A text field with text, the font at 12 px, word wrap and outlines.
    const Bytes field = tag(37, concat({u16(2), rect16(4000, 2000), bytes({0xC1, 0x01}), u16(1), u16(240),
                                        str(""), str("Ag fi\u00e9 0")}));
    // Static text of glyphs 0, 1 and 2 at 8-bit indices and advances.
    const Bytes text =
        tag(11, concat({u16(3), rect16(4000, 2000), identityMatrix(), bytes({8, 8}), bytes({0x8C}), u16(1),
                        bytes({0, 0, 0}), u16(240), bytes({3, 0, 100, 1, 100, 2, 100}), bytes({0})}));
    return movieFile(
        concat({tag(fontTag, font, true), field, text, place(2, 1), place(3, 2), tag(1), tag(1), tag(0)}),
        MovieOptions{.container = container, .frameCount = 2});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    const Bytes file = movieWithFont(kFontTags[switches & 3], data + 1, size - 1,
                                     switches & 4 ? Container::Cws : Container::Fws);
    CorePlayer player;
    player.displayObjectBudget = 20000;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
    movie.onStreamComplete();
    for (int frame = 0; frame < 3 && !player.isAborted(); ++frame) movie.advance();
    return 0;
}
