// The compiled bodies of Object, Class, Function, MethodClosure, Namespace and Boolean,
// and the natives they call, as script code reaches them.

#include "BuiltinConstants.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/core/BuiltinTypeCode.h"

namespace Quenvar {
namespace {

// Drives the builtin classes the way scripts do and compares the atoms, text or errors that come
// back. The fixture offers two routes to a method: `prototypeFunction` reads a function off a
// prototype to be called with any receiver, while `callBlockAS3` resolves the AS3 name through the
// bindings of the receiver's type. Several tests run one table of cases through both routes, so
// that a change to one body that is not made in the other shows up. Failures are caught by
// `raised` and checked by class id and error id; the constant here supplies the class id for
// EvalError.
constexpr int kEvalErrorClass = int(abcblock::Builtin::EvalError::classIndex);

class ObjectBodiesTest : public BuiltinWorldTest {
protected:
    Atom objectClass() { return definition("Object"); }
    // Gives an atom where `prototypeOf` gives an object pointer, so that the result can serve as a
    // receiver or argument. Where both sides of a comparison are pointers, the tests use
    // `prototypeOf` itself.
    Atom prototypeAtom(const char* className) { return prototypeOf(definition(className))->toAtom(); }
    // The function `name` installed on the prototype of class `className`.
    Atom prototypeFunction(const char* className, const char* name) {
        return get(prototypeAtom(className), name);
    }
    // Passes no argument on purpose: Object hands a primitive argument straight back, so
    // constructing it with 5 would give 5 and not an object.
    Atom newObject() { return construct(objectClass()); }
    // The array is constructed empty and filled by index, because a lone number given to the Array
    // constructor is taken as a length. `newArray({number(1)})` must hold the element 1, not be an
    // array with one empty place.
    Atom newArray(std::vector<Atom> values) {
        Atom array = construct(definition("Array"));
        for (size_t i = 0; i < values.size(); ++i) atomObject(array)->setUintProperty(uint32_t(i), values[i]);
        return array;
    }
    // The prefix comes first and the URI second, as in the script constructor with two arguments.
    Atom newNamespace(const char* prefix, const char* uri) {
        return construct(definition("Namespace"), {text(prefix), text(uri)});
    }
    // A bound method: the AS3 `hasOwnProperty` of a plain object read as a value.
    Atom boundMethod() {
        // The object is not handed out, so this suits tests that only look at the closure. A test
        // that needs to know the receiver does the same lookup itself.
        const Atom object = newObject();
        const Multiname name = blockAS3Name("hasOwnProperty");
        return toplevel->getproperty(object, &name, toplevel->toVTable(object));
    }
    // A name in the AS3 namespace as the builtin block defines it: its global `AS3`.
    Multiname blockAS3Name(const char* name) {
        // Takes the namespace from the global's own value, so the name matches the bindings
        // declared under it. With a public name the lookup would be for the prototype's function
        // and not for the AS3 method.
        return Multiname(atomNamespace(definition("AS3")), core->internStringLatin1(name));
    }
    // The AS3 method `name` of `object`, read through its type's bindings and called.
    Atom callBlockAS3(Atom object, const char* name, std::vector<Atom> args = {}) {
        // Reads the method as a value first and then calls it. `toVTable` also takes primitives,
        // which is how 5, "abc" and true can be receivers here.
        const Multiname multiname = blockAS3Name(name);
        return callFunction(toplevel->getproperty(object, &multiname, toplevel->toVTable(object)), object,
                            std::move(args));
    }
    bool isFunction(Atom value) {
        // The object check comes first, so that a primitive is answered without a type test.
        // `builtinTraits` is indexed by the type code less one.
        return isObjectAtom(value) && core->istype(value, core->builtinTraits[kBuiltinTypeFunction - 1]);
    }
};

// ----- prototypes

TEST_F(ObjectBodiesTest, PrototypeFunctionsAreHiddenFromForInYetCallable) {
    // Pairs a class with the names its prototype must hold.
    struct Case {
        const char* className;
        std::vector<const char*> functions;
    };
    const Case cases[] = {
        {"Object",
         {"hasOwnProperty", "propertyIsEnumerable", "setPropertyIsEnumerable", "isPrototypeOf",
          "toLocaleString", "toString", "valueOf"}},
        {"Function", {"toString", "toLocaleString", "call", "apply"}},
        {"Namespace", {"valueOf", "toString"}},
        {"Boolean", {"toString", "valueOf"}},
    };
    for (const Case& c : cases) {
        const Atom prototype = prototypeAtom(c.className);
        // Covers the whole prototype, so an enumerable property outside the table fails here too.
        // The loop below is still needed: a prototype with no functions at all would also
        // enumerate as empty.
        EXPECT_TRUE(forInNames(prototype).empty()) << c.className;
        for (const char* name : c.functions) {
            const Atom function = get(prototype, name);
            EXPECT_TRUE(isFunction(function)) << c.className << "." << name;
            EXPECT_FALSE(atomObject(prototype)->getAtomPropertyIsEnumerable(text(name)))
                << c.className << "." << name;
        }
    }
}

// Comparing atoms compares function objects, so two separate functions with the same behaviour
// would not pass.
TEST_F(ObjectBodiesTest, OneFunctionServesToStringAndToLocaleString) {
    for (const char* className : {"Object", "Function"})
        EXPECT_EQ(prototypeFunction(className, "toString"), prototypeFunction(className, "toLocaleString"))
            << className;
}

TEST_F(ObjectBodiesTest, PrototypeFunctionsCanBeReplacedAndDeleted) {
    const Atom prototype = prototypeAtom("Object");
    set(prototype, "valueOf", number(7));
    // The replacement is an ordinary value, not a function, which shows that the slot accepts
    // anything a dynamic property does.
    EXPECT_EQ(core->toInt32(get(prototype, "valueOf")), 7);
    const Atom key = text("valueOf");
    EXPECT_TRUE(atomObject(prototype)->deleteAtomProperty(key));
    // Deleting after the replacement leaves nothing behind: the builtin function does not come
    // back once the 7 is gone.
    EXPECT_FALSE(atomObject(prototype)->hasAtomProperty(key));
}

TEST_F(ObjectBodiesTest, TheStaticLengths) {
    struct Case {
        const char* className;
        int length;
    };
    // `length` is read from the class object, not from its prototype. Only the first entry spells
    // out `Case`; it fixes the element type of the list, and the other braces convert to it.
    for (auto [className, length] :
         {Case{"Object", 1}, {"Class", 1}, {"Function", 1}, {"Namespace", 2}, {"Boolean", 1}})
        EXPECT_EQ(core->toInt32(get(definition(className), "length")), length) << className;
}

// ----- Object.prototype

TEST_F(ObjectBodiesTest, ValueOfAnswersTheReceiver) {
    // The function is taken from Object.prototype and called directly, so that a number, string or
    // boolean does not lead to the `valueOf` of its own class.
    const Atom valueOf = prototypeFunction("Object", "valueOf");
    const Atom object = newObject();
    // `equals` answers an atom and not a bool, hence the comparison with `kTrueAtom`.
    for (Atom receiver : {number(5), text("a"), kTrueAtom, object})
        EXPECT_TRUE(core->equals(callFunction(valueOf, receiver), receiver) == kTrueAtom) << textOf(receiver);
    // The AS3 `call` uses up its first argument as the receiver, so `valueOf` runs on 5 with no
    // arguments and gives 5 back.
    EXPECT_EQ(core->toInt32(callBlockAS3(valueOf, "call", {number(5)})), 5);
}

TEST_F(ObjectBodiesTest, ToStringNamesTheReceiversType) {
    // Called as a bare function for the same reason as `valueOf`: looking up `toString` on "x" or
    // true would find the function of String or Boolean, which answers the value and not its type.
    const Atom toString = prototypeFunction("Object", "toString");
    struct Case {
        Atom receiver;
        const char* text;
    };
    // A class object is written with "class" in place of "object", followed by the name of the
    // class it stands for.
    const Case cases[] = {
        {newObject(), "[object Object]"},         {newArray({number(1)}), "[object Array]"},
        {text("x"), "[object String]"},           {kTrueAtom, "[object Boolean]"},
        {definition("Object"), "[class Object]"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(callFunction(toString, c.receiver)), c.text) << c.text;
}

TEST_F(ObjectBodiesTest, HasOwnPropertyCases) {
    const Atom object = newObject();
    set(object, "a", number(1));
    // This object makes the missing argument visible. On `object` a call without arguments is
    // false, which could also mean that nothing was looked up; here the same call is true, so the
    // key really is the text "null".
    const Atom withNull = newObject();
    set(withNull, "null", number(1));
    struct Case {
        Atom receiver;
        std::vector<Atom> args;
        bool expected;
        const char* what;
    };
    // The receivers mix dynamic and declared properties. `toString` can be read on a plain object
    // but belongs to its prototype, so it is not its own, and a string owns `length` but none of
    // its characters.
    const Case cases[] = {
        {object, {text("a")}, true, "a dynamic property"},
        {object, {text("b")}, false, "a missing property"},
        {object, {text("toString")}, false, "a prototype property"},
        {object, {}, false, "no argument looks up \"null\""},
        {withNull, {}, true, "no argument finds \"null\""},
        {withNull, {kNullObjectAtom}, true, "null looks up \"null\""},
        {text("abc"), {text("length")}, true, "a declared trait of String"},
        {text("abc"), {text("0")}, false, "a character index"},
    };
    for (const Case& c : cases) {
        // Two routes for each case: a lookup by name first, then the binding in the AS3 namespace.
        EXPECT_EQ(call(c.receiver, "hasOwnProperty", c.args), boolToAtom(c.expected)) << c.what;
        EXPECT_EQ(callBlockAS3(c.receiver, "hasOwnProperty", c.args), boolToAtom(c.expected))
            << "AS3: " << c.what;
    }
}

TEST_F(ObjectBodiesTest, PropertyIsEnumerableCases) {
    const Atom object = newObject();
    set(object, "a", number(1));
    set(object, "b", number(2));
    // Leaves `b` present but hidden. Next to `c`, which does not exist, the table then covers both
    // reasons for a false answer.
    call(object, "setPropertyIsEnumerable", {text("b"), kFalseAtom});
    const Atom ns = newNamespace("p", "http://example.org/");
    struct Case {
        Atom receiver;
        const char* name;
        bool expected;
    };
    // The declared `uri` and `prefix` of a Namespace count as enumerable, while an unknown name on
    // it does not. A number as the receiver gives false and raises nothing, unlike the setter.
    const Case cases[] = {
        {object, "a", true},  {object, "b", false}, {object, "c", false},    {ns, "uri", true},
        {ns, "prefix", true}, {ns, "other", false}, {number(3), "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.receiver, "propertyIsEnumerable", {text(c.name)}), boolToAtom(c.expected)) << c.name;
        EXPECT_EQ(callBlockAS3(c.receiver, "propertyIsEnumerable", {text(c.name)}), boolToAtom(c.expected))
            << c.name;
    }
    // Enumeration has to agree with the flag: of `a` and `b` only `a` is left.
    EXPECT_EQ(forInNames(object), std::vector<std::string>{"a"});
}

TEST_F(ObjectBodiesTest, SetPropertyIsEnumerableOnAPrimitiveIsReferenceError1056) {
    const Atom setter = prototypeFunction("Object", "setPropertyIsEnumerable");
    // Asking a number about a property is answered with false, but changing the flag needs an
    // object to change, so the same receiver raises here.
    const Raised error = raised([&] { callFunction(setter, number(3), {text("a"), kFalseAtom}); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(error.errorId, 1056);
}

TEST_F(ObjectBodiesTest, IsPrototypeOfCases) {
    const Atom objectPrototype = prototypeAtom("Object");
    const Atom object = newObject();
    struct Case {
        Atom receiver;
        Atom value;
        bool expected;
        const char* what;
    };
    // The search starts at the value's prototype and not at the value, so an object is not a
    // prototype of itself. Null and undefined have no chain and give false without raising.
    const Case cases[] = {
        {objectPrototype, object, true, "Object.prototype of a plain object"},
        {objectPrototype, newArray({}), true, "Object.prototype of an Array"},
        {objectPrototype, text("s"), true, "Object.prototype of a string"},
        {prototypeAtom("Array"), newArray({}), true, "Array.prototype of an Array"},
        {prototypeAtom("Array"), object, false, "Array.prototype of a plain object"},
        {object, object, false, "an object of itself"},
        {objectPrototype, kNullObjectAtom, false, "of null"},
        {objectPrototype, kUndefinedAtom, false, "of undefined"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.receiver, "isPrototypeOf", {c.value}), boolToAtom(c.expected)) << c.what;
        EXPECT_EQ(callBlockAS3(c.receiver, "isPrototypeOf", {c.value}), boolToAtom(c.expected)) << c.what;
    }
}

TEST_F(ObjectBodiesTest, ObjectCalledOrConstructedGivesBackItsValue) {
    const Atom objectClassValue = objectClass();
    // The atoms themselves are compared, so the value must come back as it went in, without a
    // wrapper, whether Object is called or constructed.
    for (Atom value : {number(5), text("a"), kTrueAtom}) {
        EXPECT_EQ(callFunction(objectClassValue, kNullObjectAtom, {value}), value) << textOf(value);
        EXPECT_EQ(construct(objectClassValue, {value}), value) << textOf(value);
    }
    const Atom objectPrototype = prototypeAtom("Object");
    // No argument, null and undefined are the three ways to get a new object.
    for (std::vector<Atom> args : {std::vector<Atom>{}, {kNullObjectAtom}, {kUndefinedAtom}}) {
        const Atom made = construct(objectClassValue, args);
        ASSERT_TRUE(isObjectAtom(made));
        // The delegate shows that the result is a plain object and not an instance of some other
        // class.
        EXPECT_EQ(atomObject(made)->getDelegate()->toAtom(), objectPrototype);
        EXPECT_TRUE(forInNames(made).empty());
    }
}

TEST_F(ObjectBodiesTest, ObjectToStringOfAFunctionNamesItsMethod) {
    const Atom toString = prototypeFunction("Object", "toString");
    const Atom valueOf = prototypeFunction("Object", "valueOf");
    // The number is the method's index in the builtin block. It is taken from the generated
    // constants, so renumbering the block's methods does not break the test.
    const std::string expected =
        "[object Function-" + std::to_string(abcblock::Builtin::Object::closure::internal_init_valueOf) + "]";
    // Object's `toString` is applied by hand, since looking up the name on a function would find
    // Function's, which answers "function Function() {}".
    EXPECT_EQ(textOf(callFunction(toString, valueOf)), expected);
}

// ----- Function

TEST_F(ObjectBodiesTest, FunctionToStringIsTheSameForEveryFunction) {
    // Covers two builtin functions, Function.prototype, which is itself a function, and a function
    // made by `new Function`.
    for (Atom function : {prototypeFunction("Object", "valueOf"), prototypeFunction("Function", "call"),
                          prototypeAtom("Function"), construct(definition("Function"))})
        EXPECT_EQ(textOf(call(function, "toString")), "function Function() {}");
}

TEST_F(ObjectBodiesTest, CallAndApplyReachTheSameResult) {
    const Atom object = newObject();
    set(object, "a", number(1));
    const Atom hasOwn = prototypeFunction("Object", "hasOwnProperty");
    const Atom valueOf = prototypeFunction("Object", "valueOf");
    struct Case {
        Atom function;
        Atom receiver;
        std::vector<Atom> args;
        Atom expected;
        const char* what;
    };
    // `expected` is an atom, so one table can hold booleans, an object and a number.
    const Case cases[] = {
        {hasOwn, object, {text("a")}, kTrueAtom, "hasOwnProperty a"},
        {hasOwn, object, {text("b")}, kFalseAtom, "hasOwnProperty b"},
        {valueOf, object, {}, object, "valueOf"},
        {valueOf, number(5), {}, number(5), "valueOf 5"},
    };
    for (const Case& c : cases) {
        std::vector<Atom> callArgs = c.args;
        // `call` takes the receiver in front of the arguments while `apply` takes them as an
        // array. For the first case `call` gets (object, "a") and `apply` gets (object, ["a"]).
        // The insertion works on a copy because `c.args` is needed unchanged for `apply`.
        callArgs.insert(callArgs.begin(), c.receiver);
        const Atom viaCall = call(c.function, "call", callArgs);
        const Atom viaApply = call(c.function, "apply", {c.receiver, newArray(c.args)});
        const Atom viaAS3Call = callBlockAS3(c.function, "call", callArgs);
        const Atom viaAS3Apply = callBlockAS3(c.function, "apply", {c.receiver, newArray(c.args)});
        for (Atom result : {viaCall, viaApply, viaAS3Call, viaAS3Apply})
            EXPECT_EQ(core->equals(result, c.expected), kTrueAtom) << c.what;
    }
}

TEST_F(ObjectBodiesTest, CallAndApplyOnANonFunctionAreTypeError1034) {
    const Atom callFunctionValue = prototypeFunction("Function", "call");
    const Atom applyFunctionValue = prototypeFunction("Function", "apply");
    for (Atom receiver : {newObject(), number(5), text("f")}) {
        for (Atom function : {callFunctionValue, applyFunctionValue}) {
            // Null is an acceptable first argument for both functions, as it only names the
            // receiver of the inner call. What is left to raise 1034 is the outer receiver, which
            // is not a function.
            const Raised error = raised([&] { callFunction(function, receiver, {kNullObjectAtom}); });
            EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << textOf(receiver);
            EXPECT_EQ(error.errorId, 1034) << textOf(receiver);
        }
    }
}

TEST_F(ObjectBodiesTest, ApplyTakesNullForNoArgumentsAndRejectsANonArray) {
    const Atom valueOf = prototypeFunction("Object", "valueOf");
    const Atom object = newObject();
    // Getting `object` back proves that the function ran on the given receiver even though there
    // was no argument array.
    EXPECT_EQ(call(valueOf, "apply", {object, kNullObjectAtom}), object);
    EXPECT_EQ(call(valueOf, "apply", {object, kUndefinedAtom}), object);
    // The function itself is fine here and only the second argument is wrong, so the error is 1116
    // and not the 1034 of a receiver that is no function.
    const Raised error = raised([&] { call(valueOf, "apply", {object, number(5)}); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1116);
}

TEST_F(ObjectBodiesTest, CallWithNullRunsOnTheGlobalObject) {
    // `valueOf` returns its receiver, which makes it a probe for what `call` passed as `this`.
    const Atom valueOf = prototypeFunction("Object", "valueOf");
    for (Atom thisArg : {kNullObjectAtom, kUndefinedAtom})
        EXPECT_EQ(callBlockAS3(valueOf, "call", {thisArg}), global()->toAtom());
}

TEST_F(ObjectBodiesTest, FunctionPrototypeIsAnEmptyFunctionOverObjectPrototype) {
    // Besides being callable, it sits in the usual chain: its delegate is Object.prototype.
    const Atom functionPrototype = prototypeAtom("Function");
    EXPECT_TRUE(isFunction(functionPrototype));
    EXPECT_EQ(atomObject(functionPrototype)->getDelegate(), prototypeOf(definition("Object")));
    EXPECT_EQ(callFunction(functionPrototype, kNullObjectAtom), kUndefinedAtom);
    EXPECT_EQ(global()->getDelegate(), prototypeOf(definition("Object")));
    // A class object delegates to Class.prototype, not to the prototype of its own instances.
    EXPECT_EQ(atomObject(definition("Object"))->getDelegate(), prototypeOf(definition("Class")));
}

TEST_F(ObjectBodiesTest, NewFunctionMakesAnEmptyFunctionAndRejectsText) {
    const Atom functionClass = definition("Function");
    const Atom made = construct(functionClass);
    // Stops the test if no function was made, as the calls below need one.
    ASSERT_TRUE(isFunction(made));
    EXPECT_EQ(callFunction(made, kNullObjectAtom), kUndefinedAtom);
    EXPECT_EQ(core->toInt32(get(made, "length")), 0);
    // Source text is refused in the same way whether Function is called or constructed.
    for (bool asCall : {false, true}) {
        const Raised error = raised([&] {
            if (asCall)
                callFunction(functionClass, kNullObjectAtom, {text("return 1")});
            else
                construct(functionClass, {text("return 1")});
        });
        EXPECT_EQ(error.classId, kEvalErrorClass);
        EXPECT_EQ(error.errorId, 1066);
    }
}

TEST_F(ObjectBodiesTest, FunctionLengthCountsDeclaredParameters) {
    struct Case {
        const char* className;
        const char* name;
        int length;
    };
    // Only declared parameters count. `call` accepts any number of arguments after the receiver,
    // yet its length is 1.
    const Case cases[] = {
        {"Object", "valueOf", 0}, {"Object", "hasOwnProperty", 1}, {"Object", "setPropertyIsEnumerable", 2},
        {"Function", "call", 1},  {"Function", "apply", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core->toInt32(get(prototypeFunction(c.className, c.name), "length")), c.length) << c.name;
}

TEST_F(ObjectBodiesTest, AFunctionsPrototypeCanBeReadAndReplaced) {
    const Atom function = construct(definition("Function"));
    const Atom prototype = get(function, "prototype");
    ASSERT_TRUE(isObjectAtom(prototype));
    // The prototype a function starts with points back at the function through `constructor`.
    EXPECT_EQ(get(prototype, "constructor"), function);
    const Atom replacement = newObject();
    set(function, "prototype", replacement);
    EXPECT_EQ(get(function, "prototype"), replacement);
    // Null and undefined both clear the property, and either one reads back as undefined.
    for (Atom cleared : {kNullObjectAtom, kUndefinedAtom}) {
        set(function, "prototype", cleared);
        EXPECT_EQ(get(function, "prototype"), kUndefinedAtom);
    }
    // Values that are neither an object nor one of the two clearing values are refused; 5 stands
    // for them.
    const Raised error = raised([&] { set(function, "prototype", number(5)); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1049);
}

TEST_F(ObjectBodiesTest, ClassPrototypeIsTheClassesPrototypeObject) {
    // Compares what a script reads through the `prototype` property with what the runtime's own
    // lookup gives; both must name the same object.
    for (const char* className : {"Object", "Function", "Namespace", "Boolean", "Array"})
        EXPECT_EQ(get(definition(className), "prototype"), prototypeAtom(className)) << className;
}

// ----- Boolean

TEST_F(ObjectBodiesTest, BooleanPrototypeFunctions) {
    const Atom booleanPrototype = prototypeAtom("Boolean");
    struct Case {
        const char* name;
        Atom receiver;
        const char* expected;
    };
    // Boolean.prototype is itself accepted as a receiver and behaves as false.
    const Case cases[] = {
        {"toString", booleanPrototype, "false"}, {"toString", kTrueAtom, "true"},
        {"toString", kFalseAtom, "false"},       {"valueOf", booleanPrototype, "false"},
        {"valueOf", kTrueAtom, "true"},          {"valueOf", kFalseAtom, "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(callFunction(prototypeFunction("Boolean", c.name), c.receiver)), c.expected)
            << c.name;
    // The table compares text, which cannot tell false from the string "false". This checks that
    // `valueOf` gives a real boolean.
    EXPECT_EQ(callFunction(prototypeFunction("Boolean", "valueOf"), booleanPrototype), kFalseAtom);
    EXPECT_EQ(textOf(callBlockAS3(kTrueAtom, "toString")), "true");
    EXPECT_EQ(callBlockAS3(kFalseAtom, "valueOf"), kFalseAtom);
}

TEST_F(ObjectBodiesTest, BooleanPrototypeFunctionsOnAnotherValueAreTypeError1004) {
    struct Case {
        const char* name;
        Atom receiver;
        const char* functionName;
    };
    // Nothing is converted to fit: 1 and the text "true" are refused like any other object.
    // `functionName` only labels a failed check, because the message does not contain it.
    const Case cases[] = {
        {"valueOf", number(1), "Boolean.prototype.valueOf"},
        {"toString", text("true"), "Boolean.prototype.toString"},
        {"toString", newObject(), "Boolean.prototype.toString"},
    };
    for (const Case& c : cases) {
        const Atom function = prototypeFunction("Boolean", c.name);
        const Raised error = raised([&] { callFunction(function, c.receiver); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << c.functionName;
        EXPECT_EQ(error.errorId, 1004) << c.functionName;
        // Without a debugger a message is its number alone.
        EXPECT_EQ(error.message, "Error #1004") << c.functionName;
    }
}

// ----- Namespace

TEST_F(ObjectBodiesTest, NamespacePrototypeFunctions) {
    const Atom namespacePrototype = prototypeAtom("Namespace");
    const Atom ns = newNamespace("p", "http://example.org/");
    struct Case {
        const char* name;
        Atom receiver;
        const char* expected;
    };
    // The prototype is an accepted receiver and answers with the empty string; a real namespace
    // answers with its URI, never its prefix.
    const Case cases[] = {
        {"toString", namespacePrototype, ""},
        {"valueOf", namespacePrototype, ""},
        {"toString", ns, "http://example.org/"},
        {"valueOf", ns, "http://example.org/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(callFunction(prototypeFunction("Namespace", c.name), c.receiver)), c.expected)
            << c.name;
    // The remaining checks find the methods by lookup on the receiver, first by plain name and
    // then by AS3 name.
    EXPECT_EQ(textOf(call(namespacePrototype, "toString")), "");
    EXPECT_EQ(textOf(call(ns, "toString")), "http://example.org/");
    EXPECT_EQ(textOf(callBlockAS3(ns, "valueOf")), "http://example.org/");
}

TEST_F(ObjectBodiesTest, NamespacePrototypeFunctionsOnAnotherValueAreTypeError1034) {
    for (const char* name : {"toString", "valueOf"}) {
        // The text equals a URI used elsewhere in these tests and is still refused: a string is
        // not turned into a namespace.
        for (Atom receiver : {number(1), text("http://example.org/"), newObject()}) {
            const Raised error =
                raised([&] { callFunction(prototypeFunction("Namespace", name), receiver); });
            EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << name;
            EXPECT_EQ(error.errorId, 1034) << name;
        }
    }
}

// ----- MethodClosure

TEST_F(ObjectBodiesTest, ABoundMethodHasANullPrototypeThatCannotBeWritten) {
    const Atom method = boundMethod();
    // A null result would mean some other kind of function, for which the checks below mean
    // nothing, so the test stops here.
    ASSERT_NE(atomObject(method)->asMethodClosure(), nullptr);
    EXPECT_EQ(get(method, "prototype"), kNullObjectAtom);
    // Writing null, the value already there, fails as well, so the error concerns the write and
    // not the value.
    for (Atom value : {newObject(), kNullObjectAtom}) {
        const Raised error = raised([&] { set(method, "prototype", value); });
        EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
        EXPECT_EQ(error.errorId, 1074);
        EXPECT_EQ(error.message, "Error #1074");
    }
}

TEST_F(ObjectBodiesTest, ABoundMethodKeepsItsReceiverThroughCallAndApply) {
    const Atom object = newObject();
    set(object, "a", number(1));
    const Multiname name = blockAS3Name("hasOwnProperty");
    const Atom method = toplevel->getproperty(object, &name, toplevel->toVTable(object));
    // Has no property `a`. If the closure took this object as its receiver, both calls would
    // answer false, so a true result means that `object` stayed in place.
    const Atom other = newObject();
    EXPECT_EQ(callBlockAS3(method, "call", {other, text("a")}), kTrueAtom);
    EXPECT_EQ(callBlockAS3(method, "apply", {other, newArray({text("a")})}), kTrueAtom);
}

}  // namespace
}  // namespace Quenvar
