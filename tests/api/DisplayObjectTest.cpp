// Script display objects over a player on the world's collector: what `new Sprite()`
// and `new Shape()` make, the display properties in pixels over the node's twips, the
// link between a node and its script object across collections, and the child
// operations of containers with their errors and events.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/InteractiveObject.h"
#include "api/display/SimpleButtonObject.h"
#include "api/display/SpriteObject.h"
#include "base/memory/GCWeakRef.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/TracingPlayer.h"
#include "tests/base/GCTestSupport.h"
#include "tests/support/TestNumbers.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using coreplayer::SObject;

// A player whose trace output, where uncaught errors are reported, the test reads.

class DisplayObjectTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        types().clear();
        calls().clear();
    }
    void TearDown() override {
        listeners.reset();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<TracingPlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    Atom displayClass(const char* name) { return definition(name, "vantor.display"); }
    Atom newSprite() { return construct(displayClass("Sprite")); }
    // Draws a red rectangle into the object's graphics.
    Atom filled(Atom object, double x, double y, double width, double height) {
        const Atom graphics = get(object, "graphics");
        call(graphics, "beginFill", {number(0xFF0000)});
        call(graphics, "drawRect", {number(x), number(y), number(width), number(height)});
        call(graphics, "endFill", {});
        return object;
    }
    static DisplayObject* object(Atom atom) { return static_cast<DisplayObject*>(atomObject(atom)); }
    static SObject* node(Atom atom) { return object(atom)->sobject(); }
    // The player's Stage, whose node is the main display list's root.
    Atom stage() {
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        if (!playerCore->stage())
            playerCore->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
        return playerCore->stage()->toAtom();
    }
    void listen(Atom dispatcher, const char* type, const char* listener, bool useCapture = false) {
        call(dispatcher, "addEventListener",
             {text(type), listeners->listener(listener), useCapture ? kTrueAtom : kFalseAtom});
    }
    Atom newEvent(const char* type, bool bubbles) {
        return construct(definition("Event", "vantor.events"),
                         {text(type), bubbles ? kTrueAtom : kFalseAtom});
    }
    // A grandparent holding a parent holding the child.
    struct Family {
        Atom grandparent, parent, child;
    };
    Family family() {
        Family f{newSprite(), newSprite(), newSprite()};
        call(f.grandparent, "addChild", {f.parent});
        call(f.parent, "addChild", {f.child});
        return f;
    }
    static std::vector<uint32_t>& phases() { return ListenerLog::ofThisThread().phases; }
    double numberOf(Atom value) { return core->toNumber(value); }
    static std::vector<std::string>& types() { return Listeners::types(); }
    static std::vector<std::string>& calls() { return Listeners::calls(); }

    std::unique_ptr<Listeners> listeners;
    std::unique_ptr<TracingPlayer> player;
};

TEST_F(DisplayObjectTest, NewSpriteAndShapeMakeDetachedNodesOfTheirKinds) {
    const Atom sprite = newSprite();
    SObject* spriteNode = node(sprite);
    ASSERT_NE(spriteNode, nullptr);
    EXPECT_EQ(spriteNode->characterType, int32_t(coreplayer::CharacterType::Sprite));
    EXPECT_EQ(spriteNode->character->id, coreplayer::CharacterId::ScriptSprite);
    ASSERT_NE(spriteNode->timeline.get(), nullptr);
    EXPECT_EQ(spriteNode->timeline->rootObject.get(), spriteNode);
    EXPECT_TRUE(spriteNode->flags & SObject::kDetached);
    EXPECT_EQ(spriteNode->getScriptObject(), object(sprite));

    const Atom shape = construct(displayClass("Shape"));
    SObject* shapeNode = node(shape);
    ASSERT_NE(shapeNode, nullptr);
    EXPECT_EQ(shapeNode->characterType, int32_t(coreplayer::CharacterType::Shape));
    EXPECT_EQ(shapeNode->timeline.get(), nullptr);
    EXPECT_EQ(shapeNode->getScriptObject(), object(shape));

    EXPECT_NE(node(construct(displayClass("MovieClip"))), nullptr);
    for (const char* abstractClass : {"DisplayObject", "InteractiveObject", "DisplayObjectContainer"}) {
        const Raised error = raised([&] { construct(displayClass(abstractClass)); });
        EXPECT_EQ(error.errorId, int32_t(ErrorId::CannotInstantiate)) << abstractClass;
    }
}

// The pointer searches ask an object's native class by its kind tags: each class's
// answer agrees with the class hierarchy for every kind of display object, the stage's
// included.
TEST_F(DisplayObjectTest, KindTagsAnswerAsTheClassHierarchyDoes) {
    std::vector<std::pair<std::string, DisplayObject*>> made;
    for (const char* className : {"Sprite", "MovieClip", "Shape", "SimpleButton", "TextField", "Bitmap"}) {
        const Atom atom =
            construct(className == std::string("TextField") ? definition(className, "vantor.text")
                                                            : displayClass(className));
        made.emplace_back(className, object(atom));
    }
    made.emplace_back("Stage", object(stage()));

    for (const auto& [name, display] : made) {
        ASSERT_NE(display, nullptr) << name;
        EXPECT_EQ(InteractiveObject::from(display), dynamic_cast<InteractiveObject*>(display)) << name;
        EXPECT_EQ(ContainerObject::from(display), dynamic_cast<ContainerObject*>(display)) << name;
        EXPECT_EQ(SpriteObject::from(display), dynamic_cast<SpriteObject*>(display)) << name;
        EXPECT_EQ(SimpleButtonObject::from(display), dynamic_cast<SimpleButtonObject*>(display)) << name;
    }
    EXPECT_EQ(SpriteObject::from(nullptr), nullptr);
}

// Every display object with an enterFrame listener hears each frame, on the stage or
// not; one that removes its last listener during the broadcast still hears this one,
// then leaves the registry; a listener added during it is first called at the next.
TEST_F(DisplayObjectTest, EnterFrameReachesEveryRegisteredDisplayObjectFromASnapshot) {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    const Atom onStage = newSprite(), offStage = newSprite();
    call(stage(), "addChild", {onStage});
    ListenerLog& log = ListenerLog::ofThisThread();
    log.removed = listeners->listener("remover");
    log.added = listeners->listener("b");
    log.addedType = "enterFrame";
    listen(onStage, "enterFrame", "remover");
    listen(offStage, "enterFrame", "adder");
    playerCore->broadcastEnterFrame(playerCore->stage());
    EXPECT_EQ(calls(), (std::vector<std::string>{"remover", "adder"}));
    EXPECT_EQ(player->displayList.enterFrameListeners.length(), 1u);
    calls().clear();
    playerCore->broadcastEnterFrame(playerCore->stage());
    EXPECT_EQ(calls(), (std::vector<std::string>{"adder", "b"}));
}

// "render" goes once per registration whose object is on the stage, and only after the
// stage was invalidated; the invalidations are then spent.
TEST_F(DisplayObjectTest, RenderReachesRegisteredObjectsOnTheStageAfterAnInvalidation) {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    const Atom onStage = newSprite(), offStage = newSprite();
    call(stage(), "addChild", {onStage});
    listen(onStage, "render", "a");
    listen(offStage, "render", "b");
    coreplayer::DisplayList& list = player->displayList;
    playerCore->broadcastRender(list);
    EXPECT_TRUE(calls().empty());
    list.invalidateForRender(player->runningSecurityContext);
    list.invalidateForRender(player->runningSecurityContext);
    playerCore->broadcastRender(list);
    EXPECT_EQ(calls(), std::vector<std::string>{"a"});
    EXPECT_TRUE(list.renderInvalidations.empty());
}

// Only an object under a movie's main timeline has a root, and so a LoaderInfo.
TEST_F(DisplayObjectTest, AnObjectWithoutARootHasNoLoaderInfo) {
    const Atom parent = newSprite();
    const Atom child = construct(displayClass("Shape"));
    call(parent, "addChild", {child});
    for (Atom object : {parent, child}) {
        EXPECT_EQ(get(object, "root"), kNullObjectAtom);
        EXPECT_EQ(get(object, "loaderInfo"), kNullObjectAtom);
    }
}

