#include <gtest/gtest.h>

#include "tests/vm/WorkerTestSupport.h"
#include "vm/workers/FixedHeapRCObject.h"
#include "vm/workers/FixedHeapRef.h"

namespace Quenvar {
namespace {

// Records its own destruction, and may hold the only reference to another object.
class Counted : public FixedHeapRCObject {
public:
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    FixedHeapRef<Counted> inner;

protected:
    void destroy() override {
        ++*m_destroyed;
        delete this;
    }

private:
    int* m_destroyed;
};

TEST(FixedHeapRef, LastReleaseDestroysOnce) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    {
        FixedHeapRef<Counted> first(object);
        FixedHeapRef<Counted> second = first;
        EXPECT_EQ(object->refCount(), 2);
        first.reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(object->refCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(FixedHeapRef, AssigningTheHeldObjectKeepsIt) {
    int destroyed = 0;
    FixedHeapRef<Counted> holder(new Counted(&destroyed));
    Counted* object = holder.get();
    holder = object;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->refCount(), 1);
    holder = holder;
    EXPECT_EQ(destroyed, 0);
}

TEST(FixedHeapRef, AssigningAnObjectKeptOnlyByTheOldOne) {
    // The new object lives only through the old one: counting the new one first keeps
    // it alive while the old one goes.
    int destroyed = 0;
    FixedHeapRef<Counted> holder(new Counted(&destroyed));
    holder->inner = new Counted(&destroyed);
    Counted* inner = holder->inner.get();
    holder = inner;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(holder.get(), inner);
    EXPECT_EQ(inner->refCount(), 1);
}

TEST(FixedHeapRef, MoveTransfersWithoutCounting) {
    int destroyed = 0;
    FixedHeapRef<Counted> first(new Counted(&destroyed));
    FixedHeapRef<Counted> second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second->refCount(), 1);
    FixedHeapRef<Counted> third;
    third = std::move(second);
    EXPECT_EQ(third->refCount(), 1);
    EXPECT_EQ(destroyed, 0);
}

}  // namespace
}  // namespace Quenvar
