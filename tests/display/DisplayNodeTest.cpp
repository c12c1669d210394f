/*
 * Builds small display trees in a real CorePlayer, changes them with placement, move, script and
 * property calls, and checks the nodes' fields, flags and bounds afterwards. Trees hang from the
 * root of the player's display list, while nodes that need no parent are held in a scope guard
 * that destroys them at its end. Where event order matters, a player subclass overrides the
 * dispatch call and records or interrupts what the tree sends. Placing and editing mark nodes as
 * changed, so tests about marking clear the flag bits before the call under test. The collection
 * tests keep weak references in a rooted array and look at them after a collection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "display/draw/CachedSurface.h"
#include "display/list/DisplayList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/node/SObjectChildList.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "render/soft/filters/FilterList.h"

using namespace coreplayer;
using Zunder::MATRIX;
using Zunder::SRECT;

namespace {

// A player that records the events the display tree sends to script objects.
class EventPlayer : public CorePlayer {
public:
    // Each entry is the object's name, a space and the event type, so one list shows the order
    // across several objects. Tests that compare it name their objects, since an unnamed one would
    // leave just the space and the type.
    std::vector<std::string> events;
    void dispatchDisplayEvent(SObject* object, const char* type, bool) override {
        events.push_back(object->name + " " + type);
    }
};

// Bounds and edge bounds start out equal, so no stroke margin shows up unless a test sets them
// apart. The default 200 x 100 twips is 10 x 5 pixels, at 20 twips to the pixel.
SCharacter makeCharacter(CharacterType type, uint16_t id, SRECT bounds = {0, 200, 0, 100}) {
    SCharacter character;
    character.type = type;
    character.id = id;
    character.bounds = character.edgeBounds = bounds;
    return character;
}

// The float identity is set before the four factors are written, which puts the matrix in its
// float form. The translation stays in whole twips: tx = 400 moves by 20 pixels. A quarter turn is
// (0, 1, -1, 0).
MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty) {
    MATRIX m;
    m.setFloatIdentity();
    m._fp = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    return m;
}

// Goes through placeObject as a timeline record would, and returns its result, which is null when
// the placement is refused. A null parent gives an object outside the stage tree. The matrix flag
// is set even for the default matrix.
SObject* place(CorePlayer& player, SObject* parent, SCharacter& character, int32_t depth,
               const MATRIX& m = {}, const char* name = nullptr) {
    PlaceInfo info;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
    info.character = &character;
    info.depth = depth;
    info.matrix = m;
    // Without a name the flag stays clear, which is what lets the player give a button or sprite
    // an automatic name.
    if (name) {
        info.flags |= PlaceInfo::kHasName;
        info.name = name;
    }
    return player.placeObject(parent, info);
}

// Follows the sibling links instead of sorting, so the string proves the order of the list itself.
// Each depth is followed by a space, the last one too: "3 5 7 ". No children gives an empty
// string.
std::string depths(const SObject* parent) {
    std::string out;
    for (const SObject* child = parent->firstChild; child; child = child->nextSibling)
        out += std::to_string(child->depth) + " ";
    return out;
}

bool nodeSameRect(const SRECT& a, const SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// A node of the player outside any tree, destroyed when the scope ends; the collector
// frees it later.
class LooseNode {
public:
    // Declare it after its player: locals are destroyed in reverse order, so destroy() then runs
    // while the player still exists. Copying is deleted so that one guard answers for one node.
    explicit LooseNode(CorePlayer& player) : m_node(SObject::create(&player)) {}
    ~LooseNode() { m_node->destroy(); }
    LooseNode(const LooseNode&) = delete;
    LooseNode& operator=(const LooseNode&) = delete;
    SObject* get() const { return m_node; }
    SObject* operator->() const { return m_node; }

private:
    // A plain pointer on the stack, so it does not keep the node through a collection that skips
    // the stack. Such a test needs something else to name the node.
    SObject* m_node;
};

}  // namespace

TEST(SObjectNode, AFreshObjectReadsTheSharedDefaults) {
    CorePlayer player;
    LooseNode object(player);
    EXPECT_EQ(object->characterType, 0);
    EXPECT_TRUE(object->deviceBounds.isEmpty());
    EXPECT_FALSE(object->hasOwnAuxiliaryData());
    // The node has no timeline to take a version from, so it counts as the newest content, 39
    // here.
    EXPECT_EQ(object->getSwfVersion(), 39);
    EXPECT_EQ(object->aux().tabIndex, -1);
    EXPECT_EQ(object->aux().blendMode, 1);
    EXPECT_EQ(object->getFocusRect(), -1);
    EXPECT_TRUE(object->aux().scale9Grid.isEmpty());
}

TEST(SObjectNode, WritingTheCurrentValueAllocatesNoSideRecord) {
    CorePlayer player;
    LooseNode object(player);
    // Every value written up to the first check equals the one in the shared record, so the
    // setters must compare before they write. A setter that allocated first would give a side
    // record to objects that never needed one.
    object->setBlendMode(1);
    object->setTabIndex(-1);
    object->setColorTransform(Zunder::ColorTransform());
    SRECT empty;
    empty.setEmpty();
    object->setScale9Grid(empty);
    object->setClipDepth(0);
    EXPECT_FALSE(object->hasOwnAuxiliaryData());
    // 3 differs from the default 1, so this write gives the object a record of its own. The next
    // setter has to reuse that record, which the address comparison shows, or the blend mode
    // written here would be lost.
    object->setBlendMode(3);
    ASSERT_TRUE(object->hasOwnAuxiliaryData());
    const SObjectAuxiliaryData* own = &object->aux();
    object->setTabIndex(4);
    EXPECT_EQ(&object->aux(), own);
    EXPECT_EQ(object->aux().blendMode, 3);
    EXPECT_EQ(object->aux().tabIndex, 4);
    // Another object of the player still reads the untouched shared record.
    LooseNode other(player);
    EXPECT_EQ(other->aux().blendMode, 1);
}

TEST(SObjectNode, DirtyMarkingStopsAtTheFirstAncestorThatKnows) {
    EventPlayer player;
    SCharacter sprite = makeCharacter(CharacterType::Shape, 1);
    SObject* root = player.displayList.getRoot();
    SObject* a = place(player, root, sprite, 1);
    SObject* b = place(player, a, sprite, 1);
    // Placing has already marked these nodes. The bits are cleared so that the checks after
    // setDirty see its marks and not those left by the placements.
    root->flags &= ~uint32_t(SObject::kChildChanged);
    a->flags &= ~uint32_t(SObject::kChildChanged | SObject::kDirty);
    b->setDirty();
    EXPECT_TRUE(b->flags & SObject::kDirty);
    EXPECT_TRUE(a->flags & SObject::kChildChanged);
    EXPECT_TRUE(root->flags & SObject::kChildChanged);
    // With the parent marked already, the root is not visited again.
    root->flags &= ~uint32_t(SObject::kChildChanged);
    // The parent still carries kChildChanged while the root's bit was cleared by hand, a state the
    // tree does not reach by itself. The bit staying clear on the root proves that the walk ended
    // at the parent.
    b->setDirty();
    EXPECT_FALSE(root->flags & SObject::kChildChanged);
    EXPECT_TRUE(player.displayList.needsCalc);
}

TEST(SObjectNode, DestroyingTwiceDoesTheWorkOnce) {
    CorePlayer player;
    LooseNode object(player);
    object->setBlendMode(5);
    object->destroy();
    EXPECT_FALSE(object->hasOwnAuxiliaryData());
    EXPECT_TRUE(object->flags & SObject::kDetached);
    // Wiping the flags makes a second run visible, as it would set kDetached again. It also shows
    // that the node remembers its destruction outside the flags. The guard calls destroy() once
    // more at the end of the scope and relies on the same rule.
    object->flags = 0;
    object->destroy();
    EXPECT_EQ(object->flags, 0u);
}

// Collections here scan no stack, so only the player's roots and the links between
// nodes keep an object: the stage tree, the objects placed without a parent, the mask
// partner named by a side record and the child-list cache survive, and a removed
// object is freed.
TEST(SObjectCollection, TheTreeAndWhatItNamesSurviveAndARemovedObjectIsFreed) {
    CorePlayer player;
    Zunder::GC* gc = player.heap();
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* root = player.displayList.getRoot();
    SObject* parent = place(player, root, shape, 1);
    SObject* child = place(player, parent, shape, 1);
    SObject* removed = place(player, root, shape, 2);
    SObject* detached = place(player, nullptr, shape, 3);
    // Never placed, so the partner link in the child's side record is what keeps it alive through
    // the collection.
    SObject* maskOnly = SObject::create(&player);
    ASSERT_TRUE(child->setMask(maskOnly));
    // The values index both arrays, so their order must match the list of watched objects.
    // kChildList comes last because its object exists only after the rebuild, and its reference is
    // filled in separately.
    enum Watched { kRoot, kParent, kChild, kRemoved, kDetached, kMask, kChildList, kCount };
    Zunder::GCWeakRef* refs[kCount] = {};
    // The weak references are themselves heap objects, and a collection without a stack scan would
    // not find them in this local array. The root must exist before the first one is stored.
    Zunder::GCRoot holdRefs(gc, refs, sizeof refs);
    SObject* const watched[] = {root, parent, child, removed, detached, maskOnly};
    for (int i = 0; i < kChildList; ++i) refs[i] = gc->getWeakRef(watched[i]);
    // Removal destroys the node at once, but its memory stays until a collection. The destroyed
    // field can therefore be read here, and must not be read after the collect call.
    ASSERT_TRUE(player.removeObjectAtDepth(root, 2));
    EXPECT_TRUE(removed->destroyed);
    // Rebuilt after the removal, so the cached list does not name the removed object and cannot
    // keep it alive.
    root->rebuildChildList();
    refs[kChildList] = gc->getWeakRef(root->childList());
    gc->collect(false, true);
    // Exactly one entry is expected to be gone. The index is printed on failure so that the broken
    // link can be told from the enum.
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(refs[i]->peek() != nullptr, i != kRemoved) << i;
    EXPECT_EQ(child->aux().maskPartner, maskOnly);
    EXPECT_EQ(root->childList()->children.get(0), parent);
    // It hangs in no tree that would destroy it, so the test does so by hand, as LooseNode does
    // for its nodes.
    maskOnly->destroy();
}

// Again without a stack scan: the main display list and a list of the player's manager
// survive with their roots, and so do the objects only a list names (children held
// back by a rebuild, the focused object, the focus-rectangle owner, the mouse-target
// cache); a list that nothing holds is freed with its root. A list its owner deletes
// destroys its tree.
TEST(DisplayListCollection, HeldListsAndWhatTheyNameSurviveAndADroppedListIsFreed) {
    CorePlayer player;
    Zunder::GC* gc = player.heap();
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    DisplayList& list = player.displayList;
    SObject* parent = place(player, list.getRoot(), shape, 1);
    SObject* heldBack = place(player, parent, shape, 1);
    // Starting a rebuild takes the children off the parent, which leaves the display list as the
    // holder of the child until the rebuild ends. The assertion makes sure the tree no longer
    // reaches it, or its survival would prove nothing.
    list.beginRebuild(parent);
    ASSERT_EQ(parent->firstChild, nullptr);
    LooseNode focused(player), focusRectOwner(player), mouseCached(player);
    list.focusedObject = focused.get();
    list.focusRectOwner = focusRectOwner.get();
    list.mouseCacheObject = mouseCached.get();
    // This list is given to the manager, while the one created further down is given to nobody.
    // Apart from that, the two are made the same way.
    DisplayList* managed = DisplayList::create(&player);
    player.displayListManager.add(managed);
    SObject* onManaged = place(player, managed->getRoot(), shape, 1);
    DisplayList* dropped = DisplayList::create(&player);

    // Survivors come before kDropped and freed objects from there on, because the check after the
    // collection is a plain i < kDropped. A new entry must go on the right side of that line, at
    // the same place as in the array below.
    enum Watched {
        kList,
        kHeldBack,
        kFocused,
        kFocusRectOwner,
        kMouseCached,
        kManaged,
        kOnManaged,
        kDropped,
        kDroppedRoot,
        kCount
    };
    const void* const watched[kCount] = {
        &list,   heldBack,  focused.get(), focusRectOwner.get(), mouseCached.get(),
        managed, onManaged, dropped,       dropped->getRoot()};
    Zunder::GCWeakRef* refs[kCount] = {};
    Zunder::GCRoot holdRefs(gc, refs, sizeof refs);
    for (int i = 0; i < kCount; ++i) refs[i] = gc->getWeakRef(watched[i]);
    gc->collect(false, true);
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(refs[i]->peek() != nullptr, i < kDropped) << i;
    EXPECT_EQ(list.rebuildingObject(0), parent);
    list.endRebuild();  // the replay placed nothing: the held-back child goes
    EXPECT_TRUE(heldBack->destroyed);
    // Taken out of the manager before the delete, so that the manager is not left with a pointer
    // to a dead list.
    player.displayListManager.remove(managed);
    delete managed;
    // Deleting the list destroys its nodes but does not free them. They belong to the collector,
    // so the field can still be read as long as no collection has run since.
    EXPECT_TRUE(onManaged->destroyed);
}

TEST(Placement, ObjectsGoInDepthOrderAndATakenDepthRefusesFromSwf6) {
    CorePlayer player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* root = player.displayList.getRoot();
    // Placed out of order on purpose: 7, 3, 5 must come out as 3, 5, 7, so the insertion has to
    // search for its position.
    place(player, root, shape, 7);
    place(player, root, shape, 3);
    place(player, root, shape, 5);
    EXPECT_EQ(depths(root), "3 5 7 ");
    EXPECT_EQ(place(player, root, shape, 5), nullptr);  // no timeline: the newest content
    EXPECT_EQ(depths(root), "3 5 7 ");
    // A record with a depth but no character flag has nothing to create, so the result is null.
    PlaceInfo none;
    none.depth = 9;
    EXPECT_EQ(player.placeObject(root, none), nullptr);
    EXPECT_TRUE(player.removeObjectAtDepth(root, 5));
    EXPECT_FALSE(player.removeObjectAtDepth(root, 5));
    EXPECT_EQ(depths(root), "3 7 ");
}

TEST(Placement, UnnamedSpritesAndButtonsAreNamedAndShapesAreNot) {
    CorePlayer player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SCharacter button = makeCharacter(CharacterType::Button, 2);
    SObject* root = player.displayList.getRoot();
    // The counter goes up before it is used, so 41 gives "instance42". The shape placed first
    // takes no number, or the button would be 43.
    player.instanceCounter = 41;
    EXPECT_EQ(place(player, root, shape, 1)->name, "");
    SObject* named = place(player, root, button, 2);
    EXPECT_EQ(named->name, "instance42");
    EXPECT_TRUE(named->flags & SObject::kAutoNamed);
    EXPECT_EQ(place(player, root, button, 3, {}, "given")->name, "given");
}

TEST(Placement, AMoveLeavesAScriptControlledObjectAlone) {
    CorePlayer player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* object = place(player, player.displayList.getRoot(), shape, 1);
    PlaceInfo move;
    // No character flag, so the record changes the matrix of whatever stands at depth 1.
    move.flags = PlaceInfo::kMove | PlaceInfo::kHasMatrix;
    move.depth = 1;
    move.matrix = floatMatrix(1, 0, 0, 1, 400, 0);
    // Once a script has taken over an object, timeline moves must not undo its position. The move
    // then returns null and leaves tx at 0; with the flag cleared, the same record goes through
    // and gives 400.
    object->flags |= SObject::kScriptControlled;
    EXPECT_EQ(player.moveObject(player.displayList.getRoot(), move), nullptr);
    EXPECT_EQ(object->matrix.tx, 0);
    object->flags &= ~uint32_t(SObject::kScriptControlled);
    EXPECT_EQ(player.moveObject(player.displayList.getRoot(), move), object);
    EXPECT_EQ(object->matrix.tx, 400);
}

// A record's cacheAsBitmap flag, opaque background and filters become the object's
// surface requests; the filters are copies of the record's. A record with filters in
// older content (before 11 when placing, before 12 when moving) asks for the filters
// alone.
TEST(Placement, RecordSurfaceRequestsAttachToTheObject) {
    // keepsCache covers both the bitmap cache request and the opaque background, because older
    // content loses the two together when the record also carries filters.
    struct Case {
        const char* what;
        int version;
        bool move;
        bool keepsCache;
    };
    const Case cases[] = {
        {"placed, version 11", 11, false, true},
        {"placed, version 10", 10, false, false},
        {"moved, version 12", 12, true, true},
        {"moved, version 11", 11, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CorePlayer player;
        // Set before the object is placed or moved, since the version is looked up while the
        // record is applied.
        player.rootMovie->swfVersion = c.version;
        SCharacter shape = makeCharacter(CharacterType::Shape, 1);
        SObject* root = player.displayList.getRoot();
        // For a move the object is placed first without any surface request, so whatever is found
        // afterwards came from the move record.
        SObject* object = c.move ? place(player, root, shape, 1) : nullptr;
        render::FilterList recordFilters;
        auto* blur = new render::BlurFilter;
        blur->blurX = 6;
        recordFilters.append(blur);
        PlaceInfo info;
        info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasCacheAsBitmap | PlaceInfo::kHasFilterList |
                     PlaceInfo::kHasOpaqueBackground | (c.move ? PlaceInfo::kMove : 0u);
        info.character = &shape;
        info.depth = 1;
        info.cacheAsBitmap = 1;
        info.opaqueBackground = 0xFF123456;
        info.filters = &recordFilters;
        object = c.move ? player.moveObject(root, info) : player.placeObject(root, info);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(player.hasSurfaces);
        const uint32_t bits = object->aux().surfaceBits;
        EXPECT_EQ((bits & SObjectAuxiliaryData::kCacheAsBitmap) != 0, c.keepsCache);
        EXPECT_EQ((bits & SObjectAuxiliaryData::kOpaqueBackground) != 0, c.keepsCache);
        EXPECT_TRUE(bits & SObjectAuxiliaryData::kFilters);
        EXPECT_TRUE(object->needsSurface());
        const render::FilterList* filters = object->filterList();
        ASSERT_NE(filters, nullptr);
        EXPECT_TRUE(render::FilterList::equals(*filters, recordFilters));
        EXPECT_NE(filters->head, recordFilters.head) << "a copy, not the record's filter";
        EXPECT_EQ(recordFilters.count, 1) << "the record keeps its list";
        if (c.keepsCache) {
            // The top byte of the record's colour is dropped: 0xFF123456 is stored as 0x123456.
            // Whether there is a background at all is kept in the surface bits.
            EXPECT_EQ(object->aux().opaqueBackground, 0x123456u);
        }
    }
}

// A later record's list replaces the filters, an equal one leaves the kept filters, an
// empty one takes them away; a clear background alpha clears the background request.
TEST(Placement, AMoveChangesTheFilterList) {
    CorePlayer player;
    // Moves in content before 12 that carry filters drop the background request, so a lower
    // version would fail the background check below.
    player.rootMovie->swfVersion = 12;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* root = player.displayList.getRoot();
    SObject* object = place(player, root, shape, 1);
    // Each number becomes one blur filter, equal in x and y. The list is a local that ends with
    // the call, so the object may not keep pointers into it. Both fields are sent each time, and a
    // background with alpha 0 means none.
    auto moveWith = [&](std::initializer_list<double> blurs, uint32_t background) {
        render::FilterList list;
        for (double amount : blurs) {
            auto* blur = new render::BlurFilter;
            blur->blurX = blur->blurY = amount;
            list.append(blur);
        }
        PlaceInfo info;
        info.flags = PlaceInfo::kMove | PlaceInfo::kHasFilterList | PlaceInfo::kHasOpaqueBackground;
        info.depth = 1;
        info.filters = &list;
        info.opaqueBackground = background;
        player.moveObject(root, info);
    };
    moveWith({2, 8}, 0xFF000000);
    ASSERT_NE(object->filterList(), nullptr);
    EXPECT_EQ(object->filterList()->count, 2);
    EXPECT_TRUE(object->aux().surfaceBits & SObjectAuxiliaryData::kOpaqueBackground);
    const render::BitmapFilter* kept = object->filterList()->head;
    // Cleared so that the next move shows whether it raises the flag again. An equal list must
    // not, as that would report a change of surface state that did not happen.
    object->flags &= ~uint32_t(SObject::kSurfaceStateChanged);
    moveWith({2, 8}, 0xFF000000);
    EXPECT_EQ(object->filterList()->head, kept) << "an equal list changes nothing";
    EXPECT_FALSE(object->flags & SObject::kSurfaceStateChanged);
    moveWith({3}, 0x00FFFFFF);
    ASSERT_NE(object->filterList(), nullptr);
    EXPECT_EQ(static_cast<const render::BlurFilter*>(object->filterList()->head)->blurX, 3);
    EXPECT_FALSE(object->aux().surfaceBits & SObjectAuxiliaryData::kOpaqueBackground);
    // An empty list removes the filters altogether, so filterList() is null and not a list of
    // length 0. With the background gone as well, no request is left and the object needs no
    // surface.
    moveWith({}, 0x00FFFFFF);
    EXPECT_EQ(object->filterList(), nullptr);
    EXPECT_FALSE(object->needsSurface());
}

TEST(Placement, SwapDepthsMovesOntoAnEmptyDepthAndExchangesOntoATakenOne) {
    CorePlayer player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* root = player.displayList.getRoot();
    SObject* a = place(player, root, shape, 1);
    SObject* b = place(player, root, shape, 2);
    // Nothing stands at depth 5, so a moves there alone and the sibling order changes from a, b to
    // b, a.
    player.swapDepths(root, 1, root, 5);
    EXPECT_EQ(depths(root), "2 5 ");
    EXPECT_EQ(a->depth, 5);
    // Both depths are taken now, so the two objects trade places. The depth string reads "2 5 "
    // before and after, so the first child and b's depth are what prove the exchange.
    player.swapDepths(root, 2, root, 5);
    EXPECT_EQ(depths(root), "2 5 ");
    EXPECT_EQ(root->firstChild, a);
    EXPECT_EQ(b->depth, 5);
}

TEST(ScriptChildren, AddAndRemoveSendTheirEventsInOrder) {
    EventPlayer player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* root = player.displayList.getRoot();
    SObject* first = place(player, root, shape, 1, {}, "first");
    SObject* child = place(player, root, shape, 2, {}, "child");
    // The child already has a parent, so it leaves that one first, and its two removal events come
    // before the two for the addition. Placing the objects sent no events, or they would stand at
    // the head of the list.
    player.addChildAt(child, first, 0, true);
    EXPECT_EQ(player.events, (std::vector<std::string>{"child removed", "child removedFromStage",
                                                       "child added", "child addedToStage"}));
    EXPECT_EQ(child->parent, first);
    EXPECT_EQ(child->depth, SObject::kScriptDepth);
    EXPECT_EQ(depths(root), "1 ");
    player.events.clear();
    try {
        // child already sits inside first, so this would close a loop in the tree. The call must
        // throw before it changes anything, which the parent check after the catch confirms.
        player.addChildAt(first, child, 0, false);
        FAIL() << "an object was added into its own subtree";
    } catch (const DisplayTreeError& error) {
        EXPECT_EQ(error.errorId, 2150);
    }
    EXPECT_EQ(child->parent, first);
    player.removeObject(child, true);
    EXPECT_EQ(player.events, (std::vector<std::string>{"child removed", "child removedFromStage"}));
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_TRUE(child->flags & SObject::kDetached);
    EXPECT_EQ(first->firstChild, nullptr);
}

TEST(ScriptChildren, RemovalDuringItsOwnEventsIsRefused) {
    class ReentrantPlayer : public CorePlayer {
    public:
        int32_t raised = 0;
        void dispatchDisplayEvent(SObject* object, const char* type, bool) override {
            if (std::string(type) != "removed") return;
            // The nested removal is refused with 2094 and caught here, inside the listener. The
            // outer removal is not disturbed and still takes the object off its parent.
            try {
                removeObject(object, true);
            } catch (const DisplayTreeError& error) {
                raised = error.errorId;
            }
        }
    } player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* object = place(player, player.displayList.getRoot(), shape, 1);
    player.removeObject(object, true);
    EXPECT_EQ(player.raised, 2094);
    EXPECT_EQ(object->parent, nullptr);
}

// An error that leaves a removal's event dispatch does not leave the object marked as
// being removed: the next removal goes through.
TEST(ScriptChildren, AnErrorOutOfARemovalEventLeavesTheObjectRemovable) {
    class ThrowingPlayer : public CorePlayer {
    public:
        bool throwNext = true;
        void dispatchDisplayEvent(SObject*, const char* type, bool) override {
            if (std::string(type) != "removed" || !throwNext) return;
            // Reset before the throw, so the second removal sends its event without an error and
            // can run to the end.
            throwNext = false;
            throw std::runtime_error("listener");
        }
    } player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* object = place(player, player.displayList.getRoot(), shape, 1);
    EXPECT_THROW(player.removeObject(object, true), std::runtime_error);
    // If the mark stayed set, the next removal would look like one made during its own events and
    // be refused with 2094.
    EXPECT_FALSE(object->flags & SObject::kDispatchingRemoval);
    EXPECT_NO_THROW(player.removeObject(object, true));
    EXPECT_EQ(object->parent, nullptr);
}

// The stage events reach the subtree of the object that joins or leaves, parent first.
TEST(ScriptChildren, StageEventsReachTheWholeSubtree) {
    EventPlayer player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* root = player.displayList.getRoot();
    SObject* holder = place(player, root, shape, 1, {}, "holder");
    SObject* inner = place(player, holder, shape, 1, {}, "inner");
    SObject* other = place(player, root, shape, 2, {}, "other");
    player.events.clear();
    // Both parents are on the same stage, yet the object leaves the stage and joins it again.
    // inner keeps its parent, so it gets the stage events but no "removed" or "added".
    player.addChildAt(holder, other, 0, true);
    EXPECT_EQ(player.events,
              (std::vector<std::string>{"holder removed", "holder removedFromStage", "inner removedFromStage",
                                        "holder added", "holder addedToStage", "inner addedToStage"}));
    EXPECT_EQ(inner->getDisplayList(), &player.displayList);
    player.events.clear();
    player.removeObject(holder, true);
    EXPECT_EQ(player.events, (std::vector<std::string>{"holder removed", "holder removedFromStage",
                                                       "inner removedFromStage"}));
    EXPECT_EQ(inner->getDisplayList(), nullptr);
}

TEST(SObjectProperties, SetMatrixMarksTheNodeDirty) {
    CorePlayer player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* object = place(player, player.displayList.getRoot(), shape, 1);
    object->flags &= ~uint32_t(SObject::kDirty | SObject::kChildChanged);
    player.displayList.getRoot()->flags &= ~uint32_t(SObject::kChildChanged);
    object->setMatrix(floatMatrix(2, 0, 0, 2, 40, 0));
    EXPECT_TRUE(object->flags & SObject::kDirty);
    EXPECT_TRUE(player.displayList.getRoot()->flags & SObject::kChildChanged);
}

// Hand-worked bounds in twips of a shape (0..200 x 0..100) placed in a sprite, through
// both matrices: child point (x, y) maps to (a x + c y + tx, b x + d y + ty).
TEST(Bounds, NestedRotatedAndScaledObjectsInTheirParentsSpace) {
    struct Case {
        // Take the quarter turn in scale 2. Corner (0, 0) goes to (100, 0) inside the sprite and
        // to (1200, 0) outside; corner (200, 100) goes to (0, 200) and then (1000, 400). The box
        // around them is x 1000..1200, y 0..400.
        const char* what;
        MATRIX outer, inner;
        SRECT expected;
    };
    const Case cases[] = {
        {"identity", floatMatrix(1, 0, 0, 1, 0, 0), floatMatrix(1, 0, 0, 1, 0, 0), {0, 200, 0, 100}},
        {"outer scale 2, moved",
         floatMatrix(2, 0, 0, 2, 1000, 0),
         floatMatrix(1, 0, 0, 1, 0, 0),
         {1000, 1400, 0, 200}},
        {"inner quarter turn",
         floatMatrix(1, 0, 0, 1, 0, 0),
         floatMatrix(0, 1, -1, 0, 100, 0),
         {0, 100, 0, 200}},
        {"quarter turn in scale 2",
         floatMatrix(2, 0, 0, 2, 1000, 0),
         floatMatrix(0, 1, -1, 0, 100, 0),
         {1000, 1200, 0, 400}},
        {"half turn in scale 0.5 x",
         floatMatrix(0.5f, 0, 0, 1, 0, 0),
         floatMatrix(-1, 0, 0, -1, 0, 0),
         {-100, 0, -100, 0}},
        {"mirrored y, moved down",
         floatMatrix(1, 0, 0, -1, 0, 500),
         floatMatrix(1, 0, 0, 3, 20, 0),
         {20, 220, 200, 500}},
    };
    for (const Case& c : cases) {
        CorePlayer player;
        SCharacter sprite = makeCharacter(CharacterType::Sprite, 1);
        // The sprite gets empty bounds of its own, so the result comes from the shape inside it.
        // The default 200 x 100 box would be merged in and hide errors.
        sprite.bounds.setEmpty();
        sprite.edgeBounds.setEmpty();
        SCharacter shape = makeCharacter(CharacterType::Shape, 2);
        SObject* outer = place(player, player.displayList.getRoot(), sprite, 1, c.outer);
        place(player, outer, shape, 1, c.inner);
        SRECT bounds;
        outer->getBoundsInSpace(bounds, false, true);
        EXPECT_TRUE(nodeSameRect(bounds, c.expected)) << c.what << ": " << bounds.xmin << " " << bounds.xmax
                                                      << " " << bounds.ymin << " " << bounds.ymax;
    }
}

TEST(Bounds, StrokeMarginsByStrokeMode) {
    // Edge bounds 0..1000 inside shape bounds -100..1100: a stored half-width of 100.
    struct Case {
        // The stored half-width is doubled to 200, transformed, and halved again with rounding up.
        // In the tenth case the edges become 0..100 and the margin 10, giving -10..110.
        const char* what;
        MATRIX m;
        uint8_t strokeFlags;
        SRECT expected;
    };
    const Case cases[] = {
        // Scaling strokes: margin (transformLength(200) + 1) / 2 = 100.
        {"scaling, identity", floatMatrix(1, 0, 0, 1, 0, 0), 1, {-100, 1100, -100, 1100}},
        // Scaled down by 10: the margin scales too, to 10.
        {"scaling, tenth", floatMatrix(0.1f, 0, 0, 0.1f, 0, 0), 1, {-10, 110, -10, 110}},
        // Non-scaling strokes: the delta of (200, 200) gives (20 + 1) / 2 = 10.
        {"non-scaling, tenth", floatMatrix(0.1f, 0, 0, 0.1f, 0, 0), 2, {-10, 110, -10, 110}},
    };
    for (const Case& c : cases) {
        CorePlayer player;
        // Content below version 9: no antialiasing pixel is added to the right and bottom.
        player.rootMovie->swfVersion = 8;
        SCharacter shape = makeCharacter(CharacterType::Shape, 1, {-100, 1100, -100, 1100});
        shape.edgeBounds = {0, 1000, 0, 1000};
        shape.shapeFlags = c.strokeFlags;
        SObject* object = place(player, player.displayList.getRoot(), shape, 1);
        MATRIX m = c.m;
        SRECT out;
        object->calcTransformedBounds(m, out);
        EXPECT_TRUE(nodeSameRect(out, c.expected)) << c.what << ": " << out.xmin << " " << out.xmax;
    }
    // A rotated matrix counts the half-width as 142.
    CorePlayer player;
    // The version stays the newest here, so the right and bottom edges may carry the antialiasing
    // pixel. For that reason the check below uses xmin alone.
    SCharacter shape = makeCharacter(CharacterType::Shape, 1, {-100, 1100, -100, 1100});
    shape.edgeBounds = {0, 1000, 0, 1000};
    shape.shapeFlags = 1;
    SObject* object = place(player, player.displayList.getRoot(), shape, 1);
    const float s = std::sqrt(0.5f);
    MATRIX rotated = floatMatrix(s, s, -s, s, 0, 0);
    SRECT out, plain;
    object->calcTransformedBounds(rotated, out);
    rotated.transformRect(shape.edgeBounds, plain);
    // 142 is 100 times the square root of 2, rounded up, and 284 is its double. The expected
    // margin uses the same transformLength call as a full-width stroke would, so float rounding
    // cannot make the two sides differ.
    EXPECT_EQ(plain.xmin - out.xmin, (rotated.transformLength(284) + 1) >> 1);
}

// The bounds a scale-9 grid divides hold the direct children's content, through each
// child's matrix from version 12 on; a grid fits only an object scaled without rotation,
// skew or mirroring, with a twip of content outside it on every side.
TEST(Scale9Grid, AGridFitsInsideTheContentOfAnObjectThatIsOnlyScaled) {
    struct Case {
        // The shape is 0..2000 wide and its matrix moves it by 1000, so the content is 1000..3000
        // from version 12 on and 0..2000 before. A grid of 2200..2800 therefore fits in the first
        // case and not in the second. Scaling the holder does not change the result, since the
        // grid is in the holder's own space.
        const char* what;
        uint8_t version;
        MATRIX m;  // the grid object's matrix
        SRECT grid;
        bool fits;
    };
    const MATRIX identity = floatMatrix(1, 0, 0, 1, 0, 0);
    const Case cases[] = {
        {"through the child's matrix", 12, identity, {2200, 2800, 200, 800}, true},
        {"before version 12, unmapped", 11, identity, {2200, 2800, 200, 800}, false},
        {"before version 12, inside", 11, identity, {200, 1800, 200, 800}, true},
        {"one twip in", 12, identity, {1001, 2999, 1, 999}, true},
        {"on the edge", 12, identity, {1000, 2999, 1, 999}, false},
        {"scaled up", 12, floatMatrix(2, 0, 0, 3, 40, 0), {2200, 2800, 200, 800}, true},
        {"mirrored", 12, floatMatrix(-1, 0, 0, 1, 0, 0), {2200, 2800, 200, 800}, false},
        {"skewed", 12, floatMatrix(1, 0.5f, 0, 1, 0, 0), {2200, 2800, 200, 800}, false},
        {"inverted", 12, identity, {2800, 2200, 200, 800}, false},
    };
    for (const Case& c : cases) {
        CorePlayer player;
        player.rootMovie->swfVersion = c.version;
        // The display list's root has no content of its own; its child is the root
        // movie's.
        SObject* holder = player.displayList.getRoot();
        holder->matrix = c.m;
        SCharacter shape = makeCharacter(CharacterType::Shape, 1, {0, 2000, 0, 1000});
        SObject* child = place(player, holder, shape, 1, floatMatrix(1, 0, 0, 1, 1000, 0));
        child->timeline = player.rootMovie;
        EXPECT_EQ(holder->scale9GridFits(c.grid), c.fits) << c.what;
    }
    CorePlayer player;
    LooseNode empty(player);
    EXPECT_FALSE(empty->scale9GridFits({1, 2, 1, 2})) << "an object without content";
}

TEST(Transforms, SetMatrixCachesScaleAndRotation) {
    struct Case {
        // Scales are in percent and rotation in degrees, so an unscaled object reads 100, 100, 0.
        // A mirrored y axis shows up as a negative scaleY and not as a half turn.
        MATRIX m;
        double scaleX, scaleY, rotation;
    };
    const Case cases[] = {
        {floatMatrix(2, 0, 0, 1, 0, 0), 200, 100, 0},
        {floatMatrix(1, 0, 0, 3, 0, 0), 100, 300, 0},
        {floatMatrix(0, 1, -1, 0, 0, 0), 100, 100, 90},
        {floatMatrix(1, 0, 0, -1, 0, 0), 100, -100, 0},  // the second plain case: a = 1, b = c = 0
        {floatMatrix(2, 0, 0, -2, 0, 0), 200, -200, 0},
    };
    CorePlayer player;
    for (const Case& c : cases) {
        LooseNode object(player);
        object->setMatrix(c.m);
        EXPECT_NEAR(object->scaleX, c.scaleX, 1e-9);
        EXPECT_NEAR(object->scaleY, c.scaleY, 1e-9);
        EXPECT_NEAR(object->rotation, c.rotation, 1e-9);
    }
}

TEST(Transforms, WidthOfAnObjectWithoutWidthLeavesScaleAtZero) {
    CorePlayer player;
    SCharacter flat = makeCharacter(CharacterType::Shape, 1, {0, 0, 0, 100});
    SObject* object = place(player, player.displayList.getRoot(), flat, 1);
    // Property 8 is the width in pixels. The shape is 0 wide, so no factor can make it 100; the
    // scale becomes 0 instead of the result of a division by zero.
    object->setTransformProperty(8, 100);
    EXPECT_EQ(object->scaleX, 0);
    SCharacter shape = makeCharacter(CharacterType::Shape, 2, {0, 200, 0, 100});  // 10 x 5 pixels
    SObject* sized = place(player, player.displayList.getRoot(), shape, 2);
    // 30 pixels on a shape of 10 gives 300 percent, and the height keeps its 100. The bounds then
    // measure 600 twips, which is 30 times 20.
    sized->setTransformProperty(8, 30);
    EXPECT_NEAR(sized->scaleX, 300, 1e-6);
    EXPECT_NEAR(sized->scaleY, 100, 1e-6);
    SRECT bounds;
    sized->getBoundsInSpace(bounds, false, false);
    EXPECT_EQ(bounds.xmax - bounds.xmin, 600);
}

TEST(Transforms, BlendModesByNameAndNumber) {
    CorePlayer player;
    LooseNode object(player);
    PropertyValue value;
    value.kind = PropertyValue::Kind::Text;
    value.text = "opaque";
    object->setBlendModeValue(&value);
    EXPECT_EQ(object->aux().blendMode, 0);
    // Mode 0 can be set by name but has no name to report, so the getter returns false and leaves
    // the caller's string as it was.
    std::string name = "kept";
    EXPECT_FALSE(object->getBlendModeName(name));
    EXPECT_EQ(name, "kept");
    value.kind = PropertyValue::Kind::Number;
    for (double rejected : {0.0, 16.0, double(NAN)}) {
        value.number = rejected;
        object->setBlendModeValue(&value);
        EXPECT_EQ(object->aux().blendMode, 0) << rejected;
    }
    // The fraction is cut off, not rounded: 3.9 selects mode 3, "multiply", and not 4.
    value.number = 3.9;
    object->setBlendModeValue(&value);
    EXPECT_EQ(object->aux().blendMode, 3);
    ASSERT_TRUE(object->getBlendModeName(name));
    EXPECT_EQ(name, "multiply");
    value.kind = PropertyValue::Kind::NullOrUndefined;
    object->setBlendModeValue(&value);
    EXPECT_EQ(object->aux().blendMode, 1);
}

TEST(Transforms, MaskLinksAreExclusive) {
    CorePlayer player;
    LooseNode a(player);
    LooseNode b(player);
    LooseNode mask(player);
    // An object cannot mask itself. The call is refused before anything is written, so not even a
    // side record is created.
    EXPECT_FALSE(a->setMask(a.get()));
    EXPECT_FALSE(a->hasOwnAuxiliaryData());
    ASSERT_TRUE(a->setMask(mask.get()));
    EXPECT_EQ(a->aux().maskPartner, mask.get());
    EXPECT_EQ(mask->aux().maskPartner, a.get());
    EXPECT_TRUE(mask->flags & SObject::kIsMask);
    // The link is stored on both sides, so moving a mask has to clear the old partner too.
    // Otherwise a would go on naming a mask that now belongs to b. a is also flagged, because
    // losing its mask changes how it looks.
    ASSERT_TRUE(b->setMask(mask.get()));  // the mask moves to b; a loses it
    EXPECT_EQ(a->aux().maskPartner, nullptr);
    EXPECT_EQ(mask->aux().maskPartner, b.get());
    EXPECT_TRUE(a->flags & SObject::kMaskChanged);
}

TEST(ClipProperties, PositionAlphaAndVisibility) {
    CorePlayer player;
    SCharacter shape = makeCharacter(CharacterType::Shape, 1);
    SObject* object = place(player, player.displayList.getRoot(), shape, 1, floatMatrix(1, 0, 0, 1, 400, 60));
    // The object starts at tx = 400, so the 0 shows that NaN was taken as zero and not ignored.
    player.setClipPropertyByIndex(object, 0, NAN);
    EXPECT_EQ(object->matrix.tx, 0);
    // Positions arrive in pixels and are stored in twips: 12.5 times 20 is 250.
    player.setClipPropertyByIndex(object, 1, 12.5);
    EXPECT_EQ(object->matrix.ty, 250);
    // Alpha is given in percent and stored as a multiplier where 256 is full, so 50 becomes 128.
    // Infinity does not saturate but counts as 0.
    player.setClipPropertyByIndex(object, 6, 50);
    EXPECT_EQ(object->aux().colorTransform.pairs[Zunder::ColorTransform::kAlpha].multiplier, 128);
    player.setClipPropertyByIndex(object, 6, INFINITY);
    EXPECT_EQ(object->aux().colorTransform.pairs[Zunder::ColorTransform::kAlpha].multiplier, 0);
    player.setClipPropertyByIndex(object, 7, 0);
    EXPECT_FALSE(object->flags & SObject::kVisible);
    player.setClipPropertyByIndex(object, 8, -5);  // negative sizes are ignored
    EXPECT_EQ(object->scaleX, 100);
    // Writing these properties marks the object as script controlled, and from then on timeline
    // moves leave it alone.
    EXPECT_TRUE(object->flags & SObject::kScriptControlled);
}
