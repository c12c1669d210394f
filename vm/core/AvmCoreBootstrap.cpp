// Start-up and the loading of blocks: the builtin block parsed into the builtin domain
// once per core; per code domain a toplevel with the Object and Class classes, the
// global object and the builtin scripts' environments; then every further block parsed,
// wrapped in its block environment and its scripts prepared, their initializers left to
// run when a definition is first looked up.

#include <vector>

#include "base/memory/GCRoot.h"
#include "base/vmpi/RandomBlock.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/CompiledBlockRecord.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr int kBuiltinCompatibilityVersion = 30;

// The scope types of a chain given as a list: all but the last are captured.
ScopeTypeChain* explicitChain(Zunder::GC* gc, Traits* owner, std::initializer_list<Traits*> types) {
    std::vector<Traits*> list(types);
    list.push_back(nullptr);
    return ScopeTypeChain::createExplicit(gc, owner, list.data());
}

void runInitializer(Toplevel* toplevel, MethodEnv* init, ScriptObject* receiver) {
    if (!init) return;
    Atom argv[1] = {receiver->toAtom()};
    invokeMethodEnv(toplevel, init, 0, argv);
}

// A script's initializer environment over a new VTable of its type, the scope types
// kept in the type.
ScriptEnv* newScriptEnv(AvmCore* core, Toplevel* toplevel, AbcEnv* abcEnv, Traits* scriptType,
                        VTable* vtable) {
    Zunder::GC* gc = core->gc;
    ScopeTypeChain* types = scriptType->declaringScope();
    if (!types) {
        types = explicitChain(gc, scriptType, {scriptType});
        scriptType->setDeclaringScope(types);
    }
    Namespace* dxns = core->dxns();
    ScopeChain* scope =
        ScopeChain::create(gc, vtable, abcEnv, types, nullptr, dxns ? dxns : core->publicNamespace);
    MethodInfo* init = scriptType->init();
    auto* env = new (gc) ScriptEnv(init, scope);
    const int32_t id = init->methodId();
    if (id >= 0 && uint32_t(id) < abcEnv->methodCount() && !abcEnv->methodEnv(uint32_t(id)))
        abcEnv->setMethodEnv(uint32_t(id), env);
    vtable->setInit(env);
    scriptType->resolve(toplevel);
    if (Traits* activation = init->activationTraits()) activation->resolve(toplevel);
    return env;
}

// The types the root world is made of: the core script (the builtin block's last) and
// Object and Class, each as a class and as its instances.
struct RootTypes {
    explicit RootTypes(PoolObject* pool)
        : script(pool->scriptTraits.get(pool->scriptTraits.length() - 1)),
          objectClass(pool->classTraits.get(uint32_t(Toplevel::kObjectClass))),
          classClass(pool->classTraits.get(uint32_t(Toplevel::kClassClass))),
          object(objectClass->instanceTraits()),
          classInstance(classClass->instanceTraits()) {}

    Traits* script;
    Traits* objectClass;
    Traits* classClass;
    Traits* object;
    Traits* classInstance;
};

struct RootTables {
    VTable* objectInstances;
    VTable* classInstances;
    VTable* objectClasses;
    VTable* classClasses;
    VTable* script;
};

struct RootScopes {
    ScopeChain* script;
    ScopeChain* objectClass;
    ScopeChain* object;
    ScopeChain* classClass;
    ScopeChain* classInstance;
};

struct RootClasses {
    ClassClosure* object;
    ClassClosure* klass;
};

// Class's instances derive from Object's; both class objects and the script are made
// over those tables, and each class table knows the instance table it makes.
RootTables makeRootTables(AvmCore* core, const RootTypes& types, Toplevel* toplevel) {
    RootTables tables;
    tables.objectInstances = core->newVTable(types.object, nullptr, toplevel);
    tables.classInstances = core->newVTable(types.classInstance, tables.objectInstances, toplevel);
    tables.objectClasses = core->newVTable(types.objectClass, tables.classInstances, toplevel);
    tables.objectClasses->setIvtable(tables.objectInstances);
    tables.classClasses = core->newVTable(types.classClass, tables.classInstances, toplevel);
    tables.classClasses->setIvtable(tables.classInstances);
    tables.script = core->newVTable(types.script, tables.objectInstances, toplevel);
    return tables;
}

