#pragma once
// The class objects of the wrappers that AMF3 coding hands to script code: ObjectInput,
// ObjectOutput and DynamicPropertyOutput. They construct in the ordinary way, but an
// instance not made by a coder stays unbound.

#include "vm/builtins/amf/DynamicPropertyOutputObject.h"
#include "vm/builtins/amf/ObjectInputObject.h"
#include "vm/builtins/amf/ObjectOutputObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

template <class Instance, int ClassId>
class CoderWrapperClass : public ClassClosure {
public:
    static constexpr int kClassId = ClassId;

    explicit CoderWrapperClass(VTable* classVTable)
        : ClassClosure(classVTable, &createNativeInstance<Instance>) {
        createVanillaPrototype();
    }

    // A new unbound instance of the builtin class.
    static Instance* newWrapper(Toplevel* toplevel) {
        auto* classObject = static_cast<ClassClosure*>(toplevel->builtinClass(kClassId));
        return static_cast<Instance*>(classObject->newInstance());
    }
};

class ObjectInputClass final : public CoderWrapperClass<ObjectInputObject, 50> {
public:
    using CoderWrapperClass::CoderWrapperClass;
};

class ObjectOutputClass final : public CoderWrapperClass<ObjectOutputObject, 55> {
public:
    using CoderWrapperClass::CoderWrapperClass;
};

class DynamicPropertyOutputClass final : public CoderWrapperClass<DynamicPropertyOutputObject, 56> {
public:
    using CoderWrapperClass::CoderWrapperClass;
};

}  // namespace Quenvar
