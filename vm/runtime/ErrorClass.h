#pragma once
// The class object of Error and of each of its builtin subclasses. Its instances are
// ErrorObjects, which take a stack trace when they are made; called as a function, an
// error class makes an instance as construction does.
//
// Error messages are templates with the placeholders "%1" to "%6"; formatting fills
// them from the arguments of the error.

#include <cstdint>

#include "BuiltinSlotStorage.h"
#include "vm/builtins/regexp/RegExpObject.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ErrorClass : public ClassClosure {
public:
    static constexpr uint32_t kPlaceholderCount = 6;

    explicit ErrorClass(VTable* classVTable);

    Atom call(int argc, Atom* argv) override;

    // ----- natives
    // The core's message template for `index`, placeholders still in it.
    String* getErrorMessage(int32_t index);

    // Every "%" followed by a digit is replaced: "%1" to "%6" by the text of that
    // argument, any other digit or a missing argument by nothing. An argument that is
    // null or undefined reads "null".
    static String* formatErrorMessage(AvmCore* core, String* text, const Atom* arguments, uint32_t count);
    // The replace loop of a global "%[0-9]" pattern over `text`: `replacer` writes what
    // each placeholder becomes.
    static String* replacePlaceholders(AvmCore* core, String* text, const RegExpObject::Replacer& replacer);
    // Constructs an instance of `type` with the formatted message of `index` and the
    // index, and throws it; TypeError 1009 when the index has no message (or there is
    // no type).
    [[noreturn]] void throwFormattedError(ClassClosure* type, uint32_t index, const Atom* arguments,
                                          uint32_t count);

    // The script slots of its class object, where the block's native-class row places them.
    // Error's subclasses lay out their one static slot alike, which their rows check.
    abcblock::Builtin::Error::statics::Slots m_slots;
};

}  // namespace Quenvar
