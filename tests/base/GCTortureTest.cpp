// A random mutator against a shadow model of its object graph. Exactly traced nodes,
// large nodes traced in parts and counted nodes hold each other through barriered and
// counted members and weak members; the mutator rewires them between mark slices,
// reaps and collections, with the marking verifier on. After every collector step the
// model is checked: what it reaches is alive with the contents it says, every count is
// the number of counted references held, a reap leaves no unreferenced counted node,
// two full collections leave nothing unreachable, and weak members of dead nodes read
// null.
//
// ZUNDER_GC_TORTURE_STEPS sets the steps per seed (default 2500); ZUNDER_GC_TORTURE_SEED
// runs that one seed instead of the fixed set.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

constexpr int kSlots = 3;
constexpr int kWide = 320;
constexpr int kWidePart = 64;
constexpr int kRoots = 8;
constexpr int kNone = -1;

// Which nodes have been destroyed, by node id.
std::vector<char>& deaths() {
    static std::vector<char> table;
    return table;
}

struct ExactNode;
struct CountedNode;

template <class Base>
struct TortureNode : Base {
    explicit TortureNode(int id) : id(id), payload(uint64_t(id) * 0x9E3779B97F4A7C15u) {}
    ~TortureNode() override { deaths()[size_t(id)] = 1; }
    void traceSlots(GC* gc) {
        for (const auto& slot : exact) gc->traceObjectPointer(slot);
        for (const auto& slot : counted) gc->traceObjectPointer(slot);
        gc->traceObjectPointer(weak);
    }
    int id;
    uint64_t payload;
    GCMember<ExactNode> exact[kSlots];
    RCMember<CountedNode> counted[kSlots];
    WeakMember<GCTraceableObject> weak;
};

struct ExactNode : TortureNode<GCTraceableObject> {
    using TortureNode::TortureNode;
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        traceSlots(gc);
        return false;
    }
};

struct CountedNode : TortureNode<RCObject> {
    using TortureNode::TortureNode;
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        traceSlots(gc);
        return false;
    }
};

// Large: the slots first, then the wide members a part at a time.
struct LargeNode : ExactNode {
    using ExactNode::ExactNode;
    bool gcTrace(GC* gc, size_t cursor) override {
        if (cursor == 0) traceSlots(gc);
        const size_t from = cursor * kWidePart;
        for (size_t i = from; i < std::min<size_t>(kWide, from + kWidePart); ++i)
            gc->traceObjectPointer(wide[i]);
        return from + kWidePart < kWide;
    }
    GCMember<ExactNode> wide[kWide];
};

enum class Kind { kExact, kLarge, kCounted };

struct ModelNode {
    Kind kind;
    uintptr_t address;  // the node as a GCTraceableObject, never dereferenced once dead
    uint64_t payload;
    int exact[kSlots];
    int counted[kSlots];
    std::vector<int> wide;
    int weak = kNone;
};

size_t stepsPerSeed() {
    const char* text = std::getenv("ZUNDER_GC_TORTURE_STEPS");
    return text ? size_t(std::strtoull(text, nullptr, 10)) : 2500;
}

class Torture {
public:
    // The roots pin counted nodes in reaps and, as a root of every pass, make the first
    // slice of a cycle mark nodes that the mutator then rewires.
    Torture(GC* gc, uint32_t seed)
        : m_gc(gc),
          m_random(seed),
          m_rootArea(static_cast<void**>(gc->allocRCRoot(kRoots * sizeof(void*)))),
          m_root(gc, m_rootArea, kRoots * sizeof(void*)) {
        for (int& root : m_roots) root = kNone;
    }
    ~Torture() {
        m_root.destroy();
        for (int i = 0; i < kRoots; ++i) m_rootArea[i] = nullptr;
        m_gc->freeRCRoot(m_rootArea);
    }

    void run(size_t steps) {
        for (size_t step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            m_step = step;
            mutateOrCollect();
        }
        if (!::testing::Test::HasFailure()) collectFullyAndCheck();
    }

private:
    void mutateOrCollect() {
        const uint32_t choice = pick(100);
        if (choice < 18)
            addNode();
        else if (choice < 52)
            rewireSlot();
        else if (choice < 62)
            rewireRoot();
        else if (choice < 70)
            rewireWeak();
        else if (choice < 76)
            changePayload();
        else if (choice < 91)
            sliceAndCheck();
        else if (choice < 97)
            reapAndCheck();
        else
            collectFullyAndCheck();
    }

    uint32_t pick(uint32_t bound) { return uint32_t(m_random() % bound); }

    GCTraceableObject* object(int id) const {
        return reinterpret_cast<GCTraceableObject*>(m_nodes[size_t(id)].address);
    }
    ExactNode* exactNode(int id) const { return static_cast<ExactNode*>(object(id)); }
    CountedNode* countedNode(int id) const { return static_cast<CountedNode*>(object(id)); }
    bool isCounted(int id) const { return m_nodes[size_t(id)].kind == Kind::kCounted; }

