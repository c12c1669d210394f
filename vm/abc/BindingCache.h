#pragma once
// A direct-mapped memory of the bindings that names have in types, in front of the
// walk through a type's binding tables and those of its bases.
//
// An entry answers for one type and one name: the local name, its namespace or
// namespace set, and the name's flags. Only resolved types are stored, and their
// bindings never change, so an entry stays true as long as it lives. Each entry holds
// its type, local name and namespace (or set) alive: no object an entry compares with
// can be freed and its address reused by another while the entry is there. A new
// answer replaces whatever entry its hash shares; ambiguous names are never stored, so
// their error is raised by the full walk every time.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/abc/Binding.h"

namespace Quenvar {

class Multiname;
class Namespace;
class NamespaceSet;
class String;
class Traits;

class BindingCache final : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kEntryCount = 256;

    static BindingCache* create(Zunder::GC* gc);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // True with the binding when the pair is stored.
    bool find(const Traits* type, const Multiname* name, Binding& binding) const;
    // For a resolved type and a name with a local name and at least one namespace.
    void store(Traits* type, const Multiname* name, Binding binding);

private:
    static constexpr uint32_t kEntriesPerTraceStep = 64;

    struct Entry {
        Zunder::GCMember<Traits> type;
        Zunder::RCMember<String> name;
        Zunder::RCMember<Namespace> ns;
        Zunder::GCMember<NamespaceSet> namespaceSet;
        uint32_t flags = 0;
        Binding binding = kNoBinding;
    };

    static uint32_t indexOf(const Traits* type, const Multiname* name);
    static bool holds(const Entry& entry, const Traits* type, const Multiname* name);

    Entry m_entries[kEntryCount];
    // gcTrace names the type, name, namespace and namespace set of every entry.
};

}  // namespace Quenvar
