/*
 * Exercises the named shared values that an isolate keeps, and its block of code. The stored
 * values are counted objects, so one static counter tells whether the isolate has deleted what it
 * was handed. Reads go through a callback that the isolate runs on the stored value, and the
 * fixture resets the counter before its isolates exist and checks it once they are gone. The
 * table's hash function is tested on its own, without an isolate.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/vm/WorkerTestSupport.h"
#include "vm/workers/CrossWorkerValue.h"
#include "vm/workers/SharedPropertyTable.h"

namespace Quenvar {
namespace {

// A value that counts how many of its kind are alive.
class CountedValue : public CrossWorkerValue {
public:
    explicit CountedValue(int number) : number(number) { ++alive; }
    ~CountedValue() override { --alive; }
    Atom toAtom(Toplevel*) override { return intToAtom(number); }
    CrossWorkerValue* clone() const override { return new CountedValue(number); }
    const int number;
    // A plain int is enough: the one test that creates a value on a second thread leaves the
    // counter alone until that thread is joined.
    static inline int alive = 0;
};

// The number stored under `name`, or -1 when there is none.
int numberAt(Isolate& isolate, std::string_view name) {
    // The cast is unchecked, so these tests may store nothing but CountedValue objects.
    return isolate.getSharedProperty(
        name, [](CrossWorkerValue* value) { return value ? static_cast<CountedValue*>(value)->number : -1; });
}

class IsolateTest : public ::testing::Test {
protected:
    // Declared first, so it looks after the fixture is gone: shutdown releases every
    // shared property, and deleting an isolate its remaining ones.
    struct NoValueOutlivesTheIsolates {
        // The counter is shared by all tests of the process; without the reset, one leaked value
        // would fail the later tests too.
        NoValueOutlivesTheIsolates() { CountedValue::alive = 0; }
        ~NoValueOutlivesTheIsolates() { EXPECT_EQ(CountedValue::alive, 0); }
    } check;
    AggregateFixture fixture;
    TestIsolate& isolate = fixture.newIsolate();
};

TEST_F(IsolateTest, SharedPropertiesStoreReplaceAndRemove) {
    isolate.setSharedProperty("score", new CountedValue(1));
    EXPECT_EQ(numberAt(isolate, "score"), 1);
    // Read again: the stored value stays.
    EXPECT_EQ(numberAt(isolate, "score"), 1);
    isolate.setSharedProperty("score", new CountedValue(2));
    EXPECT_EQ(numberAt(isolate, "score"), 2);
    // Two objects were created, so a count of 1 shows that storing the second deleted the first.
    EXPECT_EQ(CountedValue::alive, 1);
    // Storing null is how a property is removed.
    isolate.setSharedProperty("score", nullptr);
    EXPECT_EQ(numberAt(isolate, "score"), -1);
    EXPECT_EQ(CountedValue::alive, 0);
    EXPECT_EQ(numberAt(isolate, "absent"), -1);
}

TEST_F(IsolateTest, NamesCompareByLengthAndBytes) {
    // The explicit length keeps the NUL; without it the string would end at "a" and collide with
    // the next name.
    const std::string withNul("a\0b", 3);
    isolate.setSharedProperty(withNul, new CountedValue(1));
    isolate.setSharedProperty("a", new CountedValue(2));
    isolate.setSharedProperty("", new CountedValue(3));
    isolate.setSharedProperty("\xC3\xA9t\xC3\xA9", new CountedValue(4));
    EXPECT_EQ(numberAt(isolate, withNul), 1);
    EXPECT_EQ(numberAt(isolate, "a"), 2);
    EXPECT_EQ(numberAt(isolate, ""), 3);
    EXPECT_EQ(numberAt(isolate, "\xC3\xA9t\xC3\xA9"), 4);
    EXPECT_EQ(numberAt(isolate, "A"), -1);
}

TEST_F(IsolateTest, NameIsCopiedFromTheCaller) {
    char name[] = "level";
    isolate.setSharedProperty(name, new CountedValue(7));
    // Both words have five letters, so the copy fits the array. A table that kept the caller's
    // pointer would now lose "level".
    std::strcpy(name, "other");
    EXPECT_EQ(numberAt(isolate, "level"), 7);
    EXPECT_EQ(numberAt(isolate, "other"), -1);
}

TEST_F(IsolateTest, ManyPropertiesSurviveTableGrowth) {
    for (int i = 0; i < 300; ++i) isolate.setSharedProperty("key" + std::to_string(i), new CountedValue(i));
    for (int i = 0; i < 300; ++i) EXPECT_EQ(numberAt(isolate, "key" + std::to_string(i)), i);
}

TEST_F(IsolateTest, ReleasingSharedStateDropsEveryProperty) {
    isolate.setSharedProperty("one", new CountedValue(1));
    isolate.setSharedProperty("two", new CountedValue(2));
    isolate.releaseSharedState();
    EXPECT_EQ(CountedValue::alive, 0);
    EXPECT_EQ(numberAt(isolate, "one"), -1);
}

TEST_F(IsolateTest, ErrorWhileReadingUnlocksTheIsolate) {
    isolate.setSharedProperty("x", new CountedValue(1));
    EXPECT_THROW(
        isolate.getSharedProperty("x", [](CrossWorkerValue*) -> int { throw std::runtime_error("read"); }),
        std::runtime_error);
    std::atomic<bool> stored{false};
    std::thread other([&] {
        // A second thread is needed here, because a recursive lock left held would still admit the
        // thread that owns it.
        isolate.setSharedProperty("y", new CountedValue(2));
        stored = true;
    });
    ASSERT_TRUE(eventually([&] { return stored.load(); }));
    other.join();
    EXPECT_EQ(numberAt(isolate, "y"), 2);
}

TEST(SharedPropertyTable, HashShiftsInEachByte) {
    EXPECT_EQ(SharedPropertyTable::hashOf(""), 0);
    EXPECT_EQ(SharedPropertyTable::hashOf("a"), 97);
    // 97 is 0x61, so the shift gives 0x610, and combining it with 0x62 gives 0x672, which is 1650.
    EXPECT_EQ(SharedPropertyTable::hashOf("ab"), (97 << 4) ^ 98);
    // Past eight bytes the arithmetic shift brings the sign bit back down.
    EXPECT_EQ(SharedPropertyTable::hashOf("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), -16);
}

TEST_F(IsolateTest, CodeIsOneCopiedBlock) {
    uint8_t bytes[] = {'F', 'W', 'S', 10, 0, 0};
    isolate.setCode(bytes, sizeof bytes);
    bytes[3] = 99;
    ASSERT_EQ(isolate.codeBlockCount(), 1);
    const Isolate::CodeBlock block = isolate.codeBlock(0);
    ASSERT_EQ(block.length, 6);
    EXPECT_EQ(block.bytes[3], 10);
    // A second call replaces the block, so the count stays 1 and index 1 yields null bytes.
    isolate.setCode(bytes, 2);
    EXPECT_EQ(isolate.codeBlockCount(), 1);
    EXPECT_EQ(isolate.codeBlock(0).length, 2);
    EXPECT_EQ(isolate.codeBlock(1).bytes, nullptr);
}

}  // namespace
}  // namespace Quenvar