    // Through the node's own type: the shared members sit at different offsets.
    template <class Visit>
    void withNode(int id, Visit&& visit) {
        if (isCounted(id))
            visit(*countedNode(id));
        else
            visit(*exactNode(id));
    }

    std::vector<int> reachable() const {
        std::vector<char> seen(m_nodes.size(), 0);
        std::vector<int> order;
        auto reach = [&](int id) {
            if (id != kNone && !seen[size_t(id)]) {
                seen[size_t(id)] = 1;
                order.push_back(id);
            }
        };
        for (int root : m_roots) reach(root);
        for (size_t i = 0; i < order.size(); ++i) {
            const ModelNode& node = m_nodes[size_t(order[i])];
            for (int target : node.exact) reach(target);
            for (int target : node.counted) reach(target);
            for (int target : node.wide) reach(target);
        }
        return order;
    }

    int randomReachable(bool counted) {
        std::vector<int> candidates;
        for (int id : reachable())
            if (isCounted(id) == counted) candidates.push_back(id);
        if (candidates.empty() || pick(4) == 0) return kNone;
        return candidates[pick(uint32_t(candidates.size()))];
    }

    int randomReachableNode() {
        const std::vector<int> all = reachable();
        return all.empty() ? kNone : all[pick(uint32_t(all.size()))];
    }

    void addNode() {
        const int id = int(m_nodes.size());
        const uint32_t which = pick(10);
        const Kind kind = which < 5 ? Kind::kExact : which < 6 ? Kind::kLarge : Kind::kCounted;
        deaths().push_back(0);
        GCTraceableObject* created;
        if (kind == Kind::kExact)
            created = new (m_gc) ExactNode(id);
        else if (kind == Kind::kLarge)
            created = new (m_gc) LargeNode(id);
        else
            created = new (m_gc) CountedNode(id);
        ModelNode model{
            kind, reinterpret_cast<uintptr_t>(created), uint64_t(id) * 0x9E3779B97F4A7C15u, {}, {}, {}};
        for (int& slot : model.exact) slot = kNone;
        for (int& slot : model.counted) slot = kNone;
        if (kind == Kind::kLarge) model.wide.assign(kWide, kNone);
        m_nodes.push_back(model);
        // Held from a root or from a reachable node of the fitting slot type.
        const int holder = randomReachableNode();
        if (holder == kNone || pick(3) == 0)
            setRoot(int(pick(kRoots)), id);
        else
            setSlot(holder, kind == Kind::kCounted, int(pick(kSlots)), id);
    }

    void setRoot(int index, int id) {
        m_roots[index] = id;
        m_rootArea[index] = id == kNone ? nullptr : object(id);
    }

    void setSlot(int holder, bool counted, int index, int target) {
        ModelNode& model = m_nodes[size_t(holder)];
        withNode(holder, [&](auto& node) {
            if (counted)
                node.counted[index] = target == kNone ? nullptr : countedNode(target);
            else
                node.exact[index] = target == kNone ? nullptr : exactNode(target);
        });
        (counted ? model.counted : model.exact)[index] = target;
    }

    void rewireSlot() {
        const int holder = randomReachableNode();
        if (holder == kNone) return;
        ModelNode& model = m_nodes[size_t(holder)];
        if (model.kind == Kind::kLarge && pick(2) == 0) {
            const int index = int(pick(kWide));
            const int target = randomReachable(false);
            static_cast<LargeNode*>(exactNode(holder))->wide[index] =
                target == kNone ? nullptr : exactNode(target);
            model.wide[size_t(index)] = target;
            return;
        }
        const bool counted = pick(2) == 0;
        setSlot(holder, counted, int(pick(kSlots)), randomReachable(counted));
    }

    void rewireRoot() {
        const int index = int(pick(kRoots));
        setRoot(index, pick(3) == 0 ? kNone : randomReachableNode());
    }

    void rewireWeak() {
        const int holder = randomReachableNode();
        if (holder == kNone) return;
        const int target = pick(4) == 0 ? kNone : randomReachableNode();
        withNode(holder, [&](auto& node) { node.weak = target == kNone ? nullptr : object(target); });
        m_nodes[size_t(holder)].weak = target;
    }

    void changePayload() {
        const int holder = randomReachableNode();
        if (holder == kNone) return;
        const uint64_t payload = m_random();
        withNode(holder, [&](auto& node) { node.payload = payload; });
        m_nodes[size_t(holder)].payload = payload;
    }

    void sliceAndCheck() {
        m_gc->collectionWork();
        check();
    }

