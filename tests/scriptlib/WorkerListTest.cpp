// The list of running workers as a worker's script sees it: one object per running
// worker, the same object on every call, and no worker in any other state.

#include <set>

#include "tests/scriptlib/WorkerWorldTestSupport.h"

namespace Quenvar {
namespace {

class WorkerListTest : public WorkerWorldTest {
protected:
    // Every isolate made from here on stands in a toplevel for a new plain object,
    // entered in the shared-object map as a host's Worker object is.
    void makePlainWorkerObjects() {
        fixture.factory.onCreate = [this](TestIsolate& isolate) {
            isolate.workerObject = [this](TestIsolate& self, Toplevel* in) {
                ++made;
                ScriptObject* object = in->objectClass()->asClassClosure()->newInstance();
                return in->getOrAddSharedObject(&self, object);
            };
        };
    }
    std::set<ScriptObject*> listed() {
        const Atom list = keep(fixture.aggregate->listWorkers(toplevel)->toAtom());
        std::set<ScriptObject*> objects;
        const uint32_t length = uint32_t(core->toInt32(get(list, "length")));
        for (uint32_t i = 0; i < length; ++i)
            objects.insert(atomObject(atomObject(list)->getUintProperty(i)));
        return objects;
    }
    ScriptObject* objectFor(Isolate& isolate) { return toplevel->getSharedObject(&isolate); }

    int made = 0;
};

TEST_F(WorkerListTest, OnlyRunningWorkersAreListedEachAsOneObject) {
    makePlainWorkerObjects();
    Isolate& self = bindToWorker(fixture);
    TestIsolate& running = fixture.newIsolate(&self);
    fixture.aggregate->setState(running, IsolateState::kRunning);
    TestIsolate& created = fixture.newIsolate(&self);
    TestIsolate& ended = fixture.newIsolate(&self);
    fixture.aggregate->setState(ended, IsolateState::kTerminated);
    TestIsolate& finishing = fixture.newIsolate(&self);
    fixture.aggregate->setState(finishing, IsolateState::kFinishing);

    const std::set<ScriptObject*> first = listed();
    ASSERT_NE(objectFor(self), nullptr);
    ASSERT_NE(objectFor(running), nullptr);
    EXPECT_EQ(first, (std::set<ScriptObject*>{objectFor(self), objectFor(running)})) << "itself included";
    EXPECT_EQ(objectFor(created), nullptr);
    EXPECT_EQ(objectFor(ended), nullptr);
    EXPECT_EQ(objectFor(finishing), nullptr);

    EXPECT_EQ(listed(), first) << "the same objects again";
    EXPECT_EQ(made, 2);

    fixture.aggregate->setState(running, IsolateState::kTerminated);
    EXPECT_EQ(listed(), (std::set<ScriptObject*>{objectFor(self)}));
}

TEST_F(WorkerListTest, AWorkerThatMakesNoObjectIsLeftOut) {
    bindToWorker(fixture);
    EXPECT_TRUE(listed().empty());
}

}  // namespace
}  // namespace Quenvar
