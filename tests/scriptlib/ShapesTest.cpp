// Compiled code running through a small class hierarchy loaded over the builtin block:
// virtual, interface and super dispatch, accessors and statics, closures over
// activations, rest and `arguments`, defaults, argument counts and the coercions at the
// call boundary, exceptions crossing compiled methods and reaching engine code, and the
// add operator.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "ShapesCode.h"
#include "scriptlib/core/BodySupport.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"

namespace Quenvar {
namespace {

namespace S = abcblock::Shapes;
namespace ShapeNames = S::test_shapes_Shape;

// What the catch region of `guarded` saw when it chose a handler.
struct CatchProbe {
    // Stays -1 until the catch region stores the index that the handler search returned. When no
    // handler takes the value, the error leaves the search and nothing is stored.
    int32_t handler = -1;
    // True when the core's current method frame in the handler is again the one guarded opened,
    // although the throw came from a deeper call.
    bool frameRestored = false;
    // True when the core's exception frame in the handler is the one guarded set up before its
    // try.
    bool tryReentered = false;
};
// A global, because the compiled body has a fixed signature and can hand its caller only a String.
// It is reset in SetUp and before each exception case, so that one run's findings do not pass for
// the next run's.
CatchProbe catchProbe;

// Looks the index up in the pool of the method that env runs. The multinames constants in this
// file belong to the Shapes block, so env has to be the environment of one of that block's
// methods.
Multiname poolName(MethodEnv* env, uint32_t index) {
    Multiname name;
    env->method()->pool()->qualifiedNameAt(index, name, env->toplevel());
    return name;
}

String* literal(MethodEnv* env, const char* text) {
    return env->core()->internConstantStringLatin1(text);
}

// Concatenates from left to right: {a, b, c} becomes (a + b) + c. A null result stands for
// "nothing yet", so a leading null part is dropped rather than printed and an empty list answers
// null. Callers that want to see a null turn it into text first.
String* joined(MethodFrame* frame, std::initializer_list<String*> parts) {
    String* result = nullptr;
    for (String* part : parts) result = result ? aotConcatStrings(frame, result, part) : part;
    return result;
}

// The innermost entry of the environment's scope chain: the class for constructors,
// the activation for closures.
ScriptObject* innermostScope(MethodEnv* env) {
    ScopeChain* scope = env->scope();
    // The last index of the chain is the innermost scope. The chain must not be empty, and the
    // entry there must be an object.
    return atomObject(scope->getScope(scope->getSize() - 1));
}

// The base class's constructor run on `self`, with at most one argument.
void constructSuper(MethodEnv* env, ScriptObject* self, std::initializer_list<Atom> args) {
    // argv has two places, one for the receiver and one for an argument, so a longer list would
    // not fit.
    assert(args.size() <= 1);
    // The receiver comes first. With an empty list the second place holds undefined, and the count
    // passed below is 0, so it is not taken as an argument.
    Atom argv[2] = {self->toAtom(), args.size() ? *args.begin() : kUndefinedAtom};
    // The base is found from the running constructor's own vtable, not from self. Inside Shape's
    // constructor self may be a Circle, whose base is Shape again, so going by self would run
    // Shape's constructor without end.
    invokeMethodEnv(env->toplevel(), env->vtable()->base()->init(), int32_t(args.size()), argv);
}

}  // namespace
}  // namespace Quenvar

