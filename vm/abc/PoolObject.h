#pragma once
// The parsed form of one bytecode block: its constant pools, methods, classes and
// scripts. So far it carries what running code asks of its block: the core, the API
// version the block was parsed for and whether it is the builtin block, whose code is
// invisible to questions about "the running code".

#include <cstdint>

#include "memory/GCObject.h"

namespace Quenvar {

class AvmCore;

class PoolObject : public Zunder::GCTraceableObject {
public:
    PoolObject(AvmCore* core, int32_t apiVersion, bool isBuiltin)
        : core(core), apiVersion(apiVersion), isBuiltin(isBuiltin) {}

    bool gcTrace(Zunder::GC* /*gc*/, size_t /*cursor*/) override { return false; }

    AvmCore* const core;
    const int32_t apiVersion;
    const bool isBuiltin;
};

}  // namespace Quenvar
