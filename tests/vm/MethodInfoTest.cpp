// Method descriptions: signatures built from the block, prototype functions, binding,
// printable names, the signature cache, debugger records and frame boxing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory/GCWeakRef.h"
#include "tests/vm/CapturingStream.h"
#include "tests/vm/PoolTestSupport.h"
#include "vm/abc/NativeMethodEntry.h"
#include "vm/core/QCache.h"
#include "vm/core/Sampler.h"
#include "vm/core/StringBuffer.h"
#include "vm/methods/MethodDebugInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/ScopeTypeChain.h"

namespace Quenvar {
namespace {

using abcgen::AbcWriter;
using abcgen::DefaultValue;
using abcgen::MethodBody;
using abcgen::NamespaceKind;
namespace MethodFlag = abcgen::MethodFlag;

// Fixture for the method tests: a test describes methods in the writer, then asks for them by
// index, which loads the block and gives back the MethodInfo built from it. The qname indexes made
// in SetUp are what addMethod takes as types, with 0 standing for an untyped parameter or return
// value.
class MethodInfoTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        root = writer.namespaceEntry(NamespaceKind::Package, "");
        intName = writer.qname(root, "int");
        numberName = writer.qname(root, "Number");
        stringName = writer.qname(root, "String");
        voidName = writer.qname(root, "void");
    }
    // Adds a method description and returns its index in the block. The optionals are the defaults
    // of the trailing parameters, in parameter order. A null name leaves the signature's name
    // entry unset, which is not the same as passing a string: the naming test expects different
    // output for the two.
    uint32_t addMethod(std::vector<uint32_t> params, uint32_t returnType = 0, uint8_t flags = 0,
                       std::vector<DefaultValue> optionals = {}, const char* name = nullptr) {
        abcgen::MethodSignature signature;
        signature.paramTypes = std::move(params);
        signature.returnType = returnType;
        signature.flags = flags;
        signature.optionals = std::move(optionals);
        if (name) signature.name = writer.string(name);
        return writer.addMethod(signature);
    }
    // Takes the raw scope depths as the block stores them. The signature later reports the
    // difference, so initScope 1 with maxScope 5 gives a maxScope() of 4. The single code byte
    // gives abcCodeStart() something to point at.
    void addBody(uint32_t method, uint32_t maxStack, uint32_t localCount, uint32_t initScope,
                 uint32_t maxScope) {
        MethodBody body;
        body.method = method;
        body.maxStack = maxStack;
        body.localCount = localCount;
        body.initScopeDepth = initScope;
        body.maxScopeDepth = maxScope;
        body.code = {0x47};
        writer.addBody(body);
    }
    // Loads the block on first use and then keeps returning the same pool. Methods and names must
    // therefore be added to the writer before the first call of loaded() or method(); a later
    // addition is seen only after pool has been set back to null.
    PoolObject* loaded() { return pool ? pool : (pool = load(writer)); }
    MethodInfo* method(uint32_t index) { return loaded()->methods.get(index); }
    // Builds a scope chain of one type; the array passed along ends in a null entry.
    ScopeTypeChain* scopeOf(Traits* type) {
        Traits* types[] = {type, nullptr};
        return keep(ScopeTypeChain::createExplicit(gc, type, types));
    }

    AbcWriter writer;
    uint32_t root = 0, intName = 0, numberName = 0, stringName = 0, voidName = 0;
    PoolObject* pool = nullptr;
};

