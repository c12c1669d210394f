// The compiled halves of JSClipboard and NativeDragOptions. JSClipboard wraps a
// Clipboard for HTML content: MIME-style type names map to clipboard formats and back,
// a read-only wrapper (a paste or a drop) changes nothing, and for a drag it keeps the
// allowed actions and the chosen drop action. `clearAllData` is refused by a read-only
// wrapper as `clearData` is, so a paste or drop handler cannot empty the clipboard.

#include <array>

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/system/ClipboardObject.h"
#include "api/system/JSClipboardClass.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace JSClipboard = vantor_desktop_JSClipboard;
namespace NativeDragOptions = vantor_desktop_NativeDragOptions;
namespace Clipboard = vantor_desktop_Clipboard;

namespace {

// Translates between scripts, which name clipboard data by type, and the wrapped Clipboard, which
// stores it by format. Both directions use the table from typeRows, and a name missing there
// passes through unchanged. Reads go straight to the wrapped clipboard, while setData, clearData
// and clearAllData look at the writable flag first. The constructor has to run before the other
// instance methods, since it stores the clipboard they use. The class initializer has to run
// before effectAllowed is used, because the position of a name in its array encodes the allowed
// actions.
String* dragString(MethodEnv* env, uint32_t index) {
    return bodies::poolString(env, index);
}

// The class object holds the type names and dropEffectNames_ in its private static slots, so each
// reader of those goes through here with its own env.
ScriptObject* jsClipboardStatics(MethodEnv* env) {
    return apiClass(env->toplevel(), JSClipboard::classIndex);
}

// The type names of the mapping table with their formats, in the order `types` tries them.
struct TypeRow {
    String* type;
    // An index into the string pool, not a string; dragString turns it into one when a row is
    // compared or returned.
    uint32_t format;
};

// Built anew on each call, because the type names are read from slots of the class object and so
// are not compile-time constants.
std::array<TypeRow, 5> typeRows(MethodEnv* env) {
    ScriptObject* statics = jsClipboardStatics(env);
    namespace S = JSClipboard::statics;
    return {{{S::get_private_TEXT_TYPE(statics), strings::hesk_text},
             {S::get_private_HTML_TYPE(statics), strings::hesk_html},
             {S::get_private_URI_LIST_TYPE(statics), strings::hesk_url},
             {S::get_private_BITMAP_TYPE(statics), strings::hesk_bitmap},
             {S::get_private_FILE_LIST_TYPE(statics), strings::hesk_file_list}}};
}

String* formatOfType(MethodEnv* env, String* type) {
    // A null type stays null, so getData and clearData hand the null on to the clipboard.
    if (!type) return nullptr;
    for (const TypeRow& row : typeRows(env))
        if (type->equals(row.type)) return dragString(env, row.format);
    // A type outside the table serves as its own format name, which lets scripts use custom types.
    // setData relies on the same rule in its last line.
    return type;
}

// The reverse of formatOfType, but with no null test: the format is dereferenced at once and must
// not be null.
String* typeOfFormat(MethodEnv* env, String* format) {
    for (const TypeRow& row : typeRows(env))
        if (format->equals(dragString(env, row.format))) return row.type;
    return format;
}

// The cast is unchecked, so the slot must hold a ClipboardObject. The constructor fills it.
ClipboardObject* clipboardOf(ScriptObject* self) {
    return static_cast<ClipboardObject*>(JSClipboard::instance::get_private_clipboard_(self));
}

// Joins the opening text, the type name and the ending chosen by the caller into one TypeError
// message. It never returns, so code after a failed check can take the data as valid.
[[noreturn]] void throwDataTypeError(MethodEnv* env, String* type, uint32_t ending) {
    AvmCore* core = env->core();
    String* message = core->concatStrings(core->concatStrings(dragString(env, strings::dataFor), type),
                                          dragString(env, ending));
    bodies::throwWithMessage(env, Toplevel::kTypeErrorClass, message);
}

// Covers ASCII only: a slash, a hash sign or an accented letter is not a word character.
// urisFromURIList applies it to both sides of a line break.
bool isWordCharacter(char16_t unit) {
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') ||
           unit == '_';
}

// The file-list data as an Array of Files: an Array as it is, another object with an own
// "length" copied element by element; anything else is the file-list TypeError.
ArrayObject* fileListOf(MethodEnv* env, String* type, Atom data) {
    Toplevel* toplevel = env->toplevel();
    // Null and undefined get their own error here, before the file-list TypeError can apply.
    if (isNullOrUndefinedAtom(data)) env->throwNullOrUndefinedError(data);
    // A number, string or boolean leaves object null and so ends in the TypeError below.
    ScriptObject* object = isObjectAtom(data) ? atomObject(data) : nullptr;
    ArrayObject* files = object ? object->asArray() : nullptr;
    if (!files) {
        const Atom lengthName = stringToAtom(env->core()->internString(dragString(env, strings::length)));
        if (!object || !object->hasAtomProperty(lengthName))
            throwDataTypeError(env, type, strings::mustBeFiles);
        files = ArrayClass::of(toplevel)->newArray();
        const double length = env->core()->toNumber(object->getAtomProperty(lengthName));
        // The comparison is done in double, so a length of NaN or below zero copies nothing, and
        // 2.5 copies the elements 0, 1 and 2.
        for (uint32_t i = 0; double(i) < length; ++i) files->setUintProperty(i, object->getUintProperty(i));
    }
    // This check also covers an Array that was passed in directly. One element that is not a File
    // rejects the whole list before anything is stored, while an empty list passes.
    const uint32_t count = files->getLengthProperty();
    for (uint32_t i = 0; i < count; ++i) {
        const Atom element = files->getUintProperty(i);
        if (!isObjectAtom(element) ||
            !isApiInstance(toplevel, atomObject(element), vantor_filesystem_File::classIndex))
            throwDataTypeError(env, type, strings::mustBeFiles);
    }
    // An Array argument comes back as the same object, not as a copy.
    return files;
}

// The clipboard's own answer is returned and becomes the result of setData.
bool storeOnClipboard(ScriptObject* self, uint32_t format, Atom data, MethodEnv* env) {
    return Clipboard::instance::call_setData(clipboardOf(self), dragString(env, format), data, true);
}

}  // namespace