// Each value goes in as pixels and is read back from the node's twips, 8.8 alpha or
// percent scale: NaN stores 0 and values past the 32-bit twips range saturate.
TEST_F(DisplayObjectTest, PixelValuesBecomeTwipsAndBack) {
    struct Case {
        const char* property;
        double value;
        double readBack;
        int32_t stored;  // twips, or the alpha multiplier
    };
    const Case cases[] = {
        {"x", 10.33, 10.3, 206},
        {"x", kNaN, 0, 0},
        {"x", kInfinity, 2147483647 / 20.0, INT32_MAX},
        {"x", -kInfinity, -2147483648 / 20.0, INT32_MIN},
        {"x", 1e12, 2147483647 / 20.0, INT32_MAX},
        {"y", -1e12, -2147483648 / 20.0, INT32_MIN},
        {"alpha", 0.5, 0.5, 128},
        {"alpha", kNaN, 0, 0},
        {"alpha", 1e12, 32767 / 256.0, 32767},
        {"alpha", -kInfinity, -32768 / 256.0, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(c.value));
        const Atom sprite = newSprite();
        set(sprite, c.property, number(c.value));
        EXPECT_DOUBLE_EQ(numberOf(get(sprite, c.property)), c.readBack);
        const std::string property = c.property;
        SObject* at = node(sprite);
        const int32_t stored =
            property == "x"   ? at->matrix.tx
            : property == "y" ? at->matrix.ty
                              : at->aux().colorTransform.pairs[Zunder::ColorTransform::kAlpha].multiplier;
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(DisplayObjectTest, RotationAndScaleReadBackAsTheyWereSet) {
    struct Case {
        const char* property;
        double value;
        double readBack;
    };
    const Case cases[] = {
        {"rotation", 200, -160}, {"rotation", -190, 170}, {"rotation", kNaN, 0},
        {"scaleX", 0.5, 0.5},    {"scaleX", kNaN, 0},     {"scaleY", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(c.value));
        const Atom sprite = newSprite();
        set(sprite, c.property, number(c.value));
        EXPECT_NEAR(numberOf(get(sprite, c.property)), c.readBack, 1e-6);
    }
}

// The first 3D property gives the node a 3D transform from its 2D state; from then on
// NaN stores 0, rotation is rotationZ, and no scale gets nearer 0 than the smallest
// float, so the matrix stays decomposable.
TEST_F(DisplayObjectTest, ThreeDPropertiesKeepTheMatrixDecomposable) {
    constexpr double kSmallestScale = 1.175494351e-36;
    const Atom sprite = newSprite();
    set(sprite, "x", number(12));
    EXPECT_DOUBLE_EQ(numberOf(get(sprite, "scaleZ")), 1);
    EXPECT_EQ(node(sprite)->transform3D, nullptr);
    set(sprite, "z", number(5));
    ASSERT_NE(node(sprite)->transform3D, nullptr);
    EXPECT_DOUBLE_EQ(numberOf(get(sprite, "z")), 5);
    EXPECT_DOUBLE_EQ(numberOf(get(sprite, "x")), 12);
    struct Case {
        const char* property;
        double value;
        const char* readFrom;
        double readBack;
    };
    const Case cases[] = {
        {"scaleX", 0, "scaleX", kSmallestScale},
        {"scaleY", -1e-40, "scaleY", kSmallestScale},
        {"scaleZ", kNaN, "scaleZ", kSmallestScale},
        {"scaleX", 2, "scaleX", 2},
        {"x", kNaN, "x", 0},
        {"y", kInfinity, "y", double(FLT_MAX) / 20},
        {"rotationZ", 30, "rotation", 30},
        {"rotation", 45, "rotationZ", 45},
        {"rotationX", kNaN, "rotationX", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(c.value));
        set(sprite, c.property, number(c.value));
        EXPECT_NEAR(numberOf(get(sprite, c.readFrom)), c.readBack, std::fabs(c.readBack) * 1e-6);
    }
}

TEST_F(DisplayObjectTest, NameAndVisibilityAndBlendModeAreTheNodes) {
    const Atom sprite = newSprite();
    set(sprite, "name", text("ball"));
    EXPECT_EQ(node(sprite)->name, "ball");
    EXPECT_EQ(textOf(get(sprite, "name")), "ball");
    EXPECT_EQ(raised([&] { set(sprite, "name", kNullObjectAtom); }).errorId, 2007);
    set(sprite, "visible", kFalseAtom);
    EXPECT_FALSE(node(sprite)->flags & SObject::kVisible);
    EXPECT_EQ(get(sprite, "visible"), kFalseAtom);
    set(sprite, "blendMode", text("multiply"));
    EXPECT_EQ(node(sprite)->aux().blendMode, 3);
    EXPECT_EQ(textOf(get(sprite, "blendMode")), "multiply");
    set(sprite, "blendMode", text("opaque"));
    EXPECT_TRUE(isNullAtom(get(sprite, "blendMode")));
    EXPECT_EQ(raised([&] { set(sprite, "blendMode", text("none")); }).errorId, 2008);
}

// A blend shader must be given; none is kept then. (No Shader can be made on this
// platform, so no other value reaches the setter.)
TEST_F(DisplayObjectTest, ABlendShaderMustBeGiven) {
    const Atom sprite = newSprite();
    EXPECT_EQ(raised([&] { set(sprite, "blendShader", kNullObjectAtom); }).errorId, 2007);
    EXPECT_EQ(static_cast<DisplayObject*>(atomObject(sprite))->blendShader(), nullptr);
}

class UnreferencedDisplayObjectTest : public DisplayObjectTest {
protected:
    // A new Sprite that nothing the test keeps refers to.
    Zunder::GCWeakRef* unkeptSprite(SObject*& spriteNode) { return unkept("Sprite", spriteNode); }
    // A new object of the display class that nothing the test keeps refers to, its x set
    // through its native.
    __attribute__((noinline)) Zunder::GCWeakRef* unkept(const char* className, SObject*& madeNode) {
        Atom receiver[1] = {kNullObjectAtom};
        ScriptObject* made = atomObject(atomObject(displayClass(className))->construct(0, receiver));
        set(made->toAtom(), "x", core->doubleToAtom(7));
        madeNode = static_cast<DisplayObject*>(made)->sobject();
        return keepRef(gc->getWeakRef(made));
    }
    Zunder::GCWeakRef* nodeRef(SObject* node) { return keepRef(gc->getWeakRef(node)); }
    Zunder::GCWeakRef* keepRef(Zunder::GCWeakRef* ref) {
        keep(Atom(ref));
        return ref;
    }
    void collectAndReap() { Quenvar::collectAndReap(*gc); }
};

// The node on the stage holds its script object: listeners and state survive.
TEST_F(UnreferencedDisplayObjectTest, AScriptObjectLivesWhileItsNodeIsOnTheStage) {
    SObject* spriteNode = nullptr;
    Zunder::GCWeakRef* sprite = unkeptSprite(spriteNode);
    player->addChildAt(spriteNode, player->displayList.getRoot(), 0, false);
    collectAndReap();
    ASSERT_NE(sprite->peek(), nullptr);
    EXPECT_EQ(spriteNode->getScriptObject(), sprite->peek());
    EXPECT_EQ(static_cast<DisplayObject*>(sprite->peek())->sobject(), spriteNode);
}

// A weak link does not keep its script object: once that is collected, the node answers
// no script object and still says its link is weak.
TEST_F(UnreferencedDisplayObjectTest, AWeakLinkLetsItsScriptObjectGo) {
    SObject* ownNode = nullptr;
    Zunder::GCWeakRef* sprite = unkeptSprite(ownNode);
    ownNode->destroy();
    SObject* weaklyLinked = SObject::create(player.get());
    player->detachedObjects.push_back(weaklyLinked);
    weaklyLinked->linkScriptObjectWeakly(static_cast<DisplayObject*>(sprite->peek()));
    EXPECT_EQ(weaklyLinked->getScriptObject(), sprite->peek());
    collectAndReap();
    EXPECT_EQ(sprite->peek(), nullptr);
    EXPECT_EQ(weaklyLinked->getScriptObject(), nullptr);
    EXPECT_TRUE(weaklyLinked->hasWeakScriptLink());
}

// A sweep that waits between its slices when the player goes has nodes to finalize that
// the script-held list let go of: they are finalized before the player is gone, which
// they count themselves in.
TEST_F(UnreferencedDisplayObjectTest, APlayerLeavingWhileASweepWaitsFinalizesTheNodesItLetGoFirst) {
    const int32_t liveBefore = player->liveDisplayObjects;
    constexpr int kMade = 400;
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < kMade; ++i) {
            SObject* madeNode = nullptr;
            unkept("Shape", madeNode);
        }
    }
    ();
    Zunder::clobberStack();
    gc->setGreedy(true);
    for (int i = 0; i < 1000000 && !gc->sweepUnderWay(); ++i) gc->collectionWork();
    gc->setGreedy(false);
    ASSERT_TRUE(gc->sweepUnderWay());
    EXPECT_LT(player->scriptHeldObjects.size(), size_t(kMade)) << "the sweep's marking let nodes go";
    EXPECT_GT(player->liveDisplayObjects, liveBefore) << "and their finalizers are still to run";
    player.reset();
    EXPECT_FALSE(gc->sweepUnderWay());
}

// Sprites and shapes made and dropped go with their nodes and the sprites' timelines:
// the player's count of live display objects falls back and nothing lists them.
TEST_F(UnreferencedDisplayObjectTest, DroppedSpritesAndShapesAreCollectedWithTheirNodes) {
    const int32_t liveBefore = player->liveDisplayObjects;
    const int32_t timelinesBefore = player->scriptThreads.liveCount();
    constexpr int kMade = 400;
    std::vector<Zunder::GCWeakRef*> made;
    for (int i = 0; i < kMade; ++i) {
        SObject* madeNode = nullptr;
        made.push_back(unkept(i % 2 ? "Shape" : "Sprite", madeNode));
    }
    collectAndReap();
    int survivors = 0;
    for (Zunder::GCWeakRef* ref : made) survivors += ref->peek() != nullptr;
    EXPECT_EQ(survivors, 0);
    EXPECT_EQ(player->liveDisplayObjects, liveBefore);
    EXPECT_EQ(player->scriptThreads.liveCount(), timelinesBefore);
    EXPECT_TRUE(player->scriptHeldObjects.empty());
}

// What a variable, the stage or a kept parent reaches lives on, linked to its node, and
// keeps working; its timeline stays registered.
TEST_F(UnreferencedDisplayObjectTest, ObjectsSomethingReachesSurviveAndKeepWorking) {
    const Atom keptParent = newSprite();
    SObject* inVariable = node(newSprite());
    SObject* onStage = nullptr;
    SObject* underKeptParent = nullptr;
    struct Case {
        const char* where;
        Zunder::GCWeakRef* object;
        SObject* node;
    };
    const Case cases[] = {
        {"in a variable", keepRef(gc->getWeakRef(inVariable->getScriptObject())), inVariable},
        {"on the stage", unkeptSprite(onStage), onStage},
        {"under a kept parent", unkeptSprite(underKeptParent), underKeptParent},
    };
    player->addChildAt(onStage, player->displayList.getRoot(), 0, false);
    player->addChildAt(underKeptParent, node(keptParent), 0, false);
    collectAndReap();
    collectAndReap();
    for (const Case& c : cases) {
        ASSERT_NE(c.object->peek(), nullptr) << c.where;
        auto* object = static_cast<DisplayObject*>(c.object->peek());
        EXPECT_FALSE(c.node->destroyed) << c.where;
        EXPECT_EQ(c.node->getScriptObject(), object) << c.where;
        EXPECT_EQ(object->sobject(), c.node) << c.where;
        ASSERT_NE(c.node->timeline.get(), nullptr) << c.where;
        EXPECT_EQ(c.node->timeline->rootObject.get(), c.node) << c.where;
        EXPECT_TRUE(c.node->timeline->registered) << c.where;
        set(object->toAtom(), "x", number(12.5));
        EXPECT_EQ(numberOf(get(object->toAtom(), "x")), 12.5) << c.where;
    }
    EXPECT_EQ(atomObject(call(keptParent, "getChildAt", {intToAtom(0)})), cases[2].object->peek());
    EXPECT_EQ(onStage->parent.get(), player->displayList.getRoot());
}