// Runs one table over six kinds of method and compares what the signature reports with what was
// written into the block, including methods that have no body at all.
TEST_F(MethodInfoTest, SignaturesTakeTypesDefaultsAndFrameSizesFromTheBlock) {
    struct Case {
        const char* what;
        uint32_t index;
        BuiltinTypeCode returnType;
        std::vector<BuiltinTypeCode> params;  // kBuiltinTypeNone: untyped
        uint32_t optionalCount;
        // restOffset counts eight bytes for the receiver and for each declared parameter: two
        // parameters give (2 + 1) * 8 = 24, none give 8. frameSize is the sum of maxStack,
        // localCount and maxScope.
        int32_t restOffset, maxStack, localCount, maxScope, frameSize;
        bool allUntyped, allowExtraArgs, isNative;
    };
    // The scope part is 5 - 1 = 4, so the frame is 3 + 4 + 4 = 11. One default for two parameters
    // leaves the int required and makes the String optional.
    const uint32_t typed = addMethod({intName, stringName}, numberName, 0, {writer.stringDefault("x")});
    addBody(typed, 3, 4, 1, 5);
    // No body is added for this method, so its stack, local, scope and frame sizes are expected to
    // be 0, while the rest offset still follows from the two parameters.
    const uint32_t rest = addMethod({0, 0}, 0, MethodFlag::NeedRest);
    const uint32_t none = addMethod({}, voidName);
    addBody(none, 1, 1, 0, 0);
    // Needing the arguments object, like needing or ignoring rest, makes the signature accept
    // extra arguments, although the int parameter keeps the method from counting as all untyped.
    const uint32_t arguments = addMethod({intName}, 0, MethodFlag::NeedArguments);
    const uint32_t ignoring = addMethod({0}, 0, MethodFlag::IgnoreRest);
    const uint32_t native = addMethod({numberName}, 0, MethodFlag::Native);
    const std::vector<Case> cases = {
        {"typed",
         typed,
         kBuiltinTypeNumber,
         {kBuiltinTypeInt, kBuiltinTypeString},
         1,
         24,
         3,
         4,
         4,
         11,
         false,
         false,
         false},
        {"rest",
         rest,
         kBuiltinTypeNone,
         {kBuiltinTypeNone, kBuiltinTypeNone},
         0,
         24,
         0,
         0,
         0,
         0,
         true,
         true,
         false},
        {"none", none, kBuiltinTypeVoid, {}, 0, 8, 1, 1, 0, 2, true, false, false},
        {"arguments", arguments, kBuiltinTypeNone, {kBuiltinTypeInt}, 0, 16, 0, 0, 0, 0, false, true, false},
        {"ignoring", ignoring, kBuiltinTypeNone, {kBuiltinTypeNone}, 0, 16, 0, 0, 0, 0, true, true, false},
        {"native", native, kBuiltinTypeNone, {kBuiltinTypeNumber}, 0, 16, 0, 0, 0, 0, false, false, true},
    };
    for (const Case& c : cases) {
        MethodInfo* info = method(c.index);
        // Resolving comes first and is handed the toplevel, so type names can be looked up and
        // errors raised; the signature is fetched afterwards.
        info->resolveSignature(toplevel);
        MethodSignature* signature = info->getMethodSignature();
        // Maps the table's "none" code to a null Traits pointer, which is how a signature
        // represents an untyped parameter or return value.
        auto typeOf = [&](BuiltinTypeCode kind) {
            return kind == kBuiltinTypeNone ? nullptr : builtinType(kind);
        };
        EXPECT_EQ(signature->returnTraits(), typeOf(c.returnType)) << c.what;
        ASSERT_EQ(signature->paramCount(), c.params.size()) << c.what;
        // Slot 0 is the receiver, so declared parameter i is found at i + 1. A method that is not
        // bound to a type has Object as its receiver.
        EXPECT_EQ(signature->paramTraits(0), objectType) << c.what;
        for (size_t i = 0; i < c.params.size(); ++i)
            EXPECT_EQ(signature->paramTraits(uint32_t(i + 1)), typeOf(c.params[i])) << c.what << " " << i;
        EXPECT_EQ(signature->optionalCount(), c.optionalCount) << c.what;
        EXPECT_EQ(signature->restOffset(), c.restOffset) << c.what;
        EXPECT_EQ(signature->maxStack(), c.maxStack) << c.what;
        EXPECT_EQ(signature->localCount(), c.localCount) << c.what;
        EXPECT_EQ(signature->maxScope(), c.maxScope) << c.what;
        EXPECT_EQ(signature->frameSize(), c.frameSize) << c.what;
        // The flag looks at the parameters only: a method without parameters has it even when its
        // return type is void, and a single int parameter is enough to lose it.
        EXPECT_EQ(info->hasFlag(MethodInfo::kAllParamsUntyped), c.allUntyped) << c.what;
        EXPECT_EQ(signature->allowExtraArgs(), c.allowExtraArgs) << c.what;
        EXPECT_EQ(signature->isNative(), c.isNative) << c.what;
        EXPECT_TRUE(info->isResolved()) << c.what;
    }
    MethodSignature* typedSignature = method(typed)->getMethodSignature();
    EXPECT_EQ(text(atomString(typedSignature->getDefaultValue(0))), "x");
    EXPECT_EQ(typedSignature->requiredParamCount(), 1u);
    // The code pointer must lead to the body's own bytes, so the byte written by addBody is read
    // back through it.
    EXPECT_NE(typedSignature->abcCodeStart(), nullptr);
    EXPECT_EQ(*typedSignature->abcCodeStart(), 0x47);
}

