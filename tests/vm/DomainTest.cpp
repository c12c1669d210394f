/*
 * Checks how named types and scripts are registered and looked up along a chain of domains, and
 * how an environment follows the byte array that serves as its memory. The DomainTest fixture
 * builds domains, pools and scripts; tests define names straight in a table or through the
 * manager, look them up, then read the caches the lookup filled, so the order of lookups inside a
 * test matters. DomainMemoryTest adds one environment and a byte array that hands its buffer back
 * to its subscriber. Control there runs from setDomainMemoryObject to the array's addSubscriber
 * and from there into setDomainMemory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/vmpi/VMList.h"
#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/TelemetryConnection.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/DomainMgr.h"
#include "vm/runtime/ScriptEnv.h"

namespace Quenvar {

// Domains, pools bound to them, types, scripts and their environments, all kept in
// the test's root block so collections that ignore the stack leave them alone.
class DomainTest : public ScriptObjectTest {
protected:
    DomainMgr& mgr() { return core->domainMgr; }
    Domain* domain(Domain* base = nullptr) { return keep(Domain::create(core, base)); }
    DomainEnv* domainEnv(Domain* of, DomainEnv* base = nullptr) {
        return keep(DomainEnv::create(core, of, base));
    }
    // Bound straight after creation, because the manager's lookups on a pool go on to the domain
    // it is bound to.
    PoolObject* pool(Domain* boundTo) {
        PoolObject* made = keep(new (gc) PoolObject(core, nullptr, nullptr, 0));
        mgr().bindPoolToDomain(made, boundTo);
        return made;
    }
    Traits* type(const char* name) { return newType(name, nullptr, kSealed); }
    // The pre-increment numbers the first script 1 and gives no two scripts of a test the same
    // number.
    MethodInfo* script(PoolObject* owner) {
        return keep(new (gc) MethodInfo(int32_t(++m_methods), owner, nullptr, 0, nullptr));
    }
    ScriptEnv* scriptEnv(MethodInfo* script) { return keep(new (gc) ScriptEnv(script, nullptr)); }
    Namespace* privateNs(const char* uri) {
        return keep(Namespace::create(kNullStringAtom, interned(uri), Namespace::kPrivate, 0));
    }
    // The set is created at its final size and then filled in list order, so {a, b} puts a in slot
    // 0 and b in slot 1.
    NamespaceSet* set(std::initializer_list<Namespace*> members) {
        NamespaceSet* made = keep(NamespaceSet::create(gc, uint32_t(members.size())));
        uint32_t i = 0;
        for (Namespace* member : members) made->setNsAt(i++, member);
        return made;
    }
    // Anything a test uses after this call must be held by keep or by a table under test; a local
    // variable alone does not count.
    void collect() { gc->collect(false, true); }

private:
    uint32_t m_methods = 0;
};

namespace {

// baseCount includes the domain itself, so a root gives 1 and a leaf two levels down gives 3,
// while base() is the next domain up and null at the root.
TEST_F(DomainTest, TheChainListsTheDomainThenItsBasesToTheRoot) {
    Domain* root = domain();
    Domain* middle = domain(root);
    Domain* leaf = domain(middle);
    EXPECT_EQ(root->baseCount(), 1u);
    EXPECT_EQ(root->base(), nullptr);
    ASSERT_EQ(leaf->baseCount(), 3u);
    EXPECT_EQ(leaf->domainAt(0), leaf);
    EXPECT_EQ(leaf->domainAt(1), middle);
    EXPECT_EQ(leaf->domainAt(2), root);
    EXPECT_EQ(leaf->base(), middle);
}

TEST_F(DomainTest, ABaseDefinitionShadowsTheDerivedOne) {
    Domain* base = domain();
    Domain* derived = domain(base);
    String* x = interned("X");
    Traits* inBase = type("X");
    Traits* inDerived = type("X");
    derived->namedTraits()->add(x, publicNs(), inDerived);
    base->namedTraits()->add(x, publicNs(), inBase);
    // The uncached lookup goes first: a cached one would leave an entry that could answer the
    // second lookup without walking the chain.
    for (bool cache : {false, true})
        EXPECT_EQ(mgr().findTraitsInDomainByNameAndNS(derived, x, publicNs(), cache), inBase) << cache;
    // Registering through the derived domain's pool adds nothing the chain already defines.
    PoolObject* derivedPool = pool(derived);
    // The first Y is new to the whole chain and lands in the derived domain's table. The second is
    // a different type under the same name and is dropped, so the table still gives the first one.
    // The pool's own table stays empty throughout.
    Traits* later = type("Y");
    mgr().addNamedTraits(derivedPool, interned("Y"), publicNs(), later);
    mgr().addNamedTraits(derivedPool, interned("Y"), publicNs(), type("Y"));
    EXPECT_EQ(derived->namedTraits()->get(interned("Y"), publicNs()), later);
    EXPECT_EQ(derivedPool->namedTraits->count(), 0u);
}

// The type is defined in the middle of three domains, so the caches show how far an entry spreads:
// the leaf where the search began and the middle where the type is get one, the root above them
// does not.
TEST_F(DomainTest, ALookupThroughABaseFillsTheCachesItPassed) {
    Domain* root = domain();
    Domain* middle = domain(root);
    Domain* leaf = domain(middle);
    String* x = interned("X");
    Traits* defined = type("X");
    middle->namedTraits()->add(x, publicNs(), defined);

    EXPECT_EQ(mgr().findTraitsInDomainByNameAndNS(leaf, x, publicNs(), false), defined);
    EXPECT_EQ(leaf->cachedTraits()->count() + middle->cachedTraits()->count(), 0u) << "cached without asking";

    EXPECT_EQ(mgr().findTraitsInDomainByNameAndNS(leaf, x, publicNs(), true), defined);
    EXPECT_EQ(leaf->cachedTraits()->get(x, publicNs()), defined);
    EXPECT_EQ(middle->cachedTraits()->get(x, publicNs()), defined);
    EXPECT_EQ(root->cachedTraits()->get(x, publicNs()), nullptr);

    // A sibling of the leaf finds it in the middle domain's cache and caches it itself.
    Domain* sibling = domain(middle);
    // The table and the middle domain's cache now disagree. Getting the old type back shows that
    // the cache is asked first, and also that replacing a definition does not refresh entries
    // cached earlier.
    middle->namedTraits()->add(x, publicNs(), type("X"));  // replaced behind the caches' back
    EXPECT_EQ(mgr().findTraitsInDomainByNameAndNS(sibling, x, publicNs(), true), defined);
    EXPECT_EQ(sibling->cachedTraits()->get(x, publicNs()), defined);
}

TEST_F(DomainTest, APoolAsksItsCacheThenItsDomainThenItsOwnTypes) {
    Domain* base = domain();
    Domain* derived = domain(base);
    PoolObject* blockPool = pool(derived);
    String* x = interned("X");
    Traits* own = type("X");
    // X is defined in neither domain, so it goes to the pool's own table, and the lookup below has
    // to fall through the cache and the domain chain to reach it.
    mgr().addNamedTraitsToPool(blockPool, x, publicNs(), own);
    EXPECT_EQ(mgr().findTraitsInPoolByNameAndNS(blockPool, x, publicNs(), true), own);
    EXPECT_EQ(blockPool->cachedTraits->get(x, publicNs()), own);
    EXPECT_EQ(mgr().findTraitsInPoolByName(blockPool, x), own);

    // The pool's own lookups go through the manager once it is bound.
    Traits* inBase = type("Z");
    // Z is defined one level above the domain the pool is bound to, so finding it proves that the
    // whole chain is searched.
    base->namedTraits()->add(interned("Z"), publicNs(), inBase);
    EXPECT_EQ(blockPool->findTraitsByNameAndNS(interned("Z"), publicNs()), inBase);
    blockPool->addNamedTraits(interned("W"), publicNs(), own);
    EXPECT_EQ(derived->namedTraits()->get(interned("W"), publicNs()), own);
}

TEST_F(DomainTest, ANamespaceSetMatchingTwoDifferentTypesIsAmbiguous) {
    Domain* root = domain();
    PoolObject* blockPool = pool(root);
    String* x = interned("x");
    Namespace* a = ns("a");
    Namespace* b = ns("b");
    Traits* first = type("x");
    root->namedTraits()->add(x, a, first);
    root->namedTraits()->add(x, b, type("x"));
    bool ambiguous = false;
    // An ambiguous match takes two forms. The manager returns a marker that only isAmbiguous can
    // tell from a real type, so it must be tested before the result is used; the pool's method
    // turns the marker into null and sets the flag.
    EXPECT_TRUE(
        DomainMgr::isAmbiguous(mgr().findTraitsInPoolByMultiname(blockPool, Multiname(set({a, b}), x))));
    EXPECT_EQ(blockPool->findTraitsByMultiname(Multiname(set({a, b}), x), ambiguous), nullptr);
    EXPECT_TRUE(ambiguous);

    // Two namespaces that lead to the same type are no conflict: y gives the same type in a and in
    // c. The flag is still true from the call above, so reading false here also shows that a
    // successful lookup clears it.
    Namespace* c = ns("c");
    root->namedTraits()->add(interned("y"), a, first);
    root->namedTraits()->add(interned("y"), c, first);
    EXPECT_EQ(blockPool->findTraitsByMultiname(Multiname(set({a, c}), interned("y")), ambiguous), first);
    EXPECT_FALSE(ambiguous);

    MethodInfo* one = script(blockPool);
    root->namedScripts()->add(x, a, one);
    root->namedScripts()->add(x, b, script(blockPool));
    // Starts non-null so that the null checked below must have been written by the lookup.
    Namespace* found = publicNs();
    EXPECT_TRUE(
        DomainMgr::isAmbiguous(mgr().findScriptInDomainByMultiname(root, Multiname(set({a, b}), x), found)));
    EXPECT_EQ(found, nullptr);
    // An ambiguous result must not enter a cache, where a later lookup could take the marker for a
    // script.
    EXPECT_EQ(root->cachedScripts()->count(), 0u);
    EXPECT_TRUE(
        DomainMgr::isAmbiguous(mgr().findScriptInPoolByMultiname(blockPool, Multiname(set({a, b}), x))));
    EXPECT_EQ(blockPool->cachedScripts->count(), 0u);
    // With one namespace the same name is clear again, even after the ambiguous lookup.
    EXPECT_EQ(mgr().findScriptInPoolByMultiname(blockPool, Multiname(a, x)), one);
}

TEST_F(DomainTest, NamesThatCannotNameATypeFindNone) {
    Domain* root = domain();
    PoolObject* blockPool = pool(root);
    String* x = interned("x");
    root->namedTraits()->add(x, publicNs(), type("x"));
    // Adds to the flags the constructor set, so the name differs from one that resolves in that
    // flag alone.
    auto withFlag = [&](uint32_t flag) {
        Multiname name(publicNs(), x);
        name.setFlags(name.getFlags() | flag);
        return name;
    };
    struct Case {
        const char* what;
        Multiname name;
    };
    // The cast on the null namespace is needed because a Multiname takes either a Namespace or a
    // NamespaceSet there, and a bare nullptr would not choose between them.
    for (const Case& c : {Case{"attribute", withFlag(Multiname::kAttribute)},
                          Case{"runtime name", withFlag(Multiname::kRuntimeName)},
                          Case{"runtime namespace", withFlag(Multiname::kRuntimeNamespace)},
                          Case{"no name", Multiname(publicNs(), static_cast<String*>(nullptr))},
                          Case{"no namespace", Multiname(static_cast<Namespace*>(nullptr), x)}})
        EXPECT_EQ(mgr().findTraitsInPoolByMultiname(blockPool, c.name), nullptr) << c.what;
    // The control case: the plain name does resolve, so the nulls above come from the flag or the
    // missing part and not from an absent definition.
    EXPECT_NE(mgr().findTraitsInPoolByMultiname(blockPool, Multiname(publicNs(), x)), nullptr);
}

// The namespace decides where a script is registered: a private one goes to the pool's own table,
// a public one to the domain's table, which both pools share. The second pool therefore sees the
// public script and never the private one, even when it asks by bare name.
TEST_F(DomainTest, PrivateScriptsStayInTheirPool) {
    Domain* root = domain();
    PoolObject* first = pool(root);
    PoolObject* second = pool(root);
    String* f = interned("f");
    Namespace* hidden = privateNs("hidden");
    MethodInfo* privateScript = script(first);
    MethodInfo* publicScript = script(first);
    mgr().addNamedScript(first, f, hidden, privateScript);
    mgr().addNamedScript(first, f, publicNs(), publicScript);
    mgr().addNamedScript(first, f, publicNs(), script(first));  // already defined: ignored
    EXPECT_EQ(first->namedScripts->get(f, hidden), privateScript);
    EXPECT_EQ(root->namedScripts()->get(f, publicNs()), publicScript);
    EXPECT_EQ(root->namedScripts()->get(f, hidden), nullptr);

    EXPECT_EQ(mgr().findScriptInPoolByMultiname(first, Multiname(hidden, f)), privateScript);
    EXPECT_EQ(first->cachedScripts->get(f, hidden), privateScript);
    EXPECT_EQ(mgr().findScriptInPoolByMultiname(second, Multiname(hidden, f)), nullptr);
    EXPECT_EQ(mgr().findScriptInPoolByMultiname(second, Multiname(publicNs(), f)), publicScript);
    EXPECT_EQ(mgr().findScriptInPoolByName(second, f), publicScript);
}

TEST_F(DomainTest, ScriptEnvironmentsAreFoundThroughTheDefiningDomainsEnvironment) {
    Domain* base = domain();
    Domain* derived = domain(base);
    DomainEnv* baseEnv = domainEnv(base);
    DomainEnv* derivedEnv = domainEnv(derived, baseEnv);
    ASSERT_EQ(derivedEnv->chainCount(), 2u);
    PoolObject* basePool = pool(base);
    // The context ties abcEnv to baseEnv, which is where the script environments added through
    // abcEnv are expected below.
    CodeContext* context = keep(new (gc) CodeContext(baseEnv, CompatibilityFlags::create(gc, 0)));
    AbcEnv* abcEnv = keep(AbcEnv::create(gc, basePool, context));

    String* f = interned("f");
    String* g = interned("g");
    MethodInfo* defining = script(basePool);
    MethodInfo* unnamed = script(basePool);
    mgr().addNamedScript(basePool, f, publicNs(), defining);
    // The same script gets a second name, private to the pool, so f and g both lead to the first
    // environment in the list.
    mgr().addNamedScript(basePool, g, privateNs("p"), defining);
    Zunder::GCList<ScriptEnv> envs(gc);
    envs.add(scriptEnv(defining));
    envs.add(scriptEnv(unnamed));
    // Only environments whose script was registered under a name are taken over. The second script
    // was created but never named, so its environment is left out.
    mgr().addNamedScriptEnvs(abcEnv, envs);
    EXPECT_EQ(baseEnv->getScriptEnv(defining), envs.get(0));
    EXPECT_EQ(baseEnv->getScriptEnv(unnamed), nullptr);

    // Must be read before the lookup on the next line, which stores the environment it finds in
    // derivedEnv as well.
    EXPECT_EQ(derivedEnv->getScriptEnv(defining), nullptr);
    EXPECT_EQ(mgr().findScriptEnvInDomainEnvByMultiname(derivedEnv, Multiname(publicNs(), f)), envs.get(0));
    EXPECT_EQ(derivedEnv->getScriptEnv(defining), envs.get(0)) << "the hit is kept in the asking environment";
    EXPECT_EQ(mgr().findScriptEnvInAbcEnvByMultiname(abcEnv, Multiname(publicNs(), f)), envs.get(0));
    EXPECT_EQ(mgr().findScriptEnvInAbcEnvByName(abcEnv, g), envs.get(0));
    EXPECT_EQ(mgr().findScriptEnvInDomainEnvByMultiname(derivedEnv, Multiname(publicNs(), interned("h"))),
              nullptr);
    // Destroyed last, because the expectations above still read its first entry.
    envs.destroy();
}

TEST_F(DomainTest, TheToplevelIsTheNearestOneUpTheChain) {
    Domain* root = domain();
    DomainEnv* alone = domainEnv(root);
    EXPECT_EQ(alone->toplevel(), nullptr);
    // The environments are chained by their second argument; both domains here are direct children
    // of root, so the chain of environments is three long and that of domains only two.
    DomainEnv* middle = domainEnv(domain(root), alone);
    DomainEnv* leaf = domainEnv(domain(root), middle);
    // Set after the two derived environments exist, and leaf still sees it, so the toplevel is not
    // fixed when an environment is created.
    alone->setToplevel(toplevel);
    EXPECT_EQ(leaf->toplevel(), toplevel);
    Toplevel* own = keep(new (gc) Toplevel(core));
    // A nearer toplevel takes over for leaf but does not travel up to the environment above.
    middle->setToplevel(own);
    EXPECT_EQ(leaf->toplevel(), own);
    EXPECT_EQ(alone->toplevel(), toplevel);
    bool listed = false;
    for (uint32_t i = 0; i < core->domainEnvs.length(); ++i) listed |= core->domainEnvs.get(i) == leaf;
    EXPECT_TRUE(listed);
}

TEST_F(DomainTest, CachesAndDefinitionsSurviveCollections) {
    Domain* base = domain();
    Domain* derived = domain(base);
    PoolObject* blockPool = pool(derived);
    String* x = interned("X");
    // Only the named table holds the type.
    [&]() __attribute__((noinline)) {
        // Built inside a function that is not inlined and without keep, so no variable of the test
        // refers to the type and its survival depends on the table.
        base->namedTraits()->add(
            x, publicNs(), Traits::create(core, nullptr, sizeof(ScriptObject), 0, Traits::kInstanceRole, {}));
    }
    ();
    collect();
    Traits* found = mgr().findTraitsInPoolByNameAndNS(blockPool, x, publicNs(), true);
    ASSERT_NE(found, nullptr);
    collect();
    collect();
    EXPECT_EQ(derived->cachedTraits()->get(x, publicNs()), found);
    EXPECT_EQ(blockPool->cachedTraits->get(x, publicNs()), found);
    EXPECT_EQ(mgr().findTraitsInDomainByNameAndNS(derived, x, publicNs(), false), found);
    // Forty undefined names, n0 to n39, are looked up with caching on. Neither these misses nor
    // the collection after them may disturb the entry for X.
    for (int i = 0; i < 40; ++i)
        mgr().findTraitsInDomainByNameAndNS(derived, interned("n" + std::to_string(i)), publicNs(), true);
    collect();
    EXPECT_EQ(mgr().findTraitsInPoolByNameAndNS(blockPool, x, publicNs(), true), found);
}

TEST_F(DomainTest, ParameterizedTypesAreHeldWeakly) {
    Domain* root = domain();
    ScriptObject* key = newObject(objectType);
    ScriptObject* otherKey = newObject(objectType);
    ScriptObject* kept = newObject(objectType);
    root->addParameterizedType(key, kept);
    // A null key or a null value is accepted and stores nothing, so both lookups below give null.
    root->addParameterizedType(nullptr, kept);
    root->addParameterizedType(otherKey, nullptr);
    EXPECT_EQ(root->getParameterizedType(key), kept);
    EXPECT_EQ(root->getParameterizedType(otherKey), nullptr);
    EXPECT_EQ(root->getParameterizedType(nullptr), nullptr);
    // A class object only the table holds dies.
    [&]() __attribute__((noinline)) {
        // The same key now gets a real object that no variable names once the function returns.
        // The null after the collection thus comes from the object's death; the entry whose value
        // is still held elsewhere stays.
        root->addParameterizedType(otherKey, makeObject(vtableOf(objectType)));
    }
    ();
    collect();
    EXPECT_EQ(root->getParameterizedType(otherKey), nullptr);
    EXPECT_EQ(root->getParameterizedType(key), kept);
}

}  // namespace

// ----- domain memory

// A byte array over a byte vector, with at most one subscriber.
class TestByteArray : public DomainMemoryByteArray {
public:
    TestByteArray(VTable* vtable, size_t length) : DomainMemoryByteArray(vtable, nullptr), bytes(length) {}
    // Traces the weak reference object itself, which would otherwise be collected while
    // m_subscriber still points to it. The environment behind it is not kept alive by this.
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        DomainMemoryByteArray::gcTrace(gc, cursor);
        gc->traceObjectPointer(m_subscriber);
        return false;
    }
    // An array under 1024 bytes is refused before anything changes: 512 fails, 1024 passes. On
    // success the buffer is handed over at once, so the environment is up to date when the call
    // returns.
    bool addSubscriber(DomainEnv* env) override {
        if (bytes.size() < 1024) return false;
        m_subscriber = Zunder::GC::gcOf(env)->getWeakRef(env);
        env->setDomainMemory(bytes.data(), bytes.size());
        return true;
    }
    // Only the current subscriber can be removed; a request for another environment returns false
    // and changes nothing.
    bool removeSubscriber(DomainEnv* env) override {
        if (subscriber() != env) return false;
        m_subscriber = nullptr;
        return true;
    }
    // Null both when nobody has subscribed and when the subscriber has been collected, so callers
    // need a single test.
    DomainEnv* subscriber() const {
        return m_subscriber ? static_cast<DomainEnv*>(m_subscriber->get()) : nullptr;
    }
    // Both resize and shrink_to_fit may move the buffer, so its address is passed on only after
    // the two. A length under 1024 is passed on as well: it is left to the environment to fall
    // back to its default buffer.
    void resize(size_t length) {
        bytes.resize(length);
        bytes.shrink_to_fit();
        if (DomainEnv* env = subscriber()) env->setDomainMemory(bytes.data(), bytes.size());
    }

    std::vector<uint8_t> bytes;

private:
    Zunder::GCMember<Zunder::GCWeakRef> m_subscriber;
};

class RecordingValueTelemetry : public TelemetryConnection {
public:
    bool isActive() const override { return active; }
    void writeStringMetric(const char* /*name*/, String* /*text*/) override {}
    // The name is copied into a std::string, so the record does not depend on how long the
    // caller's text lives.
    void writeValueMetric(const char* name, uint32_t value) override { metrics.emplace_back(name, value); }
    bool active = true;
    std::vector<std::pair<std::string, uint32_t>> metrics;
};

