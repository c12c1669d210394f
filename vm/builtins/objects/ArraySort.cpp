#include "vm/builtins/objects/ArraySort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/vmpi/VMList.h"
#include "vm/abc/Traits.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// A collected owner of one atom list, so that the run's copies of the elements are
// reached by the collector and hold references while script code runs.
class AtomListHolder : public Zunder::GCTraceableObject {
public:
    AtomListHolder(Zunder::GC* gc, uint32_t length) : list(gc, length) { list.setLength(length); }
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        list.gcTrace(gc);
        return false;
    }
    Atom get(uint32_t index) const { return list.get(index); }
    void set(uint32_t index, Atom value) { list.set(index, value); }

    Zunder::AtomList list;
};

namespace {

// Exact numeric comparison of two integers.
constexpr uint32_t kExactNumericCompareBit = uint32_t(1) << 6;
// A user comparator's result counts by its sign.
constexpr uint32_t kComparatorSignBit = uint32_t(1) << 8;
// Field arrays of sortOn of this many entries or more are too large an object.
constexpr uint64_t kFieldCountLimit = uint64_t(1) << 28;

uint32_t compatibilityBits(AvmCore* core) {
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    return flags ? flags->bits() : 0;
}

ScriptObject* objectOrNull(Atom value) {
    return isObjectAtom(value) ? atomObject(value) : nullptr;
}

[[noreturn]] void throwCoercion(Toplevel* toplevel, Atom value, int builtinType) {
    AvmCore* core = toplevel->core();
    toplevel->throwTypeError(ErrorId::TypeCoercionFailed, core->atomToErrorString(value),
                             core->traitsToErrorString(core->builtinTraits[builtinType - 1]));
}

int32_t signOf(double value) {
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

// The double as an int32 comparator result, saturating instead of wrapping.
int32_t clampToInt32(double value) {
    if (std::isnan(value)) return 0;
    return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

Multiname publicName(AvmCore* core, String* name) {
    return Multiname(core->publicNamespace, name);
}

}  // namespace

// ----- argument parsing

ArraySort::Comparator ArraySort::comparatorFor(AvmCore* core, uint32_t options, Comparator& altCompare) {
    Comparator chosen = &ArraySort::stringCompare;
    if (options & ArrayClass::kNumeric)
        chosen = (compatibilityBits(core) & kExactNumericCompareBit) ? &ArraySort::numericCompare
                                                                     : &ArraySort::numericCompareLegacy;
    else if (options & ArrayClass::kCaseInsensitive)
        chosen = &ArraySort::caseInsensitiveCompare;
    altCompare = nullptr;
    if (!(options & ArrayClass::kDescending)) return chosen;
    altCompare = chosen;
    return &ArraySort::descendingCompare;
}

bool ArraySort::isNumeric(Comparator compare) {
    return compare == &ArraySort::numericCompare || compare == &ArraySort::numericCompareLegacy;
}

Atom ArraySort::sort(ArrayClass* arrayClass, Atom o, ArrayObject* args) {
    ScriptObject* array = objectOrNull(o);
    if (!array) return kUndefinedAtom;
    Toplevel* toplevel = arrayClass->toplevel();
    AvmCore* core = toplevel->core();
    const uint32_t argc = args ? args->getLength() : 0;
    uint32_t options = 0;
    Comparator compare = &ArraySort::stringCompare;
    Comparator altCompare = nullptr;
    Atom cmpFunction = kUndefinedAtom;
    if (argc > 0) {
        const Atom first = args->getUintProperty(0);
        if (ScriptObject* function = objectOrNull(first)) {
            if (!isFunctionObject(function)) throwCoercion(toplevel, first, kBuiltinTypeFunction);
            cmpFunction = first;
            compare = (compatibilityBits(core) & kComparatorSignBit) ? &ArraySort::scriptCompare
                                                                     : &ArraySort::scriptCompareLegacy;
            if (argc > 1) {
                const Atom second = args->getUintProperty(1);
                if (!isNumberAtom(second)) throwCoercion(toplevel, second, kBuiltinTypeNumber);
                options = uint32_t(core->toInt32(second));
            }
            if (options & ArrayClass::kDescending) {
                altCompare = compare;
                compare = &ArraySort::descendingCompare;
            }
        } else {
            if (!isNumberAtom(first)) throwCoercion(toplevel, first, kBuiltinTypeFunction);
            options = uint32_t(core->toInt32(first));
            compare = comparatorFor(core, options, altCompare);
        }
    }
    Atom result = kUndefinedAtom;
    ArraySort run(result, arrayClass, array, options, compare, altCompare, cmpFunction, 0, nullptr);
    return result;
}

Atom ArraySort::sortOn(ArrayClass* arrayClass, Atom o, Atom names, Atom options) {
    ScriptObject* array = objectOrNull(o);
    if (!array) return kUndefinedAtom;
    AvmCore* core = arrayClass->core();
    Zunder::GC* gc = Zunder::GC::gcOf(array);
    Zunder::GC::ScratchMarker marker;
    SortField* fields = nullptr;
    uint32_t numFields = 0;
    uint32_t runOptions = 0;
    auto takeFields = [&](uint64_t count) {
        if (count >= kFieldCountLimit) Zunder::GCHeap::signalObjectTooLarge();
        numFields = uint32_t(count);
        if (!numFields) return;
        // Scratch memory is scanned, so the field names stay alive during the run.
        const size_t bytes = sizeof(SortField) * numFields;
        fields = static_cast<SortField*>(gc->pushScratch(bytes, marker));
        std::memset(static_cast<void*>(fields), 0, bytes);
    };
    if (isStringAtom(names)) {
        takeFields(1);
        runOptions = uint32_t(core->toInt32(options));
        fields[0] = {core->internString(atomString(names)), runOptions};
    } else if (ArrayObject* nameArray = objectOrNull(names) ? atomObject(names)->asArray() : nullptr) {
        takeFields(nameArray->getLength());
        for (uint32_t i = 0; i < numFields; ++i)
            fields[i] = {core->internAtom(nameArray->getUintProperty(i)), 0};
        ArrayObject* optionArray = objectOrNull(options) ? atomObject(options)->asArray() : nullptr;
        if (optionArray) {
            if (optionArray->getLength() == numFields && numFields) {
                runOptions = uint32_t(core->toInt32(optionArray->getUintProperty(0)));
                for (uint32_t i = 0; i < numFields; ++i)
                    fields[i].options = uint32_t(core->toInt32(optionArray->getUintProperty(i)));
            }
        } else {
            runOptions = uint32_t(core->toInt32(options));
            for (uint32_t i = 0; i < numFields; ++i) fields[i].options = runOptions;
        }
    }
    Atom result = kUndefinedAtom;
    ArraySort run(result, arrayClass, array, runOptions, &ArraySort::fieldCompare, nullptr, kUndefinedAtom,
                  numFields, fields);
    return result;
}

// ----- the run

ArraySort::ArraySort(Atom& result, ArrayClass* arrayClass, ScriptObject* array, uint32_t options,
                     Comparator compare, Comparator altCompare, Atom cmpFunction, uint32_t numFields,
                     SortField* fields)
    : m_array(array),
      m_arrayClass(arrayClass),
      m_core(array->core()),
      m_toplevel(array->toplevel()),
      m_options(options),
      m_compare(compare),
      m_altCompare(altCompare),
      m_cmpFunction(cmpFunction),
      m_numFields(numFields),
      m_fields(fields) {
    run(result);
}

ArraySort::~ArraySort() = default;

Atom ArraySort::valueAt(uint32_t position) const {
    return m_values->get(m_index[position]);
}

void ArraySort::run(Atom& result) {
    const uint32_t length = m_array->getLengthProperty();
    result = m_array->toAtom();
    if (length == 0 || length > kLargestSortedLength) return;
    if (trySortPlainNumbers(result, length)) return;
    Zunder::GC* gc = Zunder::GC::gcOf(m_array);
    m_index.resize(length);
    m_values.reset(new (gc) AtomListHolder(gc, length));
    uint32_t sortedEnd = length;    // positions below hold the elements to sort
    uint32_t missingFrom = length;  // positions from here on hold the missing elements
    auto moveToTail = [&](uint32_t i) {
        --sortedEnd;
        m_index[i] = m_index[sortedEnd];
        if (m_array->hasUintProperty(i)) {
            m_index[sortedEnd] = i;
        } else {
            --missingFrom;
            m_index[sortedEnd] = m_index[missingFrom];
            m_index[missingFrom] = i;
        }
    };

    if (m_compare == &ArraySort::fieldCompare && m_numFields == 1) {
        m_elements.reset(new (gc) AtomListHolder(gc, length));
        const Multiname name = publicName(m_core, m_fields[0].name);
        for (uint32_t i = length; i > 0; --i) {
            const uint32_t at = i - 1;
            m_index[at] = at;
            const Atom element = m_array->getUintProperty(at);
            m_elements->set(at, element);
            if (ScriptObject* object = objectOrNull(element)) {
                m_values->set(at, m_toplevel->getproperty(element, &name, object->vtable()));
            } else {
                m_values->set(at, kUndefinedAtom);
                moveToTail(at);
            }
        }
        m_compare = comparatorFor(m_core, m_fields[0].options, m_altCompare);
    } else {
        const bool numeric = isNumeric(m_compare) || isNumeric(m_altCompare);
        for (uint32_t i = length; i > 0; --i) {
            const uint32_t at = i - 1;
            m_index[at] = at;
            Atom value = m_array->getUintProperty(at);
            if (numeric) {
                if (!isNumberAtom(value)) {
                    const double number = m_core->toNumber(value);
                    if (std::isnan(number)) throwCoercion(m_toplevel, value, kBuiltinTypeNumber);
                    value = m_core->doubleToAtom(number);
                }
                m_values->set(at, value);
            } else {
                m_values->set(at, value);
                if (value == kUndefinedAtom) moveToTail(at);
            }
        }
    }

    if (sortedEnd > 1 && !trySortByKeys(sortedEnd)) qsort(0, sortedEnd - 1);

    if (m_options & ArrayClass::kUniqueSort) {
        for (uint32_t i = 0; i + 1 < length; ++i) {
            if ((this->*m_compare)(i, i + 1) == 0) {
                result = kIntegerZeroAtom;
                return;
            }
        }
    }
    if (m_options & ArrayClass::kReturnIndexedArray) {
        ArrayObject* indexes = m_arrayClass->newArray(std::min(length, uint32_t(1) << 16));
        for (uint32_t i = 0; i < length; ++i) indexes->setUintProperty(i, uintToAtom(m_index[i]));
        result = indexes->toAtom();
        return;
    }
    AtomListHolder* source = m_elements ? m_elements.get() : m_values.get();
    for (uint32_t i = 0; i < missingFrom; ++i) m_array->setUintProperty(i, source->get(m_index[i]));
    for (uint32_t i = missingFrom; i < length; ++i) m_array->delUintProperty(i);
}

void ArraySort::qsort(uint32_t lo, uint32_t hi) {
    qsortWith(
        lo, hi, [this](uint32_t p, uint32_t q) { return (this->*m_compare)(p, q); },
        [this](uint32_t p, uint32_t q) { swap(p, q); });
}

template <class Key, class Compare>
void ArraySort::sortEntries(uint32_t count, const std::vector<Key>& keys, Compare compare) {
    // The entries sit side by side, so comparisons read neighbouring memory; the swaps
    // are those the index array would see.
    struct Entry {
        Key key;
        uint32_t index;
    };
    std::vector<Entry> entries(count);
    for (uint32_t i = 0; i < count; ++i) entries[i] = {keys[m_index[i]], m_index[i]};
    qsortWith(
        0, count - 1, [&](uint32_t p, uint32_t q) { return compare(entries[p].key, entries[q].key); },
        [&](uint32_t p, uint32_t q) { std::swap(entries[p], entries[q]); });
    for (uint32_t i = 0; i < count; ++i) m_index[i] = entries[i].index;
}

namespace {

// numericCompare on two numbers: NaN after everything, two equal infinities 1.
int32_t compareNumbers(double x, double y) {
    const double difference = x - y;
    if (difference == difference) return difference > 0 ? 1 : difference < 0 ? -1 : 0;
    if (x != x && y != y) return 0;
    return y != y ? -1 : 1;
}

// Integers beyond this may not survive the conversion to a double.
constexpr int64_t kLargestExactInteger = int64_t(1) << 53;

// A string key with its first four units, 16 bits each with the first on top and 0 for
// places past its end. Two strings whose prefixes differ order as the prefixes do: at the
// first place they differ either both have a unit, or the one past its end has 0 against
// a unit that is not 0 and, all before being equal, is the shorter string. So most
// comparisons of a sort read no string.
struct StringKey {
    uint64_t prefix;
    String* string;
};

uint64_t unitPrefix(const String* string) {
    uint64_t prefix = 0;
    const int32_t units = std::min(string->length(), 4);
    for (int32_t i = 0; i < units; ++i) prefix |= uint64_t(string->charAt(i)) << (48 - 16 * i);
    return prefix;
}

// stringCompare's sign for two keys: positive when x orders after y.
int32_t compareStringKeys(StringKey x, StringKey y) {
    if (x.prefix != y.prefix) return x.prefix > y.prefix ? 1 : -1;
    // compare answers the other string's unit minus this one's.
    return y.string->compare(x.string, 0, 0);
}

}  // namespace

// The keys are copies of values the run's own list holds, which keeps every string key
// alive and counted however the comparisons go.
bool ArraySort::trySortByKeys(uint32_t count) {
    const bool descending = m_compare == &ArraySort::descendingCompare;
    const Comparator chosen = descending ? m_altCompare : m_compare;
    const uint32_t length = uint32_t(m_index.size());
    if (chosen == &ArraySort::numericCompare) {
        std::vector<double> keys(length);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = m_index[i];
            const Atom value = m_values->get(at);
            // Anything but a number would convert on every comparison, running its
            // valueOf each time: such a run keeps the comparator.
            if (isIntegerAtom(value)) {
                const int64_t integer = atomInteger(value);
                if (integer > kLargestExactInteger || integer < -kLargestExactInteger) return false;
                keys[at] = double(integer);
            } else if (isDoubleAtom(value)) {
                keys[at] = m_core->toNumber(value);
            } else {
                return false;
            }
        }
        if (descending)
            sortEntries(count, keys, [](double x, double y) { return compareNumbers(y, x); });
        else
            sortEntries(count, keys, [](double x, double y) { return compareNumbers(x, y); });
        return true;
    }
    if (chosen == &ArraySort::stringCompare) {
        // Only strings convert to themselves without running anything.
        std::vector<StringKey> keys(length);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = m_index[i];
            const Atom value = m_values->get(at);
            if (!isStringAtom(value) || !atomString(value)) return false;
            keys[at] = {unitPrefix(atomString(value)), atomString(value)};
        }
        if (descending)
            sortEntries(count, keys, [](StringKey x, StringKey y) { return compareStringKeys(y, x); });
        else
            sortEntries(count, keys, [](StringKey x, StringKey y) { return compareStringKeys(x, y); });
        return true;
    }
    return false;
}

