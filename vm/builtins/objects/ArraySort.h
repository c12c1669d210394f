#pragma once
// One sort run of Array's sort and sortOn over any object with a length and index
// properties. The run reads every element once into a list of its own, sorts a uint32
// array of positions into that list with a quicksort that needs no recursion, and only
// then writes the result back, so a comparator that throws leaves the object as it was.
//
// Elements that take no part in the sort go behind the sorted ones: undefined elements
// (and, for single-field sortOn, every element that is not an object) first, then the
// missing elements, which the write-back deletes.

#include <cstdint>
#include <memory>
#include <vector>

#include "vm/core/Atom.h"

namespace Quenvar {

class ArrayClass;
class ArrayObject;
class AvmCore;
class ScriptObject;
class String;
class Toplevel;
class AtomListHolder;

// A field of sortOn: its interned name and the CASEINSENSITIVE, DESCENDING and NUMERIC
// bits that apply to it.
struct SortField {
    String* name;
    uint32_t options;
};

class ArraySort {
public:
    // Compares the values at positions p and q of the index array: negative when p's
    // belongs first, positive when after, 0 when equal.
    using Comparator = int32_t (ArraySort::*)(uint32_t p, uint32_t q);

    // Sorts the array in place and answers it, or answers 0 (UNIQUESORT found equal
    // elements), a new index Array (RETURNINDEXEDARRAY), or undefined when o is not an
    // object. TypeError 1034 for a comparator or options argument of the wrong kind.
    static Atom sort(ArrayClass* arrayClass, Atom o, ArrayObject* args);
    static Atom sortOn(ArrayClass* arrayClass, Atom o, Atom names, Atom options);

    // Runs the whole sort; `result` receives what the native answers. `fields` must be
    // in memory the collector scans.
    ArraySort(Atom& result, ArrayClass* arrayClass, ScriptObject* array, uint32_t options, Comparator compare,
              Comparator altCompare, Atom cmpFunction, uint32_t numFields, SortField* fields);
    ~ArraySort();
    ArraySort(const ArraySort&) = delete;
    ArraySort& operator=(const ArraySort&) = delete;

    // ----- comparators
    int32_t stringCompare(uint32_t p, uint32_t q);
    int32_t caseInsensitiveCompare(uint32_t p, uint32_t q);
    int32_t numericCompare(uint32_t p, uint32_t q);
    // Two integers compare by the sign of their tagged difference wrapped to 32 bits.
    int32_t numericCompareLegacy(uint32_t p, uint32_t q);
    int32_t descendingCompare(uint32_t p, uint32_t q);
    // The user function's result by its sign.
    int32_t scriptCompare(uint32_t p, uint32_t q);
    // The user function's result truncated to an integer.
    int32_t scriptCompareLegacy(uint32_t p, uint32_t q);
    int32_t fieldCompare(uint32_t p, uint32_t q);

    // Lengths from here up are left unsorted.
    static constexpr uint32_t kLargestSortedLength = (uint32_t(1) << 28) - 1;

private:
    // The comparator chosen by an option word without a user function.
    static Comparator comparatorFor(AvmCore* core, uint32_t options, Comparator& altCompare);
    static bool isNumeric(Comparator compare);
    void run(Atom& result);
    // The quicksort with `compare` (p, q) in place of the run's comparator: the sorts of
    // numbers and strings compare keys read once instead of the boxed values.
    template <class Compare, class Swap>
    static void qsortWith(uint32_t lo, uint32_t hi, Compare compare, Swap swap);
    // The quicksort over (key, original index) entries made from the positions below
    // `count`, which then take the entries' order.
    template <class Key, class Compare>
    void sortEntries(uint32_t count, const std::vector<Key>& keys, Compare compare);
    void qsort(uint32_t lo, uint32_t hi);
    // Sorts positions 0 .. count - 1 through keys when the comparator allows it.
    bool trySortByKeys(uint32_t count);
    // Sorts a dense Array of plain numbers by value with any sorting algorithm, when no
    // observable result depends on the quicksort's own order; false leaves it untouched.
    bool trySortPlainNumbers(Atom& result, uint32_t length);
    void swap(uint32_t p, uint32_t q) { std::swap(m_index[p], m_index[q]); }
    Atom valueAt(uint32_t position) const;
    int32_t compareStrings(Atom a, Atom b, bool caseless);
    // Whether `object` declares or holds the field.
    bool hasField(ScriptObject* object, const SortField& field);

    ScriptObject* const m_array;
    ArrayClass* const m_arrayClass;
    AvmCore* const m_core;
    Toplevel* const m_toplevel;
    uint32_t m_options;
    Comparator m_compare;
    Comparator m_altCompare;
    Atom m_cmpFunction;
    // Positions hold no collected pointers; the lists do.
    std::vector<uint32_t> m_index;
    // Members, so that they are deleted when the run ends by an exception too.
    std::unique_ptr<AtomListHolder> m_values;
    uint32_t m_numFields;
    SortField* m_fields;
    std::unique_ptr<AtomListHolder> m_elements;
};

}  // namespace Quenvar
