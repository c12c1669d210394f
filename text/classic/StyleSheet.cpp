/*
 * Turns CSS text into lists of selectors with their properties, and carries one style record over
 * into a field's character and paragraph formats. The scan alternates between a selector list and
 * a declaration block, moving one cursor forward, and the indices of the rule's styles pass from
 * the first half to the second. Values stay plain text during the scan; the font and color parsers
 * work on a single value and know nothing of the rule around it. The two apply functions touch a
 * property only when its bit is set in the record, and convert pixel measures to twips on the way.
 */
#include "text/classic/StyleSheet.h"

#include <algorithm>
#include <cmath>

#include "base/geom/CoordinateUnits.h"
#include "base/text/TextEncoding.h"
#include "text/classic/HtmlText.h"
#include "vm/core/String.h"

namespace textclassic {

namespace {

bool isCssWhite(char16_t code) {
    return code == u'\t' || code == u'\n' || code == u'\r' || code == u' ';
}

char16_t lowerAsciiUnit(char16_t code) {
    return code >= u'A' && code <= u'Z' ? char16_t(code + 32) : code;
}

std::u16string lowered(std::u16string_view text) {
    std::u16string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAsciiUnit);
    return out;
}

// The second argument must already be lower-case, because only the first is folded. Folding covers
// A to Z alone, so accented letters have to match exactly.
bool equalsNoCase(std::u16string_view text, std::u16string_view lowerName) {
    return text.size() == lowerName.size() && lowered(text) == lowerName;
}

int hexDigit(char16_t code) {
    if (code >= u'0' && code <= u'9') return code - u'0';
    if (code >= u'a' && code <= u'f') return code - u'a' + 10;
    if (code >= u'A' && code <= u'F') return code - u'A' + 10;
    return -1;
}

// The scan of one CSS text: a cursor over it and the styles read so far.
class CssRuleReader {
public:
    explicit CssRuleReader(std::u16string_view css) : css_(css) {}

    // Works once per reader, since the result is moved out of it. Fail throws away the styles read
    // so far, while End returns them.
    std::optional<CssStyles> read() {
        while (pos_ < css_.size()) {
            // Positions in styles_, not pointers: storing a further selector may grow the vector
            // and move its elements.
            std::vector<size_t> rule;
            const Step selectors = readSelectors(rule);
            if (selectors == Step::Fail) return std::nullopt;
            if (selectors == Step::End) break;
            const Step declarations = readDeclarations(rule);
            if (declarations == Step::Fail) return std::nullopt;
            if (declarations == Step::End) break;
        }
        return std::move(styles_);
    }

private:
    enum class Step { Go, End, Fail };

    bool atEnd() const { return pos_ >= css_.size(); }
    char16_t current() const { return css_[pos_]; }
    void skipWhite() {
        while (!atEnd() && isCssWhite(current())) ++pos_;
    }

    // The selectors of a rule up to its "{", each stored as a new empty style.
    Step readSelectors(std::vector<size_t>& rule) {
        for (;;) {
            skipWhite();
            if (atEnd()) return Step::End;
            // A selector stops at white space, so two words in a row are not one selector: in "p b
            // {" the scan stores "p", then meets "b" where a comma or brace must stand, and fails.
            const size_t start = pos_;
            while (!atEnd() && !isCssWhite(current()) && current() != u',' && current() != u'{') ++pos_;
            if (atEnd()) return Step::Fail;
            // Tested before storing, so the sixteenth selector still goes in and the seventeenth
            // fails the whole text. A selector repeated within the rule counts again.
            if (rule.size() == CssScanner::kMostSelectorsPerRule) return Step::Fail;
            rule.push_back(storeSelector(lowered(css_.substr(start, pos_ - start))));
            skipWhite();
            if (atEnd()) return Step::Fail;
            if (current() != u',') break;
            ++pos_;
            // The selectors before the comma are already stored, so "p," yields one style "p"
            // without properties.
            if (atEnd()) return Step::End;
        }
        if (current() != u'{') return Step::Fail;
        ++pos_;
        // "p{" ends here and keeps the empty style "p". With a space after the brace the answer is
        // Go, and the declaration loop then fails for want of a "}".
        return atEnd() ? Step::End : Step::Go;
    }

