#pragma once
// A core, a root that keeps the tables under test reachable, and makers of atoms of
// every kind: strings, integers, doubles and counted test objects that report
// their destruction.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "base/memory/GCRoot.h"
#include "base/memory/RCObject.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/Atom.h"
#include "vm/core/HeapAtomHashtable.h"

namespace Quenvar {

class AtomTableTest : public CoreTest {
protected:
    // A counted object standing for a script object in atoms of tag 1.
    class Probe : public Zunder::RCObject {
    public:
        explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
        ~Probe() override {
            if (m_destroyed) ++*m_destroyed;
        }

    private:
        int* m_destroyed;
    };

    void SetUp() override {
        CoreTest::SetUp();
        // A counting root, so reaps leave what it holds too, and a plain one over it, so
        // marking finds what it holds from its first slice on.
        m_held = static_cast<void**>(gc->allocRCRoot(kHeldCount * sizeof(void*)));
        m_root = std::make_unique<Zunder::GCRoot>(gc, m_held, kHeldCount * sizeof(void*));
    }
    void TearDown() override {
        m_root.reset();
        gc->freeRCRoot(m_held);
        CoreTest::TearDown();
    }

    // A table that lives as long as the test, held from the root.
    template <class Table = HeapAtomHashtable>
    Table* newTable(uint32_t capacity = 2) {
        auto* table = new (gc) Table(gc, capacity);
        for (size_t i = 0; i < kHeldCount; ++i) {
            if (!m_held[i]) {
                m_held[i] = table;
                return table;
            }
        }
        ADD_FAILURE() << "too many tables";
        return table;
    }

    Atom str(std::string_view text) { return stringToAtom(latin1(text)); }
    // Non-integral values, so that the atom is a box.
    Atom num(double value) { return core->doubleToAtom(value); }
    Atom obj(int* destroyed = nullptr) {
        return reinterpret_cast<Atom>(new (gc) Probe(destroyed)) | kAtomTagObject;
    }
    static Atom integer(int32_t value) { return intToAtom(value); }

    // Collects without looking at the stack: what only the stack held dies.
    void collect() { gc->collect(false, true); }

    static constexpr size_t kHeldCount = 8;
    void** m_held = nullptr;

private:
    std::unique_ptr<Zunder::GCRoot> m_root;
};

}  // namespace Quenvar
