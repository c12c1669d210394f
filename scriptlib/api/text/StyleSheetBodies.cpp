// The compiled bodies of StyleSheet. The sheet keeps each style twice: as a plain object
// of CSS-like properties in `_css` (copied in and out, so no caller shares it) and as
// the TextFormat made from it (`transform`) in the native style table `_styles` that
// text fields read. Every change ends by refreshing the fields (`_update`).

#include "ApiCallsPackage.vantor.text.h"
#include "ApiConstants.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/text/StyleSheetObject.h"
#include "api/text/TextFormatObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace StyleSheet = vantor_text_StyleSheet;

namespace {

ScriptObject* newObject(MethodEnv* env) {
    return static_cast<ObjectClass*>(env->toplevel()->objectClass())->construct();
}

// The name a style is stored under: the style name lower-cased. A null name fails as a
// null receiver.
String* styleKey(MethodEnv* env, String* name) {
    if (!name) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    return env->core()->internString(name->toLowerCase());
}

Atom property(MethodEnv* env, Atom object, const char* name) {
    return env->toplevel()->getPublicProperty(object, env->core()->internStringLatin1(name));
}

bool looselyEquals(MethodEnv* env, Atom value, const char* text) {
    return env->core()->equals(value, env->core()->internStringLatin1(text)->toAtom()) == kTrueAtom;
}

// The global parseInt and parseFloat of a value's string form.
double parsedInteger(StyleSheetObject* self, MethodEnv* env, Atom value) {
    return Toplevel::parseInt(self, env->core()->convertToString(value), 0);
}
double parsedNumber(StyleSheetObject* self, MethodEnv* env, Atom value) {
    return Toplevel::parseFloat(self, env->core()->convertToString(value));
}

}  // namespace

Atom vantor_text_StyleSheet_iinit(StyleSheetObject* self, MethodEnv* env) {
    StyleSheet::instance::storeSlotDefaults(self, env);
    StyleSheet::instance::set_private_css_(self, newObject(env)->toAtom());
    StyleSheet::constructBase(self, nullptr, env);
    self->set__styles(newObject(env)->toAtom());
    return kUndefinedAtom;
}

Atom vantor_text_StyleSheet_instance_getStyle(StyleSheetObject* self, String* p_styleName, MethodEnv* env) {
    const Atom css = StyleSheet::instance::get_private_css_(self);
    const Atom style = env->toplevel()->getPublicProperty(css, styleKey(env, p_styleName));
    return StyleSheet::instance::call_private_copy_(self, style);
}

Atom vantor_text_StyleSheet_instance_setStyle(StyleSheetObject* self, String* p_styleName, Atom p_styleObject,
                                              MethodEnv* env) {
    String* key = styleKey(env, p_styleName);
    env->toplevel()->setPublicProperty(StyleSheet::instance::get_private_css_(self), key,
                                       StyleSheet::instance::call_private_copy_(self, p_styleObject));
    StyleSheet::instance::call_private_doTransform(self, key);
    StyleSheet::instance::call_private_update_(self);
    return kUndefinedAtom;
}

Atom vantor_text_StyleSheet_instance_clear(StyleSheetObject* self, MethodEnv* env) {
    StyleSheet::instance::set_private_css_(self, newObject(env)->toAtom());
    self->set__styles(newObject(env)->toAtom());
    StyleSheet::instance::call_private_update_(self);
    return kUndefinedAtom;
}

ScriptObject* vantor_text_StyleSheet_instance_get_styleNames(StyleSheetObject* self, MethodEnv* env) {
    ArrayObject* names = ArrayClass::of(env->toplevel())->newArray(0);
    const Atom css = StyleSheet::instance::get_private_css_(self);
    if (!isObjectAtom(css)) return names;
    ScriptObject* styles = atomObject(css);
    for (int index = styles->nextNameIndex(0); index > 0; index = styles->nextNameIndex(index)) {
        const Atom name = styles->nextName(index);
        names->push(&name, 1);
    }
    return names;
}

