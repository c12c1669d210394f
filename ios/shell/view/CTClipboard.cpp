/*
 * Moves text between a script clipboard and a UIPasteboard that is chosen once, at construction. A
 * read goes through runDataHandler first, so script code can fill the pasteboard just before
 * getString looks at it, while putString and the clearing calls write straight to it. The
 * pasteboard pointer is the state kept here; the handler lives with the owner under the text
 * format's name.
 */
#include "ios/shell/view/CTClipboard.h"

#include <cstring>
#include <string>

#include "api/system/ClipboardObject.h"
#include "host/uikit/UIPasteboard.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace ios {

using host::UIPasteboard;
using Quenvar::Atom;

CTClipboard::CTClipboard(Quenvar::ClipboardObject* owner, bool unique)
    : ClipboardImpl(owner, unique),
      m_pasteboard(unique ? UIPasteboard::pasteboardWithUniqueName() : UIPasteboard::generalPasteboard()) {}

CTClipboard::~CTClipboard() {
    if (m_pasteboard != UIPasteboard::generalPasteboard())
        UIPasteboard::removePasteboardWithName(m_pasteboard->name());
}

bool CTClipboard::isTextFormat(Quenvar::String* format) {
    const std::string name = Quenvar::utf8Copy(format);
    // compare stops at the end of the name, so the shorter "hesk:tex" does not match, while
    // "hesk:text" followed by more characters does.
    return name.compare(0, std::strlen(kTextFormat), kTextFormat) == 0;
}

Quenvar::ScriptObject* CTClipboard::formats() {
    Quenvar::Toplevel* toplevel = owner()->toplevel();
    Quenvar::ArrayObject* names = Quenvar::ArrayClass::of(toplevel)->newArray();
    // Asks only what the pasteboard holds now: a registered handler that has not run yet adds no
    // entry.
    if (m_pasteboard->containsPasteboardTypes(UIPasteboard::typeListString())) {
        const Atom text = Quenvar::stringToAtom(toplevel->core()->newStringLatin1(kTextFormat));
        names->push(&text, 1);
    }
    return names;
}

void CTClipboard::clear() {
    m_pasteboard->setString("");
}

void CTClipboard::clearData(Quenvar::String* format) {
    if (isTextFormat(format)) m_pasteboard->setString("");
}

// The handler runs inside a player entry (a pending shutdown runs instead) and its
// errors are dropped: the string read afterwards is whatever the pasteboard holds.
void CTClipboard::runDataHandler() {
    Quenvar::ClipboardObject* clipboard = owner();
    Quenvar::AvmCore* core = clipboard->core();
    // The key must be the one setHandler stores under; anything but an object here means no
    // handler is registered.
    const Atom handler = clipboard->platformValue(core->newStringLatin1(kTextFormat));
    if (!Quenvar::isObjectAtom(handler)) return;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    auto call = [&] {
        Quenvar::ExceptionFrame frame(core);
        try {
            // Slot 0 carries the receiver, here null, and the count of 0 says no arguments follow.
            Atom receiver[1] = {Quenvar::kNullObjectAtom};
            Quenvar::atomObject(handler)->call(0, receiver);
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    };
    // A core that is not a PlayerAvmCore gives no player to enter, so the handler is called
    // directly.
    if (player)
        coreplayer::enterPlayer(*player, call);
    else
        call();
}

Quenvar::String* CTClipboard::getString() {
    runDataHandler();
    // A pasteboard without a string reads as empty text.
    const std::string text = m_pasteboard->string().value_or(std::string());
    return owner()->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()),
                                          int32_t(text.size()));
}

void CTClipboard::putString(Quenvar::String* text) {
    m_pasteboard->setString(Quenvar::utf8Copy(text));
}

void CTClipboard::setHandler(Quenvar::String* format, Quenvar::ScriptObject* handler) {
    if (!isTextFormat(format)) return;
    Quenvar::ClipboardObject* clipboard = owner();
    clipboard->holdPlatformValue(clipboard->core()->newStringLatin1(kTextFormat), handler->toAtom());
}

}  // namespace ios
