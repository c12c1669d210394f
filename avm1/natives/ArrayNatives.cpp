// The Array natives (class id 252): the constructor and the methods that work on the
// elements of any object given as `this`. Sorting never moves members while it
// compares: it sorts a permutation of indexes over a snapshot of the values and writes
// the result back at the end.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/GC.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString16.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ActionScriptStack.h"

namespace avm1 {

namespace {
// The number a call carries in nativeData, on which arrayNativeHandler switches. A new method that
// writes to its object also belongs in changesElements, or shared-object data would not be marked
// when it runs.
enum ArrayMethod : uint64_t {
    kArrayConstructor = 0,
    kArrayPush = 1,
    kArrayPop = 2,
    kArrayConcat = 3,
    kArrayShift = 4,
    kArrayUnshift = 5,
    kArraySlice = 6,
    kArrayJoin = 7,
    kArraySplice = 8,
    kArrayToString = 9,
    kArraySort = 10,
    kArrayReverse = 11,
    kArraySortOn = 12,
};

// Option bits that scripts add together: 18 is 16 + 2, numeric and descending. An option number
// given for the whole sort has its descending bit taken out and applied as one reversal at the
// end; in a list of options per field the bit stays and negates that field's comparison.
constexpr uint32_t kSortCaseInsensitive = 1;
constexpr uint32_t kSortDescending = 2;
constexpr uint32_t kSortUnique = 4;
constexpr uint32_t kSortReturnIndexes = 8;
constexpr uint32_t kSortNumeric = 16;
// The calling timeline's state flag raised while a sort runs.
constexpr uint16_t kTimelineSorting = 0x1000;
// The most values and field names a sort snapshots; past these the sort does nothing.
constexpr int64_t kMaxSortValues = int64_t(1) << 29;
constexpr int64_t kMaxSortFields = int64_t(1) << 28;

// Tests the kind without converting, so the text "5" is not a number here: as the single
// constructor argument it becomes an element, while 5 becomes a length.
bool isNumberValue(ScriptAtom value) {
    const int kind = value.unboxed().kind();
    return kind == kIntegerKind || kind == kNumberKind;
}

// The value starts as undefined, which is what the caller gets for an index where getElementAt
// stores nothing.
ScriptAtom elementOf(ScriptObject* object, int32_t index) {
    ScriptAtom value = ScriptAtom::undefined();
    object->getElementAt(index, value);
    return value;
}

// min/max clamping of slice and splice indexes against the length.
int32_t clampIndex(int32_t index, int32_t length) {
    // A negative index counts from the end. For length 5, index -2 gives 3, index -9 gives -4 and
    // is raised to 0, and index 8 is lowered to 5.
    if (index < 0) return std::max(int32_t(int64_t(length) + index), int32_t(0));
    return std::min(index, length);
}

// A snapshot of values (or of field names) for one sort, in the collector.
class SortValueArray : public Zunder::GCTraceableObject {
public:
    // Header and slots share one block, with the slots directly behind the header. The slots are
    // constructed by hand here, so the destructor has to destroy them by hand, and the finalize
    // flag is what gets that destructor run by the collector.
    static SortValueArray* create(Zunder::GC* gc, uint32_t count) {
        void* memory = gc->alloc(
            sizeof(SortValueArray) + size_t(count) * sizeof(RCScriptAtom),
            Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
        auto* array = ::new (memory) SortValueArray(count);
        for (uint32_t i = 0; i < count; ++i) ::new (&array->slots()[i]) RCScriptAtom;
        return array;
    }
    ~SortValueArray() override {
        for (uint32_t i = 0; i < m_count; ++i) slots()[i].~RCScriptAtom();
    }
    RCScriptAtom* slots() { return reinterpret_cast<RCScriptAtom*>(this + 1); }
    ScriptAtom at(uint32_t i) { return slots()[i].get(); }
    // Slots are written through the barrier because the collector may already have traced this
    // array; a plain store could hide the new value from it.
    void store(uint32_t i, ScriptAtom value) {
        RCScriptAtom::storeWithBarrier(Zunder::GC::gcOf(this), this, &slots()[i], value);
    }
    void clear() {
        for (uint32_t i = 0; i < m_count; ++i) store(i, ScriptAtom::undefined());
    }
    // Traces 250 slots per call and answers true while some remain, so a long array is handled in
    // steps. For 600 slots, cursor 0 covers 0 to 249, cursor 1 covers 250 to 499, and cursor 2
    // covers 500 to 599 and answers false.
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        constexpr uint64_t kChunk = 250;
        const uint64_t first = uint64_t(cursor) * kChunk;
        if (first >= m_count) return false;
        const uint64_t end = std::min<uint64_t>(first + kChunk, m_count);
        for (uint64_t i = first; i < end; ++i) slots()[i].trace(gc);
        return end < m_count;
    }

private:
    explicit SortValueArray(uint32_t count) : m_count(count) {}
    uint32_t m_count;
    uint32_t m_padding = 0;
    // gcTrace names every slot.
};

// The state of one sort or sortOn call.
class ArraySorter {
public:
    ArraySorter(NativeCallInfo& call, ScriptObject* array, bool sortOn, ScriptObject* compareFunction,
                uint32_t options)
        : m_player(*call.player),
          m_movie(call.movie),
          m_compareFunction(compareFunction),
          m_options(options),
          m_isSortOn(sortOn) {
        // The values are copied before the first comparison, so a compare function that alters the
        // array does not alter what is being sorted. Only the array's own members are read, not
        // those of its prototypes. An empty array, or one with a negative length, leaves m_values
        // null, which quicksort, isUnique and clear test for.
        const int32_t length = array->getLength();
        m_count = length > 0 ? uint32_t(length) : 0;
        if (m_count == 0) return;
        m_values = SortValueArray::create(m_player.collector(), m_count);
        m_order.resize(m_count);
        for (uint32_t i = 0; i < m_count; ++i) {
            m_order[i] = i;
            ScriptMember* member = array->findOwnMember(m_player.indexName(i), m_player.isCaseSensitive());
            if (member) m_values->store(i, member->value.get().unboxed());
        }
    }
    // Empties the snapshot as soon as the sort ends, so its references to script values do not
    // last until the collector finalizes the block.
    ~ArraySorter() { clear(); }
    ArraySorter(const ArraySorter&) = delete;
    ArraySorter& operator=(const ArraySorter&) = delete;

