#pragma once
// A classic text field of a writer movie whose font has round advances at a height of
// one em (1024 twips): a lowercase letter is 100 twips, "W" 300, a space or no-break
// space 50, a hyphen 60 and the password "*" 80; CR, LF and tab have no glyph and take
// no room. Ascent 800 and descent 200 make every line 1000 twips high.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/display/WrittenMovie.h"
#include "text/classic/LineLayout.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/MovieWriter.h"

namespace gridfield {

using namespace textclassic;
using rendertest::WrittenMovie;
namespace sw = swfwriter;

constexpr uint16_t kGridFont = 2;
constexpr uint16_t kField = 10;
constexpr uint16_t kEm = 1024;
constexpr uint16_t kWrapped = kEmbeddedFonts | kWordWrap | kMultiline;

inline sw::Font gridFont() {
    sw::Font font;
    font.id = kGridFont;
    font.version = 2;
    font.name = "Grid";
    for (char16_t code = u'a'; code <= u'z'; ++code) font.glyphs.push_back({uint16_t(code), 100, {}, {}});
    const std::pair<char16_t, int16_t> others[] = {
        {u'W', 300}, {u' ', 50}, {0xA0, 50}, {u'-', 60}, {u'*', 80}};
    for (const auto& [code, advance] : others) font.glyphs.push_back({uint16_t(code), advance, {}, {}});
    // The code table is kept in ascending order.
    std::sort(font.glyphs.begin(), font.glyphs.end(),
              [](const sw::Font::Glyph& a, const sw::Font::Glyph& b) { return a.code < b.code; });
    // The third metric, (ascent + descent) / 2, is 500: tabs without stops go to
    // multiples of 2000.
    font.layout = sw::Font::Layout{800, 200, 0, {}};
    return font;
}

struct Look {
    uint16_t flags = kWrapped;
    int width = 1000;
    uint8_t align = 0;  // 0 left, 1 right, 2 center, 3 justify
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    int16_t indent = 0;
    int16_t leading = 0;
};

inline sw::MovieDescription layoutMovie(int version, const Look& look) {
    sw::EditText text;
    text.id = kField;
    text.bounds = {0, look.width, 0, 8000};
    text.flags = look.flags;
    text.font = {{kGridFont, kEm}};
    text.layout =
        sw::EditText::Layout{look.align, look.leftMargin, look.rightMargin, look.indent, look.leading};
    sw::MovieDescription description;
    description.version = version;
    description.frames.push_back({std::nullopt, {sw::Tag{gridFont()}, sw::Tag{text}}});
    return description;
}

struct LaidOutField {
    // `custom` replaces the layout hooks (it must lay out lines as they do).
    LaidOutField(int version, const Look& look, RichEditHooks* custom = nullptr)
        : written(layoutMovie(version, look)),
          field(&written.movie, *editTextRecordOf(*written.movie.findCharacter(kField)),
                custom ? custom : &hooks) {}

    // The replacement lays out a wrapping field; one without word wrap is laid out here.
    LaidOutField& with(std::u16string_view text) {
        field.replaceSelection(text, false, true);
        if (!field.has(kWordWrap)) field.relayoutFrom(0, 0);
        return *this;
    }
    std::vector<std::u16string> lines() const {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < field.lineCount(); ++i) {
            const ELine& line = field.line(i);
            out.emplace_back();
            for (int32_t c = 0; c < line.length; ++c) out.back() += char16_t(line.chars[size_t(c)].code);
        }
        return out;
    }
    // The aligned x after every cell of each line but its hard break.
    std::vector<int32_t> lineEnds() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < field.lineCount(); ++i) {
            int32_t x = 0;
            field.measureLine(i, 0, field.line(i).length, &x, false, false, 0);
            out.push_back(x);
        }
        return out;
    }
    // The whole text set anew, as HTML or plain, as the text setters do.
    bool set(std::string_view text, bool isHtml) { return field.setText(text, isHtml); }
    // Cells of the first formats put straight into a line, without a relayout.
    void putIntoLine(int32_t line, int32_t column, std::u16string_view text) {
        std::vector<EChar> cells;
        for (const char16_t code : text) cells.push_back({uint16_t(code), 0, 0});
        field.line(line).insertChars(column, cells.data(), int32_t(cells.size()), false);
    }
    // The x of column `column` of a line, unaligned.
    double columnX(int32_t line, int32_t column) {
        return field.measureLine(line, 0, column, nullptr, false, true, 0);
    }

    LineLayoutHooks hooks;
    WrittenMovie written;
    RichEdit field;
};

}  // namespace gridfield
