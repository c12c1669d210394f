/*
 * Keeps the arguments of one failure and turns them into a thrown script Error. The setters fill
 * the fields of their own kind and then go through record, which raises at once when there is a
 * core and the deferred flag is clear; otherwise the fields wait for a later raise. init has to
 * run first, since it supplies the core, toplevel and flag that both steps depend on.
 */
#include "stage3d/shaders/VessikErrorReport.h"

#include <cstdio>
#include <cstdlib>

#include <initializer_list>

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ErrorClass.h"
#include "vm/runtime/Toplevel.h"

namespace stage3d {

void VessikErrorReport::init(Quenvar::AvmCore* reportCore, bool reportDeferred,
                             Quenvar::Toplevel* reportToplevel) {
    *this = VessikErrorReport{};
    // These follow the reset, which would wipe them; it also leaves kind at kNoError, so failed()
    // is false until something is recorded.
    core = reportCore;
    toplevel = reportToplevel;
    deferred = reportDeferred ? 1 : 0;
}

// Overwrites an earlier recording without looking at it, so a caller that wants to keep the first
// failure has to stop there.
void VessikErrorReport::record(uint32_t failureKind, uint32_t id, uint32_t failureNumber,
                               const char* failureText, uint32_t failureToken) {
    kind = failureKind;
    errorId = id;
    number = failureNumber;
    text = failureText;
    tokenNumber = failureToken;
    // raise never returns, so everything it reads must be stored by this point.
    if (core && !deferred) raise();
}

void VessikErrorReport::setArgumentError(uint32_t id, Quenvar::String* argument) {
    // Set before record, which may throw before returning.
    tokenText = argument;
    record(kArgumentError, id, 0, nullptr, 0);
}

void VessikErrorReport::setNativeLimitError(uint32_t id, uint32_t limitValue, uint32_t detectedValue,
                                            bool vertexProgram) {
    limit = limitValue;
    detected = detectedValue;
    isVertex = vertexProgram ? 1 : 0;
    record(kNativeLimitError, id, 0, nullptr, 0);
}

namespace {

// An Error of `errorClass` whose message is the core's template of `errorId` with the
// arguments in %1 onwards (a missing argument reads as nothing).
[[noreturn]] void throwFormatted(Quenvar::AvmCore* core, Quenvar::ClassClosure* errorClass, int32_t errorId,
                                 std::initializer_list<Quenvar::String*> arguments) {
    // The list must not exceed this array, as the loop does not check; the longest list passed in
    // here has four strings.
    Quenvar::Atom atoms[Quenvar::ErrorClass::kPlaceholderCount];
    uint32_t count = 0;
    for (Quenvar::String* argument : arguments)
        atoms[count++] = Quenvar::stringToAtom(argument ? argument : core->emptyString);
    Quenvar::String* pattern = core->getErrorMessage(errorId);
    Quenvar::String* message =
        Quenvar::ErrorClass::formatErrorMessage(core, pattern ? pattern : core->emptyString, atoms, count);
    // The first slot is the receiver and is not counted, hence three atoms but an argument count
    // of 2.
    Quenvar::Atom argv[3] = {Quenvar::kNullObjectAtom, Quenvar::stringToAtom(message),
                             Quenvar::intToAtom(errorId)};
    core->throwAtom(errorClass->construct(2, argv));
}

}  // namespace

// The message's placeholders by kind; the texts of numbers are made here, so nothing of
// the report but the caller's strings needs to outlive a collection.
void VessikErrorReport::raise() {
    // Without both pointers no Error can be built, and a function that may not return has only
    // abort left.
    if (!core || !toplevel) {
        std::fprintf(stderr, "VessikErrorReport: error %u raised without a core and toplevel\n", errorId);
        std::abort();
    }
    auto* errorClass =
        static_cast<Quenvar::ClassClosure*>(toplevel->builtinClass(Quenvar::Toplevel::kErrorClass));
    const int32_t id = int32_t(errorId);
    // Token numbers start at 1, so 0 means no token; throwFormatted shows the null as an empty
    // string.
    Quenvar::String* token = tokenNumber ? core->uintToString(tokenNumber) : nullptr;
    switch (kind) {
        case kProgramError:
            errorClass->throwError(id, programName, token);
        case kNumberError:
            errorClass->throwError(id, programName, core->uintToString(number), token);
        case kOpcodeError:
            throwFormatted(core, errorClass, id,
                           {programName, core->newStringUTF8FromCString(text ? text : ""), token});
        case kArgumentError:
            errorClass->throwError(id, tokenText);
        case kOperandError:
            throwFormatted(core, errorClass, id,
                           {programName, operandName, token, core->uintToString(number)});
        case kNativeLimitError:
            // A vertex program with limit 128 and 130 detected gets the arguments "vertex", "128"
            // and "130".
            throwFormatted(core, errorClass, id,
                           {core->internConstantStringLatin1(isVertex ? "vertex" : "fragment"),
                            core->uintToString(limit), core->uintToString(detected)});
        // kLinkageError lands here, as its message takes only the id.
        default:
            errorClass->throwError(id);
    }
}

}  // namespace stage3d
