// Bytecode programs run by the interpreter beside compiled twins that compute the same
// thing, on the same inputs; the arithmetic rules of the interpreter's own atoms; the
// interrupt at backward branches; handlers and with scopes; the frame's registers; the
// stack check of interpreted frames; the "interp" trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ProgramsCode.h"
#include "ProgramsConstants.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/vm/CapturingStream.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/VerboseOptions.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/verify/CodeWriter.h"
#include "vm/verify/Verifier.h"

namespace abcblock::Programs::code {

using namespace Quenvar;
namespace dispatch = script0::global::dispatch;

namespace {

uint64_t word(ScriptObject* object) {
    return reinterpret_cast<uint64_t>(object);
}
const Multiname* nameOf(MethodEnv* env, uint32_t index) {
    return &env->method()->pool()->resolvedNames()->at(index);
}

}  // namespace

int32_t script0_test_programs_sumToC(ScriptObject*, int32_t n, MethodEnv*) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += uint32_t(i);
    return int32_t(sum);
}

double script0_test_programs_factC(ScriptObject* self, int32_t n, MethodEnv*) {
    if (n < 2) return 1;
    MethodEnv* fact = self->vtable()->methodEnv(dispatch::test_programs_factC);
    const uint64_t args[2] = {word(self), uint64_t(int64_t(n - 1))};
    return n * MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(fact->entry)(fact, 1, args);
}

// Calls the interpreted middle(x) and catches what its callee throws.
int32_t script0_test_programs_guardedC(ScriptObject* self, int32_t x, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    ExceptionFrame frame(env->core());
    try {
        MethodEnv* middle = self->vtable()->methodEnv(dispatch::test_programs_middle);
        const uint64_t args[2] = {word(self), uint64_t(int64_t(x))};
        return int32_t(middle->entry(middle, 1, args));
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        const Atom error = env->core()->currentException->atom;
        const Atom message = aotGetProperty(scope.frame(), nameOf(env, multinames::message), error);
        return -aotToInt(scope.frame(),
                         aotGetProperty(scope.frame(), nameOf(env, multinames::length), message));
    }
}

int32_t script0_test_programs_counterC(ScriptObject*, int32_t start, MethodEnv*) {
    return start + 3;
}

int32_t script0_test_programs_forEachSumC(ScriptObject*, Atom o, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    ScriptObject* object = atomObject(o);
    int32_t sum = 0;
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
        sum = aotToInt(scope.frame(), env->core()->add(intToAtom(sum), object->nextValue(i)));
    return sum;
}

String* script0_test_programs_forInNamesC(ScriptObject*, Atom o, MethodEnv* env) {
    AvmCore* core = env->core();
    ScriptObject* object = atomObject(o);
    String* names = core->emptyString;
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
        names = core->concatStrings(names, core->convertToString(object->nextName(i)));
    return names;
}

Atom script0_test_programs_withLookupC(ScriptObject*, Atom o, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return aotGetProperty(scope.frame(), nameOf(env, multinames::x), o);
}

Atom script0_test_programs_toIntC(ScriptObject*, Atom v, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return intToAtom(aotToInt(scope.frame(), v));
}
Atom script0_test_programs_toUintC(ScriptObject*, Atom v, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return aotUintToAtom(scope.frame(), aotToUint(scope.frame(), v));
}
Atom script0_test_programs_toNumberC(ScriptObject*, Atom v, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return aotDoubleToAtom(env->core(), aotToNumber(scope.frame(), v));
}
Atom script0_test_programs_toTextC(ScriptObject*, Atom v, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    String* text = aotCoerceToString(scope.frame(), v);
    return text ? stringToAtom(text) : kNullStringAtom;
}
Atom script0_test_programs_toBooleanC(ScriptObject*, Atom v, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return boolToAtom(aotToBoolean(scope.frame(), v));
}

int32_t script0_test_programs_classifyC(ScriptObject*, int32_t n, MethodEnv*) {
    switch (n) {
        case 0:
            return 10;
        case 1:
            return 20;
        case 2:
            return 30;
        default:
            return -1;
    }
}

Atom script0_test_programs_plusC(ScriptObject*, Atom a, Atom b, MethodEnv* env) {
    return env->core()->add(a, b);
}
Atom script0_test_programs_plusIntC(ScriptObject*, Atom a, Atom b, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return intToAtom(int32_t(uint32_t(aotToInt(scope.frame(), a)) + uint32_t(aotToInt(scope.frame(), b))));
}
Atom script0_test_programs_remainderC(ScriptObject*, Atom a, Atom b, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return aotDoubleToAtom(env->core(),
                           aotModulo(aotToNumber(scope.frame(), a), aotToNumber(scope.frame(), b)));
}
Atom script0_test_programs_negatedC(ScriptObject*, Atom a, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return aotDoubleToAtom(env->core(), -aotToNumber(scope.frame(), a));
}

Atom script0_test_programs_readXC(ScriptObject*, Atom o, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return aotGetProperty(scope.frame(), nameOf(env, multinames::x), o);
}
Atom script0_test_programs_writeXC(ScriptObject*, Atom o, Atom v, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    aotSetProperty(scope.frame(), nameOf(env, multinames::x), o, v);
    return aotGetProperty(scope.frame(), nameOf(env, multinames::x), o);
}
Atom script0_test_programs_callXC(ScriptObject*, Atom o, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Atom args[1] = {o};
    return aotCallProperty(scope.frame(), nameOf(env, multinames::x), 1, args);
}
Atom script0_test_programs_passOneC(ScriptObject*, Atom o, Atom v, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Atom args[2] = {o, v};
    return aotCallProperty(scope.frame(), nameOf(env, multinames::take), 2, args);
}

bool script0_test_programs_sameC(ScriptObject*, Atom a, Atom b, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return aotEquals(scope.frame(), a, b);
}
bool script0_test_programs_identicalC(ScriptObject*, Atom a, Atom b, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return aotStrictEquals(scope.frame(), a, b);
}

// The running methods' names after their last "::", innermost first, each followed by a
// space; this method enters no frame of its own.
String* script0_test_programs_runningC(ScriptObject*, MethodEnv* env) {
    AvmCore* core = env->core();
    MethodInfo* methods[64];
    const int32_t count = std::min(core->getRunningMethods(methods, 63), 63);
    std::string names;
    for (int32_t i = 0; i < count; ++i) {
        const String* text = methods[i]->getMethodName();
        std::string name;
        for (int32_t c = 0; c < text->length(); ++c) name += char(text->charAt(c));
        names += name.substr(name.rfind("::") == std::string::npos ? 0 : name.rfind("::") + 2) + " ";
    }
    return core->newStringLatin1(names.c_str());
}

// A full collection, then texts of the shape the callers keep, made over what it freed.
int32_t script0_test_programs_collectC(ScriptObject*, MethodEnv* env) {
    AvmCore* core = env->core();
    core->gc->collect();
    for (int32_t i = 0; i < 4000; ++i) core->newStringLatin1("9.");
    return 0;
}

}  // namespace abcblock::Programs::code

