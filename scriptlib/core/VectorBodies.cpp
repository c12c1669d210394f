// The compiled bodies of the Vector classes.
//
// The four vector classes share one source: the bodies are written once in
// VectorBodies<Kind>, and VECTOR_CLASS_BODIES binds each class's generated names to
// them. Where the kinds differ (element reads and equality in join, indexOf and
// lastIndexOf, the conversion of a searched value, the boxing of pop and shift) the
// kind's vector object decides through its typed element operations.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "scriptlib/core/TextLength.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

namespace {

// The block's class namespaces would hide the VM's String.
using VMString = ::Quenvar::String;

// The behaviour changes the bodies ask about: concat's order and map's result.
constexpr int32_t kConcatInOrderChange = 504525;
// Asked by the instance method map only; the prototype function returns its result without looking
// at it.
constexpr int32_t kMapReturnsResultChange = 574600;
// The largest int32, used as the end of a slice when the caller gives none; clamp then cuts it
// down to the vector's length.
constexpr double kLargestSliceEnd = 2147483647.0;

// Lets the bodies below treat null and undefined alike wherever either means that no value was
// given.
bool isNullish(Atom value) {
    return isNullOrUndefinedAtom(value);
}

// The value as a Function: null for null and undefined, TypeError 1034 for anything
// else that is not one.
ScriptObject* coerceToFunction(MethodEnv* env, Atom value) {
    // The Function class comes from the toplevel of env, so a function is judged by the same
    // builtin classes the running method uses. The TypeError is raised inside coerce.
    Toplevel* toplevel = env->toplevel();
    ClassClosure* functions = toplevel->builtinClass(Toplevel::kFunctionClass)->asClassClosure();
    const Atom coerced = toplevel->coerce(value, functions->ivtable()->traits());
    // The null atom is tested by itself, so callers get a plain null pointer and pass it on to the
    // iteration natives, which decide what a null callback means.
    return isObjectAtom(coerced) && coerced != kNullObjectAtom ? atomObject(coerced) : nullptr;
}

// thisObject when it is an Object, else null.
Atom objectOrNull(Atom thisObject) {
    // Only null and undefined are replaced. A primitive such as 5 passes through as it is, for no
    // type test is made here.
    return isNullish(thisObject) ? kNullObjectAtom : thisObject;
}

// The global `uint` applied to a Number: ToUint32.
uint32_t toUint32(double value) {
    // Going through int32 keeps the low 32 bits: 3000000000 becomes -1294967296 as an int32 and
    // 3000000000 again as a uint32.
    return uint32_t(AvmCore::doubleToInt32(value));
}

// The private clamp.
uint32_t clamp(double value, uint32_t length) {
    // The result lies between 0 and length, which the callers rely on when they subtract it or use
    // it as an index. For a length of 5, -2 gives 3, -9 gives 0, 7 gives 5 and 2.9 gives 2. A
    // negative value is added to the length before it loses its fraction, so -0.5 becomes 4.5 and
    // then 4.
    if (value < 0) {
        const double fromEnd = double(length) + value;
        return fromEnd < 0 ? 0 : toUint32(fromEnd);
    }
    // Positive infinity ends here as well and gives the length; protoLastIndexOf depends on that
    // to start from the end.
    if (value > double(length)) return length;
    // NaN fails both comparisons above, so it arrives here and counts as 0.
    if (std::isnan(value)) return 0;
    return toUint32(value);
}

// Holds no state: every member is static and takes the vector and the env. Kind supplies the
// vector object, its class object, the element type and the class id. Element is Atom for the
// object kind, and that is what the compile-time branches test. The instance bodies take a typed
// vector, while the proto functions take an untyped receiver, pass it through receiver() and
// convert their arguments themselves before they share the same code.
template <class Kind>
struct VectorBodies {
    using Object = typename Kind::Object;
    using Class = typename Kind::Class;
    using Element = typename Kind::Element;

    // Looked up through env on each use, so the answer belongs to the toplevel of the running
    // method. The static_cast relies on Kind::kClassId naming the class that Kind::Class
    // describes.
    static Class* classOf(MethodEnv* env) {
        return static_cast<Class*>(env->toplevel()->builtinClass(Kind::kClassId)->asClassClosure());
    }

    // x coerced to the class's instance type: null for null and undefined, TypeError
    // 1034 for a value of another type. Every object vector is a `Vector.<*>`.
    static Object* castToThisType(MethodEnv* env, Atom x) {
        // A value of another type does not get past this line, which is what makes the static_cast
        // below valid.
        const Atom coerced = env->toplevel()->coerce(x, classOf(env)->ivtable()->traits());
        // Null comes back as a null pointer without an error, so a caller that goes on to use the
        // vector has to test for it, as receiver and concatItems do.
        return isObjectAtom(coerced) && coerced != kNullObjectAtom ? static_cast<Object*>(atomObject(coerced))
                                                                   : nullptr;
    }