// A dropped tree goes whole; a child something reaches keeps its whole tree, its parent
// reached through the child's node.
TEST_F(UnreferencedDisplayObjectTest, ADroppedTreeGoesWholeAndAKeptChildKeepsItsTree) {
    const int32_t liveBefore = player->liveDisplayObjects;
    for (const bool childKept : {false, true}) {
        SObject *top = nullptr, *child = nullptr, *leaf = nullptr, *grandchild = nullptr;
        Zunder::GCWeakRef* objects[] = {unkeptSprite(top), unkeptSprite(child), unkept("Shape", leaf),
                                        unkept("Shape", grandchild)};
        Zunder::GCWeakRef* nodes[] = {nodeRef(top), nodeRef(child), nodeRef(leaf), nodeRef(grandchild)};
        player->addChildAt(child, top, 0, false);
        player->addChildAt(leaf, top, 1, false);
        player->addChildAt(grandchild, child, 0, false);
        if (childKept) keep(static_cast<DisplayObject*>(objects[3]->peek())->toAtom());
        collectAndReap();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(objects[i]->peek() != nullptr, childKept) << childKept << " " << i;
            EXPECT_EQ(nodes[i]->peek() != nullptr, childKept) << childKept << " " << i;
        }
        if (childKept) {
            EXPECT_EQ(grandchild->parent.get(), child);
            EXPECT_EQ(child->parent.get(), top);
            EXPECT_EQ(top->getScriptObject(), objects[0]->peek());
        }
    }
    EXPECT_EQ(player->liveDisplayObjects, liveBefore + 4);
}

// A dropped sprite's timeline leaves the registry and is collected: holders of its
// liveness token learn that it is gone.
TEST_F(UnreferencedDisplayObjectTest, ADroppedSpritesTimelineGoesToo) {
    const int32_t timelinesBefore = player->scriptThreads.liveCount();
    SObject* spriteNode = nullptr;
    unkeptSprite(spriteNode);
    Zunder::GCWeakRef* timeline = keepRef(gc->getWeakRef(spriteNode->timeline.get()));
    const std::shared_ptr<coreplayer::LivenessToken> token = spriteNode->timeline->getLivenessToken();
    EXPECT_EQ(player->scriptThreads.liveCount(), timelinesBefore + 1);
    collectAndReap();
    EXPECT_EQ(timeline->peek(), nullptr);
    EXPECT_EQ(token->timeline, nullptr);
    EXPECT_EQ(player->scriptThreads.liveCount(), timelinesBefore);
}

// An object taken off the stage, by a script or by its timeline, lives only while
// something reaches it; one kept can go back on the stage and is no longer listed.
TEST_F(UnreferencedDisplayObjectTest, ObjectsTakenOffTheStageLiveOnlyWhileReached) {
    SObject* root = player->displayList.getRoot();
    const std::function<void(SObject*)> removals[] = {
        [&](SObject* object) { player->removeObject(object, true); },
        [&](SObject* object) { player->removeObjectAtDepth(root, SObject::kScriptDepth, object->timeline); },
    };
    for (const auto& remove : removals) {
        SObject *dropped = nullptr, *kept = nullptr;
        Zunder::GCWeakRef* droppedObject = unkeptSprite(dropped);
        Zunder::GCWeakRef* keptObject = unkeptSprite(kept);
        keep(static_cast<DisplayObject*>(keptObject->peek())->toAtom());
        for (SObject* object : {dropped, kept}) {
            player->addChildAt(object, root, 0, false);
            remove(object);
            ASSERT_EQ(object->parent.get(), nullptr);
        }
        collectAndReap();
        EXPECT_EQ(droppedObject->peek(), nullptr);
        ASSERT_NE(keptObject->peek(), nullptr);
        EXPECT_FALSE(kept->destroyed);
        player->addChildAt(kept, root, 0, false);
        EXPECT_EQ(kept->parent.get(), root);
        EXPECT_FALSE(kept->flags & SObject::kHeldByScript);
        EXPECT_EQ(std::count(player->scriptHeldObjects.begin(), player->scriptHeldObjects.end(), kept), 0);
        player->removeObject(kept, false);
    }
}

// The player's close breaks the links of the detached objects still alive, which stay
// until its teardown destroys them, also across collections in between.
TEST_F(UnreferencedDisplayObjectTest, TeardownDestroysTheDetachedObjectsStillAlive) {
    const Atom kept = newSprite();
    SObject *child = nullptr, *removed = nullptr, *dropped = nullptr;
    unkeptSprite(child);
    unkeptSprite(removed);
    unkeptSprite(dropped);
    player->addChildAt(child, node(kept), 0, false);
    player->addChildAt(removed, player->displayList.getRoot(), 0, false);
    player->removeObject(removed, false);
    SObject* nodes[] = {node(kept), child, removed, dropped};
    Zunder::GCWeakRef* refs[] = {nodeRef(nodes[0]), nodeRef(child), nodeRef(removed), nodeRef(dropped)};
    player->close();
    EXPECT_EQ(object(kept)->sobject(), nullptr);
    collectAndReap();
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(refs[i]->peek(), nullptr) << i;
        EXPECT_FALSE(nodes[i]->destroyed) << i;
        EXPECT_EQ(nodes[i]->getScriptObject(), nullptr) << i;
    }
    player.reset();
    collectAndReap();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(refs[i]->peek(), nullptr) << i;
}

TEST_F(DisplayObjectTest, ContainerOperationsRaiseTheirErrors) {
    const Atom parent = newSprite();
    const Atom child = newSprite();
    const Atom stranger = newSprite();
    call(parent, "addChild", {child});
    struct Case {
        const char* what;
        std::function<void()> use;
        int32_t errorId;
    };
    const Case cases[] = {
        {"addChild(null)", [&] { call(parent, "addChild", {kNullObjectAtom}); }, 2007},
        {"addChild(itself)", [&] { call(parent, "addChild", {parent}); }, 2024},
        {"addChild(the stage)", [&] { call(parent, "addChild", {stage()}); }, 3783},
        {"addChild(an ancestor)", [&] { call(child, "addChild", {parent}); }, 2150},
        {"addChildAt past the end",
         [&] {
             call(parent, "addChildAt", {stranger, intToAtom(2)});
         },
         2006},
        {"addChildAt(-1)",
         [&] {
             call(parent, "addChildAt", {stranger, intToAtom(-1)});
         },
         2006},
        {"removeChild(no child)", [&] { call(parent, "removeChild", {stranger}); }, 2025},
        {"removeChildAt(1)", [&] { call(parent, "removeChildAt", {intToAtom(1)}); }, 2006},
        {"removeChildren(1, 0)",
         [&] {
             call(parent, "removeChildren", {intToAtom(1), intToAtom(0)});
         },
         2006},
        {"removeChildren(0, 1)",
         [&] {
             call(parent, "removeChildren", {intToAtom(0), intToAtom(1)});
         },
         2006},
        {"getChildAt(-1)", [&] { call(parent, "getChildAt", {intToAtom(-1)}); }, 2006},
        {"getChildIndex(no child)", [&] { call(parent, "getChildIndex", {stranger}); }, 2025},
        {"setChildIndex(child, 1)",
         [&] {
             call(parent, "setChildIndex", {child, intToAtom(1)});
         },
         2006},
        {"getChildByName(null)", [&] { call(parent, "getChildByName", {kNullObjectAtom}); }, 2007},
        {"contains(null)", [&] { call(parent, "contains", {kNullObjectAtom}); }, 2007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raised(c.use).errorId, c.errorId);
        EXPECT_EQ(node(child)->parent.get(), node(parent));
        EXPECT_EQ(node(parent)->parent.get(), nullptr);
        EXPECT_EQ(core->toInt32(get(parent, "numChildren")), 1);
    }
}

TEST_F(DisplayObjectTest, ChildrenAreAddedAtTheirIndexAndRemovedByRange) {
    const Atom parent = newSprite();
    const Atom a = newSprite(), b = newSprite(), c = newSprite();
    EXPECT_EQ(call(parent, "addChildAt", {b, intToAtom(0)}), b) << "index 0 of an empty container";
    call(parent, "addChildAt", {a, intToAtom(0)});
    call(parent, "addChildAt", {c, intToAtom(2)});
    EXPECT_EQ(call(parent, "getChildAt", {intToAtom(0)}), a);
    EXPECT_EQ(call(parent, "getChildAt", {intToAtom(1)}), b);
    EXPECT_EQ(call(parent, "getChildAt", {intToAtom(2)}), c);
    EXPECT_EQ(core->toInt32(call(parent, "getChildIndex", {c})), 2);
    call(parent, "setChildIndex", {c, intToAtom(0)});
    EXPECT_EQ(call(parent, "getChildAt", {intToAtom(0)}), c);
    call(parent, "swapChildrenAt", {intToAtom(0), intToAtom(2)});
    EXPECT_EQ(call(parent, "getChildAt", {intToAtom(0)}), b);
    EXPECT_EQ(call(parent, "getChildAt", {intToAtom(2)}), c);
    set(a, "name", text("second"));
    EXPECT_EQ(call(parent, "getChildByName", {text("second")}), a);
    EXPECT_EQ(call(parent, "contains", {a}), kTrueAtom);
    EXPECT_EQ(call(parent, "contains", {parent}), kTrueAtom);
    call(parent, "removeChildren", {intToAtom(1), intToAtom(1)});
    EXPECT_EQ(core->toInt32(get(parent, "numChildren")), 2);
    EXPECT_EQ(call(parent, "getChildAt", {intToAtom(0)}), b);
    EXPECT_EQ(call(parent, "getChildAt", {intToAtom(1)}), c);
    EXPECT_EQ(get(a, "parent"), kNullObjectAtom);
    EXPECT_EQ(get(b, "parent"), parent);
    call(parent, "removeChildren");
    EXPECT_EQ(core->toInt32(get(parent, "numChildren")), 0);
}