namespace Quenvar {
namespace {

namespace P = abcblock::Programs;

class InterpreterTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        ScriptEnv* entry = loadBlock(P::record);
        pool = core->poolForRecord(&P::record);
        programsEnv = entry->abcEnv();
        // The entry script holds the types; the programs are on the first script's global.
        entry->initializedGlobal();
        const Multiname firstProgram = programName("sumTo");
        programs = keep(toplevel->builtinMainScript()->finddef(&firstProgram)->toAtom());
    }
    void TearDown() override {
        core->verboseFlags = 0;
        core->setConsoleStream(nullptr);
        core->clearInterrupt();
        host->onInterrupt = nullptr;
        host->onStackOverflow = nullptr;
        core->stackLimit = 0;
        BuiltinWorldTest::TearDown();
    }

    Multiname programName(const std::string& name) {
        Namespace* ns = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1("test.programs"), Namespace::kPublic));
        return Multiname(ns, core->internStringLatin1(name.c_str()));
    }
    Atom run(const std::string& name, const std::vector<Atom>& args) {
        return callName(programs, programName(name), args);
    }
    MethodInfo* methodOf(uint32_t index) { return pool->methods.get(index); }
    Atom object(std::initializer_list<std::pair<const char*, Atom>> properties) {
        ScriptObject* objectClass = toplevel->objectClass();
        Atom made = construct(objectClass->toAtom());
        for (const auto& [name, value] : properties) set(made, name, value);
        return made;
    }
    Atom array(std::vector<Atom> values) {
        return keep(
            ArrayClass::of(toplevel)->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom());
    }
    bool sameValue(Atom a, Atom b) {
        if (isNumberAtom(a) && isNumberAtom(b) && std::isnan(core->toNumber(a)) &&
            std::isnan(core->toNumber(b)))
            return true;
        return core->strictEquals(a, b) == kTrueAtom;
    }

    PoolObject* pool = nullptr;
    AbcEnv* programsEnv = nullptr;
    Atom programs = 0;
};

// Each program and its compiled twin on the same inputs, against the known answer.
TEST_F(InterpreterTest, ProgramsAnswerAsTheirCompiledTwins) {
    struct Row {
        const char* program;
        std::function<std::vector<Atom>()> args;
        std::function<Atom()> expected;
    };
    const std::vector<Row> rows = {
        {"sumTo", [] { return std::vector<Atom>{intToAtom(0)}; }, [] { return intToAtom(0); }},
        {"sumTo", [] { return std::vector<Atom>{intToAtom(100)}; }, [] { return intToAtom(4950); }},
        {"fact", [] { return std::vector<Atom>{intToAtom(10)}; }, [] { return intToAtom(3628800); }},
        {"fact", [this] { return std::vector<Atom>{intToAtom(20)}; },
         [this] { return number(2432902008176640000.0); }},
        {"guarded", [] { return std::vector<Atom>{intToAtom(4)}; }, [] { return intToAtom(5); }},
        {"guarded", [] { return std::vector<Atom>{intToAtom(-4)}; }, [] { return intToAtom(-8); }},
        {"counter", [] { return std::vector<Atom>{intToAtom(5)}; }, [] { return intToAtom(8); }},
        {"forEachSum",
         [this] {
             return std::vector<Atom>{array({intToAtom(3), intToAtom(4), intToAtom(5)})};
         },
         [] { return intToAtom(12); }},
        // Index names, which a for-in walk gives in a fixed order, as string names are not.
        {"forEachSum",
         [this] {
             return std::vector<Atom>{object({{"0", intToAtom(7)}, {"1", text("2")}})};
         },
         [] { return intToAtom(72); }},
        {"forInNames",
         [this] {
             return std::vector<Atom>{array({kTrueAtom, kTrueAtom, kTrueAtom})};
         },
         [this] { return text("012"); }},
        {"withLookup",
         [this] {
             return std::vector<Atom>{object({{"x", text("found")}})};
         },
         [this] { return text("found"); }},
        {"toInt", [this] { return std::vector<Atom>{text("-12.7")}; }, [] { return intToAtom(-12); }},
        {"toInt", [this] { return std::vector<Atom>{number(4294967297.0)}; }, [] { return intToAtom(1); }},
        {"toUint", [] { return std::vector<Atom>{intToAtom(-1)}; }, [] { return uintToAtom(4294967295u); }},
        {"toNumber", [] { return std::vector<Atom>{kTrueAtom}; }, [] { return intToAtom(1); }},
        {"toNumber", [] { return std::vector<Atom>{kUndefinedAtom}; }, [this] { return core->nanAtom; }},
        {"toText", [] { return std::vector<Atom>{kNullObjectAtom}; }, [] { return kNullStringAtom; }},
        {"toText", [] { return std::vector<Atom>{intToAtom(42)}; }, [this] { return text("42"); }},
        {"toBoolean", [this] { return std::vector<Atom>{text("")}; }, [] { return kFalseAtom; }},
        {"toBoolean", [] { return std::vector<Atom>{intToAtom(-3)}; }, [] { return kTrueAtom; }},
        {"classify", [] { return std::vector<Atom>{intToAtom(1)}; }, [] { return intToAtom(20); }},
        {"classify", [] { return std::vector<Atom>{intToAtom(-1)}; }, [] { return intToAtom(-1); }},
        {"classify", [] { return std::vector<Atom>{intToAtom(3)}; }, [] { return intToAtom(-1); }},
        {"plus",
         [] {
             return std::vector<Atom>{intToAtom(INT32_MAX), intToAtom(1)};
         },
         [this] { return number(2147483648.0); }},
        {"plus",
         [this] {
             return std::vector<Atom>{text("a"), intToAtom(1)};
         },
         [this] { return text("a1"); }},
        {"plusInt",
         [] {
             return std::vector<Atom>{intToAtom(INT32_MAX), intToAtom(1)};
         },
         [] { return intToAtom(INT32_MIN); }},
        {"remainder",
         [] {
             return std::vector<Atom>{intToAtom(7), intToAtom(-2)};
         },
         [] { return intToAtom(1); }},
        {"remainder",
         [] {
             return std::vector<Atom>{intToAtom(5), intToAtom(0)};
         },
         [this] { return core->nanAtom; }},
        {"remainder",
         [this] {
             return std::vector<Atom>{number(5.5), intToAtom(2)};
         },
         [this] { return number(1.5); }},
        {"negated", [] { return std::vector<Atom>{intToAtom(3)}; }, [] { return intToAtom(-3); }},
    };
    for (const Row& row : rows) {
        const std::vector<Atom> args = row.args();
        const Atom expected = row.expected();
        SCOPED_TRACE(std::string(row.program) + "(" + (args.empty() ? "" : textOf(args[0])) + ")");
        const Atom interpreted = run(row.program, args);
        const Atom compiled = run(std::string(row.program) + "C", args);
        EXPECT_TRUE(sameValue(interpreted, expected)) << textOf(interpreted) << " != " << textOf(expected);
        EXPECT_TRUE(sameValue(compiled, expected)) << textOf(compiled) << " != " << textOf(expected);
    }
}

