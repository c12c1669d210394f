/*
 * Builds, compares, traces and releases namespace objects whose URI pointer and kind share one
 * word. Code that needs the URI goes through getURI(), which masks the kind bits off, while
 * equalTo compares the packed word whole. The constructor takes a counted reference on the prefix
 * and the URI, and the destructor gives both back.
 */
#include "vm/core/Namespace.h"

#include "base/memory/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace Quenvar {

static_assert(sizeof(Namespace) == 40, "a namespace is five words");

Namespace* Namespace::create(Atom prefix, String* uri, Kind kind, ApiVersionRank rank) {
    return new (Zunder::GC::gcOf(uri), kAllocFlags) Namespace(prefix, uri, kind, rank);
}

// The URI word is tagged, so its reference is counted by hand: incrementRef here pairs with
// releaseCountedReference in the destructor. Kind 5 on a URI at 0x1000 is stored as 0x1005, and
// masking with ~7 gives 0x1000 back, which needs strings aligned to 8 bytes.
Namespace::Namespace(Atom prefix, String* uri, Kind kind, ApiVersionRank rank) : m_rank(rank) {
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    AvmCore::atomWriteBarrierInit(gc, this, &m_prefix, prefix);
    uri->incrementRef();
    Zunder::GC::writeBarrier(
        gc, this, &m_uriAndKind,
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(uri) | uintptr_t(kind)));
    Zunder::sampleNewObject(this, Zunder::kNewNamespaceTypeTag);
}

Namespace::~Namespace() {
    AvmCore::atomWriteBarrierClear(&m_prefix);
    if (String* uri = getURI()) Zunder::releaseCountedReference(uri);
    m_uriAndKind = 0;
    m_rank = 0;
}

bool Namespace::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceAtom(m_prefix);
    gc->traceObjectPointer(getURI());
    return false;
}

bool Namespace::hasPrefix() const {
    if (!isStringAtom(m_prefix)) return false;
    const String* prefix = atomString(m_prefix);
    return prefix->length() > 0 && prefix->isInterned();
}

bool Namespace::equalTo(const Namespace* other) const {
    if (other == this) return true;
    // Two private namespaces can hold the same URI, kind and rank, so they are ruled out before
    // the words are compared.
    if (!other || isPrivateToBlock() || other->isPrivateToBlock()) return false;
    return m_uriAndKind == other->m_uriAndKind && m_rank == other->m_rank;
}

Atom Namespace::nextName(int index) const {
    if (index != 1 && index != 2) return kNullStringAtom;
    AvmCore* core = AvmCore::coreOf(Zunder::GC::gcOf(this));
    return stringToAtom(core->internConstantStringLatin1(index == 1 ? "uri" : "prefix"));
}

Atom Namespace::nextValue(int index) const {
    if (index == 1) return stringToAtom(getURI());
    if (index == 2) return m_prefix;
    return kUndefinedAtom;
}

size_t Namespace::bytesUsed() const {
    size_t bytes = sizeof(Namespace) + getURI()->bytesUsed();
    if (isStringAtom(m_prefix)) bytes += atomString(m_prefix)->bytesUsed();
    return bytes;
}

}  // namespace Quenvar