namespace abcblock::Shapes::code {
using Quenvar::catchProbe;
using Quenvar::joined;
using Quenvar::literal;
using Quenvar::poolName;
namespace Shape = test_shapes_Shape;

// ----- Shape

int32_t test_shapes_Shape_statics_madeCount(ClassClosure* self, MethodEnv*) {
    // The atom is read as an integer without a check. That holds because the slot is typed int and
    // converts whatever is written to it, as when a test assigns the text "41".
    return int32_t(atomInteger(self->getSlotAtom(Shape::statics::slot::made)));
}

// Finds the implementation of area for the item's class and calls its unboxed entry directly, so
// the double comes back without being made into an atom.
double test_shapes_Shape_statics_measure(ClassClosure*, ScriptObject* item, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Null passes the coercion to an interface type, so it reaches the body and has to be refused
    // here, before the lookup asks the item for its class.
    if (!item) aotThrowNullReferenceError(env);
    // This is the interface's declaration of area, which has no body of its own. It serves as the
    // key, and the item's class decides which method answers to it.
    MethodInfo* area = env->method()->pool()->methods.get(test_shapes_IArea::instance::method::area);
    MethodEnv* implementation = aotResolveInterfaceMethod(frame.frame(), area, item);
    // The unboxed argument block holds the receiver as a raw pointer widened to 64 bits. The count
    // passed with it is 0, since the receiver is not counted as an argument.
    const uint64_t block[] = {uint64_t(reinterpret_cast<uintptr_t>(item))};
    // The entry is stored without its type, so the cast has to match what the method returns. The
    // implementations of area here all return double.
    return MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(implementation->method()->unboxedEntry)(
        implementation, 0, block);
}

// Runs the base constructor, stores the label and adds one to the class's count of objects made.
// The default label "shape" is already in p_label when the caller left the argument out, so the
// body has no case for it.
Atom test_shapes_Shape_iinit(ScriptObject* self, String* p_label, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    Quenvar::constructSuper(env, self, {});
    self->setSlotAtom(Shape::instance::slot::label, stringToAtom(p_label));
    // The scope belongs to Shape's constructor, not to the object being built, so this is the
    // Shape class even while a Circle or Rect is under construction. One Shape, one Circle and one
    // Rect therefore leave made at 3.
    ScriptObject* shapeClass = Quenvar::innermostScope(env);
    const Atom made = shapeClass->getSlotAtom(Shape::statics::slot::made);
    shapeClass->setSlotAtom(Shape::statics::slot::made, intToAtom(int32_t(atomInteger(made)) + 1));
    return kUndefinedAtom;
}

String* test_shapes_Shape_instance_get_name(ScriptObject* self, MethodEnv*) {
    return atomString(self->getSlotAtom(Shape::instance::slot::label));
}

// p_value has been coerced to String before the body runs: 12.5 arrives as "12.5" and undefined as
// a null String, which is stored as it is. Rect overrides the getter but not this setter.
Atom test_shapes_Shape_instance_set_name(ScriptObject* self, String* p_value, MethodEnv*) {
    self->setSlotAtom(Shape::instance::slot::label, stringToAtom(p_value));
    return kUndefinedAtom;
}

// The base answer that Circle and Rect override. It needs neither self nor a frame.
double test_shapes_Shape_instance_area(ScriptObject*, MethodEnv*) {
    return 0;
}

// name + " " + area(), the name read by its multiname and area() called through the
// dispatch index, so both reach the receiver's overrides.
String* test_shapes_Shape_instance_describe(ScriptObject* self, MethodEnv* env) {
    // Makes this method's frame the core's current one. The scope object takes it off again when
    // the body is left, also when an exception passes through, which is what the frame checks in
    // the exception tests depend on.
    MethodFrameScope frame(env->core(), env);
    const Multiname name = poolName(env, multinames::name);
    String* who = aotConvertToString(frame.frame(), aotGetProperty(frame.frame(), &name, self->toAtom()));
    // The index is Shape's, but the environment is taken from the receiver's own table. An
    // override sits at the same index, so a Circle yields Circle's area.
    MethodEnv* area = aotMethodEnvOf(frame.frame(), Shape::instance::dispatch::area, self->toAtom());
    Atom argv[] = {self->toAtom()};
    // argv starts with the receiver and the count leaves it out, so a call without arguments
    // passes 0.
    const Atom value = invokeMethodEnv(env->toplevel(), area, 0, argv);
    // For a 3 by 4 Rect, the name read through its getter is "[rect]" and area answers 12, which
    // gives "[rect] 12".
    return joined(frame.frame(), {who, literal(env, " "), aotConvertToString(frame.frame(), value)});
}

String* test_shapes_Shape_instance_scaled(ScriptObject*, double p_factor, int32_t p_times, String* p_suffix,
                                          MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The int is widened to double for the product, so 1.5 with 3 gives 4.5. An integral product
    // such as 1.5 * 2 becomes an integer atom and prints as "3".
    const Atom product = aotDoubleToAtom(env->core(), p_factor * p_times);
    // The suffix goes through the string conversion although it is a String already, because it
    // may be null. Conversion turns null into the text "null", so scaled(1, 1, undefined) answers
    // "1null".
    return aotConcatStrings(frame.frame(), aotConvertToString(frame.frame(), product),
                            aotConvertToString(frame.frame(), stringToAtom(p_suffix)));
}

// p_first arrives as an int, while the rest elements arrive as the atoms the caller passed,
// unconverted. total(2.9, null) is therefore 2 + 0 = 2, and total("7", true) is 7 + 1 = 8.
double test_shapes_Shape_instance_total(ScriptObject*, int32_t p_first, const Atom* rest, uint32_t restCount,
                                        MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    double sum = p_first;
    // The conversion can run script, such as an object's valueOf, and that script can throw out of
    // the loop. An undefined element converts to NaN, which then stays in the sum.
    for (uint32_t i = 0; i < restCount; ++i) sum += aotToNumber(frame.frame(), rest[i]);
    return sum;
}

// "<arguments.length>:<arguments joined by ,>|<second>", read from the `arguments` Array.
String* test_shapes_Shape_instance_counted(ScriptObject*, int32_t, String* p_second, const Atom* arguments,
                                           uint32_t count, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    MethodFrame* f = frame.frame();
    // count is the number of arguments the caller passed. A default that filled p_second is not
    // among them, so counted(7) builds a list of one and answers "1:7|two".
    ScriptObject* list = atomObject(aotCreateArguments(env, const_cast<Atom*>(arguments), int32_t(count)));
    const uint32_t length = list->getLengthProperty();
    String* text = aotConcatStrings(f, aotConvertToString(f, uintToAtom(length)), literal(env, ":"));
    for (uint32_t i = 0; i < length; ++i) {
        if (i > 0) text = aotConcatStrings(f, text, literal(env, ","));
        // The elements already have their parameter types where a parameter exists, while surplus
        // ones are as passed. For (12.9, null, true, "more") the list reads 12, null, true, more,
        // because the first one went through int.
        text = aotConcatStrings(f, text, aotConvertToString(f, list->getUintProperty(i)));
    }
    // p_second is read from the parameter, not from the list, so this part shows the default when
    // there was one. A null is printed as "null".
    return joined(f, {text, literal(env, "|"), aotConvertToString(f, stringToAtom(p_second))});
}

ScriptObject* test_shapes_Shape_instance_counter(ScriptObject* self, int32_t p_start, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // A fresh activation for each call is what keeps two counters apart: counter(5) and
    // counter(100) count on independently.
    ScriptObject* activation = aotNewActivation(env);
    activation->setSlotAtom(Shape::activation::counter::n, intToAtom(p_start));
    // The closure's scope gets self and then the activation on top of it. The step function relies
    // on that order when it takes the innermost entry.
    return Quenvar::bodies::closureOver(env, Shape::closure::counter_step, self, activation);
}

// The first parameter is the receiver, which the body ignores, so the closure can be called with
// null. The state lives in the activation, and p_by is 1 when the caller leaves it out.
int32_t test_shapes_Shape_closure_counter_step(Atom, int32_t p_by, MethodEnv* env) {
    ScriptObject* activation = Quenvar::innermostScope(env);
    const Atom n = activation->getSlotAtom(Shape::activation::counter::n);
    // The sum is taken in unsigned arithmetic, because signed overflow is undefined in C++. Past
    // the top it wraps as a script int does: 2147483647 + 1 becomes -2147483648.
    const int32_t next = int32_t(uint32_t(atomInteger(n)) + uint32_t(p_by));
    // The new value is stored before it is returned, so the next call and anyone else who holds
    // the activation see the same number that the caller got.
    activation->setSlotAtom(Shape::activation::counter::n, intToAtom(next));
    return next;
}

// Throws nothing itself. It saves the message in a new activation and returns a closure that
// raises the error every time it is called.
ScriptObject* test_shapes_Shape_instance_failing(ScriptObject* self, String* p_message, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    ScriptObject* activation = aotNewActivation(env);
    activation->setSlotAtom(Shape::activation::failing::message, stringToAtom(p_message));
    return Quenvar::bodies::closureOver(env, Shape::closure::failing_raise, self, activation);
}

// throw new RangeError(message, 7)
Atom test_shapes_Shape_closure_failing_raise(Atom, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const Atom message = Quenvar::innermostScope(env)->getSlotAtom(Shape::activation::failing::message);
    // The class comes first, followed by its constructor arguments. The count of 3 given to
    // aotConstruct includes the class, unlike invokeMethodEnv's count, which leaves its first
    // entry out.
    Atom args[] = {env->toplevel()->builtinClass(Toplevel::kRangeErrorClass)->toAtom(), message,
                   intToAtom(7)};
    // aotThrow does not come back, which is why the function has no return statement. The same
    // holds for the method fail.
    aotThrow(frame.frame(), aotConstruct(frame.frame(), args[0], 3, args));
}

// "i|u|n|s|b|other" as the body received them; null as <null>, other by its label.
String* test_shapes_Shape_instance_typed(ScriptObject*, int32_t p_i, uint32_t p_u, double p_n, String* p_s,
                                         bool p_b, ScriptObject* p_other, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    MethodFrame* f = frame.frame();
    String* bar = literal(env, "|");
    String* none = literal(env, "<null>");
    // Reads the slot directly and not through the name getter, so a Rect shows up as "rect" and
    // not as "[rect]". Nothing here checks the class: the coercion of the argument has already
    // ensured that p_other is null or a Shape.
    String* label = p_other ? atomString(p_other->getSlotAtom(Shape::instance::slot::label)) : nullptr;
    String* other = label ? label : none;
    // A null String is printed as <null> rather than converted, so that it can be told from the
    // text "null". The numbers are printed from their unboxed values and thus show what the
    // conversion at the call made of them.
    return joined(f, {aotConvertToString(f, intToAtom(p_i)), bar, aotConvertToString(f, uintToAtom(p_u)), bar,
                      aotConvertToString(f, aotDoubleToAtom(env->core(), p_n)), bar, p_s ? p_s : none, bar,
                      literal(env, p_b ? "true" : "false"), bar, other});
}

// Throws the value as it came, of whatever type. guarded uses it to throw from a frame below its
// own.
Atom test_shapes_Shape_instance_fail(ScriptObject*, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    aotThrow(frame.frame(), p_value);
}

// try { this.fail(value) } catch (e:Label) { ... } catch (e:String) { ... }
String* test_shapes_Shape_instance_guarded(ScriptObject* self, Atom p_value, MethodEnv* env) {
    AvmCore* core = env->core();
    MethodFrameScope frame(core, env);
    // The order matters: the search answers with an index into this array, and the code below
    // takes 0 for Label and 1 for String. The types array has to list the same types in the same
    // order.
    static const AotHandlerRecord handlers[] = {{2, 6, int32_t(multinames::test_shapes_Label), 0, 0, 0},
                                                {2, 6, int32_t(multinames::String), 0, 0, 0}};
    AotTypeResolution labelType{nullptr, multinames::test_shapes_Label};
    AotTypeResolution stringType{nullptr, multinames::String};
    // The types are resolved ahead of the try, so an error raised while resolving them is not
    // taken for one thrown by the guarded call.
    Traits* const types[] = {aotResolveTypeTraits(env, &labelType), aotResolveTypeTraits(env, &stringType)};
    // Tells the handler search how far the body had got: 4 while the call is under way, 8 once it
    // has returned. It is declared outside the try because the catch block reads it.
    int32_t position = -1;
    // Declared outside the try so that it is still alive in the catch block. C++ destroys the
    // objects of a try block before its handler runs, and the handler here still needs the
    // region's exception frame.
    ExceptionFrame exceptionFrame(core);
    try {
        position = 4;
        const Multiname fail = poolName(env, multinames::fail);
        Atom args[] = {self->toAtom(), p_value};
        // The call goes by name, so a subclass's own fail would be reached. The count of 2
        // includes the receiver in args[0].
        aotCallProperty(frame.frame(), &fail, 2, args);
        position = 8;
        return literal(env, "returned");
    } catch (const ScriptThrow& thrown) {
        Atom caught = kUndefinedAtom;
        // Returns only when one of the types fits the thrown value. Otherwise the throw goes on to
        // the caller from in here, so below this line handler is 0 or 1.
        const int32_t handler =
            aotFindExceptionHandler(env, &exceptionFrame, thrown, position, 2, handlers, types, &caught);
        // The state is recorded at the start of the handler, before the string helpers run and
        // could touch it.
        catchProbe.handler = handler;
        catchProbe.frameRestored = core->currentMethodFrame == frame.frame();
        catchProbe.tryReentered = core->exceptionFrame == &exceptionFrame;
        return aotConcatStrings(frame.frame(), literal(env, handler == 0 ? "Label:" : "String:"),
                                aotConvertToString(frame.frame(), caught));
    }
}

// ----- Circle and Rect

Atom test_shapes_Circle_iinit(ScriptObject* self, double p_radius, MethodEnv* env) {
    // The base constructor goes first and receives the label "circle". It also does the counting,
    // so the subclasses do not touch made.
    Quenvar::constructSuper(env, self, {stringToAtom(literal(env, "circle"))});
    self->setSlotAtom(test_shapes_Circle::instance::slot::radius, aotDoubleToAtom(env->core(), p_radius));
    return kUndefinedAtom;
}

double test_shapes_Circle_instance_area(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The slot holds an atom that can be an integer or a double, since a whole radius such as 2 is
    // stored as an integer atom. Unboxing has to accept both.
    const double radius =
        aotUnboxNumber(frame.frame(), self->getSlotAtom(test_shapes_Circle::instance::slot::radius));
    return std::numbers::pi * radius * radius;
}

// "(" + super.describe() + ")"
String* test_shapes_Circle_instance_describe(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const Multiname describe = poolName(env, multinames::describe);
    Atom args[] = {self->toAtom()};
    // The lookup starts at the base of the class this method belongs to, while the receiver stays
    // the same. For radius 2, Shape's describe runs, calls area() back on the Circle and gets 4 *
    // pi, so the result begins "(circle 12.566".
    const Atom base = aotCallSuper(frame.frame(), &describe, 1, args);
    return joined(frame.frame(),
                  {literal(env, "("), aotCoerceToString(frame.frame(), base), literal(env, ")")});
}

Atom test_shapes_Rect_iinit(ScriptObject* self, double p_width, double p_height, MethodEnv* env) {
    // The label is stored bare. The brackets are added by Rect's getter each time the name is
    // read, so renaming the object to "box" reads back as "[box]".
    Quenvar::constructSuper(env, self, {stringToAtom(literal(env, "rect"))});
    self->setSlotAtom(test_shapes_Rect::instance::slot::width, aotDoubleToAtom(env->core(), p_width));
    self->setSlotAtom(test_shapes_Rect::instance::slot::height, aotDoubleToAtom(env->core(), p_height));
    return kUndefinedAtom;
}

double test_shapes_Rect_instance_area(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    MethodFrame* f = frame.frame();
    return aotUnboxNumber(f, self->getSlotAtom(test_shapes_Rect::instance::slot::width)) *
           aotUnboxNumber(f, self->getSlotAtom(test_shapes_Rect::instance::slot::height));
}

// "[" + super.name + "]"
String* test_shapes_Rect_instance_get_name(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const Multiname name = poolName(env, multinames::name);
    // Has to be the super lookup. An ordinary property read of name on self would find this same
    // getter again and recurse without end.
    const Atom base = aotGetSuper(frame.frame(), &name, self->toAtom());
    return joined(frame.frame(),
                  {literal(env, "["), aotConvertToString(frame.frame(), base), literal(env, "]")});
}

}  // namespace abcblock::Shapes::code

