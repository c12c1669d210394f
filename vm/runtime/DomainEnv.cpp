#include "vm/runtime/DomainEnv.h"

#include <algorithm>
#include <new>

#include "base/memory/FixedAlloc.h"
#include "base/memory/FixedMalloc.h"
#include "base/memory/GC.h"
#include "base/memory/SystemAlloc.h"
#include "base/vmpi/RandomBlock.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/TelemetryConnection.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

uintptr_t recordCookie() {
    return uintptr_t(Zunder::guardCookie64(Zunder::CookieSlot::DomainMemoryRecord));
}
uintptr_t pointerCookie() {
    return uintptr_t(Zunder::guardCookie64(Zunder::CookieSlot::DomainMemoryPointer));
}
uint32_t sizeCookie() {
    return Zunder::guardCookie32(Zunder::CookieSlot::DomainMemorySize);
}

// Methods and script environments are collected but not counted: in the table's atoms
// they carry tag 7, the tag of uncounted pointers, so the table traces them and the
// atom store rule never counts them.
Atom uncountedAtom(const void* object) {
    return reinterpret_cast<Atom>(object) | kAtomTagDouble;
}

}  // namespace

// Four words, each of which a reader recomputes from the plain fields.
struct DomainEnv::GuardRecord {
    uintptr_t defaultBuffer;  // default buffer XOR pointer cookie
    uintptr_t base;           // base XOR pointer cookie
    uint64_t size;            // size XOR size cookie
    uintptr_t sizeAndBase;    // size XOR base XOR pointer cookie
};

// What the environment owns, allocated before the environment's own memory so the
// collector never meets an environment whose constructor has not run.
struct DomainEnv::Parts {
    HeapAtomHashtable* scriptEnvs;
    uint8_t* defaultBuffer;
    GuardRecord* guardRecord;
};

DomainEnv* DomainEnv::create(AvmCore* core, Domain* domain, DomainEnv* baseEnv) {
    Zunder::GC* gc = core->gc;
    const uint32_t chainCount = baseEnv ? baseEnv->m_chainCount + 1 : 1;
    Parts parts;
    parts.scriptEnvs = new (gc) HeapAtomHashtable(gc, kScriptEnvsCapacity);
    parts.defaultBuffer =
        static_cast<uint8_t*>(Zunder::systemAlloc(kDefaultDomainMemorySize, Zunder::kSystemAllocZero));
    parts.guardRecord = static_cast<GuardRecord*>(
        Zunder::FixedMalloc::instance()->alloc(sizeof(GuardRecord), Zunder::FixedAlloc::kCanFail));
    if (!parts.guardRecord) {
        Zunder::systemFree(parts.defaultBuffer);
        Toplevel* toplevel = baseEnv ? baseEnv->toplevel() : nullptr;
        if (!toplevel) Zunder::immediateStop();
        toplevel->throwError(ErrorId::OutOfMemory);
    }
    void* memory = gc->allocExtra(sizeof(DomainEnv), sizeof(Zunder::GCMember<DomainEnv>) * size_t(chainCount),
                                  Zunder::kGCTracedFinalized);
    DomainEnv* env = ::new (memory) DomainEnv(parts, domain, baseEnv, chainCount);
    core->domainEnvs.add(env);
    return env;
}

DomainEnv::DomainEnv(const Parts& parts, Domain* domain, DomainEnv* baseEnv, uint32_t chainCount)
    : m_scriptEnvs(parts.scriptEnvs),
      m_domain(domain),
      m_defaultDomainMemory(parts.defaultBuffer),
      m_domainMemoryBase(parts.defaultBuffer),
      m_domainMemorySize(kDefaultDomainMemorySize),
      m_guardRecordWord(reinterpret_cast<uintptr_t>(parts.guardRecord) ^ recordCookie()),
      m_chainCount(chainCount) {
    parts.guardRecord->defaultBuffer = reinterpret_cast<uintptr_t>(m_defaultDomainMemory) ^ pointerCookie();
    writeGuardRecord();
    ::new (&chain()[0]) Zunder::GCMember<DomainEnv>(this);
    for (uint32_t i = 1; i < chainCount; ++i)
        ::new (&chain()[i]) Zunder::GCMember<DomainEnv>(baseEnv->domainEnvAt(i - 1));
}

