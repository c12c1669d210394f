// The cells of a classic text field written as the HTML subset that the import reads:
// each paragraph a P or LI element (inside a TEXTFORMAT element when its paragraph
// format is not plain), nested FONT elements that carry only what changed from the run
// before, links, bold, italic and underline, and the characters with entity escapes.
// The FONT elements open in a paragraph are kept on a stack, so a run that returns to an
// outer format closes the elements above it instead of opening another.

#include <cstdio>
#include <string>
#include <vector>

#include "base/geom/CoordinateUnits.h"
#include "base/text/ByteString.h"
#include "text/classic/HtmlText.h"
#include "text/classic/RichEdit.h"
#include "vm/conversion/MathUtils.h"

namespace textclassic {

// Builds the markup of one range of cells. current_ is the index of the format whose run tags are
// open, or -1 outside a run, and is what tells a change of format from a continuing run. The
// output and the tag state are never reset, so an exporter serves a single run call, and the field
// must outlive it.
class HtmlExporter {
public:
    static constexpr size_t kMostOpenFonts = 256;

    explicit HtmlExporter(const RichEdit& field) : field_(field) {}
    std::string run(int64_t from, int64_t to);

private:
    int32_t version() const { return field_.swfVersion; }
    const ECharFormat& charFormat(int32_t index) const { return field_.charFormats[size_t(index)]; }
    void attribute(const char* name, const std::string& value);
    void writeUnits(std::u16string_view units);
    void startParagraph(const EParaFormat& format);
    void endParagraph();
    void changeRun(int32_t formatIndex);
    void closeRunTags(const ECharFormat& format);
    void closeFonts();
    void openFont(const ECharFormat& format, const ECharFormat* previous);
    void writeCell(const EChar* cells, size_t& index, size_t lineEnd);