Atom vantor_desktop_JSClipboard_cinit(JSClipboardClass* self, MethodEnv* env) {
    // Has to come before the names are stored, or the defaults would overwrite them.
    JSClipboard::statics::storeSlotDefaults(self, env);
    // The order is a bit mask: 1 stands for copy, 2 for move and 4 for link. Index 3 is 1 + 2,
    // copyMove, and index 6 is 2 + 4, linkMove. Both effectAllowed accessors depend on it, so a
    // name must not be moved or inserted.
    static constexpr uint32_t kDropEffectNames[] = {strings::none,     strings::copy, strings::move,
                                                    strings::copyMove, strings::link, strings::copyLink,
                                                    strings::linkMove, strings::all};
    ArrayObject* names = ArrayClass::of(env->toplevel())->newArray();
    for (uint32_t name : kDropEffectNames) {
        const Atom text = stringToAtom(dragString(env, name));
        names->push(&text, 1);
    }
    JSClipboard::statics::set_private_dropEffectNames_(self, names);
    return kUndefinedAtom;
}

Atom vantor_desktop_JSClipboard_iinit(ScriptObject* self, bool p_writable, bool p_forDragging,
                                      ScriptObject* p_clipboard, ScriptObject* p_dragOptions,
                                      MethodEnv* env) {
    namespace I = JSClipboard::instance;
    // Defaults go in first, so that the values stored below survive.
    I::storeSlotDefaults(self, env);
    JSClipboard::constructBase(self, env);
    I::set_private_writable_(self, p_writable);
    I::set_private_forDragging_(self, p_forDragging);
    // A null argument gives the wrapper a new Clipboard of its own; otherwise it shares the
    // caller's object, and changes made through the wrapper reach that object.
    ScriptObject* clipboard =
        p_clipboard ? p_clipboard
                    : constructBlockClass(env->toplevel(), ClassBlock::Api, Clipboard::classIndex, {});
    I::set_private_clipboard_(self, clipboard);
    // Without dragging, p_dragOptions is ignored and both slots keep their defaults. With it,
    // missing options are replaced by new ones that allow all three actions, and the drop action
    // starts as none.
    if (p_forDragging) {
        ScriptObject* options = p_dragOptions ? p_dragOptions
                                              : constructBlockClass(env->toplevel(), ClassBlock::Api,
                                                                    NativeDragOptions::classIndex, {});
        I::set_private_dragOptions_(self, options);
        I::set_private_dropAction_(self, dragString(env, strings::none));
    }
    return kUndefinedAtom;
}

