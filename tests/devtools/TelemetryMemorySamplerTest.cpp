// The memory sampler of a telemetry session: objects made and released under running
// methods reach the profiler as ".memory.*" records with their stacks.

#include "devtools/telemetry/TelemetryMemorySampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/devtools/TelemetrySamplerTestSupport.h"

namespace {

using coreplayer::TelemetryMemorySampler;
using telemetrytest::FrameChain;

using telemetrytest::idText;

class TelemetryMemorySamplerTest : public telemetrytest::SamplerWorldTest {
protected:
    void releaseSamplers() override { sampler.reset(); }
    void startTraces() {
        sampler = std::make_unique<TelemetryMemorySampler>(core);
        sampler->startScriptTraces(session.get());
    }
    Quenvar::ScriptObject* newObject() {
        return Quenvar::atomObject(definition("Object"))->asClassClosure()->newInstance();
    }
    uintptr_t objectTypeWord() { return reinterpret_cast<uintptr_t>(newObject()->traits()); }
    // The records that carry `id`, in order.
    static std::vector<std::string> about(const std::vector<std::string>& records, const std::string& id) {
        std::vector<std::string> found;
        for (const std::string& record : records)
            if (record.find(id) != std::string::npos) found.push_back(record);
        return found;
    }
    static std::string field(const std::string& record, const std::string& name) {
        const size_t at = record.find(name + "=");
        return at == std::string::npos ? "" : record.substr(at, record.find(',', at) - at);
    }

    std::unique_ptr<TelemetryMemorySampler> sampler;
};

// Objects made under one call chain share its stack id, and the stack goes to the
// profiler once, as its depth and its method ids, innermost first.
TEST_F(TelemetryMemorySamplerTest, ObjectsOfOneStackShareItsIdAndTheStackTravelsOnce) {
    startTraces();
    Quenvar::ScriptObject* made[3];
    {
        FrameChain chain(core, {envs[0], envs[1]});
        made[0] = newObject();
        keep(made[0]->toAtom());
        made[1] = newObject();
        keep(made[1]->toAtom());
        FrameChain inner(core, {envs[2]});
        made[2] = newObject();
        keep(made[2]->toAtom());
    }
    sampler->flushEvents();
    std::vector<std::string> records = newRecords();
    std::string stackIds[3];
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> reports = about(named(records, ".memory.newObject"), idText(made[i]));
        ASSERT_EQ(reports.size(), 1u) << i;
        EXPECT_EQ(field(reports[0], "type"), "type=s:\"[object Object]\"");
        EXPECT_EQ(field(reports[0], "size"), "size=i:" + std::to_string(Zunder::GC::sizeOf(made[i])));
        stackIds[i] = field(reports[0], "stackid");
    }
    EXPECT_EQ(stackIds[0], stackIds[1]);
    EXPECT_NE(stackIds[0], stackIds[2]);
    const std::vector<std::string> maps = named(records, ".memory.stackIdMap");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_NE(maps[0].find("vu![2,1,2,3,3,1,2,]"), std::string::npos) << maps[0];
    ASSERT_EQ(named(records, ".sampler.methodNameMap").size(), 1u);

    // The same stack again: no new stack, no new names.
    {
        FrameChain chain(core, {envs[0], envs[1]});
        keep(newObject()->toAtom());
    }
    sampler->flushEvents();
    records = newRecords();
    EXPECT_FALSE(named(records, ".memory.newObject").empty());
    EXPECT_TRUE(named(records, ".memory.stackIdMap").empty());
    EXPECT_TRUE(named(records, ".sampler.methodNameMap").empty());
}

// Objects a script makes and drops are reported before the collection that frees them
// reports their release: a collection flushes the pending events before it sweeps.
TEST_F(TelemetryMemorySamplerTest, ObjectsCollectedAreReportedBeforeTheirRelease) {
    startTraces();
    std::vector<uintptr_t> dropped;
    {
        FrameChain chain(core, {envs[0]});
        for (int i = 0; i < 200; ++i) dropped.push_back(reinterpret_cast<uintptr_t>(newObject()));
    }
    gc->collect();
    gc->collect();
    const std::vector<std::string> records = newRecords();
    size_t releasedOfOurs = 0;
    std::vector<std::string> reported;
    for (const std::string& record : records) {
        const std::string id = field(record, "id");
        if (record.find("\".memory.newObject\"") != std::string::npos) reported.push_back(id);
        if (record.find("\".memory.deleteObject\"") == std::string::npos) continue;
        EXPECT_NE(std::find(reported.begin(), reported.end(), id), reported.end()) << record;
        for (uintptr_t address : dropped)
            if (id + "," == idText(address)) ++releasedOfOurs;
    }
    EXPECT_GT(releasedOfOurs, 0u);
}

// A release is sent at once; the creation still pending goes at the next flush with the
// size the release gave.
TEST_F(TelemetryMemorySamplerTest, AReleaseBeforeTheFlushGivesThePendingCreationItsSize) {
    startTraces();
    const uintptr_t type = objectTypeWord();
    sampler->flushEvents();
    newRecords();
    alignas(16) static char object[64];
    sampler->recordNewObject(object, type);
    sampler->recordDeallocation(object, 48);
    std::vector<std::string> records = newRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("\".memory.deleteObject\""), std::string::npos);
    EXPECT_NE(records[0].find(idText(object)), std::string::npos);
    sampler->flushEvents();
    records = about(newRecords(), idText(object));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(field(records[0], "size"), "size=i:48");
    EXPECT_EQ(field(records[0], "stackid"), "stackid=i:0");
    // Released again, it was never reported since: nothing is sent.
    sampler->recordDeallocation(object, 48);
    EXPECT_TRUE(newRecords().empty());
}

