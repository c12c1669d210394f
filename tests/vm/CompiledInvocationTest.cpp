// The unboxed entries of compiled methods: argument counts, defaults in the native form
// of their parameters, Object and untyped parameters, Number results; method frames
// pushed by compiled code, and a throw from one compiled method caught in another.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/vm/AotTestSupport.h"

namespace A = abcblock::Aot;
namespace M = abcblock::Aot::test_aot_Target::instance::method;
using Quenvar::AotProbe;

// The compiled methods of the Aot block.
namespace abcblock::Aot::code {
Atom test_aot_Target_cinit(ClassClosure*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
Atom test_aot_Target_iinit(ScriptObject*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}

// The digits show which argument landed where: 4 and 2 give 42, and swapped they would give 24.
int32_t test_aot_Target_instance_pair(ScriptObject*, int32_t a, int32_t b, MethodEnv*) {
    ++AotProbe::get().calls;
    return a * 10 + b;
}

// Stores each parameter exactly as it arrived, so the tests can compare native forms. It returns
// `s` so that a String result can be checked against the very pointer that was passed in.
String* test_aot_Target_instance_defaults(ScriptObject*, int32_t i, uint32_t u, double n, String* s, bool b,
                                          Atom o, String* none, Atom any, MethodEnv*) {
    AotProbe& probe = AotProbe::get();
    ++probe.calls;
    probe.i = i;
    probe.u = u;
    probe.n = n;
    probe.s = s;
    probe.b = b;
    probe.o = o;
    probe.none = none;
    probe.any = any;
    return s;
}

// `rest` holds only the surplus, as atoms, without the receiver or `first`. The atoms are copied
// into the probe so the test can read them after the call has ended.
uint32_t test_aot_Target_instance_gather(ScriptObject*, int32_t first, const Atom* rest, uint32_t restCount,
                                         MethodEnv*) {
    AotProbe& probe = AotProbe::get();
    ++probe.calls;
    probe.i = first;
    probe.elements.assign(rest, rest + restCount);
    return restCount;
}

int32_t test_aot_Target_instance_counted(ScriptObject*, int32_t a, String* b, const Atom* arguments,
                                         uint32_t count, MethodEnv*) {
    AotProbe& probe = AotProbe::get();
    ++probe.calls;
    probe.i = a;
    probe.s = b;
    // Element 0 is the receiver, which `count` leaves out.
    probe.elements.assign(arguments, arguments + count + 1);
    return int32_t(count);
}

// Has no parameter through which surplus arguments could be seen, so the caller has to discard
// them.
int32_t test_aot_Target_instance_dropping(ScriptObject*, int32_t a, MethodEnv*) {
    ++AotProbe::get().calls;
    return a;
}

double test_aot_Target_instance_half(ScriptObject*, double n, MethodEnv*) {
    return n / 2;
}

// Returns the untyped parameter, so the result shows whether undefined passed through unchanged.
Atom test_aot_Target_instance_objects(ScriptObject*, Atom o, Atom any, MethodEnv*) {
    AotProbe& probe = AotProbe::get();
    ++probe.calls;
    probe.o = o;
    probe.any = any;
    return any;
}

// Pushes its own method frame before throwing. That frame is current at the moment of the throw,
// so the catcher can tell whether the chain was really unwound back to its own.
Atom test_aot_Target_instance_thrower(ScriptObject*, Atom v, MethodEnv* env) {
    Quenvar::MethodFrameScope frame(env->core(), env);
    Quenvar::aotThrow(frame.frame(), v);
}

// try { thrower(v) } with two handlers: [10, 18) for the probe's type, [20, 30) for
// every value. The probe says at which position the throw happens.
Atom test_aot_Target_instance_catcher(ScriptObject* self, Atom v, MethodEnv* env) {
    AvmCore* core = env->core();
    AotProbe& probe = AotProbe::get();
    Quenvar::MethodFrameScope frame(core, env);
    // The first two numbers are the start and the excluded end of the region. `types` runs
    // parallel to it, and a null type takes every value.
    static const Quenvar::AotHandlerRecord handlers[] = {{10, 18, 0, 0, 0, 0}, {20, 30, 0, 0, 0, 0}};
    Traits* const types[] = {probe.firstHandlerType, nullptr};
    // Declared outside the `try`, since the handler search in the catch block needs the position
    // where the throw happened.
    int32_t position = -1;
    Quenvar::ExceptionFrame exceptionFrame(core);
    try {
        position = probe.throwPosition;
        // An argument block is the receiver followed by the arguments, so this one-argument call
        // passes two words.
        const uint64_t block[] = {reinterpret_cast<uint64_t>(self), v};
        Quenvar::invokeCompiledMethod(probe.throwerEnv, 1, block);
        return Quenvar::kUndefinedAtom;
    } catch (const Quenvar::ScriptThrow& thrown) {
        Atom caught = 0;
        // Returns only when a handler fits, with its index and the caught value. Otherwise the
        // throw goes on from here, the lines below do not run, and `handlerIndex` keeps the -1 the
        // test put there.
        probe.handlerIndex = Quenvar::aotFindExceptionHandler(env, &exceptionFrame, thrown, position, 2,
                                                              handlers, types, &caught);
        probe.frameRestoredInHandler = core->currentMethodFrame == frame.frame();
        probe.tryReentered = core->exceptionFrame == &exceptionFrame;
        return caught;
    }
}
}  // namespace abcblock::Aot::code

namespace Quenvar {
namespace {

class CompiledInvocationTest : public AotTest {
protected:
    // `args` begins with the receiver, which argc leaves out: {self, 4, 2} is a call with argc 2.
    uint64_t call(uint32_t method, std::vector<uint64_t> args) {
        return invokeCompiledMethod(aotEnv(method), int32_t(args.size()) - 1, args.data());
    }
    Raised callRaising(uint32_t method, std::vector<uint64_t> args) {
        return raised([&] { call(method, args); });
    }
};

TEST_F(CompiledInvocationTest, ArgumentCountsOutsideTheSignatureRaise1063BeforeTheMethodRuns) {
    ScriptObject* self = newTarget();
    struct Case {
        uint32_t method;
        int32_t argc;
        const char* expectedAndGot;
    };
    for (const Case& c : {Case{M::pair, 1, "Expected 2, got 1"}, Case{M::pair, 3, "Expected 2, got 3"},
                          Case{M::pair, 0, "Expected 2, got 0"}, Case{M::gather, 0, "Expected 1, got 0"}}) {
        SCOPED_TRACE(c.expectedAndGot);
        // One word more than argc, for the receiver. The arguments are zeros, since only their
        // number matters to the check.
        std::vector<uint64_t> args(size_t(c.argc) + 1, 0);
        args[0] = pointer(self);
        const Raised error = callRaising(c.method, args);
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.errorId, 1063);
        EXPECT_NE(error.message.find(c.expectedAndGot), std::string::npos) << error.message;
    }
    // The counter is still 0 after four refused calls, so the count is checked before any compiled
    // code is entered. `gather` with no arguments is refused too: its rest parameter does not
    // replace the required `first`.
    EXPECT_EQ(AotProbe::get().calls, 0);
    EXPECT_EQ(callRaising(M::dropping, {pointer(self)}).errorId, 1063)
        << "dropped extras do not make up for a missing one";
}

TEST_F(CompiledInvocationTest, LeftOutOptionalParametersReceiveTheirDefaultsInNativeForm) {
    ScriptObject* self = newTarget();
    const AotProbe& probe = AotProbe::get();
    const uint64_t result = call(M::defaults, {pointer(self)});
    EXPECT_EQ(probe.i, -7);
    EXPECT_EQ(probe.u, 4294967295u);
    EXPECT_EQ(probe.n, 3.0) << "an integral Number default is a double";
    EXPECT_EQ(textOf(probe.s), "dflt");
    EXPECT_EQ(result, pointer(probe.s)) << "a String result is its pointer";
    EXPECT_TRUE(probe.b);
    EXPECT_EQ(probe.o, kNullObjectAtom);
    EXPECT_EQ(probe.none, nullptr) << "a null String default is the null pointer";
    EXPECT_EQ(probe.any, kUndefinedAtom);

    // Passed values arrive as given; the ones after them still take their defaults.
    String* text = interned("given");
    // Passes four of the eight parameters. The -3 is sign-extended to fill its slot, and the
    // double travels as its bit pattern through `bits`.
    call(M::defaults, {pointer(self), uint64_t(int64_t(-3)), 17, bits(1.5), pointer(text)});
    EXPECT_EQ(probe.i, -3);
    EXPECT_EQ(probe.u, 17u);
    EXPECT_EQ(probe.n, 1.5);
    EXPECT_EQ(probe.s, text);
    EXPECT_TRUE(probe.b);
    EXPECT_EQ(probe.none, nullptr);
}

// The words 0xFFFFFFFF00000001 and 0x100000002 read as 1 and 2 in their low halves, so `pair`
// gives 1 * 10 + 2 = 12. In the same way 0x100000000 is false as a Boolean, although the whole
// word is not zero.
TEST_F(CompiledInvocationTest, ThirtyTwoBitArgumentsAreReadAsThirtyTwoBits) {
    ScriptObject* self = newTarget();
    // Bits above the low 32 of an int slot are not part of the value.
    EXPECT_EQ(int32_t(call(M::pair, {pointer(self), 0xFFFFFFFF00000001ull, 0x100000002ull})), 12);
    const AotProbe& probe = AotProbe::get();
    call(M::defaults, {pointer(self), 0, 0, bits(0), 0, 0x100000000ull});
    EXPECT_FALSE(probe.b) << "a Boolean is its low 32 bits";
}

TEST_F(CompiledInvocationTest, NumberResultsComeBackThroughTheDoubleEntry) {
    ScriptObject* self = newTarget();
    const uint64_t args[] = {pointer(self), bits(9)};
    // A Number result is returned as a real double by this entry, not as a word; half of 9 gives
    // 4.5.
    EXPECT_EQ(invokeCompiledMethodForDouble(aotEnv(M::half), 1, args), 4.5);
    const uint64_t nan[] = {pointer(self), bits(std::nan(""))};
    EXPECT_TRUE(std::isnan(invokeCompiledMethodForDouble(aotEnv(M::half), 1, nan)));
    // The block still contains the 9, but argc says 0, so the call is refused: the count decides,
    // not what lies in memory.
    const Raised error = raised([&] { invokeCompiledMethodForDouble(aotEnv(M::half), 0, args); });
    EXPECT_EQ(error.errorId, 1063);
}

TEST_F(CompiledInvocationTest, ExtraArgumentsAreAcceptedWhereTheSignatureTakesThem) {
    ScriptObject* self = newTarget();
    EXPECT_EQ(call(M::pair, {pointer(self), 4, 2}), 42u);
    // Declared parameters are passed in native form and the surplus as atoms, which is why 7 is
    // plain and the extras are boxed.
    EXPECT_EQ(call(M::dropping, {pointer(self), 7, intToAtom(1), intToAtom(2)}), 7u)
        << "`...` drops the surplus";
    EXPECT_EQ(call(M::gather, {pointer(self), 1, intToAtom(1), intToAtom(2), intToAtom(3)}), 3u);
}

TEST_F(CompiledInvocationTest, ObjectParametersMakeEveryNullFormNullAndUntypedOnesKeepUndefined) {
    ScriptObject* self = newTarget();
    const AotProbe& probe = AotProbe::get();
    struct Case {
        uint64_t passed;
        Atom expected;
    };
    const Atom object = self->toAtom();
    // An Object argument may arrive as a raw pointer or as an atom. Undefined, the null string
    // atom and 0 all become the null object atom, a raw pointer becomes the object's atom, and
    // finished atoms such as the int 5 pass unchanged.
    for (const Case& c : {Case{kUndefinedAtom, kNullObjectAtom}, Case{kNullStringAtom, kNullObjectAtom},
                          Case{0, kNullObjectAtom}, Case{pointer(self), object}, Case{object, object},
                          Case{intToAtom(5), intToAtom(5)}}) {
        SCOPED_TRACE(c.passed);
        EXPECT_EQ(call(M::objects, {pointer(self), c.passed, kUndefinedAtom}), kUndefinedAtom);
        EXPECT_EQ(probe.o, c.expected);
        EXPECT_EQ(probe.any, kUndefinedAtom);
    }
}

// A method that has answered a complete call is called again with other counts and
// forms: each later call is checked and converted as the first was.
TEST_F(CompiledInvocationTest, CallsAfterTheFirstAreCheckedAndConvertedAsTheFirstWas) {
    ScriptObject* self = newTarget();
    AotProbe& probe = AotProbe::get();
    struct Case {
        std::vector<uint64_t> args;
        int32_t errorId;  // 0: the call answers `result`
        uint64_t result;
    };
    // The valid calls and the wrong counts alternate, so a shortcut learned from a valid call is
    // tried at once with 1 and 3 arguments. In the last case -1 and 3 give -1 * 10 + 3 = -7, which
    // comes back sign-extended to 64 bits.
    const Case cases[] = {
        {{pointer(self), 4, 2}, 0, 42},
        {{pointer(self), 4}, 1063, 0},
        {{pointer(self), 4, 2, 1}, 1063, 0},
        {{pointer(self), 0xFFFFFFFF00000001ull, 0x100000002ull}, 0, 12},
        {{pointer(self), uint64_t(int64_t(-1)), 3}, 0, uint64_t(int64_t(-7))},
    };
    // A negative count is refused before the method has learned anything and after.
    const uint64_t receiverOnly[] = {pointer(self)};
    // Goes around `call`, which derives argc from the vector, so that -1 can be passed with a
    // valid receiver.
    auto negativeCount = [&] {
        return raised([&] { invokeCompiledMethod(aotEnv(M::pair), -1, receiverOnly); });
    };
    EXPECT_EQ(negativeCount().errorId, 1063);
    // The first round contains the first complete call of `pair`; the second repeats everything
    // once that call has been learned from.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(negativeCount().errorId, 1063) << "round " << round;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", argc " << c.args.size() - 1);
            // The method counter is compared around each refused call, because the valid cases in
            // between also raise it.
            const int32_t callsBefore = probe.calls;
            if (c.errorId) {
                EXPECT_EQ(callRaising(M::pair, c.args).errorId, c.errorId);
                EXPECT_EQ(probe.calls, callsBefore) << "nothing of the method runs";
            } else {
                EXPECT_EQ(call(M::pair, c.args), c.result);
            }
        }
    }

