#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "DocumentClassBlockCode.h"
#include "PlayerMovieBlocksRecords.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/SimpleButtonObject.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/ButtonTracking.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "tests/player/BlockStub.h"
#include "tests/player/GoldenTraces.h"
#include "tests/player/MovieBytes.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"
#include "tests/support/TestTime.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

using namespace movietest;

namespace {

using Lines = std::vector<std::string>;

constexpr int kDocumentFrames = 300;

// A placement of a character at a depth with an instance name.
Bytes placeNamed(uint16_t character, uint16_t depth, const char* name) {
    return tag(26, concat({bytes({0x26}), u16(depth), u16(character), identityMatrix(), str(name)}));
}

// A fourth-form placement with its metadata bytes.
Bytes placeNamedWithMetadata(uint16_t character, uint16_t depth, const char* name, const Bytes& metadata) {
    return tag(
        94, concat({bytes({0x26, 0x00}), u16(depth), u16(character), identityMatrix(), str(name), metadata}));
}

// Shape 1; sprite 2, the ball, holding the shape as "dot"; the root, whose class is
// test.doc.Main, holding the ball as "ball". 20 frames a second, one frame, or two when
// the tags of a second are given.
Bytes documentClassMovie(const Bytes& secondFrame = {}, const char* rootClass = "test.doc.Main",
                         uint8_t version = 13) {
    const Bytes shape = tag(2, concat({u16(1), rect16(100, 100), bytes({0, 0, 0})}));
    const Bytes ball = tag(39, concat({u16(2), u16(1), placeNamed(1, 1, "dot"), tag(1), tag(0)}));
    const Bytes symbols = tag(76, concat({u16(2), u16(0), str(rootClass), u16(2), str("test.doc.Ball")}));
    MovieOptions options;
    options.version = version;
    options.frameRate = 20 << 8;
    const Bytes tags =
        concat({fileAttributesTag(0x08), tag(72, blockStub(abcblock::DocumentClassBlock::record)), shape,
                ball, symbols, placeNamed(2, 1, "ball"), tag(1),
                secondFrame.empty() ? Bytes() : concat({secondFrame, tag(1)}), tag(0)});
    return movieFile(tags, options);
}

// A player whose root movie is the document-class movie, loaded: its first frame is
// constructed.
struct LoadedDocument {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    playertest::TestPlayer player{clock};
    ScriptPlayer& movie = *ScriptPlayer::create(&player);

    explicit LoadedDocument(const Bytes& secondFrame = {}, uint8_t version = 13) {
        clock.advance(1000 * kMillisecond);
        abcblocks::PlayerMovieBlocks::registerRecords();
        player.rootMovie = &movie;
        const Bytes file = documentClassMovie(secondFrame, "test.doc.Main", version);
        movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
        movie.onStreamComplete();
    }
    // A shape placed under the root as a timeline places it, not queued.
    SObject* placeShape(int32_t depth) {
        PlaceInfo info;
        info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
        info.character = movie.findCharacter(1);
        info.matrix.setIdentity(&player);
        info.depth = depth;
        return player.placeObject(movie.rootObject, info);
    }
};

// The movie plays 300 frames on virtual time, ticked every 10 ms. Its trace shows the
// construction order (a parent before its children, a child placed in its parent's
// constructor in the same pass, named children in the class's variables), the display
// events, each frame's broadcasts in order, a listener removed during "enterFrame"
// still called in that frame and one added then called from the next, the virtual
// clock through getTimer, and a listener's error reported while the frame goes on.
TEST(DocumentClass, AMoviesDocumentClassRunsAndTracesItsGoldenTraceFrameByFrame) {
    LoadedDocument loaded;
    playertest::TestPlayer& player = loaded.player;
    Zunder::VirtualClock& clock = loaded.clock;
    // Frame 0 is what the first frame's construction traced before the first tick; every
    // frame after it traces, so each tick that traced played the next.
    std::map<int, Lines> played{{0, player.traces}};
    for (int tick = 0; tick < 10 * kDocumentFrames && int(played.size()) <= kDocumentFrames; ++tick) {
        player.traces.clear();
        clock.advance(10 * kMillisecond);
        player.doPlay(true);
        if (!player.traces.empty()) played[int(played.size())] = player.traces;
    }
    const std::map<int, Lines> golden = readGolden(GOLDEN_TRACES_DIR "/DocumentClass.trace");
    ASSERT_EQ(golden.size(), size_t(kDocumentFrames + 1));
    ASSERT_EQ(played.size(), golden.size());
    for (const auto& [frame, lines] : golden) {
        auto at = played.find(frame);
        ASSERT_NE(at, played.end()) << "frame " << frame;
        EXPECT_EQ(at->second, lines) << "frame " << frame;
    }
}

// Once the root is constructed, the root movie's LoaderInfo is ready and knows the movie.
TEST(DocumentClass, TheRootMoviesLoaderInfoIsReadyOnceItsRootIsConstructed) {
    LoadedDocument loaded;
    ASSERT_NE(loaded.movie.rootObject, nullptr);
    ASSERT_NE(loaded.movie.rootObject->getScriptObject(), nullptr);
    auto* info = static_cast<Quenvar::LoaderInfoObject*>(loaded.movie.rootLoaderInfo.get());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isReady());
    EXPECT_EQ(info->get_swfVersion(), 13u);
    EXPECT_EQ(info->get_actionScriptVersion(), 3u);
    EXPECT_EQ(info->get_frameRate(), 20.0);
}