// == and === with XML lists on either side, by instruction and compiled: a list of one
// item compares as that item, an empty list equals undefined alone, two lists compare
// item by item, and === never looks inside a list.
TEST_F(InterpreterTest, EqualityWithXMLListsComparesTheirItems) {
    const Atom xmlClass = definition("XML");
    const Atom listClass = definition("XMLList");
    auto xml = [&](const char* source) { return keep(construct(xmlClass, {text(source)})); };
    auto list = [&](const char* source) { return keep(construct(listClass, {text(source)})); };
    const Atom five = list("<a>5</a>");
    struct Row {
        const char* what;
        Atom left, right;
        bool equal, identical;
    };
    const Row rows[] = {
        {"one item with simple content 5, 5", five, intToAtom(5), true, false},
        {"the same list", five, five, true, true},
        {"one item, that item's equal", five, xml("<a>5</a>"), true, false},
        {"an equal item, the list", xml("<a>5</a>"), five, true, false},
        {"one attribute item, its text", keep(get(xml("<a id=\"1\"/>"), "@id")), text("1"), true, false},
        {"empty, undefined", list(""), kUndefinedAtom, true, false},
        {"empty, null", list(""), kNullObjectAtom, false, false},
        {"undefined, empty", kUndefinedAtom, list(""), true, false},
        {"two items, the text of both", list("<a>1</a><b>2</b>"), text("12"), false, false},
        {"two lists of equal items", list("<a>1</a><b/>"), list("<a>1</a><b/>"), true, false},
        {"two lists, second items differ", list("<a>1</a><b/>"), list("<a>1</a><c/>"), false, false},
        {"lists of two and one", list("<a/><b/>"), list("<a/>"), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(run("same", {row.left, row.right}), boolToAtom(row.equal));
        EXPECT_EQ(run("sameC", {row.left, row.right}), boolToAtom(row.equal));
        EXPECT_EQ(run("identical", {row.left, row.right}), boolToAtom(row.identical));
        EXPECT_EQ(run("identicalC", {row.left, row.right}), boolToAtom(row.identical));
    }
}

// x.(@id == id) as the filter loop runs it: checkfilter, for-each over the value, a with
// scope on each item and the items appended by index to a new list.
TEST_F(InterpreterTest, AFilterLoopKeepsTheItemsWhoseAttributeMatches) {
    const Atom xmlClass = definition("XML");
    set(xmlClass, "prettyPrinting", kFalseAtom);
    const Atom doc =
        keep(construct(xmlClass, {text("<r><c id=\"1\">a</c><c id=\"2\">b</c><c id=\"1\"><d/></c></r>")}));
    const Atom items = keep(get(doc, "c"));
    const Atom lone = keep(construct(xmlClass, {text("<c id=\"7\"/>")}));
    struct Row {
        Atom value, id;
        const char* expected;
    };
    const Row rows[] = {
        {items, intToAtom(1), "<c id=\"1\">a</c>\n<c id=\"1\"><d/></c>"},
        {items, text("2"), "<c id=\"2\">b</c>"},
        {items, intToAtom(3), ""},
        {lone, intToAtom(7), "<c id=\"7\"/>"},
        {lone, intToAtom(1), ""},
    };
    for (const Row& row : rows) {
        const Atom found = keep(run("filterById", {row.value, row.id}));
        ASSERT_NE(core->asXMLList(found), nullptr) << row.expected;
        EXPECT_EQ(textOf(callAS3(found, "toXMLString")), row.expected);
    }
    const Atom first = keep(run("filterById", {items, intToAtom(2)}));
    EXPECT_EQ(
        core->strictEquals(atomObject(first)->getUintProperty(0), atomObject(items)->getUintProperty(1)),
        kTrueAtom)
        << "the filter keeps the items themselves, not copies";

    EXPECT_EQ(raised([&] {
                  run("filterById", {construct(definition("Object")), intToAtom(1)});
              }).errorId,
              int32_t(ErrorId::FilterNotSupported));
    EXPECT_EQ(raised([&] {
                  run("filterById", {kNullObjectAtom, intToAtom(1)});
              }).errorId,
              int32_t(ErrorId::NullObjectReference));
}

// The interpreter's own atoms: integers stay integers within the 54-bit payload, a zero
// remainder is the integer 0, and 0 and -2^53 negate to doubles.
TEST_F(InterpreterTest, ArithmeticKeepsIntegersInTheFullPayload) {
    const Atom sum = run("plus", {intToAtom(INT32_MAX), intToAtom(1)});
    ASSERT_TRUE(isIntegerAtom(sum));
    EXPECT_EQ(atomInteger(sum), 2147483648ll);
    const Atom zero = run("remainder", {intToAtom(-4), intToAtom(2)});
    EXPECT_EQ(zero, kIntegerZeroAtom);
    const Atom negativeZero = run("negated", {intToAtom(0)});
    ASSERT_TRUE(isDoubleAtom(negativeZero));
    EXPECT_TRUE(std::signbit(atomDouble(negativeZero)));
    const Atom beyond = run("negated", {integerToAtom(kIntegerAtomMin)});
    ASSERT_TRUE(isDoubleAtom(beyond));
    EXPECT_EQ(atomDouble(beyond), 9007199254740992.0);
    const Atom large = run("plus", {integerToAtom(kIntegerAtomMax), intToAtom(1)});
    ASSERT_TRUE(isDoubleAtom(large));
    EXPECT_EQ(atomDouble(large), 9007199254740992.0);
}

// Missing optional parameters see their defaults, the other locals undefined.
// A QName popped as the runtime name is the whole name, its namespace in place of the
// instruction's; any other value is only the local name, which the object lacks there.
TEST_F(InterpreterTest, AQNameOnTheStackIsTheWholeName) {
    const Atom target = object({{"x", intToAtom(7)}});
    const Atom qname = construct(definition("QName"), {text(""), text("x")});
    EXPECT_EQ(run("readOutsidePublic", {target, qname}), intToAtom(7));
    const Raised plainName = raised([&] { run("readOutsidePublic", {target, text("x")}); });
    EXPECT_EQ(plainName.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(plainName.errorId, 1081);
}

// A name once found on a defining script's global is still found first on a with scope
// that has it, and on that global again when the scope lacks it: with the global beneath
// the with scope, and with the with scope alone.
TEST_F(InterpreterTest, ALookupReachingTheGlobalStillSearchesTheScopesFirst) {
    const Atom owner = object({{"Math", intToAtom(1)}});
    const Atom other = object({{"x", intToAtom(1)}});
    for (const char* program : {"mathOwner", "mathBeneathWith"}) {
        SCOPED_TRACE(program);
        const Atom mathGlobal = run(program, {other});
        EXPECT_NE(mathGlobal, other);
        EXPECT_TRUE(isObjectAtom(mathGlobal));
        for (int call = 0; call < 2; ++call) {
            SCOPED_TRACE(call);
            EXPECT_EQ(run(program, {owner}), owner);
            EXPECT_EQ(run(program, {other}), mathGlobal);
        }
    }
}

// One property instruction meets receivers of many types in turn, each type more than
// once, and answers for each as its first lookup did, as the compiled twin does: int
// and untyped slots at different places, a constant, a getter, a method, dynamic
// properties and a primitive; writes convert to the slot's type or are refused; calls
// reach a subclass's override and a method held in a slot, and refuse what no function
// answers.
TEST_F(InterpreterTest, APropertyInstructionAnswersForEveryTypeItMeets) {
    auto make = [&](const char* type) { return construct(definition(type, "test.programs")); };
    const Atom cell = make("Cell"), box = make("Box"), fixed = make("Fixed"), computed = make("Computed"),
               caller = make("Caller"), overrider = make("Overrider"), boxedCallable = make("Box");
    const Atom writtenCell = make("Cell"), writtenBox = make("Box");
    set(cell, "x", intToAtom(3));
    set(box, "x", text("b"));
    const Atom dynamic = object({{"x", intToAtom(11)}});
    const Atom empty = object({});
    const Atom written = object({});
    const Atom callable = object({{"x", keep(get(caller, "x"))}});
    set(boxedCallable, "x", get(overrider, "x"));
    constexpr int32_t kNone = 0;
    struct Row {
        const char* what;
        Atom receiver;
        std::function<Atom()> expected;
        int32_t errorId;
    };
    const std::vector<Row> reads = {
        {"int slot", cell, [] { return intToAtom(3); }, kNone},
        {"untyped slot", box, [this] { return text("b"); }, kNone},
        {"dynamic", dynamic, [] { return intToAtom(11); }, kNone},
        {"constant", fixed, [] { return intToAtom(5); }, kNone},
        {"missing dynamic", empty, [] { return kUndefinedAtom; }, kNone},
        {"getter", computed, [] { return intToAtom(9); }, kNone},
        {"primitive", text("abc"), nullptr, int32_t(ErrorId::PropertyNotFound)},
    };
    const std::vector<std::pair<Row, Atom>> writes = {
        {{"int", writtenCell, [] { return intToAtom(7); }, kNone}, intToAtom(7)},
        {{"untyped", writtenBox, [this] { return text("s"); }, kNone}, text("s")},
        {{"int beyond 32 bits", writtenCell, [] { return intToAtom(5); }, kNone},
         integerToAtom((int64_t(1) << 40) + 5)},
        {{"undefined, untyped", writtenBox, [] { return kUndefinedAtom; }, kNone}, kUndefinedAtom},
        {{"double into int", writtenCell, [] { return intToAtom(2); }, kNone}, number(2.75)},
        {{"dynamic", written, [] { return intToAtom(4); }, kNone}, intToAtom(4)},
        {{"text into int", writtenCell, [] { return intToAtom(12); }, kNone}, text("12")},
        {{"constant", fixed, nullptr, int32_t(ErrorId::WriteToReadOnlyProperty)}, intToAtom(1)},
        {{"negative int", writtenCell, [] { return intToAtom(-1); }, kNone}, intToAtom(-1)},
        {{"getter only", computed, nullptr, int32_t(ErrorId::WriteToReadOnlyProperty)}, intToAtom(1)},
    };
    const std::vector<Row> calls = {
        {"method", caller, [] { return intToAtom(4); }, kNone},
        {"function value", callable, [] { return intToAtom(4); }, kNone},
        {"int slot", cell, nullptr, int32_t(ErrorId::NotAFunction)},
        {"method a subclass overrides", overrider, [] { return intToAtom(6); }, kNone},
        {"untyped slot holding a method", boxedCallable, [] { return intToAtom(6); }, kNone},
        {"getter of an int", computed, nullptr, int32_t(ErrorId::NotAFunction)},
        {"constant", fixed, nullptr, int32_t(ErrorId::NotAFunction)},
        {"the base class's method again", caller, [] { return intToAtom(4); }, kNone},
    };
    auto check = [&](const std::string& program, const Row& row, const std::vector<Atom>& args) {
        SCOPED_TRACE(program + ": " + row.what);
        if (row.errorId != kNone) {
            EXPECT_EQ(raised([&] { run(program, args); }).errorId, row.errorId);
            return;
        }
        const Atom answer = run(program, args);
        EXPECT_TRUE(sameValue(answer, row.expected())) << textOf(answer);
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const char* program : {"readX", "readXC"})
            for (const Row& row : reads) check(program, row, {row.receiver});
        for (const char* program : {"writeX", "writeXC"})
            for (const auto& [row, value] : writes) check(program, row, {row.receiver, value});
        for (const char* program : {"callX", "callXC"})
            for (const Row& row : calls) check(program, row, {row.receiver});
    }
}

// One property instruction meets dynamic objects in turn, as the interpreter's record of
// the name learns a type and the place of the key: plain objects, an instance of another
// dynamic type whose prototype holds the name, a dynamic type that declares the name, a
// dictionary, an array, a table grown to another capacity and a deleted key; the read of
// a lookup beneath a with scope meets the same objects. Each answer is the full lookup's
// (the compiled twins look up in full every time), and a write leaves the key in the
// object's table once.
TEST_F(InterpreterTest, ADynamicPropertyInstructionAnswersAsTheFullLookup) {
    const Atom open = definition("Open", "test.programs");
    set(prototypeOf(open)->toAtom(), "x", intToAtom(100));
    const Atom openCell = construct(definition("OpenCell", "test.programs"));
    const Atom dictionary = construct(definition("Dictionary", "vantor.utils"));
    set(dictionary, "x", intToAtom(5));
    const Atom list = array({});
    set(list, "x", intToAtom(6));
    set(openCell, "x", intToAtom(4));
    const Atom first = object({{"x", intToAtom(1)}}),
               second = object({{"y", intToAtom(0)}, {"x", intToAtom(2)}});
    const Atom ownX = construct(open), bare = construct(open), grown = object({{"x", intToAtom(7)}}),
               deleted = object({{"x", intToAtom(8)}}), empty = object({});
    set(ownX, "x", intToAtom(3));
    auto grow = [&](Atom o) {
        for (int i = 0; i < 40; ++i) set(o, ("k" + std::to_string(i)).c_str(), intToAtom(i));
    };
    auto remove = [&](Atom o) { atomObject(o)->deleteAtomProperty(text("x")); };
    struct Step {
        const char* what;
        Atom receiver;
        std::function<void()> before;
        std::function<Atom()> expected;
    };
    auto is = [](int32_t value) { return [value] { return intToAtom(value); }; };
    const auto undefined = [] { return kUndefinedAtom; };
    const std::vector<Step> reads = {
        {"plain object", first, nullptr, is(1)},
        {"another plain object", second, nullptr, is(2)},
        {"another dynamic type", ownX, nullptr, is(3)},
        {"the name on its prototype", bare, nullptr, is(100)},
        {"the first type again", first, nullptr, is(1)},
        {"a declared slot", openCell, nullptr, is(4)},
        {"a dictionary", dictionary, nullptr, is(5)},
        {"an array", list, nullptr, is(6)},
        {"a missing key", empty, nullptr, undefined},
        {"before growing", grown, nullptr, is(7)},
        {"after growing", grown, [&] { grow(grown); }, is(7)},
        {"before deleting", deleted, nullptr, is(8)},
        {"after deleting", deleted, [&] { remove(deleted); }, undefined},
        {"deleted, with the prototype's", ownX, [&] { remove(ownX); }, is(100)},
        {"the prototype changed", bare, [&] { set(prototypeOf(open)->toAtom(), "x", intToAtom(101)); },
         is(101)},
    };
    for (const Step& step : reads) {
        SCOPED_TRACE(step.what);
        if (step.before) step.before();
        // A name the object lacks is looked for beyond the with scope.
        const bool found = !isUndefinedAtom(step.expected());
        for (const char* program : {"readX", "readX", "readXC", "withLex", "withLex", "withLookupC"}) {
            if (!found && std::string(program).starts_with("with")) continue;
            const Atom answer = run(program, {step.receiver});
            EXPECT_TRUE(sameValue(answer, step.expected())) << program << ": " << textOf(answer);
        }
    }

    const Atom target = object({{"x", intToAtom(0)}}), fresh = object({}), openTarget = construct(open);
    auto keysNamedX = [&](Atom o) {
        const std::vector<std::string> names = forInNames(o);
        return std::count(names.begin(), names.end(), "x");
    };
    struct Write {
        Step step;
        Atom value;
        bool ownKey;
    };
    const std::vector<Write> writes = {
        {{"plain object", target, nullptr, is(10)}, intToAtom(10), true},
        {{"again", target, nullptr, is(11)}, intToAtom(11), true},
        {{"a new key", fresh, nullptr, is(12)}, intToAtom(12), true},
        {{"after growing", target, [&] { grow(target); }, is(13)}, intToAtom(13), true},
        {{"after deleting", target, [&] { remove(target); }, is(14)}, intToAtom(14), true},
        {{"over the prototype's", openTarget, nullptr, is(15)}, intToAtom(15), true},
        {{"a declared int slot", openCell, nullptr, is(16)}, text("16"), false},
        {{"a dictionary", dictionary, nullptr, is(17)}, intToAtom(17), true},
        {{"an array", list, nullptr, is(18)}, intToAtom(18), true},
        {{"the first again", target, nullptr, is(19)}, intToAtom(19), true},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.step.what);
        if (write.step.before) write.step.before();
        for (const char* program : {"writeX", "writeX", "writeXC"}) {
            const Atom answer = run(program, {write.step.receiver, write.value});
            EXPECT_TRUE(sameValue(answer, write.step.expected())) << program << ": " << textOf(answer);
        }
        EXPECT_TRUE(sameValue(run("readXC", {write.step.receiver}), write.step.expected()));
        if (write.ownKey) {
            EXPECT_EQ(keysNamedX(write.step.receiver), 1);
        }
    }
    EXPECT_TRUE(sameValue(run("readXC", {construct(open)}), intToAtom(101)));
}