ScriptObject* vantor_desktop_JSClipboard_instance_get_clipboard(ScriptObject* self, MethodEnv*) {
    return JSClipboard::instance::get_private_clipboard_(self);
}

ScriptObject* vantor_desktop_JSClipboard_instance_get_dragOptions(ScriptObject* self, MethodEnv*) {
    return JSClipboard::instance::get_private_dragOptions_(self);
}

// Works on a read-only wrapper too and accepts null. After null, effectAllowed reads as all and
// setting it does nothing.
Atom vantor_desktop_JSClipboard_instance_set_dragOptions(ScriptObject* self, ScriptObject* p_value,
                                                         MethodEnv*) {
    JSClipboard::instance::set_private_dragOptions_(self, p_value);
    return kUndefinedAtom;
}

bool vantor_desktop_JSClipboard_instance_get_propagationStopped(ScriptObject* self, MethodEnv*) {
    return JSClipboard::instance::get_private_propagationStopped_(self);
}

// Just stores the flag; no other method of the wrapper looks at it.
Atom vantor_desktop_JSClipboard_instance_set_propagationStopped(ScriptObject* self, bool p_value,
                                                                MethodEnv*) {
    JSClipboard::instance::set_private_propagationStopped_(self, p_value);
    return kUndefinedAtom;
}

// Follows the order of the clipboard's formats and builds a new Array on each call, so a script
// that changes the result does not change the clipboard.
ScriptObject* vantor_desktop_JSClipboard_instance_get_types(ScriptObject* self, MethodEnv* env) {
    ArrayObject* types = ArrayClass::of(env->toplevel())->newArray();
    ScriptObject* formats = Clipboard::instance::call_get_formats(clipboardOf(self));
    // No format list counts as an empty one.
    const uint32_t count = formats ? formats->getLengthProperty() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        String* format = env->core()->coerceToString(formats->getUintProperty(i));
        const Atom type = stringToAtom(typeOfFormat(env, format));
        types->push(&type, 1);
    }
    return types;
}

// Does not look at the writable flag, so a paste or drop handler can read.
Atom vantor_desktop_JSClipboard_instance_getData(ScriptObject* self, ::Quenvar::String* p_type,
                                                 MethodEnv* env) {
    return Clipboard::instance::call_getData(clipboardOf(self), formatOfType(env, p_type),
                                             dragString(env, strings::originalPreferred));
}

bool vantor_desktop_JSClipboard_instance_setData(ScriptObject* self, ::Quenvar::String* p_type, Atom p_data,
                                                 MethodEnv* env) {
    // Comes before the type checks, so wrong data given to a read-only wrapper returns false and
    // does not throw.
    if (!JSClipboard::instance::get_private_writable_(self)) return false;
    ScriptObject* statics = jsClipboardStatics(env);
    namespace S = JSClipboard::statics;
    // A null type matches no row, so it skips the checks and reaches the clipboard unchanged in
    // the last line.
    auto is = [&](String* type) { return p_type && p_type->equals(type); };
    if (is(S::get_private_TEXT_TYPE(statics)) || is(S::get_private_HTML_TYPE(statics))) {
        // The data is not converted: the number 5 given as text throws and is not stored as "5".
        if (!isStringAtom(p_data)) throwDataTypeError(env, p_type, strings::mustBeString);
        return storeOnClipboard(
            self, is(S::get_private_TEXT_TYPE(statics)) ? strings::hesk_text : strings::hesk_html, p_data,
            env);
    }
    if (is(S::get_private_URI_LIST_TYPE(statics))) {
        if (!isStringAtom(p_data)) throwDataTypeError(env, p_type, strings::mustBeString);
        ScriptObject* uris = vantor_desktop_JSClipboard_statics_urisFromURIList(
            static_cast<JSClipboardClass*>(statics), atomString(p_data), env);
        // Exactly one URI can be stored. The list "a\nb" splits into two and "#note" leaves none,
        // so both return false with nothing stored, while "#note\nabc" leaves abc and is accepted.
        if (uris->getLengthProperty() != 1) return false;
        return storeOnClipboard(self, strings::hesk_url, uris->getUintProperty(0), env);
    }
    if (is(S::get_private_BITMAP_TYPE(statics))) {
        if (!isObjectAtom(p_data) ||
            !isApiInstance(env->toplevel(), atomObject(p_data), vantor_display_BitmapData::classIndex))
            throwDataTypeError(env, p_type, strings::mustBeBitmapData);
        return storeOnClipboard(self, strings::hesk_bitmap, p_data, env);
    }
    // fileListOf throws on bad data before the store begins, so the clipboard is then left as it
    // was.
    if (is(S::get_private_FILE_LIST_TYPE(statics)))
        return storeOnClipboard(self, strings::hesk_file_list, fileListOf(env, p_type, p_data)->toAtom(),
                                env);
    // Data of a custom type is stored under the type's own name with no check on its kind.
    return Clipboard::instance::call_setData(clipboardOf(self), p_type, p_data, true);
}

