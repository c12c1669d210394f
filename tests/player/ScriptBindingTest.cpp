// What the movie code asks of the VM binding beyond script blocks: the root's
// construction and frame scripts of shown frames, the class lookups of placements and
// event sounds, and the metadata of fourth-form place records, decoded by the builtin
// library's AMF3 reader.
#include <gtest/gtest.h>

#include "tests/player/MovieTestPlayer.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"

using namespace movietest;

namespace {

using Calls = std::vector<std::string>;

Bytes bindingScript3Movie(const Bytes& tags, uint16_t frames = 3) {
    MovieOptions options;
    options.version = 13;
    options.frameCount = frames;
    return movieFile(concat({fileAttributesTag(0x08), tags}), options);
}

Bytes threeFrames() {
    return bindingScript3Movie(concat({shapeTag(1), showFrame(), showFrame(), showFrame(), endTag()}));
}

// The calls of the construction and frame-script kinds only.
Calls frameCalls(const Calls& calls) {
    Calls kept;
    for (const std::string& call : calls)
        if (call.rfind("construct", 0) == 0 || call.rfind("frame script", 0) == 0) kept.push_back(call);
    return kept;
}

Bytes soundTag(uint16_t id) {
    return tag(14, concat({u16(id), bytes({0x3F}), u32(100), bytes({1, 2})}));
}

Bytes startSound2(const char* className) {
    return tag(89, concat({str(className), bytes({0})}));
}

// A fourth-form record that places character 1 at depth 1, then the metadata bytes.
Bytes placeWithMetadata(const Bytes& metadata) {
    return tag(94, concat({bytes({0x06, 0x00}), u16(1), u16(1), identityMatrix(), metadata}));
}

}  // namespace

TEST(ScriptBinding, ShownFramesQueueTheRootForConstructionAndItsFrameScript) {
    LoadedMovie loaded;
    loaded.feed(threeFrames());
    EXPECT_EQ(frameCalls(loaded.vm.calls), (Calls{"construct 0", "frame script 0"}));
    loaded.vm.calls.clear();
    // Frame 1 is run silently on the way to frame 2: only frame 2 asks.
    loaded.movie.gotoFrame(2);
    EXPECT_EQ(frameCalls(loaded.vm.calls), (Calls{"construct 0", "frame script 0"}));
}

TEST(ScriptBinding, ARootWithAScriptObjectRunsItsFrameScriptOnlyWhenItWantsOne) {
    struct Case {
        bool wantsFrameScript;
        Calls expected;
    };
    for (const Case& c : {Case{false, {}}, Case{true, {"frame script 0"}}}) {
        LoadedMovie loaded;
        loaded.feed(threeFrames());
        loaded.vm.calls.clear();
        loaded.vm.scriptObjects.insert(loaded.movie.rootObject);
        if (c.wantsFrameScript) loaded.vm.frameScriptObjects.insert(loaded.movie.rootObject);
        loaded.advance(1);
        EXPECT_EQ(frameCalls(loaded.vm.calls), c.expected) << c.wantsFrameScript;
    }
}

TEST(ScriptBinding, LegacyContentAsksForNoFrameScripts) {
    LoadedMovie loaded;
    loaded.feed(movieFile(concat({shapeTag(1), showFrame(), showFrame(), endTag()})));
    loaded.advance(2);
    EXPECT_TRUE(loaded.vm.calls.empty());
}

TEST(ScriptBinding, StartSound2FindsItsSoundThroughTheClassName) {
    struct Case {
        const char* name;
        std::map<std::string, uint16_t> bound;
        bool lookupRaises;
        std::vector<uint16_t> started;
        Calls calls;
    };
    for (const Case& c : {Case{"bound to a sound", {{"Ping", 4}}, false, {4}, {"find Ping"}},
                          Case{"bound to a shape", {{"Ping", 1}}, false, {}, {"find Ping"}},
                          Case{"not bound", {}, false, {}, {"find Ping"}},
                          Case{"lookup raises", {{"Ping", 4}}, true, {}, {"find Ping", "uncaught"}}}) {
        LoadedMovie loaded;
        loaded.vm.boundClasses = c.bound;
        loaded.vm.throwOnFind = c.lookupRaises;
        loaded.feed(bindingScript3Movie(
            concat({shapeTag(1), soundTag(4), startSound2("Ping"), showFrame(), endTag()}), 1));
        EXPECT_EQ(loaded.player.soundsStarted, c.started) << c.name;
        Calls calls = loaded.vm.calls;
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return frameCalls({call}).size() == 1; }),
                    calls.end());
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_FALSE(loaded.player.resourceLimitHit) << c.name;
    }
}

