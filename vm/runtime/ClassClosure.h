#pragma once
// The class object of a script class: a script object over the class's VTable that
// holds the prototype its instances delegate to and the procedure that makes them.
//
// Until the first instance is made, and again whenever the prototype is cleared, the
// instance VTable's procedure is `createInstanceFirstTime`: it gives a class without a
// prototype Object.prototype, puts the chosen procedure back and runs it. So a class
// whose prototype is never set still makes instances that see Object.prototype.
//
// The chosen procedure is never the trampoline, which would otherwise call itself for
// ever. An instance VTable copies its base's procedure when it is made, which may be
// the base class's trampoline; a class that finds it there takes the base class's own
// procedure instead (the plain one when no base class is in scope).
//
// Used as a function, a class coerces its one argument to its instance type.

#include <cstddef>
#include <cstdint>

#include "vm/abc/VTable.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ClassClosure : public ScriptObject {
public:
    using CreateInstanceProc = VTable::CreateInstanceProc;

    // No delegate and no prototype; the procedure is chosen from the one the instance
    // VTable inherited, and the first-time trampoline takes its place there.
    explicit ClassClosure(VTable* classVTable);
    // With the procedure given; the trampoline is installed only when there is an
    // instance VTable.
    ClassClosure(VTable* classVTable, CreateInstanceProc createInstanceProc);
    ~ClassClosure() override;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    size_t bytesUsed() const override;
    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;
    String* toObjectString() override { return toClassString(); }
    ClassClosure* asClassClosure() override { return this; }
    void printDebug(PrintWriter& writer) override;

    VTable* ivtable() const { return vtable()->ivtable(); }
    CreateInstanceProc createInstanceProc() const { return m_createInstanceProc; }

    // ----- the prototype
    ScriptObject* prototypePtr() const { return m_prototype; }
    // Null puts the trampoline back, so the next instance takes Object.prototype.
    void setPrototypePtr(ScriptObject* prototype);
    // The prototype as an object atom, undefined when there is none.
    Atom get_prototype();
    // An object, null or undefined; anything else is TypeError 1049.
    void set_prototype(Atom value);
    // A new plain Object becomes the prototype.
    void createVanillaPrototype();
    // "constructor" on the prototype names this class and is not enumerable.
    void linkPrototype();

    // ----- instances
    static ScriptObject* createInstanceFirstTime(ScriptObject* classObject);
    static bool isTrampoline(CreateInstanceProc proc) { return proc == &createInstanceFirstTime; }
    // argv[0] becomes the new instance; the instance VTable's initializer runs with
    // (argc, argv) and the instance's atom is returned.
    Atom constructWithProc(CreateInstanceProc createInstanceProc, int argc, Atom* argv);
    // Construction without arguments; a result that is not an object is error 2012.
    ScriptObject* newInstance();
    // The plain procedure: a script object sized by the instance type, the class's
    // prototype as delegate.
    static ScriptObject* createScriptObjectProc(ScriptObject* classObject);
    // For subclasses of restricted native classes from another block: error 2012.
    static ScriptObject* cantInstantiateCreateInstanceProc(ScriptObject* classObject);
    // The creator of class objects for classes without a native-class row.
    static ClassClosure* createClassClosure(VTable* classVTable);

    // ----- types
    // The value unchanged when the instance type accepts its tag as it is, else coerced.
    Atom coerce(Atom value);
    bool isType(Atom value);
    // The value when it is of the instance type, else null.
    Atom asType(Atom value);

    // Raises a new instance of this (error) class with the message of `errorId`.
    [[noreturn]] void throwError(int errorId, String* a1 = nullptr, String* a2 = nullptr,
                                 String* a3 = nullptr);

    // "[class " + the instance type's name + "]".
    String* toClassString();

private:
    Traits* instanceType() const;
    CreateInstanceProc chooseCreateInstanceProc(CreateInstanceProc inherited) const;
    void installTrampoline();

    Zunder::RCMember<ScriptObject> m_prototype;
    CreateInstanceProc m_createInstanceProc = nullptr;
    // gcTrace names m_prototype after the script object's fields.
};
static_assert(sizeof(ClassClosure) == 48);

}  // namespace Quenvar