    // The receiver of a prototype function: a null or undefined one stands for the
    // global object, which is no vector either.
    static Object* receiver(MethodEnv* env, Atom self) {
        // Without this swap null would coerce to null and be reported as a null reference; the
        // global object makes the coerce raise TypeError 1034 instead.
        if (isNullish(self)) self = env->toplevel()->builtinGlobal()->toAtom();
        Object* vector = castToThisType(env, self);
        // castToThisType can answer null without throwing, and the prototype functions use the
        // result with no test of their own, so null has to stop here.
        if (!vector) env->throwNullOrUndefinedError(self);
        return vector;
    }

    // Turns a null vector into the script error for a null reference. It wraps newThisType, whose
    // result is used at once by the splice that follows.
    static Object* required(MethodEnv* env, Object* vector) {
        if (!vector) env->throwNullOrUndefinedError(kNullObjectAtom);
        return vector;
    }

    // ----- the instance methods

    // An element may hold the vector itself, so join and toLocaleString recurse on
    // values: the stack check ends that in Error 1023. A text that would reach the string
    // length limit is the too-large stop before any of it is built.
    static VMString* join(Object* self, VMString* separator, MethodEnv* env) {
        AvmCore* core = env->core();
        AvmCore::checkStack(core, env);
        const uint32_t length = self->getLength();
        // Leaves before the separator is converted or the length measured; the code below reads
        // element 0 without a test and needs at least one element.
        if (length == 0) return core->emptyString;
        // A null separator is taken as the text "null", so 1 and 2 joined with it give "1null2".
        // protoJoin turns null into a comma before it comes here, so this concerns direct callers
        // of the instance method.
        VMString* sep = separator ? separator : core->convertToString(kNullObjectAtom);
        // Measures with the same length and separator as the loop below and has to run before the
        // first concatenation. The TextLength is a temporary, so its record of measured objects is
        // gone before any element's conversion can run script.
        TextLength(env, TextLength::kText).checkJoin(self->toAtom(), length, sep->length());
        // The first element stands outside the loop so that each later one can put the separator
        // in front of itself. For 1, 2, 3 and "-" the text grows as "1", "1-", "1-2", "1-2-",
        // "1-2-3".
        VMString* result = core->concatStrings(core->emptyString, core->convertToString(element(self, 0)));
        // The length is read once: an element whose conversion shortened the vector
        // makes the next read raise RangeError 1125.
        for (uint32_t i = 1; i < length; ++i) {
            result = core->concatStrings(result, sep);
            // The conversion may run script and change the vector, so element i is read in the
            // same pass that uses it, not gathered beforehand. A null element adds the text
            // "null", unlike in toLocaleString, where it adds nothing.
            result = core->concatStrings(result, core->convertToString(element(self, i)));
        }
        return result;
    }

    static VMString* toString(Object* self, MethodEnv* env) {
        // Calls the shared body and not the vector's join property, so replacing join on the
        // prototype leaves toString as it was.
        return join(self, bodies::poolString(env, strings::comma), env);
    }

    static VMString* toLocaleString(Object* self, MethodEnv* env) {
        AvmCore* core = env->core();
        // An element's toLocaleString may lead back here through a nested vector, so each level
        // checks the stack before it does any work.
        AvmCore::checkStack(core, env);
        Toplevel* toplevel = env->toplevel();
        Multiname name;
        // The name is resolved once from the pool of the running method and reused for each
        // element, so env has to be that of a builtin method here too.
        env->method()->pool()->qualifiedNameAt(multinames::toLocaleString, name, toplevel);
        VMString* separator = bodies::poolString(env, strings::comma);
        VMString* result = core->emptyString;
        const uint32_t length = self->getLength();
        // Under kLocaleText strings count as nothing, because their toLocaleString is called and
        // could answer anything. A vector of strings is therefore measured by its separators
        // alone: four elements count 3.
        TextLength(env, TextLength::kLocaleText).checkJoin(self->toAtom(), length, separator->length());
        for (uint32_t i = 0; i < length; ++i) {
            // Slot 0 carries the receiver. The argument count of 0 passed below does not include
            // it, so the element is called with no arguments.
            Atom argv[1] = {element(self, i)};
            // A null or undefined element has no method to call and adds no text, but its
            // separator is still written below, so null between "a" and "b" gives "a,,b".
            if (!isNullish(argv[0])) {
                const Atom text =
                    toplevel->callproperty(argv[0], &name, 0, argv, toplevel->toVTable(argv[0]));
                // The method may return something other than a string, so its answer is converted
                // before it is appended.
                result = core->concatStrings(result, core->convertToString(text));
            }
            // Written after each element but the last. An empty vector does not enter the loop and
            // gives the empty string.
            if (i + 1 < length) result = core->concatStrings(result, separator);
        }
        return result;
    }