namespace Quenvar {
namespace {

// Each test loads the Shapes block anew over the builtin block and fetches its classes. The static
// made therefore starts at 0 in each test, and a test may count on exact values as long as it
// accounts for every object it builds.
class ShapesTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        // The base goes first because the lines below use its host, core and toplevel.
        BuiltinWorldTest::SetUp();
        catchProbe = {};
        // The two texts the tests read; every other error keeps its number alone.
        host->errorMessages = [this](int32_t errorId) -> String* {
            // The tests look for the argument count and for the class name inside the message, so
            // these two errors need a text with places to fill in.
            if (errorId == 1063)
                return core->newStringLatin1("Argument count mismatch on %1. Expected %2, got %3.");
            if (errorId == 1034)
                return core->newStringLatin1("Type Coercion failed: cannot convert %1 to %2.");
            // The qualified call runs AvmCore's own version, without virtual dispatch, whatever
            // class core really is.
            return core->AvmCore::getErrorMessage(errorId);
        };
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        keep(Atom(codeContext));
        auto* code = new (gc) CodeBuffer(S::record.abc, size_t(S::record.abcLength));
        BlockNatives natives(core, nullptr, &S::record, 0, 0);
        // Runs the block's load with its natives supplied, after which the script's definitions
        // can be looked up. The pool and class lookups below have to come after it.
        core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
        pool = core->poolForRecord(&S::record);
        // A failed assertion returns from SetUp here, and the framework then skips the test body,
        // so no test runs with the class fields unset.
        ASSERT_NE(pool, nullptr);
        shapeClass = definition("Shape", "test.shapes");
        circleClass = definition("Circle", "test.shapes");
        rectClass = definition("Rect", "test.shapes");
        labelClass = definition("Label", "test.shapes");
    }
    void TearDown() override {
        // The hook captures this fixture, so it is taken off the host before the base tears down.
        host->errorMessages = nullptr;
        BuiltinWorldTest::TearDown();
    }

