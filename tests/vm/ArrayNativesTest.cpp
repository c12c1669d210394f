// The Array class object and its static natives: the generic algorithms over any object
// with a length, the fast paths over dense lists, the iteration natives with their
// callbacks, and sort and sortOn with their options, comparators and errors.

#include "vm/builtins/objects/ArrayClass.h"
#include "vm/core/ErrorId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ArraySort.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace Quenvar {
namespace {

// The options are single bits that tests combine with | into one option word.
constexpr uint32_t kCaseInsensitive = ArrayClass::kCaseInsensitive;
constexpr uint32_t kDescending = ArrayClass::kDescending;
constexpr uint32_t kUniqueSort = ArrayClass::kUniqueSort;
constexpr uint32_t kReturnIndexedArray = ArrayClass::kReturnIndexedArray;
constexpr uint32_t kNumeric = ArrayClass::kNumeric;

// A function whose calls run a test's body and are recorded.
class CallbackFunction : public ScriptObject {
public:
    using Body = std::function<Atom(Atom receiver, const std::vector<Atom>& args)>;
    CallbackFunction(VTable* vtable, Body body, bool methodClosure)
        : ScriptObject(vtable, nullptr), m_body(std::move(body)), m_methodClosure(methodClosure) {}
    // argv holds argc + 1 atoms: the receiver at index 0, then the arguments. The call is recorded
    // before the body runs, so a body that throws still leaves its call in the lists.
    Atom call(int argc, Atom* argv) override {
        std::vector<Atom> args(argv + 1, argv + 1 + argc);
        receivers.push_back(argv[0]);
        calls.push_back(args);
        return m_body(argv[0], args);
    }
    // Never dereferenced: the natives only ask whether the function is a bound method.
    MethodClosure* asMethodClosure() override {
        return m_methodClosure ? reinterpret_cast<MethodClosure*>(this) : nullptr;
    }

    // Atoms the test also keeps elsewhere; these copies are for checks only.
    std::vector<Atom> receivers;
    // One entry for each call, without the receiver, which is at the same index in `receivers`.
    std::vector<std::vector<Atom>> calls;

private:
    // Many bodies capture locals of the test by reference, so the function may be called only
    // while that test's body is still running.
    Body m_body;
    bool m_methodClosure;
};

// Builds by hand the part of the class world the Array natives need: an Object class with a
// prototype, an Array class over its own type, and a Function-derived type for callbacks. Tests
// then call the natives directly as C++ methods instead of running bytecode.
class ArrayNativesTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        // The table of builtin types is indexed by type code minus one. Both entries filled here
        // point at types made for this test, which is why TearDown empties them again.
        core->builtinTraits[kBuiltinTypeFunction - 1] = functionType;
        numberType = newType("Number", objectType, kSealed);
        numberType->setBuiltinType(kBuiltinTypeNumber);
        core->builtinTraits[kBuiltinTypeNumber - 1] = numberType;
        // Taken before a test can call runAsVersion, so TearDown can put back the flags the core
        // had.
        m_savedFlags = core->defaultCompatibilityFlags;

        // Object's prototype is registered ahead of the Array class because the Array prototype
        // has to delegate to it, which the first test checks.
        objectPrototype = newObject(objectType);
        objectClass = newClass(objectType, "Object$", sizeof(ClassClosure));
        objectClass->setPrototypePtr(objectPrototype);
        toplevel->setBuiltinClass(Toplevel::kObjectClass, objectClass);

        arrayType = newType("Array", objectType, kDynamicType, {}, sizeof(ArrayObject));
        arrayType->setBuiltinType(kBuiltinTypeArray);
        Traits* arrayClassType =
            newType("Array$", nullptr, kSealed, {}, sizeof(ArrayClass), Traits::kClassRole);
        // The ArrayClass constructor receives only classVTable. The instance type and the VTable
        // for new arrays therefore have to be reachable through it before the class object is
        // made.
        arrayClassType->setInstanceTraits(arrayType);
        VTable* classVTable = vtableOf(arrayClassType);
        classVTable->setIvtable(vtableOf(arrayType));
        arrays = keep(new (gc, 0) ArrayClass(classVTable));
        toplevel->setBuiltinClass(ArrayClass::kClassId, arrays);

        // Deriving from functionType is what lets a callback pass where a Function is demanded.
        // The size given is that of the C++ class, so the recorded lists and the body have room in
        // each instance.
        callbackType = newType("Callback", functionType, kSealed, {}, sizeof(CallbackFunction));
    }
    // The core's fields are reset before the base fixture is torn down, while `core` can still be
    // used.
    void TearDown() override {
        core->defaultCompatibilityFlags = m_savedFlags;
        core->builtinTraits[kBuiltinTypeFunction - 1] = nullptr;
        core->builtinTraits[kBuiltinTypeNumber - 1] = nullptr;
        ScriptObjectTest::TearDown();
    }

    // Makes a class object with no native behaviour of its own, enough to carry an instance type
    // to the creation procedures.
    ClassClosure* newClass(Traits* instanceType, const char* className, uint16_t size) {
        return keep(new (gc, 0) ClassClosure(classVTableOf(instanceType, className, size)));
    }

    // Content version 0 sets no compatibility bits, 2 sets bit 6, 4 sets bits 6 and 8.
    void runAsVersion(int32_t version) {
        // The setting holds for the whole core until the next call or TearDown, so a test can sort
        // under one version and then under another.
        core->defaultCompatibilityFlags = keep(CompatibilityFlags::create(gc, version));
    }

    // An empty vector is fine here, although its data() may be null, because the count passed with
    // it is 0.
    ArrayObject* array(const std::vector<Atom>& values) {
        return keep(arrays->newArrayFromValues(values.data(), uint32_t(values.size())));
    }
    ArrayObject* ints(std::initializer_list<int32_t> values) {
        std::vector<Atom> atoms;
        for (int32_t value : values) atoms.push_back(intToAtom(value));
        return array(atoms);
    }
    ArrayObject* strings(std::initializer_list<const char*> values) {
        std::vector<Atom> atoms;
        for (const char* value : values) atoms.push_back(name(value));
        return array(atoms);
    }
    // A plain dynamic object with a length property and the elements given.
    ScriptObject* arrayLike(const std::vector<Atom>& values) {
        // The length is an ordinary property here, not something derived from the elements. A
        // native that changes the number of elements has to write it back itself, and text() shows
        // whether it did.
        ScriptObject* object = newObject(objectType);
        for (uint32_t i = 0; i < values.size(); ++i) object->setUintProperty(i, values[i]);
        object->setAtomProperty(name("length"), uintToAtom(uint32_t(values.size())));
        return object;
    }
    CallbackFunction* callback(CallbackFunction::Body body, bool methodClosure = false) {
        VTable* vtable = vtableOf(callbackType);
        // The first argument of the collector's new is the number of extra bytes after the C++
        // object; together they make up the type's total size.
        return keep(new (gc, callbackType->totalSize() - sizeof(CallbackFunction))
                        CallbackFunction(vtable, std::move(body), methodClosure));
    }
    // Every index below the length property: its value's text, "_" for an absent one.
    std::string text(ScriptObject* object) {
        // Absent and undefined elements read differently: length 3 with just "t" at index 1 gives
        // "_,t,_", while a stored undefined prints as "undefined". An empty list and a list
        // holding one empty string both give "", so tests that must tell them apart check the
        // length.
        std::string result;
        const uint32_t length = object->getLengthProperty();
        for (uint32_t i = 0; i < length; ++i) {
            if (i) result += ',';
            result += object->hasUintProperty(i) ? textOfAtom(object->getUintProperty(i)) : "_";
        }
        return result;
    }
    // Lets a native's result be checked directly: an Array answer is listed element by element,
    // and a plain value such as a string or a number gives its own text.
    std::string text(Atom value) { return isObjectAtom(value) ? text(atomObject(value)) : textOfAtom(value); }
    Atom number(double value) { return core->doubleToAtom(value); }
    ScriptObject* record(std::initializer_list<std::pair<const char*, Atom>> fields) {
        ScriptObject* object = newObject(objectType);
        for (const auto& [field, value] : fields) object->setAtomProperty(name(field), value);
        return object;
    }

    // The native takes its script arguments packed in one Array, so this wraps them. An empty
    // `args` is a sort without arguments, which differs from passing undefined explicitly: the
    // latter is a coercion error.
    Atom sort(ScriptObject* target, const std::vector<Atom>& args) {
        return arrays->_sort(target->toAtom(), array(args));
    }

    Traits* numberType = nullptr;
    Traits* arrayType = nullptr;
    Traits* callbackType = nullptr;
    ScriptObject* objectPrototype = nullptr;
    ClassClosure* objectClass = nullptr;
    ArrayClass* arrays = nullptr;

