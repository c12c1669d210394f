// The element operations of legacy objects: members named by the decimal text of an
// index, counted by the own member `length`. Arrays (kind 7) keep `length` in step on
// every member write (`keepArrayLengthInStep`, called by `setMember`); other objects
// keep their own `length`. Elements of shared-object data go through the change
// tracking of `setMember` and `deleteMember`, which replace or remove them.

#include <cstdio>
#include <vector>

#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "base/memory/GC.h"
#include "base/text/StringRep16.h"

namespace avm1 {

namespace {
constexpr uint16_t kLengthFlags = kMemberDontEnum | kMemberDontDelete;

}  // namespace

// The integer a `length` value holds: an integer, else the integer part of a number
// taken as an unsigned 32-bit value, else 0.
int64_t ScriptObject::storedLength() {
    ScriptMember* member = findLengthMember();
    const ScriptAtom value = member ? member->value.get().unboxed() : ScriptAtom::undefined();
    if (value.kind() == kIntegerKind) return value.intValue();
    if (value.kind() == kNumberKind) return int64_t(toUint32(value.numberValue()));
    return 0;
}

ScriptAtom ScriptRuntime::indexName(int64_t index) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(index));
    return nameOf(text);
}

ScriptMember* ScriptObject::findLengthMember() {
    return findOwnMember(m_player->interned().length, caseSensitive());
}

int32_t ScriptObject::getLength() {
    if (m_released) return 0;
    ScriptMember* member = findLengthMember();
    return member ? m_player->atomToInt(member->value.get()) : 0;
}

int32_t ScriptObject::getLengthStrict() {
    if (m_released) return 0;
    ScriptMember* member = findLengthMember();
    return member ? m_player->atomToIntStrict(member->value.get()) : 0;
}

// From SWF 7 on only the canonical decimal text of an index names an element; older
// code takes any text of decimal digits.
int64_t decimalIndexOfName(ScriptAtom name, int swfVersion) {
    name = name.unboxed();
    if (name.kind() != kNameKind && name.kind() != kStringKind) return -1;
    Zunder::StringRep16* rep = name.getStringRep();
    const uint32_t count = rep->length();
    if (count == 0 || count > 10) return -1;
    const char16_t* units = rep->getBuffer();
    if (count > 1 && units[0] == u'0' && swfVersion >= 7) return -1;
    int64_t index = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (units[i] < u'0' || units[i] > u'9') return -1;
        index = index * 10 + (units[i] - u'0');
    }
    return index < 0xFFFFFFFFll ? index : -1;
}

int64_t ScriptObject::arrayIndexOfName(ScriptAtom name) const {
    return kind == kArrayObjectKind ? decimalIndexOfName(name, m_player->getEffectiveSwfVersion()) : -1;
}

void ScriptObject::removeElement(ScriptAtom name) {
    deleteMember(name);
}

// Removes the elements first .. end - 1. A range wider than the member array is found
// by walking the members instead of naming every index.
void ScriptObject::removeElementsFrom(int64_t first, int64_t end) {
    if (first >= end) return;
    if (end - first <= int64_t(m_memberCount)) {
        for (int64_t index = first; index < end && !m_released; ++index)
            removeElement(m_player->indexName(index));
        return;
    }
    std::vector<int64_t> doomed;
    const int version = m_player->getEffectiveSwfVersion();
    for (uint32_t i = 0; i < m_memberCount; ++i) {
        ScriptMember* member = memberAt(i);
        if (member->isHole()) continue;
        ScriptAtom name;
        name.setName(member->name());
        const int64_t index = decimalIndexOfName(name, version);
        if (index >= first && index < end) doomed.push_back(index);
    }
    for (int64_t index : doomed) {
        if (m_released) return;
        removeElement(m_player->indexName(index));
    }
}

// The steps: the own `length` (made with `create`); the old length; the watch handler
// may replace the new value; an Array loses its elements from the new length on; the
// integer is stored.
void ScriptObject::setLength(int32_t length, bool create) {
    if (m_released) return;
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    const ScriptAtom lengthName = m_player->interned().length;
    ScriptMember* member = findLengthMember();
    if (!member && create) {
        setMember(lengthName, ScriptAtom::fromInt(gc, length), kLengthFlags);
        member = findLengthMember();
    }
    if (!member) return;
    const int64_t oldLength = storedLength();
    if (member->getFlags() & kMemberHasAccessor) {
        ScriptAtom value = ScriptAtom::fromInt(gc, length);
        notifyWatcher(member, value);
        if (m_released) return;
        length = m_player->atomToInt(value);
        member = findLengthMember();
        if (!member) return;
    }
    if (kind == kArrayObjectKind && oldLength > length) {
        removeElementsFrom(length < 0 ? 0 : length, oldLength);
        if (m_released) return;
        member = findLengthMember();
        if (!member) return;
    }
    if (isChangeTracked(this)) markMemberChanged(this, member);
    member->value.assignWithBarrier(ScriptAtom::fromInt(gc, length));
}