TEST_F(MethodInfoTest, OptionalDefaultsBelongToTheLastParameters) {
    const uint32_t index =
        addMethod({stringName, intName, numberName}, 0, 0, {writer.intDefault(5), writer.doubleDefault(2.5)});
    // The signature is requested without a call to resolveSignature, so it is built on demand
    // here. Default 0 belongs to the first optional parameter, not to the first parameter: with
    // three parameters and two defaults, 5 goes to the int and 2.5 to the Number, and the String
    // stays required.
    MethodSignature* signature = method(index)->getMethodSignature();
    EXPECT_EQ(signature->optionalCount(), 2u);
    EXPECT_EQ(signature->requiredParamCount(), 1u);
    EXPECT_EQ(signature->getDefaultValue(0), intToAtom(5));
    EXPECT_EQ(atomDouble(signature->getDefaultValue(1)), 2.5);
}

// A fractional default cannot serve an int parameter. The error must also leave the method
// unresolved, so a failed attempt is not mistaken for a finished one.
TEST_F(MethodInfoTest, ADefaultThatDoesNotSuitItsParameterIsRefused) {
    const uint32_t index = addMethod({intName}, 0, 0, {writer.doubleDefault(2.5)});
    const Raised error = raised([&] { method(index)->resolveSignature(toplevel); });
    EXPECT_EQ(error.errorId, 1102);
    EXPECT_FALSE(method(index)->isResolved());
}

TEST_F(MethodInfoTest, ResolvingRefusesNegativeFrameSizesAndVoidParameters) {
    const uint32_t shrinking = addMethod({});
    // The initial scope depth 3 exceeds the maximum 1, which would make the scope part of the
    // frame 1 - 3 = -2. Resolving has to raise an error instead of storing a negative size.
    addBody(shrinking, 1, 1, 3, 1);
    // Void is valid as a return type, as the table test shows, but not as a parameter type. Both
    // methods are added before the first lookup because that lookup loads the block.
    const uint32_t voidParam = addMethod({voidName});
    Raised error = raised([&] { method(shrinking)->resolveSignature(toplevel); });
    EXPECT_EQ(error.errorId, 1107);
    error = raised([&] { method(voidParam)->resolveSignature(toplevel); });
    EXPECT_EQ(error.errorId, 1022);
}

TEST_F(MethodInfoTest, ABuildWithoutAToplevelStopsOnAFault) {
    // The threadsafe style runs the statement in a freshly started copy of the test program rather
    // than in a plain fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No type of this name is defined, and getMethodSignature takes no toplevel through which an
    // error could be raised. The build therefore ends the process, where resolveSignature would be
    // the call to use for a catchable error.
    const uint32_t index = addMethod({writer.qname(root, "Missing")});
    EXPECT_DEATH(method(index)->getMethodSignature(), "");
}

TEST_F(MethodInfoTest, AMethodOfAnInterfaceHasNoBodyThatRuns) {
    const uint32_t index = addMethod({});
    Traits* iface = defineType(loaded(), versionZeroNamespace("pkg"), "IThing", Traits::kInterfaceRole);
    MethodInfo* info = method(index);
    // Binding precedes resolving, so the receiver in slot 0 becomes the interface and not Object.
    ASSERT_TRUE(info->makeMethodOf(iface));
    info->resolveSignature(toplevel);
    EXPECT_EQ(info->getMethodSignature()->paramTraits(0), iface);
    EXPECT_FALSE(info->hasFlag(MethodInfo::kHasRunnableBody));
}

