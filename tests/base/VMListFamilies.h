#pragma once
// The list families the shared-behaviour and guarded-length tests run over: each names
// its list type, its value type, whether the collector traces it, and how a test makes
// and drops a value. A fixture roots eight values of the family for one test.

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "base/memory/GCRoot.h"
#include "base/vmpi/VMList.h"
#include "tests/base/GCTestSupport.h"
#include "tests/base/VMListTestSupport.h"

namespace Zunder {

constexpr int kValueCount = 8;

struct GCListFamily {
    using List = GCList<Node>;
    using Value = Node*;
    static constexpr bool kTraced = true;
    static Value make(GC* gc, int /*i*/) { return new (gc) Node; }
    static void drop(Value /*value*/) {}
};

// The pool holds one count of its own on each value, so a reap leaves them alone.
struct RCListFamily {
    using List = RCList<Counted>;
    using Value = Counted*;
    static constexpr bool kTraced = true;
    static Value make(GC* gc, int /*i*/) {
        auto* value = new (gc) Counted;
        value->incrementRef();
        return value;
    }
    static void drop(Value value) { value->decrementRef(); }
};

struct AtomListFamily {
    using List = AtomList;
    using Value = Atom;
    static constexpr bool kTraced = true;
    static Value make(GC* /*gc*/, int i) { return intAtom(i + 1); }
    static void drop(Value /*value*/) {}
};

inline int g_pointees[kValueCount];

struct UnmanagedPointerListFamily {
    using List = UnmanagedPointerList<int>;
    using Value = int*;
    static constexpr bool kTraced = false;
    static Value make(GC* /*gc*/, int i) { return &g_pointees[i]; }
    static void drop(Value /*value*/) {}
};

template <class T>
struct DataListFamily {
    using List = DataList<T>;
    using Value = T;
    static constexpr bool kTraced = false;
    static Value make(GC* /*gc*/, int i) {
        if constexpr (std::is_same_v<T, double>)
            return i + 0.25;
        else if constexpr (std::is_same_v<T, uint32_t>)
            return 0xF0000000u + uint32_t(i);
        else
            return -7 * (i + 1);
    }
    static void drop(Value /*value*/) {}
};

template <class F>
class VMListFamilies : public GCTest {
protected:
    using List = typename F::List;
    using Value = typename F::Value;

    void SetUp() override {
        GCTest::SetUp();
        m_root = std::make_unique<GCRoot>(gc, values, sizeof values);
        for (int i = 0; i < kValueCount; ++i) values[i] = F::make(gc, i);
    }
    void TearDown() override {
        for (Value value : values) F::drop(value);
        m_root.reset();
        GCTest::TearDown();
    }

    // Appends by insert at the end: the one way of growing every family offers.
    void append(List& list, Value value) { list.insert(list.length(), value, 1); }

    std::vector<Value> contents(const List& list) {
        std::vector<Value> result;
        for (uint32_t i = 0; i < list.length(); ++i) result.push_back(list.get(i));
        return result;
    }

    Value values[kValueCount] = {};

private:
    std::unique_ptr<GCRoot> m_root;
};

using Families = ::testing::Types<GCListFamily, RCListFamily, AtomListFamily, UnmanagedPointerListFamily,
                                  DataListFamily<int32_t>, DataListFamily<uint32_t>, DataListFamily<double>>;

}  // namespace Zunder
