// Date as script code reaches it: construction and the call form, the static
// functions, the AS3 methods, the accessors and the prototype functions. The zone is
// one hour east of UTC without daylight saving, and "now" is a virtual clock's.

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "DatesCalls.h"
#include "DatesCode.h"
#include "base/vmpi/ClockSource.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/core/Sampler.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {
namespace {

constexpr double kNow = 1'705'320'000'000;  // 2024-01-15 12:00 UTC
constexpr double kHour = 3'600'000;

class DateBodiesTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        // The old value is copied into a string here, since the setenv below may invalidate the
        // pointer getenv returned.
        if (const char* zone = std::getenv("TZ")) m_savedZone = zone;
        // POSIX counts zone offsets westward, so "CET-1" is one hour east of UTC. Naming no second
        // zone means no daylight saving. The zone must be in force before the base SetUp and the
        // tests create dates.
        setenv("TZ", "CET-1", 1);
        tzset();
        BuiltinWorldTest::SetUp();
        dateClass = definition("Date");
    }
    void TearDown() override {
        // The world goes first, while the test zone still holds, and only then is the process-wide
        // zone put back for later tests.
        BuiltinWorldTest::TearDown();
        // An empty optional means TZ was not set at all, which differs from being set to an empty
        // string, so that case unsets the variable.
        if (m_savedZone)
            setenv("TZ", m_savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    Atom newDate(const std::vector<Atom>& args) { return construct(dateClass, args); }
    Atom dateAt(double time) { return newDate({number(time)}); }
    double numberOf(Atom value) { return core->toNumber(value); }
    // Reads the time through the AS3 method. An invalid date gives NaN, which compares unequal
    // even to itself, so tests ask isnan instead of using EXPECT_EQ.
    double timeOf(Atom date) { return numberOf(callAS3(date, "getTime")); }

    // The clock counts microseconds while kNow is in milliseconds, hence the factor of 1000. Both
    // members are set up in the constructor, so the clock exists before SetUp runs.
    Zunder::VirtualClock clock{int64_t(kNow) * 1000};
    // Declared after the clock it refers to, so it is constructed later and destroyed earlier.
    Zunder::ScopedClockSource useClock{clock};
    Atom dateClass = 0;

private:
    std::optional<std::string> m_savedZone;
};

TEST_F(DateBodiesTest, ConstructionForms) {
    EXPECT_EQ(timeOf(newDate({})), kNow) << "no argument: now";
    EXPECT_EQ(timeOf(newDate({number(1.9)})), 1) << "a number is clipped";
    // 8.64e15 is the largest time a Date can hold. The sum is still below 2^53, so one millisecond
    // more is exact in a double and does not round back into range.
    EXPECT_TRUE(std::isnan(timeOf(newDate({number(8.64e15 + 1)}))));
    EXPECT_EQ(timeOf(newDate({text("Thu Jan 1 00:00:00 UTC 1970")})), 0) << "a string is parsed";
    EXPECT_EQ(timeOf(newDate({dateAt(5000)})), 5000) << "a Date gives its time";
    // Month 0 is January. Local midnight on 2000-01-01 comes one hour before midnight UTC, which
    // is 946684800000.
    EXPECT_EQ(timeOf(newDate({number(2000), number(0)})), 946684800000 - kHour)
        << "two or more: local fields from the year, the date defaulting to 1";
    EXPECT_EQ(timeOf(newDate(
                  {number(99), number(11), number(31), number(23), number(59), number(59), number(999)})),
              946684799999 - kHour)
        << "years below 100 are in the 1900s";
    // 275760-09-13 00:00 UTC is exactly 8.64e15. Hour 2 local is 01:00 UTC, one hour past the
    // limit, yet the time comes back as a number, where the single-number form gives NaN.
    EXPECT_EQ(timeOf(newDate({number(275760), number(8), number(13), number(2)})), 8.64e15 + kHour)
        << "the fields form is not clipped";
}

TEST_F(DateBodiesTest, CalledAsAFunctionItIsTodaysText) {
    // The argument 0 would name 1970 if it were used. The result is the virtual clock's 12:00 UTC,
    // shown as 13:00 local.
    const Atom result = callFunction(dateClass, kUndefinedAtom, {number(0)});
    EXPECT_EQ(textOf(result), "Mon Jan 15 13:00:00 GMT+0100 2024");
}

TEST_F(DateBodiesTest, StaticFunctions) {
    // The same fields as in the local constructor form, but read as UTC, so no hour is subtracted.
    EXPECT_EQ(numberOf(call(dateClass, "UTC", {number(2000), number(0)})), 946684800000);
    EXPECT_EQ(numberOf(call(dateClass, "UTC", {number(275760), number(8), number(13), number(1)})),
              8.64e15 + kHour)
        << "not clipped";
    // A text without a zone is read as local time, so midnight is again one hour earlier in UTC.
    EXPECT_EQ(numberOf(call(dateClass, "parse", {text("1/1/2000")})), 946684800000 - kHour);
    EXPECT_TRUE(std::isnan(numberOf(call(dateClass, "parse", {number(5)}))));
    EXPECT_EQ(core->toInt32(get(dateClass, "length")), 7);
}

TEST_F(DateBodiesTest, ThePrototypeIsAnInvalidDate) {
    const Atom prototype = prototypeOf(dateClass)->toAtom();
    EXPECT_TRUE(std::isnan(numberOf(call(prototype, "getTime"))));
    EXPECT_EQ(textOf(call(prototype, "toString")), "Invalid Date");
}

TEST_F(DateBodiesTest, TheNumberOfArgumentsDecidesWhichFieldsChange) {
    const double start = 946684800000 + 20 * 60'000;  // 2000-01-01 01:20 local
    Atom date = dateAt(start);
    callAS3(date, "setHours", {number(5)});
    // From 01:20 to 05:20 local is four hours. With a second argument of 30 the result is 05:30,
    // ten minutes more.
    EXPECT_EQ(timeOf(date), start + 4 * kHour) << "setHours(5) keeps the minutes";
    callAS3(date, "setHours", {number(5), number(30)});
    EXPECT_EQ(timeOf(date), start + 4 * kHour + 10 * 60'000);
    // Starts again from 01:20, so the property's effect is not mixed with the two calls before it.
    date = dateAt(start);
    set(date, "hours", number(5));
    EXPECT_EQ(timeOf(date), start + 4 * kHour) << "the property sets the hours only";
    call(date, "setUTCMinutes", {number(0), number(7)});
    EXPECT_EQ(numberOf(get(date, "secondsUTC")), 7) << "the prototype function forwards its arguments";
    EXPECT_EQ(numberOf(get(date, "minutesUTC")), 0);
}

TEST_F(DateBodiesTest, ANaNArgumentInvalidatesTheDateEvenInASlotTheSetterDoesNotUse) {
    Atom date = dateAt(0);
    // setDate uses just its first argument, but the text "x" converts to NaN and that alone makes
    // the whole date invalid, although the 2 would be valid.
    EXPECT_TRUE(std::isnan(numberOf(callAS3(date, "setDate", {number(2), text("x")}))));
    EXPECT_TRUE(std::isnan(timeOf(date)));
    // From an invalid date the setter starts at time 0 taken as local fields: January, day 1,
    // 00:00. With the year 2000 that is local midnight, one hour before 946684800000.
    EXPECT_EQ(numberOf(callAS3(date, "setFullYear", {number(2000)})), 946684800000 - kHour)
        << "a full-year setter revives it";
}

TEST_F(DateBodiesTest, AccessorsReadTheirFields) {
    // One hour east this is already Wednesday 2000-03-01 00:59:59.999, so month, date, day and
    // hours all differ between the local and the UTC accessors. An accessor that mixed up the two
    // would fail here.
    const Atom date = dateAt(951868799999);  // 2000-02-29 23:59:59.999 UTC
    struct Case {
        const char* name;
        double expected;
    };
    // Months and days of the week count from 0, so 2 is March and day 3 is Wednesday. The offset
    // is UTC minus local time in minutes, hence -60.
    const Case cases[] = {
        {"fullYear", 2000},
        {"month", 2},
        {"date", 1},
        {"hours", 0},
        {"day", 3},
        {"fullYearUTC", 2000},
        {"monthUTC", 1},
        {"dateUTC", 29},
        {"hoursUTC", 23},
        {"dayUTC", 2},
        {"milliseconds", 999},
        {"timezoneOffset", -60},
        {"time", 951868799999},
    };
    for (const Case& c : cases) EXPECT_EQ(numberOf(get(date, c.name)), c.expected) << c.name;
}

TEST_F(DateBodiesTest, TextFormsAndToJSON) {
    const Atom date = dateAt(0);
    EXPECT_EQ(textOf(callAS3(date, "toString")), "Thu Jan 1 01:00:00 GMT+0100 1970");
    EXPECT_EQ(textOf(call(date, "toUTCString")), "Thu Jan 1 00:00:00 1970 UTC");
    EXPECT_EQ(textOf(call(date, "toLocaleTimeString")), "01:00:00 AM");
    EXPECT_EQ(textOf(call(date, "toJSON", {text("key")})), textOf(call(date, "toString")));
    EXPECT_EQ(numberOf(call(date, "valueOf")), 0);
}

TEST_F(DateBodiesTest, PrototypeFunctionsRefuseOtherReceivers) {
    // The function is taken off the prototype as a value, so the receiver can be chosen freely. A
    // string is refused with the conversion error, while a Date receiver works, so being detached
    // is not the cause.
    const Atom getTime = get(prototypeOf(dateClass)->toAtom(), "getTime");
    const Raised error = raised([&] { callFunction(getTime, text("not a date")); });
    EXPECT_EQ(error.errorId, 1034);
    EXPECT_EQ(numberOf(callFunction(getTime, dateAt(42))), 42);
}

TEST_F(DateBodiesTest, NoneOfThePrototypeFunctionsIsEnumerable) {
    EXPECT_TRUE(forInNames(prototypeOf(dateClass)->toAtom()).empty());
    // for-in on an instance also visits enumerable names of its prototype, so this checks the
    // functions from the instance's side too.
    EXPECT_TRUE(forInNames(dateAt(0)).empty());
}

// Records the name of the innermost call-stack entry at every sample, with a sample
// due at every change of the call stack.
class TopEntrySampler : public Sampler {
public:
    // The count is set once and takeDueSamples never clears it, so a sample stays due for as long
    // as the sampler is attached.
    explicit TopEntrySampler(AvmCore* core) : m_core(core) { pendingSamples = 1; }
    void takeDueSamples() override {
        // The stack can be empty, in which case a null name is recorded to keep one element per
        // sample.
        const CallStackNode* top = m_core->callStack;
        names.push_back(top ? top->fakeName() : nullptr);
    }
    std::vector<const String*> names;

private:
    AvmCore* m_core;
};

TEST_F(DateBodiesTest, MakingThePrototypeRunsInAnEntryNamedDateOnlyWhileASamplerIsAttached) {
    // createPrototype is called directly with the real class's instance vtable and the real
    // prototype's delegate. This builds further prototypes without touching the one the class
    // uses.
    VTable* vtable = atomObject(dateClass)->asClassClosure()->ivtable();
    ScriptObject* delegate = prototypeOf(dateClass)->getDelegate();
    const CallStackNode* outer = core->callStack;
    TopEntrySampler sampler(core);
    core->sampler = &sampler;
    const DateObject* prototype = DateObject::createPrototype(vtable, delegate);
    // Detached before the checks, so that calls made by the checks add no samples.
    core->sampler = nullptr;
    EXPECT_TRUE(std::isnan(prototype->valueOf()));
    ASSERT_EQ(sampler.names.size(), 2u) << "sampled on entering and on leaving";
    // A sample is taken before the stack changes. On entering, the outer entry is still on top,
    // and on leaving, the entry named Date is, so the name appears in the second sample only.
    EXPECT_NE(textOf(sampler.names[0]), "Date");
    EXPECT_EQ(textOf(sampler.names[1]), "Date");
    // The entry must be gone again, or the stack would keep pointing into a finished call.
    EXPECT_EQ(core->callStack, outer);
    DateObject::createPrototype(vtable, delegate);
    EXPECT_EQ(sampler.names.size(), 2u) << "no entry without a sampler";
}

// ----- a subclass that overrides AS3 setHours

class CountingDateTest : public DateBodiesTest {
protected:
    void SetUp() override {
        DateBodiesTest::SetUp();
        // The block is loaded into the domain of the builtin script, where its base class Date can
        // be found.
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        keep(Atom(codeContext));
        auto* code =
            new (gc) CodeBuffer(abcblock::Dates::record.abc, size_t(abcblock::Dates::record.abcLength));
        // Pairs the block's record with its C++ bodies, such as the setHours override at the end
        // of this file. It is a local passed by address to the load below.
        BlockNatives natives(core, nullptr, &abcblock::Dates::record, 0, 0);
        core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
        // The lookup has to follow handleActionBlock, which brings in the class.
        countingDateClass = definition("CountingDate", "test.dates");
    }
    // How often the override ran, and with how many arguments the last time.
    std::pair<int32_t, int32_t> overrideCalls(Atom date) {
        namespace slots = abcblock::Dates::test_dates_CountingDate::instance;
        return {slots::get_calls(atomObject(date)), slots::get_lastCount(atomObject(date))};
    }
    Atom countingDateClass = 0;
};

TEST_F(CountingDateTest, TheAccessorAndThePrototypeFunctionReachAnOverridingSetMethod) {
    // The constructor gives the date the current time, so setTime(0) follows to provide a known
    // starting point.
    const Atom date = construct(countingDateClass);
    callAS3(date, "setTime", {number(0)});
    set(date, "hours", number(5));
    EXPECT_EQ(overrideCalls(date), std::make_pair(1, 1)) << "the accessor passes one argument";
    EXPECT_EQ(numberOf(call(date, "setHours", {number(1), number(2)})), 42) << "the prototype function";
    EXPECT_EQ(overrideCalls(date), std::make_pair(2, 2));
    EXPECT_EQ(numberOf(callAS3(date, "setHours")), 42);
    EXPECT_EQ(overrideCalls(date), std::make_pair(3, 0)) << "only the arguments passed, not the defaults";
    EXPECT_EQ(timeOf(date), 0) << "the override set nothing";
    // The set methods it does not override still reach the natives by name.
    EXPECT_EQ(numberOf(call(date, "setMinutes", {number(30)})), 30 * 60'000);
    set(date, "secondsUTC", number(7));
    // Time 0 is 01:00 local, so minutes 30 make it 1,800,000 ms. Seconds 7 then add 7,000.
    EXPECT_EQ(timeOf(date), 30 * 60'000 + 7'000);
}

}  // namespace
}  // namespace Quenvar

// The override counts its calls and answers 42 without changing the date.
namespace abcblock::Dates::code {

double test_dates_CountingDate_instance_AS3_setHours(DateObject* self, Atom, Atom, Atom, Atom, const Atom*,
                                                     uint32_t count, MethodEnv*) {
    namespace slots = test_dates_CountingDate::instance;
    slots::set_calls(self, slots::get_calls(self) + 1);
    // The count is what the caller passed. The four Atom parameters are filled even for missing
    // arguments, so they could not show the difference between setHours() and setHours(5).
    slots::set_lastCount(self, int32_t(count));
    return 42;
}

Atom test_dates_CountingDate_iinit(DateObject* self, MethodEnv* env) {
    // Slot 0 of the argument vector is the receiver and is not included in the count, so the count
    // below is 0.
    Atom argv[1] = {self->toAtom()};
    // Runs the base class's constructor with no arguments, which sets the date to now. Without
    // this call the Date part would not be initialized by its own constructor.
    invokeMethodEnv(env->toplevel(), env->vtable()->base()->init(), 0, argv);
    return kUndefinedAtom;
}

}  // namespace abcblock::Dates::code
