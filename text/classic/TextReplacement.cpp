/*
 * Edits the text of a classic field: inserting, deleting, reading ranges back as bytes and
 * applying the restrict string. Typed characters and byte strings go through `replaceSelection`,
 * which deletes the selection, turns the new text into cells with `filterInput`, inserts them line
 * by line and then rewraps. Positions are counted in UTF-16 units, and `selectionEnd` is the
 * insertion point. The movie version chooses between UTF-8 and code page bytes, between rewrap
 * paths, and how an empty restrict string or empty insertion is treated.
 */
#include <algorithm>
#include <stdexcept>

#include "base/text/TextEncoding.h"
#include "text/classic/RichEdit.h"

namespace textclassic {

namespace {

// Stops short of INT32_MAX by twice the spare cells, so a line length plus that margin still fits
// in 32 bits.
constexpr int64_t kMaxLineCells = INT32_MAX - 2 * ELine::kSpareCells;

bool isUpper(char16_t code) {
    return code >= u'A' && code <= u'Z';
}
bool isLower(char16_t code) {
    return code >= u'a' && code <= u'z';
}
// Converts ASCII letters only. Other codes come back unchanged, so callers compare the result with
// the input to learn whether a second case exists.
char16_t otherCase(char16_t code) {
    return isUpper(code) ? char16_t(code + 32) : isLower(code) ? char16_t(code - 32) : code;
}

}  // namespace

// An empty string builds no bitmap, which `filterInput` tests through `hasBitmap`. Otherwise each
// unescaped `^` flips between allowing and refusing: "A-Z^Q" sets A to Z, flips, then clears Q.
RestrictFilter::RestrictFilter(std::u16string_view restrict, bool active) : active_(active) {
    if (restrict.empty()) return;
    constexpr size_t kWords = 65536 / 64;
    bits_ = std::make_unique<uint64_t[]>(kWords);
    // A leading `^` starts from everything allowed. The loop then meets the same `^` and flips
    // `allow` to false, so "^0-9" clears just the digits.
    if (restrict.front() == u'^') std::fill_n(bits_.get(), kWords, ~uint64_t(0));
    bool allow = true, escaped = false, rangeOpen = false;
    char16_t previous = 0;
    for (char16_t code : restrict) {
        if (!escaped) {
            if (code == u'-') {
                rangeOpen = true;
                continue;
            }
            if (code == u'\\') {
                // `rangeOpen` survives the backslash, so an escaped character can close a range.
                escaped = true;
                continue;
            }
            if (code == u'^') {
                allow = !allow;
                continue;
            }
        }
        set(code, allow);
        // The end of the range was already set above, as was its start when it was read. A
        // reversed range such as "Z-A" therefore covers its two end characters and nothing
        // between.
        if (rangeOpen) {
            if (previous <= code) setRange(previous, code, allow);
            previous = 0;
        } else {
            previous = code;
        }
        rangeOpen = escaped = false;
    }
}

void RestrictFilter::set(char16_t code, bool allowed) {
    setRange(code, code, allowed);
}

// Whole words at a time: a restrict string of many wide ranges costs its length, not its
// length times the range widths.
void RestrictFilter::setRange(char16_t first, char16_t last, bool allowed) {
    // Expects `first` <= `last`. For A to Z (65 to 90) both ends fall in word 1, with `low` 1 and
    // `high` 26, so the mask covers bits 1 to 26. Words between the two ends take the full mask,
    // and neither shift ever reaches 64, which would be undefined.
    for (uint32_t word = first >> 6; word <= uint32_t(last >> 6); ++word) {
        const uint32_t low = word == uint32_t(first >> 6) ? first & 63 : 0;
        const uint32_t high = word == uint32_t(last >> 6) ? last & 63 : 63;
        const uint64_t mask = (~uint64_t(0) >> (63 - high)) & (~uint64_t(0) << low);
        bits_[word] = allowed ? bits_[word] | mask : bits_[word] & ~mask;
    }
}

// Both indices are in-out: when filtering is needed they are interned again after the font is
// selected. Either may come back as `kNoFormat`, in which case the cells carry a meaningless
// narrowed index, so the caller must test both before using the result.
std::vector<EChar> RichEdit::filterInput(std::u16string_view text, bool asUserInput, uint32_t& charIndex,
                                         uint32_t& paraIndex) {
    std::vector<EChar> cells;
    cells.reserve(text.size());
    const bool embedded = has(kEmbeddedFonts);
    std::optional<RestrictFilter> filter;
    if (restrictSet) filter.emplace(restrict, true);
    // Up to version 8 an empty restrict string has no bitmap and so does not count as restricting;
    // from version 9 it is enough that one was set.
    const bool restricting = swfVersion <= 8 ? filter && filter->hasBitmap() : restrictSet != 0;
    if (!embedded && !restricting) {
        for (char16_t code : text) cells.push_back({code, uint16_t(charIndex), uint16_t(paraIndex)});
        return cells;
    }
    hooks->selectFont(*this, charFormat);
    charIndex = internCharFormat(charFormat);
    paraIndex = internParaFormat(paraFormat);
    std::vector<uint16_t> glyphs;
    if (embedded) {
        glyphs.resize(text.size());
        hooks->glyphsFor(*this, charFormat, text.data(), text.size(), glyphs.data());
    }
    for (size_t at = 0; at < text.size(); ++at) {
        char16_t code = text[at];
        bool acceptable = true;
        if (embedded) {
            uint16_t glyph = glyphs[at];
            // For text that is not user input, a letter missing from the embedded font is looked
            // up in its other case too. That only decides acceptance; the stored code does not
            // change here.
            if (glyph == RichEditHooks::kMissingGlyph && !asUserInput && otherCase(code) != code)
                glyph = hooks->glyphFor(*this, charFormat, otherCase(code));
            // From version 6, text set by other means than user input is kept even without a
            // glyph, while a typed character without one is refused.
            acceptable = glyph != RichEditHooks::kMissingGlyph || (!asUserInput && swfVersion >= 6);
        }
        bool keep = acceptable;
        if (asUserInput && filter) {
            if (filter->allows(code)) {
                // A typed letter that is refused may enter in its other case: with "A-Z", a typed
                // q is stored as Q.
                keep = acceptable;
            } else if (otherCase(code) != code && filter->allows(otherCase(code))) {
                code = otherCase(code);
                keep = true;
            } else {
                keep = false;
            }
        }
        // Line breaks pass whatever the font or restrict string says.
        if (keep || isLineBreak(code)) cells.push_back({code, uint16_t(charIndex), uint16_t(paraIndex)});
    }
    return cells;
}

// Before version 8 empty text leaves the selection alone; from version 8 it still deletes it.
// `maxChars`, the restrict string and overwriting apply to user input only.
void RichEdit::replaceSelection(std::u16string_view text, bool asUserInput, bool quietCaret) {
    if (text.empty() && swfVersion < 8) return;
    if (int64_t(text.size()) > kMaxLineCells) throw std::length_error("text field insertion too long");
    deleteSelection();
    // Looked up after the deletion, which moves the caret and can remove lines.
    const LineColumn caretAt = findLineOfIndex(selectionEnd);
    if (caretAt.line >= lineCount()) insertLine(caretAt.line);
    uint32_t charIndex = internCharFormat(charFormat);
    uint32_t paraIndex = internParaFormat(paraFormat);
    if (charIndex == kNoFormat || paraIndex == kNoFormat) return;
    const std::vector<EChar> cells = filterInput(text, asUserInput, charIndex, paraIndex);
    if (charIndex == kNoFormat || paraIndex == kNoFormat) return;
    const bool overwrite = asUserInput && !hooks->insertModeOn();

    markLayoutStale();
    int64_t caret = selectionEnd;
    int32_t lineIndex = caretAt.line;
    int32_t column = caretAt.column;
    // Each pass inserts one segment, up to and including its line break: "ab\rcd" goes in as
    // "ab\r" and then "cd".
    for (size_t start = 0; start < cells.size();) {
        size_t end = start;
        while (end < cells.size() && !isLineBreak(cells[end].code)) ++end;
        if (end < cells.size()) ++end;
        int64_t segment = int64_t(end - start);
        ELine& current = line(lineIndex);
        if (asUserInput && maxChars > 0) {
            if (overwrite) {
                // Overwriting may reuse the cells of this line, so the room is the limit less the
                // text outside it. With `maxChars` 10, `textLength` 8, a line of 5 and column 3,
                // the room is 7, and a segment of 6 is cut to 4.
                const int64_t room = maxChars - (textLength - current.length);
                if (std::max<int64_t>(current.length, column + segment) > room)
                    segment = current.length > room ? 0 : room - column;
            } else {
                segment = std::min<int64_t>(segment, maxChars - textLength);
            }
            if (segment <= 0) break;
        }
        if (current.length + segment > kMaxLineCells) throw std::length_error("text field line too long");
        current.insertChars(column, &cells[start], int32_t(segment), overwrite);
        caret += segment;
        column += int32_t(segment);
        // The cells after an inserted break move to a new line: "x\r" put between "ab" and "cd"
        // leaves "abx\r" and "cd". The line is fetched again because `insertLine` changes the line
        // storage, so `current` must not be used past it.
        if (isLineBreak(cells[start + size_t(segment) - 1].code)) {
            insertLine(lineIndex + 1);
            ELine& broken = line(lineIndex);
            if (column < broken.length) {
                line(lineIndex + 1)
                    .insertChars(0, broken.chars.get() + column, broken.length - column, false);
                broken.deleteChars(column, broken.length - column);
            }
            ++lineIndex;
            column = 0;
        }
        // A segment cut by `maxChars` ends the insertion; carrying on would skip characters and
        // join later text to it.
        if (start + size_t(segment) != end) break;
        start = end;
    }

    checkStorage();
    // An import from version 8 on sets the caret fields directly and skips both the rewrap and
    // `setSelection`.
    if (importing && swfVersion >= 8) {
        selectionStart = selectionEnd = lastSelectionStart = lastSelectionEnd = caret;
        return;
    }
    if (has(kWordWrap)) {
        if (swfVersion >= 7) {
            // Starts one line early, because an edit can change where the line above it breaks.
            hooks->rewrap(*this, std::max(caretAt.line - 1, 0), -1);
        } else {
            hooks->rewrap(*this, caretAt.line, lineIndex);
            if (caretAt.line > 0) hooks->rewrapLineLegacy(*this, caretAt.line - 1);
        }
    }
    if (selectionEnd != caret && !settingText) setSelection(caret, caret, quietCaret);
}

// From version 6 the bytes are UTF-8. Below it they are code page bytes, and a lead byte joins the
// next one in a single unit: 0x82 0xA0 becomes 0x82A0. A lead byte with nothing after it is
// dropped.
void RichEdit::insertBytes(const char* bytes, int32_t length, bool asUserInput) {
    if (!bytes || length < 0) return;
    std::u16string units;
    if (swfVersion >= 6) {
        // The first call only measures; the second fills the buffer, which is then trimmed to the
        // count returned, with a negative result taken as zero.
        const int32_t count = Zunder::utf8ToUtf16(bytes, length, nullptr, 0);
        units.resize(size_t(count) + 1);
        units.resize(size_t(std::max(Zunder::utf8ToUtf16(bytes, length, units.data(), count), 0)));
    } else {
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t byte = uint8_t(bytes[i]);
            if (!hooks->isLeadByte(byte)) {
                units += char16_t(byte);
            } else if (i + 1 < length) {
                units += char16_t(byte << 8 | uint8_t(bytes[++i]));
            }
        }
    }
    replaceSelection(units, asUserInput, true);
}