    // There must be at least as many names as options, because compareFields counts the options
    // and reads a name for each.
    void setFields(SortValueArray* names, std::vector<uint32_t> options) {
        m_fields = names;
        m_fieldOptions = std::move(options);
    }
    uint32_t options() const { return m_options; }
    uint32_t count() const { return m_count; }
    uint32_t orderAt(uint32_t i) const { return m_order[i]; }

    void quicksort();
    // Turns the complete order round, so values that compare equal change places as well. With
    // five values the pairs 0 and 4, and 1 and 3 are swapped, and the middle one stays.
    void reverseOrder() {
        for (uint32_t k = 0; k < m_count / 2; ++k) std::swap(m_order[k], m_order[m_count - 1 - k]);
    }
    bool isUnique();
    // Reads from the snapshot, so an early write cannot destroy a value that is needed later.
    // Values a, b, c with the order 2, 0, 1 are written as c, a, b. An index that kept its place
    // is not written.
    void writeBack(ScriptObject* array) {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_order[i] != i) array->setElementAt(int32_t(i), m_values->at(m_order[i]));
        }
    }
    void clear() {
        if (m_values) m_values->clear();
        m_order.clear();
        m_order.shrink_to_fit();
    }

private:
    int compareDefault(ScriptAtom a, ScriptAtom b);
    int compareFields(ScriptAtom a, ScriptAtom b);
    double compare(ScriptAtom a, ScriptAtom b);
    bool lookUpField(ScriptObject* object, ScriptAtom name, ScriptAtom& out);
    int compareTexts(ScriptAtom a, ScriptAtom b);