// A child is found by its whole name, unit for unit, whether the name is ASCII or not:
// neither a prefix, nor a name of another case, nor the other of two names that share
// their first bytes finds it.
TEST_F(DisplayObjectTest, AChildIsFoundByItsWholeNameOnly) {
    const auto utf8 = [&](const char* value) { return stringToAtom(core->newStringUTF8FromCString(value)); };
    const Atom parent = newSprite();
    const Atom ascii = newSprite(), accented = newSprite(), wide = newSprite();
    for (const Atom child : {ascii, accented, wide}) call(parent, "addChild", {child});
    set(ascii, "name", utf8("hole12"));
    set(accented, "name", utf8("trou\u00e9"));
    set(wide, "name", utf8("\u7403\u5834"));
    struct Case {
        const char* asked;
        Atom found;
    };
    for (const Case& c : std::initializer_list<Case>{{"hole12", ascii},
                                                     {"hole1", kNullObjectAtom},
                                                     {"hole123", kNullObjectAtom},
                                                     {"HOLE12", kNullObjectAtom},
                                                     {"trou\u00e9", accented},
                                                     {"trou", kNullObjectAtom},
                                                     {"troue", kNullObjectAtom},
                                                     {"\u7403\u5834", wide},
                                                     {"\u7403", kNullObjectAtom}})
        EXPECT_EQ(call(parent, "getChildByName", {utf8(c.asked)}), c.found) << c.asked;
}

// Adding, moving to another parent and removing send their events to the child, each
// after the change before it; a removal inside a "removed" listener is refused (2094,
// reported), and the outer removal still completes.
TEST_F(DisplayObjectTest, DisplayEventsComeInTheOrderOfTheChanges) {
    const Atom first = newSprite(), second = newSprite(), child = newSprite();
    call(stage(), "addChild", {first});
    for (const char* type : {"added", "addedToStage", "removed", "removedFromStage"})
        listen(child, type, "a");
    call(first, "addChild", {child});
    call(second, "addChild", {child});
    call(second, "removeChild", {child});
    EXPECT_EQ(types(), (std::vector<std::string>{"added", "addedToStage", "removed", "removedFromStage",
                                                 "added", "removed"}));
    types().clear();
    call(first, "addChild", {child});
    listen(child, "removed", "detacher");
    call(first, "removeChild", {child});
    EXPECT_EQ(types(),
              (std::vector<std::string>{"added", "addedToStage", "removed", "removed", "removedFromStage"}));
    EXPECT_EQ(get(child, "parent"), kNullObjectAtom);
    EXPECT_FALSE(node(child)->flags & SObject::kDispatchingRemoval);
    EXPECT_EQ(get(child, "stage"), kNullObjectAtom);
    call(first, "addChild", {child});
    EXPECT_EQ(get(child, "stage"), stage());
}

// A timeline's removal of an object that a script reaches keeps the object alive and
// detached, still linked to its script object; one no script reaches is destroyed.
TEST_F(DisplayObjectTest, ATimelineRemovalKeepsAnObjectWithAScriptObjectDetached) {
    const Atom sprite = newSprite();
    SObject* spriteNode = node(sprite);
    SObject* root = player->displayList.getRoot();
    player->addChildAt(spriteNode, root, 0, false);
    spriteNode->depth = 1;
    EXPECT_FALSE(player->removeObjectAtDepth(root, 1));
    EXPECT_FALSE(spriteNode->destroyed);
    EXPECT_EQ(spriteNode->parent.get(), nullptr);
    EXPECT_TRUE(spriteNode->flags & SObject::kDetached);
    EXPECT_EQ(node(sprite), spriteNode);
    EXPECT_EQ(spriteNode->getScriptObject(), object(sprite));

    SObject* unreached = SObject::create(player.get());
    unreached->flags |= SObject::kAs3Object;
    player->addChildAt(unreached, root, 0, false);
    unreached->depth = 2;
    EXPECT_TRUE(player->removeObjectAtDepth(root, 2));
    EXPECT_TRUE(unreached->destroyed);
}

// Code of another security domain outside the application sandbox may not reach a
// child: SecurityError 2047, and nothing is removed.
TEST_F(DisplayObjectTest, AChildOfAnotherSandboxIsRefusedWithASecurityError) {
    const Atom parent = newSprite(), child = newSprite();
    call(parent, "addChild", {child});
    const RemoteSandboxes sandboxes = twoRemoteSandboxes(player.get());
    ASSERT_NE(sandboxes.owner, sandboxes.caller);
    object(child)->setSecurityContext(sandboxes.owner);
    asContentOf(*this, player.get(), 10, sandboxes.caller, [&] {
        EXPECT_EQ(raised([&] { call(parent, "getChildAt", {intToAtom(0)}); }).errorId, 2047);
        EXPECT_EQ(raised([&] { call(parent, "removeChildAt", {intToAtom(0)}); }).errorId, 2047);
        EXPECT_EQ(attempt([&] { return get(child, "parent"); }).value, parent)
            << "a parent of the caller's reach";
        object(parent)->setSecurityContext(sandboxes.owner);
        EXPECT_EQ(raised([&] { get(child, "parent"); }).errorId, 2047);
        EXPECT_EQ(core->toInt32(get(parent, "numChildren")), 1);
    });
}

// Capture runs from the outermost ancestor down to the parent, then the target, then a
// bubbling event goes back out; the ancestors' capture and bubble listeners are apart.
TEST_F(DisplayObjectTest, AnEventTravelsCaptureTargetAndBubblePhasesAlongItsPath) {
    for (bool bubbles : {true, false}) {
        SCOPED_TRACE(bubbles ? "bubbling" : "not bubbling");
        calls().clear();
        phases().clear();
        const Family f = family();
        listen(f.grandparent, "ev", "a", true);
        listen(f.parent, "ev", "b", true);
        listen(f.child, "ev", "c");
        listen(f.parent, "ev", "d");
        EXPECT_EQ(call(f.child, "willTrigger", {text("ev")}), kTrueAtom);
        EXPECT_EQ(call(f.child, "hasEventListener", {text("d")}), kFalseAtom);
        call(f.child, "dispatchEvent", {newEvent("ev", bubbles)});
        if (bubbles) {
            EXPECT_EQ(calls(), (std::vector<std::string>{"a", "b", "c", "d"}));
            EXPECT_EQ(phases(), (std::vector<uint32_t>{1, 1, 2, 3}));
        } else {
            EXPECT_EQ(calls(), (std::vector<std::string>{"a", "b", "c"}));
        }
    }
}

// A stop lets the rest of the current object's listeners run; an immediate stop ends
// at the listener that asked.
TEST_F(DisplayObjectTest, StopAndImmediateStopEndThePathWhereTheyAreAsked) {
    struct Case {
        const char* stopper;
        std::vector<std::string> calls;
    };
    for (const Case& c :
         {Case{"propagationStopper", {"propagationStopper", "b"}}, Case{"stopper", {"stopper"}}}) {
        SCOPED_TRACE(c.stopper);
        calls().clear();
        const Family f = family();
        listen(f.parent, "ev", c.stopper, true);
        listen(f.parent, "ev", "b", true);
        listen(f.child, "ev", "c");
        call(f.child, "dispatchEvent", {newEvent("ev", true)});
        EXPECT_EQ(calls(), c.calls);
    }
}

// The path is fixed before the first listener: a target taken out of the tree during
// capture still hears its event, and so do its former ancestors.
TEST_F(DisplayObjectTest, ATargetRemovedDuringCaptureKeepsItsPath) {
    const Family f = family();
    listen(f.grandparent, "ev", "detacher", true);
    listen(f.parent, "ev", "b", true);
    listen(f.child, "ev", "c");
    listen(f.grandparent, "ev", "d");
    call(f.child, "dispatchEvent", {newEvent("ev", true)});
    EXPECT_EQ(calls(), (std::vector<std::string>{"detacher", "b", "c", "d"}));
    EXPECT_EQ(get(f.child, "parent"), kNullObjectAtom);
}

// Each listener dispatches its event again at the same object: past the player's script
// recursion limit the dispatch raises Error 2094 once, which its caller reports.
TEST_F(DisplayObjectTest, RunawayDispatchRecursionRaisesError2094Once) {
    player->maxScriptDepth = 4;
    const Atom sprite = newSprite();
    listen(sprite, "ev", "redispatcher");
    call(sprite, "dispatchEvent", {newEvent("ev", false)});
    EXPECT_EQ(calls().size(), 4u);
    int reports = 0;
    for (const std::string& line : player->lines) reports += line.find("2094") != std::string::npos;
    EXPECT_EQ(reports, 1);
    calls().clear();
    call(sprite, "dispatchEvent", {newEvent("ev", false)});
    EXPECT_EQ(calls().size(), 4u) << "the depth count is back at 0";
}