DomainEnv::~DomainEnv() {
    Zunder::systemFree(m_defaultDomainMemory);
    Zunder::FixedMalloc::instance()->free(guardRecord());
    m_domainMemoryObject = nullptr;
    m_defaultDomainMemory = nullptr;
    m_domainMemoryBase = nullptr;
    m_domainMemorySize = 0;
    m_guardRecordWord = 0;
}

bool DomainEnv::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_scriptEnvs);
    gc->traceObjectPointer(m_domain);
    gc->traceObjectPointer(m_toplevel);
    gc->traceObjectPointer(m_domainMemoryObject);
    for (uint32_t i = 0; i < m_chainCount; ++i) gc->traceObjectPointer(chain()[i]);
    return false;
}

Toplevel* DomainEnv::toplevel() const {
    for (uint32_t i = 0; i < m_chainCount; ++i)
        if (Toplevel* found = domainEnvAt(i)->m_toplevel) return found;
    return nullptr;
}

ScriptEnv* DomainEnv::getScriptEnv(MethodInfo* script) const {
    const Atom found = m_scriptEnvs->get(uncountedAtom(script));
    return isDoubleAtom(found) ? static_cast<ScriptEnv*>(atomPtr(found)) : nullptr;
}

void DomainEnv::addScriptEnv(MethodInfo* script, ScriptEnv* env) {
    if (!script || !env) return;
    m_scriptEnvs->add(uncountedAtom(script), uncountedAtom(env), toplevel());
}

// ----- domain memory

DomainEnv::GuardRecord* DomainEnv::guardRecord() const {
    static_assert(sizeof(GuardRecord) == 32, "the guard record is four words");
    return reinterpret_cast<GuardRecord*>(m_guardRecordWord ^ recordCookie());
}

void DomainEnv::writeGuardRecord() {
    GuardRecord* record = guardRecord();
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_domainMemoryBase);
    record->base = base ^ pointerCookie();
    record->size = m_domainMemorySize ^ sizeCookie();
    record->sizeAndBase = uintptr_t(m_domainMemorySize) ^ base ^ pointerCookie();
}

void DomainEnv::checkDomainMemory() const {
    const GuardRecord* record = guardRecord();
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_domainMemoryBase);
    const bool intact =
        record->defaultBuffer == (reinterpret_cast<uintptr_t>(m_defaultDomainMemory) ^ pointerCookie()) &&
        record->base == (base ^ pointerCookie()) &&
        record->size == uint64_t(m_domainMemorySize ^ sizeCookie()) &&
        record->sizeAndBase == (uintptr_t(m_domainMemorySize) ^ base ^ pointerCookie());
    if (!intact) Zunder::immediateStop();
}

void DomainEnv::setDomainMemory(uint8_t* base, size_t size) {
    if (guardRecord()->defaultBuffer !=
        (reinterpret_cast<uintptr_t>(m_defaultDomainMemory) ^ pointerCookie()))
        Zunder::immediateStop();
    if (size < kDefaultDomainMemorySize) {
        base = m_defaultDomainMemory;
        size = kDefaultDomainMemorySize;
    }
    m_domainMemoryBase = base;
    m_domainMemorySize = uint32_t(std::min<size_t>(size, kMaxDomainMemorySize));
    writeGuardRecord();
    Toplevel* owner = toplevel();
    TelemetryConnection* telemetry = owner ? owner->core()->telemetry : nullptr;
    if (telemetry && telemetry->isActive())
        telemetry->writeValueMetric(".mem.bytearray.orwend", m_domainMemorySize >> 10);
}

bool DomainEnv::setDomainMemoryObject(DomainMemoryByteArray* byteArray) {
    DomainMemoryByteArray* previous = m_domainMemoryObject;
    if (byteArray) {
        if (!byteArray->addSubscriber(this)) return false;
        if (previous && previous != byteArray) previous->removeSubscriber(this);
        m_domainMemoryObject = byteArray;
        return true;
    }
    if (previous) previous->removeSubscriber(this);
    m_domainMemoryObject = nullptr;
    setDomainMemory(m_defaultDomainMemory, kDefaultDomainMemorySize);
    return true;
}

void DomainEnv::refreshDomainMemories(AvmCore* core) {
    for (uint32_t i = 0; i < core->domainEnvs.length(); ++i) {
        DomainEnv* env = core->domainEnvs.get(i);
        if (env && env->m_domainMemoryObject) env->m_domainMemoryObject->notifySubscribers();
    }
}

}  // namespace Quenvar