// The scope types of each table: the global and the classes above it are captured,
// the last entry is what its initializer pushes. Each table is resolved over its chain.
RootScopes resolveRootTables(Zunder::GC* gc, const RootTypes& types, const RootTables& tables, AbcEnv* abcEnv,
                             Namespace* dxns) {
    Traits* S = types.script;
    if (!S->declaringScope()) S->setDeclaringScope(explicitChain(gc, S, {S}));
    auto chainOf = [&](VTable* vtable, std::initializer_list<Traits*> scopeTypes) {
        Traits* owner = vtable->traits();
        ScopeTypeChain* chain = explicitChain(gc, owner, scopeTypes);
        owner->setDeclaringScope(chain);
        return ScopeChain::create(gc, vtable, abcEnv, chain, nullptr, dxns);
    };
    RootScopes scopes;
    scopes.script = ScopeChain::create(gc, tables.script, abcEnv, S->declaringScope(), nullptr, dxns);
    scopes.objectClass = chainOf(tables.objectClasses, {S, types.objectClass});
    scopes.object = chainOf(tables.objectInstances, {S, types.objectClass, types.object});
    scopes.classClass = chainOf(tables.classClasses, {S, types.objectClass, types.classClass});
    scopes.classInstance =
        chainOf(tables.classInstances, {S, types.objectClass, types.classClass, types.classInstance});
    tables.objectInstances->resolve(scopes.object);
    tables.classInstances->resolve(scopes.classInstance);
    tables.objectClasses->resolve(scopes.objectClass);
    tables.classClasses->resolve(scopes.classClass);
    tables.script->resolve(scopes.script);
    return scopes;
}

// Object and Class need each other: both class objects are made and given their
// prototypes first, then Object's and Class's class objects delegate to Class's
// prototype, which delegates to Object's.
RootClasses makeRootClasses(Toplevel* toplevel, const RootTypes& types, const RootTables& tables) {
    auto create = [](Traits* classType, VTable* vtable) {
        Traits::CreateClassClosureProc proc = classType->createClassClosure();
        return proc ? proc(vtable) : ClassClosure::createClassClosure(vtable);
    };
    RootClasses classes;
    classes.object = create(types.objectClass, tables.objectClasses);
    toplevel->setBuiltinClass(Toplevel::kObjectClass, classes.object);
    classes.object->linkPrototype();
    classes.klass = create(types.classClass, tables.classClasses);
    toplevel->setBuiltinClass(Toplevel::kClassClass, classes.klass);
    classes.klass->linkPrototype();
    ScriptObject* objectPrototype = classes.object->prototypePtr();
    ScriptObject* classPrototype = classes.klass->prototypePtr();
    classes.object->setDelegate(classPrototype);
    if (classPrototype) classPrototype->setDelegate(objectPrototype);
    classes.klass->setDelegate(classPrototype);
    return classes;
}

// The global object is an instance of the core script's type, with room for its slots.
ScriptObject* makeGlobalObject(Zunder::GC* gc, Traits* scriptType, VTable* scriptTable,
                               ScriptObject* prototype) {
    const size_t globalExtra =
        scriptType->totalSize() > sizeof(ScriptObject) ? scriptType->totalSize() - sizeof(ScriptObject) : 0;
    return new (gc, globalExtra) ScriptObject(scriptTable, prototype);
}

