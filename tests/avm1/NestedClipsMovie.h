#pragma once
// The standard tree of clips of the legacy runtime's tests, from the movie writer:
//
//   _level0 (the root clip)
//     depth 1  "outer"  sprite 2 -> depth 1 "inner" (sprite 3)
//     depth 2  "Other"  sprite 2 -> depth 1 "inner"
//     depth 3  "shape"  shape 4
//     depth 4  127 times "a", sprite 2 -> depth 1 "inner"

#include <cstdint>
#include <optional>
#include <string>

#include "tools/swf/MovieWriter.h"

namespace cliptree {

namespace sw = swfwriter;

inline sw::PlaceObject placement(uint16_t id, uint16_t depth, const std::string& name) {
    sw::PlaceObject place;
    place.characterId = id;
    place.depth = depth;
    place.matrix = sw::Matrix{};
    place.name = name;
    return place;
}
inline sw::Shape square(uint16_t id) {
    sw::Shape shape;
    shape.id = id;
    sw::FillStyle fill;
    fill.color = sw::Rgba{255, 0, 0, 255};
    shape.styles.fills.push_back(fill);
    shape.path.fill0(1).moveTo(0, 0).lineTo(400, 0).lineTo(400, 200).lineTo(0, 200).lineTo(0, 0);
    return shape;
}
inline std::string longName() {
    return std::string(127, 'a');
}

inline sw::MovieDescription nestedClips(int version) {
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

}  // namespace cliptree