// The quicksort's order matters only among elements that compare equal. Equal numbers
// whose atoms cannot be told apart (one integer atom, or two doubles of the same bits)
// give the same array in either order, so when every tie is of that kind any sort that
// orders by value gives the quicksort's result. NaN and the infinities (whose comparisons
// are not those of their values), 0 beside -0, an integer beside an equal double and
// RETURNINDEXEDARRAY (which shows the original positions) are left to
// the quicksort. The atoms are held in memory the collector does not see, which is sound
// because nothing from the first read to the last write allocates from the collector or
// runs script code, so no mark step, sweep or reap can run in between (the write-back
// replaces dense entries in place); double atoms carry no counts, and each store goes
// through the array's barrier.
bool ArraySort::trySortPlainNumbers(Atom& result, uint32_t length) {
    if (m_options & ArrayClass::kReturnIndexedArray) return false;
    const bool descending = m_compare == &ArraySort::descendingCompare;
    if ((descending ? m_altCompare : m_compare) != &ArraySort::numericCompare) return false;
    // Arrays of other C++ classes read and write their elements by other rules.
    ArrayObject* array = m_array->asArray();
    if (!array || typeid(*array) != typeid(ArrayObject)) return false;
    if (!array->isDense() || array->denseStart() != 0 || array->getLength() != length ||
        array->getDenseLength() != length || array->denseUsed() != length)
        return false;

    struct Entry {
        double key;
        Atom atom;
    };
    std::unique_ptr<Entry[]> entries(new Entry[length]);
    for (uint32_t i = 0; i < length; ++i) {
        const Atom atom = array->getUintProperty(i);
        double key;
        if (isIntegerAtom(atom)) {
            const int64_t integer = atomInteger(atom);
            if (integer > kLargestExactInteger || integer < -kLargestExactInteger) return false;
            key = double(integer);
        } else if (isDoubleAtom(atom)) {
            key = atomDouble(atom);
            // Two equal infinities compare as unequal, NaN as equal to any NaN.
            if (!std::isfinite(key)) return false;
        } else {
            return false;
        }
        entries[i] = {key, atom};
    }
    Entry* const first = entries.get();
    if (descending)
        std::sort(first, first + length, [](const Entry& a, const Entry& b) { return a.key > b.key; });
    else
        std::sort(first, first + length, [](const Entry& a, const Entry& b) { return a.key < b.key; });

    const auto interchangeable = [](const Entry& a, const Entry& b) {
        return a.atom == b.atom ||
               (isDoubleAtom(a.atom) && isDoubleAtom(b.atom) && std::signbit(a.key) == std::signbit(b.key));
    };
    for (uint32_t i = 1; i < length; ++i) {
        if (first[i - 1].key != first[i].key) continue;
        if (m_options & ArrayClass::kUniqueSort) {
            result = kIntegerZeroAtom;
            return true;
        }
        if (!interchangeable(first[i - 1], first[i])) return false;
    }
    for (uint32_t i = 0; i < length; ++i) array->setUintProperty(i, first[i].atom);
    return true;
}

