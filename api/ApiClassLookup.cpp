#include "api/ApiClassLookup.h"

#include "ApiCode.h"
#include "ApiConstants.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/DomainMgr.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void installApiClassManifest(Toplevel* toplevel, ScriptEnv* entryScript) {
    toplevel->setLibraryClassManifest(
        ClassManifest::create(toplevel->core()->gc, abcblock::Api::classCount, entryScript));
}

ScriptEnv* loadApiLibrary(Toplevel* toplevel, Domain* domain, CodeContext* codeContext,
                          ApiVersion apiVersion) {
    namespace Api = abcblock::Api;
    AvmCore* core = toplevel->core();
    auto* code = new (core->gc) CodeBuffer(Api::record.abc, size_t(Api::record.abcLength));
    BlockNatives natives(core, Api::versionedURIs, &Api::record, Api::methodCount, Api::classCount);
    natives.fillMethods(Api::nativeMethods);
    natives.fillClasses(Api::nativeClasses);
    ScriptEnv* entry = core->handleActionBlock(code, toplevel, domain, codeContext, apiVersion, &natives);
    installApiClassManifest(toplevel, entry);
    return entry;
}

ClassClosure* apiClass(Toplevel* toplevel, uint32_t classIndex) {
    ClassManifest* manifest = toplevel->libraryClassManifest();
    return manifest ? manifest->lazyInitClass(classIndex)->asClassClosure() : nullptr;
}

ClassClosure* findApiClass(Toplevel* toplevel, const char* package, const char* name) {
    AvmCore* core = toplevel->core();
    Namespace* ns = core->internNamespace(
        core->newNamespaceForURI(core->internStringLatin1(package), Namespace::kPublic));
    const Multiname multiname(ns, core->internStringLatin1(name));
    // The library's domain sees the builtin one; a library loaded into a child domain
    // is found only from there.
    ClassManifest* library = toplevel->libraryClassManifest();
    ScriptEnv* mainScript = library ? library->scriptEnv() : toplevel->builtinMainScript();
    AbcEnv* blockEnv = mainScript ? mainScript->abcEnv() : nullptr;
    DomainEnv* domainEnv = blockEnv ? blockEnv->domainEnv() : nullptr;
    // The domain is asked directly: a script lookup of a name nothing defines raises.
    ScriptEnv* script =
        domainEnv ? core->domainMgr.findScriptEnvInDomainEnvByMultiname(domainEnv, multiname) : nullptr;
    if (!script || DomainMgr::isAmbiguous(script)) return nullptr;
    ScriptObject* defining = script->initializedGlobal();
    const Atom found = toplevel->getproperty(defining->toAtom(), &multiname, defining->vtable());
    return isObjectAtom(found) && atomObject(found) ? atomObject(found)->asClassClosure() : nullptr;
}

}  // namespace Quenvar