    // Element i as an atom: the generic index read for the object kind, the typed read
    // boxed for the others.
    static Atom element(Object* self, uint32_t i) {
        // The choice is made at compile time: the object kind's elements are atoms already, while
        // the numeric kinds have to be boxed before they can be converted to text or called on.
        if constexpr (std::is_same_v<Element, Atom>)
            return self->getUintProperty(i);
        else
            return self->box(self->getNativeUintProperty(i));
    }

    // The one body behind the instance concat, the private concat_ and the prototype's concat. Its
    // callers hand the arguments over as an Array, and a null one is reported before anything is
    // allocated.
    static Atom concatItems(Object* self, ArrayObject* items, MethodEnv* env) {
        if (!items) env->throwNullOrUndefinedError(kNullObjectAtom);
        // Taken once: it is the number of elements copied from the receiver and, without the
        // behaviour change, the place where each item goes in.
        const uint32_t length = self->getLength();
        Object* result = required(env, self->newThisType());
        // As used here, _spliceHelper takes the position, the number of elements to insert, the
        // number to delete, the source and the first index read in the source. This call copies
        // the whole receiver into the new vector.
        result->_spliceHelper(0, length, 0, self->toAtom(), 0);
        // Asked once before the loop, so all items of one call follow the same order.
        const bool inOrder = Toplevel::bugzilla(env->toplevel()->builtinGlobal(), kConcatInOrderChange);
        const uint32_t count = items->getLengthProperty();
        for (uint32_t j = 0; j < count; ++j) {
            // An item of another type stops the call with TypeError 1034, and a null one with the
            // null error below. Only the new vector has been written by then, so the receiver is
            // unchanged.
            Object* item = castToThisType(env, items->getUintProperty(j));
            if (!item) env->throwNullOrUndefinedError(kNullObjectAtom);
            // Without the change every item goes in at the receiver's length, so later
            // items land before earlier ones.
            const uint32_t position = inOrder ? result->getLength() : length;
            // With receiver [1] and items [2] and [3], the in-order path inserts at 1 and then at
            // 2 and gives [1, 2, 3]. The other path inserts at 1 both times and gives [1, 3, 2].
            result->_spliceHelper(position, item->getLength(), 0, item->toAtom(), 0);
        }
        return result->toAtom();
    }

    static Object* concat(Object* self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
        // The rest arguments are packed into an Array for concatItems. The cast only recovers the
        // typed pointer from the atom, as the result was made by newThisType.
        return castToThisType(env, concatItems(self, bodies::restArray(env, rest, restCount), env));
    }

    static bool every(Object* self, ScriptObject* callback, Atom thisObject, MethodEnv* env) {
        // The iteration itself is the class object's native, which takes the vector as an atom.
        // The callback arrives typed as an object, so no coercion is needed here, in contrast to
        // some.
        return classOf(env)->_every(self->toAtom(), callback, objectOrNull(thisObject));
    }

    static Atom forEach(Object* self, ScriptObject* callback, Atom thisObject, MethodEnv* env) {
        // Whatever the native answers is dropped; the script sees undefined.
        classOf(env)->_forEach(self->toAtom(), callback, objectOrNull(thisObject));
        return kUndefinedAtom;
    }

    static bool some(Object* self, Atom checker, Atom thisObject, MethodEnv* env) {
        // The checker is declared untyped, so the Function test that the typed parameter of every
        // makes needless has to be done here. A value that is no function raises TypeError 1034
        // before any element is visited.
        ScriptObject* callback = coerceToFunction(env, checker);
        return classOf(env)->_some(self->toAtom(), callback, objectOrNull(thisObject));
    }

    static Atom map(Object* self, ScriptObject* callback, Atom thisObject, MethodEnv* env) {
        // The mapping runs before the behaviour change is asked about, so the callback sees the
        // elements even when the result is then withheld.
        const Atom result = self->_map(callback, objectOrNull(thisObject));
        // Without the change the caller gets undefined in place of the new vector; protoMap has no
        // such test and hands its result back in both cases.
        if (!Toplevel::bugzilla(env->toplevel()->builtinGlobal(), kMapReturnsResultChange))
            return kUndefinedAtom;
        return result;
    }

