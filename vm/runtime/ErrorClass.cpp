/*
 * Builds error messages from templates and throws the errors that carry them.
 * `throwFormattedError` fetches the template for an index, has `formatErrorMessage` fill it
 * through the regular expression replace loop of `replacePlaceholders`, then constructs the error
 * with the text and the index.
 */
#include "vm/runtime/ErrorClass.h"

#include "vm/builtins/regexp/RegExpObject.h"
#include "vm/builtins/regexp/RegexCallScope.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/StringOutputStream.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ErrorObject.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr char kPlaceholderPattern[] = "%[0-9]";

}  // namespace

ErrorClass::ErrorClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<ErrorObject>) {
    createVanillaPrototype();
}

Atom ErrorClass::call(int argc, Atom* argv) {
    return construct(argc, argv);
}

String* ErrorClass::getErrorMessage(int32_t index) {
    return core()->getErrorMessage(index);
}

// The placeholders are found by the pattern "%[0-9]", global, replaced one match at a
// time as a replacement function would: its String result, converted to text.
String* ErrorClass::replacePlaceholders(AvmCore* core, String* text, const RegExpObject::Replacer& replacer) {
    Zunder::RegexEngine engine;
    {
        RegexCallScope scope(core);
        // The size passed leaves out the terminating zero: 6 characters for this pattern.
        engine.compile(kPlaceholderPattern, sizeof(kPlaceholderPattern) - 1, RegExpObject::kUtfOption);
        scope.raisePendingOverflow();
    }
    return RegExpObject::replaceMatches(core, nullptr, nullptr, &engine, true, text, false, replacer);
}

String* ErrorClass::formatErrorMessage(AvmCore* core, String* text, const Atom* arguments, uint32_t count) {
    return replacePlaceholders(core, text, [&](const RegexMatchView& match, StringOutputStream& out) {
        // The match starts at "%", so the digit is one further on. "%3" gives 3 and reads
        // `arguments[2]`; in "%12" only "%1" matches and the "2" stays as text.
        const uint32_t digit = uint32_t(match.subject->data[match.groupStart(0) + 1] - '0');
        // Returning without writing removes the placeholder. The test for 0 also keeps `digit - 1`
        // from wrapping.
        if (digit < 1 || digit > kPlaceholderCount || digit > count) return;
        String* value = core->coerceToString(arguments[digit - 1]);
        Utf8StringHolder valueText(value ? value : core->nullString);
        out.write(valueText.data, size_t(valueText.length));
    });
}

void ErrorClass::throwFormattedError(ClassClosure* type, uint32_t index, const Atom* arguments,
                                     uint32_t count) {
    AvmCore* core = this->core();
    String* text = getErrorMessage(int32_t(index));
    if (!text || !type) toplevel()->throwTypeError(ErrorId::NullObjectReference);
    String* message = formatErrorMessage(core, text, arguments, count);
    // Slot 0 is the receiver and is not counted, hence three atoms but an argument count of 2.
    Atom argv[3] = {kNullObjectAtom, stringToAtom(message), uintToAtom(index)};
    core->throwAtom(type->construct(2, argv));
}

}  // namespace Quenvar