// Nodes queued out of tree order, one of them twice, are constructed once each, in tree
// order, before the step's "frameConstructed"; their "added" bubbles to the document.
TEST(DocumentClass, QueuedNodesAreConstructedOnceEachInTreeOrder) {
    LoadedDocument loaded;
    PlayerAvmCore* core = loaded.player.avmCore();
    ASSERT_NE(core, nullptr);
    SObject* first = loaded.placeShape(20);
    SObject* second = loaded.placeShape(21);
    ASSERT_TRUE(first && second);
    for (SObject* node : {second, first, second}) core->queueForConstruction(node);
    loaded.player.traces.clear();
    core->executeQueued();
    EXPECT_EQ(loaded.player.traces, (Lines{"Main added " + first->name, "Main added " + second->name,
                                           "constructed 0", "ball exit", "exit 0", "time 0"}));
    for (SObject* node : {first, second}) {
        EXPECT_NE(node->getScriptObject(), nullptr);
        EXPECT_FALSE(node->flags & SObject::kQueuedForConstruction);
    }
    loaded.player.traces.clear();
    core->executeQueued();
    EXPECT_EQ(loaded.player.traces, (Lines{"constructed 0", "ball exit", "exit 0", "time 0"}));
}

// The object a placement of the second frame carried as its metadata is the metaData of
// the object constructed for it; a value that is not an object leaves it null.
TEST(DocumentClass, APlacementsMetadataObjectBecomesItsObjectsMetaData) {
    struct Case {
        const char* name;
        Bytes metadata;
        bool object;
    };
    const Case cases[] = {
        // An anonymous object with the dynamic member a = "b".
        {"object", bytes({0x0A, 0x0B, 0x01, 0x03, 'a', 0x06, 0x03, 'b', 0x01}), true},
        {"string", bytes({0x06, 0x05, 'h', 'i'}), false},
    };
    for (const Case& c : cases) {
        LoadedDocument loaded(placeNamedWithMetadata(1, 5, "marked", c.metadata));
        SObject* marked = nullptr;
        for (int tick = 0; tick < 20 && !(marked && marked->getScriptObject()); ++tick) {
            loaded.clock.advance(10 * kMillisecond);
            loaded.player.doPlay(true);
            marked = loaded.movie.rootObject->firstChild;
            while (marked && marked->name != "marked") marked = marked->nextSibling;
        }
        ASSERT_NE(marked, nullptr) << c.name;
        ASSERT_NE(marked->getScriptObject(), nullptr) << c.name;
        const Quenvar::Atom metaData = marked->getScriptObject()->get_metaData();
        ASSERT_EQ(Quenvar::isObjectAtom(metaData), c.object) << c.name;
        if (!c.object) continue;
        PlayerAvmCore* core = loaded.player.avmCore();
        const Quenvar::Atom member =
            Quenvar::atomObject(metaData)->getAtomProperty(core->internStringLatin1("a")->toAtom());
        EXPECT_EQ(std::string(Quenvar::Utf8StringHolder(core->internAtom(member)).data), "b");
    }
}