    static Object* filter(Object* self, ScriptObject* callback, Atom thisObject, MethodEnv* env) {
        // thisObject goes to the native as given, so undefined stays undefined here, while
        // protoFilter replaces it with null. The cast gives the typed result that the instance
        // method declares.
        return castToThisType(env, self->_filter(callback, thisObject));
    }

    static Object* reverse(Object* self) {
        // Works in place and returns the same vector, so the result and the receiver are one
        // object and a change through either shows in both.
        self->_reverse();
        return self;
    }

    static Atom sliceRange(Object* self, double start, double end, MethodEnv* env) {
        // Both ends may count from the end of the vector. For a length of 5, a start of 1 and an
        // end of -1 give a = 1 and b = 4, so three elements are copied from index 1.
        const uint32_t a = clamp(start, self->getLength());
        uint32_t b = clamp(end, self->getLength());
        // A crossed range such as start 4 and end 2 becomes empty. Without this the unsigned b - a
        // below would wrap to a huge count.
        if (b < a) b = a;
        Object* result = required(env, self->newThisType());
        // Copies b - a elements into a new vector, reading from index a; the receiver is only
        // read.
        result->_spliceHelper(0, b - a, 0, self->toAtom(), a);
        return result->toAtom();
    }

    static Atom spliceItems(Object* self, Atom start, Atom deleteCount, ArrayObject* items, MethodEnv* env) {
        AvmCore* core = env->core();
        // The start is settled first because the delete count is limited by what remains after it.
        const uint32_t s = clamp(core->toNumber(start), self->getLength());
        // Clamped to the elements from s on, so s + d cannot pass the end. With a length of 5 and
        // s = 1 four remain: a count of 10 gives 4, and a count of -1 gives 4 - 1 = 3, as clamp
        // counts negative values from the end.
        const uint32_t d = clamp(core->toNumber(deleteCount), self->getLength() - s);
        Object* result = required(env, self->newThisType());
        // The elements to be removed are copied out before the receiver changes; after the second
        // splice they would be gone.
        result->_spliceHelper(0, d, 0, self->toAtom(), s);
        // Tested before the receiver is touched, so a null list of items raises the error and
        // leaves the vector as it was.
        if (!items) env->throwNullOrUndefinedError(kNullObjectAtom);
        // Deletes and inserts in one step. For [1, 2, 3, 4] with s = 1, d = 2 and the single item
        // 9, the receiver becomes [1, 9, 4] and the returned vector holds [2, 3].
        self->_spliceHelper(s, items->getLengthProperty(), d, items->toAtom(), 0);
        return result->toAtom();
    }

    static Object* splice(Object* self, double start, double deleteCount, const Atom* rest,
                          uint32_t restCount, MethodEnv* env) {
        AvmCore* core = env->core();
        // The two numbers are boxed because spliceItems also serves the private splice_ and the
        // prototype function, whose arguments are atoms; it turns them back into numbers before
        // clamping.
        return castToThisType(env,
                              spliceItems(self, core->doubleToAtom(start), core->doubleToAtom(deleteCount),
                                          bodies::restArray(env, rest, restCount), env));
    }

    static Atom sortWith(Object* self, Atom comparison, MethodEnv* env) {
        // The sort native takes its arguments as an Array, so the comparison is wrapped in one of
        // a single entry. An undefined comparison is still passed as that entry, not left out.
        Atom argv[1] = {comparison};
        // The result of the native is handed on to the prototype's sort; the instance method
        // ignores it and returns the vector it was called on.
        return classOf(env)->_sort(self->toAtom(), bodies::restArray(env, argv, 1));
    }

    static bool sameElement(Object* self, uint32_t i, Element value) {
        // The object kind compares as === does, so the string "1" does not match the number 1. The
        // numeric kinds compare the raw values. Under both, NaN does not match itself and so is
        // not found.
        if constexpr (std::is_same_v<Element, Atom>)
            return self->core()->strictEquals(self->getUintProperty(i), value) == kTrueAtom;
        else
            return self->getNativeUintProperty(i) == value;
    }

    static double indexOf(Object* self, Element value, double from) {
        // A negative from counts from the end, and one at or past the length leaves nothing to
        // search and gives -1. In [5, 7, 5] a search for 5 from 1 passes index 1 and answers 2;
        // from -1 it starts at 2 and gives the same answer.
        for (uint32_t i = clamp(from, self->getLength()); i < self->getLength(); ++i)
            if (sameElement(self, i, value)) return double(i);
        return -1;
    }

