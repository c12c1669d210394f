/*
 * Creates Array instances and carries out the natives behind the script Array methods, which take
 * their receiver as an atom so that objects other than Arrays work too. The mutating natives first
 * offer an Array receiver to a direct operation of ArrayObject; when that declines, or the
 * receiver is another object, they go through the length and the indexed properties one by one.
 * Searching, slicing and iterating use those properties from the start. New result lists come from
 * the makers, with this class's instance VTable and prototype, while sorting is handed to
 * ArraySort and the callback methods share one loop.
 */
#include "vm/builtins/objects/ArrayClass.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ArraySort.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// A capacity computed from lengths is only a hint: an object may claim a length of
// billions while holding few elements, and reserving that much would end the process.
// Lists grow by themselves past this.
constexpr uint64_t kLargestCapacityHint = uint64_t(1) << 16;

// The minimum is taken in 64 bits before narrowing, so a count of 2^32 gives 65536 rather than
// wrapping to 0.
uint32_t capacityHint(uint64_t count) {
    return uint32_t(std::min(count, kLargestCapacityHint));
}

// The bytes an instance of the VTable's type needs beyond the C++ object.
template <class Instance>
size_t extraBytesOf(VTable* instanceVTable) {
    const size_t total = instanceVTable->traits()->totalSize();
    // The difference below is unsigned, so the total must never be smaller than the C++ object.
    assert(total >= sizeof(Instance) && "the type is laid out for an Array instance");
    return total - sizeof(Instance);
}

// An instance is allocated in the collector that its VTable belongs to.
Zunder::GC* gcOf(VTable* instanceVTable) {
    return Zunder::GC::gcOf(instanceVTable);
}

// Null for an atom that holds no object, which lets the natives turn primitives away with one null
// test.
ScriptObject* objectOf(Atom value) {
    return isObjectAtom(value) ? atomObject(value) : nullptr;
}

ArrayObject* arrayOf(Atom value) {
    ScriptObject* object = objectOf(value);
    return object ? object->asArray() : nullptr;
}

// A position from a signed index, in 32-bit arithmetic: from the end when negative,
// clamped to [0, length].
uint32_t clampedPosition(int32_t index, uint32_t length) {
    const int32_t signedLength = int32_t(length);
    // With length 5, index -2 gives 3 and -9 gives max(-4, 0) = 0. The sum is formed unsigned
    // because signed overflow would be undefined.
    if (index < 0) return uint32_t(std::max(int32_t(uint32_t(signedLength) + uint32_t(index)), 0));
    return uint32_t(std::min(index, signedLength));
}

// ToInteger, taking an integer atom as it is.
double integerOf(AvmCore* core, Atom value) {
    if (isIntegerAtom(value)) return double(atomInteger(value));
    return MathUtils::toInteger(core->toNumber(value));
}

// A slice bound against the length.
uint32_t sliceBound(double bound, uint32_t length) {
    if (bound < 0) {
        // The fraction is cut after the length is added: with length 5, a bound of -1.5 gives
        // trunc(3.5) = 3. Minus infinity ends up at 0.
        const double fromEnd = std::trunc(double(length) + bound);
        return fromEnd < 0 ? 0 : uint32_t(fromEnd);
    }
    if (double(length) < bound) return length;
    // NaN fails both comparisons above and must be caught here, before the cast, which has no
    // defined result for it.
    if (std::isnan(bound)) return 0;
    return uint32_t(std::trunc(bound));
}

// Stores an element at an index computed in 64 bits; an index past the largest one
// would wrap onto the low indexes and is not stored.
void storeAt(ScriptObject* object, uint64_t index, Atom value) {
    if (index <= ArrayObject::kLargestIndex) object->setUintProperty(uint32_t(index), value);
}

}  // namespace

// The base class receives createInstance as the maker of instances. The prototype is itself an
// empty Array, whose own prototype is the toplevel's Object prototype; without an instance VTable
// none can be made, and the prototype is left alone.
ArrayClass::ArrayClass(VTable* classVTable) : ClassClosure(classVTable, &ArrayClass::createInstance) {
    VTable* instances = ivtable();
    if (!instances) return;
    setPrototypePtr(newArray(instances, toplevel()->objectPrototype(), 0));
}

