#pragma once
// How the Stage3D core reports a broken rule: operations that take a toplevel raise the
// rule's script error through it and do not return; without a toplevel (a backend
// checking silently) the same condition only answers false.

#include <cstdint>
#include <initializer_list>

namespace Quenvar {
class String;
class Toplevel;
}  // namespace Quenvar

namespace stage3d {

enum class ErrorClass : uint8_t { Error, RangeError, ArgumentError };

// Raises error `id` of `errorClass` with its message arguments through `toplevel`.
[[noreturn]] void raiseScriptError(Quenvar::Toplevel* toplevel, ErrorClass errorClass, int32_t id,
                                   Quenvar::String* a1, Quenvar::String* a2, Quenvar::String* a3);

// Raises error `id` of `errorClass` with up to three numeric arguments when `toplevel`
// is given; false otherwise.
bool raiseOrFail(Quenvar::Toplevel* toplevel, ErrorClass errorClass, int32_t id,
                 std::initializer_list<int64_t> arguments = {});

inline bool fail(Quenvar::Toplevel* toplevel, int32_t id, std::initializer_list<int64_t> arguments = {}) {
    return raiseOrFail(toplevel, ErrorClass::Error, id, arguments);
}
inline bool failRange(Quenvar::Toplevel* toplevel, int32_t id,
                      std::initializer_list<int64_t> arguments = {}) {
    return raiseOrFail(toplevel, ErrorClass::RangeError, id, arguments);
}

}  // namespace stage3d
