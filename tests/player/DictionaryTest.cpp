/*
 * Builds small movies tag by tag, loads them and checks what the character dictionary holds
 * afterwards. The helpers encode single tags, and movieOf wraps them into a one-frame movie that
 * LoadedMovie feeds to its player. The tests then look characters up by id, export name or font
 * name and compare the stored fields with the bytes written. Tag order matters throughout, because
 * a tag that names an id acts on what earlier tags defined.
 */
#include <gtest/gtest.h>

#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

// Adds the closing frame and end tags, so callers pass only definitions. The version is a
// parameter because font lookup depends on it.
Bytes movieOf(const Bytes& tags, int version = 10) {
    MovieOptions options;
    options.version = version;
    return movieFile(concat({tags, showFrame(), endTag()}), options);
}

// The marker is the only payload byte, after the id and four zero bytes. It tells apart two
// definitions that share an id.
Bytes binaryTag(uint16_t id, uint8_t marker) {
    return tag(87, concat({u16(id), u32(0), bytes({marker})}));
}

Bytes exportTag(std::initializer_list<std::pair<uint16_t, const char*>> names) {
    Bytes body = u16(static_cast<uint32_t>(names.size()));
    for (auto [id, name] : names) body = concat({body, u16(id), str(name)});
    return tag(56, body);
}

// The name has no terminator, so its length byte must match. The two closing zeros leave the font
// without glyphs.
Bytes fontTag(uint16_t id, const std::string& name, uint8_t flags) {
    return tag(48, concat({u16(id), bytes({flags, 1, static_cast<uint8_t>(name.size())}),
                           Bytes(name.begin(), name.end()), u16(0), u16(0)}));
}

}  // namespace

TEST(Dictionary, TheFirstDefinitionOfAnIdWins) {
    LoadedMovie loaded;
    loaded.feed(movieOf(concat({binaryTag(5, 0xA1), binaryTag(5, 0xB2)})));
    SCharacter* found = loaded.movie.findCharacter(5);
    ASSERT_NE(found, nullptr);
    // Binary data is stored from its payload on, so index 0 is the marker and not part of the id.
    EXPECT_EQ(loaded.movie.characterData(*found)[0], 0xA1);
    EXPECT_EQ(found->type, CharacterType::BinaryData);
}

// Freeing takes the character out of lookup but does not discard it: it moves to the freed list,
// where its id is replaced and its type is kept.
TEST(Dictionary, AFreedCharacterStaysOnTheFreedListUnderTheFreedId) {
    Bytes bitmap = tag(20, concat({u16(3), bytes({3}), u16(1), u16(1), bytes({0, 0, 0, 0})}), true);
    LoadedMovie loaded;
    loaded.feed(movieOf(concat({bitmap, tag(3, u16(3))})));
    EXPECT_EQ(loaded.movie.findCharacter(3), nullptr);
    ASSERT_NE(loaded.movie.freedCharacters, nullptr);
    EXPECT_EQ(loaded.movie.freedCharacters->id, CharacterId::Freed);
    EXPECT_EQ(loaded.movie.freedCharacters->type, CharacterType::Bitmap);
}

TEST(Dictionary, ABitmapKeepsItsTagFromTheLongHeaderOn) {
    Bytes bitmap = tag(20, concat({u16(3), bytes({3}), u16(1), u16(1), bytes({0, 0, 0, 0})}), true);
    LoadedMovie loaded;
    loaded.feed(movieOf(bitmap));
    SCharacter* found = loaded.movie.findCharacter(3);
    ASSERT_NE(found, nullptr);
    const uint8_t* data = loaded.movie.characterData(*found);
    // The stored data starts at the tag header, low byte first: 20 << 6 | 0x3F is 0x053F, so the
    // bytes are 0x3F and 0x05.
    EXPECT_EQ(data[0] | data[1] << 8, 20 << 6 | 0x3F);
    // Six bytes of long header, two for the code and four for the length, plus the 11-byte body: 2
    // + 1 + 2 + 2 + 4.
    EXPECT_EQ(found->dataLength, 6u + 11u);
}

TEST(Dictionary, AnExportNameMovesToTheLastCharacterExportedUnderIt) {
    LoadedMovie loaded;
    // Id 9 is never defined, so its export must be passed over without stopping the one after it.
    loaded.feed(movieOf(
        concat({binaryTag(1, 1), binaryTag(2, 2), exportTag({{1, "hero"}, {9, "ghost"}, {2, "hero"}})})));
    EXPECT_EQ(loaded.movie.findExportedCharacter("hero"), loaded.movie.findCharacter(2));
    EXPECT_EQ(loaded.movie.findCharacter(1)->exportName, nullptr);
    EXPECT_STREQ(loaded.movie.findCharacter(2)->exportName, "hero");
    EXPECT_EQ(loaded.movie.findExportedCharacter("ghost"), nullptr);
}

TEST(Dictionary, ImportsBindToTheExportsOfALoadedLayerMovie) {
    LoadedMovie loaded;
    ScriptPlayer& library = *ScriptPlayer::create(&loaded.player);
    library.url = "lib.swf";
    library.depth = 7;
    library.isLayerMovie = true;
    loaded.player.layerMovies.push_back(&library);
    Bytes libraryFile = movieOf(concat({binaryTag(40, 0x40), exportTag({{40, "gem"}})}), 7);
    // The library is loaded completely before the import is fed, so its exports are already there
    // to bind to.
    library.onStreamData(libraryFile.data(), static_cast<int32_t>(libraryFile.size()));
    library.onStreamComplete();
    ASSERT_EQ(library.framesLoaded, ScriptPlayer::kAllFramesLoaded);

    Bytes import = tag(57, concat({str("lib.swf"), u16(2), u16(3), str("gem"), u16(4), str("missing")}));
    loaded.feed(movieOf(import, 7));
    SCharacter* gem = loaded.movie.findCharacter(3);
    ASSERT_NE(gem, nullptr);
    // The import shares the library's character rather than copying it: id 3 here and id 40 there
    // give the same pointer.
    EXPECT_EQ(gem, library.findCharacter(40));
    EXPECT_EQ(loaded.movie.findCharacter(4), nullptr);  // a placeholder that resolved to nothing
    EXPECT_EQ(loaded.movie.importLayer, -1);
}