TEST_F(MethodInfoTest, PrototypeFunctionsAcceptAnyArguments) {
    const uint32_t twoUntyped = addMethod({0, 0});
    const uint32_t noParams = addMethod({});
    const uint32_t typed = addMethod({intName});
    Traits* closureScope = defineType(loaded(), versionZeroNamespace("pkg"), "Outer");

    // With only untyped parameters, the conversion makes both of them optional with undefined as
    // default and lets surplus arguments through. A call with zero, one, two or more arguments
    // then fits the signature.
    MethodInfo* both = method(twoUntyped);
    both->makeIntoPrototypeFunction(toplevel, scopeOf(closureScope));
    MethodSignature* signature = both->getMethodSignature();
    EXPECT_EQ(signature->optionalCount(), 2u);
    EXPECT_EQ(signature->getDefaultValue(0), kUndefinedAtom);
    EXPECT_EQ(signature->getDefaultValue(1), kUndefinedAtom);
    EXPECT_TRUE(signature->allowExtraArgs());
    EXPECT_TRUE(
        both->hasFlag(MethodInfo::kHasOptional | MethodInfo::kIgnoreRest | MethodInfo::kUndefinedDefaults));
    // Resolved before the scope became the declarer: the receiver is Object.
    EXPECT_EQ(signature->paramTraits(0), objectType);
    EXPECT_EQ(both->declaringTraits(), closureScope);
    EXPECT_NE(both->declaringScope(), nullptr);

    // Without parameters there is nothing to default, so only the extra arguments are allowed and
    // the optional flag stays clear.
    MethodInfo* empty = method(noParams);
    empty->makeIntoPrototypeFunction(toplevel, scopeOf(closureScope));
    EXPECT_TRUE(empty->hasFlag(MethodInfo::kIgnoreRest));
    EXPECT_FALSE(empty->hasFlag(MethodInfo::kHasOptional));
    EXPECT_EQ(empty->getMethodSignature()->optionalCount(), 0u);

    // One typed parameter is enough to keep the method strict: the conversion succeeds, but it
    // adds neither defaults nor tolerance for extra arguments.
    MethodInfo* strict = method(typed);
    strict->makeIntoPrototypeFunction(toplevel, scopeOf(closureScope));
    EXPECT_FALSE(strict->hasFlag(MethodInfo::kIgnoreRest));
    EXPECT_EQ(strict->getMethodSignature()->optionalCount(), 0u);
    EXPECT_FALSE(strict->getMethodSignature()->allowExtraArgs());
}

TEST_F(MethodInfoTest, ABoundMethodCannotBecomeAPrototypeFunction) {
    const uint32_t index = addMethod({});
    Traits* owner = defineType(loaded(), versionZeroNamespace("pkg"), "Owner");
    MethodInfo* info = method(index);
    // The binding is what makes the conversion fail, so it has to happen first. After the error
    // the method must still belong to the type it was bound to.
    EXPECT_TRUE(info->makeMethodOf(owner));
    EXPECT_TRUE(info->hasFlag(MethodInfo::kBoundAsMethod | MethodInfo::kBoundToTraits));
    const Raised error = raised([&] { info->makeIntoPrototypeFunction(toplevel, scopeOf(owner)); });
    EXPECT_EQ(error.errorId, 1107);
    EXPECT_EQ(info->declaringTraits(), owner);
}

TEST_F(MethodInfoTest, BindingTwiceKeepsTheFirstTypeAndWarnsWhenParsingIsVerbose) {
    const uint32_t index = addMethod({}, 0, 0, {}, "run");
    Traits* first = defineType(loaded(), versionZeroNamespace("pkg"), "First");
    Traits* second = defineType(loaded(), versionZeroNamespace("pkg"), "Second");
    std::string console;
    // The stream writes into the local string, so the test can compare what reached the console
    // after each attempt.
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    MethodInfo* info = method(index);
    EXPECT_TRUE(info->makeMethodOf(first));
    // A second binding is refused by its return value alone; nothing is printed until the verbose
    // bit is set below.
    EXPECT_FALSE(info->makeMethodOf(second));
    EXPECT_EQ(console, "");
    core->verboseFlags |= 0x40000000;
    EXPECT_FALSE(info->makeMethodOf(second));
    EXPECT_EQ(info->declaringTraits(), first);
    // rfind with position 0 is a prefix test, so the text after the type name may vary. The
    // message names the type that holds the method, not the one that was refused.
    EXPECT_EQ(console.rfind("WARNING: method pkg::First/run() was already bound to pkg::First", 0), 0u)
        << console;
    EXPECT_EQ(console.back(), '\n');
    // The stream holds a pointer to the local string, so the core has to let go of it before the
    // string is destroyed.
    core->setConsoleStream(nullptr);
}

