// The compiled bodies of the text-engine value classes. The constructors of
// FontDescription, ElementFormat and TabStop hand every argument, defaults included,
// to the property's setter in parameter order, so a setter that throws leaves the
// properties before it set; an ElementFormat without a description gets a new default
// one. `clone` reads the properties and constructs a new, unlocked object from them
// (a format's copy gets a copy of its description). FontMetrics stores its arguments.
// TextJustifier itself cannot be made, only its two kinds; `getJustifierForLocale`
// picks the kind by the first two characters of the locale.

#include <initializer_list>

#include "ApiCallsPackage.vantor.text.engine.h"
#include "api/ApiClassLookup.h"
#include "api/text/engine/TextEngineFormats.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace ElementFormatNames = vantor_text_engine_ElementFormat;
namespace FontDescriptionNames = vantor_text_engine_FontDescription;
namespace TextJustifierNames = vantor_text_engine_TextJustifier;
namespace SpaceJustifierNames = vantor_text_engine_SpaceJustifier;
namespace EastAsianJustifierNames = vantor_text_engine_EastAsianJustifier;

namespace {

// Turns a string property into a constructor argument. A null pointer becomes the null atom, so
// toAtom is not called through a null pointer and a missing string still takes up its position in
// the argument list.
Atom engineStringAtom(String* value) {
    return value ? value->toAtom() : kNullObjectAtom;
}

// Shared by the clone of FontDescription and by the ElementFormat constructor. The atoms must come
// in the order of the FontDescription constructor: name, weight, posture, lookup, rendering mode,
// hinting. The list refers to an array that lives in the caller's expression, so it may be passed
// on but not kept.
FontDescriptionObject* newFontDescription(MethodEnv* env, std::initializer_list<Atom> arguments) {
    // The cast is unchecked. It relies on the class index being that of FontDescription, so the
    // two have to change together.
    return static_cast<FontDescriptionObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, FontDescriptionNames::classIndex, arguments));
}

}  // namespace

Atom vantor_text_engine_FontDescription_iinit(FontDescriptionObject* self, String* p_fontName,
                                              String* p_fontWeight, String* p_fontPosture,
                                              String* p_fontLookup, String* p_renderingMode,
                                              String* p_cffHinting, MethodEnv* env) {
    // The base constructor runs first, so the setters work on an object whose base part is ready.
    FontDescriptionNames::constructBase(self, env);
    self->set_fontName(p_fontName);
    self->set_fontWeight(p_fontWeight);
    self->set_fontPosture(p_fontPosture);
    self->set_fontLookup(p_fontLookup);
    self->set_renderingMode(p_renderingMode);
    self->set_cffHinting(p_cffHinting);
    // The constructor has no result for the script, so it answers the undefined atom, as the other
    // constructors here do.
    return kUndefinedAtom;
}

// The braces evaluate the getters from left to right, in constructor order. All six are atoms, so
// swapping two of them would still compile and would, for example, put the weight into the
// posture. The class index is fixed, so an instance of a derived class is copied as a plain
// FontDescription.
FontDescriptionObject* vantor_text_engine_FontDescription_instance_clone(FontDescriptionObject* self,
                                                                         MethodEnv* env) {
    return newFontDescription(
        env, {engineStringAtom(self->get_fontName()), engineStringAtom(self->get_fontWeight()),
              engineStringAtom(self->get_fontPosture()), engineStringAtom(self->get_fontLookup()),
              engineStringAtom(self->get_renderingMode()), engineStringAtom(self->get_cffHinting())});
}

Atom vantor_text_engine_ElementFormat_iinit(
    ElementFormatObject* self, FontDescriptionObject* p_fontDescription, double p_fontSize, uint32_t p_color,
    double p_alpha, String* p_textRotation, String* p_dominantBaseline, String* p_alignmentBaseline,
    double p_baselineShift, String* p_kerning, double p_trackingRight, double p_trackingLeft,
    String* p_locale, String* p_breakOpportunity, String* p_digitCase, String* p_digitWidth,
    String* p_ligatureLevel, String* p_typographicCase, MethodEnv* env) {
    ElementFormatNames::constructBase(self, env);
    AvmCore* core = env->core();
    // A description is made per call, so two formats built without one do not share an object. It
    // is made before the first setter runs, so if its construction throws, none of the properties
    // below has been set. The strings follow the FontDescription constructor: `_serif` is the
    // name, `normal` is the weight and again the posture, `device` the lookup, `cff` the rendering
    // mode and `horizontalStem` the hinting.
    if (!p_fontDescription)
        p_fontDescription = newFontDescription(
            env, {core->internStringLatin1("_serif")->toAtom(), core->internStringLatin1("normal")->toAtom(),
                  core->internStringLatin1("normal")->toAtom(), core->internStringLatin1("device")->toAtom(),
                  core->internStringLatin1("cff")->toAtom(),
                  core->internStringLatin1("horizontalStem")->toAtom()});
    // A description given by the caller is handed on as it is; this constructor makes no copy of
    // it.
    self->set_fontDescription(p_fontDescription);
    self->set_fontSize(p_fontSize);
    self->set_color(p_color);
    self->set_alpha(p_alpha);
    self->set_textRotation(p_textRotation);
    self->set_dominantBaseline(p_dominantBaseline);
    self->set_alignmentBaseline(p_alignmentBaseline);
    self->set_baselineShift(p_baselineShift);
    self->set_kerning(p_kerning);
    self->set_trackingRight(p_trackingRight);
    self->set_trackingLeft(p_trackingLeft);
    self->set_locale(p_locale);
    self->set_breakOpportunity(p_breakOpportunity);
    self->set_digitCase(p_digitCase);
    self->set_digitWidth(p_digitWidth);
    self->set_ligatureLevel(p_ligatureLevel);
    self->set_typographicCase(p_typographicCase);
    return kUndefinedAtom;
}

