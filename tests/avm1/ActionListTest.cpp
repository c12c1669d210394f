#include <gtest/gtest.h>

#include <vector>

#include "avm1/actions/ActionContext.h"
#include "avm1/actions/ActionList.h"
#include "avm1/actions/ValueStack.h"
#include "base/containers/SharedDataBuffer.h"
#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "tests/base/HeapTestSupport.h"

using namespace coreplayer;

namespace {

uint8_t kCode[4] = {0x07, 0x00, 0x00, 0x00};

// The records' code, at the start of a buffer over kCode as a movie's would be.
Zunder::SharedDataPosition code() {
    static const struct Holder {
        Zunder::SharedDataBuffer* buffer = Zunder::SharedDataBuffer::create(kCode, 4, false, nullptr);
        ~Holder() { buffer->release(); }
    } holder;
    return {holder.buffer, 0};
}

// A timeline of a movie of the given version, registered with the player; the movie
// has the security context its first tag would have given it.
struct VersionedTimeline {
    SecurityContext context;
    ScriptPlayer& movie;
    ScriptThread& thread;
    VersionedTimeline(CorePlayer& player, int32_t version)
        : movie(*ScriptPlayer::create(&player)), thread(*ScriptThread::create(&player)) {
        movie.swfVersion = version;
        movie.securityContext = &context;
        thread.setMovie(&movie);
    }
};

// The player makes the process's page heap when none exists; each test ends it again,
// as the heap tests in this executable expect to start without one.
class ActionListTest : public Zunder::HeapTest {};
class ActionListCollectionTest : public Zunder::HeapTest {};
class ActionContextTest : public Zunder::HeapTest {};

}  // namespace

TEST_F(ActionListTest, ClipHandlersOfSwf5TimelinesAreNotQueuedButPlainCodeIs) {
    CorePlayer player;
    VersionedTimeline old(player, 5), current(player, 6);
    ActionList& list = *ActionList::create(player.heap());
    list.queueActions(&player, code(), 10, &old.thread, 0, nullptr, nullptr, 4, 0);
    EXPECT_EQ(list.count(), 0);
    list.queueActions(&player, code(), 10, &old.thread, -1, nullptr, nullptr, 4, 0);
    list.queueActions(&player, code(), 20, &current.thread, 2, nullptr, nullptr, 4, 0);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.head->startPosition, 10);
    EXPECT_EQ(list.tail->eventIndex, 2);
    list.queueActions(&player, code(), 30, nullptr, -1, nullptr, nullptr, 4, 0);  // no target, no context
    VersionedTimeline withoutContext(player, 8);
    withoutContext.movie.securityContext = nullptr;
    list.queueActions(&player, code(), 35, &withoutContext.thread, -1, nullptr, nullptr, 4, 0);
    list.closed = 1;
    list.queueActions(&player, code(), 40, &current.thread, -1, nullptr, nullptr, 4, 0);
    EXPECT_EQ(list.count(), 2);
}

TEST_F(ActionListTest, RemovingATargetNeutralisesItsRecordsInPlace) {
    CorePlayer player;
    VersionedTimeline a(player, 8), b(player, 8);
    ActionList& list = *ActionList::create(player.heap());
    for (ScriptThread* target : {&a.thread, &b.thread, &a.thread})
        list.queueActions(&player, code(), 0, target, -1, nullptr, nullptr, 4, 0);
    list.queueActions(&player, code(), 0, &a.thread, 3, nullptr, nullptr, 4, 0);  // a clip handler of a
    list.removeTarget(&a.thread, true);
    std::vector<ScriptThread*> targets;
    for (ActionRecord* record = list.head; record; record = record->next) targets.push_back(record->target);
    EXPECT_EQ(targets, (std::vector<ScriptThread*>{nullptr, &b.thread, nullptr, &a.thread}));
    EXPECT_FALSE(list.head->code);
    list.removeTarget(&a.thread, false);
    EXPECT_EQ(list.tail->target, nullptr);
    EXPECT_EQ(list.count(), 4);
}

TEST_F(ActionListTest, ExtractAndPrependKeepTheOrder) {
    CorePlayer player;
    VersionedTimeline a(player, 8), b(player, 8);
    ActionList& list = *ActionList::create(player.heap());
    ActionList& moved = *ActionList::create(player.heap());
    for (int32_t position : {1, 2, 3, 4})
        list.queueActions(&player, code(), position, position % 2 ? &a.thread : &b.thread, -1, nullptr,
                          nullptr, 4, 0);
    list.extractTarget(&a.thread, moved, true);  // the head (1) stays
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.head->position, 3);
    ActionList::prependAll(list, moved);
    std::vector<int32_t> order;
    for (ActionRecord* record = list.head; record; record = record->next) order.push_back(record->position);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 2, 4}));
    EXPECT_EQ(moved.head, nullptr);
    EXPECT_EQ(list.tail->position, 4);
}