// Coordinates go through the node's matrices and come back as Points and Rectangles.
TEST_F(DisplayObjectTest, CoordinatesAndBoundsAnswerPointsAndRectangles) {
    const Atom sprite = newSprite();
    set(sprite, "x", number(10));
    set(sprite, "y", number(20));
    const Atom point = construct(definition("Point", "vantor.geom"), {number(1), number(2)});
    const Atom global = call(sprite, "localToGlobal", {point});
    EXPECT_DOUBLE_EQ(numberOf(get(global, "x")), 11);
    EXPECT_DOUBLE_EQ(numberOf(get(global, "y")), 22);
    const Atom local = call(sprite, "globalToLocal", {global});
    EXPECT_DOUBLE_EQ(numberOf(get(local, "x")), 1);
    const Atom bounds = call(sprite, "getBounds", {sprite});
    EXPECT_DOUBLE_EQ(numberOf(get(bounds, "width")), 0);
}

// Bounds come back in the target's pixels whatever the stage's device scale and
// anti-aliasing: a 10-pixel square at (10, 10) in a holder at (50, 20) scaled twice.
TEST_F(DisplayObjectTest, BoundsAnswerTheTargetsPixelsUnderAnyStageScale) {
    struct Stage {
        int deviceWidth, deviceHeight, antialias;
    };
    for (const Stage& stageSize : {Stage{400, 300, 1}, Stage{800, 600, 2}, Stage{400, 300, 4}}) {
        SCOPED_TRACE(std::to_string(stageSize.deviceWidth) + " aa " + std::to_string(stageSize.antialias));
        player->displayList.updateStageMatrix(Zunder::SRECT{0, 400 * 20, 0, 300 * 20},
                                              {0, stageSize.deviceWidth, 0, stageSize.deviceHeight},
                                              stageSize.antialias, coreplayer::DisplayList::kExactFit);
        const Atom holder = newSprite();
        call(stage(), "addChild", {holder});
        set(holder, "x", number(50));
        set(holder, "y", number(20));
        set(holder, "scaleX", number(2));
        set(holder, "scaleY", number(2));
        const Atom square = filled(construct(displayClass("Shape")), 0, 0, 10, 10);
        set(square, "x", number(10));
        set(square, "y", number(10));
        call(holder, "addChild", {square});
        const struct {
            Atom target;
            double x, y, width, height;
        } cases[] = {{square, 0, 0, 10, 10}, {holder, 10, 10, 10, 10}, {stage(), 70, 40, 20, 20}};
        for (const auto& c : cases) {
            for (const char* method : {"getBounds", "getRect"}) {
                SCOPED_TRACE(method);
                const Atom bounds = call(square, method, {c.target});
                EXPECT_NEAR(numberOf(get(bounds, "x")), c.x, 0.05);
                EXPECT_NEAR(numberOf(get(bounds, "y")), c.y, 0.05);
                EXPECT_NEAR(numberOf(get(bounds, "width")), c.width, 0.05);
                EXPECT_NEAR(numberOf(get(bounds, "height")), c.height, 0.05);
            }
        }
        call(stage(), "removeChild", {holder});
    }
}

// A point test takes stage pixels through the stage's matrix into the raster the
// shapes are measured in. With the shape flag it holds where the object or any child
// of it draws, shown or hidden; without it, anywhere inside the bounds of them all.
TEST_F(DisplayObjectTest, AShapeHitTestFindsTheDrawnChildrenOfAHiddenContainer) {
    player->displayList.updateStageMatrix(Zunder::SRECT{0, 400 * 20, 0, 300 * 20}, {0, 800, 0, 600}, 2,
                                          coreplayer::DisplayList::kExactFit);
    const Atom holder = newSprite();
    call(stage(), "addChild", {holder});
    set(holder, "x", number(50));
    set(holder, "y", number(20));
    set(holder, "scaleX", number(2));
    set(holder, "scaleY", number(2));
    // Two squares of 10 corner to corner: (0, 0) and (10, 10) in the holder.
    for (double corner : {0.0, 10.0}) {
        const Atom square = filled(construct(displayClass("Shape")), 0, 0, 10, 10);
        set(square, "x", number(corner));
        set(square, "y", number(corner));
        call(holder, "addChild", {square});
    }
    const struct {
        double x, y;
        bool onShape, inBounds;
    } points[] = {{60, 30, true, true},  {80, 50, true, true},    {80, 30, false, true},
                  {60, 50, false, true}, {100, 30, false, false}, {49, 30, false, false}};
    for (bool shown : {true, false}) {
        set(holder, "visible", shown ? kTrueAtom : kFalseAtom);
        for (const auto& point : points) {
            const std::string where = std::to_string(point.x) + "," + std::to_string(point.y);
            EXPECT_EQ(call(holder, "hitTestPoint", {number(point.x), number(point.y), kTrueAtom}),
                      point.onShape ? kTrueAtom : kFalseAtom)
                << where << (shown ? " shown" : " hidden");
            EXPECT_EQ(call(holder, "hitTestPoint", {number(point.x), number(point.y)}),
                      point.inBounds ? kTrueAtom : kFalseAtom)
                << where << (shown ? " shown" : " hidden");
        }
    }
}

// The objects under a stage point, through a stage drawn at twice its size: a sprite
// at (50, 20) scaled twice draws a 10-pixel square of its own and holds a square, a
// sprite at (20, 10) squeezed to half width with two overlapping bars, and two squares
// over the first bar, the second hidden. Each point answers what it lies on, the
// container first when its own drawing holds the point, then the children's subtrees
// in drawing order; hidden objects and the sprite that only holds the bars answer
// nothing.
TEST_F(DisplayObjectTest, ObjectsUnderAPointAreTheDrawnOnesInDrawingOrder) {
    player->displayList.updateStageMatrix(Zunder::SRECT{0, 400 * 20, 0, 300 * 20}, {0, 800, 0, 600}, 2,
                                          coreplayer::DisplayList::kExactFit);
    auto shapeAt = [&](Atom into, double x, double y, double width, double height) {
        const Atom shape = keep(filled(construct(displayClass("Shape")), 0, 0, width, height));
        set(shape, "x", number(x));
        set(shape, "y", number(y));
        call(into, "addChild", {shape});
        return shape;
    };
    const Atom holder = keep(filled(newSprite(), 0, 0, 10, 10));
    call(stage(), "addChild", {holder});
    set(holder, "x", number(50));
    set(holder, "y", number(20));
    set(holder, "scaleX", number(2));
    set(holder, "scaleY", number(2));
    // Stage pixels: the holder's square 50..70 x 20..40, `square` 70..90 x 20..40.
    const Atom square = shapeAt(holder, 10, 0, 10, 10);
    const Atom inner = keep(newSprite());
    call(holder, "addChild", {inner});
    set(inner, "x", number(20));
    set(inner, "y", number(10));
    set(inner, "scaleX", number(0.5));
    // `upper` 90..110 x 40..60, `lower` 100..120 x 50..70.
    const Atom upper = shapeAt(inner, 0, 0, 20, 10);
    const Atom lower = shapeAt(inner, 10, 5, 20, 10);
    // `over` and the hidden `hidden` 90..110 x 40..60.
    const Atom over = shapeAt(holder, 20, 10, 10, 10);
    const Atom hidden = shapeAt(holder, 20, 10, 10, 10);
    set(hidden, "visible", kFalseAtom);
    const Atom pointClass = definition("Point", "vantor.geom");
    const struct {
        double x, y;
        std::vector<Atom> under;
    } points[] = {{60, 30, {holder}},
                  {80, 30, {square}},
                  {95, 45, {upper, over}},
                  {105, 55, {upper, lower, over}},
                  {115, 65, {lower}},
                  {130, 80, {}},
                  {45, 25, {}}};
    for (const auto& c : points) {
        const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
        const Atom point = construct(pointClass, {number(c.x), number(c.y)});
        for (const Atom from : {stage(), holder}) {
            const Atom found = call(from, "getObjectsUnderPoint", {point});
            const auto count = size_t(numberOf(get(found, "length")));
            std::vector<Atom> under;
            for (size_t i = 0; i < count; ++i) under.push_back(get(found, std::to_string(i).c_str()));
            EXPECT_EQ(under, c.under) << where << (from == holder ? " from the holder" : " from the stage");
        }
        EXPECT_EQ(call(stage(), "areInaccessibleObjectsUnderPoint", {point}), kFalseAtom) << where;
    }
    // From the inner sprite only its bars answer.
    const Atom both = construct(pointClass, {number(105), number(55)});
    const Atom fromInner = call(inner, "getObjectsUnderPoint", {both});
    EXPECT_EQ(numberOf(get(fromInner, "length")), 2);
    EXPECT_EQ(get(fromInner, "0"), upper);
    EXPECT_EQ(get(fromInner, "1"), lower);
    EXPECT_EQ(raised([&] { call(holder, "getObjectsUnderPoint", {kNullObjectAtom}); }).errorId, 2007);
    // A container that is on no stage has nothing under any point.
    const Atom loose = keep(filled(newSprite(), 0, 0, 500, 500));
    EXPECT_EQ(numberOf(get(call(loose, "getObjectsUnderPoint", {both}), "length")), 0);
}

