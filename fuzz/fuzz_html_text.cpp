// HTML text and style sheets from outside into a multiline HTML text field. The first
// byte picks the content version (6 to 13), whether white space is condensed and
// whether a style sheet is attached; up to the first NUL the rest is the sheet's CSS,
// after it the field's HTML text. Whatever they hold, the field keeps its storage
// invariants and its export reads back into a second field that keeps them too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sharedobject/TextFormatRecord.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"
#include "vm/core/AvmCore.h"

namespace {

using namespace textclassic;

// Reads an optional minus and the digits after it, stopping at the first other character: "-12px"
// gives -12, while "px" and an empty value give 0. The sum is held at INT32_MAX after each digit,
// so a long digit run can't overflow the 64-bit number, and the lowest result is -2147483647.
int32_t leadingInteger(const std::u16string& value) {
    int64_t number = 0;
    size_t i = 0;
    const bool negative = !value.empty() && value[0] == u'-';
    if (negative) ++i;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
        number = std::min<int64_t>(number * 10 + (value[i] - u'0'), INT32_MAX);
    return int32_t(negative ? -number : number);
}

// The numeric, flag and display properties of a style as text format values; string
// properties stay unset.
class FuzzSheet : public StyleSheetImpl {
public:
    // Builds one record per style and stores its selector at the same index in keys_, which
    // getStyle relies on. Property names not tested here are ignored, and when a property repeats
    // the later value overwrites the earlier.
    FuzzSheet(Quenvar::AvmCore* core, const CssStyles& css) {
        using namespace storage;
        for (const CssStyle& style : css) {
            auto record = std::make_unique<TextFormatRecord>(core);
            for (const auto& [name, value] : style.properties) {
                const int32_t number = leadingInteger(value);
                // The comma joins the value and its mask bit into one statement, so both depend on
                // the if.
                if (name == u"fontSize") record->size = number, record->setMask |= kSizeSet;
                if (name == u"color")
                    record->color = int32_t(CssScanner::parseColor(value)), record->setMask |= kColorSet;
                if (name == u"marginLeft") record->leftMargin = number, record->setMask |= kLeftMarginSet;
                if (name == u"textIndent") record->indent = number, record->setMask |= kIndentSet;
                if (name == u"leading") record->leading = number, record->setMask |= kLeadingSet;
                // Dividing by 4.0 yields fractional spacing: "5" becomes 1.25.
                if (name == u"letterSpacing")
                    record->letterSpacing = number / 4.0, record->setMask |= kLetterSpacingSet;
                if (name == u"fontWeight") record->bold = value == u"bold", record->setMask |= kBoldSet;
                if (name == u"textDecoration")
                    record->underline = value == u"underline", record->setMask |= kUnderlineSet;
                if (name == u"kerning") record->kerning = number != 0, record->setMask |= kKerningSet;
                // The mask keeps the cast within 0 to 3 for any input: 6 gives 2 and -1 gives 3.
                if (name == u"textAlign") record->align = TextAlign(number & 3), record->setMask |= kAlignSet;
                // Sets no mask bit, unlike the properties above; any value other than "none" and
                // "inline" counts as Block.
                if (name == u"display")
                    record->display = value == u"none"     ? TextDisplay::None
                                      : value == u"inline" ? TextDisplay::Inline
                                                           : TextDisplay::Block;
            }
            std::string key;
            for (char16_t unit : style.selector) key += char(unit);
            keys_.push_back(key);
            records_.push_back(std::move(record));
        }
    }
    // Searches from the back, so the last of several styles with the same selector wins. The
    // record stays owned by the sheet, and an unknown key gives null.
    const storage::TextFormatRecord* getStyle(std::string_view key) override {
        for (size_t i = keys_.size(); i-- > 0;)
            if (keys_[i] == key) return records_[i].get();
        return nullptr;
    }

private:
    std::vector<std::string> keys_;
    std::vector<std::unique_ptr<storage::TextFormatRecord>> records_;
};

// Traps on a broken invariant, so that the fuzzer records the input as a crash.
void checkStorage(const RichEdit& field) {
    if (!field.hasAtLeastOneLine() || !field.textLengthIsSumOfLines() || !field.formatIndicesStable())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Player, movie and core are built once, in this order since each later one needs the player,
    // and are shared by all runs.
    static coreplayer::CorePlayer player;
    static coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    static Quenvar::AvmCore* core = player.ensureAvmCore();
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    movie.swfVersion = 6 + (switches & 7);
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    // Without a NUL the whole rest is HTML and the sheet text is empty.
    const std::string_view css = split == std::string_view::npos ? std::string_view() : rest.substr(0, split);
    const std::string_view html = split == std::string_view::npos ? rest : rest.substr(split + 1);

    std::u16string cssUnits;
    // The uint8_t cast stops sign extension where char is signed: byte 0xE9 becomes unit 0x00E9,
    // not 0xFFE9.
    for (char byte : css) cssUnits += char16_t(uint8_t(byte));
    const std::optional<CssStyles> styles = CssScanner::parseCss(cssUnits);
    // Declared before the field, so it is destroyed after it; the field is given only a raw
    // pointer.
    std::unique_ptr<FuzzSheet> sheet;
    if ((switches & 0x10) && styles) sheet = std::make_unique<FuzzSheet>(core, *styles);

    EditTextRecord record;
    record.flags = kHtml | kMultiline | kWordWrap;
    RichEdit field(&movie, record);
    // White space handling and the sheet are set before setText, so the text is read with both in
    // place.
    field.condenseWhite = (switches & 0x8) != 0;
    if (sheet) field.setStyleSheet(sheet.get());
    field.setText(html, true);
    checkStorage(field);
    // Detached first, so both exports run without the sheet.
    field.setStyleSheet(nullptr);
    const std::string exported = field.exportHtml(0, field.textLength);
    (void)field.exportHtml(field.textLength / 3, field.textLength / 2);

    // Starts from the same record but gets neither the sheet nor condenseWhite; only its storage
    // is checked, not whether its text equals the first field's.
    RichEdit again(&movie, record);
    again.setText(exported, true);
    checkStorage(again);
    return 0;
}