// Returns false only when the hooks prevent the input; a read-only field ignores the character and
// still returns true.
bool RichEdit::insertChar(char16_t code) {
    if (isReadOnly()) return true;
    if (swfVersion >= 6) {
        if (hooks->textInputPrevented(*this, code)) {
            hooks->showCaret(*this);
            return false;
        }
        replaceSelection(std::u16string_view(&code, 1), true, true);
    } else if (code != 0) {
        replaceSelection(std::u16string_view(&code, 1), true, true);
    }
    hooks->showCaret(*this);
    return true;
}

// A selection may run backwards, so its ends are ordered first. The caret collapses to the lower
// one, which is where `replaceSelection` then inserts.
void RichEdit::deleteSelection() {
    if (selectionStart == selectionEnd) return;
    const int64_t from = std::min(selectionStart, selectionEnd);
    deleteRange(from, std::max(selectionStart, selectionEnd));
    setSelection(from, from, false);
    hooks->showCaret(*this);
}

// Takes a half-open range, cut to the text. Images go first, while `from` and `to` still name
// positions in the unedited text.
void RichEdit::deleteRange(int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, textLength);
    if (from >= to) return;
    removeImagesInRange(from, to);
    markLayoutStale();
    const LineColumn first = findLineOfIndex(from);
    LineColumn last = findLineOfIndex(to);
    // An end at the very end of the text may be reported past the last line; it is brought back to
    // that line's end.
    if (last.line >= lineCount()) last = {lineCount() - 1, line(lineCount() - 1).length};
    if (first.line == last.line) {
        line(first.line).deleteChars(first.column, last.column - first.column);
    } else {
        line(first.line).deleteChars(first.column, line(first.line).length - first.column);
        line(last.line).deleteChars(0, last.column);
        removeLines(first.line + 1, last.line - 1);
    }
    checkStorage();
    if (swfVersion >= 7) {
        hooks->rewrap(*this, std::max(first.line - 1, 0), -1);
    } else {
        // Rewrapping the line before may split or join lines; the second rewrap follows the
        // first edited line to where that left it.
        int32_t edited = first.line;
        if (first.line > 0) {
            const int32_t linesBefore = lineCount();
            hooks->rewrapLineLegacy(*this, first.line - 1);
            edited = std::clamp(first.line + lineCount() - linesBefore, 0, lineCount() - 1);
        }
        hooks->rewrapLineLegacy(*this, edited);
    }
}