Atom ArrayClass::call(int argc, Atom* argv) {
    return construct(argc, argv);
}

// Null when the toplevel has no such class object, when that object is not a class, or when its
// instances are not Arrays, so callers must test the answer.
ArrayClass* ArrayClass::of(Toplevel* toplevel) {
    ScriptObject* object = toplevel->builtinClass(kClassId);
    ClassClosure* closure = object ? object->asClassClosure() : nullptr;
    // Only a class whose instances are laid out as Arrays can make them.
    VTable* instances = closure ? closure->ivtable() : nullptr;
    if (!instances || instances->traits()->builtinType() != kBuiltinTypeArray) return nullptr;
    return static_cast<ArrayClass*>(closure);
}

// ----- makers

ArrayObject* ArrayClass::newArray(uint32_t capacity) {
    return newArray(ivtable(), prototypePtr(), capacity);
}

ArrayObject* ArrayClass::newArrayFromValues(const Atom* values, uint32_t count) {
    return newArrayFromValues(ivtable(), prototypePtr(), values, count);
}

// The static makers take the VTable and prototype explicitly, so they need no ArrayClass object.
// The extra bytes make room for what the type lays out beyond the C++ fields.
ArrayObject* ArrayClass::newArray(VTable* instanceVTable, ScriptObject* prototype, uint32_t capacity) {
    return new (gcOf(instanceVTable), extraBytesOf<ArrayObject>(instanceVTable))
        ArrayObject(instanceVTable, prototype, capacity);
}

ArrayObject* ArrayClass::newArrayFromValues(VTable* instanceVTable, ScriptObject* prototype,
                                            const Atom* values, uint32_t count) {
    return new (gcOf(instanceVTable), extraBytesOf<ArrayObject>(instanceVTable))
        ArrayObject(instanceVTable, prototype, values, count);
}

// The extra bytes are measured against SemiSealedArrayObject, the type really constructed;
// measuring against another C++ type would give the wrong allocation size.
SemiSealedArrayObject* ArrayClass::newSemiSealedArray(VTable* instanceVTable, ScriptObject* prototype) {
    return new (gcOf(instanceVTable), extraBytesOf<SemiSealedArrayObject>(instanceVTable))
        SemiSealedArrayObject(instanceVTable, prototype, 0);
}

// The VTable and prototype are read from the class object passed in, which is treated only as a
// ClassClosure, so the instance gets the type of that class.
ScriptObject* ArrayClass::createInstance(ScriptObject* classObject) {
    auto* type = static_cast<ClassClosure*>(classObject);
    return newArray(type->ivtable(), type->prototypePtr(), 0);
}

ScriptObject* ArrayClass::createSemiSealedInstance(ScriptObject* classObject) {
    auto* type = static_cast<ClassClosure*>(classObject);
    return newSemiSealedArray(type->ivtable(), type->prototypePtr());
}

// Appends the elements of source to result. When tryConcat declines, each index below the length
// is read and pushed, so the new elements follow whatever result already holds.
void ArrayClass::concatInto(ArrayObject* result, ScriptObject* source) {
    if (ArrayObject* array = source->asArray())
        if (result->tryConcat(array)) return;
    const uint32_t length = source->getLengthProperty();
    for (uint32_t i = 0; i < length; ++i) {
        const Atom element = source->getUintProperty(i);
        result->push(&element, 1);
    }
}

// ----- static natives

Atom ArrayClass::_pop(Atom o) {
    ScriptObject* object = objectOf(o);
    if (!object) return kUndefinedAtom;
    if (ArrayObject* array = object->asArray()) return array->pop();
    const uint32_t length = object->getLengthProperty();
    // The length is written back even when there is nothing to remove.
    if (length == 0) {
        object->setLengthProperty(0);
        return kUndefinedAtom;
    }
    // The element is read before its deletion, as it is the answer. With length 3, index 2 is read
    // and deleted and the length becomes 2.
    const Atom element = object->getUintProperty(length - 1);
    object->delUintProperty(length - 1);
    object->setLengthProperty(length - 1);
    return element;
}

