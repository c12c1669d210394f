#pragma once
// The class object of Event: a plain class object whose prototype is a new empty
// Object. Engine code makes its plain events through it.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class EventObject;
class String;
class Toplevel;

class EventClass : public ClassClosure {
public:
    explicit EventClass(VTable* classVTable);

    // The toplevel's Event class (its defining script runs first if need be), or null.
    static EventClass* of(Toplevel* toplevel);
    // A new Event of the type, neither bubbling nor cancelable, made through its
    // script constructor.
    EventObject* newPlainEvent(String* type);
};

}  // namespace Quenvar
