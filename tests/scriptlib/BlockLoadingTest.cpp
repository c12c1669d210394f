// Blocks loaded over a booted toplevel: preparing scripts without running them, the
// entry script, blocks without scripts, dependencies loaded once and depth first, and
// classes of one block extending classes of another through their scripts.

#include <algorithm>
#include <vector>

#include "LoadLeafCode.h"
#include "LoadMiddleCode.h"
#include "LoadTopCode.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {
namespace {

// Hand-written bodies for the methods of three compiled blocks, and a fixture that loads those
// blocks into a live world. Each script initializer adds to scriptRuns, so a test can tell a block
// that was merely prepared from one whose scripts ran. Control goes from a block's record through
// handle, which returns the entry script, to loadedDefinition, whose name lookup is what sets an
// initializer going. The counter is shared by the whole process, and SetUp sets it back to zero
// before each test.
int scriptRuns = 0;

// A script's class over `base`, with the global and the base classes on the scope, as
// a script initializer makes it.
Atom defineClass(MethodEnv* env, ScriptObject* global, uint32_t classIndex, ScriptObject* base) {
    ScriptObject* objectClass = env->toplevel()->objectClass();
    // types and scopes run in parallel, outermost scope first: entry i of one describes entry i of
    // the other, so a change to one needs the same change in the other.
    Traits* types[3] = {global->vtable()->traits(), objectClass->vtable()->traits(),
                        base->vtable()->traits()};
    Atom scopes[3] = {global->toAtom(), objectClass->toAtom(), base->toAtom()};
    // When the base is Object itself, the third entry would repeat the second, so it is left off.
    // Leaf is made with the two scopes global and Object, Middle with the three scopes global,
    // Object and Leaf.
    const int32_t count = base == objectClass ? 2 : 3;
    return aotNewClass(env, classIndex, base->toAtom(), types, 0, count, scopes);
}

}  // namespace
}  // namespace Quenvar

namespace abcblock::LoadLeaf::code {
Atom script0_init(ScriptObject* self, MethodEnv* env) {
    ++Quenvar::scriptRuns;
    const Atom leaf =
        Quenvar::defineClass(env, self, test_load_Leaf::classIndex, env->toplevel()->objectClass());
    // Storing the class in the global's slot is what publishes it: lookups from other scripts read
    // the class from this global.
    self->setSlotAtom(script0::global::slot::test_load_Leaf, leaf);
    return kUndefinedAtom;
}
Atom test_load_Leaf_cinit(ClassClosure*, MethodEnv*) {
    return kUndefinedAtom;
}
Atom test_load_Leaf_iinit(ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}
String* test_load_Leaf_instance_kind(ScriptObject*, MethodEnv* env) {
    return env->core()->internConstantStringLatin1("leaf");
}
}  // namespace abcblock::LoadLeaf::code

namespace abcblock::LoadMiddle::code {
// Middle reaches Leaf by its qualified name, not by a direct reference, because Leaf belongs to
// another block. The name comes from Middle's own constant pool.
Atom script0_init(ScriptObject* self, MethodEnv* env) {
    ++Quenvar::scriptRuns;
    Multiname leafName;
    env->method()->pool()->qualifiedNameAt(multinames::test_load_Leaf, leafName, env->toplevel());
    // finddef answers the global object that defines the name and runs that script first if it has
    // not run yet. Loading Middle's class therefore counts two runs, Middle's and then Leaf's.
    ScriptObject* defining = env->finddef(&leafName);
    const Atom leaf = env->toplevel()->getproperty(defining->toAtom(), &leafName, defining->vtable());
    // The class found is passed as the base, which puts it on the scope chain too and makes Middle
    // a subclass of Leaf.
    const Atom middle = Quenvar::defineClass(env, self, test_load_Middle::classIndex, atomObject(leaf));
    self->setSlotAtom(script0::global::slot::test_load_Middle, middle);
    return kUndefinedAtom;
}
Atom test_load_Middle_cinit(ClassClosure*, MethodEnv*) {
    return kUndefinedAtom;
}
Atom test_load_Middle_iinit(ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}
String* test_load_Middle_instance_kind(ScriptObject*, MethodEnv* env) {
    return env->core()->internConstantStringLatin1("middle");
}
}  // namespace abcblock::LoadMiddle::code

