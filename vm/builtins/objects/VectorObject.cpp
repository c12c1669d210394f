#include "vm/builtins/objects/VectorObject.h"

#include <algorithm>
#include <type_traits>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Bit 2 of the compatibility flags: a name that is a number but no index is a
// RangeError instead of an ordinary property name.
constexpr uint32_t kStrictVectorIndexErrors = 0x4;

constexpr bool isIndexDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

// ----- VectorBaseObject

VectorBaseObject::VectorBaseObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool VectorBaseObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_vectorClass);
    return false;
}

ClassClosure* VectorBaseObject::vectorClass() const {
    ScriptObject* object = m_vectorClass;
    return object ? object->asClassClosure() : nullptr;
}

void VectorBaseObject::setVectorClass(ClassClosure* vectorClass) {
    m_vectorClass = vectorClass;
}

VectorBaseObject::IndexName VectorBaseObject::getVectorIndex(Atom name, uint32_t& index) {
    if (isIntegerAtom(name)) {
        const int64_t value = atomInteger(name);
        if (value >= 0 && value <= int64_t(0xFFFFFFFF)) {
            index = uint32_t(value);
            return IndexName::kValid;
        }
        return IndexName::kInvalidNumber;
    }
    if (!isStringAtom(name)) return IndexName::kNotANumber;
    String* text = atomString(name);
    if (text->parseIndex(index)) return IndexName::kValid;
    if (text->length() == 0) return IndexName::kNotANumber;
    const char16_t first = text->charAt(0);
    if (first != u'-' && !isIndexDigit(first)) return IndexName::kNotANumber;
    const double value = text->toNumber();
    if (value != value) return IndexName::kNotANumber;
    const int32_t integer = value >= 2147483647.0    ? 2147483647
                            : value <= -2147483648.0 ? -2147483647 - 1
                                                     : int32_t(value);
    if (double(integer) != value || integer < 0) return IndexName::kInvalidNumber;
    index = uint32_t(integer);
    return IndexName::kValid;
}

bool VectorBaseObject::strictIndexErrors() const {
    const CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    return flags && flags->has(kStrictVectorIndexErrors);
}

Atom VectorBaseObject::getAtomProperty(Atom name) {
    uint32_t index = 0;
    switch (getVectorIndex(name, index)) {
        case IndexName::kValid:
            return getUintProperty(index);
        case IndexName::kInvalidNumber:
            if (strictIndexErrors())
                toplevel()->throwRangeError(ErrorId::IndexOutOfRange, core()->convertToString(name),
                                            core()->internUint32(getLength()));
            // Only a name that starts with '-' may still be a delegate's property.
            if (!isStringAtom(name) || atomString(name)->charAt(0) != u'-') throwNotFound(name);
            break;
        case IndexName::kNotANumber:
            break;
    }
    return getAtomPropertyFromProtoChain(name);
}

Atom VectorBaseObject::getAtomPropertyFromProtoChain(Atom name) {
    const Atom key = normalizeName(name);
    for (ScriptObject* object = getDelegate(); object; object = object->getDelegate()) {
        Atom value = kUndefinedAtom;
        if (object->findDynamicProperty(key, value)) return value;
    }
    throwNotFound(name);
}

void VectorBaseObject::throwNotFound(Atom name) {
    toplevel()->throwReferenceError(ErrorId::PropertyNotFound, core()->convertToString(name), traits());
}

void VectorBaseObject::setAtomProperty(Atom name, Atom value) {
    uint32_t index = 0;
    const IndexName kind = getVectorIndex(name, index);
    if (kind == IndexName::kValid) return setUintProperty(index, value);
    if (kind == IndexName::kInvalidNumber && strictIndexErrors())
        toplevel()->throwRangeError(ErrorId::IndexOutOfRange, core()->convertToString(name),
                                    core()->internUint32(getLength()));
    // A vector never gets dynamic properties.
    throwCantCreateProperty(name);
}