ElementFormatObject* vantor_text_engine_ElementFormat_instance_clone(ElementFormatObject* self,
                                                                     MethodEnv* env) {
    AvmCore* core = env->core();
    // The description is copied through its own clone, so a later change to one format's
    // description does not reach the other format. A null description travels as the null atom,
    // and the constructor then puts its default description in the copy.
    FontDescriptionObject* description = self->get_fontDescription();
    Atom copy =
        description ? FontDescriptionNames::instance::call_clone(description)->toAtom() : kNullObjectAtom;
    // These are the seventeen constructor arguments in parameter order; note that trackingRight
    // comes before trackingLeft. The color is an unsigned 32-bit number, and a double holds each
    // such value exactly: 0xFFFFFFFF becomes 4294967295. Naming the list keeps its backing array
    // alive until the function ends, so it is still valid in the call below.
    const std::initializer_list<Atom> arguments = {
        copy,
        core->doubleToAtom(self->get_fontSize()),
        core->doubleToAtom(self->get_color()),
        core->doubleToAtom(self->get_alpha()),
        engineStringAtom(self->get_textRotation()),
        engineStringAtom(self->get_dominantBaseline()),
        engineStringAtom(self->get_alignmentBaseline()),
        core->doubleToAtom(self->get_baselineShift()),
        engineStringAtom(self->get_kerning()),
        core->doubleToAtom(self->get_trackingRight()),
        core->doubleToAtom(self->get_trackingLeft()),
        engineStringAtom(self->get_locale()),
        engineStringAtom(self->get_breakOpportunity()),
        engineStringAtom(self->get_digitCase()),
        engineStringAtom(self->get_digitWidth()),
        engineStringAtom(self->get_ligatureLevel()),
        engineStringAtom(self->get_typographicCase()),
    };
    // Construction runs the constructor above, so the copied values pass through the property
    // setters again.
    return static_cast<ElementFormatObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, ElementFormatNames::classIndex, arguments));
}

Atom vantor_text_engine_TabStop_iinit(TabStopObject* self, String* p_alignment, double p_position,
                                      String* p_decimalAlignmentToken, MethodEnv* env) {
    vantor_text_engine_TabStop::constructBase(self, env);
    // If set_position throws, for example, the alignment is already set and the token has not been
    // handed over.
    self->set_alignment(p_alignment);
    self->set_position(p_position);
    self->set_decimalAlignmentToken(p_decimalAlignmentToken);
    return kUndefinedAtom;
}

Atom vantor_text_engine_FontMetrics_iinit(ScriptObject* self, ScriptObject* p_emBox,
                                          double p_strikethroughOffset, double p_strikethroughThickness,
                                          double p_underlineOffset, double p_underlineThickness,
                                          double p_subscriptOffset, double p_subscriptScale,
                                          double p_superscriptOffset, double p_superscriptScale,
                                          double p_lineGap, MethodEnv* env) {
    namespace metrics = vantor_text_engine_FontMetrics::instance;
    // The slot defaults go in before the base constructor and the stores below. Written later,
    // they would overwrite the arguments.
    metrics::storeSlotDefaults(self, env);
    vantor_text_engine_FontMetrics::constructBase(self, env);
    // Nine doubles follow the box. Swapping two of them would compile, so each store is paired
    // with its parameter by name.
    metrics::set_emBox(self, p_emBox);
    metrics::set_strikethroughOffset(self, p_strikethroughOffset);
    metrics::set_strikethroughThickness(self, p_strikethroughThickness);
    metrics::set_underlineOffset(self, p_underlineOffset);
    metrics::set_underlineThickness(self, p_underlineThickness);
    metrics::set_subscriptOffset(self, p_subscriptOffset);
    metrics::set_subscriptScale(self, p_subscriptScale);
    metrics::set_superscriptOffset(self, p_superscriptOffset);
    metrics::set_superscriptScale(self, p_superscriptScale);
    metrics::set_lineGap(self, p_lineGap);
    return kUndefinedAtom;
}