template <class Compare, class Swap>
void ArraySort::qsortWith(uint32_t lo, uint32_t hi, Compare compare, Swap swap) {
    const auto greater = [&](uint32_t p, uint32_t q) { return compare(p, q) >= 1; };
    if (lo >= hi) return;
    struct Range {
        uint32_t lo, hi;
    };
    // Each pushed part is the larger one, so the stack holds at most log2(length) ranges.
    Range pending[64];
    int depth = 0;
    for (;;) {
        const uint32_t size = hi - lo + 1;
        bool haveNext = false;
        if (size <= 3) {
            if (size == 2) {
                if (greater(lo, hi)) swap(lo, hi);
            } else if (size == 3) {
                if (greater(lo, lo + 1)) swap(lo, lo + 1);
                if (greater(lo + 1, lo + 2)) {
                    swap(lo + 1, lo + 2);
                    if (greater(lo, lo + 1)) swap(lo, lo + 1);
                }
            }
        } else {
            swap(lo + size / 2, lo);
            uint32_t i = lo;
            uint32_t j = hi + 1;
            for (;;) {
                do {
                    ++i;
                } while (i <= hi && compare(i, lo) <= 0);
                do {
                    --j;
                } while (j > lo && compare(j, lo) >= 0);
                if (j < i) break;
                swap(i, j);
            }
            swap(lo, j);
            const uint32_t leftSize = j - lo - 1;
            const uint32_t rightSize = hi - i;
            const bool hasLeft = lo + 1 < j;
            const bool hasRight = i < hi;
            const Range left{lo, j - 1};
            const Range right{i, hi};
            if (leftSize < rightSize) {
                if (hasRight) pending[depth++] = right;
                if (hasLeft) {
                    lo = left.lo;
                    hi = left.hi;
                    haveNext = true;
                }
            } else {
                if (hasLeft) pending[depth++] = left;
                if (hasRight) {
                    lo = right.lo;
                    hi = right.hi;
                    haveNext = true;
                }
            }
        }
        if (haveNext) continue;
        if (depth == 0) return;
        --depth;
        lo = pending[depth].lo;
        hi = pending[depth].hi;
    }
}