// The style-to-format mapping, rule by rule in a fixed order. A property is present
// when its value converts to true; numbers are read from the value's string form.
ScriptObject* vantor_text_StyleSheet_instance_transform(StyleSheetObject* self, Atom p_formatObject,
                                                        MethodEnv* env) {
    if (isNullOrUndefinedAtom(p_formatObject)) return nullptr;
    AvmCore* core = env->core();
    auto* format = static_cast<TextFormatObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_text_TextFormat::classIndex, {}));
    if (!format) return nullptr;
    const auto value = [&](const char* name) { return property(env, p_formatObject, name); };
    const auto present = [&](Atom atom) { return AvmCore::toBoolean(atom); };
    const auto integer = [&](Atom atom) { return core->doubleToAtom(parsedInteger(self, env, atom)); };

    if (const Atom align = value("textAlign"); present(align))
        format->set_align(core->convertToString(align));
    if (const Atom size = value("fontSize"); present(size)) {
        const double points = parsedInteger(self, env, size);
        if (points > 0) format->set_size(core->doubleToAtom(points));
    }
    const Atom decoration = value("textDecoration");
    if (looselyEquals(env, decoration, "none"))
        format->set_underline(kFalseAtom);
    else if (looselyEquals(env, decoration, "underline"))
        format->set_underline(kTrueAtom);
    if (const Atom margin = value("marginLeft"); present(margin)) format->set_leftMargin(integer(margin));
    if (const Atom margin = value("marginRight"); present(margin)) format->set_rightMargin(integer(margin));
    if (const Atom leading = value("leading"); present(leading)) format->set_leading(integer(leading));
    const Atom kerning = value("kerning");
    if (looselyEquals(env, kerning, "true"))
        format->set_kerning(intToAtom(1));
    else if (looselyEquals(env, kerning, "false"))
        format->set_kerning(intToAtom(0));
    else
        format->set_kerning(integer(kerning));
    if (const Atom spacing = value("letterSpacing"); present(spacing))
        format->set_letterSpacing(core->doubleToAtom(parsedNumber(self, env, spacing)));
    if (const Atom family = value("fontFamily"); present(family))
        format->set_font(self->_parseCSSFontFamily(core->convertToString(family)));
    if (const Atom display = value("display"); present(display))
        format->set_display(core->convertToString(display));
    const Atom weight = value("fontWeight");
    if (looselyEquals(env, weight, "bold"))
        format->set_bold(kTrueAtom);
    else if (looselyEquals(env, weight, "normal"))
        format->set_bold(kFalseAtom);
    const Atom style = value("fontStyle");
    if (looselyEquals(env, style, "italic"))
        format->set_italic(kTrueAtom);
    else if (looselyEquals(env, style, "normal"))
        format->set_italic(kFalseAtom);
    if (const Atom indent = value("textIndent"); present(indent)) format->set_indent(integer(indent));
    if (const Atom color = value("color"); present(color))
        format->set_color(core->doubleToAtom(self->_parseColor(core->convertToString(color))));
    return format;
}

Atom vantor_text_StyleSheet_instance_parseCSS(StyleSheetObject* self, String* p_CSSText, MethodEnv* env) {
    const Atom parsed = StyleSheet::instance::call_private_parseCSSInternal_(self, p_CSSText);
    if (isObjectAtom(parsed)) {
        ScriptObject* styles = atomObject(parsed);
        const Atom css = StyleSheet::instance::get_private_css_(self);
        for (int index = styles->nextNameIndex(0); index > 0; index = styles->nextNameIndex(index)) {
            String* name = env->core()->convertToString(styles->nextName(index));
            const Atom copy = StyleSheet::instance::call_private_copy_(self, styles->nextValue(index));
            env->toplevel()->setPublicProperty(css, env->core()->internString(name), copy);
            StyleSheet::instance::call_private_doTransform(self, name);
        }
    }
    StyleSheet::instance::call_private_update_(self);
    return kUndefinedAtom;
}

Atom vantor_text_StyleSheet_instance_private_doTransform(StyleSheetObject* self, String* p_n,
                                                         MethodEnv* env) {
    String* name = env->core()->internString(p_n ? p_n : env->core()->internStringLatin1("null"));
    const Atom style = env->toplevel()->getPublicProperty(StyleSheet::instance::get_private_css_(self), name);
    ScriptObject* format =
        StyleSheet::instance::call_transform(self, isUndefinedAtom(style) ? kNullObjectAtom : style);
    env->toplevel()->setPublicProperty(self->get__styles(), name,
                                       format ? format->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

// A copy one level deep of an object's enumerable properties; null for what is not an
// object (a string, a number), and an empty object for null.
Atom vantor_text_StyleSheet_instance_private_copy_(StyleSheetObject* self, Atom p_o, MethodEnv* env) {
    AvmCore* core = env->core();
    if (core->typeOf(p_o) != core->internStringLatin1("object")) return kNullObjectAtom;
    ScriptObject* copy = newObject(env);
    if (isObjectAtom(p_o)) {
        ScriptObject* source = atomObject(p_o);
        for (int index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index)) {
            String* name = core->internString(core->convertToString(source->nextName(index)));
            env->toplevel()->setPublicProperty(copy->toAtom(), name, source->nextValue(index));
        }
    }
    return copy->toAtom();
}

}  // namespace abcblock::Api::code