Atom ArrayClass::_reverse(Atom o) {
    ScriptObject* object = objectOf(o);
    if (!object) return o;
    if (ArrayObject* array = object->asArray())
        if (array->tryReverse()) return o;
    const uint32_t length = object->getLengthProperty();
    // Pairs are swapped from both ends inwards, and a middle element stays put: length 5 swaps 0
    // with 4 and 1 with 3. The 64-bit product cannot wrap, and length 0 never enters the loop, so
    // length - 1 is not formed for it.
    for (uint32_t i = 0; uint64_t(2) * i + 1 < length; ++i) {
        const uint32_t j = length - 1 - i;
        // Both values are read before either is stored, or the first store would lose one of them.
        const Atom low = object->getUintProperty(i);
        const Atom high = object->getUintProperty(j);
        object->setUintProperty(i, high);
        object->setUintProperty(j, low);
    }
    return o;
}

ArrayObject* ArrayClass::_concat(Atom o, ArrayObject* args) {
    ScriptObject* object = objectOf(o);
    const uint32_t argc = args ? args->getLength() : 0;
    // Lengths are summed in 64 bits because several large ones could pass 2^32. The sum only sizes
    // the result, which holds what is actually appended.
    uint64_t capacity = object ? object->getLengthProperty() : 0;
    for (uint32_t i = 0; i < argc; ++i) {
        ArrayObject* argument = arrayOf(args->getUintProperty(i));
        capacity += argument ? argument->getLengthProperty() : 1;
    }
    ArrayObject* result = newArray(capacityHint(capacity));
    // The receiver contributes its elements only when it is an Array.
    if (object && object->asArray()) concatInto(result, object);
    for (uint32_t i = 0; i < argc; ++i) {
        const Atom argument = args->getUintProperty(i);
        // Only Array arguments are spread, and by one level: an Array nested inside one is
        // appended as a single element.
        if (ArrayObject* array = arrayOf(argument))
            concatInto(result, array);
        else
            result->push(&argument, 1);
    }
    return result;
}

Atom ArrayClass::_shift(Atom o) {
    ScriptObject* object = objectOf(o);
    if (!object) return kUndefinedAtom;
    if (ArrayObject* array = object->asArray()) {
        Atom removed = kUndefinedAtom;
        // A refusal falls through to the element-by-element move below.
        if (array->tryShift(removed)) return removed;
    }
    const uint32_t length = object->getLengthProperty();
    if (length == 0) {
        object->setLengthProperty(0);
        return kUndefinedAtom;
    }
    const Atom first = object->getUintProperty(0);
    // Moving upwards through the indexes reads each element before its slot is overwritten. The
    // last slot is then a leftover copy, which the deletion after the loop removes.
    for (uint32_t i = 1; i < length; ++i) object->setUintProperty(i - 1, object->getUintProperty(i));
    object->delUintProperty(length - 1);
    object->setLengthProperty(length - 1);
    return first;
}

ArrayObject* ArrayClass::_slice(Atom o, double A, double B) {
    ScriptObject* object = objectOf(o);
    if (!object) return nullptr;
    const uint32_t length = object->getLengthProperty();
    const uint32_t start = sliceBound(A, length);
    // Raising the end to at least the start keeps end - start from wrapping. With length 5, bounds
    // -3 and -1 become 2 and 4 and copy elements 2 and 3; bounds 4 and 2 give an empty result.
    const uint32_t end = std::max(sliceBound(B, length), start);
    ArrayObject* result = newArray(capacityHint(end - start));
    for (uint32_t i = 0; i < end - start; ++i) result->setUintProperty(i, object->getUintProperty(start + i));
    return result;
}

uint32_t ArrayClass::_unshift(Atom o, ArrayObject* args) {
    ScriptObject* object = objectOf(o);
    if (!object) return 0;
    const uint32_t argc = args ? args->getLength() : 0;
    if (ArrayObject* array = object->asArray()) {
        if (argc && !array->tryUnshift(args)) {
            // Each value goes to the front, so the arguments are taken last to first to end up in
            // their given order: for a, b the b goes in first, then a before it.
            for (uint32_t i = argc; i > 0; --i) {
                const Atom value = args->getUintProperty(i - 1);
                array->unshift(&value, 1);
            }
        }
        return array->getLengthProperty();
    }
    // Any other object: every element moves up by the argument count.
    const uint32_t length = object->getLengthProperty();
    // Going from the top down keeps a store from landing on an element not yet moved. With length
    // 3 and two arguments, 2 goes to 4, 1 to 3 and 0 to 2, which frees indexes 0 and 1.
    for (uint32_t i = length; i > 0; --i)
        storeAt(object, uint64_t(i - 1) + argc, object->getUintProperty(i - 1));
    for (uint32_t i = 0; i < argc; ++i) object->setUintProperty(i, args->getUintProperty(i));
    object->setLengthProperty(length + argc);
    return object->getLengthProperty();
}

