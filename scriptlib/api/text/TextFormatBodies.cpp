// The compiled bodies of TextFormat and the text records. A format's constructor hands
// each argument that is neither null nor undefined to the property's setter, in
// parameter order, so a setter that throws leaves the properties before it set and those
// after it unset. The records store their arguments as given.

#include "ApiCallsPackage.vantor.text.h"
#include "api/text/TextFormatObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;
namespace TextFormat = vantor_text_TextFormat::instance;

// Fills newly made text formats and text records from their constructor arguments. A format passes
// on only what the caller gave, so that an unset property stays distinct from one set to zero or
// false; getXMLText relies on this to leave out attributes, and insertXMLText to build a format
// from just the attributes it finds. The records have no such notion: they take their slot
// defaults, run the base constructor and then overwrite the slots with their arguments, in that
// order.
Atom vantor_text_TextFormat_iinit(TextFormatObject* self, String* p_font, Atom p_size, Atom p_color,
                                  Atom p_bold, Atom p_italic, Atom p_underline, String* p_url,
                                  String* p_target, String* p_align, Atom p_leftMargin, Atom p_rightMargin,
                                  Atom p_indent, Atom p_leading, MethodEnv* env) {
    vantor_text_TextFormat::constructBase(self, env);
    // Only null and undefined count as missing. A size of 0 or a bold of false is given and
    // reaches its setter.
    const auto given = [](Atom value) { return !isNullOrUndefinedAtom(value); };
    // String parameters can be tested as pointers, so an empty string still counts as given and is
    // passed to the setter.
    if (p_font) TextFormat::call_set_font(self, p_font);
    if (given(p_size)) TextFormat::call_set_size(self, p_size);
    if (given(p_color)) TextFormat::call_set_color(self, p_color);
    if (given(p_bold)) TextFormat::call_set_bold(self, p_bold);
    if (given(p_italic)) TextFormat::call_set_italic(self, p_italic);
    if (given(p_underline)) TextFormat::call_set_underline(self, p_underline);
    if (p_url) TextFormat::call_set_url(self, p_url);
    if (p_target) TextFormat::call_set_target(self, p_target);
    if (p_align) TextFormat::call_set_align(self, p_align);
    if (given(p_leftMargin)) TextFormat::call_set_leftMargin(self, p_leftMargin);
    if (given(p_rightMargin)) TextFormat::call_set_rightMargin(self, p_rightMargin);
    if (given(p_indent)) TextFormat::call_set_indent(self, p_indent);
    if (given(p_leading)) TextFormat::call_set_leading(self, p_leading);
    return kUndefinedAtom;
}

Atom vantor_text_TextLineMetrics_iinit(ScriptObject* self, double p_x, double p_width, double p_height,
                                       double p_ascent, double p_descent, double p_leading, MethodEnv* env) {
    namespace metrics = vantor_text_TextLineMetrics::instance;
    // The defaults must come first; stored after the setters below, they would wipe out the
    // arguments.
    metrics::storeSlotDefaults(self, env);
    vantor_text_TextLineMetrics::constructBase(self, env);
    metrics::set_x(self, p_x);
    metrics::set_width(self, p_width);
    metrics::set_height(self, p_height);
    metrics::set_ascent(self, p_ascent);
    metrics::set_descent(self, p_descent);
    metrics::set_leading(self, p_leading);
    return kUndefinedAtom;
}

// The six measures share one type, so arguments passed in the wrong order still compile. Width and
// height of the text come first, then those of the field, then ascent and descent; TextLineMetrics
// has a different order, starting with x.
Atom vantor_text_TextExtent_iinit(ScriptObject* self, double p_width, double p_height,
                                  double p_textFieldWidth, double p_textFieldHeight, double p_ascent,
                                  double p_descent, MethodEnv* env) {
    namespace extent = vantor_text_TextExtent::instance;
    extent::storeSlotDefaults(self, env);
    vantor_text_TextExtent::constructBase(self, env);
    extent::set_width(self, p_width);
    extent::set_height(self, p_height);
    extent::set_textFieldWidth(self, p_textFieldWidth);
    extent::set_textFieldHeight(self, p_textFieldHeight);
    extent::set_ascent(self, p_ascent);
    extent::set_descent(self, p_descent);
    return kUndefinedAtom;
}

// The end index is exclusive for getXMLText, which cuts the run's text with substring: a run from
// 2 to 5 covers three characters. The format may be null, and the run is then written without
// attributes.
Atom vantor_text_TextRun_iinit(ScriptObject* self, int32_t p_beginIndex, int32_t p_endIndex,
                               TextFormatObject* p_textFormat, MethodEnv* env) {
    namespace run = vantor_text_TextRun::instance;
    run::storeSlotDefaults(self, env);
    vantor_text_TextRun::constructBase(self, env);
    run::set_beginIndex(self, p_beginIndex);
    run::set_endIndex(self, p_endIndex);
    run::set_textFormat(self, p_textFormat);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
