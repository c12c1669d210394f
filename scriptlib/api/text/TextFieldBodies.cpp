// The compiled bodies of TextField: the constructor runs its base; appending replaces
// the empty range at the end of the text, and the selected text is the part of `text`
// between the selection's two ends. The rich-text XML of a range is one `textformat`
// element per text run under a `vantorrichtext` root of version "1": the run's format
// properties of `kRichTextFields` that are set, as attributes in that order, and the
// run's text in parentheses, so that white space at its ends survives a round trip.

#include <algorithm>
#include <cstdint>

#include "ApiCallsPackage.vantor.text.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/text/TextFieldObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;
namespace TextField = vantor_text_TextField::instance;

// Gives a text field its appending, selection and rich-text methods, built on the field's own
// calls such as text, replaceText and setTextFormat. getXMLText and insertXMLText are two halves
// of one round trip: the first writes each run as an element with attributes and enclosed text,
// the second reads such elements back and replays each as a replacement followed by a format. Both
// depend on the same root version, element name and enclosing characters, so a change to one half
// needs the same change in the other. The helpers between them intern names, escape run text and
// parse the XML source.
Atom vantor_text_TextField_iinit(TextFieldObject* self, MethodEnv* env) {
    vantor_text_TextField::constructBase(self, env);
    return kUndefinedAtom;
}

// `text` is read once for each index.
Atom vantor_text_TextField_instance_appendText(TextFieldObject* self, String* p_newText, MethodEnv* /*env*/) {
    // Both indices are the text's length, so nothing is removed: with "abc" the call is
    // replaceText(3, 3, newText) and the new text lands after the c.
    const int32_t begin = TextField::call_get_text(self)->length();
    const int32_t end = TextField::call_get_text(self)->length();
    TextField::call_replaceText(self, begin, end, p_newText);
    return kUndefinedAtom;
}

// The end index is exclusive: with "hello" and a selection from 1 to 3 the result is "el". Equal
// ends, a bare caret, give an empty string.
String* vantor_text_TextField_instance_get_selectedText(TextFieldObject* self, MethodEnv* /*env*/) {
    String* text = TextField::call_get_text(self);
    const int32_t begin = TextField::call_get_selectionBeginIndex(self);
    const int32_t end = TextField::call_get_selectionEndIndex(self);
    return text->substring(begin, end);
}

namespace {

// The TextFormat properties the rich-text XML carries, in attribute order.
constexpr const char* kRichTextFields[] = {
    "font",    "size",        "color",   "bold",          "italic",      "underline",
    "url",     "target",      "align",   "leftMargin",    "rightMargin", "indent",
    "leading", "blockIndent", "kerning", "letterSpacing", "display",
};

String* latin1(MethodEnv* env, const char* text) {
    return env->core()->internStringLatin1(text);
}

// & < and > as entities, as XML element text writes them.
String* escapedElementText(MethodEnv* env, String* text) {
    // One pass copies the stretches between special characters and puts an entity in place of each
    // special one. For a&b, i = 1 appends "a" and the ampersand's entity and sets from to 2; the
    // last line then adds "b". Since only the input is scanned, the ampersand that begins an
    // entity is not escaped a second time.
    AvmCore* core = env->core();
    String* out = core->newStringLatin1("");
    int32_t from = 0;
    for (int32_t i = 0; i < text->length(); ++i) {
        const char16_t c = text->charAt(i);
        const char* entity = c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : nullptr;
        // A plain character is not copied here; it stays in the pending stretch that starts at
        // from.
        if (!entity) continue;
        out = core->concatStrings(core->concatStrings(out, text->substring(from, i)), latin1(env, entity));
        from = i + 1;
    }
    // The stretch after the last special character, or the whole text when there was none.
    return core->concatStrings(out, text->substring(from, text->length()));
}

XMLObject* parsedXml(MethodEnv* env, String* text) {
    return XMLObject::parse(XMLClass::of(env->toplevel()), text, nullptr);
}

}  // namespace

