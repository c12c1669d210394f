// A text block over an embedded symbol font (one whose only character map is the
// symbol one, holding its characters at U+F020..F07E): the per-character pass before
// analysis moves the text's characters to that page, so "AB" shows the font's own A
// and B rather than another font's.

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/TextBlockWorld.h"
#include "tools/swf/MovieDescription.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;
using coreplayer::fonttest::Bytes;

// The font's tables by tag.
coreplayer::fonttest::Tables sfntTables(const std::vector<uint8_t>& file) {
    // Font files store their numbers high byte first, so both readers build the value byte by byte
    // rather than copying it in the machine's own order.
    auto u16 = [&](size_t at) { return uint32_t(file[at]) << 8 | file[at + 1]; };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    coreplayer::fonttest::Tables tables;
    for (uint32_t i = 0, n = u16(4); i < n; ++i) {
        // The table directory follows a 12-byte header and has 16 bytes a record: the tag at 0,
        // the table's offset at 8 and its length at 12. The second record therefore starts at byte
        // 28.
        const size_t record = 12 + 16 * size_t(i);
        const std::string tag(reinterpret_cast<const char*>(&file[record]), 4);
        const size_t offset = u32(record + 8), length = u32(record + 12);
        tables[tag].assign(file.begin() + long(offset), file.begin() + long(offset + length));
    }
    return tables;
}

// A (3, 0) character map giving U+F020..F07E the glyphs `glyphs` (of U+0020..007E).
std::vector<uint8_t> symbolCmap(const std::vector<uint32_t>& glyphs) {
    // The subtable's length goes in as 0 here and is written over at byte 2 once the glyphs are
    // in. With 95 glyphs it comes to 32 + 190 = 222 bytes.
    Bytes sub;
    sub.u16(4).u16(0).u16(0).u16(4).u16(4).u16(1).u16(0);
    // There are two segments, U+F020..F07E and the closing U+FFFF one that the format requires.
    // The first one's range offset of 4 counts from its own place, past itself and the second
    // offset, to the first glyph appended below.
    sub.u16(0xF07E).u16(0xFFFF).u16(0).u16(0xF020).u16(0xFFFF).u16(0).u16(1).u16(4).u16(0);
    for (uint32_t glyph : glyphs) sub.u16(glyph);
    sub.put16(2, uint32_t(sub.data.size()));
    Bytes cmap;
    cmap.u16(0).u16(1).u16(3).u16(0).u32(12).bytes(sub.data);
    return cmap.data;
}

class TextBlockSymbolFontTest : public TextBlockWorld {
protected:
    void beforeStage() override {
        TextBlockWorld::beforeStage();
        const std::vector<uint8_t> file = coreplayer::fonttest::readFontFile(kTextBlockSans);
        const coreplayer::fonttest::OpenedFont plain(file);
        ASSERT_NE(plain.font, nullptr);
        coreplayer::FontStatus status = 0;
        std::vector<uint32_t> glyphs;
        // Codes must be taken in rising order without gaps, because the character map finds a
        // glyph by position alone: 'A' (0x41) becomes entry 33, which U+F041 then reaches.
        for (uint32_t code = 0x20; code <= 0x7E; ++code)
            glyphs.push_back(coreplayer::glyphForChar(&status, plain.font, code));
        coreplayer::fonttest::Tables tables = sfntTables(file);
        // Only the character map is replaced. The glyphs and advances stay those of the plain
        // font, which lets the test compare against `sans`.
        tables["cmap"] = symbolCmap(glyphs);
        sw::MovieDescription movie;
        movie.version = 10;
        movie.frameSize = sw::Rect{0, 4000, 0, 4000};
        sw::Font4 symbol;
        symbol.id = 1;
        symbol.name = "Symbolic";
        symbol.data = coreplayer::fonttest::buildSfnt(tables);
        movie.frames.push_back(sw::Frame{std::nullopt, {symbol}});
        loadRootMovie(*this, *player, sw::writeMovie(movie));
    }
};

TEST_F(TextBlockSymbolFontTest, TheTextShowsTheSymbolFontsOwnCharacters) {
    const Atom description =
        engine("FontDescription", {text("Symbolic"), text("normal"), text("normal"), text("embeddedCFF")});
    const Atom made =
        line(block(element("AB", engine("ElementFormat", {description, number(20)}))), kNullObjectAtom, 1000);
    ASSERT_NE(made, kNullObjectAtom);
    const std::string dump = textOf(call(made, "dump"));
    std::vector<std::string> glyphs;
    // The three groups are the embedded flag, the font name and the glyph id, joined below into
    // strings such as "y Symbolic <gid>".
    const std::regex glyph("<glyph isEmbedded='([yn])' fontName='([^']*)'[^>]* gid='([0-9]+)'");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), glyph); it != std::sregex_iterator(); ++it)
        glyphs.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    coreplayer::FontStatus status = 0;
    const std::string a = std::to_string(coreplayer::glyphForChar(&status, sans->font, 'A'));
    const std::string b = std::to_string(coreplayer::glyphForChar(&status, sans->font, 'B'));
    // The flag and the name are compared as well as the glyph id, since a fallback to the device
    // font would give the same ids from the same outlines.
    EXPECT_EQ(glyphs, (std::vector<std::string>{"y Symbolic " + a, "y Symbolic " + b})) << dump;
    EXPECT_NEAR(numberOf(made, "textWidth"), widthOf("AB"), 0.01);
}

}  // namespace
}  // namespace Quenvar