    // Serves names that carry a namespace, such as an interface's area, which cannot be given as
    // plain text. Indices come from the block's multinames.
    Multiname poolName(uint32_t index) {
        Multiname name;
        pool->qualifiedNameAt(index, name, toplevel);
        return name;
    }
    Atom newShape() { return construct(shapeClass); }
    Atom newCircle(double radius) { return construct(circleClass, {number(radius)}); }
    Atom newRect(double width, double height) {
        return construct(rectClass, {number(width), number(height)});
    }
    Atom plainObject() { return construct(classById(Toplevel::kObjectClass)->toAtom()); }
    Atom array(std::vector<Atom> elements) {
        return construct(classById(Toplevel::kArrayClass)->toAtom(), elements);
    }

    CodeContext* codeContext = nullptr;
    PoolObject* pool = nullptr;
    // The class fields hold the class objects themselves. They are used as constructors, as
    // receivers of static calls and as the right-hand side of instanceof.
    Atom shapeClass = 0;
    Atom circleClass = 0;
    Atom rectClass = 0;
    Atom labelClass = 0;
};

// ----- imports

// What a script initializer needs to reach its bases' class types: the imported block's
// record gives its pool, and each class index named in the header is that class there.
TEST_F(ShapesTest, ImportedClassIndicesNameTheBuiltinClassesThroughItsRecord) {
    namespace I = S::imports::Builtin;
    PoolObject* builtin = aotPoolForBlock(pool, I::record);
    ASSERT_NE(builtin, nullptr);
    struct Case {
        uint32_t classIndex;
        const char* name;
    };
    for (auto [classIndex, name] : {Case{I::Object::classIndex, "Object"},
                                    {I::Function::classIndex, "Function"},
                                    {I::Number::classIndex, "Number"},
                                    {I::int_::classIndex, "int"},
                                    {I::uint::classIndex, "uint"},
                                    {I::String::classIndex, "String"}}) {
        // The table lists the types of the class objects, so the name is read from the type of
        // their instances.
        Traits* classType = builtin->classTraits.get(classIndex);
        ASSERT_NE(classType, nullptr) << name;
        EXPECT_EQ(textOf(classType->instanceTraits()->name()), name);
    }
}

// ----- dispatch