bool VectorBaseObject::hasAtomProperty(Atom name) {
    uint32_t index = 0;
    switch (getVectorIndex(name, index)) {
        case IndexName::kValid:
            return index < getLength();
        case IndexName::kInvalidNumber:
            if (strictIndexErrors()) return false;
            if (isStringAtom(name) && atomString(name)->charAt(0) == u'-')
                return ScriptObject::hasAtomProperty(name);
            return false;
        case IndexName::kNotANumber:
            break;
    }
    return ScriptObject::hasAtomProperty(name);
}

Atom VectorBaseObject::nextName(int index) {
    if (index <= 0 || uint32_t(index) > getLength()) return kNullStringAtom;
    return uintToAtom(uint32_t(index - 1));
}

Atom VectorBaseObject::nextValue(int index) {
    if (index <= 0 || uint32_t(index) > getLength()) return kUndefinedAtom;
    return getUintProperty(uint32_t(index - 1));
}

int VectorBaseObject::nextNameIndex(int index) {
    return index >= 0 && uint32_t(index) < getLength() ? index + 1 : 0;
}

void VectorBaseObject::throwIndexOutOfRange(uint32_t index) {
    toplevel()->throwRangeError(ErrorId::IndexOutOfRange, core()->internUint32(index),
                                core()->internUint32(getLength()));
}

void VectorBaseObject::throwSignedIndexOutOfRange(int32_t index) {
    toplevel()->throwRangeError(ErrorId::IndexOutOfRange, core()->internInt(index),
                                core()->internUint32(getLength()));
}

void VectorBaseObject::throwFixed() {
    toplevel()->throwRangeError(ErrorId::CannotChangeFixedVectorLength);
}

void VectorBaseObject::checkLengthAllowed(uint64_t length) {
    if (length <= kMaxLength) return;
    toplevel()->throwRangeError(ErrorId::IndexOutOfRange, core()->internDouble(double(length)),
                                core()->internUint32(kMaxLength));
}

template <class Sink>
void VectorBaseObject::eachCallbackResult(ScriptObject* callback, Atom thisObject, Sink&& sink) {
    const uint32_t length = getLength();
    if (!callback) return;
    for (uint32_t i = 0; i < length; ++i) {
        // A callback that shortened the vector makes this read raise RangeError 1125.
        const Atom element = getUintProperty(i);
        Atom argv[4] = {thisObject, element, uintToAtom(i), toAtom()};
        sink(i, element, callback->call(3, argv));
    }
}

Atom VectorBaseObject::_map(ScriptObject* callback, Atom thisObject) {
    VectorBaseObject* result = newEmptyOfSameClass();
    result->setLength(getLength());
    eachCallbackResult(callback, thisObject,
                       [result](uint32_t i, Atom, Atom value) { result->setUintProperty(i, value); });
    return result->toAtom();
}

Atom VectorBaseObject::_filter(ScriptObject* callback, Atom thisObject) {
    VectorBaseObject* result = newEmptyOfSameClass();
    eachCallbackResult(callback, thisObject, [result](uint32_t, Atom element, Atom answer) {
        if (answer == kTrueAtom) result->setUintProperty(result->getLength(), element);
    });
    return result->toAtom();
}

// ----- TypedVectorObject

template <class Kind>
TypedVectorObject<Kind>::TypedVectorObject(VTable* vtable, ScriptObject* delegate)
    : VectorBaseObject(vtable, delegate), m_list(Zunder::GC::gcOf(this), Zunder::kListMinimumCapacity) {
    m_storageReady = 1;
    // A visit that came before the storage existed found nothing: it is made now, and
    // the vector is handed to the visitor.
    if (m_visitPending) {
        if (ContentsVisitor* visitor = ContentsVisitor::attachedTo(Zunder::GC::gcOf(this))) {
            visitContents(*visitor);
            visitor->objectConstructed(this);
        }
    }
}

template <class Kind>
TypedVectorObject<Kind>::~TypedVectorObject() {
    m_vectorClass = nullptr;
}

template <class Kind>
bool TypedVectorObject<Kind>::gcTrace(Zunder::GC* gc, size_t cursor) {
    VectorBaseObject::gcTrace(gc, cursor);
    if (m_storageReady) m_list.gcTrace(gc);
    return false;
}

