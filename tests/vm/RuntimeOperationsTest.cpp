// The runtime operations of running code: calls and construction through bindings,
// the VTable of a value, type application, definition lookups through the block's
// cache, coercions, and loads and stores of domain memory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "OperationsCode.h"
#include "tests/vm/InvocationTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/DomainMgr.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptEnv.h"

namespace Quenvar {
namespace {

namespace O = abcblock::Operations;
namespace Bound = O::test_ops_Bound;

// What the methods of the block whose bodies the tests replace were given.
struct EntryCall {
    MethodEnv* env;
    int32_t argc;
    // The receiver followed by the arguments, hence one atom more than argc.
    std::vector<Atom> argv;
};
// An entry point is a plain function without state of its own, so its records and its answer live
// in globals. RuntimeOperationsTest::SetUp() resets them, which keeps one test's calls out of the
// next.
std::vector<EntryCall> entryCalls;
Atom entryResult = kUndefinedAtom;

// argc does not count the receiver, so argc + 1 atoms are copied: a call with one argument records
// two. Copying lets a test look at them after the call has returned.
Atom recordingEntry(MethodEnv* env, int32_t argc, Atom* argv) {
    entryCalls.push_back({env, argc, std::vector<Atom>(argv, argv + argc + 1)});
    return entryResult;
}

int initializerRuns = 0;
bool initializerThrows = false;
// A name the initializer looks up through the definition cache of its own block before
// it ends (or throws); none when the slot is null.
DefinitionCacheSlot* (*initializerLookup)(MethodEnv* env) = nullptr;

// The order matters to the tests. The run is counted first, so a failing run counts as well, and
// the lookup comes before the throw, so the cache can already hold the global when the initializer
// fails. The frame is entered because finddefCached() takes one.
Atom countingInitializer(MethodEnv* env, int32_t /*argc*/, Atom* /*argv*/) {
    ++initializerRuns;
    if (initializerLookup) {
        MethodFrameScope frame(env->core(), env);
        finddefCached(initializerLookup(env), frame.frame());
    }
    if (initializerThrows) env->raise(Toplevel::kErrorClass, ErrorId::MethodNotImplemented);
    return kUndefinedAtom;
}

// An object that records what its call, construct and type-application operations got.
class TestMaker : public ScriptObject {
public:
    TestMaker(VTable* vtable, Atom result) : ScriptObject(vtable, nullptr), result(result) {}
    // m_receiver is written through the write barrier, so it is also cleared through it here and
    // reported to the collector in gcTrace(). Another field that can hold an object would need all
    // three.
    ~TestMaker() override { AvmCore::atomWriteBarrierClear(&m_receiver); }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        ScriptObject::gcTrace(gc, cursor);
        gc->traceAtom(m_receiver);
        return false;
    }
    Atom call(int argc, Atom* argv) override {
        ++calls;
        remember(argc, argv);
        return result;
    }
    Atom construct(int argc, Atom* argv) override {
        ++constructs;
        remember(argc, argv);
        return result;
    }
    Atom applyTypeArgs(int argc, Atom* argv) override {
        ++applications;
        remember(argc, argv);
        return result;
    }
    Atom receiver() const { return m_receiver; }

    // An integer atom, so the object holds no reference through it.
    const Atom result;
    // One counter for each operation, while the argument fields are shared by the three and
    // describe the latest call.
    int calls = 0;
    int constructs = 0;
    int applications = 0;
    // -1 tells "not called yet" from a call without arguments, which gives 0.
    int lastArgc = -1;
    Atom lastFirstArgument = 0;

private:
    // argv[0] is the receiver and argv[1] the first argument, which exists only when argc is above
    // 0. A pointer atom is recorded as 0, because lastFirstArgument is not traced and must not
    // refer to an object.
    void remember(int argc, Atom* argv) {
        lastArgc = argc;
        lastFirstArgument = argc > 0 && !isPointerAtom(argv[1]) ? argv[1] : 0;
        AvmCore::atomWriteBarrier(Zunder::GC::gcOf(this), this, &m_receiver, argv[0]);
    }
    Atom m_receiver = 0;
};

// An object whose conversion to a primitive runs a test action first.
class ConvertingObject : public ScriptObject {
public:
    ConvertingObject(VTable* vtable, std::function<void()> action, Atom primitive)
        : ScriptObject(vtable, nullptr), m_action(std::move(action)), m_primitive(primitive) {}
    // Running the action inside the conversion lets a test change state in the middle of an
    // operation that is still converting its operands.
    Atom defaultValue() override {
        m_action();
        return m_primitive;
    }

private:
    std::function<void()> m_action;
    Atom m_primitive;  // an integer or double atom
};

class RuntimeOperationsTest : public InvocationTest {
protected:
    // Later steps use earlier ones: poolName() needs the resolved names, the bound object needs
    // its linked VTable, and the environment needs the domain environment, context and scope. The
    // globals are reset here too, since a previous test may have left a result or a throwing
    // initializer behind.
    void SetUp() override {
        InvocationTest::SetUp();
        loadBlocks();
        ops = load<OperationsCounts>(O::record, O::versionedURIs, nullptr, nullptr);
        ops->buildResolvedNames();
        entryCalls.clear();
        entryResult = kUndefinedAtom;
        initializerRuns = 0;
        initializerThrows = false;
        initializerLookup = nullptr;

        boundType = resolved(ops->classTraits.get(Bound::classIndex)->instanceTraits());
        boundVTable = linkedVTableOf(boundType);
        // Accessors and method alike get the recording entry, so calling one of them leaves a
        // record and answers entryResult instead of running the block's own body.
        for (uint32_t index : {Bound::instance::method::act, Bound::instance::method::get_reader,
                               Bound::instance::method::set_writer, Bound::instance::method::get_both,
                               Bound::instance::method::set_both})
            ops->methods.get(index)->atomEntry = &recordingEntry;
        bound = keep(makeObject(boundVTable));

        // Three types for the same C++ class. They differ in what their Traits derive from, which
        // is what decides in constructprop() whether old content may construct the value.
        makerClassType = subtypeOf(kBuiltinTypeClass, "Maker$");
        makerFunctionType = subtypeOf(kBuiltinTypeFunction, "MakerFunction");
        makerPlainType = newType("MakerPlain", objectType, kSealed, {}, sizeof(TestMaker));

        domainEnv = keep(DomainEnv::create(core, domain, nullptr));
        domainEnv->setToplevel(toplevel);
        // The fixture's own context is of content version 2; asVersion() enters another one where
        // a test needs a different version.
        context = keep(new (gc) CodeContext(domainEnv, CompatibilityFlags::create(gc, 2)));
        abcEnv = keep(AbcEnv::create(gc, ops, context));
        ScopeChain* scope = keep(ScopeChain::create(gc, boundVTable, abcEnv, nullptr, nullptr, nullptr));
        MethodInfo* act = ops->methods.get(Bound::instance::method::act);
        // The signature is resolved before an environment is made for the method;
        // FinddefTest::SetUp() keeps the same order for the script's initializer.
        act->resolveSignature(toplevel);
        env = keep(new (gc) MethodEnv(act, scope));
    }

