// The interactive side of a classic text field: the selection and the format that
// follows the caret, keeping the caret in view, word boundaries, and the pointer's
// presses, drags and releases. This system has no platform text input and no shift key,
// so a press places the caret at once and never extends the selection.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "text/classic/EDevice.h"
#include "text/classic/LineBreakRules.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextFormats.h"

namespace textclassic {

namespace {

bool isSpaceOrHyphen(uint16_t code) {
    return code == u' ' || code == u'-';
}

// Expects a value of 0 or more: with step 16, 0 stays 0, 1 gives 16 and 17 gives 32.
int32_t roundUpToStep(int32_t value, int32_t step) {
    return (value + step - 1) / step * step;
}

}  // namespace

// Both ends are clamped to the text but not ordered, so start may lie after end; end is where the
// caret stands. An unchanged selection returns early unless `force` is set, and a forced call
// without a change redoes the caret and scroll work but takes no format.
void RichEdit::setSelection(int64_t start, int64_t end, bool quiet, bool recordAlways, bool takeFormat,
                            bool force) {
    start = std::clamp<int64_t>(start, 0, textLength);
    end = std::clamp<int64_t>(end, 0, textLength);
    const bool changed = start != selectionStart || end != selectionEnd;
    if (!changed && !force) return;
    selectionStart = start;
    selectionEnd = end;
    // A selection cleared to 0, 0 without `recordAlways` leaves the last range alone, so
    // restoreSelection can still bring it back after blurSelection.
    if (start != 0 || end != 0 || recordAlways) {
        lastSelectionStart = start;
        lastSelectionEnd = end;
    }
    const LineColumn at = findLineOfIndex(end);
    int64_t cell = end;
    // Chooses the character whose format is taken. From version 9 a caret or a drag uses the one
    // before `end`, so a caret at 5 reads cell 4, but at column 0 it reads its own line's first
    // cell. Version 8 steps back just while dragging, and other cases read the cell at `end`.
    if (swfVersion >= 9) {
        if (start == end || dragSelecting) cell = at.column == 0 ? end : end - 1;
    } else if (swfVersion == 8 && dragSelecting) {
        cell = end - 1;
    }
    // keepCaretX protects the remembered x for one call, then is cleared.
    if (!keepCaretX) caretX = int32_t(columnX(at.line, at.column));
    keepCaretX = 0;
    if (takeFormat && (changed || !force)) {
        // The version 8 step back can give -1 when `end` is 0, hence the lower bound.
        if (const std::optional<EChar> found = getCharAt(std::max<int64_t>(cell, 0))) {
            // The field's own formats are saved on the first take only; later caret moves would
            // otherwise overwrite them with formats picked up from the text.
            if (!formatFromText) {
                savedCharFormat = charFormat;
                savedParaFormat = paraFormat;
            }
            if (const ECharFormat* format = charFormatAt(found->charFormat)) charFormat = *format;
            if (swfVersion >= 9) {
                if (const EParaFormat* format = paraFormatAt(found->paraFormat)) paraFormat = *format;
            }
            formatFromText = 1;
        }
    }
    hooks->selectionMoved(*this, quiet);
    // A quiet change still reaches the hook above but leaves the scroll position as it was.
    if (!quiet) {
        updateTextMatrix();
        scrollCaretIntoView();
    }
}

// Scrolls vertically first, then horizontally when the field does not wrap, moving no further than
// needed to show the line of selectionEnd. Listeners are told once, at the end, and only if an
// offset really changed.
void RichEdit::scrollCaretIntoView() {
    const DeviceBracket bracket(*device_);
    const LineColumn at = findLineOfIndex(selectionEnd);
    if (at.line < 0 || at.line >= lineCount()) return;
    const int32_t oldV = scrollV;
    const int32_t oldH = scrollH;
    if (at.line < scrollV) {
        scrollV = at.line;
    } else {
        const int32_t visible = getVisibleLineCount();
        if (at.line - scrollV >= visible)
            scrollV = std::clamp(at.line - visible + 1, 0, std::max(getMaxScrollV(), 0));
    }
    if (!has(kWordWrap)) {
        const int32_t width = bounds.xmax - bounds.xmin;
        if (getTextWidth() < width) {
            scrollH = 0;
        } else {
            const int32_t x = int32_t(columnX(at.line, at.column));
            // Other than right-aligned text scrolls in quarter-width steps of at least 16, so the
            // view does not shift at every character. With xmin 0, xmax 2000 and scrollH 0, a
            // caret at 2100 is 104 past the limit of 1996 and scrolls by 500.
            const int32_t step = std::max(16, width / 4);
            const bool right = paraFormat.align == storage::TextAlign::Right;
            int32_t limit = right ? bounds.xmax - 1 : bounds.xmax - 4;
            if (swfVersion >= 9 && has(kAutoSize)) limit = bounds.xmax;
            const int32_t rel = x - scrollH;
            if (rel >= limit) {
                const int32_t d = right ? rel - limit : roundUpToStep(rel - limit, step);
                setScrollH(scrollH + d);
            } else if (rel >= bounds.xmin) {
                // Right-aligned text is adjusted even with the caret in view, which puts the caret
                // at the limit; a negative result is clamped to 0 by setScrollH.
                if (right) setScrollH(x - limit);
            } else {
                const int32_t d =
                    right ? bounds.xmin + scrollH - x : roundUpToStep(bounds.xmin + scrollH - x, step);
                setScrollH(scrollH - d);
            }
        }
    }
    if (scrollV != oldV || scrollH != oldH) notifyScroll(nullptr);
}

// Clamps to the scroll range and does not call notifyScroll, so a caller that needs the
// announcement makes it itself.
void RichEdit::setScrollV(int32_t lineIndex) {
    scrollV = std::clamp(lineIndex, 0, std::max(getMaxScrollV(), 0));
    followScrollWithImages();
}

int32_t RichEdit::scrollByLines(int32_t delta) {
    const int32_t limit = std::max(getMaxScrollV(), 0);
    // The sum is taken in 64 bits so that an extreme delta cannot overflow before it is clamped.
    // The method returns the scroll limit, not the new position.
    scrollV = int32_t(std::clamp<int64_t>(int64_t(scrollV) + delta, 0, limit));
    followScrollWithImages();
    return limit;
}

void RichEdit::setScrollH(int32_t offset) {
    // Scrolling sideways needs a selectable field without word wrap, or the kScriptScrollH flag;
    // otherwise any request resets the offset to 0.
    if ((isSelectable() && !has(kWordWrap)) || has(kScriptScrollH)) {
        scrollH = std::clamp(offset, 0, std::max(getMaxScrollH(), 0));
    } else {
        scrollH = 0;
    }
}

// Tells whether a line may break after the character at `index`. An index outside the text gives
// false.
bool RichEdit::isBreakOpportunity(int64_t index) const {
    if (index < 0 || index >= textLength) return false;
    const std::optional<EChar> cell = getCharAt(index);
    if (!cell) return false;
    const std::optional<EChar> next = getCharAt(index + 1);
    const ECharFormat* format = charFormatAt(cell->charFormat);
    const coreplayer::SCharacter* font = format ? device_->findEmbeddedFont(*format) : nullptr;
    const int32_t language = font ? font->languageCode : 0;
    // From version 10 a fixed letter stands in for the following character, so the answer depends
    // on this cell alone and the last character can qualify too. Versions 6 to 9 test the real
    // pair and therefore need a next cell.
    if (swfVersion >= 10) return coreplayer::canBreakLineLegacy(char16_t(cell->code), u'a', language, false);
    if (swfVersion >= 6) {
        if (!next) return false;
        return coreplayer::canBreakLineLegacy(char16_t(cell->code), char16_t(next->code), language, false);
    }
    const ECharFormat* nextFormat = next ? charFormatAt(next->charFormat) : nullptr;
    const bool doubleByte = (format && (format->flags & kDoubleByteFont)) ||
                            (nextFormat && (nextFormat->flags & kDoubleByteFont));
    return coreplayer::canBreakDoubleByte(char16_t(cell->code), next ? char16_t(next->code) : u'\0',
                                          doubleByte);
}

// Says whether the character at `index` ends a word, not whether the position before it is an
// edge; the word scans below therefore test j - 1 when going left and j when going right. Outside
// the text the answer is false.
bool RichEdit::isWordBoundary(int64_t index) const {
    const std::optional<EChar> cell = getCharAt(index);
    const uint16_t code = cell ? cell->code : 0;
    return code == u'\n' || code == u'\r' || isBreakOpportunity(index) || isSpaceOrHyphen(code);
}

namespace {

uint16_t codeAt(const RichEdit& field, int64_t index) {
    const std::optional<EChar> cell = field.getCharAt(index);
    return cell ? cell->code : 0;
}

// True for a position between the two halves of a surrogate pair, where a caret must not stand.
bool splitsPair(const RichEdit& field, int64_t index) {
    return index > 0 && isHighSurrogate(codeAt(field, index - 1)) && isLowSurrogate(codeAt(field, index));
}

}  // namespace

// Moves left until the preceding character is a boundary. In "ab cd", with the space as the one
// boundary, index 4 gives 3; an index already at a word's start stays there.
int64_t RichEdit::wordStart(int64_t index) const {
    int64_t j = index;
    while (j >= 1 && !isWordBoundary(j - 1)) --j;
    if (splitsPair(*this, j)) --j;
    return j;
}

int64_t RichEdit::wordEnd(int64_t index) const {
    int64_t j = index;
    while (j < textLength && !isWordBoundary(j)) ++j;
    // A space or hyphen stays outside the word, but another boundary character belongs to it
    // because the break comes after it: "ab cd" from 0 ends at 2, while "ab" and a line break end
    // at 3.
    if (j < textLength && !isSpaceOrHyphen(codeAt(*this, j))) ++j;
    if (splitsPair(*this, j)) ++j;
    return std::min(j, textLength);
}

// Unlike wordStart, this leaves a word's start for the word before. In "ab cd", index 3 skips the
// space and arrives at 0.
int64_t RichEdit::wordStartBefore(int64_t index) const {
    int64_t j = std::clamp<int64_t>(index, 0, textLength);
    while (j >= 1 && isSpaceOrHyphen(codeAt(*this, j - 1))) --j;
    // Steps over one boundary that is no space or hyphen, such as a line break; without it a caret
    // just after a line break would not move at all.
    if (j >= 1 && isWordBoundary(j - 1)) --j;
    while (j >= 1 && !isWordBoundary(j - 1)) --j;
    if (splitsPair(*this, j)) --j;
    return j;
}

// The mirror of wordStartBefore: spaces and hyphens are skipped first, so in "ab cd" index 2 goes
// to 5, the end of the next word.
int64_t RichEdit::wordEndAfter(int64_t index) const {
    int64_t j = std::clamp<int64_t>(index, 0, textLength);
    while (j < textLength && isSpaceOrHyphen(codeAt(*this, j))) ++j;
    while (j < textLength && !isWordBoundary(j)) ++j;
    if (j < textLength && !isSpaceOrHyphen(codeAt(*this, j))) ++j;
    if (splitsPair(*this, j)) ++j;
    return std::min(j, textLength);
}

// Widens the range a to b by the selection mode: 0 keeps it, 1 extends it to whole words, 2 to
// whole paragraphs, and another value does nothing. Callers pass a no greater than b, since a is
// moved towards a start and b towards an end. Mode 0 is quiet, so it does not scroll the caret
// into view.
void RichEdit::extendSelection(int32_t mode, int64_t a, int64_t b) {
    switch (mode) {
        case 0:
            setSelection(a, b, true, false, true, false);
            break;
        case 1:
            setSelection(wordStart(a), wordEnd(b), false, false, true, false);
            break;
        case 2:
            setSelection(getFirstCharInParagraph(a), paragraphEnd(b), false, false, true, false);
            break;
        default:
            break;
    }
}

namespace {

// The index of a point for placing a caret (after a surrogate pair it would split) or
// for extending a drag (away from its anchor).
int64_t pointIndex(RichEdit& field, int32_t x, int32_t y, const int64_t* anchor) {
    int64_t index = field.indexAtPoint(x, y);
    // With a pair in cells 4 and 5, index 5 becomes 6 for a caret or an anchor at 2, but 4 for an
    // anchor at 9, so the whole pair joins the drag.
    if (splitsPair(field, index)) index = anchor && index < *anchor ? index - 1 : index + 1;
    return index;
}

}  // namespace

// Runs the press, move and release sequence and returns whether the field used the event. A press
// records its point and sets pressStarted, which lets a later move begin a drag; the release ends
// that permission. A cancel clears pointerActive alone and is never reported as used.
bool RichEdit::handlePointer(const PointerEvent& event) {
    if (event.kind == kCancel) {
        pointerActive = 0;
        return false;
    }
    pointerActive = 1;
    mouseX = event.x;
    mouseY = event.y;
    const int32_t x = event.x;
    const int32_t y = event.y;
    bool used = false;
    switch (event.kind) {
        case kPress: {
            downTime = hooks->playerTimeMs(*this);
            downX = x;
            downY = y;
            // The raw point is kept beside the field point because the release measures its travel
            // in view pixels.
            downGlobalX = event.rawX;
            downGlobalY = event.rawY;
            lastDragX = x;
            lastDragY = y;
            pressedInSelection = 0;
            pressStarted = 1;
            dragSelecting = 0;
            if (event.clickCount == 1) {
                std::string target;
                const bool link = linkAtPoint(x, y, target).has_value();
                // A field that cannot be selected takes the press just when it lands on a link.
                if (!isSelectable()) {
                    pointerActive = 0;
                    used = link;
                } else {
                    const int64_t lo = std::min(selectionStart, selectionEnd);
                    const int64_t hi = std::max(selectionStart, selectionEnd);
                    const int64_t idx = pointIndex(*this, x, y, nullptr);
                    // The range is half open: with 3 to 7 selected, a press at 6 keeps the
                    // selection until the release or a drag, while a press at 7 places a new
                    // caret.
                    if (lo <= idx && idx < hi) {
                        pressedInSelection = 1;
                    } else {
                        selectMode = 0;
                        dragAnchor = dragEnd = idx;
                        extendSelection(0, idx, idx);
                        used = true;
                    }
                }
            } else if (event.clickCount == 2 && isSelectable()) {
                // An empty selection is widened to the word under the pointer, or to the whole
                // text in a password field. A range still selected is kept and the press continues
                // it as a drag.
                if (selectionStart == selectionEnd) {
                    if (has(kPassword)) {
                        setSelection(0, textLength, false, false, true, false);
                    } else {
                        const int64_t idx = pointIndex(*this, x, y, nullptr);
                        setSelection(wordStart(idx), wordEnd(idx), false, false, true, false);
                    }
                    // Later moves of this press now extend by whole words.
                    selectMode = 1;
                } else {
                    dragSelecting = 1;
                }
                used = true;
            } else if (event.clickCount >= 3 && isSelectable()) {
                const int64_t idx = indexAtPoint(x, y);
                extendSelection(2, idx, idx);
                // If the paragraph gave an empty range, no paragraph drag is started.
                if (selectionStart != selectionEnd) {
                    dragAnchor = dragEnd = idx;
                    selectMode = 2;
                    dragSelecting = 1;
                }
                used = true;
            }
            pointerDown = 1;
            break;
        }
        case kMove:
            if (!isSelectable() || (!dragSelecting && !pressStarted)) break;
            if (!dragSelecting) {
                dragSelecting = 1;
                // The anchor comes from the press point because a press inside the selection and a
                // double press do not set one. A drag already running keeps its anchor.
                dragAnchor = pointIndex(*this, downX, downY, nullptr);
            }
            dragEnd = pointIndex(*this, x, y, &dragAnchor);
            // The ends are ordered for extendSelection, so dragging from 8 back to 3 selects 3 to
            // 8 with the caret at 8.
            extendSelection(selectMode, std::min(dragAnchor, dragEnd), std::max(dragAnchor, dragEnd));
            clickPending = 0;
            used = true;
            break;
        case kRelease: {
            pressStarted = 0;
            std::string target;
            if (const std::optional<std::u16string> url = linkAtPoint(x, y, target)) {
                // A link is followed only when the pointer moved less than 5 pixels on both axes
                // since the press: 4 is still a click, 5 is not.
                if (std::abs(event.rawX - downGlobalX) < 5 && std::abs(event.rawY - downGlobalY) < 5) {
                    hooks->followLink(*this, *url, target);
                    used = true;
                    pointerDown = 0;
                    break;
                }
            }
            // The press left the selection in place and no drag followed, so it was a plain click:
            // the range now collapses to a caret at the pointer.
            if (pressedInSelection && !dragSelecting && selectionStart != selectionEnd) {
                const int64_t idx = pointIndex(*this, x, y, nullptr);
                setSelection(idx, idx, false, false, true, false);
                used = true;
            } else {
                dragSelecting = 0;
            }
            pointerDown = 0;
            break;
        }
        default:
            break;
    }
    return used;
}

// Fields without embedded fonts work in view pixels directly. The others scale the point up to the
// antialiased raster, so pixel 100 at scale 4 is 400, and then go through the inverse text matrix.
// The product is formed in 64 bits and clamped to avoid overflow.
Zunder::SPOINT RichEdit::pointerToField(Zunder::SPOINT viewPixel) const {
    if (!has(kEmbeddedFonts) || !owner) return viewPixel;
    coreplayer::DisplayList* list = owner->getDisplayList();
    const int32_t aa = list ? list->getAntialiasScale() : owner->player->displayList.getAntialiasScale();
    return rasterToField(
        Zunder::SPOINT{int32_t(std::clamp<int64_t>(int64_t(viewPixel.x) * aa, INT32_MIN, INT32_MAX)),
                       int32_t(std::clamp<int64_t>(int64_t(viewPixel.y) * aa, INT32_MIN, INT32_MAX))});
}

Zunder::SPOINT RichEdit::rasterToField(Zunder::SPOINT raster) const {
    if (!owner) return raster;
    if (!has(kEmbeddedFonts)) {
        coreplayer::DisplayList* list = owner->getDisplayList();
        // The lower bound of 1 prevents a division by zero; at scale 4, raster 400 is field 100.
        const int32_t aa =
            std::max(list ? list->getAntialiasScale() : owner->player->displayList.getAntialiasScale(), 1);
        return Zunder::SPOINT{raster.x / aa, raster.y / aa};
    }
    Zunder::MATRIX inverse;
    // A matrix that cannot be inverted leaves the point unconverted.
    if (!textMatrix.invert(inverse, owner->player)) return raster;
    Zunder::SPOINT field;
    inverse.transformPoint(raster, field);
    return field;
}

bool RichEdit::characterAtRasterPoint(Zunder::SPOINT raster) {
    // The matrix must be current before rasterToField inverts it; trackPointer keeps the same
    // order.
    updateTextMatrix();
    const Zunder::SPOINT at = rasterToField(raster);
    return characterAtPoint(at.x, at.y);
}

bool RichEdit::trackPointer(Zunder::SPOINT viewPixel, PointerKind kind, int32_t clickCount) {
    updateTextMatrix();
    const Zunder::SPOINT at = pointerToField(viewPixel);
    return handlePointer({at.x, at.y, viewPixel.x, viewPixel.y, kind, clickCount});
}

std::optional<std::u16string> RichEdit::linkAtPoint(int32_t x, int32_t y, std::string& target) {
    // Cleared first, so a point without a link leaves no earlier target behind.
    target.clear();
    if (!has(kHtml)) return std::nullopt;
    const std::optional<LineColumn> at = cellUnderPoint(x, y);
    if (!at) return std::nullopt;
    const std::optional<EChar> cell = getCharAt(indexOfLineColumn(at->line, at->column));
    if (!cell) return std::nullopt;
    const ECharFormat* format = charFormatAt(cell->charFormat);
    if (!format || format->url.empty()) return std::nullopt;
    target = format->target;
    return format->url;
}

// Mode 1 turns drag selection on and a different mode turns it off, after the hook has run.
// Without a script owner, or when the mode is already set, nothing changes, dragSelecting
// included.
void RichEdit::setInteractionMode(int32_t mode) {
    if (!hooks->hasScriptOwner(*this) || mode == interactionMode) return;
    interactionMode = mode;
    hooks->interactionModeChanged(*this);
    dragSelecting = mode == 1 ? 1 : 0;
}

// Meant to be called repeatedly during a drag: while the pointer is outside the field it moves the
// view by at most one line and one sideways step per 100 ms. The selection itself is not touched.
void RichEdit::autoScrollDrag() {
    if (!isSelectable() || !dragSelecting) return;
    if (mouseX >= bounds.xmin && mouseX <= bounds.xmax && mouseY >= bounds.ymin && mouseY <= bounds.ymax)
        return;
    const int64_t now = hooks->playerTimeMs(*this);
    if (now - lastAutoScrollTime < 100) return;
    lastAutoScrollTime = now;
    const int32_t oldV = scrollV;
    const int32_t oldH = scrollH;
    if (mouseY < bounds.ymin && selectionEnd >= 1 && scrollV >= 1) {
        --scrollV;
    } else if (mouseY > bounds.ymax && selectionEnd < textLength && scrollV < getMaxScrollV()) {
        ++scrollV;
    }
    if (!has(kWordWrap)) {
        const int32_t step = std::max((bounds.xmax - bounds.xmin) / 4, 16);
        const LineColumn at = findLineOfIndex(selectionEnd);
        int32_t lineEnd = 0;
        const int32_t x0 = int32_t(columnX(at.line, 0, &lineEnd));
        if (mouseX > bounds.xmax && at.column < getLineLength(at.line)) {
            // The target stops one step short of the line's width: with a width of 3000 and a step
            // of 500, scrollH 2300 goes to 2500 rather than 2800.
            setScrollH(std::min(scrollH + step, std::max(lineEnd - x0 - step, 0)));
        } else if (mouseX < bounds.xmin && at.column >= 1) {
            setScrollH(scrollH - step);
        }
    }
    if (scrollV != oldV || scrollH != oldH) notifyScroll(nullptr);
}

int32_t RichEdit::columnAtX(int32_t lineIndex, int32_t x) {
    // A caret past the line's break would stand on the next line.
    int32_t length = getLineLength(lineIndex);
    while (length > 0) {
        const uint16_t code = line(lineIndex).chars[size_t(length - 1)].code;
        if (code != u'\r' && code != u'\n') break;
        --length;
    }
    // A binary search over the caret positions 0 to `length`, both included; it relies on columnX
    // growing with the column.
    int32_t lo = 0;
    int32_t hi = length;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t at = int32_t(columnX(lineIndex, mid));
        if (at == x) return mid;
        if (at < x) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // `lo` is the first column right of x.
    if (lo == 0) return 0;
    if (lo > length) return length;
    const double before = columnX(lineIndex, lo - 1);
    const double after = columnX(lineIndex, lo);
    // Picks the nearer edge, with a tie going right: between edges at 100 and 140, x 120 gives
    // `lo` and 119 gives the column before.
    return after - x <= (after - before) / 2 ? lo : lo - 1;
}

}  // namespace textclassic
