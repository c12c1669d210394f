// Method environments: the declaring-type check of the constructor, the argument-count
// error, rest and arguments arrays, the activation and method-closure tables sharing
// one word, object creation, scripts that initialize on lookup, indexed access,
// enumeration and the errors of the runtime operations.

#include <gtest/gtest.h>

#include <set>

#include "tests/vm/CapturingStream.h"
#include "tests/vm/InvocationTestSupport.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScopeTypeChain.h"

namespace Quenvar {
namespace {

namespace C = abcblock::Calls;
namespace Target = C::test_calls_Target;

class MethodEnvTest : public InvocationTest {
protected:
    void SetUp() override {
        InvocationTest::SetUp();
        loadBlocks();
        objectPrototype = newObject(objectType);
        registerClass(Toplevel::kObjectClass, objectType, objectPrototype);
        arrayType = newType("Array", objectType, kDynamicType, {}, sizeof(ArrayObject));
        registerClass(Toplevel::kArrayClass, arrayType, nullptr);
    }

    // A class object of `instanceType` under builtin class id `classId`.
    void registerClass(int classId, Traits* instanceType, ScriptObject* prototype) {
        Traits* classType = newType("Class$", nullptr, kSealed, {}, sizeof(ClassClosure), Traits::kClassRole);
        classType->setInstanceTraits(instanceType);
        VTable* classVTable = vtableOf(classType);
        classVTable->setIvtable(vtableOf(instanceType));
        auto* classObject = keep(new (gc, 0) ClassClosure(classVTable));
        if (prototype) classObject->setPrototypePtr(prototype);
        toplevel->setBuiltinClass(classId, classObject);
    }

    MethodEnv* plainEnv() { return envOf(callsMethod(Target::instance::method::plain)); }
    std::vector<Atom> elementsOf(ArrayObject* array) {
        std::vector<Atom> elements;
        for (uint32_t i = 0; i < array->getLength(); ++i) elements.push_back(array->getUintProperty(i));
        return elements;
    }
    // The names a for-in loop over `object` visits.
    std::set<std::string> enumeratedNames(MethodEnv* env, Atom object) {
        std::set<std::string> names;
        int32_t index = 0;
        Atom slot = object;
        while (env->hasnext2(slot, index)) names.insert(textOfAtom(env->nextname(slot, index)));
        return names;
    }

