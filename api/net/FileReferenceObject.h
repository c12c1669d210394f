#pragma once
// The native half of a FileReference: an event dispatcher that a File builds on. None of
// its own members is built yet; a File keeps its path itself.

#include "api/events/EventDispatcherObject.h"

namespace Quenvar {

class FileReferenceObject : public EventDispatcherObject {
public:
    FileReferenceObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
};

}  // namespace Quenvar
