// Keyboard editing of a focused classic text field: a character key types, an editing key
// is looked up in the key bindings and runs a named edit command when the command's
// test allows it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "player/input/VantorKey.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextFormats.h"

namespace textclassic {

namespace {

constexpr uint8_t kModControl = 1;
constexpr uint8_t kModOption = 2;
constexpr uint8_t kModShift = 4;
constexpr uint8_t kModCommand = 8;

struct KeyBinding {
    int32_t code;
    uint8_t mask;
    const char* command;
};

// Searched in order; the first row with the key's code and modifiers wins.
constexpr KeyBinding kKeyBindings[] = {
    {32, 0, "InsertSpace"},
    {32, 4, "InsertSpace"},
    {13, 0, "InsertNewline"},
    {7, 0, "Clear"},
    {5, 0, "ToggleInsert"},
    {9, 0, "Cut"},
    {10, 0, "Copy"},
    {11, 0, "Paste"},
    {12, 0, "SelectAll"},
    {6, 0, "ForwardDelete"},
    {6, 4, "ForwardDelete"},
    {8, 0, "BackwardDelete"},
    {8, 4, "BackwardDelete"},
    {1, 0, "MoveLeft"},
    {1, 4, "MoveLeftAndModifySelection"},
    {2, 0, "MoveRight"},
    {2, 4, "MoveRightAndModifySelection"},
    {14, 0, "MoveUp"},
    {14, 4, "MoveUpAndModifySelection"},
    {15, 0, "MoveDown"},
    {15, 4, "MoveDownAndModifySelection"},
    {16, 0, "MoveUpByPageAndModifyCaret"},
    {17, 0, "MoveDownByPageAndModifyCaret"},
    {16, 4, "MovePageUpAndModifySelection"},
    {17, 4, "MovePageDownAndModifySelection"},
    {32, 2, "InsertNonBreakingSpace"},
    {32, 6, "InsertNonBreakingSpace"},
    {6, 2, "DeleteWordForward"},
    {8, 2, "DeleteWordBackward"},
    {1, 2, "MoveWordLeft"},
    {1, 6, "MoveWordLeftAndModifySelection"},
    {2, 2, "MoveWordRight"},
    {2, 6, "MoveWordRightAndModifySelection"},
    {1, 8, "MoveToBeginningOfLine"},
    {1, 12, "MoveToBeginningOfLineAndModifySelection"},
    {2, 8, "MoveToEndOfLine"},
    {2, 12, "MoveToEndOfLineAndModifySelection"},
    {1, 1, "MoveToBeginningOfLine"},
    {1, 5, "MoveToBeginningOfLineAndModifySelection"},
    {2, 1, "MoveToEndOfLine"},
    {2, 5, "MoveToEndOfLineAndModifySelection"},
    {14, 2, "MoveBackwardAndToBeginningOfParagraph"},
    {14, 6, "MoveToBeginningOfParagraphAndModifySelection"},
    {15, 2, "MoveForwardAndToEndOfParagraph"},
    {15, 6, "MoveToEndOfParagraphAndModifySelection"},
    {14, 8, "MoveToBeginningOfDocument"},
    {14, 12, "MoveToBeginningOfDocumentAndModifySelection"},
    {15, 8, "MoveToEndOfDocument"},
    {15, 12, "MoveToEndOfDocumentAndModifySelection"},
    {3, 0, "MoveToBeginningOfDocument"},
    {3, 4, "MoveToBeginningOfDocumentAndModifySelection"},
    {4, 0, "MoveToEndOfDocument"},
    {4, 4, "MoveToEndOfDocumentAndModifySelection"},
};
static_assert(std::size(kKeyBindings) == 53);

enum class Test { Editable, Selectable, CanCopy, CanCut, CanClear, CanPaste };

// What a command does; the move commands share one action told apart by these.
enum class Action {
    InsertSpace,
    InsertNonBreakingSpace,
    InsertNewline,
    Clear,
    ToggleInsert,
    Copy,
    Cut,
    Paste,
    SelectAll,
    ForwardDelete,
    BackwardDelete,
    DeleteWordForward,
    DeleteWordBackward,
    Move,
};

enum class Motion {
    Left,
    Right,
    Up,
    Down,
    WordLeft,
    WordRight,
    LineStart,
    LineEnd,
    PageUp,
    PageDown,
    BackToParagraphStart,
    ForwardToParagraphEnd,
    ParagraphStart,
    ParagraphEnd,
    DocumentStart,
    DocumentEnd,
};

struct EditCommand {
    const char* name;
    Test test;
    Action action;
    Motion motion = Motion::Left;
    bool extend = false;
};

constexpr EditCommand kEditCommands[] = {
    {"InsertSpace", Test::Editable, Action::InsertSpace},
    {"InsertNonBreakingSpace", Test::Editable, Action::InsertNonBreakingSpace},
    {"InsertNewline", Test::Editable, Action::InsertNewline},
    {"Clear", Test::CanClear, Action::Clear},
    {"ToggleInsert", Test::Editable, Action::ToggleInsert},
    {"Copy", Test::CanCopy, Action::Copy},
    {"Cut", Test::CanCut, Action::Cut},
    {"Paste", Test::CanPaste, Action::Paste},
    {"SelectAll", Test::Selectable, Action::SelectAll},
    {"ForwardDelete", Test::Editable, Action::ForwardDelete},
    {"BackwardDelete", Test::Editable, Action::BackwardDelete},
    {"DeleteWordForward", Test::Editable, Action::DeleteWordForward},
    {"DeleteWordBackward", Test::Editable, Action::DeleteWordBackward},
    {"MoveLeft", Test::Selectable, Action::Move, Motion::Left},
    {"MoveLeftAndModifySelection", Test::Selectable, Action::Move, Motion::Left, true},
    {"MoveRight", Test::Selectable, Action::Move, Motion::Right},
    {"MoveRightAndModifySelection", Test::Selectable, Action::Move, Motion::Right, true},
    {"MoveUp", Test::Selectable, Action::Move, Motion::Up},
    {"MoveUpAndModifySelection", Test::Selectable, Action::Move, Motion::Up, true},
    {"MoveDown", Test::Selectable, Action::Move, Motion::Down},
    {"MoveDownAndModifySelection", Test::Selectable, Action::Move, Motion::Down, true},
    {"MoveWordLeft", Test::Selectable, Action::Move, Motion::WordLeft},
    {"MoveWordLeftAndModifySelection", Test::Selectable, Action::Move, Motion::WordLeft, true},
    {"MoveWordRight", Test::Selectable, Action::Move, Motion::WordRight},
    {"MoveWordRightAndModifySelection", Test::Selectable, Action::Move, Motion::WordRight, true},
    {"MoveToBeginningOfLine", Test::Selectable, Action::Move, Motion::LineStart},
    {"MoveToBeginningOfLineAndModifySelection", Test::Selectable, Action::Move, Motion::LineStart, true},
    {"MoveToEndOfLine", Test::Selectable, Action::Move, Motion::LineEnd},
    {"MoveToEndOfLineAndModifySelection", Test::Selectable, Action::Move, Motion::LineEnd, true},
    {"MoveUpByPageAndModifyCaret", Test::Selectable, Action::Move, Motion::PageUp},
    {"MoveDownByPageAndModifyCaret", Test::Selectable, Action::Move, Motion::PageDown},
    {"MovePageUpAndModifySelection", Test::Selectable, Action::Move, Motion::PageUp, true},
    {"MovePageDownAndModifySelection", Test::Selectable, Action::Move, Motion::PageDown, true},
    {"MoveBackwardAndToBeginningOfParagraph", Test::Selectable, Action::Move, Motion::BackToParagraphStart},
    {"MoveBackwardAndToBeginningOfParagraphAndModifySelection", Test::Selectable, Action::Move,
     Motion::BackToParagraphStart, true},
    {"MoveForwardAndToEndOfParagraph", Test::Selectable, Action::Move, Motion::ForwardToParagraphEnd},
    {"MoveForwardAndToEndOfParagraphAndModifySelection", Test::Selectable, Action::Move,
     Motion::ForwardToParagraphEnd, true},
    {"MoveToBeginningOfParagraph", Test::Selectable, Action::Move, Motion::ParagraphStart},
    {"MoveToBeginningOfParagraphAndModifySelection", Test::Selectable, Action::Move, Motion::ParagraphStart,
     true},
    {"MoveToEndOfParagraph", Test::Selectable, Action::Move, Motion::ParagraphEnd},
    {"MoveToEndOfParagraphAndModifySelection", Test::Selectable, Action::Move, Motion::ParagraphEnd, true},
    {"MoveToBeginningOfDocument", Test::Selectable, Action::Move, Motion::DocumentStart},
    {"MoveToBeginningOfDocumentAndModifySelection", Test::Selectable, Action::Move, Motion::DocumentStart,
     true},
    {"MoveToEndOfDocument", Test::Selectable, Action::Move, Motion::DocumentEnd},
    {"MoveToEndOfDocumentAndModifySelection", Test::Selectable, Action::Move, Motion::DocumentEnd, true},
};
static_assert(std::size(kEditCommands) == 45);

// Built on first use; the table never changes after that.
const EditCommand* findEditCommand(std::string_view name) {
    static const std::unordered_map<std::string_view, const EditCommand*> table = [] {
        std::unordered_map<std::string_view, const EditCommand*> built(64);
        for (const EditCommand& command : kEditCommands) built.emplace(command.name, &command);
        return built;
    }();
    const auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

uint16_t cellCode(const RichEdit& field, int64_t index) {
    const std::optional<EChar> cell = field.getCharAt(index);
    return cell ? cell->code : 0;
}

bool betweenPairHalves(const RichEdit& field, int64_t index) {
    return index > 0 && isHighSurrogate(cellCode(field, index - 1)) && isLowSurrogate(cellCode(field, index));
}

bool passes(const RichEdit& field, Test test) {
    switch (test) {
        case Test::Editable:
            return field.isEditable();
        case Test::Selectable:
            return field.isSelectable();
        case Test::CanCopy:
            return field.canCopy();
        case Test::CanCut:
            return field.canCut();
        case Test::CanClear:
            return field.canClear();
        case Test::CanPaste:
            return field.canPaste();
    }
    return false;
}

}  // namespace

bool RichEdit::handleKey(const KeyRecord& key) {
    if (!key.nonCharacter) {
        if (key.command || !isEditable()) return false;
        const bool inserted = insertChar(char16_t(key.code));
        scrollCaretIntoView();
        if (inserted) hooks->userEdited(*this);
        return inserted;
    }
    const uint8_t mask = uint8_t((key.control ? kModControl : 0) | (key.option ? kModOption : 0) |
                                 (key.shift ? kModShift : 0) | (key.command ? kModCommand : 0));
    for (const KeyBinding& binding : kKeyBindings) {
        if (binding.code == key.code && binding.mask == mask) return runCommand(binding.command);
    }
    return false;
}

// The player's special keys carry the editing codes; a key that types nothing is looked
// up as a non-character key, so it never enters the text.
bool RichEdit::processKey(const coreplayer::VantorKey& key) {
    KeyRecord record;
    record.code = key.code;
    record.nonCharacter = key.isSpecial || key.noTextInput ? 1 : 0;
    record.shift = key.shiftDown ? 1 : 0;
    return handleKey(record);
}

bool RichEdit::runCommand(std::string_view name) {
    const EditCommand* command = findEditCommand(name);
    if (!command || !passes(*this, command->test)) return false;
    const int64_t lo = std::min(selectionStart, selectionEnd);
    const int64_t hi = std::max(selectionStart, selectionEnd);
    bool changed = true;
    const auto edited = [this, &changed] {
        scrollCaretIntoView();
        if (changed) hooks->userEdited(*this);
        return true;
    };
    const auto removeRange = [this, &changed](int64_t from, int64_t to) {
        changed = from < to;
        if (!changed) return;
        deleteRange(from, to);
        setSelection(from, from, false);
    };
    switch (command->action) {
        case Action::InsertSpace:
            insertChar(u' ');
            return edited();
        case Action::InsertNonBreakingSpace:
            insertChar(char16_t(0xA0));
            return edited();
        case Action::InsertNewline:
            if (!has(kMultiline)) return false;
            insertChar(u'\n');
            return edited();
        case Action::Clear:
            deleteSelection();
            return edited();
        case Action::ToggleInsert:
            overwriteMode = !overwriteMode;
            return false;
        case Action::Copy:
            hooks->setClipboardText(getTextRange(lo, hi, "\n"));
            return true;
        case Action::Cut:
            hooks->setClipboardText(getTextRange(lo, hi, "\n"));
            deleteSelection();
            return edited();
        case Action::Paste: {
            std::optional<std::string> text = hooks->clipboardText();
            if (!text) return true;
            std::string pasted;
            for (size_t i = 0; i < text->size(); ++i) {
                const char c = (*text)[i];
                if (!has(kMultiline)) {
                    if (c != '\r' && c != '\n') pasted += c;
                } else if (swfVersion >= 13 && c == '\r') {
                    pasted += '\n';
                    if (i + 1 < text->size() && (*text)[i + 1] == '\n') ++i;
                } else {
                    pasted += c;
                }
            }
            if (hooks->pasteInputPrevented(*this, pasted)) return true;
            insertBytes(pasted.data(), int32_t(pasted.size()), true);
            return edited();
        }
        case Action::SelectAll:
            setSelection(0, textLength, true);
            scrollH = 0;
            return true;
        case Action::ForwardDelete:
            if (lo != hi) {
                deleteSelection();
            } else {
                const int64_t n =
                    isHighSurrogate(cellCode(*this, lo)) && isLowSurrogate(cellCode(*this, lo + 1)) ? 2 : 1;
                removeRange(lo, std::min(lo + n, textLength));
            }
            return edited();
        case Action::BackwardDelete:
            if (lo != hi) {
                deleteSelection();
            } else {
                const int64_t n = lo >= 2 && betweenPairHalves(*this, lo - 1) ? 2 : 1;
                removeRange(std::max<int64_t>(lo - n, 0), lo);
            }
            return edited();
        case Action::DeleteWordBackward:
            removeRange(wordStartBefore(selectionStart), selectionEnd);
            return edited();
        case Action::DeleteWordForward:
            removeRange(selectionStart, wordEndAfter(selectionEnd));
            return edited();
        case Action::Move:
            break;
    }

    // Caret moves. The anchor stays when extending or in touch selection mode.
    const bool keepAnchor = command->extend || interactionMode == 1;
    const int64_t anchor = selectionStart;
    int64_t caret = selectionEnd;
    const auto place = [&](int64_t at, bool quiet) {
        setSelection(keepAnchor ? anchor : at, at, quiet, false, true, false);
    };
    const auto verticalMove = [&](int32_t lines, bool page) {
        keepCaretX = 1;
        const int32_t remembered = caretX;
        const LineColumn at = findLineOfIndex(caret);
        const int32_t target = at.line + lines;
        int64_t index = caret;
        if (target < 0) {
            index = page ? 0 : caret;
        } else if (target >= lineCount()) {
            index = page ? textLength : caret;
        } else {
            index = indexOfLineColumn(target, columnAtX(target, remembered));
            if (betweenPairHalves(*this, index)) ++index;
        }
        place(index, false);
        keepCaretX = 0;
        caretX = remembered;
        scrollCaretIntoView();
    };
    switch (command->motion) {
        case Motion::Left:
        case Motion::WordLeft:
            if (command->motion == Motion::Left && !command->extend && lo != hi) {
                caret = lo;
            } else {
                caret = command->motion == Motion::WordLeft ? wordStartBefore(caret)
                                                            : std::max<int64_t>(caret - 1, 0);
                if (betweenPairHalves(*this, caret)) --caret;
            }
            place(caret, true);
            return true;
        case Motion::Right:
        case Motion::WordRight:
            if (command->motion == Motion::Right && !command->extend && lo != hi) {
                caret = hi;
            } else if (command->motion == Motion::WordRight) {
                caret = wordEndAfter(caret);
                for (uint16_t c = cellCode(*this, caret);
                     caret < textLength && (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ');
                     c = cellCode(*this, caret)) {
                    ++caret;
                }
            } else {
                caret = std::min(caret + 1, textLength);
            }
            if (betweenPairHalves(*this, caret)) ++caret;
            place(caret, true);
            return true;
        case Motion::Up:
            verticalMove(-1, false);
            return true;
        case Motion::Down:
            verticalMove(1, false);
            return true;
        case Motion::PageUp:
        case Motion::PageDown: {
            const int32_t n = getVisibleLineCount();
            const int32_t limit = std::max(getMaxScrollV(), 0);
            const bool up = command->motion == Motion::PageUp;
            scrollV = std::clamp(up ? scrollV - n : scrollV + n, 0, limit);
            followScrollWithImages();
            verticalMove(up ? -n : n, true);
            return true;
        }
        case Motion::LineStart:
        case Motion::LineEnd: {
            const LineColumn at = findLineOfIndex(caret);
            int32_t column = 0;
            if (command->motion == Motion::LineEnd) {
                column = getLineLength(at.line);
                while (column > 0) {
                    const uint16_t c = line(at.line).chars[size_t(column - 1)].code;
                    if (c != u'\r' && c != u'\n') break;
                    --column;
                }
            }
            place(indexOfLineColumn(at.line, column), true);
            return true;
        }
        case Motion::BackToParagraphStart:
        case Motion::ParagraphStart: {
            int64_t start = selectionStart;
            if (command->motion == Motion::BackToParagraphStart) {
                start = lo != hi ? lo : std::max<int64_t>(selectionEnd - 1, 0);
                if (betweenPairHalves(*this, start)) --start;
            }
            // After the step left the selection is a caret at `start`.
            const int64_t kept = command->motion == Motion::BackToParagraphStart ? start : selectionEnd;
            const int64_t first = getFirstCharInParagraph(start);
            setSelection(first, command->extend ? kept : first, false, false, true, false);
            return true;
        }
        case Motion::ForwardToParagraphEnd:
        case Motion::ParagraphEnd: {
            int64_t end = selectionEnd;
            if (command->motion == Motion::ForwardToParagraphEnd) {
                end = lo != hi ? hi : std::min(selectionEnd + 1, textLength);
                if (betweenPairHalves(*this, end)) ++end;
            }
            const int64_t kept = command->motion == Motion::ForwardToParagraphEnd ? end : selectionStart;
            const int64_t last = paragraphEnd(end);
            setSelection(command->extend ? kept : last, last, false, false, true, false);
            return true;
        }
        case Motion::DocumentStart:
            setSelection(0, command->extend ? selectionEnd : 0, false, false, true, false);
            return true;
        case Motion::DocumentEnd:
            setSelection(command->extend ? selectionStart : textLength, textLength, false, false, true,
                         false);
            return true;
    }
    return true;
}

}  // namespace textclassic