    static double lastIndexOf(Object* self, Element value, double from) {
        // Signed and wider than the index, so that it can fall to -1 and end the loop; a uint32_t
        // would wrap round and stay at or above 0.
        int64_t i = clamp(from, self->getLength());
        // clamp may return the length itself, one past the last element. For three elements 3
        // becomes 2; for an empty vector 0 becomes -1 and the loop reads nothing.
        if (i == int64_t(self->getLength())) --i;
        for (; i >= 0; --i) {
            // The object kind shares the strict equality of sameElement, while the numeric kinds
            // read through the signed accessor of the vector object.
            if constexpr (std::is_same_v<Element, Atom>) {
                if (sameElement(self, uint32_t(i), value)) return double(i);
            } else if (self->getNativeIntProperty(int32_t(i)) == value) {
                return double(i);
            }
        }
        return -1;
    }

    // The searched value as the declared parameter type T takes it.
    static Element searched(Object* self, Atom value) {
        // A typed object parameter turns undefined into null, so a search for undefined finds null
        // elements. The numeric kinds convert the value to their own element type, and the
        // comparison is then between raw values.
        if constexpr (std::is_same_v<Element, Atom>)
            return isUndefinedAtom(value) ? kNullObjectAtom : value;
        else
            return self->convert(value);
    }

    // ----- the prototype functions

    static Atom protoPush(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
        // The receiver is checked first, here and in the functions below, so a wrong receiver is
        // reported before any argument is converted.
        Object* vector = receiver(env, self);
        // Tested before the loop, so a fixed vector refuses a push with no arguments as well and
        // no element is written before the error.
        if (vector->get_fixed()) env->toplevel()->throwRangeError(ErrorId::CannotChangeFixedVectorLength);
        // Read once as the base of the indexes: with a length of 2, three values go to 2, 3 and 4
        // and the call answers 5.
        const uint32_t length = vector->getLength();
        // Each write lands just past the current end and so extends the vector by one; the values
        // go through the vector's own element store as atoms.
        for (uint32_t i = 0; i < restCount; ++i) vector->setUintProperty(length + i, rest[i]);
        // Settles the length at the starting length plus the number of values, which is also the
        // number returned.
        vector->setLength(length + restCount);
        return uintToAtom(length + restCount);
    }

    static Atom protoJoin(Atom self, Atom separator, MethodEnv* env) {
        Object* vector = receiver(env, self);
        // Null and undefined both mean a comma here, before the shared join could take a null
        // separator as the text "null".
        VMString* sep = isNullish(separator) ? bodies::poolString(env, strings::comma)
                                             : env->core()->convertToString(separator);
        return stringToAtom(join(vector, sep, env));
    }

    // Serves every and some, which differ only in the native that `run` points to. The answer is
    // boxed as an atom, and the callers compare it with kTrueAtom to get their bool back.
    static Atom protoIteration(Atom self, Atom callback, Atom thisObject, MethodEnv* env,
                               bool (Class::*run)(Atom, ScriptObject*, Atom)) {
        Object* vector = receiver(env, self);
        // The callback is untyped in the prototype functions, so it is coerced here; the natives
        // receive a Function or null.
        return (classOf(env)->*run)(vector->toAtom(), coerceToFunction(env, callback),
                                    objectOrNull(thisObject))
                   ? kTrueAtom
                   : kFalseAtom;
    }

    static Atom protoForEach(Atom self, Atom callback, Atom thisObject, MethodEnv* env) {
        Object* vector = receiver(env, self);
        // Kept apart from protoIteration because there is no true or false to hand back: the
        // script gets undefined.
        classOf(env)->_forEach(vector->toAtom(), coerceToFunction(env, callback), objectOrNull(thisObject));
        return kUndefinedAtom;
    }

    static Atom protoFilter(Atom self, Atom callback, Atom thisObject, MethodEnv* env) {
        Object* vector = receiver(env, self);
        // The native's atom is returned as it is, without the cast that the typed instance method
        // needs.
        return vector->_filter(coerceToFunction(env, callback), objectOrNull(thisObject));
    }

    static Atom protoMap(Atom self, Atom callback, Atom thisObject, MethodEnv* env) {
        Object* vector = receiver(env, self);
        // Returns the new vector without asking about the behaviour change that map looks at, so
        // the two can answer differently for the same callback.
        return vector->_map(coerceToFunction(env, callback), objectOrNull(thisObject));
    }

    static Atom protoIndexOf(Atom self, Atom value, Atom from, MethodEnv* env) {
        Object* vector = receiver(env, self);
        // An undefined start converts to NaN, which clamp takes as 0, so the search covers the
        // whole vector. The value is converted to the element type before the search begins.
        return env->core()->doubleToAtom(
            indexOf(vector, searched(vector, value), env->core()->toNumber(from)));
    }