    ScriptRuntime& m_player;
    coreplayer::ScriptThread* m_movie;
    ScriptObject* m_compareFunction;
    // Read by compareDefault and compareTexts. During a sortOn compareFields replaces it with the
    // options of the field in hand, and that value stays after the comparison.
    uint32_t m_options;
    bool m_isSortOn;
    SortValueArray* m_fields = nullptr;  // the names; a stack reference the collector scans
    std::vector<uint32_t> m_fieldOptions;
    SortValueArray* m_values = nullptr;
    std::vector<uint32_t> m_order;
    uint32_t m_count = 0;
};

// The texts compared unit by unit as NUL-terminated texts: the difference of the first
// units that differ.
int ArraySorter::compareTexts(ScriptAtom a, ScriptAtom b) {
    // Converting an object to text can run its script toString, so a comparison may execute script
    // even without a compare function. A null text is compared as an empty one.
    Zunder::StringRep16* left = m_player.atomToStringRep(a);
    Zunder::StringRep16* right = m_player.atomToStringRep(b);
    if (m_options & kSortCaseInsensitive) {
        if (left) left = Zunder::VantorString16(left).toUpperCase().rep();
        if (right) right = Zunder::VantorString16(right).toUpperCase().rep();
    }
    const uint32_t leftLength = left ? left->length() : 0;
    const uint32_t rightLength = right ? right->length() : 0;
    const char16_t* leftUnits = leftLength ? left->getBuffer() : nullptr;
    const char16_t* rightUnits = rightLength ? right->getBuffer() : nullptr;
    // The end of a text counts as unit 0, so "ab" against "abc" gives 0 - 99, and the shorter text
    // sorts first. Without the numeric option 10 sorts before 9, since '1' - '9' is -8. Two units
    // of 0 end the loop, which also happens at a zero unit inside both texts.
    for (uint32_t i = 0;; ++i) {
        const int l = i < leftLength ? int(leftUnits[i]) : 0;
        const int r = i < rightLength ? int(rightUnits[i]) : 0;
        if (l != r) return l - r;
        if (l == 0) return 0;
    }
}

int ArraySorter::compareDefault(ScriptAtom a, ScriptAtom b) {
    int result;
    // The numeric option works only when both values are numbers; a number against a text is still
    // compared as text. NaN is neither greater nor smaller, so it compares equal to any number.
    if ((m_options & kSortNumeric) && isNumberValue(a) && isNumberValue(b)) {
        const double x = m_player.atomToNumber(a, 0);
        const double y = m_player.atomToNumber(b, 0);
        result = x > y ? 1 : (y > x ? -1 : 0);
    } else {
        result = compareTexts(a, b);
    }
    // The descending bit gets this far only from a list of options per field, since sortMethod and
    // the other forms of sortOn remove it first. A text difference lies within 65535 either way,
    // so the negation cannot overflow.
    return (m_options & kSortDescending) ? -result : result;
}

// The nearest object along the prototype chain that has the field supplies the value. When none
// has it, `out` keeps what the caller put there, which is undefined in compareFields.
bool ArraySorter::lookUpField(ScriptObject* object, ScriptAtom name, ScriptAtom& out) {
    ScriptMember* found = nullptr;
    object->findAlongPrototypes(true, [&](ScriptObject* candidate) {
        found = candidate->findOwnMember(name, m_player.isCaseSensitive());
        return found != nullptr;
    });
    if (found) out = found->value.get().unboxed();
    return found != nullptr;
}

