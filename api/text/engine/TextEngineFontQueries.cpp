// What scripts ask of the text engine's fonts: a format's font metrics at its size, and
// whether a font of a name and style is embedded by the movie or offered by the device.
// Fonts are resolved as a text block resolves them, under the text engine lock.

#include <iterator>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineFormats.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "text/layout/TextEngineGlue.h"
#include "text/layout/fonts/SfntFont.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

coreplayer::TextEngineGlue* fontQueryGlue(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    return owner ? owner->getTextEngineGlue() : nullptr;
}

// The style of a weight and a posture: TypeError 2007 for null, ArgumentError 2008 for
// any other name than the two of each, both naming the argument.
void fontQueryStyle(Toplevel* toplevel, String* fontWeight, String* fontPosture, bool* bold, bool* italic) {
    if (!fontWeight) toplevel->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "fontWeight");
    if (!fontPosture)
        toplevel->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "fontPosture");
    *bold = fontWeight->equalsLatin1("bold");
    if (!*bold && !fontWeight->equalsLatin1("normal"))
        toplevel->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "fontWeight");
    *italic = fontPosture->equalsLatin1("italic");
    if (!*italic && !fontPosture->equalsLatin1("normal"))
        toplevel->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "fontPosture");
}

}  // namespace

bool FontDescriptionClass::isFontCompatible(String* fontName, String* fontWeight, String* fontPosture) {
    if (!fontName || fontName->length() == 0) return false;
    bool bold = false, italic = false;
    fontQueryStyle(toplevel(), fontWeight, fontPosture, &bold, &italic);
    coreplayer::TextEngineGlue* glue = fontQueryGlue(core());
    if (!glue) return false;
    coreplayer::TextEngineLockScope lock;
    return TextBlockObject::embeddedFont(toplevel(), glue, TextBlockObject::utf8Of(fontName), bold, italic) !=
           nullptr;
}

bool FontDescriptionClass::isDeviceFontCompatible(String* fontName, String* fontWeight, String* fontPosture) {
    if (!fontName) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "fontName");
    bool bold = false, italic = false;
    fontQueryStyle(toplevel(), fontWeight, fontPosture, &bold, &italic);
    coreplayer::TextEngineGlue* glue = fontQueryGlue(core());
    if (!glue || fontName->length() == 0) return false;
    coreplayer::TextEngineLockScope lock;
    return TextBlockObject::deviceFont(glue, TextBlockObject::utf8Of(fontName), bold, italic) != nullptr;
}

ScriptObject* ElementFormatObject::getFontMetrics() {
    coreplayer::TextEngineGlue* glue = fontQueryGlue(core());
    if (!glue) toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
    double values[13] = {};
    {
        coreplayer::TextEngineLockScope lock;
        const coreplayer::SfntFont* font = TextBlockObject::resolveFont(toplevel(), glue, fontDescription());
        if (!font || font->unitsPerEm == 0)
            toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
        coreplayer::FontStatus status = 0;
        const double u = font->unitsPerEm, s = fontSize;
        // The em box from the ideographic baselines: across the line from the vertical
        // ones, up and down from the horizontal ones.
        const double left = coreplayer::baseline(&status, font, 2, true);
        const double right = coreplayer::baseline(&status, font, 0, true);
        const double bottom = coreplayer::baseline(&status, font, 2, false);
        const double top = coreplayer::baseline(&status, font, 0, false);
        if (status) toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
        values[0] = left * s / u;
        values[1] = -top * s / u;
        values[2] = (right - left) * s / u;
        values[3] = (top - bottom) * s / u;
        values[4] = -font->strikeoutPosition * s / u;
        values[5] = font->strikeoutSize * s / u;
        values[6] = -font->underlinePosition * s / u;
        values[7] = font->underlineThickness * s / u;
        // Sub- and superscripts are fractions of the em, whatever the size.
        values[8] = font->subscript[3] / u;
        values[9] = font->subscript[1] / u;
        values[10] = -font->superscript[3] / u;
        values[11] = font->superscript[1] / u;
        values[12] = font->lineGap * s / u;
    }
    AvmCore* vm = core();
    ScriptObject* emBox =
        constructBlockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Rectangle::classIndex,
                            {vm->doubleToAtom(values[0]), vm->doubleToAtom(values[1]),
                             vm->doubleToAtom(values[2]), vm->doubleToAtom(values[3])});
    if (!emBox) return nullptr;
    // The arguments stay on the stack, where the collector sees them while the numbers
    // after them are boxed.
    Atom arguments[10] = {emBox->toAtom()};
    for (int k = 4; k < 13; ++k) arguments[k - 3] = vm->doubleToAtom(values[k]);
    return constructBlockClass(toplevel(), ClassBlock::Api,
                               abcblock::Api::vantor_text_engine_FontMetrics::classIndex, arguments,
                               std::size(arguments));
}

}  // namespace Quenvar
