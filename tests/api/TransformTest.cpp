// Transform over script display objects of a player on the world's collector: matrices
// and colour transforms in pixels and fractions over the node's twips and 8.8 values,
// the concatenations up the tree, pixel bounds, 3D mode through a null matrix, the
// null refusals, DisplayObject.transform, and the Shape and MorphShape classes.

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/support/TestNumbers.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using coreplayer::SObject;

class TransformTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        // The stage at one device pixel per 20 twips, four samples a pixel each way.
        player->displayList.updateStageMatrix(Zunder::SRECT{0, 400 * 20, 0, 300 * 20}, {0, 400, 0, 300}, 2,
                                              coreplayer::DisplayList::kExactFit);
    }
    void TearDown() override {
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    Atom displayClass(const char* name) { return definition(name, "vantor.display"); }
    Atom geomClass(const char* name) { return definition(name, "vantor.geom"); }
    Atom newSprite() { return construct(displayClass("Sprite")); }
    Atom transformOf(Atom object) { return get(object, "transform"); }
    Atom newMatrix(double a, double b, double c, double d, double tx, double ty) {
        return construct(geomClass("Matrix"),
                         {number(a), number(b), number(c), number(d), number(tx), number(ty)});
    }
    Atom newColorTransform(std::vector<double> values) {
        std::vector<Atom> arguments;
        for (double value : values) arguments.push_back(number(value));
        return construct(geomClass("ColorTransform"), arguments);
    }
    static SObject* node(Atom atom) { return static_cast<DisplayObject*>(atomObject(atom))->sobject(); }
    double numberOf(Atom value) { return core->toNumber(value); }
    double field(Atom object, const char* name) { return numberOf(get(object, name)); }
    Atom stage() {
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        if (!playerCore->stage())
            playerCore->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
        return playerCore->stage()->toAtom();
    }
    // Runs `body` as code of a movie of the given content version.
    template <class Body>
    void asContentOfVersion(int32_t version, Body&& body) {
        coreplayer::SecurityContext* security =
            player->securityContexts.getContext("http://a.example/a.swf", version, true, 1);
        security->swfVersion = version;
        coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(player.get());
        keep(Atom(movie));
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* context = new (core->gc)
            coreplayer::PlayerCodeContext(movie, domainEnv, core->newCompatibilityFlags(version), security);
        keep(Atom(context));
        MethodFrameScope frame(core, context);
        body();
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
};

// Pixels become twips truncated toward zero, NaN as 0 and the rest saturated; the
// linear part is kept as a float, NaN as 0 and beyond the float range at its limit.
TEST_F(TransformTest, AMatrixIsStoredInTwipsAndReadBackInPixels) {
    struct Case {
        double a, tx;
        double readA, readTx;
        int32_t twips;
    };
    const Case cases[] = {
        {2, 10.33, 2, 10.3, 206},
        {0.5, -10.33, 0.5, -10.3, -206},
        {kNaN, kNaN, 0, 0, 0},
        {1e300, kInfinity, double(FLT_MAX), INT32_MAX / 20.0, INT32_MAX},
        {-kInfinity, -1e12, -double(FLT_MAX), INT32_MIN / 20.0, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tx);
        const Atom shape = construct(displayClass("Shape"));
        set(transformOf(shape), "matrix", newMatrix(c.a, 0, 0, 1, c.tx, 7));
        EXPECT_EQ(node(shape)->matrix.tx, c.twips);
        EXPECT_EQ(node(shape)->matrix.ty, 140);
        const Atom matrix = get(transformOf(shape), "matrix");
        EXPECT_DOUBLE_EQ(field(matrix, "a"), c.readA);
        EXPECT_DOUBLE_EQ(field(matrix, "tx"), c.readTx);
        EXPECT_TRUE(node(shape)->flags & SObject::kScriptControlled);
    }
}

TEST_F(TransformTest, EachReadIsANewValueThatChangesNothingUntilAssigned) {
    const Atom sprite = newSprite();
    set(sprite, "x", number(5));
    const Atom transform = transformOf(sprite);
    EXPECT_NE(transform, transformOf(sprite));
    const Atom first = get(transform, "matrix");
    const Atom second = get(transform, "matrix");
    EXPECT_NE(first, second);
    EXPECT_DOUBLE_EQ(field(second, "tx"), 5);
    set(first, "tx", number(50));
    EXPECT_DOUBLE_EQ(numberOf(get(sprite, "x")), 5);
    set(transform, "matrix", first);
    EXPECT_DOUBLE_EQ(numberOf(get(sprite, "x")), 50);
}

// Multipliers become 8.8 values truncated toward zero, offsets integers.
TEST_F(TransformTest, AColorTransformIsStoredInEighthsOfAByteAndReadBack) {
    const Atom sprite = newSprite();
    const Atom identity = get(transformOf(sprite), "colorTransform");
    EXPECT_DOUBLE_EQ(field(identity, "alphaMultiplier"), 1);
    EXPECT_DOUBLE_EQ(field(identity, "redOffset"), 0);
    EXPECT_FALSE(node(sprite)->hasOwnAuxiliaryData()) << "a read makes no record";

    struct Case {
        double alphaMultiplier, redOffset;
        int16_t storedMultiplier, storedOffset;
        double readMultiplier;
    };
    for (const Case& c :
         {Case{0.5, -10.9, 128, -10, 0.5}, Case{0.3, 20.7, 76, 20, 0.296875}, Case{kNaN, kNaN, 0, 0, 0}}) {
        SCOPED_TRACE(c.alphaMultiplier);
        set(transformOf(sprite), "colorTransform",
            newColorTransform({1, 1, 1, c.alphaMultiplier, c.redOffset}));
        const Zunder::ColorTransform& record = node(sprite)->aux().colorTransform;
        EXPECT_EQ(record.pairs[Zunder::ColorTransform::kAlpha].multiplier, c.storedMultiplier);
        EXPECT_EQ(record.pairs[Zunder::ColorTransform::kRed].offset, c.storedOffset);
        const Atom read = get(transformOf(sprite), "colorTransform");
        EXPECT_DOUBLE_EQ(field(read, "alphaMultiplier"), c.readMultiplier);
        EXPECT_DOUBLE_EQ(field(read, "redOffset"), c.storedOffset);
    }
    EXPECT_TRUE(node(sprite)->flags & SObject::kScriptControlled);
}

// A parent at (10, 20) scaled by 2 holding a child at (5, 0): the child's matrix up to
// the stage reads in stage pixels, and the colour transforms combine.
TEST_F(TransformTest, ConcatenationsRunUpToTheStage) {
    const Atom parent = newSprite(), child = newSprite();
    call(stage(), "addChild", {parent});
    call(parent, "addChild", {child});
    set(transformOf(parent), "matrix", newMatrix(2, 0, 0, 2, 10, 20));
    set(child, "x", number(5));
    set(transformOf(parent), "colorTransform", newColorTransform({1, 1, 1, 0.5, 10}));
    set(transformOf(child), "colorTransform", newColorTransform({0.5, 1, 1, 1, 4}));

    const Atom matrix = get(transformOf(child), "concatenatedMatrix");
    EXPECT_DOUBLE_EQ(field(matrix, "a"), 2);
    EXPECT_DOUBLE_EQ(field(matrix, "d"), 2);
    EXPECT_DOUBLE_EQ(field(matrix, "tx"), 20);
    EXPECT_DOUBLE_EQ(field(matrix, "ty"), 20);
    EXPECT_DOUBLE_EQ(field(get(transformOf(child), "matrix"), "tx"), 5) << "the own matrix stays local";

    const Atom colors = get(transformOf(child), "concatenatedColorTransform");
    EXPECT_DOUBLE_EQ(field(colors, "redMultiplier"), 0.5);
    EXPECT_DOUBLE_EQ(field(colors, "alphaMultiplier"), 0.5);
    EXPECT_DOUBLE_EQ(field(colors, "redOffset"), 14);
}

// The stage's scale divided out again may leave the ranges of a matrix's fields: the
// value saturates at the largest float.
TEST_F(TransformTest, AConcatenatedMatrixSaturatesAtTheLargestFloat) {
    const Atom parent = newSprite(), child = newSprite();
    call(stage(), "addChild", {parent});
    call(parent, "addChild", {child});
    set(transformOf(parent), "matrix", newMatrix(double(FLT_MAX), 0, 0, -double(FLT_MAX), 0, 0));
    set(transformOf(child), "matrix", newMatrix(2, 0, 0, 1, 0, 0));
    for (const Atom object : {parent, child}) {
        const Atom matrix = get(transformOf(object), "concatenatedMatrix");
        EXPECT_DOUBLE_EQ(field(matrix, "a"), double(FLT_MAX));
        EXPECT_DOUBLE_EQ(field(matrix, "d"), -double(FLT_MAX));
    }
}

// An empty shape has no bounds: its pixel bounds are the point where its origin lands
// on the stage, in whole pixels.
TEST_F(TransformTest, PixelBoundsOfAnEmptyShapeSitAtItsOriginOnTheStage) {
    const Atom parent = newSprite(), shape = construct(displayClass("Shape"));
    call(stage(), "addChild", {parent});
    call(parent, "addChild", {shape});
    set(parent, "x", number(10.5));
    set(shape, "y", number(20.75));
    const Atom bounds = get(transformOf(shape), "pixelBounds");
    EXPECT_DOUBLE_EQ(field(bounds, "x"), 10);
    EXPECT_DOUBLE_EQ(field(bounds, "y"), 20);
    EXPECT_DOUBLE_EQ(field(bounds, "width"), 0);
    EXPECT_DOUBLE_EQ(field(bounds, "height"), 0);
}

// SWF 10 content may set a null matrix: the 2D matrix moves into a 3D transform, and
// the 2D views answer null until a matrix is set again.
TEST_F(TransformTest, ANullMatrixEntersThreeDModeFromVersionTen) {
    const Atom sprite = newSprite();
    set(transformOf(sprite), "matrix", newMatrix(1, 0, 0, 1, 12, 34));
    asContentOfVersion(9, [&] {
        EXPECT_EQ(raised([&] { set(transformOf(sprite), "matrix", kNullObjectAtom); }).errorId, 2007);
    });
    EXPECT_EQ(node(sprite)->transform3D, nullptr);
    asContentOfVersion(10, [&] { set(transformOf(sprite), "matrix", kNullObjectAtom); });
    ASSERT_NE(node(sprite)->transform3D, nullptr);
    EXPECT_TRUE(node(sprite)->matrix.isIdentity());
    EXPECT_DOUBLE_EQ(numberOf(get(sprite, "x")), 12);
    EXPECT_DOUBLE_EQ(numberOf(get(sprite, "y")), 34);
    const Atom transform = transformOf(sprite);
    EXPECT_EQ(get(transform, "matrix"), kNullObjectAtom);
    EXPECT_EQ(get(transform, "concatenatedMatrix"), kNullObjectAtom);
    EXPECT_NE(get(transform, "colorTransform"), kNullObjectAtom);
    EXPECT_NE(get(transform, "pixelBounds"), kNullObjectAtom);

    set(transform, "matrix", newMatrix(1, 0, 0, 1, 3, 4));
    EXPECT_EQ(node(sprite)->transform3D, nullptr);
    EXPECT_DOUBLE_EQ(field(get(transform, "matrix"), "tx"), 3);
}

TEST_F(TransformTest, NullsAreRefused) {
    const Atom sprite = newSprite();
    const Atom transform = transformOf(sprite);
    struct Case {
        const char* what;
        std::function<void()> use;
        int32_t errorId;
    };
    const Case cases[] = {
        {"new Transform(null)", [&] { construct(geomClass("Transform"), {kNullObjectAtom}); }, 2007},
        {"colorTransform = null", [&] { set(transform, "colorTransform", kNullObjectAtom); }, 2007},
        {"transform = null", [&] { set(sprite, "transform", kNullObjectAtom); }, 2007},
        {"matrix = null without code", [&] { set(transform, "matrix", kNullObjectAtom); }, 2000},
        {"getRelativeMatrix3D(null)", [&] { call(transform, "getRelativeMatrix3D", {kNullObjectAtom}); },
         2007},
    };
    for (const Case& c : cases) EXPECT_EQ(raised(c.use).errorId, c.errorId) << c.what;
}

// Setting a display object's transform copies the other object's state; later changes
// of either do not reach the other.
TEST_F(TransformTest, AssigningATransformCopiesItsMatrixAndColours) {
    const Atom from = newSprite(), to = newSprite();
    set(transformOf(from), "matrix", newMatrix(0, 1, -1, 0, 30, 40));
    set(transformOf(from), "colorTransform", newColorTransform({1, 0.5}));
    set(to, "transform", transformOf(from));
    EXPECT_DOUBLE_EQ(numberOf(get(to, "x")), 30);
    EXPECT_DOUBLE_EQ(numberOf(get(to, "rotation")), 90);
    EXPECT_DOUBLE_EQ(field(get(transformOf(to), "colorTransform"), "greenMultiplier"), 0.5);
    set(from, "x", number(1));
    EXPECT_DOUBLE_EQ(numberOf(get(to, "x")), 30);
}

TEST_F(TransformTest, AMorphShapeIsMadeOnlyWhileThePlayerWrapsAPlacedNode) {
    EXPECT_EQ(raised([&] { construct(displayClass("MorphShape")); }).errorId,
              int32_t(ErrorId::CannotInstantiate));
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    SObject* placed = SObject::create(player.get());
    player->detachedObjects.push_back(placed);
    playerCore->setNodeBeingWrapped(placed);
    const Atom morph = construct(displayClass("MorphShape"));
    playerCore->setNodeBeingWrapped(nullptr);
    EXPECT_TRUE(core->istype(
        morph, static_cast<ClassClosure*>(atomObject(displayClass("DisplayObject")))->ivtable()->traits()));
}

// A movie that defines the script shape's character id as a sprite: the Shape is
// refused with InvalidSWFError 2136, the character becomes a shape and the player
// stops on its resource limit.
TEST_F(TransformTest, AShapeOfACharacterOfAnotherKindIsInvalidData) {
    coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(player.get());
    keep(Atom(movie));
    movie->url = "http://a.example/odd.swf";
    player->rootMovie = movie;
    coreplayer::SCharacter* character = movie->createCharacter(coreplayer::CharacterId::ScriptShape);
    ASSERT_NE(character, nullptr);
    character->type = coreplayer::CharacterType::Sprite;
    const Raised error = raised([&] { construct(displayClass("Shape")); });
    EXPECT_EQ(error.errorId, 2136);
    EXPECT_EQ(character->type, coreplayer::CharacterType::Shape);
    EXPECT_TRUE(player->resourceLimitHit);
}

}  // namespace
}  // namespace Quenvar