template <class Kind>
size_t TypedVectorObject<Kind>::bytesUsed() const {
    if (!m_storageReady) {
        m_visitPending = 1;
        return 0;
    }
    return ScriptObject::bytesUsed() + sizeof(Element) * size_t(m_list.capacity());
}

template <class Kind>
void TypedVectorObject<Kind>::visitContents(ContentsVisitor& visitor) {
    if (!m_storageReady) {
        m_visitPending = 1;
        return;
    }
    visitor.visitBlock(m_list.storageBlock(), m_list.storageBytes());
    ScriptObject::visitContents(visitor);
}

template <class Kind>
typename TypedVectorObject<Kind>::Element TypedVectorObject<Kind>::convert(Atom value) {
    AvmCore* core = this->core();
    if constexpr (std::is_same_v<Element, Atom>) {
        auto* vectorClass = static_cast<ObjectVectorClass*>(this->vectorClass());
        Traits* type = vectorClass ? vectorClass->elementType() : nullptr;
        if (!type) return isUndefinedAtom(value) ? kNullObjectAtom : value;
        return toplevel()->coerce(value, type);
    } else if constexpr (std::is_same_v<Element, double>) {
        return core->toNumber(value);
    } else {
        return Element(core->toInt32(value));
    }
}

template <class Kind>
Atom TypedVectorObject<Kind>::box(Element value) {
    if constexpr (std::is_same_v<Element, Atom>) {
        return value == 0 ? kNullObjectAtom : value;
    } else if constexpr (std::is_same_v<Element, double>) {
        return core()->doubleToAtom(value);
    } else if constexpr (std::is_same_v<Element, int32_t>) {
        return intToAtom(value);
    } else {
        return uintToAtom(value);
    }
}

template <class Kind>
Atom TypedVectorObject<Kind>::getUintProperty(uint32_t index) {
    return box(getNativeUintProperty(index));
}

template <class Kind>
void TypedVectorObject<Kind>::appendAt(uint32_t index, Element value) {
    const uint32_t length = m_list.length();
    if (index == length && !m_fixed) {
        checkLengthAllowed(uint64_t(length) + 1);
        return m_list.set(index, value);
    }
    throwIndexOutOfRange(index);
}

template <class Kind>
void TypedVectorObject<Kind>::setUintProperty(uint32_t index, Atom value) {
    // The conversion may run script code or throw; it comes first.
    setNativeUintProperty(index, convert(value));
}

template <class Kind>
void TypedVectorObject<Kind>::setLength(uint32_t length) {
    checkNotFixed();
    checkLengthAllowed(length);
    // Exactly the requested room, without the quarter that growth adds.
    if (m_list.capacity() < length) m_list.setCapacity(length);
    m_list.setLength(length);
}

template <class Kind>
typename TypedVectorObject<Kind>::Object* TypedVectorObject<Kind>::newThisType() {
    auto* vectorClass = static_cast<typename Kind::Class*>(this->vectorClass());
    return vectorClass->newVector();
}

template <class Kind>
uint32_t TypedVectorObject<Kind>::insertArguments(uint32_t position, const Atom* argv, uint32_t argc) {
    checkNotFixed();
    if (argc == 0) return m_list.length();
    checkLengthAllowed(uint64_t(m_list.length()) + argc);
    m_list.splice(position, argc, 0, nullptr);
    // A conversion that throws leaves the earlier elements stored and the rest cleared.
    for (uint32_t i = 0; i < argc; ++i) {
        const Element value = convert(argv[i]);
        // A conversion's script code may have shortened this vector meanwhile.
        if (position + i >= m_list.length()) throwIndexOutOfRange(position + i);
        m_list.set(position + i, value);
    }
    return m_list.length();
}

template <class Kind>
typename TypedVectorObject<Kind>::Element TypedVectorObject<Kind>::emptyResult() {
    if constexpr (std::is_same_v<Element, Atom>)
        return kUndefinedAtom;
    else
        return Element{};
}

