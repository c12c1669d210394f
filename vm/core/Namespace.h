#pragma once
// A script namespace: a prefix, an interned URI with the namespace kind in its low three
// bits, and an API version.
//
// The core interns every namespace except the private ones a bytecode block makes for
// itself, which carry the null string atom as prefix. So two interned namespaces are the
// same object exactly when their URI-and-kind words and API versions are equal, and a
// private namespace equals only itself. The prefix and the URI are counted references.

#include <cstddef>
#include <cstdint>

#include "base/memory/RCObject.h"
#include "vm/core/ApiVersion.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"

namespace Quenvar {

class String;

class Namespace : public Zunder::RCObject {
public:
    static constexpr uint32_t kAllocFlags = Zunder::kGCZero | Zunder::kGCContainsPointers |
                                            Zunder::kGCFinalize | Zunder::kGCReferenceCounted |
                                            Zunder::kGCExactlyTraced;
    enum Kind : uint32_t {
        kPublic = 0,
        kProtected = 1,
        kPackageInternal = 2,
        kPrivate = 3,
        kExplicit = 4,
        kStaticProtected = 5,
    };
    static constexpr uintptr_t kKindMask = 7;

    // Allocated from the collector of `uri`.
    static Namespace* create(Atom prefix, String* uri, Kind kind, ApiVersionRank rank);

    ~Namespace() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Atom getPrefix() const { return m_prefix; }
    // What scripts read as `prefix` and `uri`.
    Atom get_prefix() const { return m_prefix; }
    String* get_uri() const { return getURI(); }
    String* getURI() const { return reinterpret_cast<String*>(m_uriAndKind & ~kKindMask); }
    Kind getKind() const { return Kind(m_uriAndKind & kKindMask); }
    uintptr_t getUriAndKind() const { return m_uriAndKind; }
    // The rank of the namespace's API version in its core's series.
    ApiVersionRank getApiVersionRank() const { return m_rank; }
    Atom toAtom() const { return namespaceToAtom(this); }

    bool isPublic() const { return getKind() == kPublic && getURI()->isEmpty(); }
    bool hasPrefix() const;
    bool isPrivateToBlock() const { return isNullAtom(m_prefix); }
    bool equalTo(const Namespace* other) const;

    // For-in over a namespace: index 1 is "uri" with the URI, index 2 "prefix" with the
    // prefix; other indices give the null string name and the undefined value.
    int nextNameIndex(int index) const { return index < 2 ? index + 1 : 0; }
    Atom nextName(int index) const;
    Atom nextValue(int index) const;
    // The object plus its string prefix and its URI.
    size_t bytesUsed() const;

private:
    Namespace(Atom prefix, String* uri, Kind kind, ApiVersionRank rank);

    Atom m_prefix = 0;
    uintptr_t m_uriAndKind = 0;
    ApiVersionRank m_rank;
    // gcTrace names the prefix atom and the URI.
};

}  // namespace Quenvar
