#pragma once
// The class object of Condition. Its instances hold no native condition until their
// `ctor` runs; one that arrives from another worker is made over that worker's
// condition without a script constructor, and finds its Mutex when first asked.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ConditionObject;
class SharedCondition;
class Toplevel;

class ConditionClass : public ClassClosure {
public:
    static constexpr int kClassId = 49;

    explicit ConditionClass(VTable* classVTable);
    static ConditionClass* of(Toplevel* toplevel);

    // The toplevel's Condition for `condition`, as MutexClass::objectFor finds a Mutex.
    static ConditionObject* objectFor(Toplevel* toplevel, SharedCondition* condition);

    // ----- natives
    bool get_isSupported();
};

}  // namespace Quenvar
