#include "vm/runtime/ScriptObject.h"

#include <cassert>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// A table made on first use starts this small.
constexpr uint32_t kFirstTableCapacity = 2;

}  // namespace

void* ScriptObject::operator new(size_t size, Zunder::GC* gc, size_t extra) {
    return gc->allocExtra(size, extra, kAllocFlags);
}

ScriptObject::ScriptObject(VTable* vtable, ScriptObject* delegate) : m_vtable(vtable), m_delegate(delegate) {
    assert(vtable && vtable->traits());
    Zunder::sampleNewObject(this, reinterpret_cast<uintptr_t>(vtable->traits()));
}

// Makes the dynamic table at once with room for `capacity` entries; a sealed or
// dictionary type, or a capacity of 0, leaves it to be made on first use.
ScriptObject::ScriptObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity)
    : ScriptObject(vtable, delegate) {
    Traits* type = traits();
    if (capacity == 0 || !type->isDynamic() || type->isDictionary()) return;
    auto* table = reinterpret_cast<AtomHashtable*>(slotAddress(type->dynamicTableOffset()));
    table->setMarksInUse(true);
    table->initialize(Zunder::GC::gcOf(this), capacity);
}

namespace {

// A finalized object whose destructor already ran in this sweep.
bool destroyedInThisSweep(const void* object) {
    return !(Zunder::GC::stateOf(object) & Zunder::kGCFinalizable);
}

}  // namespace

// Releases the counted slots through the type, which alone knows where they are.
ScriptObject::~ScriptObject() {
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    // Without a core the collector itself is going away and takes everything with it.
    if (!AvmCore::coreOf(gc)) return;
    // The type says where the counted slots are. When it died in the same sweep it can no
    // longer say, and the sweep frees the referents that die; survivors keep a count.
    if (gc->isSweeping() && (destroyedInThisSweep(m_vtable.get()) || destroyedInThisSweep(traits()))) return;
    traits()->destroyInstance(this);
    // The delegate is released by its member, and the count word by the base.
}

AvmCore* ScriptObject::core() const {
    return traits()->core();
}

// ----- collector

// The table a destructor tears down is the one in place; a dictionary's separate table
// dies on its own.
void ScriptObject::prefetchForDestruction() const {
    const Traits* type = traits();
    if (const uint32_t offset = type->dynamicTableOffset(); offset && !type->isDictionary())
        reinterpret_cast<const AtomHashtable*>(reinterpret_cast<const char*>(this) + offset)
            ->prefetchForDestroy();
}

// The slots are traced by the type, which knows where they are; the table is traced in
// place, or for a dictionary through the pointer to its separate table.
bool ScriptObject::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_vtable);
    gc->traceObjectPointer(m_delegate);
    Traits* type = traits();
    type->traceSlots(gc, this);
    if (const uint32_t offset = type->dynamicTableOffset()) {
        if (type->isDictionary())
            gc->traceObjectPointer(*static_cast<HeapAtomHashtable**>(slotAddress(offset)));
        else
            static_cast<AtomHashtable*>(slotAddress(offset))->gcTrace(gc);
    }
    return false;
}

// The object's own size with its dynamic table's storage, for the heap's samplers.
size_t ScriptObject::bytesUsed() const {
    const Traits* type = traits();
    size_t bytes = type->totalSize();
    if (const uint32_t offset = type->dynamicTableOffset()) {
        const char* place = reinterpret_cast<const char*>(this) + offset;
        if (type->isDictionary()) {
            if (const HeapAtomHashtable* table = *reinterpret_cast<HeapAtomHashtable* const*>(place))
                bytes += table->bytesUsed();
        } else {
            bytes += sizeof(Atom) * size_t(reinterpret_cast<const AtomHashtable*>(place)->arrayAtoms());
        }
    }
    return bytes;
}

ContentsVisitor* ContentsVisitor::attachedTo(Zunder::GC* gc) {
    return dynamic_cast<ContentsVisitor*>(gc->memoryObserver());
}

void ScriptObject::visitContents(ContentsVisitor& visitor) {
    Traits* type = traits();
    const uint32_t offset = type->dynamicTableOffset();
    if (!offset) return;
    if (type->isDictionary()) {
        if (HeapAtomHashtable* table = *static_cast<HeapAtomHashtable**>(slotAddress(offset)))
            visitor.visitTable(table->table());
        return;
    }
    visitor.visitTable(*static_cast<AtomHashtable*>(slotAddress(offset)));
}

// ----- the dynamic table