// The objects made for nodes a timeline placed keep the timeline's names: the document,
// its "ball", the ball's "dot" and a queued shape refuse a new name with
// IllegalOperationError 2078, in content before and after version 10 alike, while a shape
// made by script takes one.
TEST(DocumentClass, TheNamesOfTimelinePlacedObjectsAreFixedAndAScriptMadeOneIsFree) {
    for (uint8_t version : {9, 13}) {
        SCOPED_TRACE(int(version));
        LoadedDocument loaded({}, version);
        PlayerAvmCore* core = loaded.player.avmCore();
        ASSERT_NE(core, nullptr);
        SObject* root = loaded.movie.rootObject;
        SObject* ball = root->firstChild;
        while (ball && ball->name != "ball") ball = ball->nextSibling;
        ASSERT_NE(ball, nullptr);
        SObject* queued = loaded.placeShape(20);
        core->queueForConstruction(queued);
        core->executeQueued();
        PlayerToplevel* toplevel = core->playerToplevelForMovie(&loaded.movie);
        ASSERT_NE(toplevel, nullptr);
        Quenvar::MethodFrameScope frame(core, toplevel->getCodeContext());
        Quenvar::String* renamed = core->newStringLatin1("renamed");
        const Quenvar::Multiname errorID(core->findPublicNamespace(), core->internStringLatin1("errorID"));
        // The error id a rename raised; 0 when it took the name.
        auto rename = [&](Quenvar::DisplayObject* object) {
            Quenvar::ExceptionFrame guard(core);
            try {
                object->set_name(renamed);
            } catch (const Quenvar::ScriptThrow& thrown) {
                guard.beginCatch(thrown);
                const Quenvar::Atom error = core->currentException->atom;
                return core->toInt32(toplevel->getproperty(error, &errorID, toplevel->toVTable(error)));
            }
            return 0;
        };
        for (SObject* placed : {root, ball, ball->firstChild.get(), queued}) {
            ASSERT_TRUE(placed && placed->getScriptObject());
            const std::string before = placed->name;
            EXPECT_EQ(rename(placed->getScriptObject()), 2078) << before;
            EXPECT_EQ(placed->name, before);
        }
        auto* made = dynamic_cast<Quenvar::DisplayObject*>(Quenvar::constructBlockClass(
            toplevel, Quenvar::ClassBlock::Api, abcblock::Api::vantor_display_Shape::classIndex, {}));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(rename(made), 0);
        EXPECT_EQ(made->sobject()->name, "renamed");
    }
}

// A constructor that hits the player's resource limit aborts the entry that runs it: the
// rest of the queued step (the document's "addedToStage") does not run, the heap stays
// open for the next entry, and the player stops at its next frame.
TEST(DocumentClass, AConstructorThatHitsTheResourceLimitAbortsItsEntry) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    abcblocks::PlayerMovieBlocks::registerRecords();
    // A player on a collector of the test's, made outside every entry, so that each
    // entry the test makes is the thread's outermost.
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    Zunder::GC* gc = nullptr;
    playertest::TestPlayer* player = nullptr;
    {
        Zunder::HeapEntryFrame frame;
        gc = new Zunder::GC(Zunder::GCHeap::instance(), Zunder::GCConfig());
        Zunder::GCEnterScope scope(gc);
        player = new playertest::TestPlayer(clock, gc);
    }
    const Bytes file = documentClassMovie({}, "test.doc.Exhausting");
    const EntryOutcome outcome = enterPlayer(*player, [&] {
        player->rootMovie->onStreamData(file.data(), static_cast<int32_t>(file.size()));
        player->rootMovie->onStreamComplete();
    });
    EXPECT_EQ(outcome, EntryOutcome::Aborted);
    EXPECT_TRUE(player->resourceLimitHit);
    ASSERT_FALSE(player->traces.empty());
    EXPECT_EQ(player->traces.back(), "limit hit");
    EXPECT_NE(Zunder::GCHeap::instance()->status(), Zunder::MemoryStatus::kAbort);
    EXPECT_EQ(Zunder::HeapEntryFrame::current(), nullptr) << "the entry's frame is gone";
    player->traces.clear();
    EXPECT_EQ(enterPlayer(*player,
                          [&] {
                              EXPECT_EQ(player->avmCore()->nodeUnderConstruction(), nullptr);
                              clock.advance(100 * kMillisecond);
                              player->doPlay(true);
                          }),
              EntryOutcome::Ran)
        << "the heap stays open";
    EXPECT_TRUE(player->traces.empty()) << player->traces.front();
    player->requestShutdown();
    enterPlayer(*player, [] {});
    Zunder::HeapEntryFrame frame;
    delete gc;
}

