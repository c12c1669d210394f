#pragma once
// One script object per shared object in each toplevel. A shared object that reaches a
// worker (a mutex, a condition, a channel) is represented there by the object the
// toplevel's shared-object map holds for it; when there is none yet, a new instance of
// its class is made as the class makes instances, without running the script
// constructor, and bound to the shared object before it is entered in the map.

#include "vm/abc/VTable.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// `classObject` makes instances of `Object`, and `bind(object)` ties a new one to
// `shared`.
template <typename Object, typename Shared, typename Bind>
Object* sharedScriptObject(Toplevel* toplevel, ClassClosure* classObject, Shared* shared, Bind&& bind) {
    if (ScriptObject* known = toplevel->getSharedObject(shared)) return static_cast<Object*>(known);
    auto* made = static_cast<Object*>(classObject->ivtable()->createInstanceProc(classObject));
    bind(made);
    return static_cast<Object*>(toplevel->getOrAddSharedObject(shared, made));
}

}  // namespace Quenvar
