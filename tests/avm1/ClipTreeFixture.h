#pragma once
// A legacy runtime over a movie from the movie writer, so that clips, their timelines
// and their script objects exist; the standard tree is `nestedClips`
// (NestedClipsMovie.h).

#include <memory>
#include <string>
#include <vector>

#include "avm1/core/DisplayScriptObject.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "tests/avm1/LegacyRuntimeFixture.h"
#include "tests/avm1/NestedClipsMovie.h"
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
        return cliptree::placement(id, depth, name);
    }
    static sw::Shape square(uint16_t id) { return cliptree::square(id); }
    static std::string longName() { return cliptree::longName(); }
    static sw::MovieDescription nestedClips(int version) { return cliptree::nestedClips(version); }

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
