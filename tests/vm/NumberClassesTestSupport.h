#pragma once
// A toplevel with an Object class and its prototype, and makers of the class objects of
// Math, Number, int and uint laid out as their native-class rows make them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeClassCreator.h"

namespace Quenvar {

class NumberClassesTest : public ScriptObjectTest {
protected:
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static double nan() { return std::numeric_limits<double>::quiet_NaN(); }

    void SetUp() override {
        ScriptObjectTest::SetUp();
        objectPrototype = newObject(objectType);
        objectClass = classObject<ClassClosure>(objectType, "Object$");
        objectClass->setPrototypePtr(objectPrototype);
        toplevel->setBuiltinClass(Toplevel::kObjectClass, objectClass);
    }

    // The class object of `Cls` over an instance type of its own, made by the creator
    // the generated class rows name.
    template <class Cls>
    Cls* classObject(Traits* instanceType, const char* className) {
        VTable* classVTable = classVTableOf(instanceType, className, sizeof(Cls));
        return static_cast<Cls*>(keep(createNativeClassObject<Cls>(classVTable)));
    }
    template <class Cls>
    Cls* classObject(const char* typeName, const char* className) {
        return classObject<Cls>(newType(typeName, objectType, kSealed), className);
    }

    // argv[0] is the receiver, as the VM passes it.
    template <class Cls>
    Atom construct(Cls* type, std::vector<Atom> args) {
        args.insert(args.begin(), kNullObjectAtom);
        return type->construct(int(args.size()) - 1, args.data());
    }
    template <class Cls>
    Atom call(Cls* type, std::vector<Atom> args) {
        args.insert(args.begin(), kNullObjectAtom);
        return type->call(int(args.size()) - 1, args.data());
    }

    Atom number(double value) { return core->doubleToAtom(value); }

    // Equal, with the sign of zero; NaN equals NaN.
    static bool sameNumber(double a, double b) {
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        return a == b && std::signbit(a) == std::signbit(b);
    }

    ScriptObject* objectPrototype = nullptr;
    ClassClosure* objectClass = nullptr;
};

}  // namespace Quenvar