namespace abcblock::LoadTop::code {
Atom script0_init(ScriptObject*, MethodEnv*) {
    // The comma expression counts the run and then returns undefined. Top's scripts create no
    // classes, so there is no slot to fill.
    return ++Quenvar::scriptRuns, kUndefinedAtom;
}
Atom script1_init(ScriptObject*, MethodEnv*) {
    return ++Quenvar::scriptRuns, kUndefinedAtom;
}
Atom script2_init(ScriptObject*, MethodEnv*) {
    return ++Quenvar::scriptRuns, kUndefinedAtom;
}
int32_t script0_test_top_first(ScriptObject*, MethodEnv*) {
    return 1;
}
int32_t script1_test_top_second(ScriptObject*, MethodEnv*) {
    return 2;
}
int32_t script2_test_top_third(ScriptObject*, MethodEnv*) {
    return 3;
}
}  // namespace abcblock::LoadTop::code

namespace Quenvar {
namespace {

class BlockLoadingTest : public BuiltinWorldTest {
protected:
    // The base SetUp has to come first, since toplevel and core are used right after it.
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        scriptRuns = 0;
        domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        // The fixture holds the context by a raw pointer alone, so it is also handed to keep,
        // which holds it alive for the length of the test.
        keep(Atom(codeContext));
    }

    // Loads one block and returns the script environment of its entry. The record travels inside
    // natives, and its address is the key by which poolForRecord finds the pool afterwards.
    ScriptEnv* handle(const CompiledBlockRecord& record) {
        auto* code = new (gc) CodeBuffer(record.abc, size_t(record.abcLength));
        BlockNatives natives(core, nullptr, &record, 0, 0);
        return core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
    }
    // The records of the pools the core holds, newest first.
    std::vector<const CompiledBlockRecord*> loadedRecords() {
        std::vector<const CompiledBlockRecord*> records;
        for (const CompiledBlockRecord* record :
             {&abcblock::LoadLeaf::record, &abcblock::LoadMiddle::record, &abcblock::LoadTop::record})
            if (core->poolForRecord(record)) records.push_back(record);
        return records;
    }
    // Looks up a public name from the given script: first the global that defines it, then the
    // property on that global. The lookup can run the defining script, so a call may raise
    // scriptRuns.
    Atom loadedDefinition(ScriptEnv* script, const char* package, const char* name) {
        Namespace* ns = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1(package), Namespace::kPublic));
        const Multiname multiname(ns, core->internStringLatin1(name));
        ScriptObject* defining = script->finddef(&multiname);
        return toplevel->getproperty(defining->toAtom(), &multiname, defining->vtable());
    }

    DomainEnv* domainEnv = nullptr;
    CodeContext* codeContext = nullptr;
};

TEST_F(BlockLoadingTest, TheLastScriptIsTheEntryAndNoInitializerRuns) {
    ScriptEnv* entry = handle(abcblock::LoadTop::record);
    PoolObject* pool = core->poolForRecord(&abcblock::LoadTop::record);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->scriptTraits.length(), 3u);
    EXPECT_EQ(entry->method(), pool->scriptTraits.get(2)->init());
    // The entry script has no global object yet, which together with the zero count shows that
    // loading stopped short of running it.
    EXPECT_EQ(entry->global.get(), nullptr);
    EXPECT_EQ(scriptRuns, 0);
    // Each script is registered, so its definitions are found (and it runs) on demand.
    EXPECT_EQ(loadedDefinition(entry, "test.top", "first") != kUndefinedAtom, true);
    // One run out of three scripts: the lookup ran the script that defines first, and neither the
    // entry nor the script of second.
    EXPECT_EQ(scriptRuns, 1);
}

