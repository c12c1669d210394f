// Start-up and the loading of blocks: the builtin block parsed into the builtin domain
// once per core; per code domain a toplevel with the Object and Class classes, the
// global object and the builtin scripts' environments; then every further block parsed,
// wrapped in its block environment and its scripts prepared, their initializers left to
// run when a definition is first looked up.

#include <vector>

#include "abc/AbcEnv.h"
#include "abc/AbcParser.h"
#include "abc/BlockNatives.h"
#include "abc/CodeBuffer.h"
#include "abc/CompiledBlockRecord.h"
#include "abc/PoolObject.h"
#include "abc/Traits.h"
#include "abc/VTable.h"
#include "core/AvmCore.h"
#include "core/ErrorId.h"
#include "exec/ExecutionManager.h"
#include "exec/MethodInvocation.h"
#include "memory/GCRoot.h"
#include "methods/MethodEnv.h"
#include "methods/MethodInfo.h"
#include "runtime/ClassClosure.h"
#include "runtime/ClassManifest.h"
#include "runtime/CodeContext.h"
#include "runtime/Domain.h"
#include "runtime/DomainEnv.h"
#include "runtime/ScopeChain.h"
#include "runtime/ScopeTypeChain.h"
#include "runtime/ScriptEnv.h"
#include "runtime/ScriptObject.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr int kBuiltinCompatibilityVersion = 30;

// The scope types of a chain given as a list: all but the last are captured.
ScopeTypeChain* explicitChain(Zunder::GC* gc, Traits* owner, std::initializer_list<Traits*> types) {
    std::vector<Traits*> list(types);
    // The chain is handed over as a bare pointer without a length, so the null entry marks its
    // end.
    list.push_back(nullptr);
    return ScopeTypeChain::createExplicit(gc, owner, list.data());
}

// The receiver travels in argv[0] and is not counted, hence an argument count of 0. A type without
// an initializer is skipped.
void runInitializer(Toplevel* toplevel, MethodEnv* init, ScriptObject* receiver) {
    if (!init) return;
    Atom argv[1] = {receiver->toAtom()};
    invokeMethodEnv(toplevel, init, 0, argv);
}

// A script's initializer environment over a new VTable of its type, the scope types
// kept in the type.
ScriptEnv* newScriptEnv(AvmCore* core, Toplevel* toplevel, AbcEnv* abcEnv, Traits* scriptType, VTable* vtable) {
    Zunder::GC* gc = core->gc;
    ScopeTypeChain* types = scriptType->declaringScope();
    // The type belongs to the pool, and the builtin pool serves every toplevel of the core, so a
    // later toplevel finds the chain already set and reuses it.
    if (!types) {
        types = explicitChain(gc, scriptType, {scriptType});
        scriptType->setDeclaringScope(types);
    }
    Namespace* dxns = core->dxns();
    ScopeChain* scope = ScopeChain::create(gc, vtable, abcEnv, types, nullptr, dxns ? dxns : core->publicNamespace);
    MethodInfo* init = scriptType->init();
    auto* env = new (gc) ScriptEnv(init, scope);
    const int32_t id = init->methodId();
    // Fills the method's cell only while it is empty, so an environment registered earlier stays.
    // initToplevel() overwrites the cell instead when it installs the main script.
    if (id >= 0 && uint32_t(id) < abcEnv->methodCount() && !abcEnv->methodEnv(uint32_t(id)))
        abcEnv->setMethodEnv(uint32_t(id), env);
    vtable->setInit(env);
    scriptType->resolve(toplevel);
    if (Traits* activation = init->activationTraits()) activation->resolve(toplevel);
    return env;
}

}  // namespace

void AvmCore::initBuiltinPool(const LibraryBlock& builtin, int32_t /*mode*/) {
    // An execution manager that is already set is kept.
    if (!execMgrInterface) execMgrInterface = createExecMgr();
    builtinDomain = Domain::create(this, nullptr);
    defaultCompatibilityFlags = newCompatibilityFlags(kBuiltinCompatibilityVersion);
    BlockNatives natives(this, builtin);
    auto* code = new (gc) CodeBuffer(builtin.record->abc, size_t(builtin.record->abcLength));
    // No toplevel exists yet, so the builtin block is parsed with null for it; initToplevel()
    // later builds each toplevel from the pool stored here.
    builtinPool = parseActionBlock(code, nullptr, builtinDomain, &natives, 0);
    for (uint32_t i = 0; i < builtinPool->methods.length(); ++i)
        if (MethodInfo* method = builtinPool->methods.get(i)) method->setFlag(MethodInfo::kBuiltin);
    // Initializers are also marked through their types, so the flag does not depend on the method
    // list holding them.
    for (uint32_t i = 0; i < builtinPool->classTraits.length(); ++i)
        if (MethodInfo* init = builtinPool->classTraits.get(i)->init()) init->setFlag(MethodInfo::kBuiltin);
    for (uint32_t i = 0; i < builtinPool->scriptTraits.length(); ++i)
        if (MethodInfo* init = builtinPool->scriptTraits.get(i)->init()) init->setFlag(MethodInfo::kBuiltin);
}