// After a member write of an Array: a write to `length` cuts the elements past the
// value it converts to and leaves the integer; an index at or past the length raises
// it to the index + 1.
void ScriptObject::keepArrayLengthInStep(ScriptAtom name, int64_t oldLength) {
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    if (m_player->compareObjectAtoms(name, m_player->interned().length, caseSensitive())) {
        ScriptMember* member = findLengthMember();
        if (!member) return;
        const int32_t length = m_player->atomToInt(member->value.get());
        if (oldLength > length) removeElementsFrom(length < 0 ? 0 : length, oldLength);
        if (ScriptMember* again = findLengthMember())
            again->value.assignWithBarrier(ScriptAtom::fromInt(gc, length));
        return;
    }
    const int64_t index = arrayIndexOfName(name);
    if (index < 0) return;
    ScriptMember* member = findLengthMember();
    if (!member || index < storedLength()) return;
    ScriptAtom raised;
    if (index + 1 <= INT32_MAX)
        raised = ScriptAtom::fromInt(gc, int32_t(index + 1));
    else
        raised.setNumber(gc, double(index + 1));
    member->value.assignWithBarrier(raised);
}

bool ScriptObject::getElementAt(int32_t index, ScriptAtom& out) {
    if (index < 0 || index >= getLength()) return false;
    ScriptMember* member = findOwnMember(m_player->indexName(index), caseSensitive());
    if (!member) return false;
    out = member->value.get().unboxed();
    return true;
}

bool ScriptObject::getElementAtStrict(int32_t index, ScriptAtom& out) {
    if (index < 0 || index >= getLengthStrict()) return false;
    ScriptMember* member = findOwnMember(m_player->indexName(index), caseSensitive());
    if (!member) return false;
    out = member->value.get().unboxed();
    return true;
}

// Shared-object data replaces the member inside `setMember` (it moves to the end);
// other objects delete it first.
bool ScriptObject::setElementAt(int32_t index, ScriptAtom value) {
    const ScriptAtom name = m_player->indexName(index);
    if (!isChangeTracked(this)) removeElement(name);
    return setMember(name, value, 0);
}

bool ScriptObject::appendElement(ScriptAtom value, uint32_t options) {
    const int32_t length = getLength();
    const bool written = setMember(m_player->indexName(length), value, options);
    if (kind != kArrayObjectKind) setLength(length + 1, true);
    return written;
}

bool ScriptObject::popElement(ScriptAtom& out) {
    const int32_t length = getLength();
    if (length <= 0) return false;
    const ScriptAtom name = m_player->indexName(length - 1);
    ScriptMember* member = findOwnMember(name, caseSensitive());
    out = member ? member->value.get().unboxed() : ScriptAtom::undefined();
    removeElement(name);
    if (kind == kArrayObjectKind) setLength(length - 1, false);
    return true;
}

// Element `to` takes the value of element `from` (undefined when absent) as a member
// made again at the end of the member order; an element that may not be deleted is
// written in place.
void ScriptObject::copyElement(int32_t from, int32_t to) {
    ScriptMember* source = findOwnMember(m_player->indexName(from), caseSensitive());
    const ScriptAtom value = source ? source->value.get().unboxed() : ScriptAtom::undefined();
    const ScriptAtom target = m_player->indexName(to);
    removeElement(target);
    setMember(target, value, 0);
}

void ScriptObject::shiftElements(int32_t count) {
    if (!isAccessibleToRunningCode() || count == 0) return;
    const int32_t length = getLength();
    if (length == 0) return;
    const bool isArray = kind == kArrayObjectKind;
    if (count < 0) {
        const int64_t removed = -int64_t(count);
        if (isChangeTracked(this)) {
            for (int64_t i = 0; i < removed && i < length; ++i) {
                if (ScriptMember* member = findOwnMember(m_player->indexName(i), caseSensitive()))
                    markMemberChanged(this, member);
            }
        }
        if (length <= removed) {
            if (isArray) setLength(0, false);
            return;
        }
        for (int64_t j = 0; j < length - removed && !m_released; ++j)
            copyElement(int32_t(removed + j), int32_t(j));
        if (isArray) setLength(int32_t(length - removed), false);
        return;
    }
    for (int64_t i = int64_t(length) - 1; i >= 0 && !m_released; --i)
        copyElement(int32_t(i), int32_t(i + count));
    for (int32_t i = 0; i < count && !m_released; ++i) setElementAt(i, ScriptAtom::undefined());
    if (isArray) setLength(int32_t(int64_t(length) + count), false);
}

}  // namespace avm1