Atom vantor_desktop_JSClipboard_instance_clearData(ScriptObject* self, ::Quenvar::String* p_type,
                                                   MethodEnv* env) {
    // A read-only wrapper ignores the call without an error. The type is mapped as in getData, so
    // the same name reads and clears an entry.
    if (JSClipboard::instance::get_private_writable_(self))
        Clipboard::instance::call_clearData(clipboardOf(self), formatOfType(env, p_type));
    return kUndefinedAtom;
}

Atom vantor_desktop_JSClipboard_instance_clearAllData(ScriptObject* self, MethodEnv*) {
    if (JSClipboard::instance::get_private_writable_(self))
        Clipboard::instance::call_clear(clipboardOf(self));
    return kUndefinedAtom;
}

::Quenvar::String* vantor_desktop_JSClipboard_instance_get_effectAllowed(ScriptObject* self, MethodEnv* env) {
    ScriptObject* options = JSClipboard::instance::get_private_dragOptions_(self);
    // With no options there is nothing to restrict, so all actions are reported.
    if (!options) return dragString(env, strings::all);
    namespace O = NativeDragOptions::instance;
    // Copy and link without move give 1 | 4 = 5, the position of copyLink in the names array.
    const uint32_t index = (O::get_allowCopy(options) ? 1 : 0) | (O::get_allowMove(options) ? 2 : 0) |
                           (O::get_allowLink(options) ? 4 : 0);
    ScriptObject* names = JSClipboard::statics::get_private_dropEffectNames_(jsClipboardStatics(env));
    return env->core()->coerceToString(names->getUintProperty(index));
}

Atom vantor_desktop_JSClipboard_instance_set_effectAllowed(ScriptObject* self, ::Quenvar::String* p_value,
                                                           MethodEnv* env) {
    ScriptObject* options = JSClipboard::instance::get_private_dragOptions_(self);
    // A read-only wrapper, missing options or a null value leave everything as it is, with no
    // error.
    if (!JSClipboard::instance::get_private_writable_(self) || !options || !p_value) return kUndefinedAtom;
    ScriptObject* names = JSClipboard::statics::get_private_dropEffectNames_(jsClipboardStatics(env));
    const uint32_t count = names->getLengthProperty();
    // The position of the matching name is read back as the mask: linkMove is found at 6, so copy
    // becomes false and move and link become true. A name that is not in the array changes no
    // flag.
    for (uint32_t index = 0; index < count; ++index) {
        const Atom name = names->getUintProperty(index);
        if (!isStringAtom(name) || !atomString(name)->equals(p_value)) continue;
        namespace O = NativeDragOptions::instance;
        O::set_allowCopy(options, (index & 1) != 0);
        O::set_allowMove(options, (index & 2) != 0);
        O::set_allowLink(options, (index & 4) != 0);
        break;
    }
    return kUndefinedAtom;
}

::Quenvar::String* vantor_desktop_JSClipboard_instance_get_dropEffect(ScriptObject* self, MethodEnv*) {
    return JSClipboard::instance::get_private_dropAction_(self);
}

