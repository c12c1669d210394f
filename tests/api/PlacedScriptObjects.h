#pragma once
// A test movie as the player's root movie, and script objects for the nodes its timeline
// placed, which the timeline does not make yet: a new display object whose own
// placeholder node is dropped takes the placed node, as the player's construction of
// timeline objects will.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "tests/scriptlib/WorkerWorldTestSupport.h"
#include "tools/swf/MovieDescription.h"

namespace Quenvar {

// The tags of an empty one-frame sprite `id` placed at `depth` under `name`.
inline std::vector<swfwriter::Tag> namedEmptySprite(uint16_t id, uint16_t depth, const char* name) {
    swfwriter::Sprite sprite;
    sprite.id = id;
    sprite.frames.push_back(swfwriter::Frame{});
    swfwriter::PlaceObject place;
    place.characterId = id;
    place.depth = depth;
    place.matrix = swfwriter::Matrix{};
    place.name = name;
    return {sprite, place};
}

// The player's root movie, also its display list's, read from `file` (at `url`) to its
// end; the world keeps it.
inline coreplayer::ScriptPlayer* loadRootMovie(WorkerWorld& world, coreplayer::CorePlayer& player,
                                               const std::vector<uint8_t>& file,
                                               const std::string& url = {}) {
    coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(&player);
    world.keep(Atom(movie));
    movie->url = url;
    player.rootMovie = movie;
    player.displayList.rootMovie = movie;
    movie->onStreamData(file.data(), int32_t(file.size()));
    movie->onStreamComplete();
    return movie;
}

// The node of the list's root movie: the root's child that is its timeline's root.
inline coreplayer::SObject* movieRootOf(const coreplayer::DisplayList& list) {
    for (coreplayer::SObject* at = list.getRoot()->firstChild; at; at = at->nextSibling)
        if (at->timeline && at->timeline->rootObject == at) return at;
    return nullptr;
}

// A new vantor.display object of `className` linked to `placed`; not kept.
inline Atom placedScriptObject(WorkerWorld& world, coreplayer::CorePlayer& player,
                               coreplayer::SObject* placed, const char* className) {
    const Atom made = world.construct(world.definition(className, "vantor.display"));
    auto* object = static_cast<DisplayObject*>(atomObject(made));
    coreplayer::SObject* placeholder = object->sobject();
    std::erase(player.detachedObjects, placeholder);
    placeholder->destroy();
    DisplayObject::setSObject(object, placed);
    return made;
}

}  // namespace Quenvar
