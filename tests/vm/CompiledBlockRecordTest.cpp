/*
 * Checks how compiled code is tied to a block: a stub's bytes name a registered record, a core
 * maps that record to a pool, and `BlockNatives` answers lookups by method or class index. The
 * records are built from static tables and registered during static initialization, before any
 * test runs. The pool tests use a core from the fixture, while the registry tests need none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/vm/RunningCodeTestSupport.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CompiledBlockRecord.h"
#include "vm/abc/CompiledBlockRegistry.h"
#include "vm/core/String.h"

namespace Quenvar {
namespace {

// Neither function is called in these tests; their addresses serve as recognizable entries in the
// tables.
int compiledA() {
    return 1;
}
int compiledB() {
    return 2;
}

// The null at index 1 stands for a method without compiled code, for which `compiledCode(1)`
// answers null.
const void* const kMethodTable[] = {reinterpret_cast<const void*>(&compiledA), nullptr,
                                    reinterpret_cast<const void*>(&compiledB)};
// One value each of zero, positive and negative; `positiveValue` is true only for index 1, which
// holds 5.
const int32_t kMethodValues[] = {0, 5, -1};

CompiledBlockRecord makeRecord(const char* name) {
    CompiledBlockRecord record{};
    // The name is cut at the identifier's length and the rest stays zero from `record{}`, so equal
    // names give equal identifiers. The identifier has no terminator when the name fills it.
    std::memcpy(record.identifier, name,
                std::min<size_t>(std::strlen(name), CompiledBlockRecord::kIdentifierLength));
    record.methodTable = kMethodTable;
    record.methodCount = 3;
    record.methodValues = kMethodValues;
    return record;
}

CompiledBlockRecord g_hole = makeRecord("test:Hole");
CompiledBlockRecord g_ball = makeRecord("test:Ball");
CompiledBlockRecord g_ballTwin = makeRecord("test:Ball");
// The comma operator runs the additions in order, after the records above are built. `g_ball` goes
// in before its twin, which is why a stub for "test:Ball" finds `g_ball`.
[[maybe_unused]] const bool g_registered =
    (CompiledBlockRegistry::add(&g_hole), CompiledBlockRegistry::add(&g_ball),
     CompiledBlockRegistry::add(&g_ballTwin), true);

// A stub is the version as four bytes, lowest first, followed by the whole identifier. Version 1
// gives 01 00 00 00, and only version 0 is looked up successfully here.
std::vector<uint8_t> stubFor(const CompiledBlockRecord& record, uint32_t version = 0) {
    std::vector<uint8_t> stub = {uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16),
                                 uint8_t(version >> 24)};
    stub.insert(stub.end(), record.identifier, record.identifier + CompiledBlockRecord::kIdentifierLength);
    return stub;
}

TEST(CompiledBlockRegistryTest, StubNamesARecordByItsIdentifier) {
    const std::vector<uint8_t> hole = stubFor(g_hole);
    EXPECT_EQ(CompiledBlockRegistry::findByStub(hole.data(), hole.size()), &g_hole);
    const std::vector<uint8_t> ball = stubFor(g_ball);
    EXPECT_EQ(CompiledBlockRegistry::findByStub(ball.data(), ball.size()), &g_ball)
        << "the first equal record";
}

TEST(CompiledBlockRegistryTest, MalformedOrUnknownStubsNameNothing) {
    std::vector<uint8_t> longer = stubFor(g_hole);
    longer.push_back(0);
    std::vector<uint8_t> shorter = stubFor(g_hole);
    shorter.pop_back();
    const std::vector<uint8_t> versioned = stubFor(g_hole, 1);
    std::vector<uint8_t> unknown = stubFor(g_hole);
    // Keeps the length right and changes only the identifier, so the lookup fails on content and
    // not on size.
    unknown.back() ^= 0xFF;
    for (const std::vector<uint8_t>* stub :
         std::vector<const std::vector<uint8_t>*>{&longer, &shorter, &versioned, &unknown})
        EXPECT_EQ(CompiledBlockRegistry::findByStub(stub->data(), stub->size()), nullptr) << stub->size();
    EXPECT_EQ(CompiledBlockRegistry::findByStub(nullptr, 24), nullptr);
}

class RecordPoolsTest : public RunningCodeTest {};

TEST_F(RecordPoolsTest, ACoreKeepsOnePoolPerRecord) {
    PoolObject* first = pool(false);
    EXPECT_EQ(core->poolForRecord(&g_hole), nullptr);
    core->addPoolForRecord(&g_hole, first);
    // A second pool for the same record is ignored; the first one stays.
    core->addPoolForRecord(&g_hole, pool(false));
    EXPECT_EQ(core->poolForRecord(&g_hole), first);
    EXPECT_EQ(core->poolForRecord(&g_ball), nullptr);
}

TEST_F(RecordPoolsTest, PoolsOutliveTheirFinderAndTheTableGrows) {
    // The vector gets its full size at once, so the record addresses used as keys stay valid
    // throughout.
    std::vector<CompiledBlockRecord> records(20, makeRecord("test:many"));
    // No variable here holds on to the new pools, so they depend on the core's table to survive
    // the full collection below.
    for (CompiledBlockRecord& record : records)
        core->addPoolForRecord(&record, new (gc) PoolObject(core, nullptr, nullptr, 0));
    gc->collect(false, true);
    for (CompiledBlockRecord& record : records) {
        PoolObject* found = core->poolForRecord(&record);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->core, core);
    }
}

TEST_F(RecordPoolsTest, NativesOfABlockAreFoundByIndex) {
    // The fourth field is the method index, and a row with -1 ends the table. Row 0 has index 4,
    // so `methodEntry(4)` points at it; index 2 has no row and answers null.
    const NativeMethodEntry methods[] = {
        {reinterpret_cast<void*>(&compiledA), 0, nullptr, 4, 0},
        {reinterpret_cast<void*>(&compiledB), 0, nullptr, 0, 0},
        {nullptr, 0, nullptr, -1, 0},
    };
    // Here the second field is the class index, again with -1 as the end: `classEntry(1)` is row
    // 0.
    const NativeClassEntry classes[] = {{nullptr, 1, 48, 48, 40, 32, 0, 1, 0, 0},
                                        {nullptr, -1, 0, 0, 0, 0, 0, 0, 0, 0}};
    const char* const uris[] = {"test.versioned", nullptr};
    BlockNatives natives(core, uris, &g_hole, 5, 2);
    natives.fillMethods(methods);
    natives.fillClasses(classes);
    EXPECT_EQ(natives.methodEntry(4), &methods[0]);
    EXPECT_EQ(natives.methodEntry(0), &methods[1]);
    EXPECT_EQ(natives.methodEntry(2), nullptr);
    EXPECT_EQ(natives.methodEntry(99), nullptr);
    EXPECT_EQ(natives.classEntry(1), &classes[0]);
    EXPECT_EQ(natives.classEntry(0), nullptr);
    EXPECT_TRUE(core->isVersionedURI(core->internStringLatin1("test.versioned")));

    EXPECT_EQ(natives.compiledCode(0), kMethodTable[0]);
    EXPECT_EQ(natives.compiledCode(1), nullptr);
    // Index 3 is within the 5 declared methods but beyond the 3 in the record, so there is no code
    // for it.
    EXPECT_EQ(natives.compiledCode(3), nullptr) << "past the record's methods";
    EXPECT_FALSE(natives.positiveValue(0));
    EXPECT_TRUE(natives.positiveValue(1));
    EXPECT_FALSE(natives.positiveValue(2));
}

TEST_F(RecordPoolsTest, StubBlocksDeclareNoNatives) {
    // With zero declared methods and classes, native lookups answer null, yet compiled code is
    // still found because it comes from the record.
    BlockNatives natives(core, nullptr, &g_hole, 0, 0);
    EXPECT_FALSE(natives.declaresNatives());
    EXPECT_EQ(natives.methodEntry(0), nullptr);
    EXPECT_EQ(natives.compiledCode(2), kMethodTable[2]);
}

TEST(BlockNativesDeathTest, RowsBeyondTheDeclaredCountStop) {
    // With 3 methods declared the valid indexes are 0 to 2, so the row with index 7 stops the
    // process.
    const NativeMethodEntry methods[] = {{nullptr, 0, nullptr, 7, 0}, {nullptr, 0, nullptr, -1, 0}};
    EXPECT_DEATH(
        {
            BlockNatives natives(nullptr, nullptr, &g_hole, 3, 0);
            natives.fillMethods(methods);
        },
        "");
}

}  // namespace
}  // namespace Quenvar
