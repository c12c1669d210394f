// A shareable byte array that two workers both use as domain memory: when one worker
// changes the length of the shared storage, the other one, stopped at the safepoint
// meanwhile, goes on with the new storage and the new length in its domain-memory
// loads and stores.

#include <pthread.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/vmpi/SafepointManager.h"
#include "tests/scriptlib/WorkerWorldTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/DomainMemoryOperations.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/workers/SafepointThreadEntry.h"

namespace Quenvar {

struct AggregateInspector {
    static pthread_mutex_t& isolateTableMutex(Aggregate& aggregate) {
        return aggregate.m_isolateTableMonitor.mutex();
    }
};

namespace {

constexpr uint32_t kStartLength = 2048;
constexpr int32_t kRangeError = -1;

uint8_t startByte(uint32_t index) {
    return uint8_t(index * 7 + 3);
}

// A third worker that, when the change begins, is parked at a lock while it holds the
// isolate table: it took the table, then found a lock taken by a thread outside every
// worker, which lets it go once the changing worker has stopped (or is done).
class TableHoldingWorker {
public:
    TableHoldingWorker(AggregateFixture& fixture, std::atomic<Zunder::SafepointRecord*>& changer,
                       std::atomic<bool>& changeDone)
        : m_worker(fixture.runningWorker()) {
        m_opener = std::thread([this, &changer, &changeDone] {
            pthread_mutex_lock(&m_gate);
            m_gateTaken = true;
            eventually([&] {
                Zunder::SafepointRecord* record = changer.load();
                return changeDone.load() || (record && record->parked.load() == 1);
            });
            pthread_mutex_unlock(&m_gate);
        });
        EXPECT_TRUE(eventually([&] { return m_gateTaken.load(); }));
        m_holder = std::thread([this, &fixture] {
            SafepointThreadEntry entry(m_worker.core);
            m_record = &entry.record();
            Zunder::SafepointAwareLocker table(AggregateInspector::isolateTableMutex(*fixture.aggregate));
            Zunder::SafepointAwareLocker gate(m_gate);
        });
        EXPECT_TRUE(eventually([&] { return m_record.load() && m_record.load()->parked.load() == 1; }));
    }
    ~TableHoldingWorker() {
        m_holder.join();
        m_opener.join();
        pthread_mutex_destroy(&m_gate);
    }

private:
    AggregateFixture::Worker m_worker;
    pthread_mutex_t m_gate = PTHREAD_MUTEX_INITIALIZER;  // held by the opener until it opens
    std::atomic<bool> m_gateTaken{false};
    std::atomic<Zunder::SafepointRecord*> m_record{nullptr};
    std::thread m_opener;
    std::thread m_holder;
};

class SharedDomainMemoryTest : public TwoWorkerWorldsTest {
protected:
    static DomainEnv* domainEnvOf(WorkerWorld& world) {
        return world.toplevel->builtinMainScript()->abcEnv()->domainEnv();
    }
    static MethodEnv* scriptOf(WorkerWorld& world) { return world.toplevel->builtinMainScript(); }
};

TEST_F(SharedDomainMemoryTest, TheOtherWorkerUsesTheNewStorageAndLengthAfterAChange) {
    struct Case {
        const char* what;
        uint32_t newLength;
        bool tableHeldByAParkedWorker;
    };
    const Case cases[] = {
        {"growth moves the storage", 100000, false},
        {"a shorter length keeps the storage", 1500, false},
        {"growth while a parked worker holds the isolate table", 100000, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "memory" + std::to_string(round++);
        auto* bytes = ByteArrayObject::create(toplevel);
        keep(bytes->toAtom());
        std::vector<uint8_t> start(kStartLength);
        for (uint32_t i = 0; i < kStartLength; ++i) start[i] = startByte(i);
        bytes->byteArray().write(start.data(), kStartLength);
        bytes->set_shareable(true);
        share(name.c_str(), bytes->toAtom());
        ASSERT_TRUE(domainEnvOf(*this)->setDomainMemoryObject(bytes));

        ByteArrayObject* received = nullptr;
        other->post([&](WorkerWorld& world) {
            received = static_cast<ByteArrayObject*>(atomObject(read(world, *other->isolate, name.c_str())));
            ASSERT_TRUE(domainEnvOf(world)->setDomainMemoryObject(received));
        });
        ASSERT_EQ(received->byteArray().buffer(), bytes->byteArray().buffer());

        // The other worker runs, answering safepoint requests, until the change is made.
        std::atomic<bool> registered{false}, changeDone{false};
        other->post(
            [&](WorkerWorld& world) {
                SafepointThreadEntry entry(*world.core);
                registered = true;
                while (!changeDone) {
                    if (world.core->interruptState.load() != AvmCore::kNoInterrupt)
                        world.core->handleInterrupt(nullptr, false);
                    std::this_thread::yield();
                }
            },
            false);
        ASSERT_TRUE(eventually([&] { return registered.load(); }));

        const uint8_t marker = 0xA5;
        {
            SafepointThreadEntry entry(*core);
            std::atomic<Zunder::SafepointRecord*> changer{&entry.record()};
            std::optional<TableHoldingWorker> holder;
            if (c.tableHeldByAParkedWorker) holder.emplace(fixture, changer, changeDone);
            set(bytes->toAtom(), "length", intToAtom(int32_t(c.newLength)));
            bytes->setUintProperty(c.newLength - 1, intToAtom(marker));
            changeDone = true;
        }
        other->finish();

        struct Probe {
            uint32_t address;
            int32_t expected;  // the byte, or kRangeError
        };
        const Probe probes[] = {{0, startByte(0)}, {c.newLength - 1, marker}, {c.newLength, kRangeError}};
        other->post([&](WorkerWorld& world) {
            DomainEnv* env = domainEnvOf(world);
            EXPECT_EQ(env->domainMemoryBase(), received->byteArray().readableArray());
            EXPECT_EQ(env->domainMemorySize(), c.newLength);
            for (const Probe& probe : probes) {
                SCOPED_TRACE(probe.address);
                const auto loaded = world.attempt(
                    [&] { return memLoad8(scriptOf(world), intToAtom(int32_t(probe.address))); });
                if (probe.expected == kRangeError) {
                    EXPECT_TRUE(loaded.threw);
                    EXPECT_EQ(loaded.error.errorId, ErrorId::InvalidRange);
                } else {
                    ASSERT_FALSE(loaded.threw) << loaded.error.message;
                    EXPECT_EQ(loaded.value, intToAtom(probe.expected));
                }
            }
            memStore8(scriptOf(world), intToAtom(0x3C), intToAtom(int32_t(c.newLength - 2)));
        });
        EXPECT_EQ(bytes->byteArray().readableArray()[c.newLength - 2], 0x3C) << "a store of the other worker";
        EXPECT_EQ(bytes->byteArray().length(), c.newLength);
    }
}

}  // namespace
}  // namespace Quenvar