Atom vantor_desktop_JSClipboard_instance_set_dropEffect(ScriptObject* self, ::Quenvar::String* p_value,
                                                        MethodEnv* env) {
    // The test is for dragging, not for writable, so a drop target with a read-only wrapper can
    // still choose its action.
    if (!JSClipboard::instance::get_private_forDragging_(self) || !p_value) return kUndefinedAtom;
    // Just these single actions are accepted; a combined name such as copyMove leaves the earlier
    // choice in place.
    for (uint32_t action : {strings::copy, strings::move, strings::link, strings::none}) {
        if (!p_value->equals(dragString(env, action))) continue;
        JSClipboard::instance::set_private_dropAction_(self, dragString(env, action));
        break;
    }
    return kUndefinedAtom;
}

// A line feed, with or without a carriage return before it, separates two URIs only
// where a word character (letter, digit or underscore) stands right before the break and
// right after it; a first line that begins with "#" is a comment and is dropped.
ScriptObject* vantor_desktop_JSClipboard_statics_urisFromURIList(JSClipboardClass*, ::Quenvar::String* p_list,
                                                                 MethodEnv* env) {
    if (!p_list) env->throwNullOrUndefinedError(kNullObjectAtom);
    ArrayObject* uris = ArrayClass::of(env->toplevel())->newArray();
    const int32_t length = p_list->length();
    int32_t start = 0;
    // In "ab\r\ncd" the break is found at 2 and after is 4. The characters b and c are both word
    // characters, so "ab" is pushed and start becomes 4; the tail "cd" is added after the loop.
    for (int32_t i = 0; i < length; ++i) {
        const bool carriageReturn =
            p_list->charAt(i) == '\r' && i + 1 < length && p_list->charAt(i + 1) == '\n';
        if (!carriageReturn && p_list->charAt(i) != '\n') continue;
        const int32_t after = i + (carriageReturn ? 2 : 1);
        // A break that fails the test stays inside the current URI. If it was a pair, the next
        // pass meets the line feed alone and rejects it too, since a carriage return is no word
        // character. The bounds are tested before each charAt.
        if (i == 0 || !isWordCharacter(p_list->charAt(i - 1)) || after >= length ||
            !isWordCharacter(p_list->charAt(after)))
            continue;
        const Atom uri = stringToAtom(p_list->substring(start, i));
        uris->push(&uri, 1);
        start = after;
        // The loop's own increment then lands on the first character after the break.
        i = after - 1;
    }
    // The tail is pushed even when empty, so an empty list gives one empty string and element 0
    // exists for the test below.
    const Atom last = stringToAtom(p_list->substring(start, length));
    uris->push(&last, 1);
    String* first = atomString(uris->getUintProperty(0));
    // The length test keeps charAt(0) away from an empty string. Later lines that begin with "#"
    // are kept.
    if (first->length() > 0 && first->charAt(0) == '#') {
        ArrayObject* rest = ArrayClass::of(env->toplevel())->newArray();
        for (uint32_t i = 1; i < uris->getLengthProperty(); ++i) {
            const Atom uri = uris->getUintProperty(i);
            rest->push(&uri, 1);
        }
        return rest;
    }
    return uris;
}

// All three flags start true, which gives the mask 7 and so the name all in effectAllowed. They
// are set after the slot defaults, which would otherwise replace them.
Atom vantor_desktop_NativeDragOptions_iinit(ScriptObject* self, MethodEnv* env) {
    namespace O = NativeDragOptions::instance;
    O::storeSlotDefaults(self, env);
    O::set_allowCopy(self, true);
    O::set_allowMove(self, true);
    O::set_allowLink(self, true);
    NativeDragOptions::constructBase(self, env);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_desktop_NativeDragOptions_instance_toString(ScriptObject* self, MethodEnv* env) {
    namespace O = NativeDragOptions::instance;
    AvmCore* core = env->core();
    // Gives the script's own text for a boolean, true or false.
    auto flag = [&](bool value) { return core->coerceToString(value ? kTrueAtom : kFalseAtom); };
    // The text grows in a fixed order, copy, move, link, with the labels and punctuation between
    // the flags taken from the string pool.
    String* text = core->concatStrings(dragString(env, strings::optionsOpen), flag(O::get_allowCopy(self)));
    text = core->concatStrings(core->concatStrings(text, dragString(env, strings::allowMoveNext)),
                               flag(O::get_allowMove(self)));
    text = core->concatStrings(core->concatStrings(text, dragString(env, strings::allowLinkNext)),
                               flag(O::get_allowLink(self)));
    return core->concatStrings(text, dragString(env, strings::optionsClose));
}

}  // namespace abcblock::Api::code