    // Passes sizeof(TestMaker) as the size, which maker() relies on when it works out the extra
    // bytes to allocate.
    Traits* subtypeOf(BuiltinTypeCode code, const char* typeName) {
        return newType(typeName, resolved(builtin(code)), kSealed, {}, sizeof(TestMaker));
    }
    // The type must have been made with sizeof(TestMaker), as the three maker types are. The
    // difference passed to new is then the room the type needs beyond the C++ object; a type with
    // a smaller size would make the subtraction wrong.
    TestMaker* maker(Traits* type, Atom result = intToAtom(77)) {
        VTable* vtable = vtableOf(type);
        return keep(new (gc, type->totalSize() - sizeof(TestMaker)) TestMaker(vtable, result));
    }
    // A class object of `instanceType` registered under builtin class id `classId`.
    ClassClosure* registerClass(int classId, Traits* instanceType, ScriptObject* prototype = nullptr) {
        // The class object's VTable leads to the instance VTable through ivtable(), and that is
        // what toVTable() answers for a primitive. The prototype is optional and matters to
        // lookups that have no binding.
        auto* classObject = newClassObject(instanceType, "Primitive$");
        if (prototype) classObject->setPrototypePtr(prototype);
        toplevel->setBuiltinClass(classId, classObject);
        return classObject;
    }
    // A dynamic object holding `value` under `text`.
    ScriptObject* holder(const char* text, Atom value) {
        // The type is dynamic, so the property is added to the object and has no binding in the
        // Traits. That makes it fit for the cases without a binding.
        ScriptObject* object = newObject(newType("Holder", objectType, kDynamicType));
        object->setAtomProperty(name(text), value);
        return object;
    }

    const Multiname& poolName(uint32_t index) { return ops->resolvedNames()->at(index); }
    Multiname publicName(const char* text) { return Multiname(publicNs(), interned(text)); }
    // Resolved against boundType, whose VTable callBound() passes along; a binding belongs to one
    // type's tables and is of no use with another's.
    Binding bindingOf(uint32_t multinameIndex) {
        return getBinding(toplevel, boundType, &poolName(multinameIndex));
    }
    void setHeld(Atom value) { bound->setSlotAtom(Bound::instance::slot::held, value); }

    // argv has to start with a receiver slot, so it is never empty, and argc is one less than its
    // size: {null, 4} is a call with argc 1. The base goes in separately, which lets a test put
    // something else in the slot.
    Atom callBound(uint32_t multinameIndex, std::vector<Atom> argv) {
        return callproperty(toplevel, bound->toAtom(), &poolName(multinameIndex), int(argv.size()) - 1,
                            argv.data(), boundVTable, bindingOf(multinameIndex));
    }
    // Unlike callBound(), this takes the arguments alone and puts the base in front itself,
    // because constructprop() has no parameter for the base and reads it from argv[0]. A vector
    // holding just 8 becomes {bound, 8} with argc 1.
    Atom constructBound(uint32_t multinameIndex, std::vector<Atom> argv) {
        argv.insert(argv.begin(), bound->toAtom());
        return constructprop(toplevel, &poolName(multinameIndex), int(argv.size()) - 1, argv.data(),
                             boundVTable);
    }
    // Runs `body` as code of content version `version`.
    template <class Body>
    auto asVersion(int32_t version, Body&& body) {
        // Same domain environment, different flags, so the version is the one thing that changes.
        // The frame ends with this function and the version applies to the body alone.
        CodeContext* versioned =
            keep(new (gc) CodeContext(domainEnv, CompatibilityFlags::create(gc, version)));
        MethodFrameScope frame(core, versioned);
        return body();
    }

    static bool mentions(const Raised& error, const char* text) {
        return error.message.find(text) != std::string::npos;
    }

