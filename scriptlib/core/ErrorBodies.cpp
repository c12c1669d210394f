// The compiled bodies of the Error classes and of their script.

#include "BuiltinCode.h"
#include "exec/Invocation.h"

namespace abcblock::Builtin::code {

// the class initializer of Error
::Quenvar::Atom Error_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure toString
::Quenvar::String* Error_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Error get errorID
int32_t Error_instance_get_errorID(::Quenvar::ErrorObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// Error static throwError
::Quenvar::Atom Error_statics_throwError(::Quenvar::ErrorClass* self, ::Quenvar::ScriptObject* p_type, uint32_t p_index, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// closure replacePlaceholder
::Quenvar::String* Error_closure_throwError_replacePlaceholder(::Quenvar::Atom self, const ::Quenvar::Atom* rest, uint32_t restCount, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of Error
::Quenvar::Atom Error_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of DefinitionError
::Quenvar::Atom DefinitionError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of DefinitionError
::Quenvar::Atom DefinitionError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of EvalError
::Quenvar::Atom EvalError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of EvalError
::Quenvar::Atom EvalError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of RangeError
::Quenvar::Atom RangeError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of RangeError
::Quenvar::Atom RangeError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of ReferenceError
::Quenvar::Atom ReferenceError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of ReferenceError
::Quenvar::Atom ReferenceError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of SecurityError
::Quenvar::Atom SecurityError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of SecurityError
::Quenvar::Atom SecurityError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of SyntaxError
::Quenvar::Atom SyntaxError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of SyntaxError
::Quenvar::Atom SyntaxError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of TypeError
::Quenvar::Atom TypeError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of TypeError
::Quenvar::Atom TypeError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of URIError
::Quenvar::Atom URIError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of URIError
::Quenvar::Atom URIError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of VerifyError
::Quenvar::Atom VerifyError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of VerifyError
::Quenvar::Atom VerifyError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of UninitializedError
::Quenvar::Atom UninitializedError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of UninitializedError
::Quenvar::Atom UninitializedError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of ArgumentError
::Quenvar::Atom ArgumentError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of ArgumentError
::Quenvar::Atom ArgumentError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of vantor.errors::IOError
::Quenvar::Atom vantor_errors_IOError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of vantor.errors::IOError
::Quenvar::Atom vantor_errors_IOError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::String* p_message, int32_t p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of vantor.errors::EOFError
::Quenvar::Atom vantor_errors_EOFError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of vantor.errors::EOFError
::Quenvar::Atom vantor_errors_EOFError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::String* p_message, int32_t p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of vantor.errors::MemoryError
::Quenvar::Atom vantor_errors_MemoryError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of vantor.errors::MemoryError
::Quenvar::Atom vantor_errors_MemoryError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::String* p_message, int32_t p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the class initializer of vantor.errors::IllegalOperationError
::Quenvar::Atom vantor_errors_IllegalOperationError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the constructor of vantor.errors::IllegalOperationError
::Quenvar::Atom vantor_errors_IllegalOperationError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::String* p_message, int32_t p_id, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

// the initializer of script 1
::Quenvar::Atom script1_init(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env) { throwMethodNotImplemented(env); }

}  // namespace abcblock::Builtin::code