    const RichEdit& field_;
    std::string out_;
    std::vector<int32_t> fonts_;
    int32_t current_ = -1;
    bool inParagraph_ = false;
    bool listItem_ = false;
    bool textFormatOpen_ = false;
};

void HtmlExporter::attribute(const char* name, const std::string& value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += value;
    out_ += '"';
}

// Units as the version writes text: UTF-8 from version 6, code-page bytes below.
void HtmlExporter::writeUnits(std::u16string_view units) {
    if (version() >= 6) {
        out_ += utf8FromUnits(units);
        return;
    }
    // A unit of 256 or more is a double-byte character, written high byte first: 0x8140 gives the
    // bytes 81 and 40, 0x41 a single byte.
    for (char16_t unit : units) {
        if (unit >= 256) out_ += char(unit >> 8);
        out_ += char(unit & 0xFF);
    }
}

void HtmlExporter::startParagraph(const EParaFormat& format) {
    if (version() >= 6) {
        // endParagraph leaves this element open, so it is closed here before the next paragraph or
        // at the end of run.
        if (textFormatOpen_) out_ += "</TEXTFORMAT>";
        textFormatOpen_ = false;
        if (!format.isPlain()) {
            out_ += "<TEXTFORMAT";
            const struct {
                const char* name;
                int32_t value;
            } settings[] = {{"LEFTMARGIN", format.leftMargin},
                            {"RIGHTMARGIN", format.rightMargin},
                            {"INDENT", format.indent},
                            {"LEADING", format.leading},
                            {"BLOCKINDENT", format.blockIndent}};
            // Zero settings are left out; the others go from twips to whole pixels, so 400 is
            // written as 20.
            for (const auto& setting : settings)
                if (setting.value != 0)
                    attribute(setting.name, std::to_string(coreplayer::twipsToWholePixels(setting.value)));
            if (format.tabCount > 0) {
                std::u16string stops;
                format.formatTabStops(stops);
                attribute("TABSTOPS", utf8FromUnits(stops));
            }
            out_ += '>';
            textFormatOpen_ = true;
        }
    }
    // Below version 6 a bulleted paragraph is written as an ordinary P. A list item carries no
    // alignment.
    listItem_ = version() >= 6 && format.bullet;
    if (listItem_) {
        out_ += "<LI>";
    } else {
        static const char* const kAligns[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};
        const int32_t align = int32_t(format.align);
        out_ += "<P";
        // An alignment outside the table yields an empty value instead of a read past its end.
        attribute("ALIGN", align >= 0 && align <= 3 ? kAligns[align] : "");
        out_ += '>';
    }
    inParagraph_ = true;
}

// Closes in the reverse of the order in which changeRun opens the tags, so the elements stay
// properly nested.
void HtmlExporter::closeRunTags(const ECharFormat& format) {
    if (format.flags & kUnderline) out_ += "</U>";
    if (format.flags & kItalic) out_ += "</I>";
    if (format.flags & kBold) out_ += "</B>";
    if (!format.url.empty()) out_ += "</A>";
}

void HtmlExporter::closeFonts() {
    for (size_t i = 0; i < fonts_.size(); ++i) out_ += "</FONT>";
    fonts_.clear();
}

// Closes from the inside out: run tags, then fonts, then the paragraph. Resetting current_ makes
// the next paragraph's first run write a complete FONT element. With nothing open it writes
// nothing, so run can call it again after a final line break.
void HtmlExporter::endParagraph() {
    if (current_ >= 0) closeRunTags(charFormat(current_));
    closeFonts();
    if (inParagraph_) out_ += listItem_ ? "</LI>" : "</P>";
    inParagraph_ = false;
    current_ = -1;
}

// The FONT element of a run with the attributes that differ from `previous` (all of
// them when there is no previous run in the paragraph).
void HtmlExporter::openFont(const ECharFormat& format, const ECharFormat* previous) {
    const auto& face = [&](const ECharFormat& f) -> const std::string& {
        return version() >= 6 ? f.font->utf8Name() : f.font->codePageName();
    };
    out_ += "<FONT";
    if (!previous || Zunder::compareNoCase(face(format).c_str(), face(*previous).c_str()) != 0)
        attribute("FACE", face(format));
    // A negative size is in twips and becomes pixels, -240 giving 12; another is divided by 10,
    // 240 giving 24. The negation is done in 64 bits because the lowest 32-bit value has no
    // positive counterpart.
    if (!previous || format.size != previous->size)
        attribute("SIZE",
                  std::to_string(format.size < 0 ? coreplayer::twipsToWholePixels(-(int64_t(format.size)))
                                                 : format.size / 10));
    if (!previous || format.color != previous->color) {
        // Room for the sign, six hex digits and the ending 0; the masks keep each part to two
        // digits, and bits above the low 24 are not written.
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "#%02X%02X%02X", (format.color >> 16) & 0xFF,
                      (format.color >> 8) & 0xFF, format.color & 0xFF);
        attribute("COLOR", rgb);
    }
    if (!previous || format.letterSpacing != previous->letterSpacing) {
        // Spacing keeps its fraction, unlike the margins: 10 twips are written as 0.5.
        Quenvar::NumberChars number;
        Quenvar::MathUtils::formatDouble(coreplayer::twipsToPixels(format.letterSpacing),
                                         Quenvar::MathUtils::DTOSTR_NORMAL, 15, false, number);
        attribute("LETTERSPACING", std::string(number.view()));
    }
    if (!previous || (format.flags & kKerning) != (previous->flags & kKerning))
        attribute("KERNING", format.flags & kKerning ? "1" : "0");
    out_ += '>';
}

// Ends the run before and opens the tags of the new one. The old link and style tags lie inside
// the fonts, so they are closed before a FONT element is opened or closed. When just the style or
// link differs, the fonts are left alone.
void HtmlExporter::changeRun(int32_t formatIndex) {
    const ECharFormat& format = charFormat(formatIndex);
    const ECharFormat* previous = current_ >= 0 ? &charFormat(current_) : nullptr;
    bool fontChanged = true;
    if (previous) {
        closeRunTags(*previous);
        const std::string& oldFace =
            version() >= 6 ? previous->font->utf8Name() : previous->font->codePageName();
        const std::string& newFace = version() >= 6 ? format.font->utf8Name() : format.font->codePageName();
        fontChanged = Zunder::compareNoCase(oldFace.c_str(), newFace.c_str()) != 0 ||
                      format.size != previous->size || format.color != previous->color ||
                      format.letterSpacing != previous->letterSpacing ||
                      (format.flags & kKerning) != (previous->flags & kKerning);
    }
    if (fontChanged) {
        size_t found = fonts_.size();
        // Searches from the innermost element outwards, so the fewest elements lie above the
        // match.
        for (size_t j = fonts_.size(); j-- > 0;) {
            if (fonts_[j] == formatIndex) {
                found = j;
                break;
            }
        }
        if (found < fonts_.size()) {
            const size_t n = fonts_.size();
            // From version 8 everything above the match is closed: with formats 3, 5 and 7 open, a
            // return to 3 closes two. Earlier versions close half the elements from the match up,
            // rounded up: with four open and the match outermost, two close instead of three.
            const size_t closes = version() >= 8 ? n - 1 - found : std::max<size_t>((n - found + 1) / 2, 1);
            for (size_t i = 0; i < closes && !fonts_.empty(); ++i) {
                out_ += "</FONT>";
                fonts_.pop_back();
            }
        } else {
            if (fonts_.size() < kMostOpenFonts) fonts_.push_back(formatIndex);
            // Attributes equal to those of the run before are omitted, as the new element is
            // nested and inherits them.
            openFont(format, previous);
        }
    }
    // The extra text goes before the link below version 8 and inside it from version 8 on.
    if (version() < 8 && !format.extra.empty()) writeUnits(format.extra);
    if (!format.url.empty()) {
        out_ += "<A";
        out_ += " HREF=\"";
        writeUnits(format.url);
        out_ += '"';
        attribute("TARGET", format.target);
        out_ += '>';
    }
    if (version() >= 8 && !format.extra.empty()) writeUnits(format.extra);
    if (format.flags & kBold) out_ += "<B>";
    if (format.flags & kItalic) out_ += "<I>";
    if (format.flags & kUnderline) out_ += "<U>";
    current_ = formatIndex;
}

