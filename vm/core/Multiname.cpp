/*
 * Implements matching, barriered copying, tracing and printing of multinames. The namespace and
 * the set share one union field, and the set flag in m_flags decides which of them is read, how
 * the field is counted and how it is traced. Code that changes the form must therefore keep flag
 * and field in step. Printing handles any, runtime and QName namespaces first and consults the
 * print mode only for what remains.
 */
#include "vm/core/Multiname.h"

#include "base/memory/GC.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"

namespace Quenvar {

static_assert(sizeof(Multiname) == 24, "a multiname is three words");

Namespace* Multiname::namespaceInSet(uint32_t index) const {
    return m_namespaceSet && index < m_namespaceSet->count() ? m_namespaceSet->nsAt(index) : nullptr;
}

uint32_t Multiname::setCount() const {
    return m_namespaceSet ? m_namespaceSet->count() : 0;
}

// Flag and field change together, because a namespace pointer left under the set flag would be
// read as a set. No barrier runs and no count changes here.
void Multiname::setNamespace(Namespace* ns) {
    m_flags &= ~kNamespaceSet;
    m_namespace = ns;
}

void Multiname::setNamespaceSet(NamespaceSet* set) {
    m_flags |= kNamespaceSet;
    m_namespaceSet = set;
}

bool Multiname::containsAnyPublicNamespace() const {
    if (isNamespaceSet()) return m_namespaceSet && m_namespaceSet->containsAnyPublicNamespace();
    return m_namespace && m_namespace->isPublic();
}

// The attribute test comes first, so even an any-name pattern rejects a name of the other
// attribute kind. A QName without a name does not take the any-name exit: it matches only a name
// that is null too. Namespaces compare by URI and kind, so distinct namespace objects can match
// and API versions play no part. Only the first namespace of `other` is considered.
bool Multiname::matches(const Multiname* other) const {
    if (other && isAttribute() != other->isAttribute()) return false;
    if (!isRuntimeName() && !m_name && !isQName()) return true;
    if (!other || m_name != other->m_name) return false;
    if (isAnyNamespace()) return true;
    const Namespace* wanted = other->getNamespace();
    if (!wanted) return false;
    for (uint32_t i = 0, n = namespaceCount(); i < n; ++i) {
        const Namespace* ns = getNamespace(i);
        if (ns && ns->getUriAndKind() == wanted->getUriAndKind()) return true;
    }
    return false;
}

void Multiname::setMultiname(const Multiname& source, const void* container) {
    Zunder::GC* gc = container ? Zunder::GC::gcOf(container) : nullptr;
    auto storeCounted = [&](void* slot, Zunder::RCObject* value) {
        if (gc)
            Zunder::GC::writeBarrierRC(gc, container, slot, value);
        else
            Zunder::GC::writeBarrierRCSlot(slot, value);
    };
    auto storePlain = [&](void* slot, const void* value) {
        if (gc)
            Zunder::GC::writeBarrier(gc, container, slot, value);
        else
            Zunder::GC::writeBarrierSlot(slot, value);
    };
    storeCounted(&m_name, source.m_name);
    // The field is counted only while it holds a single namespace, so a switch between
    // the two forms empties it under the old form's rule first.
    if (source.holdsCountedNamespace()) {
        // The old set was never counted, so it is wiped plainly; the counted store would otherwise
        // treat it as a reference to give up.
        if (!holdsCountedNamespace()) m_namespaceSet = nullptr;
        storeCounted(&m_namespace, source.m_namespace);
    } else {
        if (holdsCountedNamespace()) Zunder::GC::clearRCSlot(&m_namespace);
        storePlain(&m_namespaceSet, source.m_namespaceSet);
    }
    // Written last, because holdsCountedNamespace() above must still see the form the field had
    // before the copy.
    m_flags = source.m_flags;
    m_typeParameter = source.m_typeParameter;
}

void Multiname::clear() {
    Zunder::GC::clearRCSlot(&m_name);
    if (holdsCountedNamespace())
        Zunder::GC::clearRCSlot(&m_namespace);
    else
        m_namespaceSet = nullptr;
    // Reset only after the namespace field is emptied, since the set flag chose how to do that.
    // The cleared record reads as any name in any namespace.
    m_flags = 0;
    m_typeParameter = 0;
}

void Multiname::gcTrace(Zunder::GC* gc) const {
    gc->traceObjectPointer(m_name);
    gc->traceObjectPointer(isNamespaceSet() ? static_cast<const void*>(m_namespaceSet) : m_namespace);
}

// ---------------------------------------------------------------------------------
// Printing

void Multiname::printNamePart(PrintWriter& writer) const {
    if (isRuntimeName())
        writer.writeCString("[]");
    else if (!m_name)
        writer.writeChar('*');
    else
        writer.writeString(m_name);
}

void Multiname::print(PrintWriter& writer, int mode) const {
    const char* attribute = isAttribute() ? "@" : "";
    if (isAnyNamespace()) {
        writer.writeCString(attribute).writeCString("*::");
        return printNamePart(writer);
    }
    if (isRuntimeNamespace()) {
        writer.writeCString(attribute).writeCString("[]::");
        return printNamePart(writer);
    }
    // A public namespace is left out: attribute `id` prints as "@id" there, but under a namespace
    // printed as "ns" it gives "ns::@id".
    if (isQName() && namespaceCount() == 1) {
        const Namespace* ns = getNamespace();
        if (!ns || !ns->isPublic()) writer.writeNamespace(ns).writeCString("::");
        writer.writeCString(attribute);
        return printNamePart(writer);
    }
    // Name-only output carries no "@", and a mode outside the enum prints nothing.
    if (mode == kPrintNameOnly) return printNamePart(writer);
    if (mode != kPrintFull && mode != kPrintNamespacesOnly) return;
    if (mode == kPrintFull) writer.writeCString(attribute);
    if (isNamespaceSet()) {
        writer.writeNamespaceSet(m_namespaceSet);
    } else {
        writer.writeChar('{');
        // m_namespace cannot be null here: a null single namespace has already left through the
        // any-namespace or the runtime-namespace branch.
        if (m_namespace->isPublic())
            writer.writeCString("public");
        else
            writer.writeNamespace(m_namespace);
        writer.writeChar('}');
    }
    if (mode == kPrintNamespacesOnly) return;
    writer.writeCString("::");
    printNamePart(writer);
}

// Unlike in print, "@" stands before the namespace, and a hidden namespace drops the "@" along
// with it.
void Multiname::printQualified(PrintWriter& writer, const Namespace* ns, const String* name, bool attribute,
                               bool onlyPublicKind) {
    const bool hidden = !ns || ns->isPublic() || (onlyPublicKind && ns->getKind() != Namespace::kPublic);
    if (!hidden) {
        if (attribute) writer.writeChar('@');
        writer.writeNamespace(ns).writeCString("::");
    }
    writer.writeString(name);
}

}  // namespace Quenvar