TEST_F(MethodInfoTest, InitializersWithoutBytecodeHaveAFixedSignature) {
    Traits* owner = defineType(loaded(), versionZeroNamespace("pkg"), "Owner");
    // A MethodInfo made from a type alone has no entry in the block, hence the id -1. It is
    // resolved from the start, and its signature is fixed: void return, the owner as receiver, and
    // a frame of 2 stack + 1 local + 0 scope = 3 slots.
    auto* synthetic = keep(new (gc) MethodInfo(owner));
    EXPECT_EQ(synthetic->methodId(), -1);
    EXPECT_TRUE(synthetic->isResolved());
    EXPECT_EQ(synthetic->declaringTraits(), owner);
    MethodSignature* signature = synthetic->getMethodSignature();
    EXPECT_EQ(signature->returnTraits(), builtinType(kBuiltinTypeVoid));
    EXPECT_EQ(signature->paramTraits(0), owner);
    EXPECT_EQ(signature->paramCount(), 0u);
    EXPECT_EQ(signature->maxStack(), 2);
    EXPECT_EQ(signature->localCount(), 1);
    EXPECT_EQ(signature->maxScope(), 0);
    EXPECT_EQ(signature->frameSize(), 3);
    EXPECT_EQ(signature->restOffset(), 8);

    // These two variables are never called or read; their distinct addresses show which table
    // field ends up behind which accessor.
    static int handler;
    static int thunk;
    const NativeMethodEntry row{&handler, 0, &thunk, 4, 0};
    // The native implementation comes from the row's third field, the thunk, while the direct
    // entry is passed separately and holds the handler. A swap of the two would show in the checks
    // below.
    auto* native = keep(new (gc) MethodInfo(owner, &row, MethodInfo::DirectEntry{&handler, 0}, 4));
    EXPECT_TRUE(native->isNative());
    EXPECT_TRUE(native->isCompiledAheadOfTime());
    EXPECT_TRUE(native->isResolved());
    EXPECT_FALSE(native->hasFlag(MethodInfo::kBindingFlag));
    EXPECT_EQ(native->nativeImpl(), &thunk);
    EXPECT_EQ(native->directEntry().function, &handler);
    EXPECT_EQ(native->atomEntry, nullptr);

    const uint32_t nativeIndex = addMethod({}, 0, MethodFlag::Native);
    // The pool was already loaded when the native method was added, so it is dropped here; the
    // call of loaded() below loads the extended block, in which nativeIndex exists.
    pool = nullptr;
    const NativeMethodEntry blockRow{&handler, 0, &thunk, int32_t(nativeIndex), 0};
    auto* fromBlock =
        keep(new (gc) MethodInfo(int32_t(nativeIndex), loaded(), nullptr, MethodFlag::Native, &blockRow));
    EXPECT_TRUE(fromBlock->hasFlag(MethodInfo::kNativeBinding | MethodInfo::kNeedsDxns));
    EXPECT_FALSE(fromBlock->hasFlag(MethodInfo::kHasRunnableBody));
}