TEST_F(BlockLoadingTest, ABlockWithoutScriptsHasNoEntryPoint) {
    // The version, seven empty constant pools, and no methods, metadata, classes,
    // scripts or bodies.
    static const uint8_t bytes[] = {0x10, 0x00, 0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The 16 bytes are four for the version (minor 16, major 46), seven for the pools, and five
    // zero counts for the remaining tables.
    auto* code = new (gc) CodeBuffer(bytes, sizeof bytes);
    BlockNatives natives(core, nullptr, nullptr, 0, 0);
    const Raised error = raised(
        [&] { core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives); });
    EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
    EXPECT_EQ(error.errorId, 1047);
}

TEST_F(BlockLoadingTest, DependenciesLoadDepthFirstAndOnlyOnce) {
    handle(abcblock::LoadTop::record);
    EXPECT_EQ(loadedRecords().size(), 1u);
    // New pools are linked in at the head of the list, so the present head marks where the walk
    // below has to stop.
    const AvmCore::LivePoolNode* before = core->livePools;
    core->loadDependentBlocks(toplevel, domainEnv->domain(), codeContext);
    EXPECT_EQ(loadedRecords().size(), 3u);
    // Middle's own dependency Leaf first (Middle extends Leaf), then Middle; Top's second
    // dependency (Leaf) is loaded already and is not parsed again.
    PoolObject* middle = core->poolForRecord(&abcblock::LoadMiddle::record);
    PoolObject* leaf = core->poolForRecord(&abcblock::LoadLeaf::record);
    std::vector<PoolObject*> newest;
    for (const AvmCore::LivePoolNode* node = core->livePools; node != before; node = node->next)
        newest.push_back(node->get());
    // The walk goes from newest to oldest, so Middle before Leaf means that Leaf was loaded first.
    EXPECT_EQ(newest, (std::vector<PoolObject*>{middle, leaf}));

    const AvmCore::LivePoolNode* after = core->livePools;
    core->loadDependentBlocks(toplevel, domainEnv->domain(), codeContext);
    EXPECT_EQ(core->livePools, after) << "nothing is loaded twice";
}

TEST_F(BlockLoadingTest, AClassExtendsAClassOfAnotherBlock) {
    handle(abcblock::LoadTop::record);
    core->loadDependentBlocks(toplevel, domainEnv->domain(), codeContext);
    // The lookups start from a builtin script, not from one of the loaded blocks. They succeed
    // because the blocks were loaded into the domain that script belongs to.
    ScriptEnv* any = toplevel->builtinMainScript();
    const Atom middleClass = loadedDefinition(any, "test.load", "Middle");
    EXPECT_EQ(scriptRuns, 2) << "Middle's script looked Leaf up, which ran Leaf's script";
    const Atom leafClass = loadedDefinition(any, "test.load", "Leaf");
    // Leaf's script ran during the lookup of Middle, so finding Leaf now adds no run. Top's three
    // scripts have not run at all.
    EXPECT_EQ(scriptRuns, 2);

    const Atom middle = construct(middleClass);
    const Atom leaf = construct(leafClass);
    EXPECT_EQ(textOf(call(middle, "kind")), "middle");
    EXPECT_EQ(textOf(call(leaf, "kind")), "leaf");
    EXPECT_EQ(toplevel->instanceof (middle, leafClass), kTrueAtom);
    EXPECT_EQ(toplevel->instanceof (leaf, middleClass), kFalseAtom);
    // The prototypes chain like the classes.
    EXPECT_EQ(prototypeOf(middleClass)->getDelegate(), prototypeOf(leafClass));
    EXPECT_EQ(prototypeOf(leafClass)->getDelegate(), toplevel->builtinPrototype(Toplevel::kObjectClass));
}

}  // namespace
}  // namespace Quenvar