    static Atom protoLastIndexOf(Atom self, Atom value, Atom from, MethodEnv* env) {
        Object* vector = receiver(env, self);
        // Null and undefined have to be caught before toNumber: as NaN or 0 they would clamp to
        // index 0 and only the first element would be searched. Infinity clamps to the length, and
        // lastIndexOf steps back to the last element.
        const double start = isNullish(from) ? INFINITY : env->core()->toNumber(from);
        return env->core()->doubleToAtom(lastIndexOf(vector, searched(vector, value), start));
    }

    static Atom protoSlice(Atom self, Atom start, Atom end, MethodEnv* env) {
        Object* vector = receiver(env, self);
        AvmCore* core = env->core();
        // With neither end given, a vector of four elements gets a = 0 and b = clamp(2147483647,
        // 4) = 4, a full copy. Without its default an undefined end would be NaN, clamp to 0 and
        // give an empty vector.
        return sliceRange(vector, isNullish(start) ? 0 : core->toNumber(start),
                          isNullish(end) ? kLargestSliceEnd : core->toNumber(end), env);
    }

    static Atom protoSplice(Atom self, Atom start, Atom deleteCount, const Atom* rest, uint32_t restCount,
                            MethodEnv* env) {
        Object* vector = receiver(env, self);
        AvmCore* core = env->core();
        // Both values are made numbers before spliceItems starts, so its own toNumber calls meet
        // numbers only. An undefined delete count becomes NaN, clamps to 0 and removes nothing.
        return spliceItems(vector, core->numberAtom(start), core->numberAtom(deleteCount),
                           bodies::restArray(env, rest, restCount), env);
    }
};

}  // namespace

// the class initializer of __AS3__.vec::Vector
Atom AS3_vec_Vector_cinit(VectorClass* /*self*/, MethodEnv* /*env*/) {
    // The plain Vector class gets no prototype functions; each of the four element classes
    // installs its own set in the cinit that the macro defines.
    return kUndefinedAtom;
}

// the constructor of __AS3__.vec::Vector
Atom AS3_vec_Vector_iinit(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    // Does no work and ignores the object, so a plain Vector takes no state from its constructor.
    return kUndefinedAtom;
}