TEST_F(MethodInfoTest, MethodNamesFollowTheRoleOfTheDeclaringType) {
    const uint32_t run = addMethod({}, 0, 0, {}, "run");
    const uint32_t x = addMethod({}, 0, 0, {}, "x");
    const uint32_t anonymous = addMethod({}, 0, 0, {}, "");
    const uint32_t nameless = addMethod({});
    const uint32_t cinit = addMethod({});
    const uint32_t scriptInit = addMethod({});
    const uint32_t ctor = addMethod({});
    const uint32_t vectorMethod = addMethod({}, 0, 0, {}, "push");
    const uint32_t hiddenMethod = addMethod({}, 0, 0, {}, "peek");
    PoolObject* owner = loaded();
    Namespace* pkg = versionZeroNamespace("pkg");
    Traits* foo = defineType(owner, pkg, "Foo");
    Traits* fooClass = defineType(owner, pkg, "Foo$", Traits::kClassRole);
    Traits* global = defineType(owner, core->publicNamespace, "global", Traits::kScriptRole);
    Traits* vectorType = defineType(owner, core->publicNamespace, "Vector.<Number>");
    Traits* hidden = defineType(
        owner, Namespace::create(kNullStringAtom, interned("Inner"), Namespace::kPrivate, 0), "Hidden");
    // These three methods have no name of their own. Being the init method of a type is what gives
    // them a printed name; the equally nameless method that is no type's init falls back to its
    // index even when Foo is the declarer.
    foo->setInit(method(ctor));
    fooClass->setInit(method(cinit));
    global->setInit(method(scriptInit));

    // Expected text for a method printed as if the given type declared it. The declarer is passed
    // to the call, so the methods stay unbound throughout the loop and one method can appear in
    // several rows.
    struct Case {
        uint32_t index;
        Traits* declarer;  // null: unbound
        uint64_t accessor;
        bool includeAll;
        std::string expected;
    };
    // The role of the type picks the form: a constructor prints as the type itself, a class
    // initializer appends "cinit" to "Foo$", and a script appends "$init". The private namespace
    // of Hidden appears only when includeAll is set.
    const std::vector<Case> cases = {
        {run, nullptr, 0, false, "run"},
        {anonymous, nullptr, 0, false, "<anonymous>"},
        {nameless, nullptr, 0, false, "MethodInfo-" + std::to_string(nameless)},
        {run, foo, 0, false, "pkg::Foo/run"},
        {x, foo, MethodInfo::kIsGetter, false, "pkg::Foo/get x"},
        {x, foo, MethodInfo::kIsSetter, false, "pkg::Foo/set x"},
        {anonymous, foo, 0, false, "pkg::Foo/<anonymous>"},
        {nameless, foo, 0, false, "MethodInfo-" + std::to_string(nameless)},
        {ctor, foo, 0, false, "pkg::Foo"},
        {cinit, fooClass, 0, false, "pkg::Foo$cinit"},
        {scriptInit, global, 0, false, "global$init"},
        {vectorMethod, vectorType, 0, false, "Vector$double/push"},
        {hiddenMethod, hidden, 0, false, "Hidden/peek"},
        {hiddenMethod, hidden, 0, true, "Inner::Hidden/peek"},
    };
    for (const Case& c : cases) {
        MethodInfo* info = method(c.index);
        // The same method x serves as getter in one row and as setter in the next, so the flag is
        // removed again after the check; otherwise both bits would be set in the setter row.
        if (c.accessor) info->setFlag(c.accessor);
        EXPECT_EQ(text(info->getMethodNameWithTraits(c.declarer, c.includeAll)), c.expected);
        if (c.accessor) info->clearFlag(c.accessor);
    }

    // Once bound, the method finds its declarer itself and getMethodName gives the qualified form
    // without being told the type.
    MethodInfo* bound = method(run);
    bound->makeMethodOf(foo);
    EXPECT_EQ(text(bound->getMethodName()), "pkg::Foo/run");
    EXPECT_EQ(text(method(anonymous)->getMethodName()), "<anonymous>");
    StringBuffer printed(core);
    // Writing a method adds "()" to its name, and a null method is written as "null" rather than
    // being dereferenced.
    printed.writeMethod(bound).writeChar(' ').writeMethod(nullptr);
    EXPECT_EQ(std::string(printed.c_str()), "pkg::Foo/run() null");

    // Without the alias setting the vector type prints under its declared name. With method names
    // switched off, the type and the name are both ignored and the index form is used, even for a
    // bound method.
    core->vectorAliasNames = false;
    EXPECT_EQ(text(method(vectorMethod)->getMethodNameWithTraits(vectorType)), "Vector.<Number>/push");
    core->methodNames = false;
    EXPECT_EQ(text(bound->getMethodName()), "MethodInfo-" + std::to_string(run));
    EXPECT_EQ(text(method(anonymous)->getMethodName()), "MethodInfo-" + std::to_string(anonymous));
}

TEST_F(MethodInfoTest, ANameIsCachedOnlyWhileSampling) {
    const uint32_t run = addMethod({}, 0, 0, {}, "run");
    Traits* foo = defineType(loaded(), versionZeroNamespace("pkg"), "Foo");
    MethodInfo* info = method(run);
    info->makeMethodOf(foo);
    String* first = info->getMethodName();
    // The comparison is between String pointers: without a sampler each of the two calls builds a
    // new string with the same text.
    EXPECT_NE(info->getMethodName(), first);
    // Does no sampling work of its own, so the sampling flag alone accounts for the change in
    // caching.
    struct IdleSampler : Sampler {
        void takeDueSamples() override {}
    } sampler;
    sampler.sampling = true;
    core->sampler = &sampler;
    String* cached = info->getMethodName();
    EXPECT_EQ(info->getMethodName(), cached);
    // The sampler lives on the stack of this test, so the core must not keep pointing at it after
    // the test returns.
    core->sampler = nullptr;
}

