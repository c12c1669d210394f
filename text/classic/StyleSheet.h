#pragma once
// Style sheets of classic text fields: the field's handle on a sheet, the CSS scanning
// that the StyleSheet class builds its styles from, and the application of one style
// (a text format record) to a field's character and paragraph formats.
//
// Style keys are lower-case: a tag name ("p", "li", "body", any other tag), a class
// with a "." in front (".note"), or a link state ("a:link", "a:hover", "a:active").
//
// CSS here is a small subset: rules of up to 16 comma-separated selectors, each rule a
// brace-enclosed list of "name: value" declarations ended by ";", a line end or "}".
// White space is tab, LF, CR and space. Property names are written in camel case
// ("font-size" is stored as "fontSize"); values are kept as written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/sharedobject/TextFormatRecord.h"
#include "text/classic/TextFormats.h"

namespace textclassic {

// A field's handle on its style sheet. The sheet outlives every field it is attached
// to, or is detached first.
class StyleSheetImpl {
public:
    virtual ~StyleSheetImpl() = default;
    // The style stored under `key` (already lower-case), or null.
    virtual const storage::TextFormatRecord* getStyle(std::string_view key) = 0;
};

// The rules of a CSS text in selector order; a selector given again replaces the style
// stored before under its key, and a property given again in one style replaces its
// value in place.
struct CssStyle {
    std::u16string selector;
    std::vector<std::pair<std::u16string, std::u16string>> properties;
};
using CssStyles = std::vector<CssStyle>;

class CssScanner {
public:
    static constexpr size_t kMostSelectorsPerRule = 16;

    // Nothing for malformed CSS, for a selector that runs to the end of the text and for
    // a rule of more than kMostSelectorsPerRule selectors. A text that ends between rules,
    // after a rule's "{" or after a "," between selectors ends the scan with what was read.
    static std::optional<CssStyles> parseCss(std::u16string_view css);
    // A comma-separated list of family names, quoted or not, as the engine's font list:
    // "sans-serif", "serif" and "mono" become "_sans", "_serif" and "_typewriter"; the
    // names are joined by "," with no spaces. Nothing when no name was found.
    static std::optional<std::u16string> parseFontFamily(std::u16string_view value);
    // "#" and up to six hexadecimal digits followed only by white space; 0 otherwise.
    static uint32_t parseColor(std::u16string_view value);
    // "font-size" -> "fontSize"; a final "-" stays.
    static std::u16string propertyName(std::u16string_view name);
};

// Applies the set character properties of `style` to `format`. A size is limited to
// 1..127 points unless `sizeCapLifted`, then only to at least 1 point.
void applyStyleToCharFormat(const storage::TextFormatRecord& style, ECharFormat& format, int32_t version,
                            bool sizeCapLifted);
// Applies the set paragraph properties of `style` to `format`; margins are pixels.
void applyStyleToParaFormat(const storage::TextFormatRecord& style, EParaFormat& format);

}  // namespace textclassic