bool ScriptObject::hasDynamicTable() const {
    return traits()->dynamicTableOffset() != 0;
}

namespace {

// The table of an object whose type keeps one at `offset`, made on first use at its
// smallest. A dictionary's table is a separate object stored through the write barrier;
// any other table lives inside the object and keeps not-enumerable marks. The type is
// passed in so that the property paths read it once per object.
[[gnu::always_inline]] inline AtomHashtable* tableAt(ScriptObject* object, const Traits* type,
                                                     uint32_t offset) {
    void* place = reinterpret_cast<char*>(object) + offset;
    if (type->isDictionary()) {
        auto* held = static_cast<HeapAtomHashtable**>(place);
        if (!*held) {
            Zunder::GC* gc = Zunder::GC::gcOf(object);
            auto* table = new (gc) HeapAtomHashtable(gc, kFirstTableCapacity);
            Zunder::GC::writeBarrier(gc, object, held, table);
        }
        return &(*held)->table();
    }
    auto* table = static_cast<AtomHashtable*>(place);
    if (!table->isInitialized()) {
        table->setMarksInUse(true);
        table->initialize(Zunder::GC::gcOf(object), kFirstTableCapacity);
    }
    return table;
}

}  // namespace

AtomHashtable* ScriptObject::getTable() {
    const Traits* type = traits();
    const uint32_t offset = type->dynamicTableOffset();
    assert(offset && "only types with a dynamic-property table have one");
    return tableAt(this, type, offset);
}

void ScriptObject::makeTableWithRoom(uint32_t atoms) {
    const Traits* type = traits();
    const uint32_t offset = type->dynamicTableOffset();
    if (!offset || type->isDictionary()) return;
    auto* table = reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(this) + offset);
    if (table->isInitialized()) return;
    table->setMarksInUse(true);
    table->initialize(Zunder::GC::gcOf(this), kFirstTableCapacity, atoms);
}

bool ScriptObject::findDynamicProperty(Atom key, Atom& value) {
    const Traits* type = traits();
    const uint32_t offset = type->dynamicTableOffset();
    if (!offset) return false;
    return tableAt(this, type, offset)->findValue(key, value);
}

// The first object from `start` along the delegates whose own table holds the key.
bool ScriptObject::findInChain(ScriptObject* start, Atom key, Atom& value) {
    for (ScriptObject* object = start; object; object = object->getDelegate())
        if (object->hasDynamicTable() && object->findDynamicProperty(key, value)) return true;
    return false;
}

// ----- names

// Integer atoms below 2^28 are keys as they are; anything else becomes an interned
// string first, which is an integer key when it is a canonical index below 2^28.
Atom ScriptObject::normalizeName(Atom name) {
    if (isIntegerAtom(name)) {
        const int64_t value = atomInteger(name);
        if (value >= 0 && value < int64_t(kFirstNameIndex)) return name;
    }
    if (!isStringAtom(name)) name = stringToAtom(core()->internAtom(name));
    String* string = atomString(name);
    if (const Atom index = string->toUInt28Atom()) return index;
    // A key that is not interned could never be found again.
    if (!string->isInterned()) return stringToAtom(core()->internString(string));
    return name;
}

bool ScriptObject::isPublicSimpleName(const Multiname* name) {
    return !name->isAttribute() && !name->isRuntimeName() && !name->isRuntimeNamespace() && name->getName() &&
           name->containsAnyPublicNamespace();
}

// ----- atom forms

// A dynamic object answers undefined for a name nowhere on its chain. A sealed one has
// no table of its own to look in and raises ReferenceError 1069 when no delegate has
// the name.
Atom ScriptObject::getAtomProperty(Atom name) {
    const Atom key = normalizeName(name);
    Atom value = kUndefinedAtom;
    if (traits()->isDynamic()) {
        findInChain(this, key, value);
        return value;
    }
    if (findInChain(getDelegate(), key, value)) return value;
    throwPropertyNotFound(key);
}

void ScriptObject::setAtomProperty(Atom name, Atom value) {
    const Traits* type = traits();
    if (!type->isDynamic()) throwCantCreateProperty(name);
    assert(type->dynamicTableOffset() && "a dynamic type keeps a dynamic-property table");
    tableAt(this, type, type->dynamicTableOffset())->add(normalizeName(name), value);
}

bool ScriptObject::deleteAtomProperty(Atom name) {
    if (!traits()->isDynamic()) return false;
    getTable()->remove(normalizeName(name));
    return true;
}

