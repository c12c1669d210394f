#pragma once
// How the VM's writer prints script objects. The object model implements it and
// installs it in the core before the first object exists; until then no atom can refer
// to an object, so the writer never reaches it.

#include "vm/core/Atom.h"

namespace Quenvar {

class PrintWriter;

class ObjectPrinter {
public:
    virtual ~ObjectPrinter() = default;
    // The object's debug form.
    virtual void printObject(PrintWriter& writer, ScriptObject* object) = 0;
};

}  // namespace Quenvar