    ScriptObject* objectPrototype = nullptr;
    Traits* arrayType = nullptr;
    std::string console;
};

// ----------------------------------------------------------------- construction

TEST_F(MethodEnvTest, AMethodUnderAnotherTypesScopeIsRefused) {
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    MethodInfo* plain = callsMethod(Target::instance::method::plain);
    plain->resolveSignature(toplevel);
    VTable* other = vtableOf(callsInstanceType(C::test_calls_Other::classIndex));
    ScopeChain* scope = keep(ScopeChain::create(gc, other, nullptr, nullptr, nullptr, nullptr));
    const Raised error = raised([&] { new (gc) MethodEnv(plain, scope); });
    core->setConsoleStream(nullptr);
    EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
    EXPECT_EQ(error.errorId, 1107);
    EXPECT_EQ(console.rfind("ERROR ", 0), 0u) << console;
    EXPECT_NE(console.find("plain"), std::string::npos) << console;
    EXPECT_NE(console.find("Other"), std::string::npos) << console;
    EXPECT_EQ(console.back(), '\n');
}

TEST_F(MethodEnvTest, ArgumentCountErrorGivesTheRequiredCount) {
    MethodEnv* env = plainEnv();
    const Raised error = raised([&] { env->argcError(7); });
    EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(error.errorId, 1063);
    EXPECT_NE(error.message.find("Expected 2, got 7."), std::string::npos) << error.message;
}

// ----------------------------------------------------------------- rest and arguments

TEST_F(MethodEnvTest, RestHoldsTheArgumentsPastTheDeclaredOnes) {
    MethodEnv* env = plainEnv();  // three declared parameters
    std::vector<Atom> argv = {kNullObjectAtom, intToAtom(1), intToAtom(2),
                              intToAtom(3),    intToAtom(4), text("5")};
    EXPECT_EQ(elementsOf(env->createRest(argv.data(), 5)), (std::vector<Atom>{intToAtom(4), text("5")}));
    EXPECT_TRUE(elementsOf(env->createRest(argv.data(), 2)).empty());
}

TEST_F(MethodEnvTest, ArgumentsHoldEveryArgumentAndAHiddenCallee) {
    MethodInfo* plain = callsMethod(Target::instance::method::plain);
    plain->resolveSignature(toplevel);
    VTable* vtable = vtableOf(plain->declaringTraits());
    ScopeChain* scope = keep(ScopeChain::create(gc, vtable, nullptr, nullptr, nullptr, nullptr));
    auto* env = keep(new (gc) FunctionEnv(plain, scope));
    TestFunction* closure = newFunction(kUndefinedAtom);
    env->closure = closure;
    std::vector<Atom> argv = {kNullObjectAtom, intToAtom(1), text("two")};
    ArrayObject* arguments = env->createArguments(argv.data(), 2);
    EXPECT_EQ(elementsOf(arguments), (std::vector<Atom>{intToAtom(1), text("two")}));
    const Atom callee = stringToAtom(core->calleeString);
    EXPECT_EQ(arguments->getAtomProperty(callee), closure->toAtom());
    EXPECT_FALSE(arguments->getAtomPropertyIsEnumerable(callee));
    EXPECT_EQ(enumeratedNames(env, arguments->toAtom()), (std::set<std::string>{"0", "1"}));
}

// ----------------------------------------------------------------- activation and closures

TEST_F(MethodEnvTest, ActivationAndClosureTablesAreMadeOnceAndKeptTogether) {
    MethodInfo* plain = callsMethod(Target::instance::method::plain);
    MethodEnv* env = plainEnv();
    EXPECT_EQ(env->getActivationVTable(), nullptr) << "the method needs no activation";
    HeapAtomHashtable* closures = env->getMethodClosureTable();
    ASSERT_NE(closures, nullptr);
    EXPECT_EQ(env->getMethodClosureTable(), closures);

    Traits* activation = newType("activation", nullptr, kSealed, {{nullptr, kSlotAtom}}, sizeof(ScriptObject),
                                 Traits::kActivationRole);
    Traits* const chainTypes[] = {plain->declaringTraits(), nullptr};
    activation->setDeclaringScope(keep(ScopeTypeChain::createExplicit(gc, activation, chainTypes)));
    plain->setActivationTraits(activation);
    plain->setFlag(MethodInfo::kNeedActivation);
    VTable* table = env->getActivationVTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->traits(), activation);
    EXPECT_EQ(env->getActivationVTable(), table);
    EXPECT_EQ(env->getMethodClosureTable(), closures) << "the closure table survives the activation table";
    gc->collect();
    EXPECT_EQ(env->getActivationVTable(), table);
    EXPECT_EQ(env->getMethodClosureTable(), closures);

    ScriptObject* object = env->newActivation();
    EXPECT_EQ(object->vtable(), table);
    EXPECT_EQ(object->getDelegate(), nullptr);
    plain->clearFlag(MethodInfo::kNeedActivation);
}

TEST_F(MethodEnvTest, NewFunctionClosesOverTheCallersScopes) {
    Traits* function = newType("Function", objectType, kDynamicType, {}, sizeof(FunctionObject));
    ScriptObject* functionPrototype = newObject(objectType);
    registerClass(2, function, functionPrototype);
    MethodEnv* outer = envOf(callsMethod(Target::instance::method::outer));
    Traits* target = outer->method()->declaringTraits();
    MethodInfo* inner = callsMethod(Target::closure::outer_inner);
    Traits* const capturedTypes[] = {target, target, nullptr};
    // A function's scope types belong to the Function type, whose objects it makes.
    inner->makeIntoPrototypeFunction(toplevel,
                                     keep(ScopeTypeChain::createExplicit(gc, function, capturedTypes)));

    const Atom receiver = instanceOf(target)->toAtom();
    Atom scopes[] = {receiver};
    FunctionObject* closure = keep(outer->newfunction(inner, scopes));
    EXPECT_EQ(closure->getDelegate(), functionPrototype);
    auto* env = static_cast<FunctionEnv*>(closure->getCallMethodEnv());
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->method(), inner);
    EXPECT_EQ(env->closure, closure);
    EXPECT_EQ(env->scope()->getScope(0), receiver) << "the caller's scope value is captured";
    ScriptObject* prototype = closure->prototypeObject();
    ASSERT_NE(prototype, nullptr);
    const Atom constructor = stringToAtom(core->constructorString);
    EXPECT_EQ(prototype->getAtomProperty(constructor), closure->toAtom());
    EXPECT_FALSE(prototype->getAtomPropertyIsEnumerable(constructor));