// A string that is not interned can be no key, so it is answered without interning it.
bool ScriptObject::hasAtomProperty(Atom name) {
    if (!traits()->isDynamic() || isNullAtom(name)) return false;
    Atom key = name;
    if (isStringAtom(name)) {
        String* string = atomString(name);
        if (const Atom index = string->toUInt28Atom())
            key = index;
        else if (!string->isInterned())
            return false;
    } else {
        key = normalizeName(name);
    }
    return getTable()->contains(key);
}

bool ScriptObject::getAtomPropertyIsEnumerable(Atom name) {
    if (!traits()->isDynamic()) return false;
    const Atom key = normalizeName(name);
    AtomHashtable* table = getTable();
    return table->contains(key) && table->isEnumerable(key);
}

void ScriptObject::setAtomPropertyIsEnumerable(Atom name, bool enumerable) {
    if (!traits()->isDynamic()) throwCantCreateProperty(name);
    getTable()->setEnumerable(normalizeName(name), enumerable);
}

// ----- multiname forms

// Only a public name that is known at compile time reaches the dynamic table; any other
// name is an error of the sealed part, 1081 when it carries a namespace set.
Atom ScriptObject::getMultinameProperty(const Multiname* name) {
    if (isPublicSimpleName(name)) return getAtomProperty(stringToAtom(name->getName()));
    toplevel()->throwReferenceError(
        name->isNamespaceSet() ? ErrorId::PropertyNotFoundInNamespaceSet : ErrorId::PropertyNotFound, name,
        traits());
}

void ScriptObject::setMultinameProperty(const Multiname* name, Atom value) {
    if (traits()->isDynamic() && isPublicSimpleName(name))
        return setAtomProperty(stringToAtom(name->getName()), value);
    toplevel()->throwReferenceError(ErrorId::CannotCreateProperty, name, traits());
}

bool ScriptObject::deleteMultinameProperty(const Multiname* name) {
    if (traits()->isDynamic() && isPublicSimpleName(name))
        return deleteAtomProperty(stringToAtom(name->getName()));
    return false;
}

bool ScriptObject::hasMultinameProperty(const Multiname* name) {
    if (traits()->isDynamic() && isPublicSimpleName(name))
        return hasAtomProperty(stringToAtom(name->getName()));
    return false;
}

// Calls the property's value with this object as the receiver in argv[0].
Atom ScriptObject::callProperty(const Multiname* name, int argc, Atom* argv) {
    const Atom function = getMultinameProperty(name);
    // Like every call of a value, the error names "value", not the property.
    if (!isObjectAtom(function)) toplevel()->throwNotAFunction();
    argv[0] = toAtom();
    return atomObject(function)->call(argc, argv);
}

// ----- uint forms

// Indexes from 2^28 up are names. Keys are interned, so a dynamic object answers
// undefined for a name never interned without interning it; a sealed one interns it
// for the error text.
Atom ScriptObject::getUintProperty(uint32_t index) {
    if (index >= kFirstNameIndex) {
        // Keys are interned, so a name never interned is no key anywhere.
        String* name = nullptr;
        if (!core()->findInternedUint32(index, name)) {
            if (traits()->isDynamic()) return kUndefinedAtom;
            name = core()->internUint32(index);
        }
        return getAtomProperty(stringToAtom(name));
    }
    const Atom key = uintToAtom(index);
    Atom value = kUndefinedAtom;
    if (traits()->isDynamic()) {
        findInChain(this, key, value);
        return value;
    }
    if (findInChain(getDelegate(), key, value)) return value;
    throwPropertyNotFound(key);
}

void ScriptObject::setUintProperty(uint32_t index, Atom value) {
    if (index >= kFirstNameIndex) return setAtomProperty(stringToAtom(core()->internUint32(index)), value);
    if (!traits()->isDynamic()) throwCantCreateProperty(uintToAtom(index));
    getTable()->add(uintToAtom(index), value);
}

bool ScriptObject::delUintProperty(uint32_t index) {
    if (index >= kFirstNameIndex) return deleteAtomProperty(stringToAtom(core()->internUint32(index)));
    if (!traits()->isDynamic()) return false;
    getTable()->remove(uintToAtom(index));
    return true;
}

bool ScriptObject::hasUintProperty(uint32_t index) {
    if (index >= kFirstNameIndex) {
        String* name = nullptr;
        return core()->findInternedUint32(index, name) && hasAtomProperty(stringToAtom(name));
    }
    if (!traits()->isDynamic()) return false;
    return getTable()->contains(uintToAtom(index));
}

// ----- conversions