class DomainMemoryTest : public DomainTest {
protected:
    // The base fixture must run first, since it supplies the core and object type used here. The
    // starting buffer is noted before a test can replace it, so later comparisons show a return to
    // that very buffer.
    void SetUp() override {
        DomainTest::SetUp();
        byteArrayType = newType("ByteArray", objectType, kSealed, {}, sizeof(TestByteArray));
        env = domainEnv(domain());
        defaultBase = env->domainMemoryBase();
    }
    // A test may have pointed the core at a telemetry object on its own stack, which is gone by
    // now. Clearing the pointer before the base teardown keeps the teardown from reporting to it.
    void TearDown() override {
        core->telemetry = nullptr;
        DomainTest::TearDown();
    }
    // The extra size given to new is what the type's total size adds to the C++ class. SetUp
    // passes sizeof(TestByteArray) when it makes the type; a total below that size would make this
    // unsigned subtraction wrap.
    TestByteArray* byteArray(size_t length) {
        VTable* vtable = vtableOf(byteArrayType);
        return keep(new (gc, byteArrayType->totalSize() - sizeof(TestByteArray))
                        TestByteArray(vtable, length));
    }
    // checkDomainMemory stops the process on a mismatch, so it comes last and lets the two
    // expectations report a readable failure first.
    void expectDefaultMemory() {
        EXPECT_EQ(env->domainMemoryBase(), defaultBase);
        EXPECT_EQ(env->domainMemorySize(), DomainEnv::kDefaultDomainMemorySize);
        env->checkDomainMemory();
    }
    // What a stray write into the environment would do.
    static void overwriteSize(DomainEnv* target, uint32_t size) { target->m_domainMemorySize = size; }
    static void overwriteBase(DomainEnv* target, uint8_t* base) { target->m_domainMemoryBase = base; }
    static void overwriteDefaultBuffer(DomainEnv* target, uint8_t* buffer) {
        target->m_defaultDomainMemory = buffer;
    }