// Object and Class need each other before either exists, so this works in stages: tables, scope
// chains with empty values, class objects, the global, then the values in the chains. Code that
// looks names up through those chains can run properly only after the last stage, which is why the
// class and script initializers come after it.
Toplevel* AvmCore::initToplevel(CodeContextFactory* factory) {
    DomainEnv* domainEnv = DomainEnv::create(this, builtinDomain, nullptr);
    CodeContext* codeContext = factory->create(domainEnv, defaultCompatibilityFlags);
    AbcEnv* abcEnv = AbcEnv::create(gc, builtinPool, codeContext);
    Toplevel* toplevel = createToplevel(abcEnv);
    // The domain environment had to exist before the toplevel, so the link back is set afterwards.
    domainEnv->setToplevel(toplevel);
    Namespace* dxns = this->dxns();
    if (!dxns) dxns = publicNamespace;

    // The last script of a block is its main script; the block must have at least one.
    Traits* S = builtinPool->scriptTraits.get(builtinPool->scriptTraits.length() - 1);
    Traits* OC = builtinPool->classTraits.get(uint32_t(Toplevel::kObjectClass));
    Traits* CC = builtinPool->classTraits.get(uint32_t(Toplevel::kClassClass));
    Traits* OI = OC->instanceTraits();
    Traits* CI = CC->instanceTraits();
    // Each base table is made before the tables derived from it. A class object is itself an
    // instance of Class, so both class tables derive from classInstances, and for Class that same
    // table is also the one its instances use.
    VTable* objectInstances = newVTable(OI, nullptr, toplevel);
    VTable* classInstances = newVTable(CI, objectInstances, toplevel);
    VTable* objectClasses = newVTable(OC, classInstances, toplevel);
    objectClasses->setIvtable(objectInstances);
    VTable* classClasses = newVTable(CC, classInstances, toplevel);
    classClasses->setIvtable(classInstances);
    VTable* scriptTable = newVTable(S, objectInstances, toplevel);

    // The scope types of each table: the global and the classes above it are captured,
    // the last entry is what its initializer pushes.
    if (!S->declaringScope()) S->setDeclaringScope(explicitChain(gc, S, {S}));
    ScopeChain* scriptScope = ScopeChain::create(gc, scriptTable, abcEnv, S->declaringScope(), nullptr, dxns);
    // Unlike the script type above, these types get a new declaring scope on each call, replacing
    // one set for an earlier toplevel.
    auto chainOf = [&](VTable* vtable, std::initializer_list<Traits*> types) {
        Traits* owner = vtable->traits();
        ScopeTypeChain* scopeTypes = explicitChain(gc, owner, types);
        owner->setDeclaringScope(scopeTypes);
        return ScopeChain::create(gc, vtable, abcEnv, scopeTypes, nullptr, dxns);
    };
    ScopeChain* objectClassScope = chainOf(objectClasses, {S, OC});
    ScopeChain* objectScope = chainOf(objectInstances, {S, OC, OI});
    ScopeChain* classClassScope = chainOf(classClasses, {S, OC, CC});
    ScopeChain* classScope = chainOf(classInstances, {S, OC, CC, CI});
    // Base tables are resolved before derived ones: Object's instances first, then Class's
    // instances, then the two class tables and the script table that build on them.
    objectInstances->resolve(objectScope);
    classInstances->resolve(classScope);
    objectClasses->resolve(objectClassScope);
    classClasses->resolve(classClassScope);
    scriptTable->resolve(scriptScope);

    // A type with a native creator makes its own class object; the others get the default one.
    auto create = [](Traits* classType, VTable* vtable) {
        Traits::CreateClassClosureProc proc = classType->createClassClosure();
        return proc ? proc(vtable) : ClassClosure::createClassClosure(vtable);
    };
    // Object has to be registered before Class is created: createVanillaPrototype() constructs a
    // plain Object through the toplevel's Object class and leaves the prototype unset when there
    // is none.
    ClassClosure* objectClass = create(OC, objectClasses);
    toplevel->setBuiltinClass(Toplevel::kObjectClass, objectClass);
    objectClass->linkPrototype();
    ClassClosure* classClass = create(CC, classClasses);
    toplevel->setBuiltinClass(Toplevel::kClassClass, classClass);
    classClass->linkPrototype();
    ScriptObject* objectPrototype = objectClass->prototypePtr();
    ScriptObject* classPrototype = classClass->prototypePtr();
    // Class objects start without a delegate, and Class's prototype did not exist when Object's
    // class object was made, so the links are set here. A lookup on either class object then goes
    // to Class's prototype and on to Object's.
    objectClass->setDelegate(classPrototype);
    if (classPrototype) classPrototype->setDelegate(objectPrototype);
    classClass->setDelegate(classPrototype);

    // The global's slots lie behind the plain object. If the type needed 120 bytes and
    // ScriptObject 72, the extra would be 48; a type that needs no more gets 0 instead of a
    // wrapped unsigned difference.
    const size_t globalExtra = S->totalSize() > sizeof(ScriptObject) ? S->totalSize() - sizeof(ScriptObject) : 0;
    ScriptObject* global = new (gc, globalExtra) ScriptObject(scriptTable, objectPrototype);
    // Fills the captured entries left empty above. The chain {S, OC, CC, CI} captures three: the
    // global at 0, the Object class at 1 and the Class class at 2. {S, OC} captures only the
    // global, so objectClassScope is absent from the later steps.
    for (ScopeChain* scope : {objectClassScope, objectScope, classClassScope, classScope})
        scope->setScope(gc, 0, global->toAtom());
    for (ScopeChain* scope : {objectScope, classClassScope, classScope}) scope->setScope(gc, 1, objectClass->toAtom());
    classScope->setScope(gc, 2, classClass->toAtom());

    // In a normal run the initializers run here. With verifyAll they wait until the execution
    // manager has been told of the block, and with verifyOnly alone they do not run at all.
    const bool runInitializers = !verifyOnly && !verifyAll;
    if (runInitializers) {
        runInitializer(toplevel, objectClasses->init(), objectClass);
        runInitializer(toplevel, classClasses->init(), classClass);
    }

    // The main script's environment replaces the plain one its table was linked with.
    MethodInfo* mainInit = S->init();
    auto* mainScript = new (gc) ScriptEnv(mainInit, scriptScope);
    const int32_t mainId = mainInit->methodId();
    if (mainId >= 0 && uint32_t(mainId) < abcEnv->methodCount()) abcEnv->setMethodEnv(uint32_t(mainId), mainScript);
    mainScript->global = global;
    scriptTable->setInit(mainScript);
    if (Traits* activation = mainInit->activationTraits()) activation->resolve(toplevel);

    Zunder::GCList<ScriptEnv> scripts(gc, builtinPool->scriptTraits.length());
    scripts.add(mainScript);
    // The main script was added first and the bound leaves out the last index, so it is not
    // prepared twice. Three scripts are listed as 2, 0, 1.
    for (uint32_t i = 0; i + 1 < builtinPool->scriptTraits.length(); ++i)
        scripts.add(prepareScript(toplevel, abcEnv, builtinPool->scriptTraits.get(i)));
    domainMgr.addNamedScriptEnvs(abcEnv, scripts);

    toplevel->setBuiltinScripts(mainScript,
                                ClassManifest::create(gc, uint32_t(Toplevel::kBuiltinClassCount), mainScript));
    if (runInitializers) {
        runInitializer(toplevel, mainScript, global);
        // Set only after the main script's initializer has returned.
        toplevel->setBuiltinsReady();
        toplevel->builtinClass(Toplevel::kErrorClass);
    }
    if (execMgrInterface) execMgrInterface->onBlockPrepared(toplevel, abcEnv);
    // The same three initializers in the same order as above, now after onBlockPrepared().
    if (verifyAll) {
        runInitializer(toplevel, objectClasses->init(), objectClass);
        runInitializer(toplevel, classClasses->init(), classClass);
        runInitializer(toplevel, mainScript, global);
        toplevel->setBuiltinsReady();
    }
    return toplevel;
}

