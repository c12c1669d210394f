#include "stage3d/core/Stage3DErrors.h"

#include "vm/core/AvmCore.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace stage3d {

namespace {

Quenvar::String* numberText(Quenvar::AvmCore* core, int64_t value) {
    if (value >= INT32_MIN && value <= INT32_MAX) return core->intToString(int32_t(value));
    return core->uintToString(uint32_t(value));
}

}  // namespace

void raiseScriptError(Quenvar::Toplevel* toplevel, ErrorClass errorClass, int32_t id, Quenvar::String* a1,
                      Quenvar::String* a2, Quenvar::String* a3) {
    switch (errorClass) {
        case ErrorClass::RangeError:
            toplevel->throwRangeError(id, a1, a2, a3);
        case ErrorClass::ArgumentError:
            toplevel->throwArgumentError(id, a1, a2);
        case ErrorClass::Error:
            break;
    }
    static_cast<Quenvar::ClassClosure*>(toplevel->builtinClass(Quenvar::Toplevel::kErrorClass))
        ->throwError(id, a1, a2, a3);
}

bool raiseOrFail(Quenvar::Toplevel* toplevel, ErrorClass errorClass, int32_t id,
                 std::initializer_list<int64_t> arguments) {
    if (!toplevel) return false;
    Quenvar::String* texts[3] = {};
    int count = 0;
    for (int64_t argument : arguments)
        if (count < 3) texts[count++] = numberText(toplevel->core(), argument);
    raiseScriptError(toplevel, errorClass, id, texts[0], texts[1], texts[2]);
}

}  // namespace stage3d