namespace {

// Calls the public method `first`, then `second` when the result is an object; the
// first primitive result wins.
Atom callForPrimitive(ScriptObject* object, const char* first, const char* second, bool& found) {
    AvmCore* core = object->core();
    Toplevel* toplevel = object->toplevel();
    for (const char* methodName : {first, second}) {
        const Multiname name(core->publicNamespace, core->internConstantStringLatin1(methodName));
        Atom argv[1] = {object->toAtom()};
        const Atom result = toplevel->callproperty(object->toAtom(), &name, 0, argv, object->vtable());
        if (!isObjectAtom(result)) {
            found = true;
            return result;
        }
    }
    found = false;
    return kUndefinedAtom;
}

}  // namespace

// valueOf first, then toString; TypeError 1050 when neither gives a primitive.
Atom ScriptObject::defaultValue() {
    bool found = false;
    const Atom primitive = callForPrimitive(this, "valueOf", "toString", found);
    if (!found)
        toplevel()->throwTypeError(ErrorId::CannotConvertToPrimitive, core()->traitsToErrorString(traits()));
    return primitive;
}

// toString first, then valueOf, and the primitive's string form.
String* ScriptObject::toString() {
    bool found = false;
    const Atom primitive = callForPrimitive(this, "toString", "valueOf", found);
    if (!found)
        toplevel()->throwTypeError(ErrorId::CannotConvertToPrimitive, core()->traitsToErrorString(traits()));
    return core()->convertToString(primitive);
}

String* ScriptObject::toObjectString() {
    StringBuffer buffer(core());
    buffer.writeCString("[object ").writeString(traits()->name()).writeChar(']');
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.c_str()), int32_t(buffer.length()));
}

// ----- calls and other operations most objects refuse

Atom ScriptObject::getDescendants(const Multiname* /*name*/) {
    toplevel()->throwTypeError(ErrorId::DescendantsNotSupported, core()->traitsToErrorString(traits()));
}

// An object that is no function cannot be called: TypeError 1006, naming "value".
Atom ScriptObject::call(int /*argc*/, Atom* /*argv*/) {
    const Multiname name(core()->publicNamespace, core()->internConstantStringLatin1("value"));
    toplevel()->throwTypeError(ErrorId::NotAFunction, core()->multinameToErrorString(&name));
}

Atom ScriptObject::construct(int /*argc*/, Atom* /*argv*/) {
    toplevel()->throwTypeError(ErrorId::InstantiationOfNonConstructor);
}

Atom ScriptObject::applyTypeArgs(int /*argc*/, Atom* /*argv*/) {
    toplevel()->throwTypeError(ErrorId::NotAParameterizedType);
}

// ----- enumeration

// Keys below 5 are empty (0) and deleted (undefined) places, which enumeration reads as
// null.
Atom ScriptObject::nextName(int index) {
    if (!traits()->isDynamic()) return kNullStringAtom;
    const Atom key = getTable()->keyAt(uint32_t(index));
    return isNullOrUndefinedAtom(key) ? kNullStringAtom : key;
}

Atom ScriptObject::nextValue(int index) {
    if (!traits()->isDynamic()) return kUndefinedAtom;
    AtomHashtable* table = getTable();
    return isNullOrUndefinedAtom(table->keyAt(uint32_t(index))) ? kNullStringAtom
                                                                : table->valueAt(uint32_t(index));
}

int ScriptObject::nextNameIndex(int index) {
    if (!traits()->isDynamic()) return 0;
    return int(getTable()->nextIndex(uint32_t(index)));
}

// ----- length

namespace {
Multiname lengthName(AvmCore* core) {
    return Multiname(core->publicNamespace, core->internConstantStringLatin1("length"));
}
}  // namespace

uint32_t ScriptObject::getLengthProperty() {
    const Multiname name = lengthName(core());
    return uint32_t(core()->toInt32(toplevel()->getproperty(toAtom(), &name, vtable())));
}

void ScriptObject::setLengthProperty(uint32_t length) {
    const Multiname name = lengthName(core());
    toplevel()->setproperty(toAtom(), &name, uintToAtom(length), vtable());
}

// ----- debugging

void ScriptObject::printDebug(PrintWriter& writer) {
    if (!traits()->name())
        writer.writeCString("{}");
    else
        writer.writeTraits(traits());
    writer.writeChar('@').writeHex(toAtom());
}

// ----- slots