private:
    CompatibilityFlags* m_savedFlags = nullptr;
};

// ----- the class object

TEST_F(ArrayNativesTest, TheClassMakesAnEmptyArrayPrototypeAndCallingItConstructs) {
    ScriptObject* prototype = arrays->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    ASSERT_NE(prototype->asArray(), nullptr);
    EXPECT_EQ(prototype->asArray()->getLength(), 0u);
    EXPECT_EQ(prototype->getDelegate(), objectPrototype);
    EXPECT_EQ(ArrayClass::of(toplevel), arrays);

    // argv[0] is the receiver's place and argc counts the two values after it, the layout
    // CallbackFunction::call reads as well.
    Atom argv[3] = {kNullObjectAtom, intToAtom(1), intToAtom(2)};
    const Atom called = arrays->call(2, argv);
    ASSERT_TRUE(isObjectAtom(called));
    ArrayObject* made = keep(atomObject(called)->asArray());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isDense());
    EXPECT_EQ(made->getDelegate(), prototype);
}

// The instance type decides what createInstance makes: a dynamic subclass gets an ordinary dense
// array, a sealed one an array that is sealed from the start. The semi-sealed procedure takes the
// same sealed class, yet its array still accepts push, with a dense window starting at 0.
TEST_F(ArrayNativesTest, CreationProceduresFollowTheSubclassKind) {
    Traits* dynamicSub = newType("Stack", arrayType, kDynamicType, {}, sizeof(ArrayObject));
    Traits* fixedSub = newType("Fixed", arrayType, kSealed, {}, sizeof(ArrayObject));
    ClassClosure* dynamicClass = newClass(dynamicSub, "Stack$", sizeof(ClassClosure));
    ClassClosure* fixedClass = newClass(fixedSub, "Fixed$", sizeof(ClassClosure));
    auto* plain = keep(static_cast<ArrayObject*>(ArrayClass::createInstance(dynamicClass)));
    EXPECT_TRUE(plain->isDense());
    auto* sealed = keep(static_cast<ArrayObject*>(ArrayClass::createInstance(fixedClass)));
    EXPECT_TRUE(sealed->isSealed());
    auto* semiSealed = keep(static_cast<ArrayObject*>(ArrayClass::createSemiSealedInstance(fixedClass)));
    EXPECT_EQ(semiSealed->denseStart(), 0);
    const Atom value = name("x");
    EXPECT_EQ(semiSealed->push(&value, 1), 1u);
}

// ----- the generic natives

TEST_F(ArrayNativesTest, SliceClampsBothBoundsAgainstTheLength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double start, end;
        const char* expected;
    } cases[] = {
        {-2, 4294967295.0, "3,4"},
        {0, 4294967295.0, "0,1,2,3,4"},
        {nan, 2, "0,1"},
        {1, nan, ""},
        {3, 1, ""},
        {1.7, 3.9, "1,2"},
        {-1.5, 5, "3,4"},
        {-10, -3, "0,1"},
        {7, 9, ""},
    };
    // A negative bound has the length added before it is truncated: -1.5 + 5 = 3.5 becomes 3 and
    // gives "3,4", where truncating first would give index 4 and just "4". -10 stays below 0 after
    // the addition and clamps to 0, while -3 becomes 2, hence "0,1". NaN counts as 0 for either
    // bound, and bounds past the end clamp to 5.
    ArrayObject* five = ints({0, 1, 2, 3, 4});
    for (const Case& c : cases) {
        ArrayObject* slice = keep(arrays->_slice(five->toAtom(), c.start, c.end));
        EXPECT_EQ(text(slice), c.expected) << c.start << ".." << c.end;
    }
    // A receiver that is not an object gives a null pointer, not an empty Array.
    EXPECT_EQ(arrays->_slice(intToAtom(5), 0, 1), nullptr);
    ScriptObject* like = arrayLike({name("a"), name("b"), name("c")});
    EXPECT_EQ(text(keep(arrays->_slice(like->toAtom(), 1, 3))), "b,c");
}

TEST_F(ArrayNativesTest, SliceOfAHugeLengthDoesNotReserveItAll) {
    ScriptObject* like = newObject(objectType);
    // The length claims 4294967295 elements although none exist. The slice spans 4294967295 -
    // 4294967290 = 5 of them, and the capacity bound below fails if storage is reserved for the
    // length instead of for those 5.
    like->setAtomProperty(name("length"), number(4294967295.0));
    ArrayObject* slice = keep(arrays->_slice(like->toAtom(), 4294967290.0, 4294967295.0));
    EXPECT_EQ(slice->getLength(), 5u);
    EXPECT_LT(slice->denseCapacity(), 100u);
}

TEST_F(ArrayNativesTest, SpliceRemovesAndInsertsOnEveryKindOfReceiver) {
    struct Case {
        std::vector<Atom> args;
        const char* removed;
        const char* after;
    } cases[] = {
        {{intToAtom(1)}, "1,2", "0"},
        {{intToAtom(-1)}, "2", "0,1"},
        {{intToAtom(1), intToAtom(1), name("x"), name("y")}, "1", "0,x,y,2"},
        {{intToAtom(0), intToAtom(-4), name("x")}, "", "x,0,1,2"},
        {{intToAtom(5), intToAtom(1), name("x")}, "", "0,1,2,x"},
        {{number(1.9), number(5e9)}, "1,2", "0"},
        {{intToAtom(0), intToAtom(3), name("x")}, "0,1,2", "x"},
        {{name("1"), kUndefinedAtom}, "", "0,1,2"},
    };
    // The rows trace the clamping over three elements. With the count left out, everything from
    // the start is removed, but an explicit undefined count converts to 0 and removes nothing.
    // Start -1 means 3 - 1 = 2, start 5 clamps to 3 and so appends, count -4 becomes 0, and count
    // 5e9 is cut to the 2 elements after index 1. The string "1" serves as a start too.
    for (const Case& c : cases) {
        // A dense Array (the list path), a sparse one and a plain object (the generic path).
        ArrayObject* dense = ints({0, 1, 2});
        // Splice changes its target in place, so each row needs fresh receivers. All three must
        // agree, which ties the list path to the generic one.
        ArrayObject* sparse = ints({0, 1, 2});
        sparse->convertToSparse();
        ScriptObject* like = arrayLike({intToAtom(0), intToAtom(1), intToAtom(2)});
        for (ScriptObject* target :
             {static_cast<ScriptObject*>(dense), static_cast<ScriptObject*>(sparse), like}) {
            ArrayObject* removed = keep(arrays->_splice(target->toAtom(), array(c.args)));
            ASSERT_NE(removed, nullptr);
            EXPECT_EQ(text(removed), c.removed) << c.after;
            EXPECT_EQ(text(target), c.after);
        }
    }
    // Without arguments, or on a receiver that is not an object, there is no removed list at all
    // and the answer is null.
    EXPECT_EQ(arrays->_splice(ints({1})->toAtom(), array({})), nullptr);
    EXPECT_EQ(arrays->_splice(intToAtom(3), array({intToAtom(0)})), nullptr);
}

