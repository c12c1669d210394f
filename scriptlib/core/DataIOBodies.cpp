// The compiled bodies of the data classes: the constructors run Object's constructor
// on the native object the class already built, ByteArray's compression methods and
// its text go to its natives, and the class initializers store the constants and hide
// ByteArray's prototype behind a toJSON that names the class.

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/amf/CoderWrapperClasses.h"
#include "vm/builtins/amf/ObjectEncodingClass.h"
#include "vm/builtins/bytes/ByteArrayClass.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace Bytes = vantor_utils_ByteArray;
namespace CompressionAlgorithm = vantor_utils_CompressionAlgorithm;
namespace ObjectEncoding = vantor_net_ObjectEncoding;

// ===== ObjectEncoding

Atom vantor_net_ObjectEncoding_cinit(ObjectEncodingClass* self, MethodEnv* env) {
    // The frame is a local object, so it stays in place around the calls below until the return.
    MethodFrameScope frame(env->core(), env);
    // The constants go into slots of the class object, which is why they are stored here and not
    // in the constructor.
    ObjectEncoding::statics::storeSlotDefaults(self, env);
    return kUndefinedAtom;
}

Atom vantor_net_ObjectEncoding_iinit(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The base constructor is the whole of construction, since the constants belong to the class
    // and an instance gets none of them here.
    ObjectEncoding::constructBase(self, env);
    return kUndefinedAtom;
}

// ===== CompressionAlgorithm

Atom vantor_utils_CompressionAlgorithm_cinit(ClassClosure* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The algorithm names become readable as static constants only after this has run.
    CompressionAlgorithm::statics::storeSlotDefaults(self, env);
    return kUndefinedAtom;
}

Atom vantor_utils_CompressionAlgorithm_iinit(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    CompressionAlgorithm::constructBase(self, env);
    return kUndefinedAtom;
}

// ===== ByteArray

// The class's own defaultObjectEncoding (3) was set when the class object was made; the
// initializer leaves it.
Atom vantor_utils_ByteArray_cinit(ByteArrayClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The single entry makes one closure over the class object. The call hides every name a for-in
    // loop finds on the prototype at that point, not just toJSON.
    bodies::installPrototypeFunctions(env, self, {{strings::toJSON, Bytes::closure::cinit_toJSON}});
    return kUndefinedAtom;
}

Atom vantor_utils_ByteArray_closure_cinit_toJSON(Atom /*self*/, ::Quenvar::String* /*p_k*/, MethodEnv* env) {
    // Neither the receiver nor the key is looked at, so the answer is the same string for any
    // receiver and does not depend on the bytes held.
    return stringToAtom(bodies::poolString(env, strings::ByteArray));
}

Atom vantor_utils_ByteArray_iinit(ByteArrayObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    Bytes::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_utils_ByteArray_instance_compress(ByteArrayObject* self, ::Quenvar::String* p_algorithm,
                                              MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The algorithm is passed on as received, with no check or default applied here, so the native
    // decides what each name means.
    Bytes::instance::call_private_compress_(self, p_algorithm);
    return kUndefinedAtom;
}

Atom vantor_utils_ByteArray_instance_uncompress(ByteArrayObject* self, ::Quenvar::String* p_algorithm,
                                                MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Mirrors compress: the same unchecked argument goes to the opposite native, and the method
    // answers undefined.
    Bytes::instance::call_private_uncompress_(self, p_algorithm);
    return kUndefinedAtom;
}

Atom vantor_utils_ByteArray_instance_deflate(ByteArrayObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Fixes the algorithm and goes straight to the private native, so the compress method above is
    // not involved.
    Bytes::instance::call_private_compress_(self, bodies::poolString(env, strings::deflate));
    return kUndefinedAtom;
}

Atom vantor_utils_ByteArray_instance_inflate(ByteArrayObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The string is deflate here too, because it names the format. The direction comes from
    // calling the uncompress native, so the pair must use the same string for one to undo the
    // other.
    Bytes::instance::call_private_uncompress_(self, bodies::poolString(env, strings::deflate));
    return kUndefinedAtom;
}

::Quenvar::String* vantor_utils_ByteArray_instance_toString(ByteArrayObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The native's string is returned directly as a String pointer, without being wrapped in an
    // Atom as toJSON's is.
    return Bytes::instance::call_private_toString_(self);
}

// ===== the wrappers of AMF3 coding

Atom vantor_utils_ObjectInput_cinit(ObjectInputClass* /*self*/, MethodEnv* /*env*/) {
    // There are no constants to store and no prototype functions to install, so no frame is opened
    // either.
    return kUndefinedAtom;
}

Atom vantor_utils_ObjectInput_iinit(ObjectInputObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The wrapper's constructor takes no arguments and sets nothing up beyond its base.
    vantor_utils_ObjectInput::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_utils_ObjectOutput_cinit(ObjectOutputClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_utils_ObjectOutput_iinit(ObjectOutputObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    vantor_utils_ObjectOutput::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_net_DynamicPropertyOutput_cinit(DynamicPropertyOutputClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_net_DynamicPropertyOutput_iinit(DynamicPropertyOutputObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    vantor_net_DynamicPropertyOutput::constructBase(self, env);
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code