String* vantor_text_TextField_instance_getXMLText(TextFieldObject* self, int32_t p_beginIndex,
                                                  int32_t p_endIndex, MethodEnv* env) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    ScriptObject* runs = TextField::call_getTextRuns(self, p_beginIndex, p_endIndex);
    // The indices of the runs are applied to the raw text, not to `text`, so the slices below must
    // be cut from this string.
    String* raw = TextField::call_getRawText(self);
    XMLObject* result = parsedXml(env, latin1(env, "<vantorrichtext version=\"1\"/>"));
    // A null run list counts as empty. The result is then the bare root, which insertXMLText
    // accepts and treats as a deletion of its range.
    const uint32_t count = runs ? uint32_t(static_cast<ArrayObject*>(runs)->getLength()) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Atom runAtom = runs->getUintProperty(i);
        if (isNullOrUndefinedAtom(runAtom)) toplevel->throwTypeError(ErrorId::NullObjectReference);
        ScriptObject* run = atomObject(runAtom);
        // The atom's kind is tested before the class, because run is a usable object pointer only
        // when the atom holds an object. Anything but a TextRun ends the whole call with a
        // coercion error.
        if (!isObjectAtom(runAtom) ||
            !isApiInstance(toplevel, run, abcblock::Api::vantor_text_TextRun::classIndex))
            toplevel->throwTypeError(ErrorId::TypeCoercionFailed, core->convertToString(runAtom),
                                     latin1(env, "vantor.text::TextRun"));
        namespace Run = abcblock::Api::vantor_text_TextRun::instance;
        ScriptObject* format = Run::get_textFormat(run);
        String* runText = raw->substring(Run::get_beginIndex(run), Run::get_endIndex(run));
        String* enclosed =
            core->concatStrings(core->concatStrings(latin1(env, "("), runText), latin1(env, ")"));
        // Only the text goes through the XML source, and it is escaped after being enclosed. The
        // format properties are set on the parsed element instead, so their values need no
        // escaping here.
        String* source = core->concatStrings(
            core->concatStrings(latin1(env, "<textformat>"), escapedElementText(env, enclosed)),
            latin1(env, "</textformat>"));
        XMLObject* element = parsedXml(env, source);
        for (const char* name : kRichTextFields) {
            // A run without a format reads as undefined for each name and so gets an element with
            // no attributes.
            const Atom value =
                format ? toplevel->getPublicProperty(format->toAtom(), latin1(env, name)) : kUndefinedAtom;
            // Unset properties are left out rather than written as empty, so that insertXMLText
            // leaves them unset in the format it builds.
            if (isNullOrUndefinedAtom(value)) continue;
            // The leading @ makes the XML object take the name as an attribute; without it the
            // value would become a child element.
            String* attribute = core->concatStrings(latin1(env, "@"), latin1(env, name));
            element->setAtomProperty(core->internString(attribute)->toAtom(), value);
        }
        result->appendChild(element->toAtom());
    }
    return core->convertToString(result->toXMLString());
}