int ArraySorter::compareFields(ScriptAtom a, ScriptAtom b) {
    ScriptObject* left = objectOf(a);
    ScriptObject* right = objectOf(b);
    const uint32_t fieldCount = uint32_t(m_fieldOptions.size());
    // Fields are tried in order and the first one that differs decides. With the fields "name" and
    // "age", age matters only between equal names. A field that both objects lack is skipped; one
    // that a single object lacks is compared as undefined.
    if (left && right) {
        for (uint32_t i = 0; i < fieldCount; ++i) {
            m_options = m_fieldOptions[i];
            const ScriptAtom name = m_fields->at(i);
            ScriptAtom x = ScriptAtom::undefined(), y = ScriptAtom::undefined();
            const bool hasX = lookUpField(left, name, x);
            const bool hasY = lookUpField(right, name, y);
            if (!hasX && !hasY) continue;
            if (const int result = compareDefault(x, y)) return result;
        }
        return 0;
    }
    // When either value is not an object there are no fields to look up, so the values themselves
    // are compared, with the options of the first field.
    if (fieldCount > 0) m_options = m_fieldOptions[0];
    return compareDefault(a, b);
}

// A compare function gets a as argument 0 and b as argument 1; its answer as a number.
double ArraySorter::compare(ScriptAtom a, ScriptAtom b) {
    if (m_compareFunction) {
        coreplayer::ActionScriptStack& stack = m_player.scriptStack();
        // Arguments are taken from the top of the stack, so b is pushed first for a to become
        // argument 0. Swapping the pushes would invert the order that a script's compare function
        // produces.
        stack.push(b);
        stack.push(a);
        if (m_player.callFunction(ScriptAtom::undefined(), m_movie, ScriptAtom::undefined(), 2,
                                  m_compareFunction))
            m_player.doActions(1);
        const ScriptAtom answer = stack.count() ? stack.pop() : ScriptAtom::undefined();
        return m_player.atomToNumber(answer, 0);
    }
    return m_isSortOn ? compareFields(a, b) : compareDefault(a, b);
}

// The partition scheme of the legacy sort, with an explicit stack of ranges in place
// of recursion (the left range first, as a recursion would).
void ArraySorter::quicksort() {
    if (!m_values || m_count < 2) return;
    std::vector<std::pair<int32_t, int32_t>> ranges{{0, int32_t(m_count - 1)}};
    // The one test the partition uses: is the pivot greater than the value at this index. Equal
    // values answer false, and so does a NaN from a compare function, so both stop the left scan
    // and are passed by the right scan.
    auto greater = [this](ScriptAtom pivot, uint32_t index) {
        return compare(pivot, m_values->at(index)) > 0;  // NaN is not greater
    };
    while (!ranges.empty()) {
        const auto [low, high] = ranges.back();
        ranges.pop_back();
        if (low >= high) continue;
        const ScriptAtom pivot = m_values->at(m_order[low]);
        // A range of two needs one comparison and at most one swap, so it skips the partition.
        if (low + 1 == high) {
            if (greater(pivot, m_order[high])) std::swap(m_order[low], m_order[high]);
            continue;
        }
        // With values 3, 1, 4, 2 the pivot is 3. The left scan stops at 4 and the right scan at 2;
        // they are swapped, giving 3, 1, 2, 4. The scans then cross with j on 2, and the pivot
        // swaps with it, giving 2, 1, 3, 4. The ranges left are the first two values and the last
        // one.
        int32_t i = low + 1, j = high;
        for (;;) {
            if (i < j) {
                for (int32_t k = i;; ++k) {
                    if (!greater(pivot, m_order[k])) {
                        i = k;
                        break;
                    }
                    // The scan stops at j whatever the comparisons answer, so a compare function
                    // with contradictory answers cannot push the index out of the range. The check
                    // against low in the right scan does the same at the other end.
                    if (k + 1 >= j) {
                        i = k + 1;
                        break;
                    }
                }
            }
            if (j > low) {
                for (int32_t m = j;; --m) {
                    if (greater(pivot, m_order[m])) {
                        j = m;
                        break;
                    }
                    if (m - 1 <= low) {
                        j = m - 1;
                        break;
                    }
                }
            }
            if (i >= j) break;
            std::swap(m_order[i], m_order[j]);
        }
        // The pivot's final place is j, so both new ranges leave it out. Equal values may change
        // their order: 3, 2, 2 ends with the indexes 2, 1, 0.
        if (j != low) std::swap(m_order[low], m_order[j]);
        // The right range is pushed first so that the left one is taken next. The order can be
        // seen by scripts, because it decides the sequence of calls to a compare function.
        ranges.emplace_back(j + 1, high);
        ranges.emplace_back(low, j - 1);
    }
}