    Traits* byteArrayType = nullptr;
    DomainEnv* env = nullptr;
    uint8_t* defaultBase = nullptr;
};

namespace {

TEST_F(DomainMemoryTest, AnEnvironmentStartsWithItsZeroedDefaultBuffer) {
    ASSERT_NE(defaultBase, nullptr);
    expectDefaultMemory();
    EXPECT_EQ(env->domainMemoryObject(), nullptr);
    // ASSERT ends the test at the first nonzero byte and avoids a failure message for each one
    // after it.
    for (uint32_t i = 0; i < DomainEnv::kDefaultDomainMemorySize; ++i) ASSERT_EQ(defaultBase[i], 0) << i;
}

TEST_F(DomainMemoryTest, AShortByteArrayIsRefusedAndChangesNothing) {
    TestByteArray* current = byteArray(2048);
    // A working array is set first so that the refusal has something to disturb. The environment
    // must ask the new array before it lets go of the old one; the other order would leave it with
    // neither.
    ASSERT_TRUE(env->setDomainMemoryObject(current));
    TestByteArray* tooShort = byteArray(512);
    EXPECT_FALSE(env->setDomainMemoryObject(tooShort));
    EXPECT_EQ(env->domainMemoryObject(), current);
    EXPECT_EQ(current->subscriber(), env) << "the refusal must not unsubscribe the current array";
    EXPECT_EQ(env->domainMemoryBase(), current->bytes.data());
    EXPECT_EQ(env->domainMemorySize(), 2048u);
    env->checkDomainMemory();
}

TEST_F(DomainMemoryTest, ASubscribedArrayThatMovesOrShrinksIsFollowed) {
    TestByteArray* array = byteArray(4096);
    ASSERT_TRUE(env->setDomainMemoryObject(array));
    EXPECT_EQ(env->domainMemoryBase(), array->bytes.data());
    EXPECT_EQ(env->domainMemorySize(), 4096u);
    array->resize(8192);
    EXPECT_EQ(env->domainMemoryBase(), array->bytes.data());
    EXPECT_EQ(env->domainMemorySize(), 8192u);
    env->checkDomainMemory();
    // 1000 bytes are too few, so the environment goes back to its default buffer, yet the array
    // remains its memory object.
    array->resize(1000);
    expectDefaultMemory();
    EXPECT_EQ(env->domainMemoryObject(), array);

    // Exactly 1024 bytes are enough, so the lower limit is inclusive.
    TestByteArray* next = byteArray(1024);
    ASSERT_TRUE(env->setDomainMemoryObject(next));
    EXPECT_EQ(array->subscriber(), nullptr) << "the previous array is unsubscribed";
    EXPECT_EQ(env->domainMemoryBase(), next->bytes.data());

    // Null is a valid request that succeeds: it unsubscribes the current array and restores the
    // default buffer.
    EXPECT_TRUE(env->setDomainMemoryObject(nullptr));
    EXPECT_EQ(next->subscriber(), nullptr);
    EXPECT_EQ(env->domainMemoryObject(), nullptr);
    expectDefaultMemory();
}

TEST_F(DomainMemoryTest, TheSizeIsCappedAndReportedInKilobytes) {
    RecordingValueTelemetry telemetry;
    core->telemetry = &telemetry;
    std::vector<uint8_t> storage(1024);
    // Must come before setToplevel: the telemetry is attached and active here, but the environment
    // cannot reach it yet.
    env->setDomainMemory(storage.data(), 5000);
    EXPECT_TRUE(telemetry.metrics.empty()) << "no toplevel, no core to report to";
    env->setToplevel(toplevel);
    // The base is never read here, so a size beyond the vector is harmless.
    env->setDomainMemory(storage.data(), size_t(0x80000000) + 77);
    EXPECT_EQ(env->domainMemorySize(), DomainEnv::kMaxDomainMemorySize);
    env->checkDomainMemory();
    // Reported as 5000 >> 10, which is 4, the fraction being cut off. The 9000 bytes set next
    // would give 8, but telemetry is inactive by then and nothing is recorded.
    env->setDomainMemory(storage.data(), 5000);
    telemetry.active = false;
    env->setDomainMemory(storage.data(), 9000);
    // Two entries for the calls made while reporting was possible. The first holds the capped
    // size, 0x7fffffff >> 10 or 2097151, and not the larger size that was asked for.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {".mem.bytearray.orwend", 0x7fffffffu >> 10}, {".mem.bytearray.orwend", 4}};
    EXPECT_EQ(telemetry.metrics, expected);
    env->setDomainMemory(nullptr, 0);
    expectDefaultMemory();
}

using DomainMemoryDeathTest = DomainMemoryTest;

TEST_F(DomainMemoryDeathTest, AChangedFieldStopsTheProcess) {
    // In this style each death statement runs in a child process that starts the test afresh, so
    // the changed fields never reach the parent's environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> storage(4096);
    env->setDomainMemory(storage.data(), storage.size());
    EXPECT_DEATH(
        {
            overwriteSize(env, 1u << 30);
            env->checkDomainMemory();
        },
        "");
    // The shifted address still lies inside the storage, so the stop has to come from the check
    // and not from touching bad memory.
    EXPECT_DEATH(
        {
            overwriteBase(env, storage.data() + 16);
            env->checkDomainMemory();
        },
        "");
    // Here the stop comes from setDomainMemory itself: a changed default buffer pointer is noticed
    // when memory is next set, with no separate check call.
    EXPECT_DEATH(
        {
            overwriteDefaultBuffer(env, storage.data());
            env->setDomainMemory(storage.data(), storage.size());
        },
        "");
    // Passes because the three changes were made in child processes and this environment was left
    // as set above.
    env->checkDomainMemory();
}

}  // namespace
}  // namespace Quenvar
