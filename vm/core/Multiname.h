#pragma once
// A qualified script name as the parser, verifier, interpreter and compiled code pass
// it around: a name (an interned string, or null for the any name), one namespace or a
// namespace set (the set flag says which), flags, and the multiname index of the type
// parameter of a parameterized type name. Names and URIs are interned, so names
// compare by identity.
//
// A multiname on the stack or in a register holds its name and namespace uncounted,
// and is copied as plain words. A multiname inside a collected object owns one counted
// reference to its name and to its single namespace (a set is not counted): it is
// written only through `setMultiname`, which stores through the write barriers, and
// emptied by `clear`; its owner traces it with `gcTrace`. The plain setters are for
// multinames outside the heap.

#include <cstddef>
#include <cstdint>

namespace Zunder {
class GC;
}

namespace Quenvar {

class Namespace;
class NamespaceSet;
class PrintWriter;
class String;

class Multiname {
public:
    // Bits of the flags word.
    static constexpr uint32_t kAttribute = 0x01;
    static constexpr uint32_t kQName = 0x02;
    static constexpr uint32_t kRuntimeNamespace = 0x04;
    static constexpr uint32_t kRuntimeName = 0x08;
    static constexpr uint32_t kNamespaceSet = 0x10;
    static constexpr uint32_t kParameterizedType = 0x20;

    // Print modes.
    enum PrintMode : int { kPrintFull = 0, kPrintNameOnly = 1, kPrintNamespacesOnly = 2 };

    Multiname() = default;
    // A QName: exactly one namespace.
    Multiname(Namespace* ns, String* name, bool attribute = false)
        : m_name(name), m_namespace(ns), m_flags(kQName | (attribute ? kAttribute : 0)) {}
    // An unqualified name looked up in a set.
    Multiname(NamespaceSet* set, String* name, bool attribute = false)
        : m_name(name), m_namespaceSet(set), m_flags(kNamespaceSet | (attribute ? kAttribute : 0)) {}

    // ----- name
    String* getName() const { return m_name; }
    void setName(String* name) { m_name = name; }
    bool isAnyName() const { return !isRuntimeName() && !m_name; }

    // ----- namespace or set
    bool isNamespaceSet() const { return m_flags & kNamespaceSet; }
    // The set, or null when the name has a single namespace.
    NamespaceSet* getNamespaceSet() const { return isNamespaceSet() ? m_namespaceSet : nullptr; }
    // The i-th member of the set (null when the set is null), else the namespace.
    Namespace* getNamespace(uint32_t index = 0) const {
        return isNamespaceSet() ? namespaceInSet(index) : m_namespace;
    }
    uint32_t namespaceCount() const { return isNamespaceSet() ? setCount() : 1; }
    void setNamespace(Namespace* ns);
    void setNamespaceSet(NamespaceSet* set);
    // Neither a set nor a runtime namespace, and no namespace: any namespace matches.
    bool isAnyNamespace() const { return !(m_flags & (kNamespaceSet | kRuntimeNamespace)) && !m_namespace; }
    // True when the set holds a public namespace, or the namespace is public.
    bool containsAnyPublicNamespace() const;

    // ----- flags
    uint32_t getFlags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    bool isAttribute() const { return m_flags & kAttribute; }
    void setAttribute(bool on) { setFlag(kAttribute, on); }
    bool isQName() const { return m_flags & kQName; }
    void setQName(bool on) { setFlag(kQName, on); }
    bool isRuntimeNamespace() const { return m_flags & kRuntimeNamespace; }
    void setRuntimeNamespace(bool on) { setFlag(kRuntimeNamespace, on); }
    bool isRuntimeName() const { return m_flags & kRuntimeName; }
    void setRuntimeName(bool on) { setFlag(kRuntimeName, on); }
    bool isParameterizedType() const { return m_flags & kParameterizedType; }
    uint32_t getTypeParameter() const { return m_typeParameter; }
    void setTypeParameter(uint32_t multinameIndex) {
        m_typeParameter = multinameIndex;
        m_flags |= kParameterizedType;
    }

    // Whether this name (a pattern) matches `other`, a QName-like name; `other` may be
    // null, which only a nameless non-QName pattern matches.
    bool matches(const Multiname* other) const;

    // ----- multinames inside collected objects
    // Copies `source` into this multiname with write barriers. `container` is the
    // collected object holding this record; when null it is found from the record's
    // address.
    void setMultiname(const Multiname& source, const void* container = nullptr);
    // Releases the name and namespace references and zeroes the record.
    void clear();
    void gcTrace(Zunder::GC* gc) const;

    // ----- printing
    void print(PrintWriter& writer, int mode = kPrintFull) const;
    // A namespace that is not public (and, with `onlyPublicKind`, only one whose kind
    // is public) prints "@" for an attribute, its URI and "::" before the name; any
    // other prints the bare name.
    static void printQualified(PrintWriter& writer, const Namespace* ns, const String* name, bool attribute,
                               bool onlyPublicKind);

private:
    Namespace* namespaceInSet(uint32_t index) const;
    uint32_t setCount() const;
    void setFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    void printNamePart(PrintWriter& writer) const;
    bool holdsCountedNamespace() const { return !isNamespaceSet(); }

    String* m_name = nullptr;
    union {
        Namespace* m_namespace = nullptr;
        NamespaceSet* m_namespaceSet;
    };
    uint32_t m_flags = 0;
    uint32_t m_typeParameter = 0;
    // gcTrace names m_name and m_namespace (or m_namespaceSet).
};

}  // namespace Quenvar