// A method called by name from an interpreted method checks the argument count and
// coerces its int parameter on entry, as the same call from compiled code does: an
// integer beyond 32 bits wraps, and too few or too many arguments raise 1063 before the
// body runs.
TEST_F(InterpreterTest, AMethodCalledByNameChecksAndCoercesItsArguments) {
    const Atom caller = construct(definition("Caller", "test.programs"));
    struct Row {
        const char* what;
        Atom given;
        Atom expected;
    };
    const Row rows[] = {
        {"int", intToAtom(-3), intToAtom(-3)},
        {"int beyond 32 bits", integerToAtom((int64_t(1) << 40) + 5), intToAtom(5)},
        {"largest int plus one", integerToAtom(int64_t(INT32_MAX) + 1), intToAtom(INT32_MIN)},
        {"double", number(2.75), intToAtom(2)},
        {"text", text("12"), intToAtom(12)},
    };
    for (int round = 0; round < 2; ++round)
        for (const Row& row : rows)
            for (const char* program : {"passOne", "passOneC"}) {
                SCOPED_TRACE(std::string(program) + ": " + row.what);
                const Atom answer = run(program, {caller, row.given});
                EXPECT_TRUE(sameValue(answer, row.expected)) << textOf(answer);
            }
    const Raised none = raised([&] { run("passNone", {caller}); });
    EXPECT_EQ(none.errorId, int32_t(ErrorId::ArgumentCountMismatch));
    EXPECT_EQ(none.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(raised([&] {
                  run("passTwo", {caller, intToAtom(1)});
              }).errorId,
              int32_t(ErrorId::ArgumentCountMismatch));
}

// A typed return converts the value exactly as the full coercion to the return type
// does: a value that already fits comes back as the same atom, and every other one is
// converted or refused with the coercion's own error.
TEST_F(InterpreterTest, AReturnedValueMeetsTheFullCoercionToTheReturnType) {
    namespace method = P::script0::global::method;
    // The same atom, or for doubles and texts, the same kind and the same value.
    auto sameAtom = [this](Atom a, Atom b) {
        if (isDoubleAtom(a) && isDoubleAtom(b)) {
            const double x = atomDouble(a), y = atomDouble(b);
            return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
        }
        if (isStringAtom(a) && isStringAtom(b) && a != kNullStringAtom && b != kNullStringAtom)
            return textOf(a) == textOf(b);
        return a == b;
    };
    const struct {
        const char* program;
        uint32_t method;
    } returns[] = {
        {"asInt", method::test_programs_asInt},       {"asUint", method::test_programs_asUint},
        {"asNumber", method::test_programs_asNumber}, {"asBoolean", method::test_programs_asBoolean},
        {"asString", method::test_programs_asString}, {"asObject", method::test_programs_asObject},
        {"asVoid", method::test_programs_asVoid},     {"asCaller", method::test_programs_asCaller},
        {"asAny", method::test_programs_asAny},
    };
    const Atom values[] = {
        intToAtom(-3),
        integerToAtom((int64_t(1) << 40) + 5),
        integerToAtom(int64_t(INT32_MAX) + 1),
        integerToAtom(int64_t(UINT32_MAX) + 1),
        integerToAtom(-(int64_t(1) << 53)),
        number(2.75),
        number(-0.0),
        number(4294967296.0),
        core->nanAtom,
        text("12"),
        text(""),
        kTrueAtom,
        kFalseAtom,
        kNullObjectAtom,
        kNullStringAtom,
        kUndefinedAtom,
        construct(definition("Caller", "test.programs")),
        construct(definition("Computed", "test.programs")),
        object({}),
    };
    for (const auto& row : returns) {
        Traits* type = methodOf(row.method)->getMethodSignature()->returnTraits();
        for (const Atom value : values) {
            SCOPED_TRACE(std::string(row.program) + "(" + textOf(value) + ")");
            const Outcome interpreted = attempt([&] { return run(row.program, {value}); });
            const Outcome coerced = attempt([&] { return type ? toplevel->coerce(value, type) : value; });
            EXPECT_EQ(interpreted.error.errorId, coerced.error.errorId);
            EXPECT_EQ(interpreted.threw, coerced.threw);
            if (!coerced.threw && !interpreted.threw) {
                EXPECT_TRUE(sameAtom(interpreted.value, coerced.value))
                    << textOf(interpreted.value) << " != " << textOf(coerced.value);
            }
        }
    }
}

// The methods the verifier's calls bind to, by name.
struct CalleeRecorder : CodeWriter {
    void emitCall(FrameState*, const uint8_t*, uint32_t, MethodInfo* method, uint32_t, uint32_t,
                  Traits*) override {
        callees.push_back(method);
    }
    std::vector<MethodInfo*> callees;
};

// Math.min with numeric arguments binds to its two-number variant "_min"; with untyped
// ones to the public min. A String method binds to its "_" variant when the argument
// count fits it and every argument has its parameter's exact type: indexOf with a
// String, or a String and an int, but not with a Number or an untyped value; substring
// with no arguments at all. Either way the call answers as the public method would.
TEST_F(InterpreterTest, EarlyBoundCallsPreferTheirVariantWhereTheTypesFit) {
    namespace method = P::script0::global::method;
    const struct {
        const char* program;
        uint32_t method;
        const char* callee;
        std::vector<Atom> args;
        Atom expected;
    } rows[] = {
        {"smaller", method::test_programs_smaller, "_min", {intToAtom(3), number(2.5)}, number(2.5)},
        {"smallerOfAny", method::test_programs_smallerOfAny, "min", {intToAtom(3), number(2.5)}, number(2.5)},
        {"find", method::test_programs_find, "_indexOf", {text("abcb"), text("b")}, intToAtom(1)},
        {"findFrom",
         method::test_programs_findFrom,
         "_indexOf",
         {text("abcb"), text("b"), intToAtom(2)},
         intToAtom(3)},
        {"findFromNumber",
         method::test_programs_findFromNumber,
         "indexOf",
         {text("abcb"), text("b"), intToAtom(2)},
         intToAtom(3)},
        {"findAny", method::test_programs_findAny, "indexOf", {text("abcb"), text("c")}, intToAtom(2)},
        {"wholeSubstring", method::test_programs_wholeSubstring, "_substring", {text("abc")}, text("abc")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program);
        const Atom answer = run(row.program, row.args);
        EXPECT_TRUE(sameValue(answer, row.expected)) << textOf(answer);
        MethodInfo* info = methodOf(row.method);
        CalleeRecorder recorder;
        Verifier verifier(info, info->getMethodSignature(), toplevel, programsEnv, false);
        verifier.verify(&recorder);
        ASSERT_EQ(recorder.callees.size(), 1u);
        const std::string name = textOf(stringToAtom(recorder.callees[0]->getMethodName()));
        EXPECT_NE(name.find(row.callee), std::string::npos) << name;
        EXPECT_EQ(name.find(std::string("_") + row.callee), std::string::npos) << name;
    }
}

TEST_F(InterpreterTest, RegistersStartWithArgumentsDefaultsAndUndefined) {
    EXPECT_EQ(textOf(run("defaults", {intToAtom(1)})), "8xundefined");
    EXPECT_EQ(textOf(run("defaults", {intToAtom(1), intToAtom(2), text("y")})), "3yundefined");
}

// A throw inside a with block caught in the same method leaves no with scope: the
// handler's lookup finds the global object, not the with object.
TEST_F(InterpreterTest, AHandlerStartsWithoutTheScopesOfItsTryBlock) {
    EXPECT_EQ(run("withAfterCatch", {object({{"x", intToAtom(1)}})}), kFalseAtom);
}

// Each instruction that can raise finds the handler whose range holds it alone. The range
// starts with instructions that cannot raise, and the switch before it can raise as well,
// so a raise taken for any other instruction's offset finds no handler and escapes. The
// arithmetic, comparison and conversion rows meet a value whose valueOf throws, the
// object rows meet null; the last row is returnvalue's coercion to the int result.
TEST_F(InterpreterTest, ARaisingInstructionFindsTheHandlerOfItsOwnOffset) {
    const Multiname refuseName = programName("refuse");
    const Atom refusing = keep(object(
        {{"valueOf", keep(toplevel->getproperty(programs, &refuseName, toplevel->toVTable(programs)))}}));
    struct Row {
        const char* instruction;
        bool onNull;
    };
    const Row rows[] = {
        {"add", false},        {"subtract", false},    {"multiply", false},    {"negate", false},
        {"increment", false},  {"add_i", false},       {"subtract_i", false},  {"increment_i", false},
        {"bitand", false},     {"lessthan", false},    {"equals", false},      {"iflt", false},
        {"ifnge", false},      {"ifeq", false},        {"inclocal_i", false},  {"declocal", false},
        {"convert_i", false},  {"convert_d", false},   {"convert_u", false},   {"getproperty", true},
        {"setproperty", true}, {"callproperty", true}, {"callpropvoid", true}, {"pushscope", true},
        {"pushwith", true},    {"convert_o", true},    {"construct", true},    {"call", true},
        {"in", true},          {"decrement_i", false}, {"ifge", false},        {"returnvalue", false},
    };
    // The answer, or the message of a raise that no handler took.
    auto outcome = [&](int32_t kind, Atom value) -> std::string {
        ExceptionFrame frame(core);
        try {
            return textOf(run("raiseAlone", {intToAtom(kind), value}));
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            return "escaped: " + describe(core->currentException->atom).message;
        }
    };
    for (int32_t kind = 0; kind < int32_t(std::size(rows)); ++kind)
        EXPECT_EQ(outcome(kind, rows[kind].onNull ? kNullObjectAtom : refusing), "-1")
            << rows[kind].instruction;
    EXPECT_EQ(outcome(0, intToAtom(5)), "0") << "nothing raised, nothing caught";
}

// An error thrown two frames down and not caught by a handler of the wrong type passes
// on to the caller with its message.
TEST_F(InterpreterTest, AnUncaughtErrorLeavesEveryInterpretedFrame) {
    const Raised error = raised([&] { run("middle", {intToAtom(-1)}); });
    EXPECT_EQ(error.classId, Toplevel::kErrorClass);
    EXPECT_EQ(error.message, "negative");
    EXPECT_EQ(textOf(run("middle", {intToAtom(1)})), "2") << "the method runs again after the throw";
}

// A pending interrupt stops a tight loop of a program at its backward branch; a builtin
// method runs its loop to the end and leaves the interrupt pending.
TEST_F(InterpreterTest, AnInterruptStopsProgramLoopsButNeverBuiltinOnes) {
    std::vector<uint32_t> reasons;
    host->onInterrupt = [&](MethodEnv*, uint32_t reason) {
        reasons.push_back(reason);
        toplevel->throwError(ErrorId::ScriptTimeout);
    };
    core->raiseInterrupt(AvmCore::kScriptTimeout);
    const Raised timeout = raised([&] { run("spin", {}); });
    EXPECT_EQ(timeout.errorId, 1502);
    EXPECT_EQ(reasons, (std::vector<uint32_t>{AvmCore::kScriptTimeout}));

    MethodInfo* sumTo = methodOf(P::script0::global::method::test_programs_sumTo);
    sumTo->setFlag(MethodInfo::kBuiltin);
    core->raiseInterrupt(AvmCore::kScriptTimeout);
    EXPECT_EQ(run("sumTo", {intToAtom(1000)}), intToAtom(499500));
    EXPECT_EQ(core->interruptState.load(), int32_t(AvmCore::kScriptTimeout));
    EXPECT_EQ(reasons.size(), 1u);
    sumTo->clearFlag(MethodInfo::kBuiltin);
}

// The interrupt answered at a backward branch is raised at the branch's target: a handler
// whose range holds the target and not the branch takes it.
TEST_F(InterpreterTest, AnInterruptAtABackwardBranchIsRaisedAtItsTarget) {
    host->onInterrupt = [&](MethodEnv*, uint32_t) { toplevel->throwError(ErrorId::ScriptTimeout); };
    core->raiseInterrupt(AvmCore::kScriptTimeout);
    EXPECT_EQ(run("spinUnderHandler", {}), intToAtom(-1));
}

// At a backward lookupswitch the interrupt is raised at the byte before the switch's
// target: a handler whose range holds that byte alone takes it (recording the target's
// own offset, as the other branches do, lets Error #1502 escape to the caller).
TEST_F(InterpreterTest, AnInterruptAtABackwardSwitchIsRaisedAtTheByteBeforeItsTarget) {
    host->onInterrupt = [&](MethodEnv*, uint32_t) { toplevel->throwError(ErrorId::ScriptTimeout); };
    core->raiseInterrupt(AvmCore::kScriptTimeout);
    const Outcome outcome = attempt([&] { return run("switchSpinUnderHandler", {}); });
    EXPECT_FALSE(outcome.threw) << "escaped: " << outcome.error.message;
    EXPECT_EQ(outcome.value, intToAtom(-1));
}

// Every interpreted activation checks the native stack on entry; the host's overflow
// error ends a recursion that never ends by itself.
TEST_F(InterpreterTest, ADeepRecursionMeetsTheStackCheck) {
    int overflows = 0;
    host->onStackOverflow = [&](MethodEnv*) {
        ++overflows;
        core->stackLimit = 0;
        toplevel->throwError(ErrorId::StackOverflow);
    };
    volatile char here = 0;
    core->stackLimit = reinterpret_cast<uintptr_t>(&here) - 256 * 1024;
    const Raised error = raised([&] { run("deep", {intToAtom(0)}); });
    EXPECT_EQ(error.errorId, 1023);
    EXPECT_EQ(overflows, 1);
}

// Under "interp" each instruction writes one frame line before it runs, between the
// method's entry and exit lines.
TEST_F(InterpreterTest, TheInterpTraceWritesAFrameLinePerInstruction) {
    std::string trace;
    core->setConsoleStream(new (gc) CapturingStream(&trace));
    core->verboseFlags = kVerboseInterp;
    run("classify", {intToAtom(2)});
    core->verboseFlags = 0;
    EXPECT_EQ(trace.find("interp global/test.programs::classify\n                          ["), 0u) << trace;
    EXPECT_NE(trace.find(" 2] {} ()\n  0:getlocal1\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("{} (2)\n  1:lookupswitch default:"), std::string::npos) << trace;
    EXPECT_NE(trace.find("{} (30)\n  23:returnvalue\nexit global/test.programs::classify\n"),
              std::string::npos)
        << trace;
}

// ----- interpreted methods calling interpreted methods

// What interpreted callees see of the running methods, and what a throw leaves: each
// nested activation is one running method, innermost first; a throw caught two
// activations up leaves only the catching one (and its callers) running, the operand
// value below a call is still there after it, and the same calls run again afterwards.
TEST_F(InterpreterTest, NestedActivationsAreRunningMethodsUntilTheyEnd) {
    const std::string caller = textOf(run("nestedRunning", {intToAtom(0)}));
    EXPECT_EQ(caller.rfind("nestedRunning ", 0), 0u) << caller;
    const std::string outer = caller.substr(std::string("nestedRunning ").size());
    EXPECT_EQ(textOf(run("nestedRunning", {intToAtom(3)})),
              "nestedRunning nestedRunning nestedRunning nestedRunning " + outer);

    MethodFrame* before = core->currentMethodFrame;
    EXPECT_EQ(textOf(run("catchTwoUp", {intToAtom(5)})), "below6");
    EXPECT_EQ(textOf(run("catchTwoUp", {intToAtom(-1)})), "catchTwoUp " + outer + "2");
    EXPECT_EQ(core->currentMethodFrame, before);
    for (int round = 0; round < 3; ++round) {
        const Raised error = raised([&] { run("middle", {intToAtom(-1)}); });
        EXPECT_EQ(error.message, "negative");
        EXPECT_EQ(core->currentMethodFrame, before);
        EXPECT_EQ(textOf(run("nestedRunning", {intToAtom(1)})), "nestedRunning nestedRunning " + outer);
    }
}

// A collection while many activations are nested keeps each one's values: every
// activation's fresh text, kept in a register across the call below it, is intact after
// the innermost one collected and made new texts over what was freed.
TEST_F(InterpreterTest, ACollectionDuringADeepRecursionKeepsEveryActivationsValues) {
    for (const int32_t depth : {1, 40}) {
        std::string expected;
        for (int32_t i = 0; i <= depth; ++i) expected += std::to_string(i) + ".";
        EXPECT_EQ(textOf(run("keepDeep", {intToAtom(depth)})), expected) << depth;
    }
}

// An interpreted method calling interpreted ones: the defaults of missing optional
// parameters, a rest array, a dropped result; the count check (1063) and the
// conversions of arguments and of the result, raised to the caller with their errors.
TEST_F(InterpreterTest, CallsBetweenInterpretedMethodsKeepTheEntryRules) {
    EXPECT_EQ(textOf(run("callMany", {intToAtom(1)})), "8xundefined3yundefined2");
    const Atom target = construct(definition("Caller", "test.programs"));
    const Atom other = construct(definition("Overrider", "test.programs"));
    EXPECT_TRUE(sameValue(run("takeThrough", {target, integerToAtom((int64_t(1) << 40) + 5)}), intToAtom(5)));
    EXPECT_TRUE(sameValue(run("takeThrough", {target, text("12")}), intToAtom(12)));
    EXPECT_EQ(run("wantsCallerThrough", {other}), intToAtom(1)) << "a subclass fits";
    EXPECT_EQ(run("asCallerThrough", {target}), target);

    struct Row {
        const char* what;
        std::function<void()> call;
        int32_t errorId;
        int32_t classId;
    };
    const Row rows[] = {
        {"too few", [&] { run("passNone", {target}); }, int32_t(ErrorId::ArgumentCountMismatch),
         Toplevel::kArgumentErrorClass},
        {"too many",
         [&] {
             run("passTwo", {target, intToAtom(1)});
         },
         int32_t(ErrorId::ArgumentCountMismatch), Toplevel::kArgumentErrorClass},
        {"argument of another type", [&] { run("wantsCallerThrough", {text("no")}); },
         int32_t(ErrorId::TypeCoercionFailed), Toplevel::kTypeErrorClass},
        {"result of another type", [&] { run("asCallerThrough", {intToAtom(3)}); },
         int32_t(ErrorId::TypeCoercionFailed), Toplevel::kTypeErrorClass},
    };
    MethodFrame* before = core->currentMethodFrame;
    for (const Row& row : rows) {
        const Raised error = raised(row.call);
        EXPECT_EQ(error.errorId, row.errorId) << row.what;
        EXPECT_EQ(error.classId, row.classId) << row.what;
        EXPECT_EQ(core->currentMethodFrame, before) << row.what;
    }
}

// A method that calls itself passes an untyped value on and the same value as an int
// parameter, which each callee's entry converts. Whether the conversion is made by the
// outermost entry (depth 0), by the first call run in place (1) or by calls the method
// makes of itself in place (3), the int is the full coercion's answer, a refusal is the
// coercion's own error, and a refusal leaves no interpreted frame running.
TEST_F(InterpreterTest, ARecursionConvertsItsIntArgumentsAsTheFullCoercionDoes) {
    Traits* intType = core->builtinTraits[kBuiltinTypeInt - 1];
    const Multiname refuseName = programName("refuse");
    const Atom refusing = object(
        {{"valueOf", keep(toplevel->getproperty(programs, &refuseName, toplevel->toVTable(programs)))}});
    const Atom values[] = {
        intToAtom(-3),
        intToAtom(INT32_MAX),
        integerToAtom((int64_t(1) << 40) + 5),
        integerToAtom(int64_t(INT32_MIN) - 1),
        number(2.75),
        number(-0.0),
        core->nanAtom,
        text("12"),
        text("x"),
        kTrueAtom,
        kNullObjectAtom,
        kUndefinedAtom,
        construct(definition("Caller", "test.programs")),
        refusing,
    };
    MethodFrame* before = core->currentMethodFrame;
    for (const int32_t depth : {0, 1, 3}) {
        for (const Atom value : values) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", " + textOf(value));
            const Outcome coerced = attempt([&] { return toplevel->coerce(value, intType); });
            const Outcome interpreted = attempt([&] {
                return run("passDown", {intToAtom(depth), value, value});
            });
            EXPECT_EQ(interpreted.threw, coerced.threw);
            EXPECT_EQ(interpreted.error.errorId, coerced.error.errorId);
            EXPECT_EQ(interpreted.error.message, coerced.error.message);
            if (!coerced.threw && !interpreted.threw) {
                EXPECT_EQ(textOf(interpreted.value), textOf(value) + ":" + textOf(coerced.value));
            }
            EXPECT_EQ(core->currentMethodFrame, before);
        }
    }
}

// The count check and the defaults of calls a method makes of itself, from the outermost
// activation and from activations run in place: a missing optional parameter takes its
// default at every depth, and too few or too many arguments raise 1063 at the depth of
// the call, leaving no interpreted frame running; the same calls answer afterwards.
TEST_F(InterpreterTest, ARecursionMeetsTheCountCheckAndTakesItsDefaults) {
    MethodFrame* before = core->currentMethodFrame;
    for (const int32_t depth : {0, 1, 2, 5}) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(run("fromDefault", {intToAtom(depth)}), intToAtom(100 + depth * (depth + 1) / 2));
        for (const char* program : {"tooFewAtDepth", "tooManyAtDepth"}) {
            const Raised error = raised([&] { run(program, {intToAtom(depth)}); });
            EXPECT_EQ(error.errorId, int32_t(ErrorId::ArgumentCountMismatch)) << program;
            EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << program;
            EXPECT_EQ(core->currentMethodFrame, before) << program;
        }
        EXPECT_EQ(run("fromDefault", {intToAtom(depth)}), intToAtom(100 + depth * (depth + 1) / 2));
    }
}

