#pragma once
// The class object of Array, the makers of Array instances used across the engine, and
// the class's static natives. The statics take the receiver as an explicit first
// argument and work on any object with a length and index properties, through the
// object's virtual index operations; an Array in the dense form first gets a chance to
// do the work on whole lists.

#include <cstdint>

#include "BuiltinSlotStorage.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ArrayObject;
class ScriptObject;
class SemiSealedArrayObject;
class Toplevel;
class VTable;

class ArrayClass : public ClassClosure {
public:
    // The builtin class id under which the toplevel holds the class object.
    static constexpr int kClassId = 9;

    // Option bits of sort and sortOn.
    static constexpr uint32_t kCaseInsensitive = 1;
    static constexpr uint32_t kDescending = 2;
    static constexpr uint32_t kUniqueSort = 4;
    static constexpr uint32_t kReturnIndexedArray = 8;
    static constexpr uint32_t kNumeric = 16;

    // Makes Array.prototype: an empty Array delegating to Object.prototype.
    explicit ArrayClass(VTable* classVTable);

    // Calling the class constructs, as `new Array` does.
    Atom call(int argc, Atom* argv) override;

    // The Array class object of `toplevel`, or null while it does not exist.
    static ArrayClass* of(Toplevel* toplevel);

    // ----- makers
    // An empty dense array with room for `capacity` elements.
    ArrayObject* newArray(uint32_t capacity = 0);
    // A dense array holding the `count` values at indexes 0 .. count - 1.
    ArrayObject* newArrayFromValues(const Atom* values, uint32_t count);
    // The same for a given instance VTable and prototype.
    static ArrayObject* newArray(VTable* instanceVTable, ScriptObject* prototype, uint32_t capacity = 0);
    static ArrayObject* newArrayFromValues(VTable* instanceVTable, ScriptObject* prototype,
                                           const Atom* values, uint32_t count);
    // The instance of a type that is not dynamic and whose code runs without
    // compatibility bit 16.
    static SemiSealedArrayObject* newSemiSealedArray(VTable* instanceVTable, ScriptObject* prototype);

    // ----- instance-creation procedures (the argument is the class object)
    // An empty Array; the constructor seals it when the type is not dynamic.
    static ScriptObject* createInstance(ScriptObject* classObject);
    static ScriptObject* createSemiSealedInstance(ScriptObject* classObject);

    // Appends the elements of `source` (any object with a length) to `result`.
    static void concatInto(ArrayObject* result, ScriptObject* source);

    // ----- static natives (o is the receiver)
    Atom _pop(Atom o);
    Atom _reverse(Atom o);
    ArrayObject* _concat(Atom o, ArrayObject* args);
    Atom _shift(Atom o);
    // Null when o is not an object.
    ArrayObject* _slice(Atom o, double A, double B);
    uint32_t _unshift(Atom o, ArrayObject* args);
    ArrayObject* _splice(Atom o, ArrayObject* args);
    Atom _sort(Atom o, ArrayObject* args);
    Atom _sortOn(Atom o, Atom names, Atom options);
    int32_t _indexOf(Atom o, Atom searchElement, int32_t fromIndex);
    int32_t _lastIndexOf(Atom o, Atom searchElement, int32_t fromIndex);
    bool _every(Atom o, ScriptObject* callback, Atom thisObject);
    ArrayObject* _filter(Atom o, ScriptObject* callback, Atom thisObject);
    void _forEach(Atom o, ScriptObject* callback, Atom thisObject);
    ArrayObject* _map(Atom o, ScriptObject* callback, Atom thisObject);
    bool _some(Atom o, ScriptObject* callback, Atom thisObject);

private:
    enum class Iteration { kEvery, kFilter, kForEach, kMap, kSome };
    // The five iteration natives: `result` collects for filter and map; the answer is
    // every's or some's.
    bool iterate(Iteration kind, Atom o, ScriptObject* callback, Atom thisObject, ArrayObject* result);

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Array::statics::Slots m_slots;
};

}  // namespace Quenvar
