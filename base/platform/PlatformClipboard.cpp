/*
 * Stands in for a clipboard with calls that do nothing or answer none; only the holder's text is
 * real memory, freed here.
 */
#include "base/platform/PlatformClipboard.h"

#include "base/memory/SystemAlloc.h"

namespace Zunder {

ClipboardTextHolder::~ClipboardTextHolder() {
    systemFree(text);
}

void clipboardClear() {}

void clipboardSetText(const char* /*text*/, int /*contentVersion*/) {}

void clipboardSetScriptText(const char* /*utf8*/) {}

char* clipboardGetText() {
    return nullptr;
}

bool clipboardHasText() {
    return false;
}

char* clipboardTakeText(ClipboardTextHolder& holder) {
    systemFree(holder.text);
    // Cleared so that the destructor does not free it again.
    holder.text = nullptr;
    return nullptr;
}

}  // namespace Zunder
