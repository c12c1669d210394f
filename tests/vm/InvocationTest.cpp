// The thunks between the atom and the unboxed calling conventions: the argument-count
// check, the coercions of the atom entry, the native forms of the argument block, the
// boxing of native results, the generic call and apply, and the slot defaults an
// initializer finds stored.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/vm/InvocationTestSupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/exec/Invocation.h"

namespace Quenvar {
namespace {

namespace G = abcblock::Glue;
namespace C = abcblock::Calls;
namespace Target = C::test_calls_Target;
namespace GlueMethods = G::test_glue_Glue::instance::method;

// Runs methods through their atom entry and through the native path, and also calls the conversion
// helpers directly, so that a wrong result can be traced to the entry or to a single conversion.
class InvocationThunkTest : public InvocationTest {
protected:
    // The base SetUp comes first because loading the blocks needs the core and the domain it
    // makes. The Array class is there for methods such as gather, whose extra arguments are
    // collected in an array.
    void SetUp() override {
        InvocationTest::SetUp();
        loadBlocks();
        installArrayClass();
    }

    // Calls the environment through its method's atom entry with argv = {receiver, args...}.
    Atom callAtoms(MethodEnv* env, std::vector<Atom> argv) {
        // The count leaves out the receiver, so {receiver, a, b} gives argc 2, and argv must hold
        // at least the receiver. The list is taken by value: what the entry writes into it does
        // not reach the caller.
        return env->method()->atomEntry(env, int32_t(argv.size()) - 1, argv.data());
    }
    // Makes a new instance on each call, so a test that compares receivers has to keep the atom.
    Atom receiverOf(MethodEnv* env) { return instanceOf(env->method()->declaringTraits())->toAtom(); }
};

// ----------------------------------------------------------------- argument count

TEST_F(InvocationThunkTest, ArgumentCountIsCheckedAgainstRequiredAndDeclaredParameters) {
    MethodEnv* plain = envOf(callsMethod(Target::instance::method::plain));    // (a, b, c = 1)
    MethodEnv* gather = envOf(callsMethod(Target::instance::method::gather));  // (a, ...more)
    // An error of 0 means the call must succeed; a null message leaves the error's text unchecked.
    struct Case {
        MethodEnv* env;
        int32_t argc;
        int32_t error;
        const char* message;
    };
    // plain requires two arguments and declares three, so 2 and 3 pass while 1 and 4 fail, and the
    // message gives the required count even when there are too many. gather has no upper bound, so
    // its -1 is refused only if the count is compared as signed: as an unsigned number it would be
    // far above the one required.
    const Case cases[] = {
        {plain, 0, 1063, "Expected 2, got 0."},
        {plain, 1, 1063, "Expected 2, got 1."},
        {plain, 2, 0, nullptr},
        {plain, 3, 0, nullptr},
        {plain, 4, 1063, "Expected 2, got 4."},
        {plain, -1, 1063, "Expected 2, got -1."},
        {gather, 0, 1063, "Expected 1, got 0."},
        {gather, 1, 0, nullptr},
        {gather, 9, 0, nullptr},
        {gather, -1, 1063, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.argc));
        // Ten entries hold the receiver and nine arguments, the largest count among the cases, so
        // the entry has a real atom to read for each argument it is told of.
        std::vector<Atom> argv(10, kUndefinedAtom);
        argv[0] = receiverOf(c.env);
        // Past the count check the method runs, and its body returns.
        if (c.error == 0) {
            EXPECT_EQ(c.env->method()->atomEntry(c.env, c.argc, argv.data()), kUndefinedAtom);
            continue;
        }
        const Raised error = raised([&] { c.env->method()->atomEntry(c.env, c.argc, argv.data()); });
        EXPECT_EQ(error.errorId, c.error);
        if (c.error == 1063) {
            EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        }
        if (c.message) {
            EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        }
    }
}

TEST_F(InvocationThunkTest, ArgumentCountErrorsNameTheMethod) {
    MethodEnv* plain = envOf(callsMethod(Target::instance::method::plain));
    // The receiver alone makes argc 0, which is below the two arguments plain requires.
    const Raised error = raised([&] { callAtoms(plain, {receiverOf(plain)}); });
    EXPECT_NE(error.message.find("Argument count mismatch on"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("plain"), std::string::npos) << error.message;
}

TEST_F(InvocationThunkTest, NativeCallsCheckTheCountBeforeTheNativeRuns) {
    MethodEnv* count = envOf(glueMethod(GlueMethods::count));  // (first:int, ...rest)
    GlueObject* glue = newGlue();
    // lastRest is static and outlives a call, so a marker is planted in it that a run of count
    // would replace with its own rest arguments.
    GlueObject::lastRest = {kTrueAtom};
    Atom argv[] = {glue->toAtom()};
    EXPECT_EQ(raised([&] { invokeNative(count, 0, argv); }).errorId, 1063);
    EXPECT_EQ(GlueObject::lastRest, std::vector<Atom>{kTrueAtom}) << "the native did not run";
}

// ----------------------------------------------------------------- coercion

TEST_F(InvocationThunkTest, CoercionOfArgumentAtomsFollowsTheParameterType) {
    struct Case {
        BuiltinTypeCode type;
        Atom given;
        Atom expected;
    };
    // Bit 40 is above the low 32 bits, which are all zero, so the conversion to int gives 0.
    const Atom bigInteger = integerToAtom(int64_t(1) << 40);
    // Fractions are cut toward zero (3.75 becomes 3) and -1 wraps to 4294967295 as a uint.
    // Undefined becomes the null of the parameter's type: the null object atom for Object, the
    // null string atom for String. These are different atoms, and the comparison below is on whole
    // atoms, so the kind of null matters as well as the value.
    const Case cases[] = {
        {kBuiltinTypeInt, text("12"), intToAtom(12)},
        {kBuiltinTypeInt, intToAtom(-3), intToAtom(-3)},
        {kBuiltinTypeInt, bigInteger, intToAtom(0)},  // integer atoms carry 53 bits; int keeps 32
        {kBuiltinTypeInt, number(3.75), intToAtom(3)},
        {kBuiltinTypeUint, intToAtom(-1), uintToAtom(4294967295u)},
        {kBuiltinTypeUint, intToAtom(7), intToAtom(7)},
        {kBuiltinTypeNumber, intToAtom(5), intToAtom(5)},  // an integer atom stays one
        {kBuiltinTypeBoolean, intToAtom(0), kFalseAtom},
        {kBuiltinTypeBoolean, text("x"), kTrueAtom},
        {kBuiltinTypeBoolean, kTrueAtom, kTrueAtom},
        {kBuiltinTypeObject, kUndefinedAtom, kNullObjectAtom},
        {kBuiltinTypeObject, intToAtom(4), intToAtom(4)},
        {kBuiltinTypeString, kNullStringAtom, kNullStringAtom},
        {kBuiltinTypeString, kUndefinedAtom, kNullStringAtom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + textOfAtom(c.given));
        EXPECT_EQ(coerceArgumentAtom(core, c.given, builtin(c.type), toplevel), c.expected);
    }
    const Atom string = text("kept");
    // Getting the same atom back shows that a value already of the parameter's type passes through
    // unchanged. The integer 5 below has to become a new string, so there the text is compared
    // instead.
    EXPECT_EQ(coerceArgumentAtom(core, string, builtin(kBuiltinTypeString), toplevel), string);
    EXPECT_EQ(textOfAtom(coerceArgumentAtom(core, intToAtom(5), builtin(kBuiltinTypeString), toplevel)), "5");
    const Atom half = number(0.5);
    EXPECT_EQ(coerceArgumentAtom(core, half, builtin(kBuiltinTypeNumber), toplevel), half);
    EXPECT_EQ(coerceArgumentAtom(core, string, nullptr, toplevel), string) << "untyped";
}

TEST_F(InvocationThunkTest, TheCoercedAtomEntryConvertsDeclaredArgumentsOnly) {
    MethodEnv* typed =
        envOf(callsMethod(Target::instance::method::typed));  // (i:int, n:Number, o:Object, t:Target)
    const Atom receiver = receiverOf(typed);
    std::vector<Atom> argv = {receiver, text("12"), intToAtom(3), kUndefinedAtom, kNullObjectAtom};
    // callAtoms works on a copy of the list, so this call shows the result alone. The conversion
    // in place is checked by the next call, which hands over argv.data() itself.
    EXPECT_EQ(callAtoms(typed, argv), kUndefinedAtom);
    // The arrays the entry was given hold the coerced values.
    argv = {receiver, text("12"), intToAtom(3), kUndefinedAtom, kNullObjectAtom};
    EXPECT_EQ(typed->method()->atomEntry(typed, 4, argv.data()), kUndefinedAtom);
    // The receiver sits at index 0 and the declared parameters start at index 1, so conversion
    // must leave this entry alone.
    EXPECT_EQ(argv[0], receiver);
    EXPECT_EQ(argv[1], intToAtom(12));
    EXPECT_EQ(argv[2], intToAtom(3)) << "an integer stays an integer atom for a Number parameter";
    EXPECT_EQ(argv[3], kNullObjectAtom) << "undefined as an Object is null";
    EXPECT_EQ(argv[4], kNullObjectAtom);

    ScriptObject* unrelated = instanceOf(callsInstanceType(C::test_calls_Other::classIndex));
    // The first three arguments suit their parameters, so the error can come only from the fourth,
    // where an instance of Other is given for a Target.
    argv = {receiver, intToAtom(1), intToAtom(2), intToAtom(3), unrelated->toAtom()};
    const Raised error = raised([&] { typed->method()->atomEntry(typed, 4, argv.data()); });
    EXPECT_EQ(error.errorId, 1034);
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_NE(error.message.find("Target"), std::string::npos) << error.message;
}

// ----------------------------------------------------------------- native forms

TEST_F(InvocationThunkTest, ArgumentsTakeTheNativeFormOfTheirParameterType) {
    MethodEnv* env = envOf(callsMethod(Target::instance::method::typed));
    Traits* target = callsInstanceType(C::test_calls_Target::classIndex);
    ScriptObject* object = instanceOf(target);
    String* string = interned("s");
    struct Case {
        Traits* type;
        Atom given;
        uint64_t expected;
    };
    // Untyped and Object parameters keep a tagged atom; strings, namespaces and objects become
    // bare pointers, with 0 for null. An int is sign-extended to the whole word: -2.5 is cut to -2
    // and stored as 0xFFFFFFFFFFFFFFFE. A uint is zero-extended, so -1 becomes 0xFFFFFFFF. A
    // Number is stored as the bits of a double, even when it was given as an integer atom.
    const Case cases[] = {
        {nullptr, text("s"), stringToAtom(string)},
        {builtin(kBuiltinTypeBoolean), text("x"), 1},
        {builtin(kBuiltinTypeInt), number(-2.5), uint64_t(int64_t(-2))},
        {builtin(kBuiltinTypeUint), intToAtom(-1), 0xFFFFFFFFu},
        {builtin(kBuiltinTypeNumber), intToAtom(3), bits(3.0)},
        {builtin(kBuiltinTypeObject), kUndefinedAtom, kNullObjectAtom},
        {builtin(kBuiltinTypeString), kUndefinedAtom, 0},
        {builtin(kBuiltinTypeString), stringToAtom(string), pointer(string)},
        {builtin(kBuiltinTypeNamespace), kNullNamespaceAtom, 0},
        {builtin(kBuiltinTypeNamespace), namespaceToAtom(publicNs()), pointer(publicNs())},
        {builtin(kBuiltinTypeVoid), intToAtom(9), 0},
        {target, kNullObjectAtom, 0},
        {target, kUndefinedAtom, 0},
        {target, object->toAtom(), pointer(object)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // Starts nonzero so that the cases expecting 0 fail if nothing is written.
        uint64_t slot = 0xDEAD;
        unboxArgument(env, c.given, c.type, &slot);
        EXPECT_EQ(slot, c.expected);
    }
    uint64_t slot = 0;
    // Class and Namespace parameters have no conversion from other values: an integer or a string
    // is refused with a type error, where a Boolean or int parameter would convert it.
    EXPECT_EQ(raised([&] { unboxArgument(env, intToAtom(1), target, &slot); }).errorId, 1034);
    EXPECT_EQ(raised([&] { unboxArgument(env, text("ns"), builtin(kBuiltinTypeNamespace), &slot); }).errorId,
              1034);
}

TEST_F(InvocationThunkTest, TheReceiverIsUnboxedWithoutChecks) {
    struct Case {
        BuiltinTypeCode type;
        Atom given;
        uint64_t expected;
    };
    // These results differ from argument coercion. 1e12 is clamped to INT32_MAX instead of
    // wrapping, and -4 as a uint gives 0. A Boolean is true for the true atom and not for the
    // integer 1, and undefined stays undefined for Object instead of turning into null. A string
    // loses its tag bits, which leaves the pointer.
    const Case cases[] = {
        {kBuiltinTypeInt, number(1e12), uint64_t(int64_t(INT32_MAX))},
        {kBuiltinTypeInt, number(std::nan("")), 0},
        {kBuiltinTypeUint, number(-4), 0},
        {kBuiltinTypeBoolean, kTrueAtom, 1},
        {kBuiltinTypeBoolean, intToAtom(1), 0},
        {kBuiltinTypeNumber, intToAtom(2), bits(2.0)},
        {kBuiltinTypeObject, kUndefinedAtom, kUndefinedAtom},
        {kBuiltinTypeString, text("r"), text("r") & ~kAtomTagMask},
    };
    for (const Case& c : cases) {
        uint64_t slot = 0;
        unboxReceiver(c.given, builtin(c.type), &slot);
        EXPECT_EQ(slot, c.expected) << c.type;
    }
}

TEST_F(InvocationThunkTest, NativeResultsAreBoxedByTheReturnType) {
    Traits* target = callsInstanceType(C::test_calls_Target::classIndex);
    ScriptObject* object = instanceOf(target);
    String* string = interned("r");
    struct Case {
        Traits* type;
        uint64_t word;
        Atom expected;
    };
    // The return type decides how the word is read: 0xFFFFFFFF is -1 as an int and 4294967295 as a
    // uint. The Boolean word 2 counts as true, so the word need not be exactly 1. A Number without
    // a fraction comes back as an integer atom, and a 0 word becomes the null atom of its type.
    // Untyped, Object and void words are atoms already and pass through.
    const Case cases[] = {
        {nullptr, text("r"), text("r")},
        {builtin(kBuiltinTypeBoolean), 2, kTrueAtom},
        {builtin(kBuiltinTypeBoolean), 0, kFalseAtom},
        {builtin(kBuiltinTypeInt), 0xFFFFFFFFu, intToAtom(-1)},
        {builtin(kBuiltinTypeUint), 0xFFFFFFFFu, uintToAtom(4294967295u)},
        {builtin(kBuiltinTypeNumber), bits(2.0), intToAtom(2)},
        {builtin(kBuiltinTypeString), 0, kNullStringAtom},
        {builtin(kBuiltinTypeString), pointer(string), stringToAtom(string)},
        {builtin(kBuiltinTypeNamespace), pointer(publicNs()), namespaceToAtom(publicNs())},
        {builtin(kBuiltinTypeObject), intToAtom(4), intToAtom(4)},
        {builtin(kBuiltinTypeVoid), kUndefinedAtom, kUndefinedAtom},
        {target, 0, kNullObjectAtom},
        {target, pointer(object), object->toAtom()},
    };
    for (const Case& c : cases) EXPECT_EQ(boxNativeResult(core, c.word, c.type), c.expected) << c.word;
    // 2.5 does not fit an integer atom, so this result must be a double atom; its number is
    // compared, not the atom.
    const Atom fraction = boxNativeResult(core, bits(2.5), builtin(kBuiltinTypeNumber));
    ASSERT_TRUE(isDoubleAtom(fraction));
    EXPECT_EQ(atomDouble(fraction), 2.5);
}

TEST_F(InvocationThunkTest, NativesGetDeclaredArgumentsConvertedAndExtraOnesAsAtoms) {
    GlueObject* glue = newGlue();
    MethodEnv* count = envOf(glueMethod(GlueMethods::count));  // (first:int, ...rest):uint
    std::vector<Atom> argv = {glue->toAtom(), text("2"), intToAtom(8), kTrueAtom, text("x")};
    // count returns its first argument plus the number of extra ones: "2" is converted to 2, three
    // atoms follow, and the result is 5. The extra ones have no declared type, so they must arrive
    // as the same atoms.
    EXPECT_EQ(invokeNative(count, 4, argv.data()), uintToAtom(5));
    EXPECT_EQ(GlueObject::lastRest, (std::vector<Atom>{intToAtom(8), kTrueAtom, text("x")}));

    MethodEnv* half = envOf(glueMethod(GlueMethods::half));  // (n:Number):Number
    // An odd number makes the half a fraction, so the result cannot be boxed as an integer atom.
    argv = {glue->toAtom(), intToAtom(9)};
    const Atom halved = invokeNative(half, 1, argv.data());
    ASSERT_TRUE(isDoubleAtom(halved)) << "an integer argument arrives as a double";
    EXPECT_EQ(atomDouble(halved), 4.5);

    // Parameters left out are filled by the native's thunk from their defaults.
    MethodEnv* mix = envOf(glueMethod(GlueMethods::mix));
    // Two arguments are given, so i and u come from the call: "12" becomes 12 and -1 wraps to
    // 4294967295. The 0.25 in n and the returned "dflt" have to come from the defaults.
    argv = {glue->toAtom(), text("12"), intToAtom(-1)};
    const Atom result = invokeNative(mix, 2, argv.data());
    EXPECT_EQ(GlueObject::lastMix.i, 12);
    EXPECT_EQ(GlueObject::lastMix.u, 4294967295u);
    EXPECT_EQ(GlueObject::lastMix.n, 0.25);
    EXPECT_EQ(textOfAtom(result), "dflt");
    EXPECT_TRUE(isStringAtom(result));
}

TEST_F(InvocationThunkTest, ANullStringFromANativeIsTheNullStringAtom) {
    GlueObject* glue = newGlue();
    MethodEnv* mix = envOf(glueMethod(GlueMethods::mix));
    // The null goes in as an object atom and must come out as the null string atom, because boxing
    // follows the declared return type and not the kind of null that was passed.
    Atom argv[] = {glue->toAtom(), intToAtom(1), intToAtom(2), intToAtom(3), kNullObjectAtom};
    EXPECT_EQ(invokeNative(mix, 4, argv), kNullStringAtom);
}

// ----------------------------------------------------------------- call and apply

TEST_F(InvocationThunkTest, ApplyPassesDeclaredArgumentsConvertedAndTheRestUnchanged) {
    Traits* arrayType = newType("Array", objectType, kDynamicType, {}, sizeof(ArrayObject));
    const Atom values[] = {text("2"), text("x"), intToAtom(3), kNullObjectAtom, number(0.5)};
    ArrayObject* args = keep(ArrayClass::newArrayFromValues(vtableOf(arrayType), nullptr, values, 5));
    GlueObject* glue = newGlue();
    MethodEnv* count = envOf(glueMethod(GlueMethods::count));
    // The array's first value, "2", is converted for the int parameter and four values remain, so
    // count returns 2 + 4 = 6.
    EXPECT_EQ(manager->apply(count, glue->toAtom(), args), uintToAtom(6));
    // Compared as atoms, so the values after the first must reach the native without being
    // converted or boxed again.
    EXPECT_EQ(GlueObject::lastRest, (std::vector<Atom>(values + 1, values + 5)));

    // Neither the list nor the count given to call includes the receiver, which is passed
    // separately: 10 plus one extra argument gives 11.
    Atom direct[] = {intToAtom(10), intToAtom(1)};
    EXPECT_EQ(manager->call(count, glue->toAtom(), 2, direct), uintToAtom(11));
    // With a count of 0 the argument pointer may be null; the call still fails, because count
    // requires its first argument.
    EXPECT_EQ(raised([&] { manager->call(count, glue->toAtom(), 0, nullptr); }).errorId, 1063);
}

TEST_F(InvocationThunkTest, CallOfABytecodeMethodGoesThroughItsAtomEntry) {
    MethodEnv* plain = envOf(callsMethod(Target::instance::method::plain));
    // The atom entry expects the receiver in front of the arguments, so call has to put it there;
    // this list holds the arguments alone.
    Atom args[] = {intToAtom(1), intToAtom(2)};
    EXPECT_EQ(manager->call(plain, receiverOf(plain), 2, args), kUndefinedAtom);
    // The count decides, not the size of the array: args still holds two values, but one is passed
    // and plain requires two.
    EXPECT_EQ(raised([&] { manager->call(plain, receiverOf(plain), 1, args); }).errorId, 1063);
}

// ----------------------------------------------------------------- slot defaults

TEST_F(InvocationThunkTest, SlotDefaultsAreStoredWhereAFreshSlotDiffers) {
    Traits* target = callsInstanceType(C::test_calls_Target::classIndex);
    // A fresh instance has zeroed slots, so a value below that differs from zero or null must have
    // been stored by initSlotDefaults.
    ScriptObject* object = instanceOf(target);
    MethodEnv* init = envOf(target->init());
    // Called directly with the initializer's environment, so the slots are read without the
    // initializer's body having run.
    initSlotDefaults(init, object);
    namespace Slot = Target::instance::slot;
    EXPECT_EQ(object->getSlotAtom(Slot::count), intToAtom(5));
    EXPECT_EQ(textOfAtom(object->getSlotAtom(Slot::label)), "lbl");
    // NaN is unequal to itself, so it needs isnan instead of a comparison. A zeroed slot would not
    // read as NaN, which makes this a default that has to be stored.
    EXPECT_TRUE(std::isnan(core->toNumber(object->getSlotAtom(Slot::ratio))))
        << "a Number slot starts as NaN";
    EXPECT_EQ(object->getSlotAtom(Slot::flag), kTrueAtom);
    EXPECT_EQ(object->getSlotAtom(Slot::loose), intToAtom(7));
    // For nothing and zero the expected values are the null and the 0 that a fresh slot stands
    // for, so they hold whether or not anything is written.
    EXPECT_EQ(object->getSlotAtom(Slot::nothing), kNullObjectAtom);
    EXPECT_EQ(object->getSlotAtom(Slot::zero), intToAtom(0));
}

TEST_F(InvocationThunkTest, AnInitializerFindsItsSlotDefaultsBeforeItsBodyRuns) {
    Traits* target = callsInstanceType(C::test_calls_Target::classIndex);
    ScriptObject* object = instanceOf(target);
    MethodEnv* init = envOf(target->init());
    // This test makes no initSlotDefaults call of its own, so the defaults read below must come
    // from calling init through its atom entry. The argument "4" differs from the expected count
    // of 5, so the two cannot be mistaken for each other.
    std::vector<Atom> argv = {object->toAtom(), text("4")};
    EXPECT_EQ(callAtoms(init, argv), kUndefinedAtom);
    EXPECT_EQ(object->getSlotAtom(Target::instance::slot::count), intToAtom(5));
    EXPECT_EQ(textOfAtom(object->getSlotAtom(Target::instance::slot::label)), "lbl");
}

}  // namespace
}  // namespace Quenvar