// The chains' captured entries: the global first, then Object's and Class's class
// objects where the chain reaches them.
void fillRootScopes(Zunder::GC* gc, const RootScopes& scopes, ScriptObject* global,
                    const RootClasses& classes) {
    for (ScopeChain* scope : {scopes.objectClass, scopes.object, scopes.classClass, scopes.classInstance})
        scope->setScope(gc, 0, global->toAtom());
    for (ScopeChain* scope : {scopes.object, scopes.classClass, scopes.classInstance})
        scope->setScope(gc, 1, classes.object->toAtom());
    scopes.classInstance->setScope(gc, 2, classes.klass->toAtom());
}

void runRootClassInitializers(Toplevel* toplevel, const RootTables& tables, const RootClasses& classes) {
    runInitializer(toplevel, tables.objectClasses->init(), classes.object);
    runInitializer(toplevel, tables.classClasses->init(), classes.klass);
}

// The main script's environment replaces the plain one its table was linked with.
ScriptEnv* makeMainScriptEnv(Toplevel* toplevel, AbcEnv* abcEnv, Traits* scriptType, VTable* scriptTable,
                             ScopeChain* scriptScope, ScriptObject* global) {
    MethodInfo* mainInit = scriptType->init();
    auto* mainScript = new (toplevel->core()->gc) ScriptEnv(mainInit, scriptScope);
    const int32_t mainId = mainInit->methodId();
    if (mainId >= 0 && uint32_t(mainId) < abcEnv->methodCount())
        abcEnv->setMethodEnv(uint32_t(mainId), mainScript);
    mainScript->global = global;
    scriptTable->setInit(mainScript);
    if (Traits* activation = mainInit->activationTraits()) activation->resolve(toplevel);
    return mainScript;
}

// Every other builtin script gets an environment that runs its initializer on the first
// lookup of one of its definitions; the domain finds them by name, the toplevel keeps
// the main one and the class manifest.
void prepareBuiltinScripts(AvmCore* core, Toplevel* toplevel, AbcEnv* abcEnv, ScriptEnv* mainScript) {
    PoolObject* pool = core->builtinPool;
    Zunder::GCList<ScriptEnv> scripts(core->gc, pool->scriptTraits.length());
    scripts.add(mainScript);
    for (uint32_t i = 0; i + 1 < pool->scriptTraits.length(); ++i)
        scripts.add(core->prepareScript(toplevel, abcEnv, pool->scriptTraits.get(i)));
    core->domainMgr.addNamedScriptEnvs(abcEnv, scripts);
    toplevel->setBuiltinScripts(
        mainScript, ClassManifest::create(core->gc, uint32_t(Toplevel::kBuiltinClassCount), mainScript));
}

}  // namespace

ExecutionService* AvmCore::createExecMgr() {
    auto* manager = new (gc) ExecutionManager(this);
    ExecutionService* service = manager;
    // The core is scanned as a root that accepts pointers to an object's first two
    // words only, so the service part must sit right after the collector's vtable word.
    if (reinterpret_cast<char*>(service) - reinterpret_cast<char*>(manager) != 8) Zunder::immediateStop();
    return service;
}

// Parses the builtin block into the builtin domain, once per core and without a
// toplevel, so a fault in it stops the process. Every method of the block, and every
// class and script initializer, is marked builtin.
void AvmCore::initBuiltinPool(const LibraryBlock& builtin, int32_t /*mode*/) {
    if (!execMgrInterface) execMgrInterface = createExecMgr();
    builtinDomain = Domain::create(this, nullptr);
    defaultCompatibilityFlags = newCompatibilityFlags(kBuiltinCompatibilityVersion);
    BlockNatives natives(this, builtin);
    auto* code = new (gc) CodeBuffer(builtin.record->abc, size_t(builtin.record->abcLength));
    builtinPool = parseActionBlock(code, nullptr, builtinDomain, &natives, 0);
    for (uint32_t i = 0; i < builtinPool->methods.length(); ++i)
        if (MethodInfo* method = builtinPool->methods.get(i)) method->setFlag(MethodInfo::kBuiltin);
    for (uint32_t i = 0; i < builtinPool->classTraits.length(); ++i)
        if (MethodInfo* init = builtinPool->classTraits.get(i)->init()) init->setFlag(MethodInfo::kBuiltin);
    for (uint32_t i = 0; i < builtinPool->scriptTraits.length(); ++i)
        if (MethodInfo* init = builtinPool->scriptTraits.get(i)->init()) init->setFlag(MethodInfo::kBuiltin);
}

