// The execution manager: the entries each kind of method gets through its life, the
// first-call binding of environments, lazy verification happening once, the verbose
// execution-policy lines, and bulk verification with its queues.

#include <gtest/gtest.h>

#include "tests/vm/CapturingStream.h"
#include "tests/vm/InvocationTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/exec/CompiledMethodEntry.h"
#include "vm/exec/Invocation.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/exec/NativeArgs.h"

namespace Quenvar {
namespace {

namespace G = abcblock::Glue;
namespace C = abcblock::Calls;
namespace Target = C::test_calls_Target;
namespace GlueMethods = G::test_glue_Glue::instance::method;

// Set in core->verboseFlags by the tests that read the execution-policy lines.
constexpr uint32_t kVerboseExecPolicy = 0x02000000;

// Entries have different function types, which can't be compared with each other. As plain
// addresses they can, and one table of cases can hold them all.
template <class Entry>
void* address(Entry entry) {
    return reinterpret_cast<void*>(entry);
}

const NativeMethodEntry* glueRow(uint32_t methodIndex) {
    // The table ends with a row whose index is -1. That test comes before the cast to unsigned, so
    // the end row is not taken for a method.
    for (const NativeMethodEntry* row = G::nativeMethods; row->methodIndex != -1; ++row)
        if (uint32_t(row->methodIndex) == methodIndex) return row;
    return nullptr;
}

// Loads the test blocks through its base class and adds a first call that survives errors, because
// these tests look at the entries left behind rather than at the call's result.
class ExecutionManagerTest : public InvocationTest {
protected:
    // Verifies the method of `env` the way its first call does, through the atom entry,
    // whatever the call itself then raises.
    void firstCall(MethodEnv* env, std::vector<Atom> argv) {
        ExceptionFrame frame(core);
        try {
            // argv[0] is the receiver and isn't counted, so argv must not be empty: a receiver and
            // two arguments give a count of 2.
            env->method()->atomEntry(env, int32_t(argv.size()) - 1, argv.data());
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    }
    Atom receiverOf(MethodInfo* method) { return instanceOf(method->declaringTraits())->toAtom(); }

    // Receives what the capturing stream prints. The stream gets its address, so it is a fixture
    // member that outlives the loading and the calls.
    std::string console;
};

TEST_F(ExecutionManagerTest, TheCoreFindsItsManager) {
    EXPECT_NE(manager, nullptr);
    // The core stores the manager as an ExecutionService, so the pointer is converted to that base
    // before the comparison.
    EXPECT_EQ(static_cast<ExecutionService*>(manager), core->execMgrInterface);
    EXPECT_EQ(ExecutionManager::unboxedSlotSize(nullptr), 8);
}

TEST_F(ExecutionManagerTest, NativeMethodsGetTheirThunkAndTheNativeAtomEntry) {
    // With a debugger attached, natives get a wrapper in place of their own thunk, as the next
    // test shows.
    core->debugger = nullptr;
    loadBlocks();
    struct Case {
        uint32_t method;
        void* stub;
    };
    // half returns a Number and count an int, so the two need different unboxed stubs.
    const Case cases[] = {
        {GlueMethods::half, address(&ExecutionManager::verifyThenCallUnboxedDouble)},
        {GlueMethods::count, address(&ExecutionManager::verifyThenCallUnboxed)},
    };
    for (const Case& c : cases) {
        MethodInfo* method = glueMethod(c.method);
        const NativeMethodEntry* row = glueRow(c.method);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(method->hasFlag(MethodInfo::kHasUnboxedNative));
        // The two differ: the implementation is the thunk, which unpacks an argument block, while
        // the direct entry is the C++ handler itself.
        EXPECT_EQ(method->nativeImpl(), row->thunk);
        EXPECT_EQ(method->directEntry().function, row->handler);

        MethodEnv* env = envOf(method);
        EXPECT_EQ(address(method->atomEntry), address(&ExecutionManager::verifyThenCallAtoms));
        EXPECT_EQ(address(method->unboxedEntry), c.stub);

        // A single call through the atom entry replaces both entries, the unboxed one included.
        firstCall(env, {newGlue()->toAtom(), intToAtom(4)});
        EXPECT_EQ(address(method->atomEntry), address(&invokeNative));
        EXPECT_EQ(address(method->unboxedEntry), row->thunk);
    }
}

TEST_F(ExecutionManagerTest, WithADebuggerNativesRunBetweenItsHooks) {
    loadBlocks();
    MethodInfo* half = glueMethod(GlueMethods::half);
    MethodEnv* env = envOf(half);
    Atom argv[] = {newGlue()->toAtom(), intToAtom(3)};
    // The first call verifies the method and then completes, 3 / 2 = 1.5. The second takes the
    // installed entry and must give the same.
    EXPECT_EQ(atomDouble(half->atomEntry(env, 1, argv)), 1.5);
    // The fixture's debugger is still attached here, so the hook-calling wrapper stands where the
    // row's thunk would be.
    EXPECT_EQ(address(half->unboxedEntry), address(&debugCallNativeDouble));
    EXPECT_EQ(atomDouble(half->atomEntry(env, 1, argv)), 1.5);
    EXPECT_EQ(core->callStack, nullptr) << "the call-stack entry is gone after the call";
}

TEST_F(ExecutionManagerTest, CompiledMethodsGetTheCompiledEntryByResultForm) {
    core->debugger = nullptr;
    loadBlocks();
    GlueObject* glue = newGlue();
    MethodInfo* scaled = glueMethod(GlueMethods::scaled);  // (by:Number = 2):Number
    MethodEnv* env = envOf(scaled);
    Atom argv[] = {glue->toAtom(), number(1.5)};
    // The compiled function multiplies by 3, so 1.5 gives 4.5. This call also installs the entries
    // checked below.
    const Atom result = scaled->atomEntry(env, 1, argv);
    ASSERT_TRUE(isDoubleAtom(result));
    EXPECT_EQ(atomDouble(result), 4.5);
    EXPECT_EQ(address(scaled->unboxedEntry), address(&invokeCompiledMethodForDouble));
    // Natives and compiled methods share this atom entry; what sets them apart is the unboxed
    // entry.
    EXPECT_EQ(address(scaled->atomEntry), address(&invokeNative));

    MethodInfo* joined = glueMethod(GlueMethods::joined);  // (sep:String, ...rest):String
    MethodEnv* joinedEnv = envOf(joined);
    Atom joinedArgv[] = {glue->toAtom(), text(",")};
    EXPECT_EQ(textOfAtom(joined->atomEntry(joinedEnv, 1, joinedArgv)), ",");
    EXPECT_EQ(address(joined->unboxedEntry), address(&invokeCompiledMethod));
    // sep has no default, so a call with the receiver alone is an argument count error.
    Atom none[] = {glue->toAtom()};
    EXPECT_EQ(raised([&] { joined->atomEntry(joinedEnv, 0, none); }).errorId, 1063);
}

TEST_F(ExecutionManagerTest, BytecodeMethodsGetTheInterpreterEntryThatFitsTheirSignature) {
    loadBlocks();
    Traits* target = callsInstanceType(Target::classIndex);
    Traits* other = callsInstanceType(C::test_calls_Other::classIndex);
    callsClassType(Target::classIndex);
    struct Case {
        const char* name;
        MethodInfo* method;
        void* atomEntry;
        void* unboxedEntry;
    };
    // Two independent choices meet here. Typed parameters select a coercing atom entry, with
    // separate forms for constructors, and a Number result selects the double form of the unboxed
    // entry, as for measure.
    const Case cases[] = {
        {"plain", callsMethod(Target::instance::method::plain), address(&interpreterEntry),
         address(&callAtomEntryUnboxed)},
        {"typed", callsMethod(Target::instance::method::typed), address(&interpreterEntryCoerced),
         address(&callAtomEntryUnboxed)},
        {"measure", callsMethod(Target::instance::method::measure), address(&interpreterEntry),
         address(&callAtomEntryUnboxedDouble)},
        {"typed constructor", target->init(), address(&interpreterCtorEntryCoerced),
         address(&callAtomEntryUnboxed)},
        {"untyped constructor", other->init(), address(&interpreterCtorEntry),
         address(&callAtomEntryUnboxed)},
        {"static untyped", callsMethod(Target::statics::method::loose), address(&interpreterEntry),
         address(&callAtomEntryUnboxed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodEnv* env = envOf(c.method);
        // A receiver and five ints, whatever the method declares. If the call then raises,
        // firstCall absorbs it, and the entries are already in place because verification comes
        // before the run.
        std::vector<Atom> argv(6, intToAtom(1));
        argv[0] = receiverOf(c.method);
        firstCall(env, argv);
        EXPECT_EQ(address(c.method->atomEntry), c.atomEntry);
        EXPECT_EQ(address(c.method->unboxedEntry), c.unboxedEntry);
        EXPECT_TRUE(c.method->hasFlag(MethodInfo::kInterpreted));
    }
}

TEST_F(ExecutionManagerTest, EnvironmentsTakeTheMethodsEntryOnTheirFirstCall) {
    core->debugger = nullptr;
    loadBlocks();
    MethodInfo* half = glueMethod(GlueMethods::half);
    MethodEnv* env = envOf(half);
    // An environment has an entry of its own beside the method's. It starts as a binding stub and,
    // once called, holds the method's unboxed entry.
    EXPECT_EQ(address(env->entry), address(&ExecutionManager::bindEntryOnFirstCallDouble))
        << "a Number result needs the double form of the stub";
    GlueObject* glue = newGlue();
    // Slot 0 is the receiver's pointer and slot 1 the raw bits of the double, not an atom.
    const uint64_t block[] = {pointer(glue), bits(9)};
    // entry is declared with an integer result. It has to be cast back to the double form before
    // the call, since calling a function through the wrong type is undefined.
    const auto call = MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->entry);
    EXPECT_EQ(call(env, 1, block), 4.5) << "the first call verifies and runs the method";
    EXPECT_EQ(address(env->entry), glueRow(GlueMethods::half)->thunk);
    // Reads env->entry again: call still holds the address of the stub.
    EXPECT_EQ(MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->entry)(env, 1, block), 4.5);

    MethodEnv* count = envOf(glueMethod(GlueMethods::count));
    EXPECT_EQ(address(count->entry), address(&ExecutionManager::bindEntryOnFirstCall));
    // The declared int travels as a plain 3 and the two rest values as atoms. The native adds the
    // number of rest values to its argument, 3 + 2 = 5.
    const uint64_t countBlock[] = {pointer(glue), 3, intToAtom(1), intToAtom(2)};
    EXPECT_EQ(count->entry(count, 3, countBlock), 5u) << "extra arguments follow the declared ones as atoms";
    EXPECT_EQ(GlueObject::lastRest, (std::vector<Atom>{intToAtom(1), intToAtom(2)}));
}

TEST_F(ExecutionManagerTest, TheUnboxedEntryOfABytecodeMethodReachesItsAtomEntry) {
    loadBlocks();
    MethodInfo* measure = callsMethod(Target::instance::method::measure);
    MethodEnv* env = envOf(measure);
    ScriptObject* receiver = instanceOf(measure->declaringTraits());
    // measure takes no arguments, so the block is the receiver alone and the count is 0.
    const uint64_t block[] = {pointer(receiver)};
    const auto call = MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->entry);
    EXPECT_EQ(call(env, 0, block), 2.5) << "the first call verifies and interprets the method";
    ASSERT_NE(measure->unboxedEntry, nullptr);
    // This unboxed entry is the double form that passes the call on to the interpreter's atom
    // entry.
    EXPECT_EQ(address(env->entry), address(measure->unboxedEntry));
    EXPECT_EQ(MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->entry)(env, 0, block), 2.5);
}

TEST_F(ExecutionManagerTest, ABytecodeMethodIsVerifiedOnceOnItsFirstCall) {
    loadBlocks();
    core->verboseFlags |= kVerboseExecPolicy;
    // The stream is in place before the first call, as the line is printed during verification. It
    // is detached again before the text is read.
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    MethodInfo* plain = callsMethod(Target::instance::method::plain);
    MethodEnv* env = envOf(plain);
    const Atom receiver = receiverOf(plain);
    firstCall(env, {receiver, intToAtom(1), intToAtom(2)});
    // Repeats the same call; a second verification would print a second line.
    firstCall(env, {receiver, intToAtom(1), intToAtom(2)});
    core->setConsoleStream(nullptr);
    size_t lines = 0;
    // Counts the occurrences by searching on from one character past the last match.
    for (size_t at = console.find("execpolicy interp "); at != std::string::npos;
         at = console.find("execpolicy interp ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << console;
    EXPECT_NE(console.find("plain"), std::string::npos) << console;
}

TEST_F(ExecutionManagerTest, EveryBytecodeMethodReportsItsThresholdWhenItsRecordIsMade) {
    core->verboseFlags |= kVerboseExecPolicy;
    // Flag and stream must be set before loadBlocks, because these lines appear while the method
    // records are made.
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    loadBlocks();
    core->setConsoleStream(nullptr);
    size_t lines = 0;
    for (size_t at = console.find("execpolicy OSR=0 ("); at != std::string::npos;
         at = console.find("execpolicy OSR=0 (", at + 1))
        ++lines;
    // A lower bound, since the methods of the other loaded blocks may print lines too.
    EXPECT_GE(lines, C::methodCount) << console;
    EXPECT_EQ(console.find("half"), std::string::npos) << "natives print no line: " << console;
    EXPECT_EQ(console.find("OSR=1"), std::string::npos);
    EXPECT_FALSE(callsMethod(Target::instance::method::plain)->hasFlag(MethodInfo::kHasOsrThreshold));
}

TEST_F(ExecutionManagerTest, BulkVerificationTakesScriptsAndDefersMethodsWithoutAScope) {
    // Set before loading, so that the methods get no first-call stubs when their signatures are
    // resolved.
    core->verifyAll = true;
    loadBlocks();
    MethodInfo* plain = callsMethod(Target::instance::method::plain);
    plain->resolveSignature(toplevel);
    EXPECT_EQ(plain->atomEntry, nullptr) << "no lazy stubs in bulk mode";

    AbcEnv* abcEnv = keep(AbcEnv::create(gc, calls, nullptr));
    // Preparing the block verifies its script initializer at once, without any call.
    manager->onBlockPrepared(toplevel, abcEnv);
    MethodInfo* scriptInit = calls->scriptTraits.get(0)->init();
    EXPECT_TRUE(scriptInit->hasFlag(MethodInfo::kVerified));
    EXPECT_FALSE(scriptInit->hasFlag(MethodInfo::kVerifyPending));
    EXPECT_EQ(address(scriptInit->atomEntry), address(&interpreterCtorEntry)) << "it initializes its script";

    // A class type queued without its class ever made: its initializer verifies, its
    // other methods wait for a scope that never comes, and the drain ends.
    manager->enqueueType(callsInstanceType(Target::classIndex));
    manager->drainVerifyQueues(toplevel, abcEnv);
    EXPECT_TRUE(callsInstanceType(Target::classIndex)->init()->hasFlag(MethodInfo::kVerified));
    EXPECT_TRUE(plain->hasFlag(MethodInfo::kVerifyPending));
    EXPECT_FALSE(plain->hasFlag(MethodInfo::kVerified));
    // The drain empties the type queue but keeps the methods it couldn't verify, which is why the
    // two counts differ. Waiting for them to reach zero would not end.
    EXPECT_GT(manager->pendingMethodCount(), 0u);
    EXPECT_EQ(manager->pendingTypeCount(), 0u);

    // A method left without entries is an error of the running code, not a null call.
    MethodEnv* env = envOf(plain);
    Atom argv[] = {receiverOf(plain), intToAtom(1), intToAtom(2)};
    // Goes through the atom route; the block below goes through the environment's own entry. Both
    // have to raise error 1001.
    EXPECT_EQ(raised([&] { invokeMethodEnv(toplevel, env, 2, argv); }).errorId, 1001);
    // The receiver is a bare pointer, while the two arguments stay atoms because plain's
    // parameters are untyped.
    const uint64_t block[] = {pointer(atomObject(argv[0])), intToAtom(1), intToAtom(2)};
    EXPECT_EQ(raised([&] { env->entry(env, 2, block); }).errorId, 1001);
}

TEST_F(ExecutionManagerTest, VerifyOnlyMethodsReturnUndefined) {
    core->verifyAll = true;
    // Together with verifyAll this still verifies the initializer, but installs a stub that
    // returns undefined in place of an interpreter entry.
    core->verifyOnly = true;
    loadBlocks();
    AbcEnv* abcEnv = keep(AbcEnv::create(gc, calls, nullptr));
    manager->enqueueType(callsInstanceType(Target::classIndex));
    manager->drainVerifyQueues(toplevel, abcEnv);
    MethodInfo* init = callsInstanceType(Target::classIndex)->init();
    EXPECT_EQ(address(init->atomEntry), address(&ExecutionManager::returnUndefinedStub));
    core->verifyOnly = false;
}

}  // namespace
}  // namespace Quenvar