    // After a call that passes every parameter, one that passes none still gets the
    // defaults, and an Object parameter still gets its null forms made null.
    call(M::defaults, {pointer(self), 1, 2, bits(0.5), 0, 0, kUndefinedAtom, 0, kUndefinedAtom});
    // All eight parameters were passed, which is the form a shortcut would be learned from, and
    // undefined for `o` still had to become null.
    EXPECT_EQ(probe.o, kNullObjectAtom);
    call(M::defaults, {pointer(self)});
    EXPECT_EQ(probe.i, -7);
    EXPECT_EQ(textOf(probe.s), "dflt");
    // The second round matters most: had the first complete call let later ones skip the
    // conversion, the null string atom would reach the method unchanged.
    for (int round = 0; round < 2; ++round) {
        call(M::objects, {pointer(self), kNullStringAtom, kUndefinedAtom});
        EXPECT_EQ(probe.o, kNullObjectAtom) << "round " << round;
    }
}

// The first complete call judges whether later calls may skip it, once: a method that
// needs an Array or rewrites an Object parameter is never passed through, and its
// later calls, with any count, still build what it needs.
TEST_F(CompiledInvocationTest, TheFirstCompleteCallDecidesOnceWhetherLaterCallsSkipIt) {
    ScriptObject* self = newTarget();
    AotProbe& probe = AotProbe::get();
    struct Case {
        uint32_t method;
        std::vector<uint64_t> args;
        uint32_t learned;
    };
    // `pair` learns 2, its full argument count. `objects` has an Object parameter to rewrite,
    // while `gather` and `counted` need an Array, so each of them is marked as never passed
    // through.
    const Case cases[] = {
        {M::pair, {pointer(self), 4, 2}, 2},
        {M::objects, {pointer(self), kNullStringAtom, kUndefinedAtom}, MethodInfo::kNeverPassThrough},
        {M::gather, {pointer(self), 1, intToAtom(2)}, MethodInfo::kNeverPassThrough},
        {M::counted, {pointer(self), 1, 0}, MethodInfo::kNeverPassThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        MethodInfo* method = aotEnv(c.method)->method();
        for (int round = 0; round < 3; ++round) {
            const int32_t callsBefore = probe.calls;
            call(c.method, c.args);
            EXPECT_EQ(probe.calls, callsBefore + 1);
            // The value is read after each of three calls, so it must be set by the first and must
            // not change afterwards.
            EXPECT_EQ(method->passThroughArgCount(), c.learned) << "round " << round;
        }
    }
    call(M::gather, {pointer(self), 7, intToAtom(8), intToAtom(9)});
    // A call with two surplus arguments, after the decision was made on a call with one, still
    // gets an Array of the right size.
    EXPECT_EQ(probe.elements, (std::vector<Atom>{intToAtom(8), intToAtom(9)}));
    call(M::objects, {pointer(self), 0, kUndefinedAtom});
    EXPECT_EQ(probe.o, kNullObjectAtom);
}

TEST_F(CompiledInvocationTest, ARestParameterReceivesTheSurplusAsAnArray) {
    ScriptObject* self = newTarget();
    const AotProbe& probe = AotProbe::get();
    String* text = interned("x");
    // Three arguments minus the one declared parameter leave a surplus of 2, already boxed and in
    // call order.
    EXPECT_EQ(call(M::gather, {pointer(self), 5, intToAtom(1), stringToAtom(text)}), 2u);
    EXPECT_EQ(probe.i, 5);
    EXPECT_EQ(probe.elements, (std::vector<Atom>{intToAtom(1), stringToAtom(text)}));
    EXPECT_EQ(call(M::gather, {pointer(self), 6}), 0u) << "no surplus is an empty Array";
    EXPECT_TRUE(probe.elements.empty());
}

TEST_F(CompiledInvocationTest, ArgumentsStartWithTheReceiverAndHoldEveryArgumentBoxed) {
    ScriptObject* self = newTarget();
    const AotProbe& probe = AotProbe::get();
    String* text = interned("b");
    EXPECT_EQ(call(M::counted, {pointer(self), uint64_t(int64_t(-4)), pointer(text)}), 2u)
        << "the count is argc";
    // The same call delivers the arguments twice: native in `a` and `b`, and boxed in the array,
    // where the native -4 appears as an int atom and the pointer as a string atom.
    EXPECT_EQ(probe.elements, (std::vector<Atom>{self->toAtom(), intToAtom(-4), stringToAtom(text)}));
    EXPECT_EQ(probe.i, -4);
    EXPECT_EQ(probe.s, text);

    // Surplus arguments follow as the atoms they are; a null String is the null string atom.
    EXPECT_EQ(call(M::counted, {pointer(self), 1, 0, kTrueAtom, kUndefinedAtom}), 4u);
    // The 0 passed for `b` is boxed by its declared type, giving the null string atom and not an
    // int or the null object. With four arguments there are five elements, the receiver included.
    EXPECT_EQ(probe.elements,
              (std::vector<Atom>{self->toAtom(), intToAtom(1), kNullStringAtom, kTrueAtom, kUndefinedAtom}));
}

TEST_F(CompiledInvocationTest, RestAndArgumentsCallsGiveBackEveryCountTheyTookOnTheirElements) {
    ScriptObject* self = newTarget();
    ScriptObject* passed = newTarget();
    // Taken before the first call, as the baseline the count must return to exactly.
    const uint32_t before = passed->refCount();
    struct Case {
        const char* form;
        uint32_t method;
        std::vector<uint64_t> args;
    };
    // The rest case passes the object twice in each call. If those counts were not given back, 300
    // rounds would leave 600 too many, so even a leak of one per call shows clearly.
    const Case cases[] = {
        {"rest", M::gather, {pointer(self), 1, passed->toAtom(), passed->toAtom()}},
        {"arguments", M::counted, {pointer(self), 1, 0, passed->toAtom()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // The kept objects survive a reap that does not look at the stack; the Arrays do
        // not, and each gives back its counts before the next call.
        for (int round = 0; round < 300; ++round) {
            call(c.method, c.args);
            gc->zct().reap(false);
        }
        EXPECT_FALSE(passed->isSticky());
        EXPECT_EQ(passed->refCount(), before)
            << "the Arrays and their copies are gone, and with them their counts";
    }
}

TEST_F(CompiledInvocationTest, TheArgumentsOfCompiledCodeMakeAnArgumentsArrayWithoutTheReceiver) {
    ScriptObject* self = newTarget();
    // The block includes the receiver but the resulting Array does not: length 2, with index 0
    // holding the first real argument. This differs from the raw elements `counted` receives,
    // where index 0 is the receiver.
    Atom block[] = {self->toAtom(), intToAtom(1), intToAtom(2)};
    ArrayObject* arguments = atomObject(aotCreateArguments(aotEnv(M::counted), block, 2))->asArray();
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(arguments->getLength(), 2u);
    EXPECT_EQ(arguments->getUintProperty(0), intToAtom(1));
    EXPECT_EQ(arguments->getUintProperty(1), intToAtom(2));
}

// ----- method frames and catch regions

class CompiledCatchTest : public CompiledInvocationTest {
protected:
    // The catcher's signature has no room for the method it calls or the type it catches, so both
    // travel through the probe and must be set before it is invoked.
    void SetUp() override {
        CompiledInvocationTest::SetUp();
        AotProbe::get().throwerEnv = aotEnv(M::thrower);
        AotProbe::get().firstHandlerType = targetType();
        self = newTarget();
    }

    ScriptObject* self = nullptr;
};

TEST_F(CompiledCatchTest, AThrowIsCaughtByTheFirstHandlerThatCoversThePositionAndTakesTheValue) {
    struct Case {
        int32_t position;
        bool throwTarget;  // else an int
        int32_t handler;   // -1: the throw leaves the method
    };
    // The regions exclude their ends: 10 and 17 are in the first, while 18 is in neither. At 12 an
    // int is covered, but the first handler's type refuses it and the second does not reach that
    // far, so the throw escapes. At 20 and 29 the second handler takes any value, and 30 is past
    // its end.
    for (const Case& c : {Case{10, true, 0}, Case{17, true, 0}, Case{12, false, -1}, Case{18, true, -1},
                          Case{9, true, -1}, Case{20, false, 1}, Case{29, true, 1}, Case{30, false, -1}}) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << (c.throwTarget ? " Target" : " int"));
        AotProbe& probe = AotProbe::get();
        probe.throwPosition = c.position;
        // Reset for each case, so an index left by an earlier case cannot pass for this one's.
        probe.handlerIndex = -1;
        const Atom thrown = c.throwTarget ? self->toAtom() : intToAtom(77);
        // Stands in for a calling method, giving the chain a known frame to return to once the
        // catcher has ended or thrown.
        MethodFrameScope outer(core, aotEnv(M::pair));
        // Read before `frame` is made. At the end of the loop body `frame` is still in scope, so
        // the final comparison holds only if `endTry` or `beginCatch` has already unlinked it.
        ExceptionFrame* outerExceptionFrame = core->exceptionFrame;
        ExceptionFrame frame(core);
        try {
            const uint64_t block[] = {pointer(self), thrown};
            const Atom result = Atom(invokeCompiledMethod(aotEnv(M::catcher), 1, block));
            // Needed when nothing was thrown out of the catcher; on the other path `beginCatch`
            // does the unlinking.
            frame.endTry();
            EXPECT_NE(c.handler, -1) << "caught although no handler applies";
            EXPECT_EQ(result, thrown);
            EXPECT_EQ(probe.handlerIndex, c.handler);
            EXPECT_TRUE(probe.frameRestoredInHandler) << "the handler runs in the catching method's frame";
            EXPECT_TRUE(probe.tryReentered) << "the handler body stays protected by the region's frame";
        } catch (const ScriptThrow& escaped) {
            // Comes first in the handler, so the core's state is restored before the current
            // exception is examined.
            frame.beginCatch(escaped);
            EXPECT_EQ(c.handler, -1) << "escaped although a handler applies";
            EXPECT_EQ(core->currentException->atom, thrown) << "the same exception goes on";
        }
        // Must hold both after a normal return and after an escaped throw, which skips the rest of
        // the catcher and still has to drop its frame.
        EXPECT_EQ(core->currentMethodFrame, outer.frame()) << "the frame chain is the caller's again";
        EXPECT_EQ(core->exceptionFrame, outerExceptionFrame);
    }
}

}  // namespace
}  // namespace Quenvar
