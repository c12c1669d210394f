#include "api/text/FontObject.h"

#include <string>

#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

using coreplayer::CharacterType;
using coreplayer::SCharacter;
using coreplayer::ScriptPlayer;

namespace {

// The name and style bits a movie registered `font` under (its font tables' keys are
// one character of ' ' plus the style, then the name bytes); false when it has none.
bool registeredName(const SCharacter* font, std::string& name, int& styleBits) {
    if (!font->movie) return false;
    const auto& table =
        font->tagCode == coreplayer::TagCode::DefineFont4 ? font->movie->font4Table : font->movie->fontTable;
    for (const auto& [key, character] : table) {
        if (character != font || key.empty()) continue;
        styleBits = (key[0] - ' ') & 3;
        name = key.substr(1);
        return true;
    }
    return false;
}

coreplayer::PlayerToplevel* playerToplevelOf(Toplevel* toplevel) {
    return dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
}

}  // namespace

FontObject::FontObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool FontObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_key);
    gc->traceObjectPointer(m_fontName);
    gc->traceObjectPointer(m_fontType);
    gc->traceObjectPointer(m_fontStyle);
    return ScriptObject::gcTrace(gc, cursor);
}

const char* FontObject::styleName(int styleBits) {
    static const char* const names[] = {"regular", "bold", "italic", "boldItalic"};
    return names[styleBits & 3];
}

bool FontObject::isCff() const {
    return m_fontType && m_fontType->equalsLatin1("embeddedCFF");
}

void FontObject::initAsDeviceFont(const std::string& familyName) {
    if (isFilled()) return;
    AvmCore* avm = core();
    m_fontName =
        avm->newStringUTF8(reinterpret_cast<const uint8_t*>(familyName.data()), int32_t(familyName.size()));
    m_fontStyle = avm->internStringLatin1(styleName(0));
    m_fontType = avm->internStringLatin1("device");
}

void FontObject::initFromCharacter(const SCharacter* font) {
    if (isFilled() || !font || font->type != CharacterType::Font) return;
    const bool cff = font->tagCode == coreplayer::TagCode::DefineFont4;
    if (cff && !(font->fontFlags & coreplayer::SCharacter::kFourthFormHasData)) return;
    AvmCore* avm = core();
    std::string name;
    int styleBits = font->fontFlags & 3;
    const bool named = registeredName(font, name, styleBits) && !name.empty();
    if (named) {
        // Names of movies before version 6 are 8-bit text; later ones UTF-8.
        const bool utf8 = font->movie && font->movie->getSwfVersion() >= 6;
        m_fontName =
            utf8 ? avm->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()))
                 : avm->newStringLatin1(name.data(), int32_t(name.size()));
    } else if (cff) {
        m_fontName = avm->newStringLatin1("Builtin-Notdef");
    }
    m_fontStyle = avm->internStringLatin1(styleName(styleBits));
    if (m_fontName) m_key = m_fontName->append(avm->newStringLatin1(" "))->append(m_fontStyle.get());
    m_fontType = avm->internStringLatin1(cff ? "embeddedCFF" : "embedded");
}

void FontObject::fillFromClass() {
    if (isFilled()) return;
    if (coreplayer::PlayerToplevel* owner = playerToplevelOf(toplevel()))
        initFromCharacter(owner->findCharacterForClass(traits(), int32_t(CharacterType::Font)));
}

String* FontObject::get_fontName() {
    if (!m_fontName) fillFromClass();
    return m_fontName.get();
}

String* FontObject::get_fontStyle() {
    if (!m_fontStyle) fillFromClass();
    return m_fontStyle.get();
}

String* FontObject::get_fontType() {
    if (!m_fontType) fillFromClass();
    return m_fontType.get();
}

const SCharacter* FontObject::fontCharacter() {
    coreplayer::PlayerToplevel* owner = playerToplevelOf(toplevel());
    if (!owner) return nullptr;
    if (const SCharacter* bound = owner->findCharacterForClass(traits(), int32_t(CharacterType::Font)))
        return bound;
    if (!m_key || !m_fontName) return nullptr;
    ScriptPlayer* movie = owner->getCallerScriptPlayer();
    if (!movie) return nullptr;
    Utf8StringHolder name(m_fontName.get());
    int styleBits = 0;
    for (int bits = 0; bits < 4; ++bits)
        if (m_fontStyle && m_fontStyle->equalsLatin1(styleName(bits))) styleBits = bits;
    return movie->findFont(name.data, styleBits, isCff(), true);
}

bool FontObject::fontHasGlyphs(const SCharacter* font, String* text) {
    if (!font || font->type != CharacterType::Font) return false;
    // The sfnt data of a CFF font is not read on this platform, so it has no code table.
    if (font->tagCode == coreplayer::TagCode::DefineFont4) return false;
    if (font->glyphCount == 0 || font->glyphCodes.empty()) return false;
    for (int32_t i = 0; i < text->length(); ++i)
        if (font->glyphIndexOf(uint16_t(text->charAt(i))) < 0) return false;
    return true;
}

bool FontObject::hasGlyphs(String* text) {
    if (!text) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "string");
    return fontHasGlyphs(fontCharacter(), text);
}

}  // namespace Quenvar
