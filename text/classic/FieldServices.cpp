// The operations the display list, the platform text input and the script classes call
// around a field's core: the text focus, remembering and restoring the selection across
// focus changes, copying and restoring cells with their formats, and the auto-size
// setter.

#include <algorithm>
#include <string>

#include "base/text/TextEncoding.h"
#include "display/node/SObject.h"
#include "text/classic/ELine.h"
#include "text/classic/RichEdit.h"

namespace textclassic {

void RichEdit::blurSelection() {
    if (owner && owner->getScriptObject()) {
        lastSelectionStart = selectionStart;
        lastSelectionEnd = selectionEnd;
    }
    if (!alwaysShowSelection) setSelection(0, 0, true);
}

void RichEdit::setFocus(bool on) {
    if (!on) blurSelection();
    setInteractionMode(0);
}

// Content below this version hears of no scrolling. A field without a node has no
// script object, so its hooks announce nothing.
constexpr int32_t kFirstVersionNotifyingScroll = 6;

void RichEdit::notifyScroll(bool* outChanged) {
    followScrollWithImages();
    if (swfVersion < kFirstVersionNotifyingScroll) return;
    const int32_t maxV = getMaxScrollV();
    const int32_t maxH = getMaxScrollH();
    if (scrollV == lastScrollV && maxV == lastMaxScrollV && scrollH == lastScrollH && maxH == lastMaxScrollH)
        return;
    lastScrollV = scrollV;
    lastMaxScrollV = maxV;
    lastScrollH = scrollH;
    lastMaxScrollH = maxH;
    hooks->scrolled(*this);
    if (outChanged) *outChanged = true;
}

void RichEdit::saveSelection() {
    lastSelectionStart = selectionStart;
    lastSelectionEnd = selectionEnd;
}

void RichEdit::restoreSelection() {
    if (lastSelectionStart < 0 && lastSelectionEnd < 0)
        setSelection(0, textLength, true);
    else
        setSelection(lastSelectionStart, lastSelectionEnd, true);
}

std::vector<EChar> RichEdit::copyCells(int64_t from, int64_t to) const {
    from = std::clamp<int64_t>(from, 0, textLength);
    to = std::clamp<int64_t>(to, 0, textLength);
    if (from >= to) return {};
    std::vector<EChar> cells;
    cells.reserve(size_t(to - from + 1));
    for (int64_t index = from; index < to; ++index) cells.push_back(*getCharAt(index));
    cells.push_back(EChar{});
    return cells;
}

// A zero code ends the cells; a restore never writes past the text's end.
void RichEdit::restoreCells(int64_t at, const EChar* cells) {
    if (!cells || at < 0) return;
    for (int64_t index = at; cells->code != 0 && index < textLength; ++index, ++cells) {
        const LineColumn place = findLineOfIndex(index);
        ELine& current = line(place.line);
        current.chars[size_t(place.column)] = *cells;
        current.invalidateLayout();
    }
    markLayoutStale();
}

void RichEdit::setAutoSize(int32_t mode) {
    autoSizeMode = mode;
    invalidateMetrics();
}

void RichEdit::selectComposition() {
    if (compositionStart < compositionEnd) setSelection(compositionStart, compositionEnd, true);
}

namespace {

// Sets a flag for its scope.
class RestoringFlag {
public:
    explicit RestoringFlag(uint8_t& flag) : flag_(flag), was_(flag) { flag_ = 1; }
    RestoringFlag(const RestoringFlag&) = delete;
    RestoringFlag& operator=(const RestoringFlag&) = delete;
    ~RestoringFlag() { flag_ = was_; }

private:
    uint8_t& flag_;
    const uint8_t was_;
};

}  // namespace

// The inserted range starts where the replaced selection started and ends at the new
// caret, whatever the input filters let through.
void RichEdit::setComposition(std::u16string_view text, int64_t selStart, int64_t selEnd) {
    if (isReadOnly()) return;
    const RestoringFlag scope(composing);
    setSelection(compositionStart, compositionEnd, true);
    const int64_t start = selectionStart;
    replaceSelection(text, false, true);
    compositionStart = start;
    compositionEnd = selectionEnd;
    setSelection(compositionStart + selStart, compositionStart + selEnd, true);
}

void RichEdit::commitComposition(std::u16string_view text) {
    const RestoringFlag scope(composing);
    setSelection(compositionStart, compositionEnd, true);
    replaceSelection(text, true, true);
    compositionStart = compositionEnd = 0;
    setSelection(selectionStart, selectionEnd, false);
}

void RichEdit::commitCompositionWithEvent(std::u16string_view text) {
    if (isReadOnly() || compositionStart >= compositionEnd) return;
    std::string utf8;
    if (!text.empty()) {
        const int32_t count = int32_t(text.size());
        utf8.resize(size_t(Zunder::utf16ToUtf8(text.data(), count, nullptr, 0)));
        utf8.resize(size_t(Zunder::utf16ToUtf8(text.data(), count, utf8.data(), int32_t(utf8.size()))));
    }
    if (hooks->pasteInputPrevented(*this, utf8)) {
        commitComposition(u"");
        return;
    }
    commitComposition(text);
    hooks->userEdited(*this);
}

}  // namespace textclassic
