#pragma once
// A heap observer that records what objects hand it, and that, attached as the memory
// sampler too, can visit an object while its constructor is still running: armed, it
// takes the next allocation for the object and visits it when the one after (the
// object's storage, made by its constructor) is reported.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/MemorySampler.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ContentsVisitorProbe : public ContentsVisitor, public Zunder::MemorySampler {
public:
    explicit ContentsVisitorProbe(Zunder::GC* gc) : m_gc(gc) {
        gc->setMemoryObserver(this);
        gc->setMemorySampler(this);
    }
    ~ContentsVisitorProbe() override {
        m_gc->setMemoryObserver(nullptr);
        m_gc->setMemorySampler(nullptr);
    }

    void objectConstructed(const void* object) override { constructed.push_back(object); }
    void visitAtoms(const uintptr_t* atoms, uint32_t count) override {
        atomLists.emplace_back(atoms, atoms + count);
    }
    void visitBlock(const void* block, size_t bytes) override { blocks.push_back({block, bytes}); }
    void visitTable(const AtomHashtable&) override { ++tables; }

    void recordAllocation(const void* address, int64_t) override {
        if (!m_armed) return;
        if (!earlyObject) {
            earlyObject = address;
            return;
        }
        m_armed = false;
        auto* object = static_cast<ScriptObject*>(const_cast<void*>(earlyObject));
        earlyBytes = object->bytesUsed();
        object->visitContents(*this);
    }
    void recordDeallocation(const void*, int64_t) override {}
    void storageMoved(const void*) override {}

    // The next allocation is the object to visit during its construction.
    void arm() {
        m_armed = true;
        earlyObject = nullptr;
    }

    struct Block {
        const void* address;
        size_t bytes;
    };
    const void* earlyObject = nullptr;
    size_t earlyBytes = 0;
    std::vector<const void*> constructed;
    std::vector<std::vector<uintptr_t>> atomLists;
    std::vector<Block> blocks;
    int tables = 0;

private:
    Zunder::GC* m_gc;
    bool m_armed = false;
};

}  // namespace Quenvar