// Code 13 is dropped and code 10 becomes the separator, or "\r" without one. Below version 6 a
// unit of 256 or more is written as two bytes, reversing the pairing in `insertBytes`.
std::string RichEdit::getTextRange(int64_t from, int64_t to, const char* separator) const {
    std::string out;
    from = std::max<int64_t>(from, 0);
    to = std::min(to, textLength);
    if (from >= to) return out;
    out.reserve(size_t(to - from + 2));
    const std::u16string units = text().substr(size_t(from), size_t(to - from));
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t code = units[i];
        if (code == 13) continue;
        if (code == 10) {
            out += separator ? separator : "\r";
        } else if (swfVersion >= 6) {
            const char16_t next = i + 1 < units.size() ? units[i + 1] : 0;
            char bytes[8];
            out.append(bytes, size_t(Zunder::encodeUtf8Char(code, next, bytes, bytes + sizeof bytes)));
            // The low surrogate was encoded together with the high one, so it is skipped.
            if (isHighSurrogate(code) && isLowSurrogate(next)) ++i;
        } else {
            if (code >= 256) out += char(code >> 8);
            out += char(code & 0xFF);
        }
    }
    return out;
}

void RichEdit::setRestrict(const std::u16string* restrictText) {
    if (restrictText) {
        restrict = *restrictText;
        restrictSet = 1;
        return;
    }
    restrict.clear();
    if (swfVersion >= 9) restrictSet = 1;
}

// Only tests, changing nothing. A letter whose other case is allowed passes, since `filterInput`
// swaps it on insertion.
bool RichEdit::passesRestrict(std::u16string_view text, bool asUserInput) const {
    if (!asUserInput || text.empty()) return true;
    if (swfVersion < 9 ? !restrictSet || restrict.empty() : !restrictSet) return true;
    const RestrictFilter filter(restrict, true);
    return std::all_of(text.begin(), text.end(), [&](char16_t code) {
        return filter.allows(code) || filter.allows(otherCase(code)) || isLineBreak(code);
    });
}

// Cells name their formats by index, so recolouring the table in place recolours existing text
// without touching a cell. `charFormat` covers text inserted later.
void RichEdit::setTextColor(uint32_t argb) {
    charFormat.color = argb;
    for (ECharFormat& format : charFormats) format.color = argb;
}

void RichEdit::replaceAllText(std::string_view bytes) {
    deleteRange(0, textLength);
    // Capped because `insertBytes` takes a 32-bit length and ignores a negative one.
    insertBytes(bytes.data(), int32_t(std::min<size_t>(bytes.size(), INT32_MAX)), false);
}

}  // namespace textclassic