// One call instruction whose receivers alternate between two objects calls, in turn, a
// method and another type's override of it, or the same method through a subclass that
// inherits it: each call runs the method of its own receiver's type. x.hop(a, b, n) calls
// a.hop(b, a, n - 1), so the receivers are x, a, b, a, b, ... and the answer is their
// letters, innermost first.
TEST_F(InterpreterTest, ACallInstructionRunsTheMethodOfEachReceiversType) {
    struct Kind {
        const char* type;
        char letter;
    };
    const Kind hopper{"Hopper", 'H'}, skipper{"Skipper", 'S'}, plain{"Plain", 'H'};
    const struct {
        Kind x, a, b;
    } rows[] = {
        {hopper, hopper, hopper},    {hopper, hopper, skipper}, {skipper, hopper, skipper},
        {skipper, skipper, skipper}, {hopper, plain, hopper},   {plain, skipper, plain},
    };
    for (const auto& row : rows) {
        const Atom x = construct(definition(row.x.type, "test.programs"));
        const Atom a = construct(definition(row.a.type, "test.programs"));
        const Atom b = construct(definition(row.b.type, "test.programs"));
        for (const int32_t n : {1, 2, 5}) {
            std::string expected(1, row.x.letter);
            for (int32_t depth = 1; depth <= n; ++depth)
                expected.insert(expected.begin(), depth % 2 ? row.a.letter : row.b.letter);
            EXPECT_EQ(textOf(call(x, "hop", {a, b, intToAtom(n)})), expected)
                << row.x.type << ".hop(" << row.a.type << ", " << row.b.type << ", " << n << ")";
        }
    }
}

