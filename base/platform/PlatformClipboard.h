#pragma once
// The system clipboard on this platform, which has none: setting text has no effect,
// nothing can be pasted, and the question whether text can be pasted is answered false.

namespace Zunder {

// The core globals' buffer for pasted text, from systemAlloc. Dying frees it.
class ClipboardTextHolder {
public:
    ClipboardTextHolder() = default;
    ~ClipboardTextHolder();
    ClipboardTextHolder(const ClipboardTextHolder&) = delete;
    ClipboardTextHolder& operator=(const ClipboardTextHolder&) = delete;

    char* text = nullptr;
};

void clipboardClear();
// Text of content below version 6 is code-page bytes, later content's is UTF-8.
void clipboardSetText(const char* text, int contentVersion);
// Script text, after its conversion to UTF-8.
void clipboardSetScriptText(const char* utf8);
// Pasted text the caller would own; none here.
char* clipboardGetText();
bool clipboardHasText();
// Frees the text the holder kept, clears it and answers the newly pasted text: none.
char* clipboardTakeText(ClipboardTextHolder& holder);

}  // namespace Zunder