    Atom argv[] = {kNullObjectAtom, intToAtom(1)};
    EXPECT_EQ(closure->call(1, argv), kUndefinedAtom) << "the body runs";
    std::vector<Atom> args = {kNullObjectAtom, intToAtom(5)};
    ArrayObject* arguments = env->createArguments(args.data(), 1);
    EXPECT_EQ(arguments->getAtomProperty(stringToAtom(core->calleeString)), closure->toAtom());
}

TEST_F(MethodEnvTest, AnEmptyScopeChainHasNoLexicalScopes) {
    EXPECT_EQ(plainEnv()->getLexicalScopes(), nullptr);
}

// ----------------------------------------------------------------- objects and scripts

TEST_F(MethodEnvTest, NewObjectTakesNameValuePairsFromTheStack) {
    MethodEnv* env = plainEnv();
    std::vector<Atom> stack = {text("a"), intToAtom(1), text("b"), intToAtom(2)};
    ScriptObject* object = env->newobject(&stack.back(), 2);
    EXPECT_EQ(object->getAtomProperty(text("a")), intToAtom(1));
    EXPECT_EQ(object->getAtomProperty(text("b")), intToAtom(2));
    EXPECT_EQ(object->getDelegate(), objectPrototype);

    stack = {intToAtom(3), intToAtom(1)};
    const Raised error = raised([&] { env->newobject(&stack.back(), 1); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1009);
}

TEST_F(MethodEnvTest, AScriptWhoseInitializerThrowsRunsAgainOnTheNextLookup) {
    Traits* scriptType = resolved(calls->scriptTraits.get(0));
    MethodInfo* init = scriptType->init();
    init->resolveSignature(toplevel);
    ScopeChain* scope =
        keep(ScopeChain::create(gc, linkedVTableOf(scriptType), nullptr, nullptr, nullptr, nullptr));
    auto* script = keep(new (gc) ScriptEnv(init, scope));
    // An initializer that throws on every run.
    init->atomEntry = [](MethodEnv* env, int32_t, Atom*) -> Atom { env->toplevel()->throwTypeError(1009); };
    EXPECT_EQ(raised([&] { script->initializedGlobal(); }).errorId, 1009);
    EXPECT_EQ(script->global, nullptr);
    EXPECT_EQ(raised([&] { script->initializedGlobal(); }).errorId, 1009) << "the initializer ran again";
    EXPECT_EQ(script->global, nullptr);

    init->atomEntry = &ExecutionManager::returnUndefinedStub;
    ScriptObject* global = script->initializedGlobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->traits(), scriptType);
    EXPECT_EQ(global->getDelegate(), objectPrototype);
    EXPECT_EQ(script->initializedGlobal(), global) << "a script runs once";
}

// ----------------------------------------------------------------- properties