// ----- comparators

int32_t ArraySort::compareStrings(Atom a, Atom b, bool caseless) {
    String* left = m_core->convertToString(a);
    String* right = m_core->convertToString(b);
    if (caseless) {
        left = left->toLowerCase();
        right = right->toLowerCase();
    }
    // compare answers the other string's unit minus this one's.
    return right->compare(left, 0, 0);
}

int32_t ArraySort::stringCompare(uint32_t p, uint32_t q) {
    return compareStrings(valueAt(p), valueAt(q), false);
}

int32_t ArraySort::caseInsensitiveCompare(uint32_t p, uint32_t q) {
    return compareStrings(valueAt(p), valueAt(q), true);
}

int32_t ArraySort::numericCompare(uint32_t p, uint32_t q) {
    const Atom a = valueAt(p);
    const Atom b = valueAt(q);
    if (isIntegerAtom(a) && isIntegerAtom(b)) {
        const int64_t x = atomInteger(a);
        const int64_t y = atomInteger(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = m_core->toNumber(a);
    const double y = m_core->toNumber(b);
    const double difference = x - y;
    if (!std::isnan(difference)) return signOf(difference);
    if (std::isnan(x) && std::isnan(y)) return 0;
    return std::isnan(y) ? -1 : 1;
}

int32_t ArraySort::numericCompareLegacy(uint32_t p, uint32_t q) {
    const Atom a = valueAt(p);
    const Atom b = valueAt(q);
    if (isIntegerAtom(a) && isIntegerAtom(b)) return int32_t(uint32_t(a - b));
    return numericCompare(p, q);
}

int32_t ArraySort::descendingCompare(uint32_t p, uint32_t q) {
    return (this->*m_altCompare)(q, p);
}

int32_t ArraySort::scriptCompare(uint32_t p, uint32_t q) {
    Atom argv[3] = {m_array->toAtom(), valueAt(p), valueAt(q)};
    const Atom answer = atomObject(m_cmpFunction)->call(2, argv);
    return signOf(m_core->toNumber(answer));
}

int32_t ArraySort::scriptCompareLegacy(uint32_t p, uint32_t q) {
    Atom argv[3] = {m_array->toAtom(), valueAt(p), valueAt(q)};
    const Atom answer = atomObject(m_cmpFunction)->call(2, argv);
    if (isIntegerAtom(answer)) return clampToInt32(double(atomInteger(answer)));
    return clampToInt32(MathUtils::toInteger(m_core->toNumber(answer)));
}

bool ArraySort::hasField(ScriptObject* object, const SortField& field) {
    const Multiname name = publicName(m_core, field.name);
    if (m_toplevel->getBindingInTraits(object->traits(), &name) != kNoBinding) return true;
    return object->hasAtomProperty(stringToAtom(field.name));
}

int32_t ArraySort::fieldCompare(uint32_t p, uint32_t q) {
    const Atom a = valueAt(p);
    const Atom b = valueAt(q);
    ScriptObject* left = objectOrNull(a);
    ScriptObject* right = objectOrNull(b);
    if (!left || !right) {
        int32_t order = (!left && !right) ? 0 : !right ? -1 : 1;
        return (m_options & ArrayClass::kDescending) ? -order : order;
    }
    for (uint32_t f = 0; f < m_numFields; ++f) {
        const SortField& field = m_fields[f];
        const bool descending = field.options & ArrayClass::kDescending;
        auto directed = [descending](int32_t order) { return descending ? -order : order; };
        const Multiname name = publicName(m_core, field.name);
        const Atom va = m_toplevel->getproperty(a, &name, left->vtable());
        const Atom vb = m_toplevel->getproperty(b, &name, right->vtable());
        if (va == kUndefinedAtom || vb == kUndefinedAtom) {
            if (va != vb) return directed(vb == kUndefinedAtom ? -1 : 1);
            const bool leftHas = hasField(left, field);
            const bool rightHas = hasField(right, field);
            if (leftHas != rightHas) return directed(leftHas ? -1 : 1);
            continue;
        }
        if (field.options & ArrayClass::kNumeric) {
            const double x = m_core->toNumber(va);
            const double y = m_core->toNumber(vb);
            const double difference = x - y;
            if (difference < 0) return directed(-1);
            if (difference > 0) return directed(1);
            if (std::isnan(difference)) {
                if (std::isnan(y)) {
                    if (!std::isnan(x)) return directed(-1);
                } else {
                    return directed(1);
                }
            }
            continue;
        }
        const int32_t order = compareStrings(va, vb, field.options & ArrayClass::kCaseInsensitive);
        if (order) return directed(order);
    }
    return 0;
}

}  // namespace Quenvar
