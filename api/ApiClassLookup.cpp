#include "api/ApiClassLookup.h"

#include "core/AvmCore.h"
#include "core/Multiname.h"
#include "core/Namespace.h"
#include "runtime/ClassClosure.h"
#include "runtime/ScriptEnv.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

ClassClosure* findApiClass(Toplevel* toplevel, const char* package, const char* name) {
    AvmCore* core = toplevel->core();
    Namespace* ns =
        core->internNamespace(core->newNamespaceForURI(core->internStringLatin1(package), Namespace::kPublic));
    const Multiname multiname(ns, core->internStringLatin1(name));
    ScriptEnv* mainScript = toplevel->builtinMainScript();
    ScriptObject* defining = mainScript ? mainScript->finddef(&multiname) : nullptr;
    if (!defining) return nullptr;
    const Atom found = toplevel->getproperty(defining->toAtom(), &multiname, defining->vtable());
    return isObjectAtom(found) && atomObject(found) ? atomObject(found)->asClassClosure() : nullptr;
}

}  // namespace Quenvar
