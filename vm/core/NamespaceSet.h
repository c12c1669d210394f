#pragma once
// A fixed-size set of namespaces that an unqualified name is looked up in.
//
// The word after the vtable holds the member count shifted left by one; bit 0 says that
// some member is public. Members are counted references, stored after the header, one
// word each; a set is made with all members null and filled once by its maker.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace Quenvar {

class Namespace;

class NamespaceSet : public Zunder::GCTraceableObject {
public:
    static NamespaceSet* create(Zunder::GC* gc, uint32_t count);
    static NamespaceSet* createSingle(Zunder::GC* gc, Namespace* ns);

    ~NamespaceSet() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t count() const { return m_countAndFlags >> 1; }
    bool containsAnyPublicNamespace() const { return m_countAndFlags & 1; }
    Namespace* nsAt(uint32_t index) const { return m_namespaces[index]; }
    // Stores member `index` and notes it when it is public.
    void setNsAt(uint32_t index, Namespace* ns);

private:
    explicit NamespaceSet(uint32_t count) : m_countAndFlags(count << 1) {}

    uint32_t m_countAndFlags;
    Zunder::RCMember<Namespace> m_namespaces[1];
    // gcTrace names every member.
};

}  // namespace Quenvar