// Collections here scan no stack, so only the player's roots and the links between
// collected objects keep one: the player's lists with their records and what a record
// hands the interpreter, and the running contexts with the list one owns, survive; a
// record taken off a list and a list nobody holds are freed. A popped context frees
// its own list and that list's records at once.
TEST_F(ActionListCollectionTest, QueuedRecordsAndRunningContextsSurviveAndWhatNobodyHoldsIsFreed) {
    CorePlayer player;
    Zunder::GC* gc = player.heap();
    VersionedTimeline timeline(player, 8);
    auto queue = [&](ActionList* list, Zunder::GCTraceableObject* extra = nullptr) {
        list->queueActions(&player, code(), 0, &timeline.thread, -1, nullptr, extra, 4, 0);
        return list->tail.get();
    };
    ActionList* handed = ActionList::create(gc);  // stands for any object handed along
    ActionRecord* frameRecord = queue(player.frameActionList, handed);
    ActionRecord* laterFrameRecord = queue(player.frameActionList);
    ActionRecord* initRecord = queue(player.initActionList);
    ActionRecord* taken = queue(player.priorityActionList);
    ASSERT_EQ(player.priorityActionList->takeFirst(), taken);
    ActionContext* outer = ActionContext::create(&player, 1);
    player.pushActionContext(outer);
    ActionContext* inner = ActionContext::create(&player, 1);
    inner->ownList = ActionList::create(gc);
    ActionRecord* ownRecord = queue(inner->ownList);
    player.pushActionContext(inner);
    ActionList* unheld = ActionList::create(gc);
    ActionRecord* unheldRecord = queue(unheld);

    enum Watched {
        kFrameRecord,
        kLaterFrameRecord,
        kHanded,
        kInitRecord,
        kOuter,
        kInner,
        kOwnList,
        kOwnRecord,
        kTaken,
        kUnheld,
        kUnheldRecord,
        kCount
    };
    const void* const watched[kCount] = {frameRecord, laterFrameRecord, handed,    initRecord, outer,
                                         inner,       inner->ownList,   ownRecord, taken,      unheld,
                                         unheldRecord};
    Zunder::GCWeakRef* refs[kCount] = {};
    Zunder::GCRoot holdRefs(gc, refs, sizeof refs);
    for (int i = 0; i < kCount; ++i) refs[i] = gc->getWeakRef(watched[i]);
    gc->collect(false, true);
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(refs[i]->peek() != nullptr, i < kTaken) << i;
    EXPECT_EQ(player.frameActionList->count(), 2);
    EXPECT_EQ(player.frameActionList->head->extra, handed);
    EXPECT_EQ(inner->previous, outer);

    player.popActionContext();
    EXPECT_EQ(refs[kOwnList]->peek(), nullptr);
    EXPECT_EQ(refs[kOwnRecord]->peek(), nullptr);
    EXPECT_EQ(player.actionContextTop, outer);
}

TEST_F(ActionContextTest, SlotsAreReservedUndefinedAndReleasedOnceAtThePop) {
    CorePlayer player;
    VersionedTimeline timeline(player, 8);
    auto* outer = ActionContext::create(&player, 4, 2);
    player.pushActionContext(outer);
    auto* inner = ActionContext::create(&player, 3);
    inner->thisTimeline = &timeline.thread;
    player.pushActionContext(inner);
    EXPECT_EQ(inner->registerBase, 4);
    EXPECT_EQ(inner->scopeSlot(), nullptr);
    EXPECT_EQ(*outer->scopeSlot(), ValueStack::kUndefinedAtom);
    *player.registerStack.slot(inner->registerBase) = 0x48;
    player.purgeActionsOf(&timeline.thread);
    EXPECT_EQ(inner->thisTimeline, nullptr);
    EXPECT_EQ(inner->thisValid, 0);
    player.heap()->policy().collectionRequested = false;
    player.popActionContext();
    EXPECT_EQ(player.registerStack.used(), 4);
    EXPECT_EQ(player.actionContextTop, outer);
    EXPECT_FALSE(player.heap()->policy().collectionRequested) << "contexts remain";
    // A reservation over released slots reads undefined again.
    ActionContext* again = ActionContext::create(&player, 2);
    EXPECT_EQ(*player.registerStack.slot(again->registerBase), ValueStack::kUndefinedAtom);
    again->releaseSlots();
    player.popActionContext();
    EXPECT_EQ(player.registerStack.used(), 0);
    EXPECT_EQ(player.scopeSlotStack.used(), 0);
    EXPECT_EQ(player.actionContextDepth, 0);
    EXPECT_TRUE(player.heap()->policy().collectionRequested) << "the last pop asks for a collection";
    player.popActionContext();  // an empty stack: nothing
}

