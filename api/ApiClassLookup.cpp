/*
 * Loads the API block into a toplevel and then answers its classes by table index. Loading runs
 * the block through the core and ends by installing a manifest built on the resulting entry
 * script; lookups go through that manifest and find no class before it is there. The instance test
 * and the construction helper build on the same lookup and pass its null on as false or null.
 */
#include "api/ApiClassLookup.h"

#include <algorithm>
#include <cassert>

#include "ApiCode.h"
#include "ApiConstants.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifest.h"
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
    // The native tables are filled before this call, which takes them along with the code. An
    // error raised here leaves the function before a manifest is installed.
    ScriptEnv* entry = core->handleActionBlock(code, toplevel, domain, codeContext, apiVersion, &natives);
    installApiClassManifest(toplevel, entry);
    return entry;
}

ClassClosure* apiClass(Toplevel* toplevel, uint32_t classIndex) {
    ClassManifest* manifest = toplevel->libraryClassManifest();
    return manifest ? manifest->lazyInitClass(classIndex)->asClassClosure() : nullptr;
}

// The test goes through the lookup, so asking about a class that was not used yet can initialize
// it.
bool isApiInstance(Toplevel* toplevel, ScriptObject* object, uint32_t classIndex) {
    ClassClosure* found = apiClass(toplevel, classIndex);
    return found && toplevel->core()->istype(object->toAtom(), found->ivtable()->traits());
}

ClassClosure* blockClass(Toplevel* toplevel, ClassBlock block, uint32_t classIndex) {
    if (block == ClassBlock::Api) return apiClass(toplevel, classIndex);
    return toplevel->builtinClass(int(classIndex))->asClassClosure();
}

ScriptObject* constructBlockClass(Toplevel* toplevel, ClassBlock block, uint32_t classIndex,
                                  const Atom* arguments, size_t count) {
    assert(count <= kMostConstructArguments);
    ClassClosure* made = blockClass(toplevel, block, classIndex);
    if (!made) return nullptr;
    // The arguments stay on the stack, where the collector sees them; slot 0 is the receiver.
    Atom argv[kMostConstructArguments + 1] = {kNullObjectAtom};
    // With 2 arguments, slots 1 and 2 are filled and construct is given 2, since its count leaves
    // out the receiver.
    std::copy(arguments, arguments + count, argv + 1);
    return atomObject(made->construct(int(count), argv));
}

}  // namespace Quenvar