Toplevel* AvmCore::createToplevel(AbcEnv* /*abcEnv*/) { return new (gc) Toplevel(this); }

PoolObject* AvmCore::parseActionBlock(CodeBuffer* code, Toplevel* toplevel, Domain* domain, BlockNatives* natives,
                                      ApiVersion apiVersion) {
    // Every pool parsed here joins the live list, which loadDependentBlocks() walks to find the
    // blocks whose dependencies it must load.
    PoolObject* pool = AbcParser::decodeAbc(this, code, toplevel, domain, natives, apiVersion);
    addLivePool(pool);
    return pool;
}

ScriptEnv* AvmCore::handleActionBlock(CodeBuffer* code, Toplevel* toplevel, Domain* domain, CodeContext* codeContext,
                                      ApiVersion apiVersion, BlockNatives* natives) {
    PoolObject* pool = parseActionBlock(code, toplevel, domain, natives, apiVersion);
    // handleActionPool() takes the script at count - 1, so a block without scripts has to be
    // turned away here. The pool is already in the live list when this throws.
    if (pool->scriptTraits.length() == 0) toplevel->throwVerifyError(ErrorId::NoEntryPoint);
    return handleActionPool(toplevel, AbcEnv::create(gc, pool, codeContext));
}

// Prepares every script but runs none. The pool must hold at least one script; the last one is the
// entry that is returned, and the caller decides when to run it.
ScriptEnv* AvmCore::handleActionPool(Toplevel* toplevel, AbcEnv* abcEnv) {
    PoolObject* pool = abcEnv->pool();
    const uint32_t count = pool->scriptTraits.length();
    Zunder::GCList<ScriptEnv> scripts(gc, count);
    ScriptEnv* entry = prepareScript(toplevel, abcEnv, pool->scriptTraits.get(count - 1));
    scripts.add(entry);
    for (uint32_t i = 0; i + 1 < count; ++i) scripts.add(prepareScript(toplevel, abcEnv, pool->scriptTraits.get(i)));
    domainMgr.addNamedScriptEnvs(abcEnv, scripts);
    if (execMgrInterface) execMgrInterface->onBlockPrepared(toplevel, abcEnv);
    return entry;
}