// Equality of neighbours by the default comparison, never the compare function.
bool ArraySorter::isUnique() {
    // Looks only at neighbours, relying on the sort to have brought equal values together, so it
    // has to run after quicksort. Reversing the order in between does no harm, since neighbours
    // stay neighbours. With the case-insensitive option "a" and "A" count as equal.
    if (!m_values || m_count < 2) return true;
    for (uint32_t k = 0; k + 1 < m_count; ++k) {
        const ScriptAtom a = m_values->at(m_order[k]);
        const ScriptAtom b = m_values->at(m_order[k + 1]);
        if ((m_isSortOn ? compareFields(a, b) : compareDefault(a, b)) == 0) return false;
    }
    return true;
}

// The sort: the timeline's sorting flag around the quicksort; descending reverses the
// ascending order; then the unique test, the index array or the write-back.
void runSort(NativeCallInfo& call, ScriptObject* array, ArraySorter& sorter, bool descending) {
    ScriptRuntime& player = *call.player;
    if (call.movie) call.movie->flags |= kTimelineSorting;
    sorter.quicksort();
    if (call.movie) call.movie->flags &= uint16_t(~kTimelineSorting);
    if (descending) sorter.reverseOrder();
    // Nothing has been written back yet, so when two neighbours are equal the script gets 0 and
    // the sort has moved nothing in its array.
    if ((sorter.options() & kSortUnique) && !sorter.isUnique()) {
        call.result = ScriptAtom::fromInt(player.collector(), 0);
        return;
    }
    // Answers positions in the original order and leaves the array as it was: for 30, 10, 20 the
    // result is 1, 2, 0.
    if (sorter.options() & kSortReturnIndexes) {
        ScriptObject* indexes = player.createArray(sorter.count());
        if (!indexes) return;
        for (uint32_t i = 0; i < sorter.count(); ++i)
            indexes->appendElement(ScriptAtom::fromInt(player.collector(), int32_t(sorter.orderAt(i))), 0);
        call.result = indexes->atom();
        return;
    }
    sorter.writeBack(array);
    call.result = array->atom();
}

void sortMethod(NativeCallInfo& call, ScriptObject* array) {
    ScriptRuntime& player = *call.player;
    ScriptObject* compareFunction = nullptr;
    uint32_t options = 0;
    if (call.argc >= 1) {
        const ScriptAtom first = call.args[0].unboxed();
        // Any object is taken as the compare function. A first argument that is neither an object
        // nor a number, an explicit undefined included, ends the call without sorting.
        if (first.kind() == kObjectKind) {
            compareFunction = objectOf(first);
            if (!compareFunction) return;
        } else if (isNumberValue(first)) {
            options = uint32_t(player.atomToInt(first));
        } else {
            return;
        }
        // A number as second argument replaces options given as the first, and is also how options
        // are combined with a compare function.
        if (call.argc >= 2 && isNumberValue(call.args[1])) options = uint32_t(player.atomToInt(call.args[1]));
    }
    if (array->getLength() > kMaxSortValues) {
        call.result = array->atom();
        return;
    }
    const bool descending = options & kSortDescending;
    // The sorter works in ascending order and runSort reverses the result, so descending applies
    // to a compare function's order too.
    ArraySorter sorter(call, array, false, compareFunction, options & ~kSortDescending);
    runSort(call, array, sorter, descending);
}

