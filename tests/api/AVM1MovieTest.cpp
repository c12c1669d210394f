// AVM1Movie over a player's core: made only for a node of the older generation, its call
// bridge refused while the transport is unavailable, and the half the transport would
// run (`_callAS3`) with a function in its callback table. Beside it the small classes of
// the same tables: Orientation3D's styles and the marker interfaces of the drawing data.

#include "ApiCallsPackage.vantor.display.h"
#include "api/display/AVM1MovieClass.h"
#include "api/display/AVM1MovieObject.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "tests/api/CorePlayerWorld.h"

namespace Quenvar {
namespace {

namespace AVM1MovieCalls = abcblock::Api::vantor_display_AVM1Movie::instance;

class AVM1MovieTest : public CorePlayerWorldTest {
protected:
    Atom displayClass(const char* name) { return definition(name, "vantor.display"); }
    AVM1MovieObject* newMovie() {
        coreplayer::SObject* node = coreplayer::SObject::create(player.get());
        player->detachedObjects.push_back(node);
        auto* movieClass = static_cast<AVM1MovieClass*>(atomObject(displayClass("AVM1Movie")));
        AVM1MovieObject* movie = movieClass->createForNode(node);
        keep(movie->toAtom());
        return movie;
    }
    Atom amf0Bytes(Atom value) {
        const Atom bytes = construct(definition("ByteArray", "vantor.utils"));
        set(bytes, "objectEncoding", number(0));
        call(bytes, "writeObject", {value});
        set(bytes, "position", number(0));
        return bytes;
    }
    bool isA(Atom value, Atom type) {
        return core->istype(value, static_cast<ClassClosure*>(atomObject(type))->ivtable()->traits());
    }
};

TEST_F(AVM1MovieTest, AnAVM1MovieIsMadeOnlyForANode) {
    EXPECT_EQ(raised([&] { construct(displayClass("AVM1Movie")); }).errorId, 2012);
    AVM1MovieObject* movie = newMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(movie->sobject(), nullptr);
    EXPECT_TRUE(isA(movie->toAtom(), displayClass("DisplayObject")));
    // The hand-over is cleared again.
    EXPECT_EQ(static_cast<coreplayer::PlayerAvmCore*>(core)->nodeBeingWrapped(), nullptr);
    EXPECT_EQ(raised([&] { construct(displayClass("AVM1Movie")); }).errorId, 2012);
}

TEST_F(AVM1MovieTest, TheBridgeIsRefusedWithoutATransport) {
    const Atom movie = newMovie()->toAtom();
    const Raised refused = raised([&] { call(movie, "call", {text("play"), number(1)}); });
    EXPECT_EQ(refused.errorId, 2014);
    EXPECT_EQ(refused.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(raised([&] {
                  call(movie, "addCallback", {text("done"), get(definition("Math"), "max")});
              }).errorId,
              2014);
}

// What the transport would run when the old movie calls a registered function: the
// arguments come as an AMF0 array and the result goes back in the same bytes.
TEST_F(AVM1MovieTest, TheCallbackHalfRunsARegisteredFunction) {
    AVM1MovieObject* movie = newMovie();
    const Atom table = AVM1MovieCalls::get_private_callbackTable(movie);
    set(table, "largest", get(definition("Math"), "max"));
    const Atom bytes = amf0Bytes(construct(definition("Array"), {number(3), number(9), number(4)}));
    AVM1MovieCalls::call_private_callAS3_(movie, core->internStringLatin1("largest"), atomObject(bytes));
    set(bytes, "position", number(0));
    EXPECT_EQ(core->toNumber(call(bytes, "readObject")), 9);

    const Raised unknown = raised([&] {
        AVM1MovieCalls::call_private_callAS3_(movie, core->internStringLatin1("missing"), atomObject(bytes));
    });
    EXPECT_EQ(unknown.errorId, 2133);
    EXPECT_EQ(unknown.classId, Toplevel::kErrorClass);
    set(table, "notAFunction", number(5));
    EXPECT_EQ(raised([&] {
                  AVM1MovieCalls::call_private_callAS3_(movie, core->internStringLatin1("notAFunction"),
                                                        atomObject(amf0Bytes(number(1))));
              }).errorId,
              1034);
    // A payload that is no array.
    EXPECT_EQ(raised([&] {
                  AVM1MovieCalls::call_private_callAS3_(movie, core->internStringLatin1("largest"),
                                                        atomObject(amf0Bytes(number(1))));
              }).errorId,
              1034);
}

// The core's list of live AVM1Movies, from its head; the player runs the core, so its
// collector callback reaches the core before each sweep.
class AVM1MovieListTest : public AVM1MovieTest {
protected:
    void SetUp() override {
        AVM1MovieTest::SetUp();
        player->setAvmCore(static_cast<coreplayer::PlayerAvmCore*>(core));
    }
    void TearDown() override {
        player->releaseAvmCore();
        AVM1MovieTest::TearDown();
    }
    std::vector<AVM1MovieObject*> listed() {
        std::vector<AVM1MovieObject*> movies;
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        for (AVM1MovieObject* movie = AVM1MovieObject::reveal(playerCore->linkedDisplayObjects()); movie;
             movie = movie->nextLinked())
            movies.push_back(movie);
        return movies;
    }
    // An AVM1Movie nobody keeps, for a node of a movie's character; its weak reference.
    __attribute__((noinline)) Zunder::GCWeakRef* unkeptMovie(coreplayer::SObject*& madeNode) {
        coreplayer::ScriptPlayer* owner = coreplayer::ScriptPlayer::create(player.get());
        keep(Atom(owner));
        madeNode = coreplayer::SObject::create(player.get());
        madeNode->character = owner->createCharacter(coreplayer::CharacterId::ScriptCreatedClip);
        player->detachedObjects.push_back(madeNode);
        auto* movieClass = static_cast<AVM1MovieClass*>(atomObject(displayClass("AVM1Movie")));
        Zunder::GCWeakRef* ref = gc->getWeakRef(movieClass->createForNode(madeNode));
        keep(Atom(ref));
        return ref;
    }
    void collectAndReap() { Quenvar::collectAndReap(*gc); }
};

// Each new AVM1Movie heads the list; its node names it weakly.
TEST_F(AVM1MovieListTest, ANewMovieHeadsTheListAndItsNodeNamesItWeakly) {
    AVM1MovieObject* first = newMovie();
    AVM1MovieObject* second = newMovie();
    AVM1MovieObject* third = newMovie();
    EXPECT_EQ(listed(), (std::vector<AVM1MovieObject*>{third, second, first}));
    for (AVM1MovieObject* movie : {first, second, third}) {
        EXPECT_TRUE(movie->sobject()->hasWeakScriptLink());
        EXPECT_EQ(movie->sobject()->getScriptObject(), movie);
    }
}

// A movie nobody holds goes although its node lives, and leaves the list: the head moves
// to the next one, and a dropped middle one joins its neighbours; its node has no face
// left. (A movie the zero-count reap frees goes without the sweep's hook, so whether the
// node's weak-link flag was cleared depends on which of the two took it.)
TEST_F(AVM1MovieListTest, CollectedMoviesLeaveTheListConsistent) {
    AVM1MovieObject* kept = newMovie();
    coreplayer::SObject* middleNode = nullptr;
    Zunder::GCWeakRef* middle = unkeptMovie(middleNode);
    AVM1MovieObject* keptToo = newMovie();
    coreplayer::SObject* headNode = nullptr;
    Zunder::GCWeakRef* head = unkeptMovie(headNode);
    // The movies nobody holds may have gone already (a reap, or the stress collector).
    EXPECT_GE(listed().size(), 2u);
    EXPECT_LE(listed().size(), 4u);
    collectAndReap();
    EXPECT_EQ(middle->peek(), nullptr);
    EXPECT_EQ(head->peek(), nullptr);
    EXPECT_EQ(listed(), (std::vector<AVM1MovieObject*>{keptToo, kept}));
    for (coreplayer::SObject* node : {middleNode, headNode}) {
        EXPECT_EQ(node->getScriptObject(), nullptr);
    }
    // The survivors are still their nodes' faces.
    EXPECT_EQ(kept->sobject()->getScriptObject(), kept);
    EXPECT_EQ(keptToo->sobject()->getScriptObject(), keptToo);
}

// The core's teardown cuts every face from its node and orphans it.
TEST_F(AVM1MovieListTest, TheTeardownCutsEveryFaceAndEmptiesTheList) {
    coreplayer::SObject* node = nullptr;
    Zunder::GCWeakRef* ref = unkeptMovie(node);
    auto* movie = static_cast<AVM1MovieObject*>(ref->peek());
    keep(movie->toAtom());
    static_cast<coreplayer::PlayerAvmCore*>(core)->releaseLinkedDisplayObjects(true);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(movie->sobject(), nullptr);
    EXPECT_EQ(node->getScriptObject(), nullptr);
}

TEST_F(AVM1MovieTest, Orientation3DNamesTheThreeStyles) {
    const Atom orientation = definition("Orientation3D", "vantor.geom");
    EXPECT_EQ(textOf(get(orientation, "EULER_ANGLES")), "eulerAngles");
    EXPECT_EQ(textOf(get(orientation, "AXIS_ANGLE")), "axisAngle");
    EXPECT_EQ(textOf(get(orientation, "QUATERNION")), "quaternion");
}

// The interfaces mark the kinds: a fill is a fill and a step, not a path.
TEST_F(AVM1MovieTest, TheDrawingInterfacesMarkTheKindsOfData) {
    const Atom fill = construct(displayClass("GraphicsSolidFill"));
    EXPECT_TRUE(isA(fill, displayClass("IGraphicsFill")));
    EXPECT_TRUE(isA(fill, displayClass("IGraphicsData")));
    EXPECT_FALSE(isA(fill, displayClass("IGraphicsPath")));
    EXPECT_FALSE(isA(fill, displayClass("IDrawCommand")));
    EXPECT_TRUE(isA(construct(displayClass("GraphicsStroke")), displayClass("IGraphicsStroke")));
    EXPECT_TRUE(isA(construct(displayClass("Sprite")), displayClass("IBitmapDrawable")));
}

}  // namespace
}  // namespace Quenvar