// Writes the character at `index`. A surrogate pair takes two cells, and `index` is then moved to
// the second one so that the caller's loop skips it.
void HtmlExporter::writeCell(const EChar* cells, size_t& index, size_t lineEnd) {
    const char16_t code = cells[index].code;
    switch (code) {
        case u'&':
            out_ += "&amp;";
            return;
        case u'"':
            out_ += "&quot;";
            return;
        case u'\'':
            out_ += "&apos;";
            return;
        case u'<':
            out_ += "&lt;";
            return;
        case u'>':
            out_ += "&gt;";
            return;
        case 0xA0:
            out_ += "&nbsp;";
            return;
        default:
            break;
    }
    if (version() < 6) {
        writeUnits(std::u16string_view(&code, 1));
        return;
    }
    if (isHighSurrogate(code) && index + 1 < lineEnd && isLowSurrogate(cells[index + 1].code)) {
        const char16_t pair[] = {code, char16_t(cells[index + 1].code)};
        out_ += utf8FromUnits(std::u16string_view(pair, 2));
        ++index;
        return;
    }
    // A high surrogate arrives here without its partner, possibly because the range ends between
    // them, and becomes the replacement character.
    out_ += utf8FromUnits(std::u16string_view(isHighSurrogate(code) ? u"\uFFFD" : &code, 1));
}

std::string HtmlExporter::run(int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, field_.textLength);
    // An empty or reversed range gives an empty string, without even a paragraph.
    if (from >= to) return out_;
    out_.reserve(size_t(to - from + 2));
    const RichEdit::LineColumn start = field_.findLineOfIndex(from);
    int64_t index = from;
    bool paragraphStart = true;
    for (int32_t lineIndex = start.line; lineIndex < field_.lineCount() && index < to; ++lineIndex) {
        const ELine& line = field_.line(lineIndex);
        const size_t first = lineIndex == start.line ? size_t(start.column) : 0;
        // Limits the line to what is left of the range: starting at column 4 with 3 cells to go, a
        // line of 10 ends at 7.
        const size_t end = std::min<size_t>(size_t(line.length), first + size_t(to - index));
        const EChar* cells = line.chars.get();
        for (size_t i = first; i < end; ++i) {
            const EChar& cell = cells[i];
            // The paragraph opens at its first cell, not at the break before it, so text that ends
            // in a line break gets no empty paragraph after it.
            if (paragraphStart) {
                const EParaFormat* format = field_.paraFormatAt(cell.paraFormat);
                startParagraph(format ? *format : EParaFormat());
                paragraphStart = false;
            }
            // This comes before the test for a line break, so an empty paragraph still carries the
            // font of its break cell.
            if (int32_t(cell.charFormat) != current_) changeRun(cell.charFormat);
            if (isLineBreak(cell.code)) {
                endParagraph();
                paragraphStart = true;
            } else {
                writeCell(cells, i, end);
            }
        }
        // Counts cells rather than written characters, so a pair adds two.
        index += int64_t(end - first);
    }
    endParagraph();
    if (textFormatOpen_) out_ += "</TEXTFORMAT>";
    return out_;
}

// A new exporter for each call, because its output and open tags must start empty.
std::string RichEdit::exportHtml(int64_t from, int64_t to) const {
    return HtmlExporter(*this).run(from, to);
}

}  // namespace textclassic