void sortOnMethod(NativeCallInfo& call, ScriptObject* array) {
    ScriptRuntime& player = *call.player;
    if (call.argc == 0) return;
    if (array->getLength() > kMaxSortValues) {
        call.result = array->atom();
        return;
    }
    Zunder::GC* gc = player.collector();
    SortValueArray* names = nullptr;
    std::vector<uint32_t> fieldOptions;
    uint32_t options = 0;
    bool descending = false;
    ScriptObject* fieldList = objectOf(call.args[0]);
    // A first argument that is not an object is one field name, whatever its kind. An array gives
    // several names. Another kind of object leaves `names` null, and the sort then runs without
    // fields, so two objects compare equal.
    if (!fieldList) {
        names = SortValueArray::create(gc, 1);
        names->store(0, player.atomToName(call.args[0]));
        if (call.argc >= 2 && isNumberValue(call.args[1])) options = uint32_t(player.atomToInt(call.args[1]));
        descending = options & kSortDescending;
        options &= ~kSortDescending;
        fieldOptions.assign(1, options);
    } else if (fieldList->kind == kArrayObjectKind) {
        const int32_t fieldCount = std::max(fieldList->getLength(), int32_t(0));
        if (fieldCount > kMaxSortFields) {
            call.result = array->atom();
            return;
        }
        names = SortValueArray::create(gc, uint32_t(fieldCount));
        for (int32_t i = 0; i < fieldCount; ++i)
            names->store(uint32_t(i), player.atomToName(elementOf(fieldList, i)));
        fieldOptions.assign(size_t(fieldCount), 0);
        // One number applies to each field, and its descending bit reverses the complete result. A
        // list gives each field its own options: for the fields "score" and "name", the list 18, 1
        // sorts scores as numbers from high to low and equal scores by name without regard to
        // case. A list whose length differs from the number of fields is ignored, leaving the
        // options at 0.
        if (call.argc >= 2) {
            ScriptObject* optionList = objectOf(call.args[1]);
            if (!optionList) {
                const uint32_t value = uint32_t(player.atomToInt(call.args[1]));
                descending = value & kSortDescending;
                options = value & ~kSortDescending;
                fieldOptions.assign(size_t(fieldCount), options);
            } else if (optionList->kind == kArrayObjectKind && optionList->getLength() == fieldCount) {
                for (int32_t i = 0; i < fieldCount; ++i)
                    fieldOptions[size_t(i)] = uint32_t(player.atomToInt(elementOf(optionList, i)));
                if (fieldCount > 0)
                    options = uint32_t(player.atomToInt(elementOf(optionList, 0))) & ~kSortDescending;
            }
        }
    }
    ArraySorter sorter(call, array, true, nullptr, options);
    if (names) sorter.setFields(names, std::move(fieldOptions));
    runSort(call, array, sorter, descending);
    if (names) names->clear();
}

void constructArray(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    ScriptObject* target = nullptr;
    // With `new` the object already made for the call is turned into the array, provided it is a
    // plain object. Called as a function, a fresh array becomes the result and `this` is not used.
    if (call.constructing) {
        target = objectOf(call.thisValue);
        if (!target || !target->isPlainObject()) return;
    } else {
        call.result.setNewArray(player);
        target = objectOf(call.result);
        if (!target) return;
    }
    target->kind = kArrayObjectKind;
    // A single number is a length, so Array(3) has length 3 while Array(3, 4) has the elements 3
    // and 4.
    if (call.argc == 1 && isNumberValue(call.args[0])) {
        target->setLength(player.atomToInt(call.args[0]), true);
        return;
    }
    target->setLength(target->getLength(), true);
    for (uint32_t i = 0; i < call.argc; ++i) target->appendElement(call.args[i], 0);
    if (call.argc == 0) target->setLength(0, true);
}

