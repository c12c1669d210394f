#pragma once
// A legacy runtime over a movie from the movie writer, so that clips, their timelines
// and their script objects exist. The standard tree (`nestedClips`):
//
//   _level0 (the root clip)
//     depth 1  "outer"  sprite 2 -> depth 1 "inner" (sprite 3)
//     depth 2  "Other"  sprite 2 -> depth 1 "inner"
//     depth 3  "shape"  shape 4
//     depth 4  127 times "a", sprite 2 -> depth 1 "inner"

#include <memory>
#include <string>
#include <vector>

#include "avm1/core/DisplayScriptObject.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "tests/avm1/LegacyRuntimeFixture.h"
#include "tools/swf/MovieWriter.h"

namespace avm1 {

namespace sw = swfwriter;

class ClipTreeTest : public LegacyRuntimeTest {
protected:
    void TearDown() override {
        movie = nullptr;
        LegacyRuntimeTest::TearDown();
    }

    // A new player with no movie, for tables that load a movie per row.
    void restart() {
        movie = nullptr;
        player = std::make_unique<coreplayer::CorePlayer>(gc);
        player->attachCollector(gc);
    }

    static sw::PlaceObject placement(uint16_t id, uint16_t depth, const std::string& name) {
        sw::PlaceObject place;
        place.characterId = id;
        place.depth = depth;
        place.matrix = sw::Matrix{};
        place.name = name;
        return place;
    }
    static sw::Shape square(uint16_t id) {
        sw::Shape shape;
        shape.id = id;
        sw::FillStyle fill;
        fill.color = sw::Rgba{255, 0, 0, 255};
        shape.styles.fills.push_back(fill);
        shape.path.fill0(1).moveTo(0, 0).lineTo(400, 0).lineTo(400, 200).lineTo(0, 200).lineTo(0, 0);
        return shape;
    }
    static std::string longName() { return std::string(127, 'a'); }

    static sw::MovieDescription nestedClips(int version) {
        sw::MovieDescription description;
        description.version = version;
        sw::Sprite inner;
        inner.id = 3;
        inner.frames.push_back(sw::Frame{});
        sw::Sprite outer;
        outer.id = 2;
        outer.frames.push_back(sw::Frame{std::nullopt, {placement(3, 1, "inner")}});
        description.frames.push_back(
            sw::Frame{std::nullopt,
                      {inner, square(4), outer, placement(2, 1, "outer"), placement(2, 2, "Other"),
                       placement(4, 3, "shape"), placement(2, 4, longName())}});
        return description;
    }

    void load(const sw::MovieDescription& description) {
        movie = coreplayer::ScriptPlayer::create(player.get());
        player->rootMovie = movie;
        const std::vector<uint8_t> file = sw::writeMovie(description);
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
    }

    coreplayer::SObject* root() const { return movie->rootObject; }
    // The child of that instance name, null when there is none.
    static coreplayer::SObject* child(coreplayer::SObject* parent, const std::string& name) {
        for (coreplayer::SObject* at = parent ? parent->firstChild : nullptr; at; at = at->nextSibling)
            if (at->name == name) return at;
        return nullptr;
    }
    coreplayer::SObject* outer() const { return child(root(), "outer"); }
    coreplayer::SObject* inner() const { return child(outer(), "inner"); }
    ScriptObject* scriptOf(coreplayer::SObject* clip) { return player->scriptObjectOf(clip, true); }
    ScriptAtom clipValue(coreplayer::SObject* clip) { return player->movieClipValueOf(clip); }

    // `_global.vantor.geom` with a Rectangle class whose constructor leaves its four
    // numbers as the members x, y, width and height; the package object is returned.
    ScriptObject* installGeometryPackage() {
        ScriptObject* vantor = player->createObject(0);
        ScriptObject* geom = player->createObject(0);
        player->getGlobalObject()->setMember(name("vantor"), object(vantor), 0);
        vantor->setMember(name("geom"), object(geom), 0);
        auto construct = [](NativeCallInfo& info) {
            ScriptObject* self = objectOf(info.thisValue);
            const char* names[] = {"x", "y", "width", "height"};
            for (uint32_t i = 0; i < 4 && self; ++i)
                self->setMember(info.player->nameOf(names[i]), info.arg(i), 0);
        };
        geom->setMember(name("Rectangle"), object(nativeFunction(construct)), 0);
        return geom;
    }

    coreplayer::ScriptPlayer* movie = nullptr;
};

}  // namespace avm1
