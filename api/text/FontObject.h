#pragma once
// The native half of a Font: the font's key (its name, one space, its style), name,
// type ("embedded", "embeddedCFF" or "device") and style ("regular", "bold", "italic"
// or "boldItalic"). The fields are filled once, from the font character the instance
// was made for or, on the first read that finds them empty, from the character bound
// to the instance's class, and do not change after; a font without a character keeps
// them null. A character is never kept: `hasGlyphs` looks it up again, so an instance
// never outlives the movie whose font it reads.

#include <string>

#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
class ScriptPlayer;
struct SCharacter;
}  // namespace coreplayer

namespace Quenvar {

class FontObject : public ScriptObject {
public:
    FontObject(VTable* vtable, ScriptObject* delegate);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    String* get_fontName();
    String* get_fontStyle();
    String* get_fontType();
    // TypeError 2007 naming "string" for null.
    bool hasGlyphs(String* text);

    // Nothing for a missing character or one that is no font; a CFF font without font
    // data, nothing either. Fills only a font that is not filled yet.
    void initFromCharacter(const coreplayer::SCharacter* character);
    // A device font family: its name, style "regular" and type "device". Fills only a
    // font that is not filled yet.
    void initAsDeviceFont(const std::string& familyName);
    bool isFilled() const { return m_fontType; }
    String* key() const { return m_key.get(); }
    bool isCff() const;

    // The style of a font's two low flag bits (bold 1, italic 2).
    static const char* styleName(int styleBits);
    // Whether the font has a glyph for every code unit of `text` (true for the empty
    // text); false for a font without a code table.
    static bool fontHasGlyphs(const coreplayer::SCharacter* font, String* text);

private:
    void fillFromClass();
    // The character bound to the instance's class, else the caller's movie's font of
    // this key; null when neither exists.
    const coreplayer::SCharacter* fontCharacter();

    Zunder::RCMember<String> m_key;
    Zunder::RCMember<String> m_fontName;
    Zunder::RCMember<String> m_fontType;
    Zunder::RCMember<String> m_fontStyle;
    // gcTrace names the four strings.
};

}  // namespace Quenvar