ScriptAtom joinElements(NativeCallInfo& call, ScriptObject* array, ScriptAtom separator) {
    ScriptRuntime& player = *call.player;
    std::u16string text, between;
    if (Zunder::StringRep16* rep = player.atomToStringRep(separator); rep && rep->length())
        between.assign(rep->getBuffer(), rep->length());
    // The length is read again on each round because converting an element can run script that
    // changes the array. An element with empty text keeps its separators, as in "a,,c".
    for (int32_t i = 0; i < array->getLength(); ++i) {
        if (i > 0) text += between;
        Zunder::StringRep16* rep = player.atomToStringRep(elementOf(array, i));
        if (rep && rep->length()) text.append(rep->getBuffer(), rep->length());
    }
    ScriptAtom result;
    result.setStringRep(Zunder::VantorString16::fromUtf16N(player.strings(), text.c_str(), int(text.size()),
                                                           player.getEffectiveSwfVersion())
                            .rep());
    return result;
}

void sliceMethod(NativeCallInfo& call, ScriptObject* array) {
    ScriptRuntime& player = *call.player;
    const int32_t length = array->getLength();
    int32_t start = call.argc == 0 || call.args[0].isUndefined() ? 0 : player.atomToInt(call.args[0]);
    int32_t end = call.argc >= 2 && !call.args[1].isUndefined() ? player.atomToInt(call.args[1]) : length;
    // For length 5, slice(1, -1) becomes start 1 and end 4, giving three elements. An end at or
    // before the start gives an empty array.
    start = clampIndex(start, length);
    end = clampIndex(end, length);
    const int32_t count = end > start ? end - start : 0;
    ScriptObject* slice = player.createArray(uint32_t(count));
    if (!slice) return;
    slice->setLength(count, true);
    for (int32_t k = 0; k < count; ++k) slice->setMember(player.indexName(k), elementOf(array, start + k), 0);
    call.result = slice->atom();
}

void spliceMethod(NativeCallInfo& call, ScriptObject* array) {
    ScriptRuntime& player = *call.player;
    if (call.argc == 0 || call.args[0].isUndefined()) return;
    const int32_t length = array->getLength();
    const int32_t start = clampIndex(player.atomToInt(call.args[0]), length);
    int32_t removedCount = length - start;
    if (call.argc >= 2) {
        if (call.args[1].isUndefined()) return;
        const int32_t asked = player.atomToInt(call.args[1]);
        if (asked < 0) return;
        // The sum is taken in 64 bits because a script may ask for the largest integer, which
        // would overflow when added to the start. A count reaching past the end is cut to what is
        // left.
        removedCount = int64_t(start) + asked > length ? length - start : asked;
    }
    const uint32_t inserted = call.argc > 2 ? call.argc - 2 : 0;
    ScriptObject* kept = player.createArray(uint32_t(length - removedCount) + inserted);
    ScriptObject* removed = player.createArray(uint32_t(removedCount));
    // Both arrays exist before the original is touched, so a failed allocation leaves it
    // unchanged. For 0, 1, 2, 3, 4 and splice(1, 2, x), `removed` gets 1, 2 and `kept` gets 0, x,
    // 3, 4; the original is then emptied and refilled from `kept`.
    if (!kept || !removed) return;
    for (int32_t i = 0; i < start; ++i) kept->appendElement(elementOf(array, i), 0);
    for (int32_t i = start; i < start + removedCount; ++i) removed->appendElement(elementOf(array, i), 0);
    for (uint32_t i = 2; i < call.argc; ++i) kept->appendElement(call.args[i], 0);
    for (int32_t i = start + removedCount; i < length; ++i) kept->appendElement(elementOf(array, i), 0);
    array->setLength(0, false);
    for (int32_t i = 0; i < kept->getLength(); ++i) array->appendElement(elementOf(kept, i), 0);
    call.result = removed->atom();
}

void concatMethod(NativeCallInfo& call, ScriptObject* array) {
    ScriptRuntime& player = *call.player;
    ScriptObject* joined = player.createArray(call.argc + uint32_t(std::max(array->getLength(), int32_t(0))));
    if (!joined) return;
    for (int32_t i = 0; i < array->getLength(); ++i) joined->appendElement(elementOf(array, i), 0);
    for (uint32_t a = 0; a < call.argc; ++a) {
        ScriptObject* part = objectOf(call.args[a]);
        // An argument that is an array is opened by one level only: 1 joined with the array 2, [3]
        // gives 1, 2, [3]. The result is a separate array, so passing the array to its own concat
        // does not make the loop grow.
        if (part && part->kind == kArrayObjectKind) {
            for (int32_t i = 0; i < part->getLength(); ++i) joined->appendElement(elementOf(part, i), 0);
        } else {
            joined->appendElement(call.args[a], 0);
        }
    }
    call.result = joined->atom();
}