TEST(Dictionary, AnImportThatCannotBeRequestedIsIgnored) {
    LoadedMovie loaded;
    // No layer movie has this address. The binary tag after the import shows that loading goes on
    // instead of waiting.
    loaded.feed(
        movieOf(concat({tag(57, concat({str("far.swf"), u16(1), u16(3), str("gem")})), binaryTag(1, 1)}), 7));
    EXPECT_EQ(loaded.movie.importLayer, -1);
    EXPECT_NE(loaded.movie.findCharacter(1), nullptr);
    EXPECT_EQ(loaded.movie.findCharacter(3), nullptr);
}

TEST(Dictionary, FontLookupsFallBackToOtherStylesFromVersionNine) {
    for (int version : {8, 9}) {
        LoadedMovie loaded;
        loaded.feed(movieOf(fontTag(1, "Sans", 0x00), version));
        SCharacter* regular = loaded.movie.findCharacter(1);
        ASSERT_NE(regular, nullptr);
        EXPECT_EQ(loaded.movie.findFont("Sans", 0, false, false), regular);
        // Style 1 was never defined. Version 9 settles for the regular font and version 8 finds
        // nothing; with the last argument true, version 9 finds nothing either.
        EXPECT_EQ(loaded.movie.findFont("Sans", 1, false, false), version >= 9 ? regular : nullptr)
            << version;
        EXPECT_EQ(loaded.movie.findFont("Sans", 1, false, true), nullptr);
    }
}

TEST(Dictionary, FontInfoAfterTheGlyphDataKeepsTheDataButRegistersTheName) {
    Bytes info =
        tag(13, concat({u16(1), bytes({5}), Bytes{'S', 'e', 'r', 'i', 'f'}, bytes({0x02}), bytes({7, 7})}));
    LoadedMovie loaded;
    // The info tag comes twice, and the font must still be found by the name and style it gives;
    // flag byte 0x02 registers as style 1.
    loaded.feed(movieOf(concat({tag(10, concat({u16(1), u16(2), bytes({9, 9})})), info, info})));
    SCharacter* font = loaded.movie.findCharacter(1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(loaded.movie.findFont("Serif", 1, false, true), font);
    EXPECT_TRUE(font->fontInfo.isSet());
}

TEST(Dictionary, SoundsVideoAndInitActionsKeepWhatTheirTagsGive) {
    Bytes badSound = tag(14, concat({u16(2), bytes({0x90}), u32(10), bytes({1})}));
    Bytes video = tag(60, concat({u16(6), u16(10), u16(32), u16(24), bytes({0x07}), bytes({2})}));
    Bytes frame12 = tag(61, concat({u16(6), u16(12), bytes({0xEE, 0xEF})}));
    Bytes sprite = tag(39, concat({u16(8), u16(1), showFrame(), endTag()}));
    Bytes initActions = tag(59, concat({u16(8), bytes({0})}));
    LoadedMovie loaded;
    loaded.feed(movieOf(concat({badSound, video, frame12, sprite, initActions, initActions})));
    EXPECT_EQ(loaded.movie.findCharacter(2), nullptr);
    SCharacter* stream = loaded.movie.findCharacter(6);
    ASSERT_NE(stream, nullptr);
    // Bounds are in twentieths of a pixel, so a width of 32 becomes 640.
    EXPECT_EQ(stream->bounds.xmax, 640);
    EXPECT_EQ(stream->videoFlags, 0x06);
    // Frame number 12 in a stream of 10 frames lands in slot 2, since 12 mod 10 is 2.
    EXPECT_EQ(stream->videoFrames[2].length, 2u);
    EXPECT_FALSE(stream->videoFrames[1].isSet());
    // The second, identical init-action tag for sprite 8 adds no further position.
    EXPECT_EQ(loaded.player.initActionPositions.size(), 1u);
    SCharacter* spriteCharacter = loaded.movie.findCharacter(8);
    ASSERT_NE(spriteCharacter, nullptr);
    EXPECT_EQ(spriteCharacter->frameCount, 1);
    // Only the sprite's nested tags count: two short headers of two bytes each, without the id and
    // frame count.
    EXPECT_EQ(spriteCharacter->streamLength, 4);
}

TEST(Dictionary, ShapeFourKeepsItsEdgeBoundsAndFlags) {
    // The two rectangles differ in size, so swapping the bounds and the edge bounds would show.
    Bytes shape4 =
        tag(83, concat({u16(9), rect16(400, 300), rect16(380, 280), bytes({0x05}), bytes({0, 0})}));
    LoadedMovie loaded;
    loaded.feed(movieOf(concat({shape4, tag(78, concat({u16(9), rect16(10, 10)}))})));
    SCharacter* shape = loaded.movie.findCharacter(9);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->bounds.xmax, 400);
    EXPECT_EQ(shape->edgeBounds.ymax, 280);
    EXPECT_EQ(shape->shapeFlags, 0x05);
    EXPECT_TRUE(shape->scalingGrid.isSet());
}