// args holds the start, the delete count and then the values to insert. Without arguments or an
// object the answer is null; otherwise it is an Array of the removed elements.
ArrayObject* ArrayClass::_splice(Atom o, ArrayObject* args) {
    ScriptObject* object = objectOf(o);
    const uint32_t argc = args ? args->getLength() : 0;
    if (argc == 0 || !object) return nullptr;
    AvmCore* core = this->core();
    const uint32_t length = object->getLengthProperty();
    const double startValue = integerOf(core, args->getUintProperty(0));
    uint32_t start = 0;
    // A negative start counts from the end and stops at 0, and a larger one stops at the length,
    // so start <= length holds for the subtractions that follow.
    if (startValue < 0)
        start = uint32_t(std::max(double(length) + startValue, 0.0));
    else
        start = double(length) < startValue ? length : uint32_t(startValue);
    // With a start alone, everything from there to the end is removed.
    uint32_t deleteCount = length - start;
    if (argc >= 2) {
        const double count = integerOf(core, args->getUintProperty(1));
        deleteCount = count < 0 ? 0 : uint32_t(AvmCore::doubleToInt32(count));
        deleteCount = std::min(deleteCount, length - start);
    }
    const uint32_t insertCount = argc >= 3 ? argc - 2 : 0;
    // The 2 is the position in args of the first value to insert. A null answer means the Array
    // declined, and the general steps below do the work.
    if (ArrayObject* array = object->asArray())
        if (ArrayObject* removed = array->trySplice(start, insertCount, deleteCount, args, 2)) return removed;

    // The removed elements are copied out first, since moving the tail overwrites them.
    ArrayObject* removed = newArray(capacityHint(deleteCount));
    for (uint32_t i = 0; i < deleteCount; ++i)
        removed->setUintProperty(i, object->getUintProperty(start + i));
    const int64_t delta = int64_t(insertCount) - int64_t(deleteCount);
    const uint64_t tail = uint64_t(start) + deleteCount;
    if (delta < 0) {
        // The tail moves down in rising order. With length 6, start 1, three deleted and one
        // inserted, delta is -2: 4 goes to 2 and 5 to 3, then 4 and 5 are deleted.
        for (uint64_t k = tail; k < length; ++k)
            object->setUintProperty(uint32_t(int64_t(k) + delta), object->getUintProperty(uint32_t(k)));
        for (uint64_t k = uint64_t(int64_t(length) + delta); k < length; ++k)
            object->delUintProperty(uint32_t(k));
    } else {
        // A growing list moves its tail from the top down, so no unread element is overwritten.
        // With length 4, start 1 and two inserted, 3 goes to 5, 2 to 4 and 1 to 3.
        for (uint64_t k = length; k > tail; --k)
            storeAt(object, k - 1 + uint64_t(delta), object->getUintProperty(uint32_t(k - 1)));
    }
    for (uint32_t i = 0; i < insertCount; ++i)
        storeAt(object, uint64_t(start) + i, args->getUintProperty(2 + i));
    object->setLengthProperty(uint32_t(int64_t(length) + delta));
    return removed;
}

Atom ArrayClass::_sort(Atom o, ArrayObject* args) {
    return ArraySort::sort(this, o, args);
}

Atom ArrayClass::_sortOn(Atom o, Atom names, Atom options) {
    return ArraySort::sortOn(this, o, names, options);
}

