#pragma once
// The platform store of a script Clipboard on this device: text on a pasteboard. Only
// "hesk:text" is carried; every other format reads as empty and ignores writes. A
// private clipboard has a uniquely named pasteboard of its own, removed when the store
// goes; the general clipboard uses the general pasteboard, which is never removed.
//
// Clearing empties the clipboard's own pasteboard only: a private clipboard never
// touches the general pasteboard, so clearing a drag's or a script's own clipboard
// leaves what the user copied elsewhere in place.
//
// A data handler registered for text runs before each read of the string; it is held
// by the owner as a platform value, so the collector traces it. Main thread only.

#include "api/system/ClipboardImpl.h"

namespace host {
class UIPasteboard;
}

namespace ios {

class CTClipboard final : public Quenvar::ClipboardImpl {
public:
    static constexpr const char* kTextFormat = "hesk:text";

    CTClipboard(Quenvar::ClipboardObject* owner, bool unique);
    ~CTClipboard() override;

    host::UIPasteboard* pasteboard() const { return m_pasteboard; }

    Quenvar::ScriptObject* formats() override;
    void clear() override;
    void clearData(Quenvar::String* format) override;
    Quenvar::String* getString() override;
    void putString(Quenvar::String* text) override;
    void setHandler(Quenvar::String* format, Quenvar::ScriptObject* handler) override;

private:
    // Whether the format's UTF-8 form begins with "hesk:text".
    static bool isTextFormat(Quenvar::String* format);
    void runDataHandler();

    host::UIPasteboard* m_pasteboard;
};

}  // namespace ios