TEST_F(MethodEnvTest, IntegerIndexesReachNamedOrIndexedProperties) {
    MethodEnv* env = plainEnv();
    ScriptObject* object = newObject(newType("Bag", objectType, kDynamicType));
    object->setAtomProperty(text("-1"), intToAtom(11));
    object->setAtomProperty(text("3"), intToAtom(33));
    EXPECT_EQ(env->getpropertyInt(object->toAtom(), -1), intToAtom(11));
    EXPECT_EQ(env->getpropertyInt(object->toAtom(), 3), intToAtom(33));
    EXPECT_EQ(env->getpropertyUint(object->toAtom(), 3), intToAtom(33));
    env->setpropertyInt(object->toAtom(), -2, intToAtom(22));
    EXPECT_EQ(object->getAtomProperty(text("-2")), intToAtom(22));
    env->setpropertyUint(object->toAtom(), 4, intToAtom(44));
    EXPECT_EQ(object->getAtomProperty(text("4")), intToAtom(44));

    const Raised primitive = raised([&] { env->setpropertyInt(intToAtom(5), 1, kTrueAtom); });
    EXPECT_EQ(primitive.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(primitive.errorId, 1056);
    EXPECT_EQ(raised([&] { env->getpropertyInt(kNullObjectAtom, 0); }).errorId, 1009);
}

TEST_F(MethodEnvTest, EnumerationVisitsOwnNamesThenThePrototypes) {
    MethodEnv* env = plainEnv();
    Traits* bag = newType("Bag", objectType, kDynamicType);
    ScriptObject* prototype = newObject(bag);
    prototype->setAtomProperty(text("inherited"), intToAtom(1));
    ScriptObject* object = newObject(bag, prototype);
    object->setAtomProperty(text("own"), intToAtom(2));
    EXPECT_EQ(enumeratedNames(env, object->toAtom()), (std::set<std::string>{"own", "inherited"}));

    Atom slot = object->toAtom();
    int32_t index = 0;
    while (env->hasnext2(slot, index)) {
    }
    EXPECT_EQ(slot, kNullObjectAtom) << "the object slot is cleared at the end";
    EXPECT_EQ(index, 0);

    slot = object->toAtom();
    index = -1;
    EXPECT_FALSE(env->hasnext2(slot, index));
    EXPECT_EQ(slot, object->toAtom()) << "a negative index changes nothing";
    EXPECT_EQ(index, -1);
    slot = kUndefinedAtom;
    index = 4;
    EXPECT_FALSE(env->hasnext2(slot, index));
    EXPECT_EQ(index, 0);

    EXPECT_EQ(env->nextname(object->toAtom(), 0), kNullStringAtom);
    EXPECT_EQ(env->nextvalue(object->toAtom(), 0), kUndefinedAtom);
    EXPECT_EQ(env->nextnameindex(kNullObjectAtom, 1), 0);
    EXPECT_EQ(env->nextnameindex(object->toAtom(), -1), 0);
}

TEST_F(MethodEnvTest, RuntimeOperationsRaiseTheirErrors) {
    MethodEnv* env = plainEnv();
    ScriptObject* object = newObject(newType("Bag", objectType, kDynamicType));
    Multiname name(publicNs(), interned("p"));
    struct Case {
        const char* what;
        std::function<void()> body;
        int classId;
        int32_t errorId;
    };
    const Case cases[] = {
        {"undefined", [&] { env->throwNullOrUndefinedError(kUndefinedAtom); }, Toplevel::kTypeErrorClass,
         1010},
        {"null", [&] { env->throwNullOrUndefinedError(kNullObjectAtom); }, Toplevel::kTypeErrorClass, 1009},
        {"nextname of null", [&] { env->nextname(kNullObjectAtom, 1); }, Toplevel::kTypeErrorClass, 1009},
        {"nextvalue of undefined", [&] { env->nextvalue(kUndefinedAtom, 1); }, Toplevel::kTypeErrorClass,
         1010},
        {"namespace from an int", [&] { env->internRtns(intToAtom(1)); }, Toplevel::kTypeErrorClass, 1080},
        {"delete on an int", [&] { env->delproperty(intToAtom(1), &name); }, Toplevel::kReferenceErrorClass,
         1120},
        {"filter on an object", [&] { env->checkfilter(object->toAtom()); }, Toplevel::kTypeErrorClass, 1123},
        {"descendants of an int", [&] { env->getdescendants(intToAtom(1), &name); },
         Toplevel::kTypeErrorClass, 1016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
    }
    EXPECT_EQ(env->internRtns(namespaceToAtom(publicNs())), publicNs());
    object->setAtomProperty(text("p"), intToAtom(1));
    EXPECT_EQ(env->delproperty(object->toAtom(), &name), kTrueAtom);
    EXPECT_FALSE(object->hasAtomProperty(text("p")));
}

// ----------------------------------------------------------------- scope lookup

TEST_F(MethodEnvTest, FindPropertySearchesWithScopesThenTheGlobalObject) {
    MethodEnv* env = plainEnv();
    Traits* bag = newType("Bag", objectType, kDynamicType);
    ScriptObject* global = newObject(bag);
    global->setAtomProperty(text("g"), intToAtom(1));
    ScriptObject* prototype = newObject(bag);
    prototype->setAtomProperty(text("w"), intToAtom(2));
    ScriptObject* with = newObject(bag, prototype);
    ScopeChain* outer = keep(ScopeChain::create(gc, env->vtable(), nullptr, nullptr, nullptr, nullptr));
    std::vector<Atom> scopes = {global->toAtom(), with->toAtom()};
    auto find = [&](const char* text, bool strict, bool attribute = false) {
        Multiname name(publicNs(), interned(text), attribute);
        return env->findproperty(outer, scopes.data(), 2, &name, strict, &scopes[1]);
    };
    EXPECT_EQ(find("w", true), with->toAtom()) << "a with-scope finds names of its prototype chain";
    EXPECT_EQ(find("g", true), global->toAtom());
    EXPECT_EQ(find("none", false), global->toAtom()) << "a lookup that finds nothing answers the global";
    EXPECT_EQ(find("none", false, true), kUndefinedAtom) << "attribute names never reach the global";
    const Raised error = raised([&] { find("none", true); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(error.errorId, 1065);
    EXPECT_EQ(raised([&] { find("none", true, true); }).errorId, 1065);
}

TEST_F(MethodEnvTest, SuperAccessWithoutABaseBindingFails) {
    MethodEnv* env = plainEnv();
    ScriptObject* object = instanceOf(env->method()->declaringTraits());
    Multiname name(publicNs(), interned("missing"));
    EXPECT_EQ(raised([&] { env->getsuper(object->toAtom(), &name); }).errorId, 1069);
    EXPECT_EQ(raised([&] { env->setsuper(object->toAtom(), &name, kTrueAtom); }).errorId, 1056);
    Atom argv[] = {object->toAtom()};
    EXPECT_EQ(raised([&] { env->callsuper(&name, 0, argv); }).errorId, 1070);
    EXPECT_EQ(raised([&] { env->getsuper(kNullObjectAtom, &name); }).errorId, 1009);
}

// ----------------------------------------------------------------- debugger hooks

TEST_F(MethodEnvTest, LeavingAMethodMakesTheCallerReportItsLineAgain) {
    MethodEnv* env = plainEnv();
    CallStackNode caller(core, interned("[caller]"));
    // With a debugger the line hook takes the line again at once; without one the
    // entry keeps the mark.
    for (const bool attached : {true, false}) {
        VMDebugger* debugger = core->debugger;
        if (!attached) core->debugger = nullptr;
        caller.setLineNumber(12);
        {
            CallStackNode callee(env, nullptr, nullptr, nullptr);
            env->debugEnter(nullptr, &callee, nullptr);
            EXPECT_EQ(core->callStack, &callee);
            env->debugExit(&callee);
            EXPECT_EQ(core->callStack, &caller);
        }
        EXPECT_EQ(caller.lineNumber(), attached ? 12 : -1);
        core->debugger = debugger;
    }
    EXPECT_EQ(env->invocationCount(), 0u) << "counts are kept only where the block keeps them";
}

}  // namespace
}  // namespace Quenvar