// Binds one vector class's generated names to the shared bodies.
#define VECTOR_CLASS_BODIES(NAME, KIND)                                                                      \
    Atom AS3_vec_##NAME##_cinit(KIND::Class* self, MethodEnv* env) {                                         \
        namespace closure = AS3_vec_##NAME::closure;                                                         \
        bodies::installPrototypeFunctions(env, self,                                                         \
                                          {{strings::push, closure::cinit_push},                             \
                                           {strings::toString, closure::cinit_toString},                     \
                                           {strings::toLocaleString, closure::cinit_toLocaleString},         \
                                           {strings::join, closure::cinit_join},                             \
                                           {strings::concat, closure::cinit_concat},                         \
                                           {strings::every, closure::cinit_every},                           \
                                           {strings::filter, closure::cinit_filter},                         \
                                           {strings::forEach, closure::cinit_forEach},                       \
                                           {strings::indexOf, closure::cinit_indexOf},                       \
                                           {strings::lastIndexOf, closure::cinit_lastIndexOf},               \
                                           {strings::map, closure::cinit_map},                               \
                                           {strings::pop, closure::cinit_pop},                               \
                                           {strings::reverse, closure::cinit_reverse},                       \
                                           {strings::shift, closure::cinit_shift},                           \
                                           {strings::slice, closure::cinit_slice},                           \
                                           {strings::some, closure::cinit_some},                             \
                                           {strings::sort, closure::cinit_sort},                             \
                                           {strings::splice, closure::cinit_splice},                         \
                                           {strings::unshift, closure::cinit_unshift}});                     \
        return kUndefinedAtom;                                                                               \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_push(Atom self, const Atom* rest, uint32_t restCount,                \
                                             MethodEnv* env) {                                               \
        return VectorBodies<KIND>::protoPush(self, rest, restCount, env);                                    \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_toString(Atom self, MethodEnv* env) {                                \
        return stringToAtom(VectorBodies<KIND>::toString(VectorBodies<KIND>::receiver(env, self), env));     \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_toLocaleString(Atom self, MethodEnv* env) {                          \
        return stringToAtom(                                                                                 \
            VectorBodies<KIND>::toLocaleString(VectorBodies<KIND>::receiver(env, self), env));               \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_join(Atom self, Atom p_p0, MethodEnv* env) {                         \
        return VectorBodies<KIND>::protoJoin(self, p_p0, env);                                               \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_concat(Atom self, const Atom* rest, uint32_t restCount,              \
                                               MethodEnv* env) {                                             \
        return VectorBodies<KIND>::concatItems(VectorBodies<KIND>::receiver(env, self),                      \
                                               bodies::restArray(env, rest, restCount), env);                \
    }                                                                                                        \
    bool AS3_vec_##NAME##_closure_cinit_every(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {             \
        return VectorBodies<KIND>::protoIteration(self, p_p0, p_p1, env, &KIND::Class::_every) == kTrueAtom; \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_filter(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {            \
        return VectorBodies<KIND>::protoFilter(self, p_p0, p_p1, env);                                       \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_forEach(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {           \
        return VectorBodies<KIND>::protoForEach(self, p_p0, p_p1, env);                                      \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_indexOf(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {           \
        return VectorBodies<KIND>::protoIndexOf(self, p_p0, p_p1, env);                                      \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_lastIndexOf(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {       \
        return VectorBodies<KIND>::protoLastIndexOf(self, p_p0, p_p1, env);                                  \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_map(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {               \
        return VectorBodies<KIND>::protoMap(self, p_p0, p_p1, env);                                          \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_pop(Atom self, MethodEnv* env) {                                     \
        KIND::Object* vector = VectorBodies<KIND>::receiver(env, self);                                      \
        return vector->box(vector->pop());                                                                   \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_reverse(Atom self, MethodEnv* env) {                                 \
        return VectorBodies<KIND>::reverse(VectorBodies<KIND>::receiver(env, self))->toAtom();               \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_shift(Atom self, MethodEnv* env) {                                   \
        KIND::Object* vector = VectorBodies<KIND>::receiver(env, self);                                      \
        return vector->box(vector->shift());                                                                 \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_slice(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {             \
        return VectorBodies<KIND>::protoSlice(self, p_p0, p_p1, env);                                        \
    }                                                                                                        \
    bool AS3_vec_##NAME##_closure_cinit_some(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {              \
        return VectorBodies<KIND>::protoIteration(self, p_p0, p_p1, env, &KIND::Class::_some) == kTrueAtom;  \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_sort(Atom self, Atom p_p0, MethodEnv* env) {                         \
        return VectorBodies<KIND>::sortWith(VectorBodies<KIND>::receiver(env, self), p_p0, env);             \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_splice(Atom self, Atom p_p0, Atom p_p1, const Atom* rest,            \
                                               uint32_t restCount, MethodEnv* env) {                         \
        return VectorBodies<KIND>::protoSplice(self, p_p0, p_p1, rest, restCount, env);                      \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_closure_cinit_unshift(Atom self, const Atom* rest, uint32_t restCount,             \
                                                MethodEnv* env) {                                            \
        return uintToAtom(VectorBodies<KIND>::receiver(env, self)->unshift(rest, restCount));                \
    }                                                                                                        \
    VMString* AS3_vec_##NAME##_instance_AS3_toString(KIND::Object* self, MethodEnv* env) {                   \
        return VectorBodies<KIND>::toString(self, env);                                                      \
    }                                                                                                        \
    VMString* AS3_vec_##NAME##_instance_AS3_toLocaleString(KIND::Object* self, MethodEnv* env) {             \
        return VectorBodies<KIND>::toLocaleString(self, env);                                                \
    }                                                                                                        \
    VMString* AS3_vec_##NAME##_instance_AS3_join(KIND::Object* self, VMString* p_p0, MethodEnv* env) {       \
        return VectorBodies<KIND>::join(self, p_p0, env);                                                    \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_instance_private_concat_(KIND::Object* self, ScriptObject* p_p0, MethodEnv* env) { \
        return VectorBodies<KIND>::concatItems(self, p_p0 ? p_p0->asArray() : nullptr, env);                 \
    }                                                                                                        \
    bool AS3_vec_##NAME##_instance_AS3_every(KIND::Object* self, ScriptObject* p_p0, Atom p_p1,              \
                                             MethodEnv* env) {                                               \
        return VectorBodies<KIND>::every(self, p_p0, p_p1, env);                                             \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_instance_AS3_forEach(KIND::Object* self, ScriptObject* p_p0, Atom p_p1,            \
                                               MethodEnv* env) {                                             \
        return VectorBodies<KIND>::forEach(self, p_p0, p_p1, env);                                           \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_instance_AS3_map(KIND::Object* self, ScriptObject* p_p0, Atom p_p1,                \
                                           MethodEnv* env) {                                                 \
        return VectorBodies<KIND>::map(self, p_p0, p_p1, env);                                               \
    }                                                                                                        \
    bool AS3_vec_##NAME##_instance_AS3_some(KIND::Object* self, Atom p_p0, Atom p_p1, MethodEnv* env) {      \
        return VectorBodies<KIND>::some(self, p_p0, p_p1, env);                                              \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_instance_private_slice_(KIND::Object* self, double p_p0, double p_p1,              \
                                                  MethodEnv* env) {                                          \
        return VectorBodies<KIND>::sliceRange(self, p_p0, p_p1, env);                                        \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_instance_private_splice_(KIND::Object* self, Atom p_p0, Atom p_p1,                 \
                                                   ScriptObject* p_p2, MethodEnv* env) {                     \
        return VectorBodies<KIND>::spliceItems(self, p_p0, p_p1, p_p2 ? p_p2->asArray() : nullptr, env);     \
    }                                                                                                        \
    uint32_t AS3_vec_##NAME##_instance_private_clamp(KIND::Object* /*self*/, double p_p0, uint32_t p_p1,     \
                                                     MethodEnv* /*env*/) {                                   \
        return clamp(p_p0, p_p1);                                                                            \
    }                                                                                                        \
    KIND::Object* AS3_vec_##NAME##_instance_AS3_concat(KIND::Object* self, const Atom* rest,                 \
                                                       uint32_t restCount, MethodEnv* env) {                 \
        return VectorBodies<KIND>::concat(self, rest, restCount, env);                                       \
    }                                                                                                        \
    KIND::Object* AS3_vec_##NAME##_instance_AS3_filter(KIND::Object* self, ScriptObject* p_p0, Atom p_p1,    \
                                                       MethodEnv* env) {                                     \
        return VectorBodies<KIND>::filter(self, p_p0, p_p1, env);                                            \
    }                                                                                                        \
    KIND::Object* AS3_vec_##NAME##_instance_AS3_reverse(KIND::Object* self, MethodEnv* /*env*/) {            \
        return VectorBodies<KIND>::reverse(self);                                                            \
    }                                                                                                        \
    KIND::Object* AS3_vec_##NAME##_instance_AS3_slice(KIND::Object* self, double p_p0, double p_p1,          \
                                                      MethodEnv* env) {                                      \
        return VectorBodies<KIND>::castToThisType(env,                                                       \
                                                  VectorBodies<KIND>::sliceRange(self, p_p0, p_p1, env));    \
    }                                                                                                        \
    KIND::Object* AS3_vec_##NAME##_instance_AS3_sort(KIND::Object* self, Atom p_p0, MethodEnv* env) {        \
        VectorBodies<KIND>::sortWith(self, p_p0, env);                                                       \
        return self;                                                                                         \
    }                                                                                                        \
    KIND::Object* AS3_vec_##NAME##_instance_AS3_splice(KIND::Object* self, double p_p0, double p_p1,         \
                                                       const Atom* rest, uint32_t restCount,                 \
                                                       MethodEnv* env) {                                     \
        return VectorBodies<KIND>::splice(self, p_p0, p_p1, rest, restCount, env);                           \
    }                                                                                                        \
    double AS3_vec_##NAME##_instance_AS3_indexOf(KIND::Object* self, KIND::Element p_p0, double p_p1,        \
                                                 MethodEnv* /*env*/) {                                       \
        return VectorBodies<KIND>::indexOf(self, p_p0, p_p1);                                                \
    }                                                                                                        \
    double AS3_vec_##NAME##_instance_AS3_lastIndexOf(KIND::Object* self, KIND::Element p_p0, double p_p1,    \
                                                     MethodEnv* /*env*/) {                                   \
        return VectorBodies<KIND>::lastIndexOf(self, p_p0, p_p1);                                            \
    }                                                                                                        \
    KIND::Object* AS3_vec_##NAME##_statics_private_castToThisType(KIND::Class* /*self*/, Atom p_p0,          \
                                                                  MethodEnv* env) {                          \
        return VectorBodies<KIND>::castToThisType(env, p_p0);                                                \
    }                                                                                                        \
    Atom AS3_vec_##NAME##_iinit(KIND::Object* /*self*/, uint32_t /*p_p0*/, bool /*p_p1*/,                    \
                                MethodEnv* /*env*/) {                                                        \
        return kUndefinedAtom;                                                                               \
    }

// The first name is pasted into the generated function names and the second picks the Kind, so the
// two have to describe the same class. A further kind needs a line here, a Kind with Object,
// Class, Element and kClassId, and an entry in the list of conversions that TextLength compares
// with, or its nested vectors would count as empty there. The iinit of each class ignores its
// length and fixed arguments. The private concat_ and splice_ turn an object that is no Array into
// null, which the shared bodies report as a null reference.
VECTOR_CLASS_BODIES(Vector_object, ObjectVectorKind)
VECTOR_CLASS_BODIES(Vector_int, IntVectorKind)
VECTOR_CLASS_BODIES(Vector_uint, UIntVectorKind)
VECTOR_CLASS_BODIES(Vector_double, DoubleVectorKind)

#undef VECTOR_CLASS_BODIES

}  // namespace abcblock::Builtin::code
