/*
 * Puts class closures on the toplevel that the base fixture supplies, so toplevel tests have
 * builtin classes to find. SetUp registers the URIError class and then Object with its prototype;
 * installPrimitiveClass goes through newClass and needs the objectPrototype that SetUp leaves
 * behind. A class here is a class type, an instance type and a vtable for each, tied together
 * before the closure is created. Compatibility flags live on the core, so TearDown clears them.
 */
#pragma once
// A toplevel over a small world for the toplevel's own tests: an Object class with its
// prototype, a URIError class, and helpers that add classes and primitive prototypes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "tests/vm/TraitsTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/core/ErrorId.h"
#include "vm/core/GCOutputStream.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/NamespaceSet.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScopeChain.h"

namespace Quenvar {

// A toplevel whose running code belongs to the domain environment the test chooses.
class DomainToplevel : public Toplevel {
public:
    explicit DomainToplevel(AvmCore* core) : Toplevel(core) {}
    // Null until a test assigns callerDomainEnv; a later assignment moves the running code to
    // another domain environment.
    DomainEnv* getCallerDomainEnv() override { return callerDomainEnv; }
    DomainEnv* callerDomainEnv = nullptr;
};

class ToplevelTest : public ScriptObjectTest {
protected:
    // The order matters: the base fixture supplies the toplevel and objectType, and the prototype
    // must exist before it is attached to Object's class.
    void SetUp() override {
        ScriptObjectTest::SetUp();
        addErrorClass(toplevel, Toplevel::kURIErrorClass);
        global = newObject(objectType);
        objectPrototype = newObject(objectType);
        objectClass = newClass(objectType, "Object$");
        objectClass->setPrototypePtr(objectPrototype);
        toplevel->setBuiltinClass(Toplevel::kObjectClass, objectClass);
    }
    void TearDown() override {
        // setCompatibility leaves the core pointing at flags the fixture keeps, so the pointer
        // goes before the base fixture is taken down.
        core->defaultCompatibilityFlags = nullptr;
        ScriptObjectTest::TearDown();
    }

    // Takes the toplevel as an argument so a test can equip another than the fixture's own. The
    // closure gets both vtables through its constructor, where newClass links them with
    // setIvtable.
    void addErrorClass(Toplevel* target, int classId) {
        Traits* errorType = newType("TestError", objectType, kSealed, {}, sizeof(TestError));
        Traits* classType =
            newType("TestError$", nullptr, kSealed, {}, sizeof(TestErrorClass), Traits::kClassRole);
        classType->setInstanceTraits(errorType);
        VTable* classVTable = keep(VTable::create(classType, nullptr, target));
        VTable* instanceVTable = keep(VTable::create(errorType, nullptr, target));
        target->setBuiltinClass(classId, new (gc, 0) TestErrorClass(classVTable, instanceVTable, classId));
    }
    // A null owner means the fixture's toplevel, and both vtables share the owner. The instance
    // vtable gets its creation procedure and is hung on the class vtable before the closure is
    // built from the latter.
    ClassClosure* newClass(Traits* instanceType, const char* className, Toplevel* owner = nullptr) {
        if (!owner) owner = toplevel;
        Traits* classType =
            newType(className, nullptr, kSealed, {}, sizeof(ClassClosure), Traits::kClassRole);
        classType->setInstanceTraits(instanceType);
        VTable* instanceVTable = keep(VTable::create(instanceType, nullptr, owner));
        instanceVTable->createInstanceProc = &ClassClosure::createScriptObjectProc;
        VTable* classVTable = keep(VTable::create(classType, nullptr, owner));
        classVTable->setIvtable(instanceVTable);
        return keep(new (gc, 0) ClassClosure(classVTable));
    }
    // A builtin primitive class whose prototype delegates to Object.prototype.
    ScriptObject* installPrimitiveClass(int classId, const char* className) {
        ClassClosure* classObject = newClass(newType(className, objectType, kSealed), className);
        ScriptObject* prototype = newObject(objectType, objectPrototype);
        classObject->setPrototypePtr(prototype);
        toplevel->setBuiltinClass(classId, classObject);
        return prototype;
    }
    void setCompatibility(int32_t contentVersion) {
        core->defaultCompatibilityFlags = keep(CompatibilityFlags::create(gc, contentVersion));
    }

    String* str(std::u16string_view text) { return keep(wide(text)); }
    String* kept(std::string_view text) { return keep(latin1(text)); }
    // Widens char by char without decoding, so it suits ASCII text.
    static std::u16string u16(const std::string& text) { return std::u16string(text.begin(), text.end()); }
    std::u16string text16(const String* string) { return CoreTest::textOf(string); }
    Multiname publicName(const char* text) { return Multiname(publicNs(), interned(text)); }

    ScriptObject* global = nullptr;
    ScriptObject* objectPrototype = nullptr;
    ClassClosure* objectClass = nullptr;
};

}  // namespace Quenvar
