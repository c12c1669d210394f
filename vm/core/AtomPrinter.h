#pragma once
// How the VM's writer prints script objects and namespaces. The object model
// implements it and installs it in the core before the first object or namespace
// exists; until then no atom can refer to one, so the writer never reaches it.

#include "core/Atom.h"

namespace Quenvar {

class PrintWriter;

class AtomPrinter {
public:
    virtual ~AtomPrinter() = default;
    // The object's debug form.
    virtual void printObject(PrintWriter& writer, ScriptObject* object) = 0;
    virtual void printNamespace(PrintWriter& writer, Namespace* ns) = 0;
};

}  // namespace Quenvar