// A recursion of activations that do not grow the native stack stops at about the depth
// of one whose every call is native: the host's overflow error at the stack check.
// Under an "interp" trace every call is native.
TEST_F(InterpreterTest, ARecursionStopsAtAboutTheSameDepthWhetherOrNotItsCallsAreNative) {
    int32_t depthAtOverflow = 0;
    host->onStackOverflow = [&](MethodEnv*) {
        int32_t depth = 0;
        for (MethodFrame* frame = core->currentMethodFrame; frame; frame = frame->next) ++depth;
        depthAtOverflow = depth;
        core->stackLimit = 0;
        toplevel->throwError(ErrorId::StackOverflow);
    };
    // Small frames, and frames so large that a deep recursion fills what one outermost
    // activation keeps for the activations it runs in place.
    const struct {
        const char* method;
        uintptr_t stackBytes;
    } cases[] = {{"deep", 256 * 1024}, {"deepWide", 2 * 1024 * 1024}};
    for (const auto& row : cases) {
        auto depthOfOverflow = [&]() {
            volatile char here = 0;
            core->stackLimit = reinterpret_cast<uintptr_t>(&here) - row.stackBytes;
            const Raised error = raised([&] { run(row.method, {intToAtom(0)}); });
            EXPECT_EQ(error.errorId, 1023) << row.method;
            return depthAtOverflow;
        };
        const int32_t inPlace = depthOfOverflow();
        std::string trace;
        core->setConsoleStream(new (gc) CapturingStream(&trace));
        core->verboseFlags = kVerboseInterp;
        const int32_t native = depthOfOverflow();
        core->verboseFlags = 0;
        EXPECT_GT(native, 10) << row.method;
        EXPECT_GE(inPlace, native * 3 / 4) << row.method << ", natively " << native;
        EXPECT_LE(inPlace, native * 4 / 3) << row.method << ", natively " << native;
    }
}

}  // namespace
}  // namespace Quenvar