// A sprite with a scale-9 grid on the middle of its three 10-pixel cells, scaled 3 times
// across at (50, 20), holds a shape in its top-left cell, its centre cell and its
// bottom-right cell. The grid keeps the corner columns 10 pixels wide and stretches the
// middle one over 60..130, so the shape test finds the centre where it is drawn; the
// sprite's box is the plain scale's.
TEST_F(DisplayObjectTest, AShapeHitTestUnderAScale9GridFindsTheStretchedCells) {
    player->displayList.updateStageMatrix(Zunder::SRECT{0, 400 * 20, 0, 300 * 20}, {0, 800, 0, 600}, 2,
                                          coreplayer::DisplayList::kExactFit);
    const Atom holder = newSprite();
    call(stage(), "addChild", {holder});
    std::vector<Atom> cells;
    for (double corner : {0.0, 10.0, 20.0}) {
        const Atom cell = keep(filled(construct(displayClass("Shape")), corner, corner, 10, 10));
        cells.push_back(cell);
        call(holder, "addChild", {cell});
    }
    const Atom grid =
        construct(definition("Rectangle", "vantor.geom"), {number(10), number(10), number(10), number(10)});
    set(holder, "scale9Grid", grid);
    set(holder, "x", number(50));
    set(holder, "y", number(20));
    set(holder, "scaleX", number(3));
    EXPECT_EQ(numberOf(get(holder, "width")), 90);
    EXPECT_EQ(numberOf(get(holder, "height")), 30);
    // Unstretched, the top-left cell would reach 80 and the centre lie in 80..110.
    const struct {
        double x, y;
        bool onShape;
    } points[] = {{55, 25, true},  {65, 25, false},  {65, 35, true},
                  {125, 35, true}, {115, 45, false}, {135, 45, true}};
    for (const auto& point : points)
        EXPECT_EQ(call(holder, "hitTestPoint", {number(point.x), number(point.y), kTrueAtom}),
                  point.onShape ? kTrueAtom : kFalseAtom)
            << point.x << "," << point.y;
    // A test that starts at the top-left shape draws it through its parent's grid too: at
    // 65 across it is no longer there, though its unstretched box still reaches 80.
    EXPECT_EQ(call(cells[0], "hitTestPoint", {number(55), number(25), kTrueAtom}), kTrueAtom);
    EXPECT_EQ(call(cells[0], "hitTestPoint", {number(65), number(25), kTrueAtom}), kFalseAtom);
}