namespace {

std::vector<std::pair<ScriptThread*, int32_t>> queued(const ActionList& list) {
    std::vector<std::pair<ScriptThread*, int32_t>> records;
    for (ActionRecord* record = list.head; record; record = record->next)
        records.emplace_back(record->target.get(), record->position);
    return records;
}

}  // namespace

// A timeline waiting for an import takes its records out of each of the player's four
// lists into the same list of its deferred record, in their order, and what it queues
// while it waits follows them; once the import completes they go back behind what the
// other timeline queued meanwhile. While script runs the frame list's next record stays,
// the other lists' heads do not.
TEST_F(ActionListTest, AWaitingTimelineSetsItsQueuedActionsAsideAndHandsThemBack) {
    using Queued = std::vector<std::pair<ScriptThread*, int32_t>>;
    struct Case {
        const char* what;
        uint16_t scriptDepth;
        bool frameHeadStays;
    };
    for (const Case& c : {Case{"outside script", 0, false}, Case{"while script runs", 1, true}}) {
        CorePlayer player;
        VersionedTimeline a(player, 8), b(player, 8);
        ActionList* lists[] = {player.initActionList, player.constructList, player.frameActionList,
                               player.priorityActionList};
        for (ActionList* list : lists)
            for (int32_t position : {1, 2, 3})
                list->queueActions(&player, code(), position, position == 2 ? &b.thread : &a.thread, -1,
                                   nullptr, nullptr, 4, 0);
        player.scriptDepth = c.scriptDepth;
        a.thread.deferQueuedActions();
        ASSERT_TRUE(a.thread.deferredActions) << c.what;
        for (int i = 0; i < DeferredActionLists::kListCount; ++i) {
            const bool stays = i == 2 && c.frameHeadStays;
            const Queued left = stays ? Queued{{&a.thread, 1}, {&b.thread, 2}} : Queued{{&b.thread, 2}};
            const Queued setAside = stays ? Queued{{&a.thread, 3}} : Queued{{&a.thread, 1}, {&a.thread, 3}};
            EXPECT_EQ(queued(*lists[i]), left) << c.what << " list " << i;
            EXPECT_EQ(queued(*a.thread.deferredActions->lists[i]), setAside) << c.what << " list " << i;
        }
        player.frameActionList->queueActions(&player, code(), 4, &a.thread, -1, nullptr, nullptr, 4, 0);
        player.frameActionList->queueActions(&player, code(), 5, &b.thread, -1, nullptr, nullptr, 4, 0);
        a.thread.deferQueuedActions();
        player.scriptDepth = 0;
        a.thread.restoreDeferredActions();
        const Queued frameList =
            c.frameHeadStays
                ? Queued{{&a.thread, 1}, {&b.thread, 2}, {&b.thread, 5}, {&a.thread, 3}, {&a.thread, 4}}
                : Queued{{&b.thread, 2}, {&b.thread, 5}, {&a.thread, 1}, {&a.thread, 3}, {&a.thread, 4}};
        EXPECT_EQ(queued(*player.frameActionList), frameList) << c.what;
        const Queued initList = {{&b.thread, 2}, {&a.thread, 1}, {&a.thread, 3}};
        EXPECT_EQ(queued(*player.initActionList), initList) << c.what;
        for (int i = 0; i < DeferredActionLists::kListCount; ++i)
            EXPECT_EQ(a.thread.deferredActions->lists[i]->count(), 0) << c.what << " list " << i;
    }
}

// A timeline that never waited has no record; handing back then changes nothing.
TEST_F(ActionListTest, ATimelineThatNeverWaitedHandsNothingBack) {
    CorePlayer player;
    VersionedTimeline a(player, 8);
    player.frameActionList->queueActions(&player, code(), 1, &a.thread, -1, nullptr, nullptr, 4, 0);
    a.thread.restoreDeferredActions();
    EXPECT_FALSE(a.thread.deferredActions);
    EXPECT_EQ(player.frameActionList->count(), 1);
}
