// Methods read as values: the closure cache per (environment, receiver) that keeps
// neither alive, calls that run with the saved receiver, equality and hashing, the weak
// form, and the prototype rules of closures and of their class.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DispatchCode.h"
#include "DispatchConstants.h"
#include "base/memory/GCWeakRef.h"
#include "tests/vm/InvocationTestSupport.h"
#include "vm/core/Multiname.h"
#include "vm/core/StringBuffer.h"
#include "vm/runtime/MethodClosure.h"

// The Dispatch block's stand-in for the Function class's empty-function maker.
namespace abcblock::Dispatch::code {
Quenvar::Atom emptyFunctionResult = Quenvar::kUndefinedAtom;
Quenvar::Atom test_dispatch_EmptyMaker_cinit(Quenvar::ClassClosure*, Quenvar::MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
Quenvar::Atom test_dispatch_EmptyMaker_iinit(Quenvar::ScriptObject*, Quenvar::MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
Quenvar::Atom test_dispatch_EmptyMaker_statics_createEmptyFunction(Quenvar::ClassClosure*,
                                                                   Quenvar::MethodEnv*) {
    return emptyFunctionResult;
}
}  // namespace abcblock::Dispatch::code

namespace Quenvar {
namespace {

namespace D = abcblock::Dispatch;
namespace Base = D::test_dispatch_Base;

class MethodClosureTest : public InvocationTest {
protected:
    void SetUp() override {
        InvocationTest::SetUp();
        loadBlocks();
        dispatch = load<DispatchCounts>(D::record, D::versionedURIs, nullptr, nullptr);

        // The Function class, which makes the empty function the closure class takes as
        // its prototype.
        emptyFunction = newObject(objectType);
        D::code::emptyFunctionResult = emptyFunction->toAtom();
        Traits* makerType = resolved(dispatch->classTraits.get(D::test_dispatch_EmptyMaker::classIndex));
        VTable* makerVTable = linkedVTableOf(makerType);
        const size_t extra =
            std::max<size_t>(makerType->totalSize(), sizeof(ClassClosure)) - sizeof(ClassClosure);
        toplevel->setBuiltinClass(kFunctionClassId, keep(new (gc, extra) ClassClosure(makerVTable, nullptr)));

        closureType = newType("MethodClosure", objectType, kSealed, {}, sizeof(MethodClosure));
        closures = newClassObject<MethodClosureClass>(closureType, "MethodClosure$");
        toplevel->setBuiltinClass(Toplevel::kMethodClosureClass, closures);

        baseVTable = linkedVTableOf(resolved(dispatch->classTraits.get(Base::classIndex)->instanceTraits()));
        who = baseVTable->methodEnv(Base::instance::dispatch::who);
        one = baseVTable->methodEnv(Base::instance::dispatch::one);
    }
    void TearDown() override {
        D::code::emptyFunctionResult = kUndefinedAtom;
        InvocationTest::TearDown();
    }

    ScriptObject* newBase() { return keep(makeObject(baseVTable)); }
    MethodClosure* closureOf(MethodEnv* env, Atom receiver) { return keep(closures->create(env, receiver)); }
    // The closure's answer to a call whose caller passes `callerReceiver`.
    static Atom callWith(MethodClosure* closure, Atom callerReceiver) {
        Atom argv[1] = {callerReceiver};
        return closure->call(0, argv);
    }
    void collectAndReap() {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
    // A strong closure that nothing keeps; the weak reference tells whether it lives. It is
    // checked while this frame still holds the closure: once the frame is gone, a reap at
    // the next allocation may take it, as nothing but a stale stack word could pin it.
    __attribute__((noinline)) Zunder::GCWeakRef* dropClosure(Atom receiver) {
        MethodClosure* closure = closures->create(who, receiver);
        Zunder::GCWeakRef* ref = keep(gc->getWeakRef(closure));
        EXPECT_EQ(ref->peek(), closure);
        return ref;
    }
    // A receiver only a cached closure holds, and the weak form of that closure.
    __attribute__((noinline)) MethodClosure* weakOverDyingReceiver(int* destroyed) {
        // Base instances have no slots: the counter's field is all the object adds.
        EXPECT_LE(baseVTable->traits()->totalSize(), sizeof(CountedObject));
        auto* receiver = new (gc, 0) CountedObject(baseVTable, nullptr, destroyed);
        MethodClosure* closure = closures->create(who, receiver->toAtom());
        return keep(closure->weaken());
    }

    static constexpr int kFunctionClassId = 2;
    PoolObject* dispatch = nullptr;
    ScriptObject* emptyFunction = nullptr;
    Traits* closureType = nullptr;
    MethodClosureClass* closures = nullptr;
    VTable* baseVTable = nullptr;
    MethodEnv* who = nullptr;
    MethodEnv* one = nullptr;

private:
    struct DispatchCounts {
        static constexpr uint32_t methodCount = D::methodCount;
        static constexpr uint32_t classCount = D::classCount;
    };
};

TEST_F(MethodClosureTest, ReadingOneMethodOfOneReceiverTwiceGivesOneClosure) {
    const Atom o = newBase()->toAtom(), other = newBase()->toAtom();
    MethodClosure* first = closureOf(who, o);
    EXPECT_EQ(closureOf(who, o), first);
    EXPECT_NE(closureOf(who, other), first) << "another receiver";
    EXPECT_NE(closureOf(one, o), first) << "another method";
    EXPECT_EQ(closureOf(who, intToAtom(5)), closureOf(who, intToAtom(5)))
        << "a primitive receiver is cached too";
    // The table cannot hold undefined as a key: each read makes a closure, all equal.
    MethodClosure* undefinedFirst = closureOf(who, kUndefinedAtom);
    MethodClosure* undefinedSecond = closureOf(who, kUndefinedAtom);
    EXPECT_NE(undefinedFirst, undefinedSecond);
    EXPECT_TRUE(undefinedFirst->equals(undefinedSecond));
}

TEST_F(MethodClosureTest, TheToplevelReadsAMethodAsItsCachedClosure) {
    ScriptObject* o = newBase();
    Multiname name(core->getVersionedNamespace(core->publicNamespace, 660), interned("who"));
    const Atom read = toplevel->getproperty(o->toAtom(), &name, baseVTable);
    ASSERT_TRUE(isObjectAtom(read));
    MethodClosure* closure = atomObject(read)->asMethodClosure();
    ASSERT_NE(closure, nullptr);
    EXPECT_EQ(closure->savedThis(), o->toAtom());
    EXPECT_EQ(closure->getCallMethodEnv(), who);
    EXPECT_EQ(toplevel->getproperty(o->toAtom(), &name, baseVTable), read);
}

TEST_F(MethodClosureTest, ASuperReadOfAMethodIsTheCachedClosureOfTheBaseMethod) {
    namespace Derived = D::test_dispatch_Derived;
    VTable* derivedVTable =
        linkedVTableOf(resolved(dispatch->classTraits.get(Derived::classIndex)->instanceTraits()));
    MethodEnv* derivedOne = derivedVTable->methodEnv(Derived::instance::dispatch::one);
    const Atom o = keep(makeObject(derivedVTable))->toAtom();
    Multiname name(core->getVersionedNamespace(core->publicNamespace, 660), interned("one"));
    const Atom super = derivedOne->getsuper(o, &name);
    ASSERT_TRUE(isObjectAtom(super));
    EXPECT_EQ(atomObject(super)->getCallMethodEnv(),
              derivedVTable->base()->methodEnv(Base::instance::dispatch::one));
    EXPECT_EQ(derivedOne->getsuper(o, &name), super);
}

TEST_F(MethodClosureTest, TheStringFormNamesTheMethodIndex) {
    EXPECT_EQ(textOf(closureOf(who, intToAtom(1))->toObjectString()),
              "[object Function-" + std::to_string(Base::instance::method::who) + "]");
}

TEST_F(MethodClosureTest, ACallRunsWithTheSavedReceiverWhateverTheCallerPasses) {
    const Atom saved = newBase()->toAtom(), stranger = newBase()->toAtom();
    MethodClosure* closure = closureOf(who, saved);
    MethodClosure* weak = keep(closure->weaken());
    for (Atom caller : {stranger, kNullObjectAtom, kUndefinedAtom, intToAtom(3)}) {
        EXPECT_EQ(callWith(closure, caller), saved);
        EXPECT_EQ(callWith(weak, caller), saved);
    }
}

TEST_F(MethodClosureTest, TheCacheKeepsNeitherTheClosureNorItsReceiver) {
    const Atom o = newBase()->toAtom();
    Zunder::GCWeakRef* dropped = dropClosure(o);
    MethodClosure* weakForm = keep(closures->create(who, o)->weaken());
    collectAndReap();
    EXPECT_EQ(dropped->peek(), nullptr) << "only the cache referred to the closure";
    MethodClosure* again = closureOf(who, o);
    EXPECT_TRUE(again->equals(weakForm)) << "a new closure, equal to the weak form made before";
    EXPECT_TRUE(weakForm->isReceiverAlive());
    EXPECT_EQ(again->hashCode(), weakForm->hashCode());

    int destroyed = 0;
    MethodClosure* orphan = weakOverDyingReceiver(&destroyed);
    for (int i = 0; i < 3 && destroyed == 0; ++i) collectAndReap();
    EXPECT_EQ(destroyed, 1) << "the cached closure did not keep its receiver";
    EXPECT_FALSE(orphan->isReceiverAlive());
    EXPECT_EQ(orphan->receiverForComparison(), kNullObjectAtom);
    EXPECT_EQ(callWith(orphan, newBase()->toAtom()), kUndefinedAtom) << "an inert closure runs nothing";
}

TEST_F(MethodClosureTest, EqualityAndHashFollowTheEnvironmentAndTheReceiver) {
    const Atom o = newBase()->toAtom(), other = newBase()->toAtom();
    MethodClosure* closure = closureOf(who, o);
    MethodClosure* weak = keep(closure->weaken());
    struct Case {
        const char* name;
        MethodClosure* other;
        bool equal;
    } cases[] = {
        {"itself", closure, true},
        {"its weak form", weak, true},
        {"a second weak form", keep(closure->weaken()), true},
        {"another receiver", closureOf(who, other), false},
        {"another method", closureOf(one, o), false},
        {"the same method of an integer", closureOf(who, intToAtom(5)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(closure->equals(c.other), c.equal);
        EXPECT_EQ(c.other->equals(closure), c.equal);
        if (c.equal) {
            EXPECT_EQ(closure->hashCode(), c.other->hashCode());
        }
    }
    EXPECT_FALSE(closure->equals(nullptr));
}

TEST_F(MethodClosureTest, TwoWeakFormsStayEqualOnceTheirReceiverIsGone) {
    int destroyed = 0;
    MethodClosure* first = weakOverDyingReceiver(&destroyed);
    for (int i = 0; i < 3 && destroyed == 0; ++i) collectAndReap();
    ASSERT_EQ(destroyed, 1);
    MethodClosure* second = keep(closureOf(who, newBase()->toAtom())->weaken());
    EXPECT_FALSE(first->equals(second)) << "a live receiver differs from a collected one";
    MethodClosure* third = weakOverDyingReceiver(&destroyed);
    for (int i = 0; i < 3 && destroyed == 1; ++i) collectAndReap();
    ASSERT_EQ(destroyed, 2);
    EXPECT_TRUE(first->equals(third)) << "both compare on the null receiver";
}

TEST_F(MethodClosureTest, WeakeningMakesAnUncachedWeakFormOnlyForObjectReceivers) {
    MethodClosure* number = closureOf(who, core->doubleToAtom(1.5));
    EXPECT_EQ(number->weaken(), number);
    MethodClosure* integer = closureOf(who, intToAtom(7));
    EXPECT_EQ(integer->weaken(), integer);

    const Atom o = newBase()->toAtom();
    MethodClosure* strong = closureOf(who, o);
    MethodClosure* weak = keep(strong->weaken());
    EXPECT_NE(weak, strong);
    EXPECT_EQ(weak->weaken(), weak);
    EXPECT_EQ(weak->savedThis(), kNullObjectAtom) << "the weak form saves no counted receiver";
    EXPECT_EQ(weak->receiverForComparison(), o);
    EXPECT_EQ(weak->getCallMethodEnv(), who);
    EXPECT_TRUE(weak->isReceiverAlive());
    EXPECT_EQ(closureOf(who, o), strong) << "the weak form is not entered in the cache";
}

TEST_F(MethodClosureTest, ClosuresDelegateToTheClassPrototypeAndWeakFormsToNothing) {
    EXPECT_EQ(closures->prototypePtr(), emptyFunction) << "the Function class's empty function";
    MethodClosure* strong = closureOf(who, newBase()->toAtom());
    EXPECT_EQ(strong->getDelegate(), emptyFunction);
    EXPECT_EQ(strong->prototypeObject(), emptyFunction);
    MethodClosure* weak = keep(strong->weaken());
    EXPECT_EQ(weak->getDelegate(), nullptr);
    EXPECT_EQ(weak->prototypeObject(), nullptr);

    // Without a Function class the closure class has no prototype.
    toplevel->setBuiltinClass(kFunctionClassId, nullptr);
    auto* bare = newClassObject<MethodClosureClass>(closureType, "MethodClosure$");
    EXPECT_EQ(bare->prototypePtr(), nullptr);
}

TEST_F(MethodClosureTest, NeitherAClosureNorItsClassConstructs) {
    MethodClosure* closure = closureOf(who, newBase()->toAtom());
    const Raised error = raised([&] {
        Atom argv[1] = {kNullObjectAtom};
        closure->construct(0, argv);
    });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1064);
    EXPECT_NE(error.message.find("who"), std::string::npos) << error.message;

    Atom argv[2] = {kNullObjectAtom, intToAtom(1)};
    EXPECT_EQ(closures->call(1, argv), kNullObjectAtom);
    EXPECT_EQ(closures->construct(1, argv), kNullObjectAtom);
}

TEST_F(MethodClosureTest, TheDebugFormNamesTheReceiverAndTheMethod) {
    MethodClosure* closure = closureOf(who, intToAtom(12));
    StringBuffer printed(core);
    closure->printDebug(printed);
    StringBuffer address(core);
    address.writeHex(closure->toAtom());
    const std::string text = printed.c_str();
    EXPECT_EQ(text.rfind("MC{12 ", 0), 0u) << text;
    EXPECT_NE(text.find("who()}@"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - address.length()), address.c_str()) << text;
}

}  // namespace
}  // namespace Quenvar