template <class Kind>
typename TypedVectorObject<Kind>::Element TypedVectorObject<Kind>::pop() {
    checkNotFixed();
    if (m_list.length() == 0) return emptyResult();
    if constexpr (std::is_same_v<Element, Atom>)
        return box(m_list.removeLast());
    else
        return m_list.removeLast();
}

template <class Kind>
typename TypedVectorObject<Kind>::Element TypedVectorObject<Kind>::shift() {
    checkNotFixed();
    if (m_list.length() == 0) return emptyResult();
    if constexpr (std::is_same_v<Element, Atom>)
        return box(m_list.removeAt(0));
    else
        return m_list.removeAt(0);
}

template <class Kind>
void TypedVectorObject<Kind>::insertAt(int32_t index, Element element) {
    // The object kind's coercion comes before the fixed check.
    if constexpr (std::is_same_v<Element, Atom>) element = convert(element);
    checkNotFixed();
    const uint32_t length = m_list.length();
    int64_t position = index;
    if (position < 0) position = std::max<int64_t>(int64_t(length) + position, 0);
    checkLengthAllowed(uint64_t(length) + 1);
    m_list.insert(uint32_t(std::min<int64_t>(position, length)), element);
}

template <class Kind>
typename TypedVectorObject<Kind>::Element TypedVectorObject<Kind>::removeAt(
    typename Kind::RemoveIndex index) {
    checkNotFixed();
    const uint32_t length = m_list.length();
    uint32_t position = uint32_t(index);
    if (position & 0x80000000u) {
        const int64_t fromEnd = int64_t(length) + int64_t(int32_t(position));
        position = fromEnd < 0 ? 0 : uint32_t(fromEnd);
    }
    if (position >= length) throwIndexOutOfRange(position);
    if constexpr (std::is_same_v<Element, Atom>)
        return box(m_list.removeAt(position));
    else
        return m_list.removeAt(position);
}

template <class Kind>
void TypedVectorObject<Kind>::_spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount,
                                            Atom args, uint32_t offset) {
    const uint32_t length = m_list.length();
    // The script callers clamp; a native caller that does not gets an error, not a
    // write outside the storage.
    if (insertPoint > length || deleteCount > length - insertPoint) throwIndexOutOfRange(insertPoint);
    if (isObjectAtom(args) && core()->istype(args, traits())) {
        auto* source = static_cast<TypedVectorObject*>(atomObject(args));
        const uint32_t sourceLength = source->m_list.length();
        if (offset > sourceLength || insertCount > sourceLength - offset)
            source->throwIndexOutOfRange(offset + insertCount > offset ? offset + insertCount - 1 : offset);
        if (insertCount > deleteCount) checkLengthAllowed(uint64_t(length) + (insertCount - deleteCount));
        m_list.spliceFrom(insertPoint, insertCount, deleteCount, source->m_list, offset);
        return;
    }
    if (isObjectAtom(args))
        return spliceFromObject(insertPoint, insertCount, deleteCount, atomObject(args), offset);
    m_list.splice(insertPoint, 0, deleteCount, nullptr);
}

template <class Kind>
void TypedVectorObject<Kind>::spliceFromObject(uint32_t insertPoint, uint32_t insertCount,
                                               uint32_t deleteCount, ScriptObject* source, uint32_t offset) {
    if (insertCount > deleteCount)
        checkLengthAllowed(uint64_t(m_list.length()) + (insertCount - deleteCount));
    m_list.splice(insertPoint, insertCount, deleteCount, nullptr);
    for (uint32_t i = 0; i < insertCount; ++i) {
        const Element value = convert(source->getUintProperty(offset + i));
        // The source's getter may have run script code that shortened this vector.
        if (insertPoint + i >= m_list.length()) throwIndexOutOfRange(insertPoint + i);
        m_list.set(insertPoint + i, value);
    }
}

template class TypedVectorObject<IntVectorKind>;
template class TypedVectorObject<UIntVectorKind>;
template class TypedVectorObject<DoubleVectorKind>;
template class TypedVectorObject<ObjectVectorKind>;

}  // namespace Quenvar
