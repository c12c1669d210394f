#pragma once
// The class object of DisplayObject: a plain class object whose prototype is a new empty
// Object. DisplayObject itself cannot be instantiated (ArgumentError 2012); its
// subclasses can.

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

class DisplayObjectClass : public ClassClosure {
public:
    explicit DisplayObjectClass(VTable* classVTable);

    // The instance procedure of an abstract display class: ArgumentError 2012 naming the
    // class when `classObject` is the class at `classIndex` itself, else a new `Instance`.
    template <typename Instance, uint32_t classIndex>
    static ScriptObject* createUnlessAbstract(ScriptObject* classObject);

private:
    static bool isApiClassAt(ScriptObject* classObject, uint32_t classIndex);
};

template <typename Instance, uint32_t classIndex>
ScriptObject* DisplayObjectClass::createUnlessAbstract(ScriptObject* classObject) {
    if (isApiClassAt(classObject, classIndex)) return cantInstantiateCreateInstanceProc(classObject);
    return createNativeInstance<Instance>(classObject);
}

}  // namespace Quenvar