TEST(ScriptBinding, AClassLookupThatRaisesPlacesNothingAndIsReported) {
    LoadedMovie loaded;
    loaded.vm.throwOnFind = true;
    Bytes place = tag(70, concat({bytes({0x04, 0x08}), u16(2), str("Gem"), identityMatrix()}));
    loaded.feed(bindingScript3Movie(concat({shapeTag(1), place, showFrame(), endTag()}), 1));
    EXPECT_EQ(loaded.displayState(), "");
    EXPECT_EQ(loaded.vm.calls[0], "find Gem");
    EXPECT_EQ(loaded.vm.calls[1], "uncaught");
}

TEST(ScriptBinding, MetadataBytesReachTheBindingBoundedByTheirTag) {
    LoadedMovie loaded;
    Bytes file = bindingScript3Movie(concat({shapeTag(1), placeWithMetadata(bytes({0x06, 0x05, 'h', 'i'})),
                                             placeWithMetadata({}), showFrame(), endTag()}),
                                     1);
    loaded.feed(file);
    // The second record has no metadata: the binding is asked once.
    EXPECT_EQ(loaded.vm.calls[0], "metadata 4 6");
    EXPECT_EQ(std::count_if(loaded.vm.calls.begin(), loaded.vm.calls.end(),
                            [](const std::string& call) { return call.rfind("metadata", 0) == 0; }),
              1);
    EXPECT_EQ(loaded.displayState(), "1:1'instance1 ");
}

namespace Quenvar {

class PlaceMetadata : public BuiltinWorldTest {
protected:
    // Places character 1 with the metadata bytes; the binding decodes them with this
    // world's toplevel.
    Atom placedWithMetadata(const Bytes& metadata, Calls& calls) {
        LoadedMovie loaded;
        loaded.vm.toplevel = toplevel;
        loaded.feed(bindingScript3Movie(
            concat({shapeTag(1), placeWithMetadata(metadata), showFrame(), endTag()}), 1));
        EXPECT_EQ(loaded.displayState(), "1:1'instance1 ");
        calls = loaded.vm.calls;
        return keep(loaded.vm.lastMetadata);
    }
};

TEST_F(PlaceMetadata, TheValueIsDecodedWithTheMovieToplevel) {
    Calls calls;
    EXPECT_EQ(textOf(placedWithMetadata(bytes({0x06, 0x05, 'h', 'i'}), calls)), "hi");
    EXPECT_EQ(placedWithMetadata(bytes({0x04, 0x07}), calls), intToAtom(7));
    // An anonymous object with the dynamic member a = "b".
    Atom object = placedWithMetadata(bytes({0x0A, 0x0B, 0x01, 0x03, 'a', 0x06, 0x03, 'b', 0x01}), calls);
    ASSERT_TRUE(isObjectAtom(object));
    EXPECT_EQ(call(object, "hasOwnProperty", {text("a")}), kTrueAtom);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "uncaught"), 0);
}

TEST_F(PlaceMetadata, BytesThatDoNotDecodeAreReportedAndTheObjectIsStillPlaced) {
    Bytes deep;
    for (int i = 0; i < 5000; ++i)
        deep.insert(deep.end(), {0x09, 0x03, 0x01});  // an array whose one element follows
    struct Case {
        const char* name;
        Bytes metadata;
    };
    for (const Case& c : {Case{"a count far beyond the bytes", bytes({0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
                          Case{"a string longer than the tag", bytes({0x06, 0x41, 'x'})},
                          Case{"a reference to no string", bytes({0x06, 0x08})},
                          Case{"an unknown marker", bytes({0x20})}, Case{"nesting beyond the limit", deep}}) {
        Calls calls;
        EXPECT_EQ(placedWithMetadata(c.metadata, calls), kUndefinedAtom) << c.name;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "uncaught"), 1) << c.name;
    }
}

// The metadata is decoded while no script runs. Proxy's base traps refuse the members
// they are given, and JSON has no instances.
TEST_F(PlaceMetadata, ARecordWhoseAliasedClassRefusesItIsReportedAndTheObjectIsStillPlaced) {
    struct Case {
        const char* className;
        const char* package;
    };
    for (const Case& c : {Case{"Proxy", "vantor.utils"}, Case{"JSON", ""}}) {
        callFunction(definition("registerClassAlias", "vantor.net"), global()->toAtom(),
                     {text("A"), definition(c.className, c.package)});
        Calls calls;
        // Dynamic traits with the sealed name x, aliased A; x = 1, then y = 2.
        const Bytes record =
            bytes({0x0A, 0x1B, 0x03, 'A', 0x03, 'x', 0x04, 0x01, 0x03, 'y', 0x04, 0x02, 0x01});
        EXPECT_EQ(placedWithMetadata(record, calls), kUndefinedAtom) << c.className;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "uncaught"), 1) << c.className;
    }
}

}  // namespace Quenvar