ScriptEnv* AvmCore::prepareScript(Toplevel* toplevel, AbcEnv* abcEnv, Traits* scriptType) {
    // A script's global derives from Object's instance table, or has no base table while the
    // toplevel has no Object class.
    ClassClosure* objectClass = toplevel->objectClass() ? toplevel->objectClass()->asClassClosure() : nullptr;
    VTable* vtable = newVTable(scriptType, objectClass ? objectClass->ivtable() : nullptr, toplevel);
    return newScriptEnv(this, toplevel, abcEnv, scriptType, vtable);
}

VTable* AvmCore::newVTable(Traits* type, VTable* base, Toplevel* toplevel) {
    return VTable::create(type, base, toplevel);
}

void AvmCore::addLivePool(PoolObject* pool) { livePools = new LivePoolNode(gc, pool, livePools); }

void AvmCore::destroyLivePools() {
    while (LivePoolNode* node = livePools) {
        // The head moves on before the node is deleted, so the list never starts at a deleted
        // node. Only the nodes are deleted here, not the pools.
        livePools = node->next;
        delete node;
    }
}

void AvmCore::loadDependentBlocks(Toplevel* toplevel, Domain* domain, CodeContext* codeContext) {
    const ApiVersion apiVersion = getDefaultApiVersion();
    // Depth first in list order, each block after the blocks it depends on: its classes
    // may extend theirs, which parsing resolves. A record whose block this core has
    // loaded is skipped.
    auto load = [&](auto& self, const CompiledBlockRecord* record) -> void {
        if (!record || poolForRecord(record)) return;
        for (uint64_t i = 0; i < record->dependencyCount; ++i) self(self, record->dependencies[i]);
        // Loading the dependencies changes which blocks are loaded, so the check is repeated
        // before a second pool could be parsed for this record.
        if (poolForRecord(record)) return;
        auto* code = new (gc) CodeBuffer(record->abc, size_t(record->abcLength));
        BlockNatives natives(this, nullptr, record, 0, 0);
        handleActionBlock(code, toplevel, domain, codeContext, apiVersion, &natives);
    };
    // Loading pushes new nodes onto the live list, so the starting records are copied out first.
    // Blocks added later need no visit of their own, because the recursion has already loaded what
    // they depend on.
    std::vector<const CompiledBlockRecord*> records;
    for (LivePoolNode* node = livePools; node; node = node->next) {
        PoolObject* pool = node->get();
        if (pool && !pool->isBuiltin && pool->compiledRecord) records.push_back(pool->compiledRecord);
    }
    for (const CompiledBlockRecord* record : records)
        for (uint64_t i = 0; i < record->dependencyCount; ++i) load(load, record->dependencies[i]);
}

}  // namespace Quenvar
