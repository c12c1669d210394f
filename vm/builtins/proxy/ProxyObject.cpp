/*
 * Turns the VM's property, call and enumeration operations on an object into calls of script
 * methods. Each operation first makes its name an atom (qnameOf for multinames, indexName for
 * indexes, unchanged for atoms) and then goes through callTrap, which finds the method and fills
 * in the receiver. The argument arrays handed to callTrap therefore keep element 0 free for it,
 * and argc does not count that element.
 */
#include "vm/builtins/proxy/ProxyObject.h"

#include <cstdint>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/proxy/ProxyClass.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/String.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ProxyObject::ProxyObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool ProxyObject::isAttribute(Atom name) {
    AvmCore* core = this->core();
    // The type test must come first: only a QName atom may be handed on as the object
    // qnameIsAttribute reads.
    return core->isBuiltinType(name, kBuiltinTypeQName) &&
           core->objectModel->qnameIsAttribute(atomObject(name));
}

// The method is the one at the trap's dispatch index in this object's VTable; argv[0]
// is the receiver.
Atom ProxyObject::callTrap(uint32_t trap, int argc, Atom* argv) {
    Toplevel* toplevel = this->toplevel();
    auto* proxyClass =
        static_cast<ProxyClass*>(toplevel->classManifest()->lazyInitClass(ProxyClass::kClassId));
    // The binding was found on Proxy itself, but its index is used in this object's own VTable; an
    // override sits at the same index as the method it replaces.
    MethodEnv* method = vtable()->methodEnv(bindingIndex(proxyClass->binding(ProxyClass::Trap(trap))));
    argv[0] = toAtom();
    return invokeMethodEnv(toplevel, method, argc, argv);
}

Atom ProxyObject::callTrap(uint32_t trap, Atom argument) {
    // The null atom only holds the place of the receiver. The array has two elements, yet argc is
    // 1.
    Atom argv[2] = {kNullObjectAtom, argument};
    return callTrap(trap, 1, argv);
}

Atom ProxyObject::callTrap(uint32_t trap, Atom first, Atom second) {
    Atom argv[3] = {kNullObjectAtom, first, second};
    return callTrap(trap, 2, argv);
}

// In the proxy's own world, where its traps run: no running code is needed, so a proxy
// filled by a decoder outside any script gets its names too.
Atom ProxyObject::qnameOf(const Multiname* name) {
    return core()->objectModel->newQName(toplevel(), *name);
}

Atom ProxyObject::indexName(uint32_t index) {
    return stringToAtom(core()->uintToString(index));
}

Atom ProxyObject::getDescendants(const Multiname* name) {
    return callTrap(ProxyClass::kGetDescendants, qnameOf(name));
}

// The arguments follow the receiver and the QName: on the stack up to 4000 bytes,
// beyond that in the collector's scratch stack until the call returns.
Atom ProxyObject::callProperty(const Multiname* name, int argc, Atom* argv) {
    constexpr size_t kStackBytes = 4000;
    // Two more than argc, for the receiver and the QName. The sum is taken in 64 bits so that a
    // huge argc cannot overflow before the size test.
    const int64_t count = int64_t(argc) + 2;
    if (argc < -2 || uint64_t(count) * sizeof(Atom) > UINT32_MAX) Zunder::GCHeap::signalObjectTooLarge();
    const size_t bytes = size_t(count) * sizeof(Atom);
    // With 8-byte atoms this holds 500, so calls of up to 498 arguments stay on the stack.
    Atom stackAtoms[kStackBytes / sizeof(Atom)];
    Zunder::GC::ScratchMarker marker;
    Atom* atoms = bytes <= kStackBytes
                      ? stackAtoms
                      : static_cast<Atom*>(Zunder::GC::gcOf(this)->pushScratch(bytes, marker));
    atoms[1] = qnameOf(name);
    // The caller's own receiver in argv[0] is left out. With argc 2 the atoms become receiver,
    // QName, argv[1], argv[2], and the trap is called with argc 3.
    for (int i = 0; i < argc; ++i) atoms[i + 2] = argv[i + 1];
    return callTrap(ProxyClass::kCallProperty, argc + 1, atoms);
}

Atom ProxyObject::getAtomProperty(Atom name) {
    return callTrap(ProxyClass::kGetProperty, name);
}

void ProxyObject::setAtomProperty(Atom name, Atom value) {
    callTrap(ProxyClass::kSetProperty, name, value);
}

bool ProxyObject::deleteAtomProperty(Atom name) {
    // Compared with the false atom itself, without conversion: an override that returns undefined
    // or 0 counts as having deleted.
    return callTrap(ProxyClass::kDeleteProperty, name) != kFalseAtom;
}

bool ProxyObject::hasAtomProperty(Atom name) {
    return callTrap(ProxyClass::kHasProperty, name) != kFalseAtom;
}

Atom ProxyObject::getMultinameProperty(const Multiname* name) {
    return callTrap(ProxyClass::kGetProperty, qnameOf(name));
}

void ProxyObject::setMultinameProperty(const Multiname* name, Atom value) {
    callTrap(ProxyClass::kSetProperty, qnameOf(name), value);
}

bool ProxyObject::deleteMultinameProperty(const Multiname* name) {
    return callTrap(ProxyClass::kDeleteProperty, qnameOf(name)) != kFalseAtom;
}

bool ProxyObject::hasMultinameProperty(const Multiname* name) {
    return callTrap(ProxyClass::kHasProperty, qnameOf(name)) != kFalseAtom;
}

Atom ProxyObject::getUintProperty(uint32_t index) {
    return callTrap(ProxyClass::kGetProperty, indexName(index));
}

void ProxyObject::setUintProperty(uint32_t index, Atom value) {
    callTrap(ProxyClass::kSetProperty, indexName(index), value);
}

bool ProxyObject::delUintProperty(uint32_t index) {
    return callTrap(ProxyClass::kDeleteProperty, indexName(index)) != kFalseAtom;
}

bool ProxyObject::hasUintProperty(uint32_t index) {
    return callTrap(ProxyClass::kHasProperty, indexName(index)) != kFalseAtom;
}

Atom ProxyObject::nextName(int index) {
    return callTrap(ProxyClass::kNextName, intToAtom(index));
}

Atom ProxyObject::nextValue(int index) {
    return callTrap(ProxyClass::kNextValue, intToAtom(index));
}

int ProxyObject::nextNameIndex(int index) {
    // An override may return any value, so it is converted to the int the enumeration needs.
    return core()->toInt32(callTrap(ProxyClass::kNextNameIndex, intToAtom(index)));
}

}  // namespace Quenvar