TEST_F(ArrayNativesTest, SpliceOfADenseArrayKeepsItsHolesAndWindow) {
    ArrayObject* target = keep(arrays->newArray());
    // The dense window starts at index 4 and has a hole at 6, so the length is 8.
    for (uint32_t index : {4u, 5u, 7u}) target->setUintProperty(index, uintToAtom(index));
    ArrayObject* removed =
        keep(arrays->_splice(target->toAtom(), array({intToAtom(5), intToAtom(2), name("x")})));
    // Removing 5 and the hole at 6 gives a list of length 2 with one used entry: the trailing hole
    // is counted by the length but not stored as undefined. The target goes from 8 to 8 - 2 + 1 =
    // 7 elements, and 7 moves from index 7 to 6 while the window still starts at 4.
    EXPECT_EQ(text(removed), "5,_");
    EXPECT_EQ(removed->denseUsed(), 1u);
    EXPECT_EQ(text(target), "_,_,_,_,4,x,7");
    EXPECT_EQ(target->denseStart(), 4);
    EXPECT_EQ(target->denseUsed(), 3u);
}

TEST_F(ArrayNativesTest, SpliceRemovingFromASemiSealedArrayIsReferenceError1069) {
    // The list path is called directly: the fixture's types bind no `length` getter, and
    // a semi-sealed array answers only bound names.
    Traits* fixed = newType("Fixed", arrayType, kSealed, {}, sizeof(ArrayObject));
    ClassClosure* fixedClass = newClass(fixed, "Fixed$", sizeof(ClassClosure));
    auto* list = keep(static_cast<ArrayObject*>(ArrayClass::createSemiSealedInstance(fixedClass)));
    const Atom values[] = {name("a"), name("b")};
    list->push(values, 2);
    // Laid out like the script arguments of a splice: start, count, then the values. The last
    // argument of trySplice is 2, the index in this list of the first value to insert.
    ArrayObject* args = array({intToAtom(1), intToAtom(1), name("x")});
    // The third argument is the number of elements to remove, 1 here and 0 in the call that is
    // allowed. The error has to come before any change, which the unchanged length of 2 confirms.
    const Raised error = raised([&] { list->trySplice(1, 1, 1, args, 2); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(error.message, "Error #1069: Property 1 not found on Fixed and there is no default value.");
    EXPECT_EQ(list->getLength(), 2u);
    // Inserting only is allowed.
    ArrayObject* removed = keep(list->trySplice(1, 1, 0, args, 2));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->getLength(), 0u);
    EXPECT_EQ(list->getLength(), 3u);
    // Popping reads the order from the end: "b", then "x", so "x" went in between "a" and "b". Pop
    // also avoids the `length` property, which this fixture cannot read on such an array.
    EXPECT_EQ(textOfAtom(list->pop()), "b");
    EXPECT_EQ(textOfAtom(list->pop()), "x");
}

TEST_F(ArrayNativesTest, ReverseMovesElementsAcrossHolesAndTheTrailingGap) {
    ArrayObject* full = ints({1, 2, 3});
    // The native answers the receiver itself, not a copy, so the two atoms are compared directly.
    EXPECT_EQ(arrays->_reverse(full->toAtom()), full->toAtom());
    EXPECT_EQ(text(full), "3,2,1");
    // Elements deleted and one rewritten at index 0: the dense part ends before the length.
    ArrayObject* gapped = ints({1, 2, 3});
    // Deleting does not shorten the array. After the rewrite, "a" stands at index 0 followed by a
    // gap of two up to length 3, and reversing has to move it to 3 - 1 - 0 = 2, past the end of
    // the dense part.
    for (uint32_t i = 0; i < 3; ++i) gapped->delUintProperty(i);
    gapped->setUintProperty(0, name("a"));
    arrays->_reverse(gapped->toAtom());
    EXPECT_EQ(textOfAtom(gapped->getUintProperty(2)), "a");
    EXPECT_EQ(gapped->getLength(), 3u);
    ScriptObject* like = arrayLike({intToAtom(1), intToAtom(2), intToAtom(3), intToAtom(4)});
    arrays->_reverse(like->toAtom());
    EXPECT_EQ(text(like), "4,3,2,1");
    // A receiver that is not an object comes back unchanged.
    EXPECT_EQ(arrays->_reverse(intToAtom(7)), intToAtom(7));
}

TEST_F(ArrayNativesTest, ConcatTakesArraysApartAndEverythingElseWhole) {
    // A hole at 0 and "t" at 1, so the length is 2.
    ArrayObject* tail = keep(arrays->newArray());
    tail->setUintProperty(1, name("t"));
    ArrayObject* result =
        keep(arrays->_concat(ints({1, 2})->toAtom(),
                             array({ints({3})->toAtom(), kNullObjectAtom, kUndefinedAtom, tail->toAtom()})));
    // Null and undefined are appended as elements of their own, while the Arrays are taken apart.
    // The hole at the front of `tail` is still a hole at index 5 of the result.
    EXPECT_EQ(text(result), "1,2,3,null,undefined,_,t");
    EXPECT_TRUE(result->isDense());
    // A receiver that is an object but not an Array contributes nothing.
    ScriptObject* like = arrayLike({intToAtom(9)});
    // Only the receiver is dropped for not being an Array: the same kind of value among the
    // arguments would be appended whole, as the integer 1 is here.
    EXPECT_EQ(text(keep(arrays->_concat(like->toAtom(), array({intToAtom(1), ints({2})->toAtom()})))), "1,2");
    EXPECT_EQ(text(keep(arrays->_concat(intToAtom(5), array({intToAtom(1)})))), "1");
    // A sparse source is copied element by element.
    ArrayObject* sparse = ints({4, 5});
    sparse->convertToSparse();
    EXPECT_EQ(text(keep(arrays->_concat(ints({3})->toAtom(), array({sparse->toAtom()})))), "3,4,5");
}

TEST_F(ArrayNativesTest, ConcatThatWouldBreakTheDensityRuleFallsBackToElementCopies) {
    // A dense source whose window starts at 100: appending it whole would leave the
    // result's list two entries in 102.
    ArrayObject* late = keep(arrays->newArray());
    late->setUintProperty(100, name("x"));
    ASSERT_TRUE(late->isDense());
    // Index 100 of the source lands at 1 + 100 = 101 behind the single element of the receiver,
    // which makes the length 102. The copy reads each index in turn, so the hundred holes in front
    // of "x" are written as undefined, unlike the hole kept by the whole-list append in the
    // previous test.
    ArrayObject* result = keep(arrays->_concat(ints({1})->toAtom(), array({late->toAtom()})));
    EXPECT_TRUE(result->isSparse());
    EXPECT_EQ(result->getLength(), 102u);
    EXPECT_EQ(textOfAtom(result->getUintProperty(101)), "x");
    EXPECT_TRUE(result->hasUintProperty(1)) << "copied holes become undefined elements";
}

TEST_F(ArrayNativesTest, ShiftAndPopWorkOnArraysAndOtherObjects) {
    ArrayObject* list = ints({1, 2, 3});
    EXPECT_EQ(arrays->_shift(list->toAtom()), intToAtom(1));
    EXPECT_EQ(text(list), "2,3");
    EXPECT_EQ(arrays->_pop(list->toAtom()), intToAtom(3));
    EXPECT_EQ(text(list), "2");
    // A window that starts above 0: shifting moves it down and answers the hole.
    ArrayObject* late = keep(arrays->newArray());
    late->setUintProperty(2, name("c"));
    // The element at index 0 is a hole, so the answer is undefined, yet the shift still counts:
    // the length drops from 3 to 2 and "c" moves from index 2 to 1.
    EXPECT_EQ(arrays->_shift(late->toAtom()), kUndefinedAtom);
    EXPECT_EQ(text(late), "_,c");
    ScriptObject* like = arrayLike({name("a"), name("b"), name("c")});
    EXPECT_EQ(textOfAtom(arrays->_shift(like->toAtom())), "a");
    EXPECT_EQ(text(like), "b,c");
    EXPECT_EQ(textOfAtom(arrays->_pop(like->toAtom())), "c");
    EXPECT_EQ(text(like), "b");
    // Popping a plain object must delete the index as well as lower the length. text() stops at
    // the length and could not show an element left behind, so it is asked for directly.
    EXPECT_FALSE(like->hasUintProperty(1));
    ScriptObject* empty = arrayLike({});
    EXPECT_EQ(arrays->_pop(empty->toAtom()), kUndefinedAtom);
    EXPECT_EQ(arrays->_shift(empty->toAtom()), kUndefinedAtom);
    // Null and a primitive string are both turned away as receivers. The string has a length in
    // script, but it is not an object here.
    EXPECT_EQ(arrays->_shift(kNullObjectAtom), kUndefinedAtom);
    EXPECT_EQ(arrays->_pop(name("abc")), kUndefinedAtom);
}

TEST_F(ArrayNativesTest, UnshiftInsertsTheArgumentsInOrder) {
    ArrayObject* list = ints({3});
    // The answer is the new length, in each case the old length plus the number of arguments.
    EXPECT_EQ(arrays->_unshift(list->toAtom(), ints({1, 2})), 3u);
    EXPECT_EQ(text(list), "1,2,3");
    EXPECT_TRUE(list->isDense());
    ArrayObject* late = keep(arrays->newArray());
    late->setUintProperty(3, name("d"));
    // The window starts at index 3, so the length is 4. One new element in front makes it 5 and
    // moves "d" to index 4, and the places between stay holes.
    EXPECT_EQ(arrays->_unshift(late->toAtom(), ints({0})), 5u);
    EXPECT_EQ(text(late), "0,_,_,_,d");
    ArrayObject* sparse = ints({3});
    sparse->convertToSparse();
    EXPECT_EQ(arrays->_unshift(sparse->toAtom(), ints({1, 2})), 3u);
    EXPECT_EQ(text(sparse), "1,2,3");
    ScriptObject* like = arrayLike({name("c")});
    EXPECT_EQ(arrays->_unshift(like->toAtom(), strings({"a", "b"})), 3u);
    EXPECT_EQ(text(like), "a,b,c");
}

TEST_F(ArrayNativesTest, SearchesUseStrictEqualityAndClampTheStart) {
    ArrayObject* list = array({intToAtom(1), name("1"), intToAtom(2), intToAtom(1)});
    struct Case {
        bool last;
        Atom sought;
        int32_t from;
        int32_t expected;
    } cases[] = {
        {false, intToAtom(1), 0, 0},  {false, name("1"), 0, 1},       {false, intToAtom(1), 1, 3},
        {false, intToAtom(1), -1, 3}, {false, intToAtom(1), -100, 0}, {false, intToAtom(1), 4, -1},
        {false, number(2.0), 0, 2},   {false, intToAtom(5), 0, -1},   {true, intToAtom(1), 0x7FFFFFFF, 3},
        {true, intToAtom(1), 2, 0},   {true, intToAtom(1), -10, 0},   {true, name("1"), -4, -1},
        {true, intToAtom(2), -2, 2},
    };
    // A negative start has the length 4 added: -1 gives 3, -100 clamps to 0. Searching backwards
    // clamps the same way: -10 gives index 0 and still finds the 1 there, and -4 also gives index
    // 0, where the number 1 does not match the string "1". The double 2.0 matches the integer 2,
    // so the comparison is by value and type, not by atom.
    for (const Case& c : cases) {
        const int32_t found = c.last ? arrays->_lastIndexOf(list->toAtom(), c.sought, c.from)
                                     : arrays->_indexOf(list->toAtom(), c.sought, c.from);
        EXPECT_EQ(found, c.expected) << (c.last ? "last " : "") << textOfAtom(c.sought) << " from " << c.from;
    }
    EXPECT_EQ(arrays->_indexOf(intToAtom(1), intToAtom(1), 0), -1);
    // Looking for undefined in an empty list finds nothing: a read past the end would answer
    // undefined and must not count as a match at index 0.
    EXPECT_EQ(arrays->_lastIndexOf(ints({})->toAtom(), kUndefinedAtom, 0), -1);
}

// ----- iteration

TEST_F(ArrayNativesTest, IterationCallsTheCallbackWithElementIndexAndObject) {
    ArrayObject* list = ints({5, 6});
    ScriptObject* receiver = newObject(objectType);
    // _forEach ignores what the callback answers, so undefined will do.
    CallbackFunction* seen = callback([](Atom, const std::vector<Atom>&) { return kUndefinedAtom; });
    arrays->_forEach(list->toAtom(), seen, receiver->toAtom());
    ASSERT_EQ(seen->calls.size(), 2u);
    EXPECT_EQ(seen->receivers[1], receiver->toAtom());
    // Atoms are compared as they are, so the third argument has to be the very same Array, and the
    // index has to arrive as an integer.
    EXPECT_EQ(seen->calls[1], (std::vector<Atom>{intToAtom(6), uintToAtom(1), list->toAtom()}));
}

TEST_F(ArrayNativesTest, IterationResultsCountOnlyTheBooleanTrue) {
    ArrayObject* list = ints({1, 2, 3, 4});
    // `calls` keeps adding up over all the natives below, so the counts depend on their order:
    // _every stops at 1, which is odd, after one call, and _some needs two more, for 1 and then 2,
    // which makes three.
    auto even = callback(
        [](Atom, const std::vector<Atom>& args) { return boolToAtom(atomInteger(args[0]) % 2 == 0); });
    auto one = callback([](Atom, const std::vector<Atom>&) { return intToAtom(1); });
    auto doubled = callback(
        [](Atom, const std::vector<Atom>& args) { return intToAtom(int32_t(atomInteger(args[0]) * 2)); });
    const Atom o = list->toAtom();
    EXPECT_FALSE(arrays->_every(o, even, kNullObjectAtom));
    EXPECT_EQ(even->calls.size(), 1u) << "every stops at the first result that is not true";
    EXPECT_TRUE(arrays->_some(o, even, kNullObjectAtom));
    EXPECT_EQ(even->calls.size(), 3u) << "some stops at the first true";
    EXPECT_FALSE(arrays->_every(o, one, kNullObjectAtom)) << "the number 1 is not true";
    EXPECT_FALSE(arrays->_some(o, one, kNullObjectAtom));
    EXPECT_EQ(text(keep(arrays->_filter(o, even, kNullObjectAtom))), "2,4");
    EXPECT_EQ(text(keep(arrays->_filter(o, one, kNullObjectAtom))), "");
    // _map stores whatever the callback answers, with no test for true.
    EXPECT_EQ(text(keep(arrays->_map(o, doubled, kNullObjectAtom))), "2,4,6,8");
    ScriptObject* like = arrayLike({intToAtom(3), intToAtom(4)});
    EXPECT_EQ(text(keep(arrays->_map(like->toAtom(), doubled, kNullObjectAtom))), "6,8");
}

TEST_F(ArrayNativesTest, IterationWithoutCallbackOrObjectAnswersTheEmptyResult) {
    auto fn = callback([](Atom, const std::vector<Atom>&) { return kTrueAtom; });
    // A receiver that is not an object behaves like an empty list: _every is true, _some is false,
    // and _map and _filter still answer a new Array that the caller can use without a null check.
    for (Atom o : {intToAtom(3), kUndefinedAtom}) {
        EXPECT_TRUE(arrays->_every(o, fn, kNullObjectAtom));
        EXPECT_FALSE(arrays->_some(o, fn, kNullObjectAtom));
        EXPECT_EQ(keep(arrays->_map(o, fn, kNullObjectAtom))->getLength(), 0u);
        EXPECT_EQ(keep(arrays->_filter(o, fn, kNullObjectAtom))->getLength(), 0u);
    }
    const Atom list = ints({1})->toAtom();
    EXPECT_TRUE(arrays->_every(list, nullptr, kNullObjectAtom));
    EXPECT_FALSE(arrays->_some(list, nullptr, kNullObjectAtom));
    arrays->_forEach(list, nullptr, kNullObjectAtom);
    EXPECT_EQ(keep(arrays->_map(list, nullptr, kNullObjectAtom))->getLength(), 0u);
    // The callback saw no calls: the first half had no elements to pass it, and the second half
    // passed null in its place.
    EXPECT_TRUE(fn->calls.empty());
}

TEST_F(ArrayNativesTest, ABoundMethodTakesNoThisObjectExceptInMap) {
    auto method = callback([](Atom, const std::vector<Atom>&) { return kTrueAtom; }, true);
    const Atom list = ints({1})->toAtom();
    ScriptObject* other = newObject(objectType);
    // The natives differ in their return types, so each is wrapped in a function that drops the
    // result.
    const std::vector<std::function<void(Atom)>> natives = {
        [&](Atom self) { arrays->_every(list, method, self); },
        [&](Atom self) { arrays->_filter(list, method, self); },
        [&](Atom self) { arrays->_forEach(list, method, self); },
        [&](Atom self) { arrays->_some(list, method, self); },
    };
    for (const auto& native : natives) {
        // Undefined is refused just like a real object; null is the one value that means no `this`
        // object was given.
        for (Atom self : {other->toAtom(), kUndefinedAtom}) {
            const Raised error = raised([&] { native(self); });
            EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
            EXPECT_EQ(error.errorId, 1510);
        }
        native(kNullObjectAtom);
    }
    // Each of the four natives was run once with null over one element, which accounts for all
    // four calls. The refused runs added none, so the check comes before the first callback.
    EXPECT_EQ(method->calls.size(), 4u);
    EXPECT_EQ(text(keep(arrays->_map(list, method, other->toAtom()))), "true");
}

TEST_F(ArrayNativesTest, ErrorsOfTheCallbackPassThrough) {
    // The return type is spelled out because the body has no return statement: the lambda would
    // otherwise return void and not fit Body.
    auto failing = callback(
        [&](Atom, const std::vector<Atom>&) -> Atom { toplevel->throwRangeError(ErrorId::IndexOutOfRange); });
    const Raised error = raised([&] { arrays->_map(ints({1})->toAtom(), failing, kNullObjectAtom); });
    EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
    EXPECT_EQ(error.errorId, 1125);
}

// ----- sort

TEST_F(ArrayNativesTest, SortOrdersByTheOptionWord) {
    runAsVersion(4);
    struct Case {
        std::vector<Atom> args;
        std::vector<const char*> input;
        const char* expected;
    } cases[] = {
        {{}, {"10", "9", "1"}, "1,10,9"},
        {{intToAtom(kNumeric)}, {"10", "9", "1"}, "1,9,10"},
        {{intToAtom(kNumeric | kDescending)}, {"10", "9", "1"}, "10,9,1"},
        {{intToAtom(kDescending)}, {"b", "a", "c"}, "c,b,a"},
        {{}, {"b", "B", "a"}, "B,a,b"},
        {{intToAtom(kCaseInsensitive)}, {"b", "C", "a"}, "a,b,C"},
        {{number(double(kCaseInsensitive | kDescending))}, {"b", "C", "a"}, "C,b,a"},
        {{}, {"", "b", "ab", "a"}, ",a,ab,b"},
    };
    // Text order goes by code unit, so "10" comes before "9", and "B" before "a". Ignoring case
    // moves "C" behind "b". The row with number() passes its option word through doubleToAtom, as
    // a script that computed its options might. The sort answers the same Array it was given.
    for (const Case& c : cases) {
        std::vector<Atom> input;
        for (const char* value : c.input) input.push_back(name(value));
        ArrayObject* list = array(input);
        EXPECT_EQ(sort(list, c.args), list->toAtom());
        EXPECT_EQ(text(list), c.expected);
    }
}

TEST_F(ArrayNativesTest, NumericSortsMatchAReferenceOrder) {
    runAsVersion(4);
    // The seed is fixed, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<double> expected;
    // Each boxed number goes into the kept Array at once, where the collector sees it.
    ArrayObject* list = keep(arrays->newArray());
    for (uint32_t i = 0; i < 700; ++i) {
        const int32_t value = int32_t(random() % 2001) - 1000;
        // Every third value gets a half added and is boxed as a double; the others stay integer
        // atoms between -1000 and 1000. The list is thus a mix, and the sort has to compare
        // integers with doubles.
        const double number = i % 3 ? double(value) : value + 0.5;
        list->setUintProperty(i, i % 3 ? intToAtom(value) : core->doubleToAtom(number));
        expected.push_back(number);
    }
    sort(list, {intToAtom(kNumeric)});
    // std::sort may order equal values differently, but equal values cannot be told apart here,
    // since the check compares numbers and not atoms.
    std::sort(expected.begin(), expected.end());
    for (uint32_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(core->toNumber(list->getUintProperty(i)), expected[i]) << i;
}

// The quicksort of the sort run, step by step as the algorithm is given, over
// `compare` (i, j) of the values at original indexes i and j: the order it leaves.
std::vector<uint32_t> referenceQuicksortOrder(uint32_t count,
                                              const std::function<int(uint32_t, uint32_t)>& compare) {
    // The values stay where they are and only this list of original indexes is rearranged. At the
    // end index[k] is the original position of the element that belongs at k, which is also what
    // an indexed sort answers.
    std::vector<uint32_t> index(count);
    for (uint32_t i = 0; i < count; ++i) index[i] = i;
    // Needed before `hi` is computed: count - 1 would wrap for a count of 0.
    if (count < 2) return index;
    // p and q are places in `index`, while `compare` expects original indexes, so each comparison
    // looks them up afresh after every swap.
    const auto cmp = [&](uint32_t p, uint32_t q) { return compare(index[p], index[q]); };
    const auto greater = [&](uint32_t p, uint32_t q) { return cmp(p, q) >= 1; };
    // Ranges put off until later. The larger half is pushed and the smaller one sorted at once, so
    // the pending list stays short even for lopsided input.
    std::vector<std::pair<uint32_t, uint32_t>> pending;
    uint32_t lo = 0, hi = count - 1;
    for (;;) {
        const uint32_t size = hi - lo + 1;
        bool next = false;
        if (size <= 3) {
            // Two or three elements are sorted with neighbour swaps, made only when the left one
            // is greater. Equal elements therefore keep the order in which they reached this
            // range.
            if (size == 2 && greater(lo, hi)) std::swap(index[lo], index[hi]);
            if (size == 3) {
                if (greater(lo, lo + 1)) std::swap(index[lo], index[lo + 1]);
                if (greater(lo + 1, lo + 2)) {
                    std::swap(index[lo + 1], index[lo + 2]);
                    if (greater(lo, lo + 1)) std::swap(index[lo], index[lo + 1]);
                }
            }
        } else {
            // The middle element becomes the pivot and is parked at `lo` during partitioning. This
            // swap alone disturbs equal elements: four equal ones with indexes 0,1,2,3 end up as
            // 2,1,0,3, because nothing else moves them.
            std::swap(index[lo + size / 2], index[lo]);
            uint32_t i = lo, j = hi + 1;
            for (;;) {
                // Both scans run over elements equal to the pivot, so a swap happens only between
                // one that is greater and one that is smaller. The bounds are tested before the
                // comparison, and i can stop at hi + 1 and j at lo.
                do ++i;
                while (i <= hi && cmp(i, lo) <= 0);
                do --j;
                while (j > lo && cmp(j, lo) >= 0);
                if (j < i) break;
                std::swap(index[i], index[j]);
            }
            // Puts the pivot in its final place between the parts; j is the last place holding
            // something smaller, or `lo` itself when there is none.
            std::swap(index[lo], index[j]);
            const bool hasLeft = lo + 1 < j, hasRight = i < hi;
            // When j is 0, j - 1 wraps, but `left` is then not used, because hasLeft is false.
            const std::pair<uint32_t, uint32_t> left{lo, j - 1}, right{i, hi};
            // The unsigned differences wrap on purpose-like extremes: with j at lo the left side
            // becomes the largest value, so the right part is taken, and with i at hi + 1 the
            // right side does, so the left part is taken. If every element equals the pivot both
            // wrap, neither part exists, and the range is finished.
            if (uint32_t(j - lo - 1) < uint32_t(hi - i)) {
                if (hasRight) pending.push_back(right);
                if (hasLeft) std::tie(lo, hi) = left, next = true;
            } else {
                if (hasLeft) pending.push_back(left);
                if (hasRight) std::tie(lo, hi) = right, next = true;
            }
        }
        if (next) continue;
        // With nothing to go on with and nothing put off, every range has been sorted.
        if (pending.empty()) return index;
        std::tie(lo, hi) = pending.back();
        pending.pop_back();
    }
}

TEST_F(ArrayNativesTest, EqualKeysLeaveTheQuicksortsOwnOrderForEveryOptionWord) {
    // Few distinct keys among many elements: every order of equal elements shows.
    runAsVersion(4);
    std::mt19937 random(11);
    const char* const words[] = {"b", "A", "a", "c", "B", "ab", "C"};
    std::vector<int32_t> keys(400);
    // Seven distinct keys from -3 to 3 over 400 elements, which gives long runs of ties.
    for (int32_t& key : keys) key = int32_t(random() % 7) - 3;
    // Boxed numbers go into a kept Array at once, where the collector sees them.
    ArrayObject* numberSource = keep(arrays->newArray());
    std::vector<double> values;
    std::vector<Atom> texts;
    for (int32_t key : keys) {
        // Even keys gain a quarter, so whole and fractional numbers mix while the order of the
        // keys holds: -3, -1.75, -1, 0.25, 1, 2.25, 3.
        values.push_back(key % 2 ? double(key) : key + 0.25);
        numberSource->setUintProperty(uint32_t(values.size() - 1), number(values.back()));
        texts.push_back(name(words[key + 3]));
    }
    std::vector<Atom> numbers;
    for (uint32_t i = 0; i < keys.size(); ++i) numbers.push_back(numberSource->getUintProperty(i));
    const auto byNumber = [&](uint32_t i, uint32_t j) {
        return values[i] < values[j] ? -1 : values[i] > values[j] ? 1 : 0;
    };
    const auto byText = [&](bool caseless) {
        // `caseless` is captured by copy because byText's parameter is gone by the time the
        // returned function is called; everything else lives as long as the test.
        return [&, caseless](uint32_t i, uint32_t j) {
            std::string a = words[keys[i] + 3], b = words[keys[j] + 3];
            if (caseless) {
                // With case ignored, "A" and "a" become one key, as do "B" and "b" and "C" and
                // "c", so this comparison has even more ties than the plain one.
                for (char& c : a) c = char(std::tolower(c));
                for (char& c : b) c = char(std::tolower(c));
            }
            return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
        };
    };
    // Descending means comparing with the operands exchanged, not reversing the finished order.
    // The two differ for equal elements: reversing would turn their order round as well, and the
    // expected positions would be wrong.
    const auto reversed = [](std::function<int(uint32_t, uint32_t)> compare) {
        return [compare](uint32_t i, uint32_t j) { return compare(j, i); };
    };
    // The differences can be fractions, such as 1 - 0.25 = 0.75. They count by their sign because
    // the test runs as version 4; truncated to integers, that pair would look equal and byNumber
    // would no longer describe the order.
    CallbackFunction* userOrder = callback([&](Atom, const std::vector<Atom>& args) {
        return number(core->toNumber(args[0]) - core->toNumber(args[1]));
    });
    struct Case {
        const char* label;
        bool ofTexts;
        std::vector<Atom> args;  // RETURNINDEXEDARRAY is added to the option word
        std::function<int(uint32_t, uint32_t)> reference;
    };
    const Case cases[] = {
        {"numeric", false, {intToAtom(kNumeric)}, byNumber},
        {"numeric descending", false, {intToAtom(kNumeric | kDescending)}, reversed(byNumber)},
        {"strings", true, {intToAtom(0)}, byText(false)},
        {"strings descending", true, {intToAtom(kDescending)}, reversed(byText(false))},
        {"case-insensitive", true, {intToAtom(kCaseInsensitive)}, byText(true)},
        {"user comparator", false, {userOrder->toAtom(), intToAtom(0)}, byNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArrayObject* list = array(c.ofTexts ? texts : numbers);
        std::vector<Atom> args = c.args;
        // A reference into the local copy of the arguments. Every row has its option word last,
        // behind the comparator if there is one, so changing `word` changes the options for the
        // sorts below.
        Atom& word = args.back();
        word = intToAtom(int32_t(core->toInt32(word)) | int32_t(kReturnIndexedArray));
        const Atom indexes = sort(list, args);
        // The reference runs over original indexes and never looks at the Array, so the two orders
        // come about independently.
        const std::vector<uint32_t> expected = referenceQuicksortOrder(uint32_t(keys.size()), c.reference);
        ArrayObject* got = atomObject(indexes)->asArray();
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->getLength(), expected.size());
        for (uint32_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(got->getUintProperty(i), uintToAtom(expected[i])) << "position " << i;
        // Sorting in place writes the values in that order; UNIQUESORT finds equal keys.
        word = intToAtom(int32_t(core->toInt32(word)) & ~int32_t(kReturnIndexedArray));
        // `list` still has its original order here, because the indexed sort leaves its Array
        // alone. Otherwise `expected` would not apply.
        sort(list, args);
        for (uint32_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(
                core->strictEquals(list->getUintProperty(i), (c.ofTexts ? texts : numbers)[expected[i]]),
                kTrueAtom)
                << "position " << i;
        // A new Array is used because `list` is already sorted. Equal keys make the sort answer
        // the integer 0 instead of the Array.
        word = intToAtom(int32_t(core->toInt32(word)) | int32_t(kUniqueSort));
        EXPECT_EQ(sort(array(c.ofTexts ? texts : numbers), args), kIntegerZeroAtom);
    }
}

// Strings sort by their code units however far alike they run: texts of up to nine units
// over a few letters, the zero unit and units past 8 bits, many of them alike in their
// first four units or prefixes of one another, each as an 8-bit or a 16-bit string. The
// Array ends up in the quicksort's order of the very string objects, ascending and
// descending.
TEST_F(ArrayNativesTest, StringSortsOrderByCodeUnitsHoweverFarTheTextsAreAlike) {
    runAsVersion(4);
    std::mt19937 random(5);
    // The first three units are the ones most words are made of; the rest add values at the top of
    // the 8-bit range, just past it, and at the top of the 16-bit range.
    const char16_t units[] = {u'a', u'b', u'\0', u'\u00FF', u'\u0100', u'\u0161', u'\uFFFF'};
    ArrayObject* source = keep(arrays->newArray());
    std::vector<std::u16string> words;
    std::vector<Atom> texts;
    for (uint32_t i = 0; i < 300; ++i) {
        std::u16string word;
        const uint32_t length = uint32_t(random() % 10);
        // Two words out of three draw from "a", "b" and the zero unit alone, so long shared
        // beginnings are frequent. Every third word draws from all seven units.
        for (uint32_t k = 0; k < length; ++k) word += units[random() % (i % 3 ? 3 : 7)];
        // Text that fits 8 bits is made narrow only about half the time, so equal or nearly equal
        // texts meet in both widths.
        const bool narrow =
            std::all_of(word.begin(), word.end(), [](char16_t unit) { return unit <= 0xFF; }) &&
            (random() & 1);
        // Units above 0xFF lose their high bits here, which does no harm since the bytes are used
        // only when `narrow` is true.
        const std::string bytes(word.begin(), word.end());
        String* string = narrow ? core->newStringLatin1(bytes.data(), int32_t(bytes.size()))
                                : String::createUTF16(core, word.data(), int32_t(word.size()), String::k16Bit,
                                                      false, false);
        // Stored in the kept Array straight away, because the next string created may trigger a
        // collection and `texts` alone is not what keeps these alive.
        source->setUintProperty(i, stringToAtom(string));
        texts.push_back(stringToAtom(string));
        words.push_back(word);
    }
    const auto byUnits = [&](uint32_t i, uint32_t j) {
        // The strings are compared with their lengths known, so a zero unit is an ordinary lowest
        // unit and does not end the text; a proper prefix comes first.
        return words[i] < words[j] ? -1 : words[i] > words[j] ? 1 : 0;
    };
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        ArrayObject* list = array(texts);
        sort(list, {intToAtom(descending ? int32_t(kDescending) : 0)});
        const std::vector<uint32_t> expected = referenceQuicksortOrder(
            uint32_t(texts.size()),
            [&](uint32_t i, uint32_t j) { return descending ? byUnits(j, i) : byUnits(i, j); });
        // Compares atoms, not texts: two equal words are separate string objects, and this tells
        // which of them landed where.
        for (uint32_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(list->getUintProperty(i), texts[expected[i]]) << "position " << i;
    }
}

TEST_F(ArrayNativesTest, EqualNumbersThatCanBeToldApartKeepTheQuicksortsOrder) {
    // Each set holds values that compare equal yet differ as atoms (0 and -0, an
    // integer and a double of one value), or whose comparisons are not those of their
    // values (two equal infinities compare as 1, NaN as equal to NaN). Where each atom of
    // a random list lands shows whether the quicksort's own order was kept.
    runAsVersion(4);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ArrayObject* pool = keep(arrays->newArray());
    // Holds a value in the pool and hands it back, so the sets below can be written as plain lists
    // of atoms while the boxed numbers stay alive.
    const auto kept = [&](Atom value) {
        pool->push(&value, 1);
        return value;
    };
    const auto boxed = [&](double value) { return kept(number(value)); };
    const std::vector<std::vector<Atom>> sets = {
        {intToAtom(0), boxed(-0.0), intToAtom(1), boxed(-1.5)},
        {kept(uintToAtom(4000000000u)), boxed(4e9), intToAtom(7)},
        {boxed(inf), boxed(-inf), intToAtom(3)},
        {boxed(nan), intToAtom(2), boxed(2.5)},
    };
    // Two equal infinities subtract to NaN, and neither is NaN itself, so the last line answers 1
    // in both directions. Two NaNs count as equal, and a number against a NaN answers -1, which
    // places NaN last when ascending. 0 and -0 differ by zero and so tie.
    const auto rule = [&](Atom a, Atom b) {
        const double x = core->toNumber(a), y = core->toNumber(b), difference = x - y;
        if (difference == difference) return difference > 0 ? 1 : difference < 0 ? -1 : 0;
        if (x != x && y != y) return 0;
        return y != y ? -1 : 1;
    };
    std::mt19937 random(5);
    for (size_t s = 0; s < sets.size(); ++s) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(testing::Message() << "set " << s << (descending ? " descending" : ""));
            std::vector<Atom> input(90);
            // Ninety draws from three or four atoms, so each atom occurs many times and the range
            // is well past the three-element case.
            for (Atom& value : input) value = sets[s][random() % sets[s].size()];
            const std::vector<uint32_t> expected =
                referenceQuicksortOrder(uint32_t(input.size()), [&](uint32_t i, uint32_t j) {
                    return descending ? rule(input[j], input[i]) : rule(input[i], input[j]);
                });
            ArrayObject* list = array(input);
            sort(list, {intToAtom(int32_t(kNumeric | (descending ? kDescending : 0)))});
            // Atoms are compared directly, because a comparison by value could not tell 0 from -0
            // or one form of 4000000000 from the other.
            for (uint32_t i = 0; i < input.size(); ++i)
                ASSERT_EQ(list->getUintProperty(i), input[expected[i]]) << "position " << i;
        }
    }
    // Two equal infinities are not equal elements for UNIQUESORT.
    ArrayObject* infinities = array({sets[2][0], intToAtom(1), sets[2][0]});
    EXPECT_EQ(sort(infinities, {intToAtom(int32_t(kNumeric | kUniqueSort))}), infinities->toAtom());
    EXPECT_EQ(text(infinities), "1,Infinity,Infinity");
}

TEST_F(ArrayNativesTest, UndefinedElementsAndHolesGoLastAndHolesStayHoles) {
    ArrayObject* list = keep(arrays->newArray());
    list->setUintProperty(0, name("b"));
    list->setUintProperty(1, kUndefinedAtom);
    list->setUintProperty(3, name("a"));
    // Adds a second hole, at index 4, behind the one left at index 2.
    list->setLength(5);
    sort(list, {});
    // The two real values are sorted, then comes the stored undefined, then both holes. The holes
    // are moved to the end but not filled, so the length stays 5.
    EXPECT_EQ(text(list), "a,b,undefined,_,_");
    EXPECT_EQ(list->getLength(), 5u);
}

TEST_F(ArrayNativesTest, UniqueSortReportsEqualElementsAndLeavesTheArray) {
    ArrayObject* twice = array({kUndefinedAtom, name("a"), kUndefinedAtom});
    // The two undefined elements count as equal to each other, although undefined values are set
    // apart from the ordinary comparison.
    EXPECT_EQ(sort(twice, {intToAtom(kUniqueSort)}), kIntegerZeroAtom);
    EXPECT_EQ(text(twice), "undefined,a,undefined");
    ArrayObject* distinct = strings({"b", "a"});
    EXPECT_EQ(sort(distinct, {intToAtom(kUniqueSort)}), distinct->toAtom());
    EXPECT_EQ(text(distinct), "a,b");
}

TEST_F(ArrayNativesTest, IndexedSortsAnswerPositionsAndLeaveTheArray) {
    ArrayObject* list = strings({"b", "a", "d"});
    const Atom indexes = sort(list, {intToAtom(kReturnIndexedArray)});
    ASSERT_NE(indexes, list->toAtom());
    // Position 0 of the answer holds 1, since "a" stood at index 1; "b" follows from index 0 and
    // "d" from 2.
    EXPECT_EQ(text(indexes), "1,0,2");
    EXPECT_EQ(text(list), "b,a,d");
    // Empty arrays come back as they are, whatever the options.
    ArrayObject* empty = ints({});
    // An empty index list would look just the same in text, so the test compares the atoms to see
    // that it is the receiver that came back.
    EXPECT_EQ(sort(empty, {intToAtom(kReturnIndexedArray)}), empty->toAtom());
    EXPECT_EQ(arrays->_sort(intToAtom(1), array({})), kUndefinedAtom);
}

TEST_F(ArrayNativesTest, ALengthOf2To28OrMoreIsLeftUnsorted) {
    ScriptObject* like = arrayLike({name("b"), name("a")});
    // Only the length claims 2^28 elements; two exist. The sort gives up on the length alone and
    // answers the receiver, even though an index list was asked for.
    like->setAtomProperty(name("length"), uintToAtom(uint32_t(1) << 28));
    EXPECT_EQ(sort(like, {intToAtom(kReturnIndexedArray)}), like->toAtom());
    EXPECT_EQ(textOfAtom(like->getUintProperty(0)), "b");
}

TEST_F(ArrayNativesTest, ArgumentsOfTheWrongKindAreCoercionErrors) {
    runAsVersion(4);
    auto byValue = callback([](Atom, const std::vector<Atom>&) { return intToAtom(0); });
    ArrayObject* list = strings({"1", "x"});
    struct Case {
        ArrayObject* target;
        std::vector<Atom> args;
    } cases[] = {
        {list, {intToAtom(kNumeric)}},
        {ints({1, 2}), {byValue->toAtom(), kUndefinedAtom}},
        {ints({1, 2}), {byValue->toAtom(), name("2")}},
        {ints({1, 2}), {newObject(objectType)->toAtom()}},
        {ints({1, 2}), {kNullObjectAtom}},
        {ints({1, 2}), {kUndefinedAtom}},
        {array({intToAtom(1), kUndefinedAtom}), {intToAtom(kNumeric)}},
    };
    // In the first row "x" is what fails, since "1" converts to a number. After a comparator, the
    // option word has to be a number: undefined and even the string "2" are refused. Alone, an
    // object that is not a function, null and undefined are no valid first argument. The last row
    // shows that a numeric sort refuses undefined elements.
    for (const Case& c : cases) {
        const std::string before = text(c.target);
        const Raised error = raised([&] { sort(c.target, c.args); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << before;
        EXPECT_EQ(error.errorId, 1034) << before;
        // The arguments and elements are checked before anything is written, so the Array reads as
        // it did before the error.
        EXPECT_EQ(text(c.target), before);
    }
    ArrayObject* holed = keep(arrays->newArray());
    // Index 0 is a hole, and a numeric sort refuses it just as it refuses a stored undefined.
    holed->setUintProperty(1, intToAtom(1));
    EXPECT_EQ(raised([&] { sort(holed, {intToAtom(kNumeric)}); }).errorId, 1034);
}

TEST_F(ArrayNativesTest, NumericSortsConvertStringsToNumbers) {
    runAsVersion(4);
    ArrayObject* list = strings({"10", "2"});
    sort(list, {intToAtom(kNumeric)});
    // As text the input would already be in order, "10" before "2", so the change shows that the
    // strings were compared as numbers.
    EXPECT_EQ(text(list), "2,10");
}

TEST_F(ArrayNativesTest, LegacyIntegerComparisonWrapsItsTaggedDifference) {
    // 2^28 itself fits a 32-bit integer with room to spare; the overflow comes from the tag bits
    // that are part of the atoms being subtracted.
    const int32_t far = int32_t(1) << 28;
    runAsVersion(0);
    ArrayObject* legacy = ints({far, 0});
    sort(legacy, {intToAtom(kNumeric)});
    // The larger number counts as the smaller one, so the list stays 268435456, 0. From version 2
    // on, the same input comes out in its true order.
    EXPECT_EQ(legacy->getUintProperty(0), intToAtom(far)) << "the wrapped difference is negative";
    runAsVersion(2);
    ArrayObject* exact = ints({far, 0});
    sort(exact, {intToAtom(kNumeric)});
    EXPECT_EQ(text(exact), "0,268435456");
}

TEST_F(ArrayNativesTest, UserComparatorsCountBySignOrByTruncatedValue) {
    // A comparator that answers 0.5 for "the first is larger" and -0.5 otherwise.
    auto fractional = callback([&](Atom, const std::vector<Atom>& args) {
        return core->doubleToAtom(atomInteger(args[0]) > atomInteger(args[1]) ? 0.5 : -0.5);
    });
    runAsVersion(4);
    ArrayObject* bySign = ints({3, 1, 2});
    sort(bySign, {fractional->toAtom()});
    EXPECT_EQ(text(bySign), "1,2,3");
    EXPECT_EQ(fractional->receivers.front(), bySign->toAtom()) << "the array is the receiver";
    runAsVersion(2);
    ArrayObject* truncated = ints({3, 1, 2});
    sort(truncated, {fractional->toAtom()});
    // Both answers truncate to 0, so all three elements look equal. A range of three swaps only
    // what is greater, and the input order remains.
    EXPECT_EQ(text(truncated), "3,1,2") << "0.5 and -0.5 count as equal";
    runAsVersion(4);
    ArrayObject* descending = ints({3, 1, 2});
    sort(descending, {fractional->toAtom(), intToAtom(kDescending)});
    EXPECT_EQ(text(descending), "3,2,1");
}

TEST_F(ArrayNativesTest, AThrowingComparatorLeavesTheArrayAsItWas) {
    int calls = 0;
    auto failing = callback([&](Atom, const std::vector<Atom>&) -> Atom {
        // Two answers of -1 come first, so the sort is already under way. Ordering five elements
        // takes at least four comparisons, so the third call is certain to happen.
        if (++calls == 3) toplevel->throwRangeError(ErrorId::IndexOutOfRange);
        return intToAtom(-1);
    });
    ArrayObject* list = ints({5, 4, 3, 2, 1});
    EXPECT_EQ(raised([&] { sort(list, {failing->toAtom()}); }).errorId, 1125);
    // The values are written back only once their order is complete, so an exception on the way
    // leaves none of them moved.
    EXPECT_EQ(text(list), "5,4,3,2,1");
}

TEST_F(ArrayNativesTest, SortOnOneFieldPutsPrimitivesAfterTheObjects) {
    ScriptObject* a = record({{"n", intToAtom(1)}});
    ScriptObject* b = record({{"n", intToAtom(3)}});
    ScriptObject* c = record({{"n", intToAtom(2)}});
    ArrayObject* list = array({name("p"), a->toAtom(), b->toAtom(), intToAtom(7), c->toAtom()});
    // By `n` descending the objects come out as 3, 2, 1. The primitives have no fields to compare
    // and stay behind the objects even in a descending sort.
    EXPECT_EQ(arrays->_sortOn(list->toAtom(), name("n"), intToAtom(kDescending)), list->toAtom());
    EXPECT_EQ(list->getUintProperty(0), b->toAtom());
    EXPECT_EQ(list->getUintProperty(1), c->toAtom());
    EXPECT_EQ(list->getUintProperty(2), a->toAtom());
    // Only the kind of the last two elements is checked; the test does not fix the order of the
    // primitives among themselves.
    EXPECT_FALSE(isObjectAtom(list->getUintProperty(3)));
    EXPECT_FALSE(isObjectAtom(list->getUintProperty(4)));
    const Atom indexes = arrays->_sortOn(list->toAtom(), name("n"), intToAtom(kReturnIndexedArray));
    // The list is now b, c, a with n = 3, 2, 1, so ascending order takes positions 2, 1, 0. The
    // first five characters hold just those three, leaving out the two primitives.
    EXPECT_EQ(text(indexes).substr(0, 5), "2,1,0");
}

TEST_F(ArrayNativesTest, SortOnSeveralFieldsAppliesEachFieldsOptions) {
    ScriptObject* first = record({{"a", intToAtom(10)}, {"b", name("y")}});
    ScriptObject* second = record({{"a", intToAtom(9)}, {"b", name("z")}});
    ScriptObject* third = record({{"a", intToAtom(10)}, {"b", name("x")}});
    ArrayObject* list = array({first->toAtom(), second->toAtom(), third->toAtom()});
    ArrayObject* names = strings({"a", "b"});
    // The options form a list parallel to the names: the first applies to "a", the second to "b".
    // The two records with 10 tie on "a" and are decided by "b", where "x" comes before "y".
    arrays->_sortOn(list->toAtom(), names->toAtom(), ints({int32_t(kNumeric), 0})->toAtom());
    EXPECT_EQ(list->getUintProperty(0), second->toAtom()) << "9 before 10 by number";
    EXPECT_EQ(list->getUintProperty(1), third->toAtom());
    EXPECT_EQ(list->getUintProperty(2), first->toAtom());
    // Without NUMERIC the first field compares as text: "10" before "9".
    arrays->_sortOn(list->toAtom(), names->toAtom(), intToAtom(0));
    EXPECT_EQ(list->getUintProperty(0), third->toAtom());
    EXPECT_EQ(list->getUintProperty(2), second->toAtom());
    // An object that has the field, even undefined, comes before one that lacks it.
    ScriptObject* without = record({});
    ScriptObject* withUndefined = record({{"a", kUndefinedAtom}});
    ArrayObject* mixed = array({without->toAtom(), withUndefined->toAtom()});
    arrays->_sortOn(mixed->toAtom(), names->toAtom(), intToAtom(0));
    EXPECT_EQ(mixed->getUintProperty(0), withUndefined->toAtom());
}

TEST_F(ArrayNativesTest, SortOnWithoutUsableNamesKeepsTheOrder) {
    ArrayObject* list = strings({"b", "a"});
    // A number is neither a field name nor a list of names, so nothing is sorted and the receiver
    // is answered.
    EXPECT_EQ(arrays->_sortOn(list->toAtom(), intToAtom(3), intToAtom(0)), list->toAtom());
    EXPECT_EQ(text(list), "b,a");
    // With a receiver that is not an object there is nothing to hand back, and the answer is
    // undefined.
    EXPECT_EQ(arrays->_sortOn(intToAtom(1), name("n"), intToAtom(0)), kUndefinedAtom);
}

// ----- the dense copy used for call arguments

TEST_F(ArrayNativesTest, CopiedDenseAtomsHoldEveryElementAndHolesAsUndefined) {
    ArrayObject* list = keep(arrays->newArray());
    list->setUintProperty(0, name("a"));
    list->setUintProperty(2, intToAtom(3));
    uint32_t entries = 0;
    // The caller owns the copy and has to release it with the same entry count. That count covers
    // the hole at index 1 as well, which is why it is 3 for two stored elements.
    Atom* copy = list->copyDenseAtoms(entries);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(entries, 3u);
    EXPECT_EQ(textOfAtom(copy[0]), "a");
    EXPECT_EQ(copy[1], kUndefinedAtom);
    EXPECT_EQ(copy[2], intToAtom(3));
    AvmCore::releaseAtomRegion(copy, entries);
    EXPECT_EQ(keep(arrays->newArray())->copyDenseAtoms(entries), nullptr);
    // `entries` still held 3 from the first copy, so the 0 shows that it is written even when
    // there is nothing to copy and the answer is null.
    EXPECT_EQ(entries, 0u);
}

}  // namespace
}  // namespace Quenvar