// One script world over the builtin domain: the root types' tables and scope chains,
// the Object and Class class objects, the global object and the environments of the
// builtin scripts. The core script's initializer makes the other root classes. It and
// the two class initializers run at once in a normal core, never in a core that only
// verifies, and in one that verifies everything after the execution manager has seen
// the block.
Toplevel* AvmCore::initToplevel(CodeContextFactory* factory) {
    DomainEnv* domainEnv = DomainEnv::create(this, builtinDomain, nullptr);
    CodeContext* codeContext = factory->create(domainEnv, defaultCompatibilityFlags);
    AbcEnv* abcEnv = AbcEnv::create(gc, builtinPool, codeContext);
    Toplevel* toplevel = createToplevel(abcEnv);
    // The code of the domain's blocks runs at the version they are parsed at, the
    // host's default, and the lookups made under its code contexts see what it sees.
    toplevel->setApiVersion(getDefaultApiVersion());
    domainEnv->setToplevel(toplevel);
    Namespace* dxns = this->dxns();
    if (!dxns) dxns = publicNamespace;

    const RootTypes types(builtinPool);
    const RootTables tables = makeRootTables(this, types, toplevel);
    const RootScopes scopes = resolveRootTables(gc, types, tables, abcEnv, dxns);
    const RootClasses classes = makeRootClasses(toplevel, types, tables);
    ScriptObject* global = makeGlobalObject(gc, types.script, tables.script, classes.object->prototypePtr());
    fillRootScopes(gc, scopes, global, classes);

    const bool runInitializers = !verifyOnly && !verifyAll;
    if (runInitializers) runRootClassInitializers(toplevel, tables, classes);
    ScriptEnv* mainScript =
        makeMainScriptEnv(toplevel, abcEnv, types.script, tables.script, scopes.script, global);
    prepareBuiltinScripts(this, toplevel, abcEnv, mainScript);
    if (runInitializers) {
        runInitializer(toplevel, mainScript, global);
        toplevel->setBuiltinsReady();
        toplevel->builtinClass(Toplevel::kErrorClass);
    }
    if (execMgrInterface) execMgrInterface->onBlockPrepared(toplevel, abcEnv);
    if (verifyAll) {
        runRootClassInitializers(toplevel, tables, classes);
        runInitializer(toplevel, mainScript, global);
        toplevel->setBuiltinsReady();
    }
    return toplevel;
}

Toplevel* AvmCore::createToplevel(AbcEnv* /*abcEnv*/) {
    return new (gc) Toplevel(this);
}

PoolObject* AvmCore::parseActionBlock(CodeBuffer* code, Toplevel* toplevel, Domain* domain,
                                      BlockNatives* natives, ApiVersion apiVersion) {
    PoolObject* pool = AbcParser::decodeAbc(this, code, toplevel, domain, natives, apiVersion);
    addLivePool(pool);
    return pool;
}

// A block without scripts has no entry point: VerifyError 1047.
ScriptEnv* AvmCore::handleActionBlock(CodeBuffer* code, Toplevel* toplevel, Domain* domain,
                                      CodeContext* codeContext, ApiVersion apiVersion,
                                      BlockNatives* natives) {
    PoolObject* pool = parseActionBlock(code, toplevel, domain, natives, apiVersion);
    if (pool->scriptTraits.length() == 0) toplevel->throwVerifyError(ErrorId::NoEntryPoint);
    return handleActionPool(toplevel, AbcEnv::create(gc, pool, codeContext));
}

