#pragma once
// The global services of one script world. So far it carries the core, the builtin
// class objects by builtin class id (the error classes it raises through), the
// property operations the script-object base needs, and the raising of the builtin
// errors.
//
// Property operations look a name up by binding on the type. Types have no binding
// tables yet, so every name takes the no-binding path: an object answers through its
// own multiname operations.
//
// Raising creates an instance of the builtin error class with the error id and the
// message arguments and throws it; none of the throw operations returns. A toplevel
// asked to raise an error whose class object it does not have stops the process with
// a message naming the class and the error.

#include <cstddef>
#include <cstdint>

#include "core/Atom.h"
#include "core/ErrorThrower.h"
#include "memory/GCMember.h"
#include "memory/GCObject.h"

namespace Quenvar {

class AvmCore;
class Multiname;
class ScriptObject;
class String;
class Traits;
class VTable;

class Toplevel : public Zunder::GCTraceableObject, public ErrorThrower {
public:
    // Builtin class ids.
    enum BuiltinClassId : int {
        kObjectClass = 0,
        kClassClass = 1,
        kErrorClass = 17,
        kRangeErrorClass = 20,
        kReferenceErrorClass = 21,
        kTypeErrorClass = 24,
        kVerifyErrorClass = 26,
        kArgumentErrorClass = 28,
    };
    static constexpr int kBuiltinClassCount = 57;

    explicit Toplevel(AvmCore* core);
    ~Toplevel() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    AvmCore* core() const { return m_core; }
    // The API version of the code this toplevel runs, set by whoever creates it.
    int32_t apiVersion() const { return m_apiVersion; }
    void setApiVersion(int32_t apiVersion) { m_apiVersion = apiVersion; }

    // The class object of builtin class `classId`, or null while it does not exist.
    ScriptObject* builtinClass(int classId) const;
    void setBuiltinClass(int classId, ScriptObject* classObject);

    // ----- properties of any value, by binding on `vtable`'s type
    Atom getproperty(Atom object, const Multiname* name, VTable* vtable);
    void setproperty(Atom object, const Multiname* name, Atom value, VTable* vtable);
    // argv[0] is the receiver `base`; argv[1..argc] the arguments.
    Atom callproperty(Atom base, const Multiname* name, int argc, Atom* argv, VTable* vtable);

    // ----- coercion
    // `value` as a value of `type` (not null): int, uint, Number, Boolean, Object and
    // String convert; for any other type null and undefined become undefined (void) or
    // null, and other values must already be of the type, else TypeError 1034.
    Atom coerce(Atom value, Traits* type);

    // ----- raising
    [[noreturn]] void throwError(int errorId) override;
    [[noreturn]] void throwError(int errorId, String* a1);
    [[noreturn]] void throwTypeError(int errorId, String* a1 = nullptr, String* a2 = nullptr);
    // TypeError 1006 naming "value", whatever was called.
    [[noreturn]] void throwNotAFunction();
    [[noreturn]] void throwReferenceError(int errorId, const Multiname* name, const Traits* type);
    // The name as a public name.
    [[noreturn]] void throwReferenceError(int errorId, String* name, const Traits* type = nullptr);
    [[noreturn]] void throwRangeError(int errorId, String* a1 = nullptr, String* a2 = nullptr,
                                      String* a3 = nullptr);
    [[noreturn]] void throwArgumentError(int errorId, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void throwArgumentError(int errorId, const char* utf8Text);
    [[noreturn]] void throwVerifyError(int errorId, String* a1 = nullptr, String* a2 = nullptr,
                                       String* a3 = nullptr);

private:
    [[noreturn]] void throwBuiltinError(int classId, int errorId, String* a1, String* a2, String* a3);

    AvmCore* const m_core;
    int32_t m_apiVersion = 0;
    // Stands in for the class manifest until the builtin block is loaded.
    Zunder::RCMember<ScriptObject> m_builtinClasses[kBuiltinClassCount];
    // gcTrace names every class object.
};

}  // namespace Quenvar