void reverseMethod(NativeCallInfo& call, ScriptObject* array) {
    const int32_t length = array->getLength();
    for (int32_t i = 0; length >= 2 && i < length - 1 - i; ++i) {
        // Both ends are read before either is written, or the first write would lose a value. A
        // missing element is read as undefined and written to the other side as such.
        const ScriptAtom front = elementOf(array, i);
        const ScriptAtom back = elementOf(array, length - 1 - i);
        array->setElementAt(i, back);
        array->setElementAt(length - 1 - i, front);
    }
    call.result = array->atom();
}

bool changesElements(uint64_t method) {
    switch (method) {
        case kArrayPush:
        case kArrayPop:
        case kArrayShift:
        case kArrayUnshift:
        case kArraySplice:
        case kArraySort:
        case kArrayReverse:
        case kArraySortOn:
            return true;
        default:
            return false;
    }
}
}  // namespace

void arrayNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    ScriptObject* array = objectOf(call.thisValue);
    // The mark is made before the method runs and names no member, so the array's parents are
    // marked even if the method then changes nothing, as a push without arguments does.
    if (array && changesElements(call.nativeData) && isChangeTracked(array))
        markMemberChanged(array, nullptr);
    // Comes before the test for a null object because Array called as a function needs no object
    // as `this`.
    if (call.nativeData == kArrayConstructor) {
        constructArray(call);
        return;
    }
    if (!array) return;
    Zunder::GC* gc = player.collector();
    switch (call.nativeData) {
        case kArrayPush:
            for (uint32_t i = 0; i < call.argc; ++i) array->appendElement(call.args[i], 0);
            call.result = ScriptAtom::fromInt(gc, array->getLength());
            break;
        case kArrayPop: {
            ScriptAtom last = ScriptAtom::undefined();
            array->popElement(last);
            call.result = last;
            break;
        }
        case kArrayConcat:
            concatMethod(call, array);
            break;
        case kArrayShift:
            // The first element has to be read before the shift by -1 removes it.
            call.result = elementOf(array, 0);
            array->shiftElements(-1);
            break;
        case kArrayUnshift:
            if (call.argc) {
                // Room is made first, then the arguments fill it in their own order: unshift(a, b)
                // on an array holding c gives a, b, c.
                array->shiftElements(int32_t(call.argc));
                for (uint32_t i = 0; i < call.argc; ++i) array->setElementAt(int32_t(i), call.args[i]);
            }
            call.result = ScriptAtom::fromInt(gc, array->getLength());
            break;
        case kArraySlice:
            sliceMethod(call, array);
            break;
        case kArrayJoin: {
            ScriptAtom separator = ScriptAtom::undefined();
            // Only a missing argument means a comma; an explicit undefined is passed on and
            // converted to text like any other separator.
            if (call.argc) {
                separator = call.args[0];
            } else {
                separator.setCString(player.strings(), ",", player.getEffectiveSwfVersion());
            }
            call.result = joinElements(call, array, separator);
            break;
        }
        case kArraySplice:
            spliceMethod(call, array);
            break;
        case kArrayToString: {
            ScriptAtom comma = ScriptAtom::undefined();
            comma.setCString(player.strings(), ",", player.getEffectiveSwfVersion());
            call.result = joinElements(call, array, comma);
            break;
        }
        case kArraySort:
            sortMethod(call, array);
            break;
        case kArrayReverse:
            reverseMethod(call, array);
            break;
        case kArraySortOn:
            sortOnMethod(call, array);
            break;
        default:
            break;
    }
}

}  // namespace avm1