// Plain allocations from the threshold up are reported as internal objects; a named
// one carries at most 31 characters of its name.
TEST_F(TelemetryMemorySamplerTest, PlainAndNamedAllocations) {
    startTraces();
    sampler->startAllTraces(session.get(), TelemetryMemorySampler::kDefaultInternalThreshold);
    sampler->flushEvents();
    newRecords();
    const struct {
        uintptr_t address;
        int64_t size;
        const char* name;  // null: a plain allocation
        const char* type;  // null: nothing reported
    } cases[] = {
        {0x10000, 1023, nullptr, nullptr},
        {0x20000, 1024, nullptr, "[Internal Object]"},
        {0x30000, 80, "a name of forty characters that goes on!", "a name of forty characters that"},
    };
    for (const auto& c : cases) {
        const void* address = reinterpret_cast<const void*>(c.address);
        if (c.name)
            sampler->recordNamedAllocation(address, c.name, c.size);
        else
            sampler->recordAllocation(address, c.size);
    }
    sampler->flushEvents();
    const std::vector<std::string> records = newRecords();
    for (const auto& c : cases) {
        const std::vector<std::string> reports = about(records, idText(c.address));
        if (!c.type) {
            EXPECT_TRUE(reports.empty()) << c.size;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << c.size;
        EXPECT_EQ(field(reports[0], "type"), std::string("type=s:\"") + c.type + "\"");
        EXPECT_EQ(field(reports[0], "size"), "size=i:" + std::to_string(c.size));
    }
    // Both were reported, so their releases are sent.
    sampler->recordDeallocation(reinterpret_cast<const void*>(0x20000), 1024);
    sampler->recordDeallocation(reinterpret_cast<const void*>(0x30000), 80);
    sampler->recordDeallocation(reinterpret_cast<const void*>(0x10000), 1023);
    EXPECT_EQ(named(newRecords(), ".memory.deleteObject").size(), 2u);
}

// A reported object whose storage moves is reported again at once, also through an
// address filed as its alias; an address of nothing reported gives nothing.
TEST_F(TelemetryMemorySamplerTest, StorageMovesOfReportedObjectsAreUpdates) {
    startTraces();
    Quenvar::ScriptObject* object = newObject();
    keep(object->toAtom());
    sampler->flushEvents();
    newRecords();
    alignas(16) static char storage[32];
    sampler->recordAlias(object, storage);
    for (const void* moved : {static_cast<const void*>(object), static_cast<const void*>(storage)}) {
        sampler->storageMoved(moved);
        const std::vector<std::string> updates = named(newRecords(), ".memory.updateObject");
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_NE(updates[0].find(idText(object)), std::string::npos);
    }
    alignas(16) static char unrelated[32];
    sampler->storageMoved(unrelated);
    EXPECT_TRUE(newRecords().empty());
}

// While an accounting target is set, plain allocations and their releases are summed
// into it and nothing is traced.
TEST_F(TelemetryMemorySamplerTest, AccountingSumsPlainAllocationsIntoItsTarget) {
    startTraces();
    sampler->startAllTraces(session.get(), 1);
    sampler->flushEvents();
    newRecords();
    uint64_t total = 0;
    sampler->beginAccounting(&total);
    sampler->recordAllocation(reinterpret_cast<const void*>(0x10000), 300);
    sampler->recordAllocation(reinterpret_cast<const void*>(0x20000), 200);
    sampler->recordDeallocation(reinterpret_cast<const void*>(0x10000), 300);
    EXPECT_EQ(total, 200u);
    sampler->endAccounting();
    sampler->flushEvents();
    EXPECT_TRUE(newRecords().empty());
}

// Without the category nothing is traced: no records for objects made and collected.
TEST_F(TelemetryMemorySamplerTest, NoRecordsWithoutScriptTraces) {
    sampler = std::make_unique<TelemetryMemorySampler>(core);
    {
        FrameChain chain(core, {envs[0]});
        for (int i = 0; i < 50; ++i) newObject();
        keep(newObject()->toAtom());
    }
    gc->collect();
    sampler->flushEvents();
    sampler->storageMoved(newObject());
    EXPECT_EQ(sampler->pendingEvents(), 0u);
    EXPECT_TRUE(newRecords().empty());
}

// Stopping sends what is pending and then traces nothing; with the session stopped
// nothing is sent, and the sampler goes cleanly.
TEST_F(TelemetryMemorySamplerTest, StopSendsWhatIsPendingThenTracesNothing) {
    startTraces();
    Quenvar::ScriptObject* object = newObject();
    keep(object->toAtom());
    sampler->stop();
    EXPECT_FALSE(sampler->scriptTraces());
    EXPECT_EQ(about(named(newRecords(), ".memory.newObject"), idText(object)).size(), 1u);
    keep(newObject()->toAtom());
    sampler->flushEvents();
    EXPECT_TRUE(newRecords().empty());

    sampler->startScriptTraces(session.get());
    session->stop();
    keep(newObject()->toAtom());
    gc->collect();
    sampler->flushEvents();
    sampler.reset();
    EXPECT_EQ(gc->memorySampler(), nullptr);
}

}  // namespace