Atom vantor_text_engine_TextJustifier_iinit(TextJustifierObject* self, String* p_locale,
                                            String* p_lineJustification, MethodEnv* env) {
    TextJustifierNames::constructBase(self, env);
    ClassClosure* base = blockClass(env->toplevel(), ClassBlock::Api, TextJustifierNames::classIndex);
    // Equal traits mean that the object was made directly as a TextJustifier, which is refused. A
    // SpaceJustifier or EastAsianJustifier reaches this constructor through constructBase with
    // traits of its own and passes. The test comes before the locale and the justification are
    // stored, and is skipped if the class lookup gives null.
    if (base && self->traits() == base->ivtable()->traits())
        env->toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                            env->core()->newStringLatin1("TextJustifier"));
    self->setLocale(p_locale);
    self->set_lineJustification(p_lineJustification);
    return kUndefinedAtom;
}

TextJustifierObject* vantor_text_engine_TextJustifier_instance_clone(TextJustifierObject* /*self*/,
                                                                     MethodEnv* /*env*/) {
    // The base class has nothing to copy into; each of the two kinds has its own clone with this
    // return type.
    return nullptr;
}

TextJustifierObject* vantor_text_engine_TextJustifier_statics_getJustifierForLocale(
    TextJustifierClass* /*self*/, String* p_locale, MethodEnv* env) {
    // This must come before the reads of characters 0 and 1: "j" is refused, "ja" goes on. The
    // throw must not return, because a null locale would be used right after it.
    if (!p_locale || p_locale->length() < 2) env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
    AvmCore* core = env->core();
    const char16_t first = char16_t(p_locale->charAt(0)), second = char16_t(p_locale->charAt(1));
    // The comparison is case-sensitive and ignores what follows the second character: "zh-Hant"
    // and "ja" match, while "en-US" and "ZH" do not and get a SpaceJustifier.
    const bool eastAsian = (first == u'z' && second == u'h') || (first == u'j' && second == u'a') ||
                           (first == u'k' && second == u'o');
    // The whole locale is passed on, not just the two characters tested. The other two arguments
    // are the line justification and the justification style.
    if (eastAsian)
        return static_cast<TextJustifierObject*>(
            constructBlockClass(env->toplevel(), ClassBlock::Api, EastAsianJustifierNames::classIndex,
                                {p_locale->toAtom(), core->internStringLatin1("allButLast")->toAtom(),
                                 core->internStringLatin1("pushInKinsoku")->toAtom()}));
    // The third argument is the letterSpacing flag here, where the East Asian kind takes a style
    // string, so the two argument lists cannot be exchanged.
    return static_cast<TextJustifierObject*>(constructBlockClass(
        env->toplevel(), ClassBlock::Api, SpaceJustifierNames::classIndex,
        {p_locale->toAtom(), core->internStringLatin1("unjustified")->toAtom(), kFalseAtom}));
}

Atom vantor_text_engine_SpaceJustifier_iinit(SpaceJustifierObject* self, String* p_locale,
                                             String* p_lineJustification, bool p_letterSpacing,
                                             MethodEnv* env) {
    // The base constructor takes the locale and the line justification. If it throws,
    // letterSpacing has not been set.
    SpaceJustifierNames::constructBase(self, p_locale, p_lineJustification, env);
    self->set_letterSpacing(p_letterSpacing);
    return kUndefinedAtom;
}

TextJustifierObject* vantor_text_engine_SpaceJustifier_instance_clone(SpaceJustifierObject* self,
                                                                      MethodEnv* env) {
    auto* copy = static_cast<SpaceJustifierObject*>(constructBlockClass(
        env->toplevel(), ClassBlock::Api, SpaceJustifierNames::classIndex,
        {engineStringAtom(self->get_locale()), engineStringAtom(self->get_lineJustification()),
         self->get_letterSpacing() ? kTrueAtom : kFalseAtom}));
    // The constructor takes letterSpacing but no other spacing value, so the original is handed to
    // cloneSpacing once the copy exists.
    copy->cloneSpacing(self);
    return copy;
}

Atom vantor_text_engine_EastAsianJustifier_iinit(EastAsianJustifierObject* self, String* p_locale,
                                                 String* p_lineJustification, String* p_justificationStyle,
                                                 MethodEnv* env) {
    // The base constructor handles the two arguments common to both kinds, so what remains here is
    // the style.
    EastAsianJustifierNames::constructBase(self, p_locale, p_lineJustification, env);
    self->set_justificationStyle(p_justificationStyle);
    return kUndefinedAtom;
}

TextJustifierObject* vantor_text_engine_EastAsianJustifier_instance_clone(EastAsianJustifierObject* self,
                                                                          MethodEnv* env) {
    auto* copy = static_cast<EastAsianJustifierObject*>(constructBlockClass(
        env->toplevel(), ClassBlock::Api, EastAsianJustifierNames::classIndex,
        {engineStringAtom(self->get_locale()), engineStringAtom(self->get_lineJustification()),
         engineStringAtom(self->get_justificationStyle())}));
    // This flag is not a constructor parameter. Without this line the copy would keep the value it
    // got at construction, whatever the original has.
    copy->set_composeTrailingIdeographicSpaces(self->get_composeTrailingIdeographicSpaces());
    return copy;
}

}  // namespace abcblock::Api::code