int32_t ArrayClass::_indexOf(Atom o, Atom searchElement, int32_t fromIndex) {
    ScriptObject* object = objectOf(o);
    if (!object) return -1;
    AvmCore* core = this->core();
    const uint32_t length = object->getLengthProperty();
    // A start at or past the end is clamped to the length, so the loop does not run and the answer
    // is -1.
    for (uint32_t i = clampedPosition(fromIndex, length); i < length; ++i)
        if (core->strictEquals(object->getUintProperty(i), searchElement) == kTrueAtom) return int32_t(i);
    return -1;
}

int32_t ArrayClass::_lastIndexOf(Atom o, Atom searchElement, int32_t fromIndex) {
    ScriptObject* object = objectOf(o);
    if (!object) return -1;
    AvmCore* core = this->core();
    const uint32_t length = object->getLengthProperty();
    uint32_t start = clampedPosition(fromIndex, length);
    // A start at or past the end means the last element, which an empty list does not have.
    if (start == length) {
        if (start == 0) return -1;
        --start;
    }
    // The counter stays one above the index examined, so this unsigned loop can reach element 0
    // and still end.
    for (uint32_t i = start + 1; i > 0; --i)
        if (core->strictEquals(object->getUintProperty(i - 1), searchElement) == kTrueAtom)
            return int32_t(i - 1);
    return -1;
}

// The result must be given for kFilter and kMap, which push into it; the other kinds pass null.
// The boolean matters only to _every and _some.
bool ArrayClass::iterate(Iteration kind, Atom o, ScriptObject* callback, Atom thisObject,
                         ArrayObject* result) {
    // With nothing to visit, kSome answers false and kEvery true; running through the whole list
    // without an early return gives the same answers.
    const bool emptyAnswer = kind != Iteration::kSome;
    ScriptObject* object = objectOf(o);
    if (!callback || !object) return emptyAnswer;
    // A method closure already carries its receiver, so a separate this object is refused for it,
    // except under kMap.
    if (kind != Iteration::kMap && callback->asMethodClosure() && thisObject != kNullObjectAtom)
        toplevel()->throwTypeError(ErrorId::MethodCallbackThisNotNull);
    // The length is read once, so elements that a callback appends are not visited.
    const uint32_t length = object->getLengthProperty();
    for (uint32_t i = 0; i < length; ++i) {
        const Atom element = object->getUintProperty(i);
        // argv[0] is the receiver and is not counted in the 3 passed to the call; the callback
        // sees the element, its index and the list.
        Atom argv[4] = {thisObject, element, uintToAtom(i), o};
        const Atom answer = callback->call(3, argv);
        switch (kind) {
            case Iteration::kEvery:
                // Only the true atom counts, without conversion: a callback that returns the
                // number 1 ends kEvery with false.
                if (answer != kTrueAtom) return false;
                break;
            case Iteration::kSome:
                if (answer == kTrueAtom) return true;
                break;
            case Iteration::kFilter:
                if (answer == kTrueAtom) result->push(&element, 1);
                break;
            case Iteration::kMap:
                result->push(&answer, 1);
                break;
            case Iteration::kForEach:
                break;
        }
    }
    return emptyAnswer;
}

bool ArrayClass::_every(Atom o, ScriptObject* callback, Atom thisObject) {
    return iterate(Iteration::kEvery, o, callback, thisObject, nullptr);
}

// The result is made before the loop, so a missing callback or a receiver that is no object gives
// an empty Array rather than null.
ArrayObject* ArrayClass::_filter(Atom o, ScriptObject* callback, Atom thisObject) {
    ArrayObject* result = newArray();
    iterate(Iteration::kFilter, o, callback, thisObject, result);
    return result;
}

void ArrayClass::_forEach(Atom o, ScriptObject* callback, Atom thisObject) {
    iterate(Iteration::kForEach, o, callback, thisObject, nullptr);
}

// Every visited element adds one answer, even an undefined one, so result indexes match those of
// the list.
ArrayObject* ArrayClass::_map(Atom o, ScriptObject* callback, Atom thisObject) {
    ArrayObject* result = newArray();
    iterate(Iteration::kMap, o, callback, thisObject, result);
    return result;
}

bool ArrayClass::_some(Atom o, ScriptObject* callback, Atom thisObject) {
    return iterate(Iteration::kSome, o, callback, thisObject, nullptr);
}

}  // namespace Quenvar