TEST_F(ShapesTest, CallsThroughTheBaseNameReachTheReceiversOverrides) {
    const Atom shape = newShape();
    const Atom circle = newCircle(2);
    const Atom rect = newRect(3, 4);
    struct Case {
        const char* what;
        Atom receiver;
        double area;
        std::string description;
    };
    const Case cases[] = {
        {"Shape", shape, 0, "shape 0"},
        // Circle's describe wraps Shape's, which calls area() back on the Circle.
        {"Circle", circle, 4 * std::numbers::pi, "(circle " + textOf(number(4 * std::numbers::pi)) + ")"},
        // Shape's describe reads the name through Rect's getter.
        {"Rect", rect, 12, "[rect] 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison can be exact: for radius 2 the body computes pi * 2 * 2, and multiplying
        // by a power of two does not round, so it equals 4 * pi to the last bit.
        EXPECT_EQ(core->toNumber(call(c.receiver, "area")), c.area);
        EXPECT_EQ(textOf(call(c.receiver, "describe")), c.description);
        EXPECT_EQ(toplevel->instanceof (c.receiver, shapeClass), kTrueAtom);
    }
    EXPECT_EQ(call(rect, "area"), intToAtom(12)) << "an integral Number result is an integer atom";
    EXPECT_TRUE(isDoubleAtom(call(circle, "area")));
}

TEST_F(ShapesTest, InterfaceCallsFindTheImplementationOfEachClass) {
    const Atom shape = newShape();
    const Atom circle = newCircle(1);
    const Atom rect = newRect(2, 5);
    const Multiname viaInterface = poolName(S::multinames::ns_test_shapes_IArea_area);
    struct Case {
        const char* what;
        Atom receiver;
        double area;
    };
    for (const Case& c :
         {Case{"Shape", shape, 0}, Case{"Circle", circle, std::numbers::pi}, Case{"Rect", rect, 10}}) {
        SCOPED_TRACE(c.what);
        // Goes through the compiled lookup in measure, whereas the next check reaches the same
        // method through the interface's qualified name. Both must end at the same implementation.
        EXPECT_EQ(core->toNumber(call(shapeClass, "measure", {c.receiver})), c.area)
            << "compiled interface call";
        EXPECT_EQ(core->toNumber(callName(c.receiver, viaInterface, {})), c.area) << "the interface's name";
    }
    // Repeated calls reuse the filled interface slot and still tell the classes apart.
    EXPECT_EQ(core->toNumber(call(shapeClass, "measure", {rect})), 10);
    EXPECT_EQ(core->toNumber(call(shapeClass, "measure", {circle})), std::numbers::pi);

    // A getter of an interface reaches the class's getter, overridden or not.
    const Multiname namedName = poolName(S::multinames::ns_test_shapes_INamed_name);
    EXPECT_EQ(textOf(toplevel->getproperty(shape, &namedName, toplevel->toVTable(shape))), "shape");
    EXPECT_EQ(textOf(toplevel->getproperty(rect, &namedName, toplevel->toVTable(rect))), "[rect]");
    EXPECT_EQ(textOf(toplevel->getproperty(circle, &namedName, toplevel->toVTable(circle))), "circle");

    // The class closure's instance vtable gives the type of the instances, here the interface
    // itself. The type of the class object would not do for istype.
    Traits* areaType = atomObject(definition("IArea", "test.shapes"))->asClassClosure()->ivtable()->traits();
    EXPECT_TRUE(core->istype(rect, areaType)) << "Rect implements IArea through Shape";
    EXPECT_FALSE(core->istype(construct(labelClass), areaType));

    // The error comes from converting the argument to IArea, so measure's body and its interface
    // lookup are not reached.
    const Raised error = raised([&] { call(shapeClass, "measure", {construct(labelClass)}); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << "a Label is no IArea";
    EXPECT_EQ(error.errorId, 1034);
}

TEST_F(ShapesTest, SuperCallsRunTheBaseBodyOnTheSameReceiver) {
    const Atom circle = newCircle(2);
    // Circle's describe calls Shape's, whose area() dispatches back to Circle.
    EXPECT_EQ(textOf(call(circle, "describe")), "(circle " + textOf(number(4 * std::numbers::pi)) + ")");
    // Rect's getter reads Shape's through super; the setter is Shape's own.
    const Atom rect = newRect(1, 1);
    EXPECT_EQ(textOf(get(rect, "name")), "[rect]");
    set(rect, "name", text("box"));
    EXPECT_EQ(textOf(get(rect, "name")), "[box]");
    // describe reads the new name through Rect's getter and then calls Rect's area, 1 * 1, so both
    // parts come from the subclass.
    EXPECT_EQ(textOf(call(rect, "describe")), "[box] 1");

    // The override takes the base's dispatch index: the base's own environment there
    // runs the base body on a subclass receiver, the subclass's the override.
    const uint32_t area = ShapeNames::instance::dispatch::area;
    // A class closure's instance vtable holds the methods its objects get. Together with the
    // circle's own table below, it gives two environments for one index.
    MethodEnv* baseArea = atomObject(shapeClass)->asClassClosure()->ivtable()->methodEnv(area);
    MethodEnv* circleArea = atomObject(circle)->vtable()->methodEnv(area);
    Atom argv[] = {circle};
    // invokeMethodEnv runs exactly the environment it is given and does not look at the receiver's
    // class again, so the base body answers 0 for a Circle.
    EXPECT_EQ(invokeMethodEnv(toplevel, baseArea, 0, argv), intToAtom(0));
    EXPECT_EQ(core->toNumber(invokeMethodEnv(toplevel, circleArea, 0, argv)), 4 * std::numbers::pi);
}

// ----- accessors and statics

TEST_F(ShapesTest, AccessorsCoerceTheirValueAndStoreIt) {
    const Atom shape = newShape();
    EXPECT_EQ(textOf(get(shape, "name")), "shape") << "the constructor's default";
    set(shape, "name", number(12.5));
    const Atom name = get(shape, "name");
    EXPECT_TRUE(isStringAtom(name)) << "the setter takes a String";
    EXPECT_EQ(textOf(name), "12.5");
    set(shape, "name", kUndefinedAtom);
    EXPECT_TRUE(isNullAtom(get(shape, "name"))) << "undefined becomes the null String";
    EXPECT_EQ(textOf(get(construct(shapeClass, {text("given")}), "name")), "given");
}

TEST_F(ShapesTest, StaticsLiveOnTheClassThatDeclaresThem) {
    EXPECT_EQ(get(shapeClass, "made"), intToAtom(0));
    newShape();
    newCircle(1);
    newRect(1, 2);
    EXPECT_EQ(get(shapeClass, "made"), intToAtom(3)) << "subclass constructors run Shape's";
    EXPECT_EQ(call(shapeClass, "madeCount"), intToAtom(3));
    set(shapeClass, "made", text("41"));
    EXPECT_EQ(get(shapeClass, "made"), intToAtom(41)) << "the int slot converts what it is given";
    newShape();
    EXPECT_EQ(call(shapeClass, "madeCount"), intToAtom(42));
    EXPECT_EQ(get(circleClass, "made"), kUndefinedAtom) << "statics are not inherited";
}

// ----- closures, rest, arguments and defaults

TEST_F(ShapesTest, AClosureSharesTheActivationItCaptured) {
    const Atom shape = newShape();
    const Atom counter = call(shape, "counter", {intToAtom(5)});
    ASSERT_TRUE(isObjectAtom(counter));
    EXPECT_TRUE(isFunctionObject(atomObject(counter)));
    // The step returns the value after adding: 5 + 1 = 6, then 6 + 3 = 9, and later 9 + 1 = 10.
    EXPECT_EQ(callFunction(counter, kNullObjectAtom), intToAtom(6));
    EXPECT_EQ(callFunction(counter, kNullObjectAtom, {text("3")}), intToAtom(9)) << "by:int takes \"3\" as 3";
    const Atom other = call(shape, "counter", {intToAtom(100)});
    EXPECT_EQ(callFunction(other, kNullObjectAtom), intToAtom(101));
    EXPECT_EQ(callFunction(counter, kNullObjectAtom), intToAtom(10))
        << "each call of counter has its own activation";

    // The activation is the closure's innermost scope: a change made there is what the
    // closure reads next, and the closure's writes land there.
    MethodEnv* stepEnv = atomObject(counter)->getCallMethodEnv();
    ASSERT_NE(stepEnv, nullptr);
    ScopeChain* scope = stepEnv->scope();
    // The test reaches the same object that the closure uses and can thus read and change n from
    // outside.
    ScriptObject* activation = atomObject(scope->getScope(scope->getSize() - 1));
    EXPECT_EQ(scope->getScope(scope->getSize() - 2), shape) << "this is captured below the activation";
    EXPECT_EQ(activation->getSlotAtom(ShapeNames::activation::counter::n), intToAtom(10));
    activation->setSlotAtom(ShapeNames::activation::counter::n, intToAtom(40));
    EXPECT_EQ(callFunction(counter, kNullObjectAtom), intToAtom(41));
    EXPECT_EQ(activation->getSlotAtom(ShapeNames::activation::counter::n), intToAtom(41));
    gc->collect();
    EXPECT_EQ(callFunction(counter, kNullObjectAtom), intToAtom(42))
        << "the closure keeps its activation alive";
    // Function's prototype methods run it like any other function.
    EXPECT_EQ(call(counter, "call", {kNullObjectAtom, intToAtom(8)}), intToAtom(50));
    // (One string element: a lone number would be the new Array's length.)
    EXPECT_EQ(call(counter, "apply", {kNullObjectAtom, array({text("-50")})}), intToAtom(0));
}

TEST_F(ShapesTest, RestGathersTheSurplusAndArgumentsHoldsEveryArgumentCoerced) {
    const Atom shape = newShape();
    struct TotalCase {
        std::vector<Atom> args;
        double sum;
    };
    const TotalCase totals[] = {
        {{intToAtom(1)}, 1},
        {{intToAtom(1), intToAtom(2), text("3"), number(4.5)}, 10.5},
        {{text("7"), kTrueAtom}, 8},
        {{number(2.9), kNullObjectAtom}, 2},
    };
    for (const TotalCase& c : totals) {
        SCOPED_TRACE(c.sum);
        EXPECT_EQ(core->toNumber(call(shape, "total", c.args)), c.sum);
    }
    // Tested apart from the table because NaN equals nothing, itself included, so EXPECT_EQ could
    // not match it.
    EXPECT_TRUE(std::isnan(core->toNumber(call(shape, "total", {intToAtom(1), kUndefinedAtom}))));
    // Calls too large for the native stack build their block in scratch memory.
    Atom many[701];
    std::fill(std::begin(many), std::end(many), intToAtom(2));
    // The array holds the receiver in front of 700 arguments, which makes 701 atoms, while the
    // calls below pass 700 as the count. The sum is 700 * 2 = 1400.
    many[0] = shape;
    const Multiname total = publicName("total");
    const Multiname countedName = publicName("counted");
    EXPECT_EQ(toplevel->callproperty(shape, &total, 700, many, toplevel->toVTable(shape)), intToAtom(1400));
    const Atom listed = toplevel->callproperty(shape, &countedName, 700, many, toplevel->toVTable(shape));
    EXPECT_EQ(textOf(listed).substr(0, 10), "700:2,2,2,");
    // A rest element whose valueOf throws, while the block is in scratch memory: the
    // error reaches the caller and the next large call still has its space.
    const Atom throwing = plainObject();
    set(throwing, "valueOf", call(shape, "failing", {text("inside")}));
    // Index 350 is the 350th argument, well inside the rest, so the sum is under way when the
    // conversion throws.
    many[350] = throwing;
    // Both values are taken just before the failing call, so the checks after it compare against
    // the caller's state at that moment.
    MethodFrame* methodFrame = core->currentMethodFrame;
    char* scratchTop = gc->scratchTop();
    const Raised error =
        raised([&] { toplevel->callproperty(shape, &total, 700, many, toplevel->toVTable(shape)); });
    EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
    EXPECT_EQ(error.message, "inside");
    EXPECT_EQ(core->currentMethodFrame, methodFrame);
    EXPECT_EQ(gc->scratchTop(), scratchTop) << "the block's scratch memory is given back";
    // The harmless value goes back in so that the repeated call must again reach 1400.
    many[350] = intToAtom(2);
    EXPECT_EQ(toplevel->callproperty(shape, &total, 700, many, toplevel->toVTable(shape)), intToAtom(1400));

    struct CountedCase {
        std::vector<Atom> args;
        const char* text;
    };
    const CountedCase counted[] = {
        {{intToAtom(7)}, "1:7|two"},  // arguments holds what was passed, not the default
        {{intToAtom(7), text("x")}, "2:7,x|x"},
        {{number(12.9), kNullObjectAtom, kTrueAtom, text("more")}, "4:12,null,true,more|null"},
    };
    for (const CountedCase& c : counted) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textOf(call(shape, "counted", c.args)), c.text);
    }
}

TEST_F(ShapesTest, ParametersLeftOutTakeTheirDefaultsAndPassedOnesDoNot) {
    const Atom shape = newShape();
    struct Case {
        std::vector<Atom> args;
        const char* text;
    };
    // The defaults are 2 for the count and "!" for the suffix, so 1.5 alone gives 3 and "3!". In
    // the fourth row 0.5 becomes the int 0 and the product is 0. In the last row the passed
    // undefined also becomes 0 instead of taking the default 2.
    const Case cases[] = {
        {{number(1.5)}, "3!"},
        {{number(1.5), intToAtom(3)}, "4.5!"},
        {{number(1.5), intToAtom(3), text("?")}, "4.5?"},
        {{intToAtom(2), number(0.5)}, "0!"},
        // An undefined that is passed is a value: the String parameter takes null.
        {{intToAtom(1), intToAtom(1), kUndefinedAtom}, "1null"},
        {{intToAtom(1), kUndefinedAtom}, "0!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textOf(call(shape, "scaled", c.args)), c.text);
    }
}

TEST_F(ShapesTest, CallsOutsideTheSignatureRaiseArgumentError1063) {
    const Atom shape = newShape();
    const Atom counter = call(shape, "counter", {intToAtom(0)});
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* got;
    };
    // The counts in the messages leave out the receiver. The cases cover the different ways into a
    // compiled method: by name, through a closure, as a constructor, as a static and through an
    // interface.
    const Case cases[] = {
        {"scaled()", [&] { call(shape, "scaled"); }, "got 0"},
        {"scaled with 4",
         [&] {
             call(shape, "scaled", {intToAtom(1), intToAtom(1), text("a"), intToAtom(1)});
         },
         "got 4"},
        {"total()", [&] { call(shape, "total"); }, "got 0"},
        {"typed with 5", [&] { call(shape, "typed", std::vector<Atom>(5, intToAtom(0))); }, "got 5"},
        {"closure with 2",
         [&] {
             callFunction(counter, kNullObjectAtom, {intToAtom(1), intToAtom(2)});
         },
         "got 2"},
        {"Circle constructor", [&] { construct(circleClass); }, "got 0"},
        {"static with 1", [&] { call(shapeClass, "madeCount", {intToAtom(1)}); }, "got 1"},
        {"through the interface with 1",
         [&] { callName(shape, poolName(S::multinames::ns_test_shapes_IArea_area), {intToAtom(1)}); },
         "got 1"},
        {"measure()", [&] { call(shapeClass, "measure"); }, "got 0"},
        {"method closure()", [&] { callFunction(get(shape, "scaled"), kNullObjectAtom); }, "got 0"},
        {"fail()", [&] { call(shape, "fail"); }, "got 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.errorId, 1063);
        // Relies on the message text that the fixture supplies for 1063, whose last place holds
        // the number of arguments passed.
        EXPECT_NE(error.message.find(c.got), std::string::npos) << error.message;
    }
    EXPECT_EQ(get(shapeClass, "made"), intToAtom(1)) << "the failed construction ran no constructor";
}

// ----- coercions at the call boundary

TEST_F(ShapesTest, ArgumentsAreCoercedToTheirParameterTypes) {
    const Atom shape = newShape();
    const Atom circle = newCircle(1);
    const Atom rect = newRect(1, 1);
    // The values run from 0 in the order of typed's parameters, because the loop uses them as an
    // index into both args and expected. A change in that order has to be made in both places.
    enum Field { kInt, kUint, kNumber, kString, kBoolean, kOther };
    struct Case {
        const char* what;
        Field field;
        Atom value;
        const char* received;
    };
    // The integer rows cut off the fraction and then reduce modulo 2^32. 4294967301 is 2^32 + 5
    // and leaves 5; 2^31 does not fit an int and becomes -2147483648; -1.5 is cut to -1, which as
    // a uint is 4294967295.
    const Case cases[] = {
        {"\"12\" to int", kInt, text("12"), "12"},
        {"3.7 to int", kInt, number(3.7), "3"},
        {"-3.7 to int", kInt, number(-3.7), "-3"},
        {"2^32 + 5 to int", kInt, number(4294967301.0), "5"},
        {"2^31 to int", kInt, number(2147483648.0), "-2147483648"},
        {"integer atom 2^40 + 5 to int", kInt, integerToAtom((int64_t(1) << 40) + 5), "5"},
        {"\" 0x1F \" to int", kInt, text(" 0x1F "), "31"},
        {"\"abc\" to int", kInt, text("abc"), "0"},
        {"true to int", kInt, kTrueAtom, "1"},
        {"undefined to int", kInt, kUndefinedAtom, "0"},
        {"-1 to uint", kUint, intToAtom(-1), "4294967295"},
        {"-1.5 to uint", kUint, number(-1.5), "4294967295"},
        {"3.9e9 to uint", kUint, number(3.9e9), "3900000000"},
        {"2^32 to uint", kUint, number(4294967296.0), "0"},
        {"integer atom -2^33 - 1 to uint", kUint, integerToAtom(-(int64_t(1) << 33) - 1), "4294967295"},
        {"\"-1\" to uint", kUint, text("-1"), "4294967295"},
        {"\"3.5\" to Number", kNumber, text("3.5"), "3.5"},
        {"\"\" to Number", kNumber, text(""), "0"},
        {"null to Number", kNumber, kNullObjectAtom, "0"},
        {"undefined to Number", kNumber, kUndefinedAtom, "NaN"},
        {"\"x\" to Number", kNumber, text("x"), "NaN"},
        {"integer atom 2^40 to Number", kNumber, integerToAtom(int64_t(1) << 40), "1099511627776"},
        {"12 to String", kString, intToAtom(12), "12"},
        {"1.5 to String", kString, number(1.5), "1.5"},
        {"null to String", kString, kNullObjectAtom, "<null>"},
        {"undefined to String", kString, kUndefinedAtom, "<null>"},
        {"false to String", kString, kFalseAtom, "false"},
        {"0 to Boolean", kBoolean, intToAtom(0), "false"},
        {"NaN to Boolean", kBoolean, number(std::nan("")), "false"},
        {"\"\" to Boolean", kBoolean, text(""), "false"},
        {"\"0\" to Boolean", kBoolean, text("0"), "true"},
        {"\"false\" to Boolean", kBoolean, text("false"), "true"},
        {"null to Boolean", kBoolean, kNullObjectAtom, "false"},
        {"-0.5 to Boolean", kBoolean, number(-0.5), "true"},
        {"-0 to Boolean", kBoolean, number(-0.0), "false"},
        {"integer atom 2^40 to Boolean", kBoolean, integerToAtom(int64_t(1) << 40), "true"},
        {"null to Shape", kOther, kNullObjectAtom, "<null>"},
        {"undefined to Shape", kOther, kUndefinedAtom, "<null>"},
        {"a Circle to Shape", kOther, circle, "circle"},
        {"a Rect to Shape", kOther, rect, "rect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Atom> args = {intToAtom(0), intToAtom(0), intToAtom(0),
                                  text("s"),    kFalseAtom,   kNullObjectAtom};
        std::vector<std::string> expected = {"0", "0", "0", "s", "false", "<null>"};
        // One field at a time is replaced over neutral values, so the other five must come through
        // unchanged. This also shows a value that lands in the wrong parameter.
        args[c.field] = c.value;
        expected[c.field] = c.received;
        std::string joinedText;
        // An empty text so far means that this is the first part. That works because the first
        // field prints a number and is never empty.
        for (const std::string& part : expected) joinedText += (joinedText.empty() ? "" : "|") + part;
        EXPECT_EQ(textOf(call(shape, "typed", args)), joinedText);
    }
    // Array to String goes through its toString.
    std::vector<Atom> args = {intToAtom(0), intToAtom(0),   intToAtom(0), array({intToAtom(1), intToAtom(2)}),
                              kFalseAtom,   kNullObjectAtom};
    EXPECT_EQ(textOf(call(shape, "typed", args)), "0|0|0|1,2|false|<null>");
    // Constructors coerce as methods do.
    EXPECT_EQ(core->toNumber(call(construct(circleClass, {text("2")}), "area")), 4 * std::numbers::pi);
    EXPECT_EQ(textOf(get(construct(shapeClass, {intToAtom(3)}), "name")), "3");
}

TEST_F(ShapesTest, AValueOfTheWrongClassIsTypeError1034BeforeTheBodyRuns) {
    const Atom shape = newShape();
    struct Case {
        const char* what;
        Atom value;
    };
    const Case cases[] = {
        {"a Label", construct(labelClass)}, {"a plain object", plainObject()}, {"an int", intToAtom(5)},
        {"a String", text("circle")},       {"the Shape class", shapeClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first five arguments are valid for their parameters, so the error can only come from
        // the last one.
        const Raised error = raised([&] {
            call(shape, "typed", {intToAtom(0), intToAtom(0), intToAtom(0), text("s"), kFalseAtom, c.value});
        });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(error.errorId, 1034);
        // The message names the class that was asked for. It needs the text the fixture supplies
        // for 1034.
        EXPECT_NE(error.message.find("Shape"), std::string::npos) << error.message;
    }
}

// ----- exceptions

TEST_F(ShapesTest, AThrowInOneCompiledMethodIsCaughtInAnotherByType) {
    const Atom shape = newShape();
    const Atom label = construct(labelClass);
    struct Case {
        const char* what;
        Atom thrown;
        int32_t handler;  // -1: no handler takes it
        const char* result;
    };
    const Case cases[] = {
        {"a Label", label, 0, "Label:[object Label]"},
        {"a String", text("oops"), 1, "String:oops"},
        {"an int", intToAtom(42), -1, nullptr},
        {"a Shape", shape, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a handler index left from the previous row cannot satisfy the
        // checks below.
        catchProbe = {};
        MethodFrame* methodFrame = core->currentMethodFrame;
        ExceptionFrame* exceptionFrame = core->exceptionFrame;
        if (c.handler >= 0) {
            EXPECT_EQ(textOf(call(shape, "guarded", {c.thrown})), c.result);
            EXPECT_EQ(catchProbe.handler, c.handler);
            EXPECT_TRUE(catchProbe.frameRestored) << "the handler runs in guarded's frame";
            EXPECT_TRUE(catchProbe.tryReentered) << "the handler stays inside the region's exception frame";
        } else {
            // Gives the throw an exception frame to aim at in the test's own code, since no
            // handler in guarded takes the value.
            ExceptionFrame frame(core);
            try {
                call(shape, "guarded", {c.thrown});
                ADD_FAILURE() << "caught although no handler takes it";
            } catch (const ScriptThrow& thrown) {
                // Must come before the checks below, which read the core's exception and its
                // method frame as they stand once the catch has begun.
                frame.beginCatch(thrown);
                EXPECT_EQ(core->currentException->atom, c.thrown) << "the same value goes on";
                EXPECT_EQ(core->currentMethodFrame, methodFrame);
            }
        }
        EXPECT_EQ(core->currentMethodFrame, methodFrame) << "the method-frame chain is the caller's again";
        // Checked after the block above has ended, so the test's own exception frame is gone from
        // the chain as well.
        EXPECT_EQ(core->exceptionFrame, exceptionFrame);
    }
}

TEST_F(ShapesTest, AScriptClosureThrowingToEngineCodeLeavesTheCoresFramesAsTheyWere) {
    const Atom shape = newShape();
    // Calling failing only creates the closure. The throw comes when the closure itself is called
    // further down.
    ScriptObject* closure = atomObject(call(shape, "failing", {text("boom")}));
    ASSERT_TRUE(isFunctionObject(closure));
    CodeContext* context = getFunctionCodeContext(closure);
    EXPECT_EQ(context, codeContext) << "the closure runs under its block's code context";
    EXPECT_EQ(getObjectCodeContext(atomObject(shape)), codeContext);
    ScopeChain* scope = closure->getCallMethodEnv()->scope();
    EXPECT_EQ(getObjectCodeContext(atomObject(scope->getScope(scope->getSize() - 1))), nullptr)
        << "an activation has no code context of its own";
    ASSERT_NE(context, nullptr);

    MethodFrame* methodFrame = core->currentMethodFrame;
    ExceptionFrame* exceptionFrame = core->exceptionFrame;
    // Needed because a closure that returned normally would skip the catch block with all its
    // checks and let the test pass.
    bool threw = false;
    {
        // Stands outside the try so that it outlives the unwinding and can be compared with the
        // frame named in the throw.
        ExceptionFrame frame(core);
        try {
            // Entered inside the try, with a code context instead of a method environment.
            // Unwinding destroys it before the handler runs, and the method frame must then be the
            // one saved above.
            MethodFrameScope entered(core, context);
            Atom argv[] = {kNullObjectAtom};
            callScriptObject(closure, 0, argv);
        } catch (const ScriptThrow& thrown) {
            threw = true;
            EXPECT_EQ(thrown.frame, &frame) << "the throw is meant for the engine's frame";
            frame.beginCatch(thrown);
            const Raised error = describe(core->currentException->atom);
            EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
            // The 7 is the second argument the closure gave to RangeError, so it shows that both
            // arguments reached the constructor.
            EXPECT_EQ(error.errorId, 7);
            EXPECT_EQ(error.message, "boom") << "the message the closure captured";
            EXPECT_EQ(core->currentMethodFrame, methodFrame);
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(core->currentMethodFrame, methodFrame);
    EXPECT_EQ(core->exceptionFrame, exceptionFrame);

    // The engine can call it again; the activation still holds the message.
    EXPECT_EQ(raised([&] { callScriptObjectNoArgs(closure); }).message, "boom");
    Atom argv[] = {kNullObjectAtom};
    EXPECT_EQ(raised([&] { callAtom(toplevel, closure->toAtom(), 0, argv); }).errorId, 7);
    // A number, a string and null cannot be called. Each must raise an error the script could
    // catch and leave the frame chains as they were.
    for (Atom notAFunction : {intToAtom(3), text("f"), kNullObjectAtom}) {
        SCOPED_TRACE(textOf(notAFunction));
        const Raised error = raised([&] { callAtom(toplevel, notAFunction, 0, argv); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(error.errorId, 1006);
    }
    EXPECT_EQ(core->currentMethodFrame, methodFrame);
    EXPECT_EQ(core->exceptionFrame, exceptionFrame);
}

// ----- the add operator

TEST_F(ShapesTest, AddingNumbersStringsAndObjects) {
    const Atom rect = newRect(3, 4);
    // An object whose valueOf is a method closure answering 12, and one whose toString
    // is; valueOf of the second is Object's, which answers the object itself.
    const Atom withValueOf = plainObject();
    set(withValueOf, "valueOf", get(rect, "area"));
    // A method read as a property is a closure bound to the object it was read from, so describe
    // and area still run on the 3 by 4 Rect when called on these plain objects.
    const Atom withToString = plainObject();
    set(withToString, "toString", get(rect, "describe"));
    const Atom error = construct(classById(Toplevel::kErrorClass)->toAtom(), {text("bad")});

    struct Case {
        const char* what;
        Atom a;
        Atom b;
        // Told apart from the text because the number 3 and the string "3" print alike.
        bool isString;
        const char* text;
    };
    // A string on either side makes the sum a concatenation, while a null String does not count as
    // one beside a number: null + 1 is 1. Objects are converted to a primitive first, so an object
    // whose valueOf answers 12 gives 12 + 1 = 13, and the array 1,2 plus 3 gives "1,23". The lower
    // limit is passed by 2 and not by 1 because doubles of that size are two apart.
    const Case cases[] = {
        {"int + int", intToAtom(1), intToAtom(2), false, "3"},
        {"double + double", number(1.5), number(2.25), false, "3.75"},
        {"0.1 + 0.2", number(0.1), number(0.2), false, "0.30000000000000004"},
        {"int past 32 bits", intToAtom(INT32_MAX), intToAtom(1), false, "2147483648"},
        {"past the integer payload", integerToAtom(kIntegerAtomMax), intToAtom(1), false, "9007199254740992"},
        {"below the integer payload", integerToAtom(kIntegerAtomMin), intToAtom(-2), false,
         "-9007199254740994"},
        {"int + double", intToAtom(-3), number(0.5), false, "-2.5"},
        {"string + string", text("a"), text("b"), true, "ab"},
        {"empty strings", text(""), text(""), true, ""},
        {"string + int", text("a"), intToAtom(1), true, "a1"},
        {"double + string", number(1.5), text(""), true, "1.5"},
        {"string + null", text("x"), kNullObjectAtom, true, "xnull"},
        {"undefined + string", kUndefinedAtom, text("x"), true, "undefinedx"},
        {"null String + string", kNullStringAtom, text("a"), true, "nulla"},
        {"null String + int", kNullStringAtom, intToAtom(1), false, "1"},
        {"null + int", kNullObjectAtom, intToAtom(1), false, "1"},
        {"null + null", kNullObjectAtom, kNullObjectAtom, false, "0"},
        {"undefined + int", kUndefinedAtom, intToAtom(1), false, "NaN"},
        {"true + true", kTrueAtom, kTrueAtom, false, "2"},
        {"Array + int", array({intToAtom(1), intToAtom(2)}), intToAtom(3), true, "1,23"},
        {"[] + []", array({}), array({}), true, ""},
        {"Object + int", plainObject(), intToAtom(1), true, "[object Object]1"},
        {"Shape + string", rect, text("!"), true, "[object Rect]!"},
        {"class + string", shapeClass, text("!"), true, "[class Shape]!"},
        {"interface + string", definition("IArea", "test.shapes"), text("!"), true, "[class IArea]!"},
        {"closure + string", call(rect, "counter", {intToAtom(1)}), text("!"), true,
         "function Function() {}!"},
        {"Error + string", error, text("!"), true, "Error: bad!"},
        {"valueOf + int", withValueOf, intToAtom(1), false, "13"},
        {"valueOf + valueOf", withValueOf, withValueOf, false, "24"},
        // A string operand takes the other's string conversion, which asks toString.
        {"string + valueOf", text("x"), withValueOf, true, "x[object Object]"},
        {"toString + int", withToString, intToAtom(1), true, "[rect] 121"},
        {"string + toString", text("x"), withToString, true, "x[rect] 12"},
    };
    // The operator compiled code calls and the interpreter's agree on every case.
    for (bool compiled : {true, false}) {
        SCOPED_TRACE(compiled ? "AvmCore::add" : "interpAdd");
        auto add = [&](Atom a, Atom b) { return compiled ? core->add(a, b) : interpAdd(core, a, b); };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Atom sum = add(c.a, c.b);
            EXPECT_EQ(isStringAtom(sum), c.isString);
            EXPECT_EQ(textOf(sum), c.text);
        }
        // Tested outside the table because -0 and 0 both print as "0".
        const Atom negativeZero = number(-0.0);
        const Atom sum = add(negativeZero, negativeZero);
        // The result has to stay a double: an integer atom has no way to hold the sign of zero.
        EXPECT_TRUE(isDoubleAtom(sum));
        EXPECT_TRUE(std::signbit(core->toNumber(sum))) << "-0 + -0 is -0";
        EXPECT_FALSE(std::signbit(core->toNumber(add(negativeZero, intToAtom(0))))) << "-0 + 0 is 0";
    }
}

}  // namespace
}  // namespace Quenvar