// Prepares every script of a parsed block, the last one (the entry point) first, and
// lets the domain find their definitions; the entry point is returned for the host to
// run.
ScriptEnv* AvmCore::handleActionPool(Toplevel* toplevel, AbcEnv* abcEnv) {
    PoolObject* pool = abcEnv->pool();
    const uint32_t count = pool->scriptTraits.length();
    Zunder::GCList<ScriptEnv> scripts(gc, count);
    ScriptEnv* entry = prepareScript(toplevel, abcEnv, pool->scriptTraits.get(count - 1));
    scripts.add(entry);
    for (uint32_t i = 0; i + 1 < count; ++i)
        scripts.add(prepareScript(toplevel, abcEnv, pool->scriptTraits.get(i)));
    domainMgr.addNamedScriptEnvs(abcEnv, scripts);
    if (execMgrInterface) execMgrInterface->onBlockPrepared(toplevel, abcEnv);
    return entry;
}

// A script's environment over a new table derived from Object's instances; its
// initializer runs on the first lookup of one of its definitions.
ScriptEnv* AvmCore::prepareScript(Toplevel* toplevel, AbcEnv* abcEnv, Traits* scriptType) {
    ClassClosure* objectClass = toplevel->objectClass() ? toplevel->objectClass()->asClassClosure() : nullptr;
    VTable* vtable = newVTable(scriptType, objectClass ? objectClass->ivtable() : nullptr, toplevel);
    return newScriptEnv(this, toplevel, abcEnv, scriptType, vtable);
}

VTable* AvmCore::newVTable(Traits* type, VTable* base, Toplevel* toplevel) {
    return VTable::create(type, base, toplevel);
}

void AvmCore::addLivePool(PoolObject* pool) {
    livePools = new LivePoolNode(gc, pool, livePools);
}

// Frees the list of parsed pools; the pools themselves belong to the collector.
void AvmCore::destroyLivePools() {
    while (LivePoolNode* node = livePools) {
        livePools = node->next;
        delete node;
    }
}

bool AvmCore::hasUnloadedDependencies() {
    for (LivePoolNode* node = livePools; node; node = node->next) {
        PoolObject* pool = node->get();
        if (!pool || pool->isBuiltin || !pool->compiledRecord) continue;
        const CompiledBlockRecord* record = pool->compiledRecord;
        for (uint64_t i = 0; i < record->dependencyCount; ++i)
            if (record->dependencies[i] && !poolForRecord(record->dependencies[i])) return true;
    }
    return false;
}

void AvmCore::loadDependentBlocks(Toplevel* toplevel, Domain* domain, CodeContext* codeContext) {
    const ApiVersion apiVersion = getDefaultApiVersion();
    // Depth first in list order, each block after the blocks it depends on: its classes
    // may extend theirs, which parsing resolves. A record whose block this core has
    // loaded is skipped.
    auto load = [&](auto& self, const CompiledBlockRecord* record) -> void {
        if (!record || poolForRecord(record)) return;
        for (uint64_t i = 0; i < record->dependencyCount; ++i) self(self, record->dependencies[i]);
        if (poolForRecord(record)) return;
        auto* code = new (gc) CodeBuffer(record->abc, size_t(record->abcLength));
        BlockNatives natives(this, nullptr, record, 0, 0);
        handleActionBlock(code, toplevel, domain, codeContext, apiVersion, &natives);
    };
    std::vector<const CompiledBlockRecord*> records;
    for (LivePoolNode* node = livePools; node; node = node->next) {
        PoolObject* pool = node->get();
        if (pool && !pool->isBuiltin && pool->compiledRecord) records.push_back(pool->compiledRecord);
    }
    for (const CompiledBlockRecord* record : records)
        for (uint64_t i = 0; i < record->dependencyCount; ++i) load(load, record->dependencies[i]);
}

}  // namespace Quenvar
