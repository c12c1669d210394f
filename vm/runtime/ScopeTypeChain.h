#pragma once
// The types of the scope entries a method's environment will capture, for the code
// that is checked and compiled against them. The first `size` entries are captured
// from outside; `fullSize` counts one more when an extra entry is appended. An entry is
// a type with bit 0 set when the scope is a `with` scope (its names are looked up
// dynamically).

#include <cstdint>

#include "base/memory/GCMember.h"

namespace Quenvar {

class FrameState;
class Traits;

class ScopeTypeChain : public Zunder::GCTraceableObject {
public:
    struct Scope {
        Traits* type;
        bool isWith;
    };

    // From `types`, ended by a null entry: with n types, size n - 1 and full size n.
    static ScopeTypeChain* createExplicit(Zunder::GC* gc, Traits* traits, Traits* const* types);
    // The outer chain's captured entries, then `scopes`, then `append` (captured too),
    // then `extra` (counted only in the full size). Null `append` and `extra` add nothing.
    static ScopeTypeChain* create(Zunder::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                  const Scope* scopes, uint32_t count, Traits* append = nullptr,
                                  Traits* extra = nullptr);
    // As `create`, from plain types of which the last `withCount` are `with` scopes.
    static ScopeTypeChain* createFromTypes(Zunder::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                           Traits* const* types, uint32_t count, uint32_t withCount,
                                           Traits* append = nullptr, Traits* extra = nullptr);
    // As `create`, with the scope entries of a verifier frame state below its scope depth.
    static ScopeTypeChain* createFromFrameState(Zunder::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                                FrameState* state, Traits* append = nullptr,
                                                Traits* extra = nullptr);
    // The chain itself when it belongs to `traits` already, else a copy for `traits`.
    static ScopeTypeChain* cloneWithNewTraits(ScopeTypeChain* chain, Zunder::GC* gc, Traits* traits);
    static bool equals(const ScopeTypeChain* a, const ScopeTypeChain* b);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t size() const { return m_size; }
    uint32_t fullSize() const { return m_fullSize; }
    Traits* traits() const { return m_traits; }
    Traits* getScopeTraitsAt(uint32_t index) const {
        return reinterpret_cast<Traits*>(m_entries[index] & ~kWithBit);
    }
    bool getScopeIsWithAt(uint32_t index) const { return m_entries[index] & kWithBit; }

private:
    static constexpr uintptr_t kWithBit = 1;

    static ScopeTypeChain* allocate(Zunder::GC* gc, Traits* traits, uint32_t size, uint32_t fullSize);
    ScopeTypeChain(Traits* traits, uint32_t size, uint32_t fullSize);
    static void* operator new(size_t, void* memory) { return memory; }
    void setEntry(uint32_t index, Traits* type, bool isWith);

    uint32_t m_size;
    uint32_t m_fullSize;
    Zunder::GCMember<Traits> m_traits;
    // Stored through the barrier with the tag clear, then tagged.
    uintptr_t m_entries[1];
    // gcTrace names m_traits and every entry's type, untagged; the entries follow the
    // object.
};

}  // namespace Quenvar