// A slot's value in atom form, read by its storage kind; a double is boxed unless it is
// an int32 value.
Atom ScriptObject::getSlotAtom(uint32_t slot) {
    const TraitsBindings* bindings = traits()->getTraitsBindings();
    assert(bindings && slot < bindings->slotCount());
    const TraitsBindings::SlotEntry& entry = bindings->slot(slot);
    void* place = slotAddress(entry.offset());
    switch (entry.kind()) {
        case kSlotAtom:
            return *static_cast<Atom*>(place);
        case kSlotString:
            return stringToAtom(*static_cast<String**>(place));
        case kSlotNamespace:
            return namespaceToAtom(*static_cast<Namespace**>(place));
        case kSlotObject:
            return objectToAtom(*static_cast<ScriptObject**>(place));
        case kSlotInt:
            return intToAtom(*static_cast<int32_t*>(place));
        case kSlotUint:
            return uintToAtom(*static_cast<uint32_t*>(place));
        case kSlotBoolean:
            return boolToAtom(*static_cast<int32_t*>(place) != 0);
        case kSlotDouble:
            return core()->doubleToAtom(*static_cast<double*>(place));
    }
    return kUndefinedAtom;
}

// The object a slot holds, typed or in an atom slot; null for anything else.
ScriptObject* ScriptObject::getSlotObject(uint32_t slot) {
    const TraitsBindings* bindings = traits()->getTraitsBindings();
    assert(bindings && slot < bindings->slotCount());
    const TraitsBindings::SlotEntry& entry = bindings->slot(slot);
    void* place = slotAddress(entry.offset());
    if (entry.kind() == kSlotObject) return *static_cast<ScriptObject**>(place);
    if (entry.kind() == kSlotAtom) {
        const Atom value = *static_cast<Atom*>(place);
        if (isObjectAtom(value)) return atomObject(value);
    }
    return nullptr;
}

// Atom slots take the value through the atom barrier, undefined becoming null when the
// slot is typed; numeric and Boolean slots store the converted value; string,
// namespace and object slots hold a counted reference, null for null and undefined.
void ScriptObject::setSlotAtom(uint32_t slot, Atom value) {
    const TraitsBindings* bindings = traits()->getTraitsBindings();
    assert(bindings && slot < bindings->slotCount());
    const TraitsBindings::SlotEntry& entry = bindings->slot(slot);
    Traits* slotType = entry.type;
    void* place = slotAddress(entry.offset());
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    auto storeCounted = [&](Zunder::RCObject* object) {
        Zunder::GC::writeBarrierRC(gc, this, place, object);
    };
    switch (entry.kind()) {
        case kSlotAtom:
            if (isUndefinedAtom(value) && slotType) value = kNullObjectAtom;
            AvmCore::atomWriteBarrier(gc, this, static_cast<Atom*>(place), value);
            return;
        case kSlotInt:
            *static_cast<int32_t*>(place) = core()->toInt32(value);
            return;
        case kSlotUint:
            *static_cast<uint32_t*>(place) = uint32_t(core()->toInt32(value));
            return;
        case kSlotBoolean:
            *static_cast<int32_t*>(place) = AvmCore::toBoolean(value) ? 1 : 0;
            return;
        case kSlotDouble:
            *static_cast<double*>(place) = core()->toNumber(value);
            return;
        case kSlotString:
        case kSlotNamespace:
        case kSlotObject:
            break;
    }
    if (isNullOrUndefinedAtom(value)) return storeCounted(nullptr);
    switch (entry.kind()) {
        case kSlotString:
            return storeCounted(core()->convertToString(value));
        case kSlotNamespace:
            if (isNamespaceAtom(value)) return storeCounted(atomNamespace(value));
            break;
        default:
            if (isObjectAtom(value) && atomObject(value)->traits()->subtypeOf(slotType))
                return storeCounted(atomObject(value));
            break;
    }
    toplevel()->throwTypeError(ErrorId::TypeCoercionFailed, core()->atomToErrorString(value),
                               core()->traitsToErrorString(slotType));
}

// ----- errors

void ScriptObject::throwCannotInstantiate() {
    toplevel()->throwArgumentError(ErrorId::CannotInstantiate, core()->traitsToErrorString(traits()));
}

// ReferenceError 1056: a sealed object cannot take a new property.
void ScriptObject::throwCantCreateProperty(Atom name) {
    String* interned = core()->internAtom(name);
    toplevel()->throwReferenceError(ErrorId::CannotCreateProperty, interned, traits());
}

void ScriptObject::throwPropertyNotFound(Atom key) {
    toplevel()->throwReferenceError(ErrorId::PropertyNotFound, core()->internAtom(key), traits());
}

}  // namespace Quenvar