// A stage point goes into a 3D object's space as (x, y, 0, 1); only a 3D object converts,
// and with no perspective projection on any node the projection answers the origin.
TEST_F(DisplayObjectTest, ThreeDCoordinatesAnswerVectorsAndPoints) {
    const Atom sprite = newSprite();
    set(sprite, "x", number(10));
    set(sprite, "y", number(20));
    const Atom pointClass = definition("Point", "vantor.geom");
    const Atom stagePoint = construct(pointClass, {number(11.5), number(22)});
    const Raised flat = raised([&] { call(sprite, "globalToLocal3D", {stagePoint}); });
    EXPECT_EQ(flat.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(flat.errorId, int32_t(ErrorId::InvalidParam));
    set(sprite, "z", number(0));
    ASSERT_NE(node(sprite)->transform3D, nullptr);
    const Atom local = call(sprite, "globalToLocal3D", {stagePoint});
    EXPECT_EQ(get(local, "constructor"), definition("Vector3D", "vantor.geom"));
    EXPECT_EQ((std::vector<double>{numberOf(get(local, "x")), numberOf(get(local, "y")),
                                   numberOf(get(local, "z")), numberOf(get(local, "w"))}),
              (std::vector<double>{1.5, 2, 0, 1}));
    const Raised nullPoint = raised([&] { call(sprite, "globalToLocal3D", {kNullObjectAtom}); });
    EXPECT_EQ(nullPoint.errorId, int32_t(coreplayer::PlayerErrorId::NullParameter));

    const Atom position =
        construct(definition("Vector3D", "vantor.geom"), {number(5), number(6), number(7), number(1)});
    for (Atom object : {sprite, newSprite()}) {
        const Atom projected = call(object, "local3DToGlobal", {position});
        EXPECT_EQ(get(projected, "constructor"), pointClass);
        EXPECT_EQ((std::vector<double>{numberOf(get(projected, "x")), numberOf(get(projected, "y"))}),
                  (std::vector<double>{0, 0}));
    }
    const Raised nullPosition = raised([&] { call(sprite, "local3DToGlobal", {kNullObjectAtom}); });
    EXPECT_EQ(nullPosition.errorId, int32_t(coreplayer::PlayerErrorId::NullParameter));
}

// ----- input members of InteractiveObject and Sprite

// Each member starts at its default and reads back what was stored, with the values the
// setters map: -1 means no tab index, only true sets the focus rectangle true, and with
// no soft keyboard the keyboard members keep nothing.
TEST_F(DisplayObjectTest, InteractivePropertiesStartAtTheirDefaultsAndKeepTheirValues) {
    const Atom sprite = newSprite();
    const Atom area =
        construct(definition("Rectangle", "vantor.geom"), {number(1), number(2), number(3), number(4)});
    struct Case {
        const char* name;
        Atom initial;
        std::vector<std::pair<Atom, Atom>> writes;  // value written, value read back
    };
    const Case cases[] = {
        {"mouseEnabled", kTrueAtom, {{kFalseAtom, kFalseAtom}, {kTrueAtom, kTrueAtom}}},
        {"doubleClickEnabled", kFalseAtom, {{kTrueAtom, kTrueAtom}}},
        {"needsSoftKeyboard", kFalseAtom, {{kTrueAtom, kTrueAtom}}},
        {"tabIndex", intToAtom(-1), {{intToAtom(7), intToAtom(7)}, {intToAtom(-1), intToAtom(-1)}}},
        {"focusRect",
         kNullObjectAtom,
         {{number(1), kFalseAtom},
          {kTrueAtom, kTrueAtom},
          {text("yes"), kFalseAtom},
          {kUndefinedAtom, kNullObjectAtom},
          {kFalseAtom, kFalseAtom},
          {kNullObjectAtom, kNullObjectAtom}}},
        {"softKeyboard", text("default"), {{text("url"), text("default")}}},
        {"softKeyboardInputAreaOfInterest",
         kNullObjectAtom,
         {{area, area}, {kNullObjectAtom, kNullObjectAtom}}},
        {"useHandCursor", kTrueAtom, {{kFalseAtom, kFalseAtom}, {kTrueAtom, kTrueAtom}}},
        {"buttonMode", kFalseAtom, {{kTrueAtom, kTrueAtom}, {kFalseAtom, kFalseAtom}}},
        {"hitArea", kNullObjectAtom, {{sprite, sprite}, {kNullObjectAtom, kNullObjectAtom}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Atom target = newSprite();
        auto same = [&](Atom a, Atom b) { return core->equals(a, b) == kTrueAtom; };
        EXPECT_TRUE(same(get(target, c.name), c.initial));
        for (auto [written, read] : c.writes) {
            set(target, c.name, written);
            EXPECT_TRUE(same(get(target, c.name), read)) << textOf(written);
        }
    }
    EXPECT_EQ(get(sprite, "dropTarget"), kNullObjectAtom);
    EXPECT_EQ(call(sprite, "requestSoftKeyboard"), kFalseAtom);
    set(sprite, "needsSoftKeyboard", kTrueAtom);
    EXPECT_EQ(call(sprite, "requestSoftKeyboard"), kFalseAtom) << "no view offers a soft keyboard";
}

// Only a change of what the hit test reads makes the stage's display list forget its
// cached mouse target; hitArea forgets it on every write.
TEST_F(DisplayObjectTest, ChangesTheHitTestReadsDropTheCachedMouseTarget) {
    const Atom sprite = newSprite();
    call(stage(), "addChild", {sprite});
    coreplayer::DisplayList& list = player->displayList;
    struct Case {
        const char* name;
        Atom value;
        bool drops;
    };
    for (const Case& c : {Case{"mouseEnabled", kFalseAtom, true}, Case{"mouseEnabled", kFalseAtom, false},
                          Case{"buttonMode", kFalseAtom, false}, Case{"buttonMode", kTrueAtom, true},
                          Case{"hitArea", kNullObjectAtom, true}}) {
        SCOPED_TRACE(c.name);
        list.mouseCacheObject = node(sprite);
        set(sprite, c.name, c.value);
        EXPECT_EQ(list.mouseCacheObject.get() == nullptr, c.drops);
    }
}

TEST_F(DisplayObjectTest, ATabIndexBelowMinusOneIsARangeError) {
    const Atom sprite = newSprite();
    set(sprite, "tabIndex", intToAtom(3));
    const Raised error = raised([&] { set(sprite, "tabIndex", intToAtom(-2)); });
    EXPECT_EQ(error.errorId, 2027);
    EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
    EXPECT_EQ(get(sprite, "tabIndex"), intToAtom(3));
    EXPECT_FALSE(node(newSprite())->hasOwnAuxiliaryData()) << "an untouched node keeps the shared record";
}

// An undefined tabEnabled of a Sprite follows buttonMode until it is set; a change of
// the effective value, and of the tab index, dispatches its bubbling change event once.
TEST_F(DisplayObjectTest, TabEnabledFollowsButtonModeUntilSetAndChangesAreAnnounced) {
    const Atom sprite = newSprite();
    listen(sprite, "tabEnabledChange", "a");
    listen(sprite, "tabIndexChange", "b");
    EXPECT_EQ(get(sprite, "tabEnabled"), kFalseAtom);
    set(sprite, "buttonMode", kTrueAtom);
    EXPECT_EQ(get(sprite, "tabEnabled"), kTrueAtom);
    set(sprite, "tabEnabled", kTrueAtom);
    EXPECT_TRUE(calls().empty()) << "the effective value did not change";
    set(sprite, "tabEnabled", kFalseAtom);
    set(sprite, "tabEnabled", kFalseAtom);
    EXPECT_EQ(get(sprite, "tabEnabled"), kFalseAtom);
    set(sprite, "buttonMode", kFalseAtom);
    set(sprite, "buttonMode", kTrueAtom);
    EXPECT_EQ(get(sprite, "tabEnabled"), kFalseAtom) << "a set value no longer follows buttonMode";
    set(sprite, "tabIndex", intToAtom(4));
    set(sprite, "tabIndex", intToAtom(4));
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(types(), (std::vector<std::string>{"tabEnabledChange", "tabIndexChange"}));
}

// The bounds' edges are truncated in pixels before they become twips, each axis sorted;
// NaN is 0 and edges past the 32-bit twips range saturate instead of wrapping.
TEST_F(DisplayObjectTest, StartDragRecordsItsTargetLockAndBoundsInTwips) {
    struct Case {
        const char* name;
        double x, y, width, height;
        Zunder::SRECT twips;  // xmin, xmax, ymin, ymax
    };
    const Case cases[] = {
        {"fractions", 10.7, 20.2, 100.9, 50.5, {200, 2220, 400, 1400}},
        {"negative width", 100, 0, -60, 10, {800, 2000, 0, 200}},
        {"NaN", kNaN, 5, 10, kNaN, {0, 0, 0, 100}},
        {"past the twips range", 2e8, -2e9, 1, 1, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
    };
    const Atom rectangleClass = definition("Rectangle", "vantor.geom");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Atom sprite = newSprite();
        player->mouseX = 33;
        player->mouseY = 44;
        call(sprite, "startDrag",
             {kFalseAtom,
              construct(rectangleClass, {number(c.x), number(c.y), number(c.width), number(c.height)})});
        EXPECT_EQ(player->dragObject, node(sprite));
        EXPECT_EQ(player->dragStart.x, 33);
        EXPECT_EQ(player->dragStart.y, 44);
        const Zunder::SRECT& bounds = player->dragBounds;
        EXPECT_EQ((std::vector<int32_t>{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}),
                  (std::vector<int32_t>{c.twips.xmin, c.twips.xmax, c.twips.ymin, c.twips.ymax}));
        EXPECT_FALSE(node(sprite)->flags & SObject::kLockCenter);
    }
    const Atom first = newSprite();
    const Atom second = newSprite();
    call(first, "startDrag", {kTrueAtom});
    EXPECT_TRUE(player->dragBounds.isEmpty());
    EXPECT_TRUE(node(first)->flags & SObject::kLockCenter);
    EXPECT_TRUE(node(first)->flags & SObject::kScriptControlled);
    call(second, "startDrag");
    EXPECT_EQ(player->dragObject, node(second)) << "a second drag replaces the first";
    EXPECT_FALSE(node(second)->flags & SObject::kLockCenter);
    call(first, "stopDrag");
    EXPECT_EQ(player->dragObject, nullptr) << "any sprite ends the drag";
    call(first, "stopDrag");
    EXPECT_EQ(player->dragObject, nullptr);
}

TEST_F(DisplayObjectTest, ADraggedNodeThatIsDestroyedEndsTheDrag) {
    const Atom parent = newSprite();
    const Atom child = newSprite();
    call(parent, "addChild", {child});
    call(child, "startDrag");
    node(parent)->destroyChildren();
    EXPECT_EQ(player->dragObject, nullptr);
}

// ----- surface requests and metadata

TEST_F(DisplayObjectTest, SurfaceRequestsAreKeptOnTheNodesSideRecord) {
    const Atom sprite = newSprite();
    SObject* spriteNode = node(sprite);
    EXPECT_EQ(get(sprite, "cacheAsBitmap"), kFalseAtom);
    EXPECT_EQ(get(sprite, "opaqueBackground"), kNullObjectAtom);
    EXPECT_EQ(get(sprite, "scrollRect"), kNullObjectAtom);
    EXPECT_FALSE(spriteNode->hasOwnAuxiliaryData());

    spriteNode->flags &= ~uint32_t(SObject::kDirty | SObject::kSurfaceStateChanged);
    set(sprite, "cacheAsBitmap", kTrueAtom);
    EXPECT_EQ(get(sprite, "cacheAsBitmap"), kTrueAtom);
    EXPECT_TRUE(spriteNode->flags & SObject::kDirty);
    EXPECT_TRUE(spriteNode->flags & SObject::kSurfaceStateChanged);

    struct Background {
        Atom written, read;
    };
    for (auto [written, read] :
         {Background{intToAtom(0x7F123456), intToAtom(0x123456)}, Background{number(-1), intToAtom(0xFFFFFF)},
          Background{text("16"), intToAtom(16)}, Background{kUndefinedAtom, kNullObjectAtom},
          Background{intToAtom(0), intToAtom(0)}, Background{kNullObjectAtom, kNullObjectAtom}})
        EXPECT_EQ(get((set(sprite, "opaqueBackground", written), sprite), "opaqueBackground"), read);

    // Edges round to whole pixels; a negative height becomes 0.
    const Atom rectangleClass = definition("Rectangle", "vantor.geom");
    set(sprite, "scrollRect",
        construct(rectangleClass, {number(1.4), number(2.6), number(10.5), number(-3)}));
    const Atom scroll = get(sprite, "scrollRect");
    EXPECT_EQ((std::vector<double>{numberOf(get(scroll, "x")), numberOf(get(scroll, "y")),
                                   numberOf(get(scroll, "width")), numberOf(get(scroll, "height"))}),
              (std::vector<double>{1, 3, 11, 0}));
    EXPECT_NE(get(sprite, "scrollRect"), scroll) << "each read makes a new Rectangle";
    set(sprite, "scrollRect", construct(rectangleClass, {number(-2e9), number(0), number(4e9), number(1)}));
    EXPECT_EQ(spriteNode->aux().scrollRect.x, INT32_MIN) << "twips saturate";
    EXPECT_EQ(spriteNode->aux().scrollRect.width, INT32_MAX);
    set(sprite, "scrollRect", kNullObjectAtom);
    EXPECT_EQ(get(sprite, "scrollRect"), kNullObjectAtom);
    set(sprite, "cacheAsBitmap", kFalseAtom);
    EXPECT_EQ(get(sprite, "cacheAsBitmap"), kFalseAtom);
}

// The cache matrix is kept in float form with its translation in twips truncated
// toward zero (NaN 0) and read back as a new Matrix; a singular one is cleared and
// refused. Only a change of the linear part, or the clearing, marks an object that asks
// for a surface.
TEST_F(DisplayObjectTest, TheCacheMatrixIsKeptOnTheSideRecordAndReadAsACopy) {
    const Atom sprite = newSprite();
    SObject* spriteNode = node(sprite);
    EXPECT_EQ(get(sprite, "cacheAsBitmapMatrix"), kNullObjectAtom);
    set(sprite, "cacheAsBitmapMatrix", kNullObjectAtom);
    EXPECT_FALSE(spriteNode->hasOwnAuxiliaryData()) << "clearing nothing writes nothing";

    const Atom matrixClass = definition("Matrix", "vantor.geom");
    auto matrix = [&](double a, double b, double c, double d, double tx, double ty) {
        return construct(matrixClass, {number(a), number(b), number(c), number(d), number(tx), number(ty)});
    };
    auto fields = [&](Atom m) {
        std::vector<double> values;
        for (const char* name : {"a", "b", "c", "d", "tx", "ty"}) values.push_back(numberOf(get(m, name)));
        return values;
    };
    set(sprite, "cacheAsBitmapMatrix", matrix(1.0 / 3, 0, 0.5, 2, 10.56, kNaN));
    const Atom read = get(sprite, "cacheAsBitmapMatrix");
    EXPECT_EQ(fields(read), (std::vector<double>{double(float(1.0 / 3)), 0, 0.5, 2, 10.55, 0}));
    EXPECT_NE(get(sprite, "cacheAsBitmapMatrix"), read) << "each read makes a new Matrix";
    set(read, "a", number(9));
    EXPECT_EQ(fields(get(sprite, "cacheAsBitmapMatrix"))[0], double(float(1.0 / 3))) << "a copy";
    EXPECT_TRUE(spriteNode->aux().cacheAsBitmapMatrix->isFloat());

    set(sprite, "cacheAsBitmap", kTrueAtom);
    struct Change {
        Atom matrix;
        bool marks;
    };
    for (auto [value, marks] :
         {Change{matrix(2, 0, 0, 2, 0, 0), true}, Change{matrix(2, 0, 0, 2, -4, 8), false},
          Change{kNullObjectAtom, true}, Change{kNullObjectAtom, false}}) {
        spriteNode->flags &= ~uint32_t(SObject::kDirty | SObject::kSurfaceStateChanged);
        set(sprite, "cacheAsBitmapMatrix", value);
        EXPECT_EQ(bool(spriteNode->flags & SObject::kSurfaceStateChanged), marks);
        EXPECT_EQ(bool(spriteNode->flags & SObject::kDirty), marks);
    }
    EXPECT_EQ(get(sprite, "cacheAsBitmapMatrix"), kNullObjectAtom);

    set(sprite, "cacheAsBitmapMatrix", matrix(2, 0, 0, 2, 1, 1));
    const Raised singular = raised([&] { set(sprite, "cacheAsBitmapMatrix", matrix(1, 2, 2, 4, 7, 8)); });
    EXPECT_EQ(singular.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(singular.errorId, int32_t(ErrorId::InvalidParam));
    EXPECT_EQ(get(sprite, "cacheAsBitmapMatrix"), kNullObjectAtom) << "a refused matrix clears the old one";
    set(sprite, "cacheAsBitmapMatrix", matrix(1, 0, 0, 1, 4e9, -4e9));
    EXPECT_EQ(spriteNode->aux().cacheAsBitmapMatrix->tx, INT32_MAX) << "twips saturate";
    EXPECT_EQ(spriteNode->aux().cacheAsBitmapMatrix->ty, INT32_MIN);
}

// A grid is stored in twips rounded to nearest (NaN 0, the rest saturating) and read back
// as a new Rectangle in whole pixels; null clears it. One that cannot slice the object,
// because it is inverted, reaches the content's edge, the object has no content or is
// rotated, is refused with ArgumentError 2004 and stays stored. The content is a shape of
// 100 x 50 pixels, or a sprite holding it 50 pixels to the right.
TEST_F(DisplayObjectTest, TheScale9GridIsKeptInTwipsAndRefusedWhereItCannotSliceTheObject) {
    coreplayer::SCharacter content;
    content.type = coreplayer::CharacterType::Shape;
    content.bounds = content.edgeBounds = {0, 2000, 0, 1000};
    auto shapeWithContent = [&] {
        const Atom shape = construct(displayClass("Shape"));
        node(shape)->character = &content;
        return shape;
    };
    const Atom rectangleClass = definition("Rectangle", "vantor.geom");
    auto rectangle = [&](double x, double y, double width, double height) {
        return construct(rectangleClass, {number(x), number(y), number(width), number(height)});
    };
    auto stored = [&](Atom object) {
        const Zunder::SRECT& grid = node(object)->aux().scale9Grid;
        return std::vector<int32_t>{grid.xmin, grid.xmax, grid.ymin, grid.ymax};
    };
    struct Case {
        const char* what;
        std::function<Atom()> object;
        double x, y, width, height;
        std::vector<int32_t> twips;  // xmin, xmax, ymin, ymax
        bool refused;
    };
    const Case cases[] = {
        {"inside", shapeWithContent, 10, 10, 80, 30, {200, 1800, 200, 800}, false},
        {"rounded to nearest", shapeWithContent, 10.03, 9.98, 0.5, 0.01, {201, 211, 200, 200}, true},
        {"one twip in", shapeWithContent, 0.05, 0.05, 99.9, 49.9, {1, 1999, 1, 999}, false},
        {"on the edge", shapeWithContent, 0, 10, 80, 30, {0, 1600, 200, 800}, true},
        {"inverted", shapeWithContent, 90, 10, -80, 30, {1800, 200, 200, 800}, true},
        {"NaN", shapeWithContent, kNaN, 10, 80, 30, {0, 0, 200, 800}, true},
        {"infinite", shapeWithContent, 10, 10, kInfinity, -kInfinity, {200, INT32_MAX, 200, INT32_MIN}, true},
        {"no content", [&] { return newSprite(); }, 10, 10, 80, 30, {200, 1800, 200, 800}, true},
        {"rotated",
         [&] {
             const Atom shape = shapeWithContent();
             set(shape, "rotation", number(45));
             return shape;
         },
         10,
         10,
         80,
         30,
         {200, 1800, 200, 800},
         true},
        {"a child's content through its matrix",
         [&] {
             const Atom sprite = newSprite();
             const Atom shape = shapeWithContent();
             set(shape, "x", number(50));
             call(sprite, "addChild", {shape});
             return sprite;
         },
         60,
         10,
         80,
         30,
         {1200, 2800, 200, 800},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Atom object = keep(c.object());
        node(object)->flags &= ~uint32_t(SObject::kDirty);
        const Atom grid = rectangle(c.x, c.y, c.width, c.height);
        if (c.refused) {
            const Raised refusal = raised([&] { set(object, "scale9Grid", grid); });
            EXPECT_EQ(refusal.classId, Toplevel::kArgumentErrorClass);
            EXPECT_EQ(refusal.errorId, int32_t(ErrorId::InvalidParam));
        } else {
            set(object, "scale9Grid", grid);
        }
        EXPECT_EQ(stored(object), c.twips);
        EXPECT_TRUE(node(object)->flags & SObject::kDirty);
        const Atom read = get(object, "scale9Grid");
        ASSERT_NE(read, kNullObjectAtom) << "a refused grid stays";
        EXPECT_EQ(numberOf(get(read, "x")), double(int32_t(int64_t(c.twips[0]) / 20)));
        EXPECT_EQ(numberOf(get(read, "width")), double(int32_t((int64_t(c.twips[1]) - c.twips[0]) / 20)));
        set(object, "scale9Grid", kNullObjectAtom);
        EXPECT_EQ(get(object, "scale9Grid"), kNullObjectAtom);
        EXPECT_TRUE(node(object)->aux().scale9Grid.isEmpty());
    }

    const Atom shape = shapeWithContent();
    set(shape, "scale9Grid", rectangle(10.5, 10, 80, 30.75));
    const Atom read = get(shape, "scale9Grid");
    EXPECT_EQ((std::vector<double>{numberOf(get(read, "x")), numberOf(get(read, "y")),
                                   numberOf(get(read, "width")), numberOf(get(read, "height"))}),
              (std::vector<double>{10, 10, 80, 30}))
        << "pixels truncated toward zero";
    EXPECT_NE(get(shape, "scale9Grid"), read) << "each read makes a new Rectangle";
    set(read, "x", number(40));
    EXPECT_EQ(stored(shape), (std::vector<int32_t>{210, 1810, 200, 815})) << "a copy";
}

// The value is stored as given; the parameter's type refuses other objects.
TEST_F(DisplayObjectTest, AccessibilityPropertiesAreStoredAsGiven) {
    const Atom sprite = newSprite();
    EXPECT_EQ(get(sprite, "accessibilityProperties"), kNullObjectAtom);
    ClassClosure* propertiesClass =
        apiClass(toplevel, abcblock::Api::vantor_accessibility_AccessibilityProperties::classIndex);
    ASSERT_NE(propertiesClass, nullptr);
    const Atom properties = keep(ClassClosure::createScriptObjectProc(propertiesClass)->toAtom());
    set(sprite, "accessibilityProperties", properties);
    EXPECT_EQ(get(sprite, "accessibilityProperties"), properties);
    const Raised refused =
        raised([&] { set(sprite, "accessibilityProperties", construct(definition("Object"))); });
    EXPECT_EQ(refused.errorId, int32_t(ErrorId::TypeCoercionFailed));
    EXPECT_EQ(get(sprite, "accessibilityProperties"), properties);
    set(sprite, "accessibilityProperties", kNullObjectAtom);
    EXPECT_EQ(get(sprite, "accessibilityProperties"), kNullObjectAtom);
}

TEST_F(DisplayObjectTest, MetaDataKeepsOnlyAnObject) {
    const Atom sprite = newSprite();
    EXPECT_EQ(get(sprite, "metaData"), kNullObjectAtom);
    const Atom data = construct(definition("Object"));
    set(sprite, "metaData", data);
    EXPECT_EQ(get(sprite, "metaData"), data);
    for (Atom refused : {number(3), text("x"), kNullObjectAtom, kUndefinedAtom}) {
        const Raised error = raised([&] { set(sprite, "metaData", refused); });
        EXPECT_EQ(error.errorId, int32_t(ErrorId::InvalidParam));
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << error.message;
    }
    EXPECT_EQ(get(sprite, "metaData"), data);
}

// ----- the context menu and mouse events

// A container listens for "contextMenu" once its menu is assigned; an interactive
// object that is no container from its construction.
TEST_F(DisplayObjectTest, TheContextMenuListenerIsRegisteredByKind) {
    const Atom sprite = newSprite();
    EXPECT_EQ(call(sprite, "hasEventListener", {text("contextMenu")}), kFalseAtom);
    EXPECT_EQ(get(sprite, "contextMenu"), kNullObjectAtom);
    const Atom menu = construct(definition("ContextMenu", "vantor.ui"));
    set(sprite, "contextMenu", menu);
    EXPECT_EQ(get(sprite, "contextMenu"), menu);
    EXPECT_EQ(call(sprite, "hasEventListener", {text("contextMenu")}), kTrueAtom);
    set(sprite, "contextMenu", kNullObjectAtom);
    EXPECT_EQ(get(sprite, "contextMenu"), kNullObjectAtom);

    const Atom plain = construct(definition("PlainInteractive", "test.events"));
    EXPECT_EQ(call(plain, "hasEventListener", {text("contextMenu")}), kTrueAtom);
    EXPECT_EQ(get(plain, "contextMenu"), kNullObjectAtom);
}

// The menu's listener runs after the others (priority -1): with a menu it ends the
// propagation, unless an earlier listener prevented the default of the event; without a
// menu it does nothing.
TEST_F(DisplayObjectTest, TheContextMenuListenerStopsTheEventOnlyWhenItShowsAMenu) {
    struct Case {
        const char* name;
        bool withMenu;
        const char* childListener;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"menu", true, "c", {"a", "c"}},
        {"no menu", false, "c", {"a", "c", "d"}},
        {"default prevented", true, "preventer", {"a", "preventer", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        const Family f = family();
        if (c.withMenu) set(f.child, "contextMenu", construct(definition("ContextMenu", "vantor.ui")));
        listen(f.parent, "contextMenu", "a", true);
        listen(f.child, "contextMenu", c.childListener);
        listen(f.parent, "contextMenu", "d");
        const Atom event = construct(definition("MouseEvent", "vantor.events"),
                                     {text("contextMenu"), kTrueAtom, kTrueAtom, number(1), number(2)});
        call(f.child, "dispatchEvent", {event});
        EXPECT_EQ(calls(), c.calls);
    }
}

// A mouse event sent by the engine travels the display path, and every listener sees
// the target's local point carried through the target's, parent's and grandparent's
// transforms to the stage.
TEST_F(DisplayObjectTest, AMouseEventsStagePointGoesThroughItsTargetsAncestors) {
    const Family f = family();
    set(f.grandparent, "x", number(100));
    set(f.grandparent, "y", number(50));
    set(f.parent, "x", number(10));
    set(f.parent, "y", number(20));
    set(f.parent, "scaleX", number(2));
    set(f.parent, "scaleY", number(3));
    set(f.child, "x", number(5));
    set(f.child, "y", number(5));
    listen(f.grandparent, "click", "a", true);
    listen(f.parent, "click", "b", true);
    listen(f.child, "click", "c");
    listen(f.parent, "click", "d");
    ListenerLog::ofThisThread().stagePoints.clear();
    phases().clear();
    object(f.child)->dispatchMouseEvent(core->internStringLatin1("click"), true, false, 4, 6.5, nullptr, {},
                                        false, 0, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(phases(), (std::vector<uint32_t>{1, 1, 2, 3}));
    // (4, 6.5) + (5, 5) = (9, 11.5); scaled (18, 34.5); + (10, 20) + (100, 50).
    const std::pair<double, double> stage{128, 104.5};
    EXPECT_EQ(ListenerLog::ofThisThread().stagePoints, (std::vector<std::pair<double, double>>(4, stage)));
}

}  // namespace
}  // namespace Quenvar