    PoolObject* ops = nullptr;
    Traits* boundType = nullptr;
    VTable* boundVTable = nullptr;
    ScriptObject* bound = nullptr;
    Traits* makerClassType = nullptr;
    Traits* makerFunctionType = nullptr;
    Traits* makerPlainType = nullptr;
    DomainEnv* domainEnv = nullptr;
    CodeContext* context = nullptr;
    AbcEnv* abcEnv = nullptr;
    MethodEnv* env = nullptr;

private:
    // load() takes the counts as a type, and a namespace cannot be a template argument, so the
    // block's constants are repeated as static members.
    struct OperationsCounts {
        static constexpr uint32_t methodCount = O::methodCount;
        static constexpr uint32_t classCount = O::classCount;
    };
};

// ----------------------------------------------------------------- callproperty

TEST_F(RuntimeOperationsTest, AMethodBindingRunsTheMethodOnTheBase) {
    entryResult = intToAtom(9);
    EXPECT_EQ(callBound(O::multinames::act_api660, {kNullObjectAtom, intToAtom(4)}), intToAtom(9));
    ASSERT_EQ(entryCalls.size(), 1u);
    // The environment must be the very one in the VTable's dispatch table, which shows that the
    // binding was used to find it.
    EXPECT_EQ(entryCalls[0].env, boundVTable->methodEnv(Bound::instance::dispatch::act));
    EXPECT_EQ(entryCalls[0].argc, 1);
    EXPECT_EQ(entryCalls[0].argv, (std::vector<Atom>{bound->toAtom(), intToAtom(4)}))
        << "the base replaces whatever the receiver slot held";
}

TEST_F(RuntimeOperationsTest, SlotAndGetterValuesAreCalled) {
    // The value found in the slot is called, not the slot's owner, so entryCalls plays no part in
    // this half.
    TestFunction* function = newFunction(intToAtom(5));
    setHeld(function->toAtom());
    EXPECT_EQ(callBound(O::multinames::held_api660, {kNullObjectAtom, intToAtom(1)}), intToAtom(5));
    EXPECT_EQ(function->calls, 1);
    EXPECT_EQ(function->receiver(), kNullObjectAtom) << "a slot's function keeps the caller's receiver";

    // One accessor has a getter alone, the other a getter and a setter; reading must pick the
    // getter in both. The getter runs on the base, and its answer is then called with the two
    // arguments.
    for (uint32_t accessor : {O::multinames::reader_api660, O::multinames::both_api660}) {
        entryCalls.clear();
        entryResult = function->toAtom();
        EXPECT_EQ(callBound(accessor, {bound->toAtom(), intToAtom(2), intToAtom(3)}), intToAtom(5));
        ASSERT_EQ(entryCalls.size(), 1u) << accessor;
        EXPECT_EQ(entryCalls[0].argc, 0) << "the getter runs without arguments";
        EXPECT_EQ(entryCalls[0].argv, std::vector<Atom>{bound->toAtom()});
    }
    // One call through the slot and one for each of the two accessors.
    EXPECT_EQ(function->calls, 3);
}

TEST_F(RuntimeOperationsTest, CallingWhatIsNoFunctionNamesValue) {
    struct Case {
        const char* what;
        uint32_t name;
        Atom held;
        Atom getterResult;
    };
    // A row uses either the slot or the getter's answer; the other column is undefined. Null and
    // undefined are treated like a number here: they are values that cannot be called, not missing
    // bases, so the error is 1006 and not 1009 or 1010.
    const Case cases[] = {
        {"a number in a slot", O::multinames::held_api660, intToAtom(12), kUndefinedAtom},
        {"null in a slot", O::multinames::held_api660, kNullObjectAtom, kUndefinedAtom},
        {"a string in a slot", O::multinames::held_api660, name("text"), kUndefinedAtom},
        {"a getter answering a number", O::multinames::reader_api660, kUndefinedAtom, intToAtom(3)},
        {"a getter answering undefined", O::multinames::both_api660, kUndefinedAtom, kUndefinedAtom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setHeld(c.held);
        entryResult = c.getterResult;
        const Raised error = raised([&] { callBound(c.name, {kNullObjectAtom}); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(error.errorId, 1006);
        EXPECT_TRUE(mentions(error, "value is not a function.")) << error.message;
        // The text speaks of "value", so the name of the property must not show up.
        EXPECT_FALSE(mentions(error, "held")) << error.message;
    }
}

TEST_F(RuntimeOperationsTest, CallingAWriteOnlyPropertyNamesItAndTheType) {
    // The property has a setter but no getter, so there is no value to call. The error is
    // therefore one of reading and not "not a function".
    const Raised error = raised([&] { callBound(O::multinames::writer_api660, {kNullObjectAtom}); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(error.errorId, 1077);
    EXPECT_TRUE(mentions(error, "Illegal read of write-only property")) << error.message;
    EXPECT_TRUE(mentions(error, "writer")) << error.message;
    EXPECT_TRUE(mentions(error, "Bound")) << error.message;
    EXPECT_TRUE(entryCalls.empty()) << "the setter must not run";
}

TEST_F(RuntimeOperationsTest, WithoutABindingObjectsCallTheirOwnPropertyAndPrimitivesTheirPrototypes) {
    TestFunction* function = newFunction(intToAtom(6));
    ScriptObject* object = holder("shout", function->toAtom());
    const Multiname shout = publicName("shout");
    std::vector<Atom> argv = {kNullObjectAtom, intToAtom(1)};
    EXPECT_EQ(callproperty(toplevel, object->toAtom(), &shout, 1, argv.data(), object->vtable(), kNoBinding),
              intToAtom(6));
    // Here the object itself becomes the receiver although argv[0] held null, unlike the slot
    // case, where the caller's receiver stays.
    EXPECT_EQ(function->receiver(), object->toAtom());

    // A string has no properties of its own to search, so the lookup goes to the prototype of the
    // class registered for strings. The receiver checked below is still the string and not the
    // prototype.
    ScriptObject* prototype = holder("shout", function->toAtom());
    registerClass(Toplevel::kStringClass, builtin(kBuiltinTypeString), prototype);
    const Atom text = name("abc");
    argv = {text};
    EXPECT_EQ(callproperty(toplevel, text, &shout, 0, argv.data(), toVTable(toplevel, text), kNoBinding),
              intToAtom(6));
    EXPECT_EQ(function->calls, 2);
    EXPECT_EQ(function->receiver(), text);

    // The same missing name fails in two ways. On a sealed object the lookup itself raises 1069
    // with the property and the type, while on a string it finds nothing to call and ends in 1006.
    const Multiname missing = publicName("missing");
    std::vector<Atom> sealedArgv = {bound->toAtom()};
    const Raised sealed = raised([&] {
        callproperty(toplevel, bound->toAtom(), &missing, 0, sealedArgv.data(), boundVTable, kNoBinding);
    });
    EXPECT_EQ(sealed.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(sealed.errorId, 1069);
    EXPECT_TRUE(mentions(sealed, "missing")) << sealed.message;
    EXPECT_TRUE(mentions(sealed, "Bound")) << sealed.message;
    const Raised notThere =
        raised([&] { callproperty(toplevel, text, &missing, 0, argv.data(), nullptr, kNoBinding); });
    EXPECT_EQ(notThere.errorId, 1006);
    EXPECT_TRUE(mentions(notThere, "value is not a function.")) << notThere.message;
    // A null and an undefined base are told apart by their error ids, 1009 and 1010.
    EXPECT_EQ(raised([&] {
                  callproperty(toplevel, kNullObjectAtom, &shout, 0, argv.data(), nullptr, kNoBinding);
              }).errorId,
              1009);
    EXPECT_EQ(raised([&] {
                  callproperty(toplevel, kUndefinedAtom, &shout, 0, argv.data(), nullptr, kNoBinding);
              }).errorId,
              1010);
}

TEST_F(RuntimeOperationsTest, BindingsOutsideTheTableDoNotRun) {
    const Multiname act = poolName(O::multinames::act_api660);
    std::vector<Atom> argv = {bound->toAtom()};
    // The binding comes from the caller, so its index is checked against the method table: 999
    // lies beyond Bound's methods and ends in an error instead of a read past the table.
    const Raised beyond = raised([&] {
        callproperty(toplevel, bound->toAtom(), &act, 0, argv.data(), boundVTable,
                     makeBinding(kBindMethod, 999));
    });
    EXPECT_EQ(beyond.classId, Toplevel::kErrorClass);
    EXPECT_EQ(beyond.errorId, 1001);
    // An ambiguous binding names no single member, so it is refused with an error of its own, even
    // though the name act would be found.
    EXPECT_EQ(raised([&] {
                  callproperty(toplevel, bound->toAtom(), &act, 0, argv.data(), boundVTable,
                               kAmbiguousBinding);
              }).errorId,
              1008);
    // A slot binding on a primitive has no value to call.
    EXPECT_EQ(raised([&] {
                  callproperty(toplevel, intToAtom(3), &act, 0, argv.data(), boundVTable,
                               makeBinding(kBindVar, 0));
              }).errorId,
              1006);
    // Covers all three attempts: none of them may reach an entry point.
    EXPECT_TRUE(entryCalls.empty());
}

// ----------------------------------------------------------------- constructprop

TEST_F(RuntimeOperationsTest, ConstructingAMethodNamesTheMethod) {
    // The kind of binding is enough for a refusal. callproperty() runs act through the same name,
    // while constructprop() raises 1064 without entering it.
    const Raised error = raised([&] { constructBound(O::multinames::act_api660, {}); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1064);
    EXPECT_TRUE(mentions(error, "Cannot call method")) << error.message;
    EXPECT_TRUE(mentions(error, "act")) << error.message;
    EXPECT_TRUE(entryCalls.empty());
}

// Versions 1 and 2 lie on the two sides of the change that the next test shows for other values. A
// class or a function is constructed on both sides, so neither type may fall under the version
// check.
TEST_F(RuntimeOperationsTest, ClassesAndFunctionsInSlotsAreConstructedInEveryVersion) {
    for (Traits* type : {makerClassType, makerFunctionType}) {
        for (int32_t version : {1, 2}) {
            SCOPED_TRACE(std::to_string(version));
            TestMaker* constructor = maker(type);
            setHeld(constructor->toAtom());
            EXPECT_EQ(asVersion(version,
                                [&] { return constructBound(O::multinames::held_api660, {intToAtom(8)}); }),
                      intToAtom(77));
            EXPECT_EQ(constructor->constructs, 1);
            EXPECT_EQ(constructor->lastArgc, 1);
            EXPECT_EQ(constructor->lastFirstArgument, intToAtom(8));
        }
    }
}

TEST_F(RuntimeOperationsTest, OtherSlotValuesDependOnTheContentVersion) {
    // Neither a class nor a function, yet it has a construct operation. That makes it the value on
    // which old and new content disagree.
    TestMaker* plain = maker(makerPlainType);
    struct Case {
        const char* what;
        Atom held;
        int32_t version;
        int32_t errorId;  // 0: constructed through the value's own operation
    };
    // Version 1 refuses whatever is not a class or function with 1115, naming the property. From
    // version 2 on the value's own operation is tried, so the plain object succeeds, while null
    // and a number, which have none, give 1007.
    const Case cases[] = {
        {"null, old code", kNullObjectAtom, 1, 1115},
        {"null, new code", kNullObjectAtom, 2, 1007},
        {"a number, new code", intToAtom(4), 2, 1007},
        {"a plain object, old code", plain->toAtom(), 1, 1115},
        {"a plain object, new code", plain->toAtom(), 2, 0},
        {"a plain object, newest code", plain->toAtom(), 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setHeld(c.held);
        // The same object serves all rows, so its counter is compared with the count before the
        // row and not with a fixed number.
        const int before = plain->constructs;
        if (c.errorId == 0) {
            EXPECT_EQ(asVersion(c.version, [&] { return constructBound(O::multinames::held_api660, {}); }),
                      intToAtom(77));
            EXPECT_EQ(plain->constructs, before + 1);
            continue;
        }
        const Raised error = raised(
            [&] { asVersion(c.version, [&] { return constructBound(O::multinames::held_api660, {}); }); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(error.errorId, c.errorId);
        if (c.errorId == 1115) {
            EXPECT_TRUE(mentions(error, "held is not a constructor.")) << error.message;
        } else {
            EXPECT_TRUE(mentions(error, "Instantiation attempted on a non-constructor.")) << error.message;
        }
        // A refused value must not have been constructed on the way to the error.
        EXPECT_EQ(plain->constructs, before);
    }
}

TEST_F(RuntimeOperationsTest, GettersAnswerWhatIsConstructed) {
    TestMaker* constructor = maker(makerPlainType);
    // The getter's answer is what gets constructed. The argument 1 goes to the constructor, and
    // the getter sees the base alone, as the recorded argv below shows.
    entryResult = constructor->toAtom();
    EXPECT_EQ(constructBound(O::multinames::reader_api660, {intToAtom(1)}), intToAtom(77));
    EXPECT_EQ(constructor->constructs, 1);
    ASSERT_EQ(entryCalls.size(), 1u);
    EXPECT_EQ(entryCalls[0].argv, std::vector<Atom>{bound->toAtom()});

    // A number from a getter fails like a number in a slot, with 1007, and a property without a
    // getter fails on the read, with 1077.
    entryResult = intToAtom(3);
    EXPECT_EQ(raised([&] { constructBound(O::multinames::both_api660, {}); }).errorId, 1007);
    const Raised writeOnly = raised([&] { constructBound(O::multinames::writer_api660, {}); });
    EXPECT_EQ(writeOnly.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(writeOnly.errorId, 1077);
}

// Without a binding constructprop() looks the name up on argv[0]. For a primitive it writes the
// prototype into argv[0] of the caller's own array, so the receiver changes; callproperty() keeps
// the primitive as the receiver in the same situation.
TEST_F(RuntimeOperationsTest, WithoutABindingTheBaseOrThePrototypeIsTheReceiver) {
    TestMaker* constructor = maker(makerPlainType);
    ScriptObject* object = holder("Made", constructor->toAtom());
    const Multiname made = publicName("Made");
    std::vector<Atom> argv = {object->toAtom(), intToAtom(2)};
    EXPECT_EQ(constructprop(toplevel, &made, 1, argv.data(), object->vtable()), intToAtom(77));
    EXPECT_EQ(constructor->receiver(), object->toAtom());

    ScriptObject* prototype = holder("Made", constructor->toAtom());
    registerClass(Toplevel::kNumberClass, builtin(kBuiltinTypeNumber), prototype);
    // The base is an integer atom, and the class registered for Number is the one that supplies
    // its prototype.
    argv = {intToAtom(5)};
    EXPECT_EQ(constructprop(toplevel, &made, 0, argv.data(), toVTable(toplevel, intToAtom(5))),
              intToAtom(77));
    EXPECT_EQ(argv[0], prototype->toAtom()) << "the prototype replaces the primitive";
    EXPECT_EQ(constructor->constructs, 2);

    // A name that is not there gives an undefined value, which cannot be constructed: 1007. A null
    // base fails earlier, with 1009.
    const Multiname missing = publicName("missing");
    argv = {object->toAtom()};
    EXPECT_EQ(raised([&] { constructprop(toplevel, &missing, 0, argv.data(), object->vtable()); }).errorId,
              1007);
    argv = {kNullObjectAtom};
    EXPECT_EQ(raised([&] { constructprop(toplevel, &made, 0, argv.data(), nullptr); }).errorId, 1009);
}

// ----------------------------------------------------------------- types

TEST_F(RuntimeOperationsTest, PrimitivesUseTheInstanceVTablesOfTheirClasses) {
    // toVTable() finds a primitive's VTable through the class registered for it, so the classes
    // must be registered before the table below is used.
    ClassClosure* numberClass = registerClass(Toplevel::kNumberClass, builtin(kBuiltinTypeNumber));
    ClassClosure* string = registerClass(Toplevel::kStringClass, builtin(kBuiltinTypeString));
    ClassClosure* boolean = registerClass(Toplevel::kBooleanClass, builtin(kBuiltinTypeBoolean));
    ClassClosure* namespaces = registerClass(Toplevel::kNamespaceClass, builtin(kBuiltinTypeNamespace));
    struct Case {
        const char* what;
        Atom value;
        VTable* expected;
    };
    // Integer and double share Number's VTable, although their atoms are of different kinds. An
    // object brings its own VTable and needs no registered class.
    const Case cases[] = {
        {"integer", intToAtom(5), numberClass->vtable()->ivtable()},
        {"double", number(0.5), numberClass->vtable()->ivtable()},
        {"string", name("s"), string->vtable()->ivtable()},
        {"boolean", kFalseAtom, boolean->vtable()->ivtable()},
        {"namespace", namespaceToAtom(publicNs()), namespaces->vtable()->ivtable()},
        {"object", bound->toAtom(), boundVTable},
    };
    for (const Case& c : cases) {
        // The two overloads start from a toplevel and from a method environment and have to agree
        // on each row.
        EXPECT_EQ(toVTable(toplevel, c.value), c.expected) << c.what;
        EXPECT_EQ(toVTable(env, c.value), c.expected) << c.what;
    }
    // Number's methods are found for integers.
    ASSERT_NE(cases[0].expected, nullptr);
    EXPECT_EQ(cases[0].expected->traits(), builtin(kBuiltinTypeNumber));
}

TEST_F(RuntimeOperationsTest, UndefinedAndNullHaveNoVTable) {
    // Null comes in several shapes, one for each kind of pointer atom and a bare 0. All four must
    // be caught before they are followed, and all give 1009.
    for (Atom null : {Atom(0), kNullObjectAtom, kNullStringAtom, kNullNamespaceAtom}) {
        EXPECT_EQ(raised([&] { toVTable(toplevel, null); }).errorId, 1009) << null;
        EXPECT_EQ(raised([&] { toVTable(env, null); }).errorId, 1009) << null;
    }
    const Raised undefined = raised([&] { toVTable(env, kUndefinedAtom); });
    EXPECT_EQ(undefined.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(undefined.errorId, 1010);
    EXPECT_TRUE(mentions(undefined, "A term is undefined and has no properties.")) << undefined.message;
    EXPECT_EQ(raised([&] { toVTable(toplevel, kUndefinedAtom); }).errorId, 1010);
}

TEST_F(RuntimeOperationsTest, TypeApplicationGoesToTheFactory) {
    // Type application is passed on to the value's own applyTypeArgs(), so any object with that
    // operation can serve as a factory.
    TestMaker* factory = maker(makerPlainType);
    std::vector<Atom> argv = {factory->toAtom(), intToAtom(1)};
    EXPECT_EQ(applytype(toplevel, factory->toAtom(), 1, argv.data()), intToAtom(77));
    EXPECT_EQ(applytype(env, factory->toAtom(), 1, argv.data()), intToAtom(77));
    EXPECT_EQ(factory->applications, 2);
    EXPECT_EQ(factory->lastFirstArgument, intToAtom(1));
    // Null and undefined get 1127 like the others, and not the 1009 and 1010 that property access
    // gives: what counts here is that the value is no factory.
    for (Atom notAFactory : {kNullObjectAtom, kUndefinedAtom, intToAtom(1), name("Vector")}) {
        const Raised error = raised([&] { applytype(env, notAFactory, 1, argv.data()); });
        EXPECT_EQ(error.errorId, 1127);
        EXPECT_TRUE(mentions(error, "Type application attempted on a non-parameterized type."))
            << error.message;
        EXPECT_EQ(raised([&] { applytype(toplevel, notAFactory, 1, argv.data()); }).errorId, 1127);
    }
}

TEST_F(RuntimeOperationsTest, TheEnvironmentsNotAFunctionErrorNamesValue) {
    const Raised error = raised([&] { throwNotAFunction(env); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1006);
    EXPECT_TRUE(mentions(error, "value is not a function.")) << error.message;
}

// ----------------------------------------------------------------- finddef

class FinddefTest : public RuntimeOperationsTest {
protected:
    // Sets up the two steps of a lookup, joined by init: the domain manager leads from a name to
    // the script's initializer, and the domain environment leads from the initializer to the
    // ScriptEnv that owns the global. countingInitializer stands where the script's body would
    // run, so tests can count runs and make them fail.
    void SetUp() override {
        RuntimeOperationsTest::SetUp();
        Traits* scriptType = resolved(ops->scriptTraits.get(O::script0::index));
        MethodInfo* init = scriptType->init();
        init->resolveSignature(toplevel);
        VTable* scriptVTable = linkedVTableOf(scriptType);
        script = keep(new (gc) ScriptEnv(
            init, keep(ScopeChain::create(gc, scriptVTable, abcEnv, nullptr, nullptr, nullptr))));
        domainEnv->addScriptEnv(init, script);
        init->atomEntry = &countingInitializer;
        // What running the block does: its script's definitions become the domain's.
        for (uint32_t index : {O::multinames::test_ops_Bound_api660, O::multinames::test_ops_helper_api660}) {
            // Both names lead to one initializer, so looking up either must give the same global
            // object.
            const Multiname& defined = poolName(index);
            core->domainMgr.addNamedScript(ops, defined.getName(), defined.getNamespace(), init);
        }
    }
    DefinitionCacheSlot* slot(uint32_t multinameIndex) { return definitionCacheSlot(abcEnv, multinameIndex); }

    ScriptEnv* script = nullptr;
};

TEST_F(FinddefTest, TheFirstLookupRunsTheScriptAndFillsTheSlot) {
    MethodFrameScope frame(core, env);
    DefinitionCacheSlot* boundSlot = slot(O::multinames::test_ops_Bound_api660);
    EXPECT_EQ(boundSlot->get(), nullptr);
    // Running the script is a side effect of this first lookup: the slot is empty before, and
    // afterwards it holds the script's global.
    ScriptObject* global = finddefCached(boundSlot, frame.frame());
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global, script->global.get());
    EXPECT_EQ(initializerRuns, 1);
    EXPECT_EQ(boundSlot->get(), global);
    EXPECT_EQ(abcEnv->definitionCache()->get(O::multinames::test_ops_Bound_api660), global);

    EXPECT_EQ(finddefCached(boundSlot, frame.frame()), global);
    // This slot is still empty, so a real lookup takes place, but the script has already run and
    // must not run again. The count of 1 below confirms it.
    EXPECT_EQ(aotFinddef(slot(O::multinames::test_ops_helper_api660), frame.frame()), global)
        << "the script defines the function too";
    EXPECT_EQ(initializerRuns, 1) << "a script runs once";
    // The slot must still hold the same object after a full collection.
    gc->collect();
    EXPECT_EQ(finddefCached(boundSlot, frame.frame()), global);
}

TEST_F(FinddefTest, AMultinameIndexReachesTheSameCacheEntry) {
    // No frame is entered yet: this overload works from the environment and an index. It has to
    // fill the same entry that slot() reaches.
    ScriptObject* global = finddefCached(env, O::multinames::test_ops_Bound_api660);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global, script->global.get());
    EXPECT_EQ(slot(O::multinames::test_ops_Bound_api660)->get(), global);
    EXPECT_EQ(initializerRuns, 1);

    MethodFrameScope frame(core, env);
    EXPECT_EQ(finddefCached(slot(O::multinames::test_ops_Bound_api660), frame.frame()), global);
    ScriptObject* stored = newObject(objectType);
    // No script defines held, so a lookup would fail with 1065. Getting the stored object back
    // shows that the cache answered.
    abcEnv->definitionCache()->set(O::multinames::held_api660, stored);
    EXPECT_EQ(finddefCached(env, O::multinames::held_api660), stored);
    EXPECT_EQ(initializerRuns, 1) << "filled entries are answered without a lookup";
}

TEST_F(FinddefTest, AFilledSlotIsAnsweredWithoutALookup) {
    MethodFrameScope frame(core, env);
    ScriptObject* stored = newObject(objectType);
    abcEnv->definitionCache()->set(O::multinames::held_api660, stored);
    // A slot is an address inside the cache and not a copy, so what set() stores is visible
    // through it at once.
    EXPECT_EQ(slot(O::multinames::held_api660)->get(), stored) << "the slot is the cache's entry";
    EXPECT_EQ(finddefCached(slot(O::multinames::held_api660), frame.frame()), stored);
    EXPECT_EQ(initializerRuns, 0);
}

TEST_F(FinddefTest, FailedLookupsLeaveTheSlotEmpty) {
    MethodFrameScope frame(core, env);
    DefinitionCacheSlot* undefinedName = slot(O::multinames::held_api660);
    const Raised error = raised([&] { finddefCached(undefinedName, frame.frame()); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(error.errorId, 1065);
    EXPECT_TRUE(mentions(error, "held")) << error.message;
    // An empty slot means "not looked up yet", so a failure must not leave anything in it;
    // otherwise later lookups would take it for an answer.
    EXPECT_EQ(undefinedName->get(), nullptr);

    // Now the name exists but its script fails. The initializer's own error, 1001, comes through,
    // and the slot stays empty so that the next lookup tries again.
    initializerThrows = true;
    DefinitionCacheSlot* boundSlot = slot(O::multinames::test_ops_Bound_api660);
    EXPECT_EQ(raised([&] { finddefCached(boundSlot, frame.frame()); }).errorId, 1001);
    EXPECT_EQ(boundSlot->get(), nullptr);
    initializerThrows = false;
    EXPECT_NE(finddefCached(boundSlot, frame.frame()), nullptr);
    // One failed run and one good one. The lookup of held added none, as no script defines that
    // name.
    EXPECT_EQ(initializerRuns, 2) << "the failed initializer ran again";
}

TEST_F(FinddefTest, AGlobalCachedWhileItsInitializerRunsOutlivesTheInitializersThrow) {
    // The initializer finds its own global through the cache, then throws: the script
    // lets go of the global, and the cache is what still holds it.
    initializerLookup = [](MethodEnv* env) {
        // The lambda captures nothing, which is what allows it to be stored in the plain function
        // pointer.
        return definitionCacheSlot(env->abcEnv(), O::multinames::test_ops_Bound_api660);
    };
    initializerThrows = true;
    DefinitionCacheSlot* boundSlot = slot(O::multinames::test_ops_Bound_api660);
    VTable* globalVTable = nullptr;
    {
        MethodFrameScope frame(core, env);
        EXPECT_EQ(raised([&] { finddefCached(boundSlot, frame.frame()); }).errorId, 1001);
        ASSERT_NE(boundSlot->get(), nullptr);
        // Kept for the checks below: reading the VTable through the slot touches the object
        // itself, so an object that had been freed would be likely to show up here.
        globalVTable = boundSlot->get()->vtable();
        EXPECT_EQ(script->global.get(), nullptr);
    }
    // The object has to survive both ways of being released, this reap and the full collection
    // after it, with the cache as its holder.
    gc->zct().reap(false);
    ASSERT_NE(boundSlot->get(), nullptr);
    EXPECT_EQ(boundSlot->get()->vtable(), globalVTable) << "the cached global is alive";
    gc->collect();
    EXPECT_EQ(boundSlot->get()->vtable(), globalVTable);
}

TEST_F(FinddefTest, ASlotOutsideTheCacheStopsTheProcess) {
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement, instead of carrying on from a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Indexes run from 0 to multinameCount - 1, so multinameCount itself is the first one outside.
    // The third case passes a slot that lies on the stack and belongs to no cache; all three must
    // stop with a message that names the definition cache.
    EXPECT_DEATH(definitionCacheSlot(abcEnv, O::multinameCount), "definition cache");
    EXPECT_DEATH(finddefCached(env, O::multinameCount), "definition cache");
    EXPECT_DEATH(
        {
            MethodFrameScope frame(core, env);
            DefinitionCacheSlot stray;
            aotFinddef(&stray, frame.frame());
        },
        "definition cache");
}

// ----------------------------------------------------------------- coercion

TEST_F(RuntimeOperationsTest, CoercionToEveryBuiltinType) {
    ScriptObject* object = newObject(objectType);
    struct Case {
        BuiltinTypeCode type;
        Atom value;
        Atom expected;
    };
    const Atom text = name("text");
    // Int conversion cuts off the fraction, -3.9 giving -3, and wraps at 32 bits: 4294967301 is
    // 4294967296 + 5 and gives 5. Undefined turns into null for Object, String and Array, with
    // String having a null atom of its own, but into NaN for Number. Void turns null into
    // undefined.
    const Case cases[] = {
        {kBuiltinTypeInt, name("abc"), intToAtom(0)},
        {kBuiltinTypeInt, number(-3.9), intToAtom(-3)},
        {kBuiltinTypeInt, number(4294967301.0), intToAtom(5)},
        {kBuiltinTypeUint, intToAtom(-1), uintToAtom(4294967295u)},
        {kBuiltinTypeNumber, intToAtom(7), intToAtom(7)},
        {kBuiltinTypeNumber, kUndefinedAtom, number(std::nan(""))},
        {kBuiltinTypeBoolean, name(""), kFalseAtom},
        {kBuiltinTypeBoolean, intToAtom(2), kTrueAtom},
        {kBuiltinTypeObject, kUndefinedAtom, kNullObjectAtom},
        {kBuiltinTypeObject, text, text},
        {kBuiltinTypeString, kUndefinedAtom, kNullStringAtom},
        {kBuiltinTypeString, kNullObjectAtom, kNullStringAtom},
        {kBuiltinTypeVoid, kNullObjectAtom, kUndefinedAtom},
        {kBuiltinTypeVoid, kUndefinedAtom, kUndefinedAtom},
        {kBuiltinTypeArray, kUndefinedAtom, kNullObjectAtom},
        {kBuiltinTypeNamespace, namespaceToAtom(publicNs()), namespaceToAtom(publicNs())},
        {kBuiltinTypeString, text, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + textOfAtom(c.value));
        const Atom result = toplevel->coerce(c.value, builtin(c.type));
        // NaN is the one double expected in the table. It is unequal to itself and its atom need
        // not be the same one, so the test looks at the value.
        if (isDoubleAtom(c.expected)) {
            ASSERT_TRUE(isDoubleAtom(result));
            EXPECT_TRUE(std::isnan(atomDouble(result)));
        } else {
            EXPECT_EQ(result, c.expected);
        }
    }
    // Compared as text, because the string is made during the coercion and there is no atom to
    // compare it with beforehand.
    EXPECT_EQ(textOfAtom(toplevel->coerce(intToAtom(12), builtin(kBuiltinTypeString))), "12");
    EXPECT_EQ(toplevel->coerce(object->toAtom(), builtin(kBuiltinTypeObject)), object->toAtom());
}

TEST_F(RuntimeOperationsTest, CoercionToClassTypesKeepsInstancesOfSubtypes) {
    Traits* derived = resolved(ops->classTraits.get(O::test_ops_Derived::classIndex)->instanceTraits());
    ScriptObject* instance = keep(makeObject(linkedVTableOf(derived)));
    // Coercion to a class type is a check and not a conversion: the very same atom comes back,
    // also for an instance of a subtype. Only undefined changes, into null.
    EXPECT_EQ(toplevel->coerce(instance->toAtom(), boundType), instance->toAtom());
    EXPECT_EQ(toplevel->coerce(bound->toAtom(), boundType), bound->toAtom());
    EXPECT_EQ(toplevel->coerce(kUndefinedAtom, boundType), kNullObjectAtom);
    // These three must simply return. The calls give no result to compare, so a raised error would
    // be the failure.
    aotCoerceObject(env, instance->toAtom(), boundType);
    aotCoerceObject(env, kNullObjectAtom, boundType);
    aotCoerceObject(env, kUndefinedAtom, boundType);

    struct Case {
        const char* what;
        Atom value;
        Traits* type;
        const char* text;
    };
    const Case cases[] = {
        {"an unrelated object", newObject(objectType)->toAtom(), boundType, "Bound"},
        {"a base instance", bound->toAtom(), derived, "Derived"},
        {"an integer", intToAtom(5), boundType, "cannot convert 5 to"},
        {"a string", name("word"), boundType, "Bound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both routes, the toplevel's and the one for compiled code, must refuse with the same
        // error and text.
        for (const Raised& error : {raised([&] { toplevel->coerce(c.value, c.type); }),
                                    raised([&] { aotCoerceObject(env, c.value, c.type); })}) {
            EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
            EXPECT_EQ(error.errorId, 1034);
            EXPECT_TRUE(mentions(error, "Type Coercion failed: cannot convert")) << error.message;
            EXPECT_TRUE(mentions(error, c.text)) << error.message;
        }
    }
    const Raised direct = raised([&] { throwCoerceError(env, intToAtom(5), boundType); });
    EXPECT_EQ(direct.errorId, 1034);
    EXPECT_TRUE(mentions(direct, "Bound")) << direct.message;
}

TEST_F(RuntimeOperationsTest, OnlyNamespacesPassTheNamespaceCoercion) {
    // The call has no result to check; returning without an error is what counts. Null and
    // undefined pass just as they do for class types.
    for (Atom passes : {kNullObjectAtom, kNullNamespaceAtom, kUndefinedAtom, namespaceToAtom(publicNs())})
        aotCoerceNamespace(env, passes);
    // The string "ns" fails as well: it is not turned into a namespace.
    for (Atom fails : {name("ns"), intToAtom(1), kTrueAtom, bound->toAtom()}) {
        const Raised error = raised([&] { aotCoerceNamespace(env, fails); });
        EXPECT_EQ(error.errorId, 1034);
        EXPECT_TRUE(mentions(error, "Namespace")) << error.message;
    }
}

// ----------------------------------------------------------------- domain memory

class DomainMemoryOperationsTest : public RuntimeOperationsTest {
protected:
    // Base and size are asked for on each use and not kept, since setDomainMemory() replaces both.
    uint8_t* memory() { return domainEnv->domainMemoryBase(); }
    uint32_t size() { return domainEnv->domainMemorySize(); }
    // Goes through a double so that addresses beyond the range of int32, such as 0xFFFFFFFF, can
    // be passed as they are.
    Atom at(int64_t address) { return number(double(address)); }
    std::vector<uint8_t> bytesAt(uint32_t address, uint32_t count) {
        return std::vector<uint8_t>(memory() + address, memory() + address + count);
    }
    void expectRangeError(const std::function<void()>& body) {
        const Raised error = raised(body);
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
        EXPECT_EQ(error.errorId, 1506);
        EXPECT_TRUE(mentions(error, "The specified range is invalid.")) << error.message;
    }
};

TEST_F(DomainMemoryOperationsTest, StoresAreLittleEndianAndUnaligned) {
    ASSERT_EQ(size(), DomainEnv::kDefaultDomainMemorySize);
    // The address is odd on purpose, as are most below, so an access that required alignment would
    // fail. 0x1234 is stored with its low byte 0x34 first.
    memStore16(env, intToAtom(0x1234), intToAtom(1));
    EXPECT_EQ(bytesAt(1, 2), (std::vector<uint8_t>{0x34, 0x12}));
    memStore32(env, intToAtom(int32_t(0x89ABCDEF)), intToAtom(5));
    EXPECT_EQ(bytesAt(5, 4), (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89}));
    // 0x1FF is cut to 0xFF; the 1 above it must not spill into address 10.
    memStore8(env, intToAtom(0x1FF), intToAtom(9));
    EXPECT_EQ(bytesAt(9, 2), (std::vector<uint8_t>{0xFF, 0x00})) << "only the low byte";
    // 65537 is 0x10001, so its low 16 bits are 0x0001. The third byte read back shows that bit 16
    // was dropped.
    memStore16(env, number(65537.0), intToAtom(20));
    EXPECT_EQ(bytesAt(20, 3), (std::vector<uint8_t>{0x01, 0x00, 0x00}));
    // 1.0 is 0x3FF0000000000000 as a double, and below -2.0 is 0xC0000000 as a float; the lowest
    // byte comes first in both.
    memStoreFloat64(env, number(1.0), intToAtom(33));
    EXPECT_EQ(bytesAt(33, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    memStoreFloat32(env, number(-2.0), intToAtom(51));
    EXPECT_EQ(bytesAt(51, 4), (std::vector<uint8_t>{0, 0, 0, 0xC0}));
    memStoreFloat32(env, number(1e300), intToAtom(60));
    EXPECT_EQ(bytesAt(60, 4), (std::vector<uint8_t>{0, 0, 0x80, 0x7F})) << "beyond the float range: infinity";
    memStoreFloat32(env, number(-1e300), intToAtom(64));
    EXPECT_EQ(bytesAt(64, 4), (std::vector<uint8_t>{0, 0, 0x80, 0xFF}));
}

TEST_F(DomainMemoryOperationsTest, LoadsGiveTheWidthsValues) {
    // One pattern serves all the reads. From its first byte come 0x80 as a byte and 0xFFFFFF80,
    // which is -128, as 32 bits; from its second come 0xFFFF and 0xFFFFFFFF. The last four bytes
    // are 0x3FC00000, the float 1.5.
    const uint8_t bytes[] = {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F};
    std::memcpy(memory() + 100, bytes, sizeof bytes);
    EXPECT_EQ(memLoad8(env, intToAtom(100)), intToAtom(128)) << "unsigned byte";
    EXPECT_EQ(memLoad16(env, intToAtom(101)), intToAtom(65535)) << "unsigned 16 bits";
    EXPECT_EQ(memLoad32(env, intToAtom(101)), intToAtom(-1)) << "signed 32 bits";
    EXPECT_EQ(memLoad32(env, intToAtom(100)), intToAtom(int32_t(0xFFFFFF80)));
    EXPECT_EQ(core->toNumber(memLoadFloat32(env, intToAtom(105))), 1.5);

    memStoreFloat64(env, number(0.1), intToAtom(201));
    const Atom loaded = memLoadFloat64(env, intToAtom(201));
    ASSERT_TRUE(isDoubleAtom(loaded));
    EXPECT_EQ(atomDouble(loaded), 0.1);
    memStoreFloat32(env, number(0.1), intToAtom(301));
    // 0.1 has no exact float, so the value that comes back is the float nearest to it and not the
    // double 0.1.
    EXPECT_EQ(core->toNumber(memLoadFloat32(env, intToAtom(301))), double(0.1f)) << "narrowed, then widened";
    memStoreFloat64(env, number(3.0), intToAtom(401));
    // A whole number that fits becomes an integer atom, although it was stored and loaded as a
    // double.
    EXPECT_EQ(memLoadFloat64(env, intToAtom(401)), intToAtom(3)) << "boxed as numbers are";
}

TEST_F(DomainMemoryOperationsTest, EveryByteOfAnAccessMustBeInside) {
    struct Case {
        const char* what;
        uint32_t width;
        std::function<void(Atom)> access;
    };
    // The stores write values whose bytes are not all zero, so that a refused store which wrote
    // anyway would leave a trace in the cleared memory.
    const Case cases[] = {
        {"li8", 1, [&](Atom a) { memLoad8(env, a); }},
        {"li16", 2, [&](Atom a) { memLoad16(env, a); }},
        {"li32", 4, [&](Atom a) { memLoad32(env, a); }},
        {"lf32", 4, [&](Atom a) { memLoadFloat32(env, a); }},
        {"lf64", 8, [&](Atom a) { memLoadFloat64(env, a); }},
        {"si8", 1, [&](Atom a) { memStore8(env, intToAtom(-1), a); }},
        {"si16", 2, [&](Atom a) { memStore16(env, intToAtom(-1), a); }},
        {"si32", 4, [&](Atom a) { memStore32(env, intToAtom(-1), a); }},
        {"sf32", 4, [&](Atom a) { memStoreFloat32(env, number(-1), a); }},
        {"sf64", 8, [&](Atom a) { memStoreFloat64(env, number(-1), a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(memory(), 0, size());
        // The last address at which the whole access still fits; it must be accepted.
        c.access(at(size() - c.width));
        // The first address is one too far, by a single byte. The negative and the very large ones
        // catch sums that wrap: 0xFFFFFFFF + 1 is 0 in 32 bits and would pass a check that adds
        // the width to the address before comparing.
        for (int64_t outside : {int64_t(size() - c.width + 1), int64_t(size()), int64_t(-1),
                                int64_t(-int64_t(c.width)), int64_t(0x7FFFFFFF), int64_t(0xFFFFFFFF)})
            expectRangeError([&] { c.access(at(outside)); });
        // The names of the stores begin with s. The range checked ends where the accepted store
        // began, so that store's own bytes do not disturb the comparison.
        if (c.what[0] == 's') {
            const std::vector<uint8_t> untouched(size() - c.width, 0);
            EXPECT_EQ(bytesAt(0, size() - c.width), untouched) << "a refused store writes nothing";
        }
    }
}

TEST_F(DomainMemoryOperationsTest, ALargerMemoryIsReachedThroughout) {
    std::vector<uint8_t> storage(4096, 0);
    // The domain works directly on this vector, with no copy in between, which is why the checks
    // can read the vector. It must be detached again before the vector goes away.
    domainEnv->setDomainMemory(storage.data(), storage.size());
    // Four bytes from 4092 end exactly at 4095, the last one. The load from 4093 would need
    // address 4096 and is refused.
    memStore32(env, intToAtom(0x01020304), intToAtom(4092));
    EXPECT_EQ(storage[4092], 0x04);
    EXPECT_EQ(storage[4095], 0x01);
    expectRangeError([&] { memLoad32(env, intToAtom(4093)); });
    // Null and 0 bring back the default memory, not an empty one.
    domainEnv->setDomainMemory(nullptr, 0);
    EXPECT_EQ(size(), DomainEnv::kDefaultDomainMemorySize);
}

TEST_F(DomainMemoryOperationsTest, OperandsAreConvertedValueFirstAndBeforeTheMemoryIsRead) {
    Traits* convertingType = newType("Converting", objectType, kSealed, {}, sizeof(ConvertingObject));
    std::vector<std::string> order;
    // Declared before the objects whose action installs it, and detached at the end, so the domain
    // never points to freed bytes.
    std::vector<uint8_t> storage(2048, 0);
    auto converting = [&](std::function<void()> action, Atom primitive) {
        VTable* vtable = vtableOf(convertingType);
        // The same reckoning as in maker(): the type was made with sizeof(ConvertingObject), and
        // the difference is the extra room it needs.
        return keep(new (gc, convertingType->totalSize() - sizeof(ConvertingObject))
                        ConvertingObject(vtable, std::move(action), primitive));
    };
    ScriptObject* value = converting([&] { order.push_back("value"); }, intToAtom(0x55));
    // The address's conversion moves the domain onto a larger memory.
    ScriptObject* address = converting(
        [&] {
            order.push_back("address");
            domainEnv->setDomainMemory(storage.data(), storage.size());
        },
        intToAtom(1500));
    // Converting an operand can run code, and here that code swaps the memory. Base and size must
    // therefore be read after both conversions; read earlier, they would describe the memory that
    // has just been replaced.
    memStore8(env, value->toAtom(), address->toAtom());
    EXPECT_EQ(order, (std::vector<std::string>{"value", "address"}));
    EXPECT_EQ(storage[1500], 0x55) << "the store used the memory the conversion installed";
    EXPECT_EQ(memLoad8(env, name("1500")), intToAtom(0x55)) << "a string address converts";
    domainEnv->setDomainMemory(nullptr, 0);
}

TEST_F(DomainMemoryOperationsTest, SignExtensionsTable) {
    struct Case {
        Atom value;
        int32_t sxi1;
        int32_t sxi8;
        int32_t sxi16;
    };
    // Each operation looks at its low bits alone and copies the top one of them upwards. 0x80 is
    // -128 in 8 bits but 128 in 16, where its top bit is clear. 0x18000 keeps 0x8000 in 16 bits,
    // hence -32768, and has nothing but zeros in its low 8. The last two rows show that doubles
    // and strings are converted to an integer first.
    const Case cases[] = {
        {intToAtom(0), 0, 0, 0},
        {intToAtom(1), -1, 1, 1},
        {intToAtom(0x7F), -1, 127, 127},
        {intToAtom(0x80), 0, -128, 128},
        {intToAtom(0xFFFF), -1, -1, -1},
        {intToAtom(0x18000), 0, 0, -32768},
        {number(4294967295.0), -1, -1, -1},
        {name("255"), -1, -1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(textOfAtom(c.value));
        EXPECT_EQ(signExtend1(core, c.value), intToAtom(c.sxi1));
        EXPECT_EQ(signExtend8(core, c.value), intToAtom(c.sxi8));
        EXPECT_EQ(signExtend16(core, c.value), intToAtom(c.sxi16));
    }
}

}  // namespace
}  // namespace Quenvar
