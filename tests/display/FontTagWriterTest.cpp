// The movie writer's fourth-form fonts and text settings, read back by the player.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/swf/SCharacter.h"
#include "display/swf/TagCode.h"
#include "tests/display/SfntFixtures.h"
#include "tests/display/WriterMovies.h"
#include "tests/display/WrittenMovie.h"
#include "text/classic/TextRenderSettings.h"
#include "tools/swf/FontSubset.h"

namespace {

namespace sw = swfwriter;

// The test needs this file installed. It has to be a font with CFF outlines, since the subset is
// checked for the OTTO signature.
constexpr const char* kFontTagWriterCffFont = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

TEST(FontTagWriter, FourthFormFontsAndTextSettingsReadBack) {
    const std::vector<uint8_t> subset = sw::subsetFontFile(kFontTagWriterCffFont, u"Hail");
    ASSERT_GT(subset.size(), 100u);
    // OTTO is the signature of an OpenType file with CFF outlines, so the subset has kept that
    // format.
    ASSERT_EQ(std::memcmp(subset.data(), "OTTO", 4), 0);
    sw::Font4 font;
    font.id = 5;
    font.name = "Nimbus";
    font.italic = true;
    font.data = subset;
    // A font with a name and no data, to show that the flags tell the two forms apart.
    sw::Font4 nameOnly;
    nameOnly.id = 6;
    nameOnly.name = "Plain";
    nameOnly.bold = true;
    sw::EditText field;
    field.id = 7;
    field.bounds = {0, 2000, 0, 400};
    field.initialText = "x";
    sw::CsmTextSettings settings;
    // Ties the settings to the edit field with id 7; they are read back below from that field's
    // character.
    settings.textId = 7;
    settings.renderer = 1;
    settings.gridFit = 2;
    settings.thickness = -25.5f;
    settings.sharpness = 120.0f;
    sw::MovieDescription movie = rendertest::baseMovie();
    movie.frames.push_back(sw::Frame{std::nullopt, {font, nameOnly, field, settings}});
    rendertest::WrittenMovie written(movie);

    coreplayer::SCharacter* withData = written.movie.findCharacter(5);
    ASSERT_NE(withData, nullptr);
    EXPECT_EQ(withData->tagCode, coreplayer::TagCode::DefineFont4);
    // 4 marks embedded font data and 2 italic. The font without data has only 1, for bold.
    EXPECT_EQ(withData->fontFlags, 4 | 2);
    // Must hold before the bytes are compared, because the comparison reads subset.size() bytes
    // from dataPos.
    ASSERT_EQ(withData->dataLength, subset.size());
    // dataPos is an offset into the parser's buffer, so this pointer is valid only while the
    // written movie lives.
    const uint8_t* data = written.movie.parser.buffer->data + withData->dataPos;
    EXPECT_EQ(std::vector<uint8_t>(data, data + subset.size()), subset);
    // The bytes open as a font.
    coreplayer::fonttest::OpenedFont opened(std::vector<uint8_t>(data, data + subset.size()));
    EXPECT_EQ(opened.status, 0u);
    EXPECT_NE(opened.font, nullptr);

    coreplayer::SCharacter* plain = written.movie.findCharacter(6);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->fontFlags, 1);

    coreplayer::SCharacter* text = written.movie.findCharacter(7);
    ASSERT_NE(text, nullptr);
    // Stops the test when no settings reached the field, since the read below uses their position
    // and length.
    ASSERT_TRUE(text->textSettings.isSet());
    const textclassic::TextRenderSettings read = textclassic::TextRenderSettings::fromCharacter(
        written.movie.parser.buffer->data + text->textSettings.pos, text->textSettings.length, 7);
    EXPECT_EQ(read.antiAliasType, 1);
    EXPECT_EQ(read.gridFitType, 2);
    EXPECT_FLOAT_EQ(read.thickness, -25.5f);
    EXPECT_FLOAT_EQ(read.sharpness, 120.0f);
}

}  // namespace
