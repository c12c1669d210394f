#pragma once
// The run-time side of a domain: it binds the domain to a toplevel, holds the script
// environments made for the domain's scripts, and owns the domain memory, the flat byte
// buffer that the fast memory operations of scripts read and write.
//
// The chain of environments is flattened like the domain's: entry 0 is this one, then
// its base environment and the base's chain.
//
// Domain memory is either the environment's own zeroed 1024-byte default buffer (size
// 1024) or the storage of a byte array, at least 1024 and at most 0x7fffffff bytes; a
// smaller storage falls back to the default buffer. Readers index the memory with the
// plain base and size, so a stray write to either would let scripts reach any memory:
// every change of them also rewrites a guard record kept outside the object, each word
// XORed with a cookie, and `checkDomainMemory` stops the process at the first word that
// disagrees with the plain fields.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class AvmCore;
class Domain;
class DomainEnv;
class HeapAtomHashtable;
class MethodInfo;
class ScriptEnv;
class Toplevel;

// What a domain environment needs of the byte array whose bytes it uses as domain
// memory. The byte array keeps its subscribers weakly and calls
// `DomainEnv::setDomainMemory` on each whenever its storage moves or changes size.
class DomainMemoryByteArray : public ScriptObject {
public:
    using ScriptObject::ScriptObject;

    // Refuses (false) while the array is shorter than 1024 bytes; otherwise registers
    // `env` once and at once tells it the storage and length.
    virtual bool addSubscriber(DomainEnv* env) = 0;
    virtual bool removeSubscriber(DomainEnv* env) = 0;
    // Tells every subscriber the storage and length again.
    virtual void notifySubscribers() {}
};

class DomainEnv final : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kDefaultDomainMemorySize = 1024;
    static constexpr uint32_t kMaxDomainMemorySize = 0x7fffffff;
    static constexpr uint32_t kScriptEnvsCapacity = 2;

    // Adds the new environment to the core's list of domain environments. Failing to
    // allocate the guard record raises MemoryError 1000 through the nearest toplevel of
    // the base chain (the process stops without one).
    static DomainEnv* create(AvmCore* core, Domain* domain, DomainEnv* baseEnv);
    // The byte array of the domain memory of every live domain environment of `core`
    // tells its subscribers the storage again.
    static void refreshDomainMemories(AvmCore* core);
    ~DomainEnv() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Domain* domain() const { return m_domain; }
    uint32_t chainCount() const { return m_chainCount; }
    // Entry 0 is this environment.
    DomainEnv* domainEnvAt(uint32_t index) const { return chain()[index]; }
    DomainEnv* base() const { return m_chainCount > 1 ? domainEnvAt(1) : nullptr; }

    // This environment's toplevel, else the one of the nearest environment up the chain
    // that has one; null when none has.
    Toplevel* toplevel() const;
    void setToplevel(Toplevel* toplevel) { m_toplevel = toplevel; }

    // The script environments of this environment, by script.
    ScriptEnv* getScriptEnv(MethodInfo* script) const;
    void addScriptEnv(MethodInfo* script, ScriptEnv* env);

    // ----- domain memory
    uint8_t* domainMemoryBase() const { return m_domainMemoryBase; }
    uint32_t domainMemorySize() const { return m_domainMemorySize; }
    DomainMemoryByteArray* domainMemoryObject() const { return m_domainMemoryObject; }
    // Stops the process unless the base, the size and the default buffer agree with the
    // guard record.
    void checkDomainMemory() const;
    // A byte array becomes the domain memory unless it refuses the subscription (false,
    // nothing changes); null returns to the default buffer.
    bool setDomainMemoryObject(DomainMemoryByteArray* byteArray);
    // The byte array's storage: below 1024 bytes the default buffer is used, above
    // 0x7fffffff only that many bytes.
    void setDomainMemory(uint8_t* base, size_t size);

private:
    friend class DomainMemoryTest;
    struct GuardRecord;
    struct Parts;

    DomainEnv(const Parts& parts, Domain* domain, DomainEnv* baseEnv, uint32_t chainCount);
    GuardRecord* guardRecord() const;
    void writeGuardRecord();
    Zunder::GCMember<DomainEnv>* chain() { return reinterpret_cast<Zunder::GCMember<DomainEnv>*>(this + 1); }
    const Zunder::GCMember<DomainEnv>* chain() const {
        return reinterpret_cast<const Zunder::GCMember<DomainEnv>*>(this + 1);
    }

    Zunder::GCMember<HeapAtomHashtable> m_scriptEnvs;
    Zunder::GCMember<Domain> m_domain;
    Zunder::GCMember<Toplevel> m_toplevel;
    uint8_t* m_defaultDomainMemory;
    uint8_t* m_domainMemoryBase;
    uint32_t m_domainMemorySize;
    // The guard record's address XOR the record cookie.
    uintptr_t m_guardRecordWord;
    Zunder::RCMember<DomainMemoryByteArray> m_domainMemoryObject;
    uint32_t m_chainCount;
    // gcTrace names m_scriptEnvs, m_domain, m_toplevel, m_domainMemoryObject and every
    // chain entry; the chain follows the object. The default buffer and the guard
    // record are not collected memory.
};

}  // namespace Quenvar