    // Reaps until a reap destroys nothing more (a destructor's releases wait, pinned,
    // for the next reap); then no unreferenced counted node is left.
    void reapAndCheck() {
        for (int round = 0; round < 64; ++round) {
            const size_t before = deathCount();
            m_gc->zct().reap(false);
            if (deathCount() == before) break;
        }
        check();
        const std::vector<int> counts = modelCounts();
        std::vector<char> reached(m_nodes.size(), 0);
        for (int id : reachable()) reached[size_t(id)] = 1;
        for (size_t id = 0; id < m_nodes.size(); ++id) {
            if (m_nodes[id].kind != Kind::kCounted || deaths()[id] || inRoots(int(id))) continue;
            // Between a sweep's slices a reap leaves what died in the marking to the sweep.
            if (m_gc->sweepUnderWay() && !reached[id]) continue;
            EXPECT_NE(counts[id], 0) << where() << "counted node " << id << " survived the reap unreferenced";
        }
    }

    void collectFullyAndCheck() {
        m_gc->collect(false, true);
        m_gc->collect(false, true);
        check();
        std::vector<char> live(m_nodes.size(), 0);
        for (int id : reachable()) live[size_t(id)] = 1;
        for (size_t id = 0; id < m_nodes.size(); ++id)
            EXPECT_TRUE(live[id] || deaths()[id]) << where() << "unreachable node " << id << " survived";
    }

    // What the model reaches is alive and holds what the model says.
    void check() {
        const std::vector<int> counts = modelCounts();
        std::vector<char> reached(m_nodes.size(), 0);
        for (int id : reachable()) reached[size_t(id)] = 1;
        for (int id : reachable()) {
            ASSERT_FALSE(deaths()[size_t(id)]) << where() << "reachable node " << id << " was destroyed";
            const ModelNode& model = m_nodes[size_t(id)];
            withNode(id, [&](auto& node) {
                EXPECT_EQ(node.id, id) << where();
                EXPECT_EQ(node.payload, model.payload) << where() << "node " << id;
                for (int i = 0; i < kSlots; ++i) {
                    EXPECT_EQ(node.exact[i].get(),
                              model.exact[i] == kNone ? nullptr : exactNode(model.exact[i]))
                        << where() << "node " << id;
                    EXPECT_EQ(node.counted[i].get(),
                              model.counted[i] == kNone ? nullptr : countedNode(model.counted[i]))
                        << where() << "node " << id;
                }
                const int weak = model.weak;
                const bool weakDead = weak == kNone || deaths()[size_t(weak)];
                // Between a sweep's slices a target that died may still wait for its
                // finalizer; its weak reference reads null already.
                const bool awaitsFinalizer = !weakDead && m_gc->sweepUnderWay() && !reached[size_t(weak)] &&
                                             node.weak.get() == nullptr;
                if (!awaitsFinalizer) {
                    EXPECT_EQ(node.weak.get(), weakDead ? nullptr : object(weak))
                        << where() << "weak of node " << id;
                }
            });
            if (model.kind == Kind::kLarge) {
                auto* large = static_cast<LargeNode*>(exactNode(id));
                for (int i = 0; i < kWide; ++i) {
                    const int target = model.wide[size_t(i)];
                    EXPECT_EQ(large->wide[i].get(), target == kNone ? nullptr : exactNode(target))
                        << where() << "wide member " << i << " of node " << id;
                }
            }
            if (model.kind == Kind::kCounted) {
                EXPECT_EQ(int(countedNode(id)->refCount()), counts[size_t(id)])
                    << where() << "count of node " << id;
            }
        }
    }

    // Counted references held by nodes not yet destroyed.
    std::vector<int> modelCounts() const {
        std::vector<int> counts(m_nodes.size(), 0);
        for (size_t id = 0; id < m_nodes.size(); ++id) {
            if (deaths()[id]) continue;
            for (int target : m_nodes[id].counted)
                if (target != kNone) ++counts[size_t(target)];
        }
        return counts;
    }

    bool inRoots(int id) const {
        for (int root : m_roots)
            if (root == id) return true;
        return false;
    }

    size_t deathCount() const {
        size_t count = 0;
        for (char dead : deaths()) count += size_t(dead);
        return count;
    }

    std::string where() const { return "step " + std::to_string(m_step) + ": "; }

    GC* m_gc;
    std::mt19937_64 m_random;
    std::vector<ModelNode> m_nodes;
    int m_roots[kRoots];
    void** m_rootArea;
    GCRoot m_root;
    size_t m_step = 0;
};

class GCTortureTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.fixedMarkSlices = true;
        config.verifyMarking = true;
        return config;
    }
};

TEST_F(GCTortureTest, ARandomMutatorKeepsWhatItsModelReachesAndLosesTheRest) {
    std::vector<uint32_t> seeds = {1, 2, 3, 0xC0FFEE};
    if (const char* seed = std::getenv("ZUNDER_GC_TORTURE_SEED"))
        seeds = {uint32_t(std::strtoul(seed, nullptr, 0))};
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        ASSERT_EQ(std::count(deaths().begin(), deaths().end(), 0), 0) << "nodes outlived the previous seed";
        deaths().clear();
        {
            Torture torture(gc, seed);
            torture.run(stepsPerSeed());
        }
        // The next seed starts from an empty heap.
        gc->collect(false, true);
        gc->collect(false, true);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace Zunder