// The first element replaces the given range and each later one is inserted where the one before
// ended. For range 3 to 7 and runs "ab" and "c", the calls are replaceText(3, 7, "ab") with a
// format on 3 to 5, then replaceText(5, 5, "c") with a format on 5 to 6.
Atom vantor_text_TextField_instance_insertXMLText(TextFieldObject* self, int32_t p_beginIndex,
                                                  int32_t p_endIndex, String* p_richText, bool p_pasting,
                                                  MethodEnv* env) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    XMLClass* xmlClass = XMLClass::of(toplevel);
    // Slot 0 is the receiver and is not counted, which is why the call below passes 1 for an array
    // of two.
    Atom arguments[2] = {kNullObjectAtom, p_richText ? p_richText->toAtom() : kNullObjectAtom};
    const Atom converted = xmlClass->call(1, arguments);
    if (isNullOrUndefinedAtom(converted)) toplevel->throwTypeError(ErrorId::NullObjectReference);
    XMLObject* xml = xmlClass->toXML(converted);
    const Atom version = xml->attribute(latin1(env, "version")->toAtom());
    // Checked before any text is touched, so XML with another version, or with none, throws and
    // leaves the field as it was.
    if (core->equals(version, latin1(env, "1")->toAtom()) != kTrueAtom)
        toplevel->throwError(coreplayer::PlayerErrorId::RichTextXmlUnreadable);
    // The ends may come in either order: 7 and 3 mean the same range as 3 and 7.
    int32_t lo = std::min(p_beginIndex, p_endIndex);
    int32_t hi = std::max(p_beginIndex, p_endIndex);
    auto* list =
        static_cast<XMLListObject*>(atomObject(xml->descendants(latin1(env, "textformat")->toAtom())));
    // With no elements to insert, the call still replaces the range, so its text is deleted.
    if (list->numItems() == 0) {
        TextField::call_replaceText(self, lo, hi, latin1(env, ""));
        return kUndefinedAtom;
    }
    for (uint32_t i = 0; i < list->numItems(); ++i) {
        const Atom item = list->getUintProperty(i);
        if (isNullOrUndefinedAtom(item)) toplevel->throwTypeError(ErrorId::NullObjectReference);
        auto* element = static_cast<XMLObject*>(atomObject(item));
        // Each element gets a fresh format made without arguments, so a property set by one
        // element cannot carry over into the next.
        ScriptObject* format = constructBlockClass(toplevel, ClassBlock::Api,
                                                   abcblock::Api::vantor_text_TextFormat::classIndex, {});
        auto* attributes = static_cast<XMLListObject*>(atomObject(element->attributes()));
        for (uint32_t a = 0; a < attributes->numItems(); ++a) {
            auto* attribute = static_cast<XMLObject*>(atomObject(attributes->getUintProperty(a)));
            String* name = core->convertToString(attribute->localName());
            // Attribute values arrive as strings. The three switches are turned into real
            // booleans, because the string "false" would count as true in a script conversion;
            // whatever is not exactly "true" becomes false. The other properties are handed on as
            // strings.
            Atom value = core->convertToString(attribute->toAtom())->toAtom();
            if (name->equalsLatin1("bold") || name->equalsLatin1("italic") || name->equalsLatin1("underline"))
                value = core->convertToString(value)->equalsLatin1("true") ? kTrueAtom : kFalseAtom;
            toplevel->setPublicProperty(format->toAtom(), core->internString(name), value);
        }
        String* text = core->convertToString(element->children());
        // Drops the enclosing characters by position: "(ab)" has length 4, so substring(1, 3)
        // gives "ab", and "()" gives an empty text.
        text = text->substring(1, text->length() - 1);
        if (p_pasting) {
            const int32_t maxChars = TextField::call_get_maxChars(self);
            // Only pasting is held to maxChars, and a value of 0 or less sets no limit.
            if (maxChars > 0) {
                // The room left counts the characters about to be replaced. With maxChars 10,
                // length 9 and range 2 to 5, it is 3 + (10 - 9) = 4. The sum is done in doubles
                // and saturated so that extreme indices cannot wrap around.
                const int32_t available =
                    saturatingInt32(double(hi - lo) + (double(maxChars) - TextField::call_get_length(self)));
                if (available < text->length()) {
                    // Elements already inserted stay. If this is the first one, the range keeps
                    // its old text.
                    if (available < 1) return kUndefinedAtom;
                    text = text->substring(0, available);
                }
            }
        }
        // The text must go in before its format, since the format is applied to the new
        // characters' range, which is as long as the text after any cut.
        TextField::call_replaceText(self, lo, hi, text);
        TextField::call_setTextFormat(self, format, lo, lo + text->length());
        lo += text->length();
        if (p_pasting) TextField::call_setSelection(self, lo, lo);
        // Makes the range empty, so that the next element is inserted after this one instead of
        // replacing more of the old text.
        hi = lo;
    }
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
