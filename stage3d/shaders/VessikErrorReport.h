#pragma once
// The first failure of one program upload, carried to the script. Validation, the
// native limit check and the program resource record into it; with `deferred` clear a
// recording raises at once, with it set the caller raises later with `raise`. Without a
// core the report is filled but never raised: the boolean answers of the checks are then
// all a caller learns.
//
// A report lives for one upload on the stack of the upload; its strings are the core's
// constant strings or the caller's, and the texts of numbers are made only when it raises.

#include <cstdint>

namespace Quenvar {
class AvmCore;
class String;
class Toplevel;
}  // namespace Quenvar

namespace stage3d {

struct VessikErrorReport {
    // How the message's placeholders are filled (see `raise`).
    enum Kind : uint32_t {
        kNoError = 0,
        kProgramError = 1,     // %1 program, %2 token
        kNumberError = 2,      // %1 program, %2 number, %3 token
        kOpcodeError = 3,      // %1 program, %2 opcode name, %3 token
        kLinkageError = 4,     // no arguments
        kArgumentError = 5,    // %1 the recorded text
        kOperandError = 6,     // %1 program, %2 operand, %3 token, %4 number
        kNativeLimitError = 7  // %1 "vertex" or "fragment", %2 limit, %3 detected
    };

    Quenvar::AvmCore* core;
    // The error classes come from here; the toplevel of the code that uploads.
    Quenvar::Toplevel* toplevel;
    Quenvar::String* programName;
    Quenvar::String* operandName;
    Quenvar::String* tokenText;
    uint8_t deferred;
    uint32_t kind;
    uint32_t errorId;
    uint32_t number;
    const char* text;
    uint32_t tokenNumber;  // 1-based; the text of %3 (or %2 of kind 1)
    uint32_t limit;
    uint32_t detected;
    uint8_t isVertex;

    // Clears every field but the core, the toplevel and the deferred flag.
    void init(Quenvar::AvmCore* core, bool deferred, Quenvar::Toplevel* toplevel);
    bool failed() const { return kind != kNoError; }

    // Records kind, id and arguments of a failure; raises unless deferred or without a
    // core.
    void record(uint32_t kind, uint32_t errorId, uint32_t number, const char* text, uint32_t tokenNumber);
    void setArgumentError(uint32_t errorId, Quenvar::String* text);
    void setNativeLimitError(uint32_t errorId, uint32_t limit, uint32_t detected, bool isVertex);
    // Throws the recorded error as a script Error with its id and filled message.
    [[noreturn]] void raise();
};

}  // namespace stage3d
