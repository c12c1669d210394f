#pragma once
// The native classes of the native-base check's block. Derived's classes derive from
// what Base's natives take, unless WRONG_CLASS_BASE or WRONG_INSTANCE_BASE gives one
// of them another base; the generated record must then not compile.

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class BaseFixtureClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
};

class BaseFixtureObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
};

#ifdef WRONG_CLASS_BASE
class DerivedFixtureClass : public ScriptObject {
public:
    explicit DerivedFixtureClass(VTable* classVTable) : ScriptObject(classVTable, nullptr) {}
};
#else
class DerivedFixtureClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
};
#endif

#ifdef WRONG_INSTANCE_BASE
using DerivedFixtureObjectBase = ScriptObject;
#else
using DerivedFixtureObjectBase = BaseFixtureObject;
#endif
class DerivedFixtureObject : public DerivedFixtureObjectBase {
public:
    using DerivedFixtureObjectBase::DerivedFixtureObjectBase;
};

}  // namespace Quenvar