    // "name: value" declarations up to the rule's "}"; every value goes into every
    // style of the rule.
    Step readDeclarations(const std::vector<size_t>& rule) {
        for (;;) {
            skipWhite();
            if (atEnd()) return Step::Fail;
            if (current() == u'}') {
                ++pos_;
                return Step::Go;
            }
            const size_t nameStart = pos_;
            while (!atEnd() && !isCssWhite(current()) && current() != u':') ++pos_;
            const std::u16string name = CssScanner::propertyName(css_.substr(nameStart, pos_ - nameStart));
            skipWhite();
            if (atEnd() || current() != u':') return Step::Fail;
            ++pos_;
            // This skips line ends too, so a value may begin on the line after its colon.
            skipWhite();
            if (atEnd()) return Step::Fail;
            const size_t valueStart = pos_;
            // The value runs up to its terminator, so spaces before a ";" stay in it: "red ;"
            // gives "red ". Spaces inside it stay as well.
            while (!atEnd() && current() != u';' && current() != u'\n' && current() != u'\r' &&
                   current() != u'}')
                ++pos_;
            if (atEnd()) return Step::Fail;
            const std::u16string value(css_.substr(valueStart, pos_ - valueStart));
            // Only the ";" is consumed here. A "}" must remain for the next pass, which closes the
            // rule on it, and a line end is skipped there as white space.
            if (current() == u';') ++pos_;
            for (size_t style : rule) storeProperty(styles_[style], name, value);
        }
    }

    // A known key keeps its position in the list but loses its properties at once, before the new
    // declarations are read. Its index therefore remains valid for the rule being built.
    size_t storeSelector(std::u16string key) {
        for (size_t i = 0; i < styles_.size(); ++i) {
            if (styles_[i].selector == key) {
                styles_[i].properties.clear();
                return i;
            }
        }
        styles_.push_back({std::move(key), {}});
        return styles_.size() - 1;
    }

    // Names are compared exactly, after the camel case conversion, so "font-size" and "fontSize"
    // address the same property.
    static void storeProperty(CssStyle& style, const std::u16string& name, const std::u16string& value) {
        for (auto& property : style.properties) {
            if (property.first == name) {
                property.second = value;
                return;
            }
        }
        style.properties.emplace_back(name, value);
    }

    std::u16string_view css_;
    size_t pos_ = 0;
    CssStyles styles_;
};

// A family name as the engine's font name.
std::u16string engineFamilyName(std::u16string_view name) {
    // The generic names match in any case, so "Serif" also becomes "_serif"; other names keep
    // their spelling.
    if (equalsNoCase(name, u"sans-serif")) return u"_sans";
    if (equalsNoCase(name, u"serif")) return u"_serif";
    if (equalsNoCase(name, u"mono")) return u"_typewriter";
    return std::u16string(name);
}

// A null string reads as empty, which lets the callers treat a missing url, target or font like an
// empty one.
std::u16string unitsOf(const Quenvar::String* text) {
    std::u16string units;
    if (text)
        for (int32_t i = 0; i < text->length(); ++i) units += text->charAt(i);
    return units;
}

std::string utf8Of(const Quenvar::String* text) {
    return utf8FromUnits(unitsOf(text));
}

}  // namespace

std::optional<CssStyles> CssScanner::parseCss(std::u16string_view css) {
    return CssRuleReader(css).read();
}

// For "\"Times New Roman\", serif" the quoted branch takes the text between the quotes and stops
// at the comma, then the second pass skips the space and maps "serif", giving "Times New
// Roman,_serif". An unquoted name loses its leading white space but not what stands before its
// comma.
std::optional<std::u16string> CssScanner::parseFontFamily(std::u16string_view value) {
    std::u16string joined;
    bool any = false;
    size_t pos = 0;
    while (pos < value.size()) {
        while (pos < value.size() && isCssWhite(value[pos])) ++pos;
        std::u16string_view item;
        if (pos < value.size() && value[pos] == u'"') {
            const size_t close = value.find(u'"', pos + 1);
            // A quote that is never closed ends the list; the names joined before it are still
            // returned.
            if (close == std::u16string_view::npos) break;
            item = value.substr(pos + 1, close - pos - 1);
            pos = close + 1;
            while (pos < value.size() && isCssWhite(value[pos])) ++pos;
            // Text between a closing quote and the next comma ends the list too, and the name just
            // read is dropped because it has not been joined yet.
            if (pos < value.size() && value[pos] != u',') break;
        } else {
            const size_t comma = std::min(value.find(u',', pos), value.size());
            item = value.substr(pos, comma - pos);
            pos = comma;
        }
        if (pos < value.size()) ++pos;  // the comma
        // Empty entries, as in "a,,b", are passed over so that the result has no doubled commas.
        if (item.empty()) continue;
        if (any) joined += u',';
        joined += engineFamilyName(item);
        any = true;
    }
    if (!any) return std::nullopt;
    return joined;
}