// The toplevel answers the classes the movie's symbol-class tag bound, both ways: a
// class's character by its type (any kind, or the kind asked for, the wrong kind being
// invalid data) and a character's class.
TEST(DocumentClass, TheToplevelFindsTheBoundClassesAndCharacters) {
    LoadedDocument loaded;
    PlayerAvmCore* core = loaded.player.avmCore();
    ASSERT_NE(core, nullptr);
    PlayerToplevel* toplevel = core->playerToplevelForMovie(&loaded.movie);
    ASSERT_NE(toplevel, nullptr);
    SCharacter* ballCharacter = loaded.movie.findCharacter(2);
    SCharacter* rootCharacter = loaded.movie.findCharacter(CharacterId::MainMovieClip);
    Quenvar::ClassClosure* ballClass = toplevel->findClassForCharacter(ballCharacter);
    Quenvar::ClassClosure* mainClass = toplevel->findClassForCharacter(rootCharacter);
    ASSERT_TRUE(ballClass && mainClass);
    EXPECT_EQ(std::string(Quenvar::Utf8StringHolder(ballClass->ivtable()->traits()->name()).data), "Ball");
    EXPECT_EQ(std::string(Quenvar::Utf8StringHolder(mainClass->ivtable()->traits()->name()).data), "Main");
    EXPECT_EQ(toplevel->findClassForCharacter(loaded.movie.findCharacter(1)), nullptr);
    Quenvar::MethodFrameScope frame(core, toplevel->getCodeContext());
    EXPECT_EQ(toplevel->findCharacterForClass(ballClass->ivtable()->traits(), -1), ballCharacter);
    EXPECT_EQ(toplevel->findCharacterForClass(ballClass->ivtable()->traits(), 6), ballCharacter);
    EXPECT_FALSE(loaded.player.resourceLimitHit);
    bool refused = false;
    Quenvar::ExceptionFrame guard(core);
    guard.catchKind = Quenvar::ExceptionFrame::kCatchAllToo;
    try {
        toplevel->findCharacterForClass(ballClass->ivtable()->traits(), 0);
    } catch (const Quenvar::ScriptThrow& thrown) {
        guard.beginCatch(thrown);
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(loaded.player.resourceLimitHit);
}

// A button record: its state bits, character and depth, at the identity, with an empty
// colour transform.
Bytes buttonRecord(uint8_t states, uint16_t character, uint16_t depth) {
    return concat({bytes({states}), u16(character), u16(depth), identityMatrix(), bytes({0})});
}

// A second-form button that the document's second frame places: its objects are made
// from its records when the timeline makes its SimpleButton. One record's object is the
// state itself, two or more make a Sprite of them in depth order, a record shown in two
// states gives two objects, and a record of the button itself is passed over. The node
// shows the up state, and a state change shows its state's object instead.
TEST(DocumentClass, ATimelineButtonGetsASimpleButtonWithTheStatesOfItsRecords) {
    const Bytes square = tag(2, concat({u16(3), rect16(100, 100), bytes({0, 0, 0})}));
    const Bytes button = tag(34, concat({u16(10), bytes({0}), u16(0), buttonRecord(0x01, 1, 1),
                                         buttonRecord(0x02, 3, 3), buttonRecord(0x02, 1, 2),
                                         buttonRecord(0x0C, 1, 1), buttonRecord(0x01, 10, 4), bytes({0})}));
    const Bytes place = tag(26, concat({bytes({0x06}), u16(5), u16(10), identityMatrix()}));
    LoadedDocument loaded(concat({square, button, place}));
    SObject* node = nullptr;
    for (int tick = 0; tick < 100 && !(node && node->getScriptObject()); ++tick) {
        loaded.clock.advance(10 * kMillisecond);
        loaded.player.doPlay(true);
        node = loaded.movie.rootObject ? loaded.movie.rootObject->childAtDepth(5) : nullptr;
    }
    ASSERT_TRUE(node && node->getScriptObject());
    auto* object = dynamic_cast<Quenvar::SimpleButtonObject*>(node->getScriptObject());
    ASSERT_NE(object, nullptr);
    auto characterOf = [](Quenvar::DisplayObject* shown) {
        return shown && shown->sobject() && shown->sobject()->character ? shown->sobject()->character->id : 0;
    };
    EXPECT_EQ(characterOf(object->get_upState()), 1);
    EXPECT_EQ(characterOf(object->get_downState()), 1);
    EXPECT_EQ(characterOf(object->get_hitTestState()), 1);
    EXPECT_NE(object->get_downState(), object->get_hitTestState());
    auto* over = dynamic_cast<Quenvar::ContainerObject*>(object->get_overState());
    ASSERT_NE(over, nullptr);
    ASSERT_EQ(over->get_numChildren(), 2);
    EXPECT_EQ(characterOf(over->getChildAt(0)), 1) << "depth 2 before depth 3";
    EXPECT_EQ(characterOf(over->getChildAt(1)), 3);
    auto shownChildren = [&] {
        std::vector<SObject*> children;
        for (SObject* child = node->firstChild; child; child = child->nextSibling) children.push_back(child);
        return children;
    };
    EXPECT_EQ(shownChildren(), std::vector<SObject*>{object->get_upState()->sobject()});
    loaded.player.setButtonState(node, kButtonOver, false);
    EXPECT_EQ(shownChildren(), std::vector<SObject*>{over->sobject()});
    EXPECT_TRUE(loaded.player.traces.empty() ||
                loaded.player.traces.back().find("Error") == std::string::npos);
}

}  // namespace