TEST_F(MethodInfoTest, ACollectedSignatureIsRebuiltWithTheSameValues) {
    const uint32_t index = addMethod({intName, 0}, numberName, 0, {writer.stringDefault("dflt")});
    addBody(index, 4, 3, 1, 2);
    MethodInfo* info = method(index);
    info->resolveSignature(toplevel);
    // Copies the values out of the signature instead of keeping a pointer to it, so that the
    // snapshot does not hold the signature itself alive through the collections below.
    struct Snapshot {
        Traits* returnType;
        Traits* params[3];
        uint32_t optionalCount;
        Atom dflt;
        int32_t restOffset, frameSize;
        const uint8_t* codeStart;
    };
    auto snapshot = [&](MethodSignature* s) {
        return Snapshot{s->returnTraits(),  {s->paramTraits(0), s->paramTraits(1), s->paramTraits(2)},
                        s->optionalCount(), s->getDefaultValue(0),
                        s->restOffset(),    s->frameSize(),
                        s->abcCodeStart()};
    };
    const Snapshot before = snapshot(info->getMethodSignature());
    // The weak reference does not keep the signature alive; it only reports its fate. The cache
    // has to be flushed before collecting, because a cached signature survives, as the last check
    // of this test shows.
    Zunder::GCWeakRef* ref = gc->getWeakRef(info->getMethodSignature());
    core->signatureCache->flush();
    gc->collect(false);
    gc->collect(false);
    EXPECT_EQ(ref->get(), nullptr);

    MethodSignature* rebuilt = info->getMethodSignature();
    // Asking again builds a new signature and puts it at the front of the cache.
    EXPECT_EQ(core->signatureCache->first(), rebuilt);
    const Snapshot after = snapshot(rebuilt);
    EXPECT_EQ(after.returnType, before.returnType);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after.params[i], before.params[i]);
    EXPECT_EQ(after.optionalCount, before.optionalCount);
    // Atoms are compared as words, so the rebuilt string default must be the same String object
    // and not merely an equal text.
    EXPECT_EQ(after.dflt, before.dflt);
    EXPECT_EQ(after.restOffset, before.restOffset);
    EXPECT_EQ(after.frameSize, before.frameSize);
    EXPECT_EQ(after.codeStart, before.codeStart);
    // While the cache holds it, the signature lives.
    gc->collect(false);
    EXPECT_EQ(info->getMethodSignature(), rebuilt);
}

TEST_F(MethodInfoTest, APrototypeFunctionRebuildsItsUndefinedDefaults) {
    // The block lists no defaults for this method. After the flush, the three undefined defaults
    // must therefore come from what the conversion left on the MethodInfo, not from the block's
    // data.
    const uint32_t index = addMethod({0, 0, 0});
    Traits* outer = defineType(loaded(), versionZeroNamespace("pkg"), "Outer");
    MethodInfo* info = method(index);
    info->makeIntoPrototypeFunction(toplevel, scopeOf(outer));
    core->signatureCache->flush();
    gc->collect(false);
    MethodSignature* rebuilt = info->getMethodSignature();
    EXPECT_EQ(rebuilt->optionalCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rebuilt->getDefaultValue(i), kUndefinedAtom);
}

TEST_F(MethodInfoTest, DebuggerRecordsKeepTheFirstNameAndTheLineRange) {
    const uint32_t index = addMethod({intName});
    MethodInfo* info = method(index);
    // Without a debugger record the getters still work: the size is only the fixed 16 + 112 bytes,
    // and argument names come back as the empty string.
    EXPECT_EQ(info->getMethodDebugInfo(), nullptr);
    EXPECT_EQ(info->bytesUsed(), 16u + 112u);
    EXPECT_EQ(info->getArgName(0), core->emptyString);

    // The record is made for 3 locals and 2 scopes; the 40 is added to the total in bytesUsed()
    // further down, giving 16 + 112 + 40 = 168.
    loaded()->methodDebugInfos.set(uint32_t(index), MethodDebugInfo::create(core, 3, 40, 2));
    ASSERT_NE(info->getMethodDebugInfo(), nullptr);
    EXPECT_EQ(info->localCount(), 3);
    EXPECT_EQ(info->scopeCount(), 2);
    info->updateSourceLines(10, 5);
    info->updateSourceLines(4, 9);
    info->updateSourceLines(12, 2);
    EXPECT_EQ(info->firstSourceLine(), 4);
    EXPECT_EQ(info->lastSourceLine(), 12);
    EXPECT_EQ(info->offsetOfFirstLine(), 2);

    info->setRegName(1, latin1("count"));
    // The first name given to a register wins. Register 3 lies outside the record's three locals
    // (0 to 2), so that name is dropped and reading it back, like reading index -1, gives the
    // empty string.
    info->setRegName(1, latin1("other"));
    info->setRegName(3, latin1("outside"));
    EXPECT_EQ(text(info->getArgName(1)), "count");
    EXPECT_TRUE(info->getArgName(1)->isInterned());
    // Locals start after the declared parameters.
    EXPECT_EQ(text(info->getLocalName(0)), "count");
    // With one declared parameter, local 0 is register 1 and shares its name "count"; local 1 is
    // register 2, which was never named.
    EXPECT_EQ(info->getLocalName(1), core->emptyString);
    EXPECT_EQ(info->getArgName(3), core->emptyString);
    EXPECT_EQ(info->getArgName(-1), core->emptyString);
    EXPECT_EQ(info->bytesUsed(), 16u + 112u + 40u);
    gc->collect(false);
    EXPECT_EQ(text(info->getArgName(1)), "count");
}

