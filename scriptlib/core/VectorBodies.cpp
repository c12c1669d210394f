// The compiled bodies of the Vector classes.

#include "BuiltinCode.h"
#include "core/Atom.h"

namespace abcblock::Builtin::code {

// the class initializer of __AS3__.vec::Vector
::Quenvar::Atom AS3_vec_Vector_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// the class initializer of __AS3__.vec::Vector$object
::Quenvar::Atom AS3_vec_Vector_object_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// the class initializer of __AS3__.vec::Vector$int
::Quenvar::Atom AS3_vec_Vector_int_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// the class initializer of __AS3__.vec::Vector$uint
::Quenvar::Atom AS3_vec_Vector_uint_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

// the class initializer of __AS3__.vec::Vector$double
::Quenvar::Atom AS3_vec_Vector_double_cinit(::Quenvar::ClassClosure* self, ::Quenvar::MethodEnv* env) {
    // The prototype functions come with the class's own library code.
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code