uint32_t CssScanner::parseColor(std::u16string_view value) {
    if (value.empty() || value.front() != u'#') return 0;
    uint32_t color = 0;
    size_t pos = 1;
    // Digits are read as one plain number, so "#F00" gives 0x000F00 and is not widened to six
    // digits. A seventh digit is left to the next loop, which answers 0 for it.
    for (; pos < value.size() && pos <= 6 && hexDigit(value[pos]) >= 0; ++pos)
        color = color << 4 | uint32_t(hexDigit(value[pos]));
    for (; pos < value.size(); ++pos)
        if (!isCssWhite(value[pos])) return 0;
    return color;
}

std::u16string CssScanner::propertyName(std::u16string_view name) {
    std::u16string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // The hyphen is dropped and the unit after it copied, in upper case if it is a to z. That
        // unit is not examined as a hyphen itself, so "a--b" becomes "a-b".
        if (name[i] == u'-' && i + 1 < name.size()) {
            const char16_t next = name[++i];
            out += next >= u'a' && next <= u'z' ? char16_t(next - 32) : next;
        } else {
            out += name[i];
        }
    }
    return out;
}

void applyStyleToCharFormat(const storage::TextFormatRecord& style, ECharFormat& format, int32_t version,
                            bool sizeCapLifted) {
    using namespace storage;
    if (style.isSet(kFontSet)) format.setFontName(utf8Of(style.font.get()), version);
    if (style.isSet(kSizeSet)) {
        const int64_t twips = coreplayer::wholePixelsToTwips(int64_t(style.size));
        // Font sizes set from a record are stored as negative twips: 12 becomes -240. Code reading
        // a size back relies on the sign and takes a size that is not negative as 0.
        format.size = -limitFontTwips(twips, sizeCapLifted);
        format.invalidate();
    }
    // Three outcomes: an unset bit leaves the flag as it was, a set bit with value 0 clears it,
    // and a set bit with another value turns it on.
    const auto setFlag = [&](TextFormatBit bit, uint8_t on, uint32_t flag) {
        if (!style.isSet(bit)) return;
        format.flags = on ? format.flags | flag : format.flags & ~flag;
    };
    setFlag(kBoldSet, style.bold, kBold);
    setFlag(kItalicSet, style.italic, kItalic);
    setFlag(kUnderlineSet, style.underline, kUnderline);
    if (style.isSet(kKerningSet)) {
        setFlag(kKerningSet, style.kerning, kKerning);
        format.invalidate();
    }
    if (style.isSet(kLetterSpacingSet)) {
        format.letterSpacing = roundedTwips(style.letterSpacing);
        format.invalidate();
    }
    // The record's color carries no alpha of its own, so the opaque bits are added here.
    if (style.isSet(kColorSet)) format.color = uint32_t(style.color) | ECharFormat::kOpaqueBlack;
    // Before version 7 an empty url or target leaves the old one standing; from 7 on it removes
    // it.
    const bool clearsOnEmpty = version >= 7;
    if (style.isSet(kUrlSet)) {
        const std::u16string url = unitsOf(style.url.get());
        // From version 8 the link is kept whole, while earlier versions have it cut to the short
        // length in setUrl.
        if (!url.empty() || clearsOnEmpty) format.setUrl(url, version >= 8);
    }
    if (style.isSet(kTargetSet)) {
        const std::string target = utf8Of(style.target.get());
        if (!target.empty() || clearsOnEmpty) format.setTarget(target);
    }
}

void applyStyleToParaFormat(const storage::TextFormatRecord& style, EParaFormat& format) {
    using namespace storage;
    if (style.isSet(kAlignSet)) format.align = style.align;
    using coreplayer::wholePixelsToTwipsSaturated;
    // Margins, indents and leading use the saturating conversion, so an extreme pixel count ends
    // at the limit of the type instead of wrapping.
    if (style.isSet(kLeftMarginSet)) format.leftMargin = wholePixelsToTwipsSaturated(style.leftMargin);
    if (style.isSet(kRightMarginSet)) format.rightMargin = wholePixelsToTwipsSaturated(style.rightMargin);
    if (style.isSet(kIndentSet)) format.indent = wholePixelsToTwipsSaturated(style.indent);
    if (style.isSet(kLeadingSet)) format.leading = wholePixelsToTwipsSaturated(style.leading);
    if (style.isSet(kBlockIndentSet)) format.blockIndent = wholePixelsToTwipsSaturated(style.blockIndent);
    // Tab stops are copied without a unit conversion, and are read back into records the same way.
    if (style.isSet(kTabStopsSet)) format.setTabStops(style.tabStops.get(), style.tabCount);
    if (style.isSet(kBulletSet)) format.bullet = style.bullet;
}

}  // namespace textclassic