TEST_F(MethodInfoTest, UnboxedFrameValuesBoxByTheirStorageKindAndBack) {
    const uint32_t index = addMethod({});
    MethodInfo* info = method(index);
    String* string = interned("s");
    ScriptObject* object = newObject(objectType);
    // Copies the bit pattern of a double into a frame word, so -0.0 and 0.0 stay distinguishable.
    auto bits = [](double value) {
        uint64_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    };
    // Each word holds a value in its raw storage form, matched by position with a code in kinds.
    // The int -3 is stored as 32 bits with the upper half zero, so boxing must take the sign from
    // the low half, and 0xFFFFFFFF must stay a large unsigned value rather than become -1.
    const uint64_t frame[] = {uint64_t(intToAtom(9)),
                              uint64_t(reinterpret_cast<uintptr_t>(string)),
                              uint64_t(reinterpret_cast<uintptr_t>(core->publicNamespace)),
                              uint64_t(reinterpret_cast<uintptr_t>(object)),
                              uint32_t(-3),
                              0xFFFFFFFFu,
                              1,
                              bits(2.0),
                              bits(-0.0),
                              bits(1.5)};
    const uint8_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 7};
    constexpr int kCount = 10;
    Atom atoms[kCount + 1] = {};
    info->setFlag(MethodInfo::kUnboxedFrame);
    // The source starts at slot 0 and the target at slot 1, which is why atoms has one extra
    // element. The kinds are not shifted with the target: kinds[0] describes frame[0], which lands
    // in atoms[1].
    info->boxLocals(frame, 0, kinds, atoms, 1, kCount);
    EXPECT_EQ(atoms[1], intToAtom(9));
    EXPECT_EQ(atoms[2], string->toAtom());
    EXPECT_EQ(atoms[3], core->publicNamespace->toAtom());
    EXPECT_EQ(atoms[4], object->toAtom());
    EXPECT_EQ(atoms[5], intToAtom(-3));
    EXPECT_EQ(atoms[6], uintToAtom(0xFFFFFFFFu));
    EXPECT_EQ(atoms[7], kTrueAtom);
    // A double with an integral value is boxed as an int atom, but -0.0 must remain a double
    // because an int atom cannot carry its sign.
    EXPECT_EQ(atoms[8], intToAtom(2));
    ASSERT_TRUE(isDoubleAtom(atoms[9]));
    EXPECT_TRUE(std::signbit(atomDouble(atoms[9])));
    EXPECT_EQ(atomDouble(atoms[10]), 1.5);

    uint64_t back[kCount] = {};
    info->unboxLocals(atoms, 1, kinds, back, 0, kCount);
    // The round trip has to be exact to the bit: the int atom 2 turns back into the double 2.0
    // because its kind asks for one, and -3 returns with a zero upper half.
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(back[i], frame[i]) << i;

    // Without the flag the frame is taken to hold atoms already. The words are copied unchanged
    // and the kinds play no part, even for the slots that hold raw doubles.
    info->clearFlag(MethodInfo::kUnboxedFrame);
    Atom copied[kCount] = {};
    info->boxLocals(frame, 0, kinds, copied, 0, kCount);
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(copied[i], Atom(frame[i])) << i;
}

}  // namespace
}  // namespace Quenvar
