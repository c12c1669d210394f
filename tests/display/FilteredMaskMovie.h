#pragma once
// A writer movie of a sprite with masked children, drawn filtered and unfiltered by the
// software and the GPU frame tests alike.

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/display/WriterPlacement.h"
#include "tests/display/WriterShapes.h"
#include "tools/swf/MovieWriter.h"

namespace rendertest {

namespace sw = swfwriter;

// A sprite (id 10) away from the stage's origin holding a mask layer that clips its
// first child, two more children, a mask object at depth 4 and a blue square at depth
// 5; with `nested`, sprite 10 is placed inside sprite 11. With `swapped` the placed
// sprite (both, when nested) goes through a colour matrix that exchanges red and blue,
// a filter that moves no edge. With `maskOnStage` a second mask object lies on the
// stage at depth 2.
inline swfwriter::MovieDescription filteredMaskMovie(bool swapped, bool nested, bool maskOnStage) {
    const sw::Rgba black{0, 0, 0, 255};
    sw::Filter swap;
    swap.kind = sw::Filter::Kind::ColorMatrix;
    swap.colorMatrix = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    auto filteredPlacement = [&](uint16_t id, uint16_t depth, int32_t x, int32_t y) {
        sw::PlaceObject placed = placement(id, depth, x, y);
        placed.version = 3;
        if (swapped) placed.filters = std::vector<sw::Filter>{swap};
        return placed;
    };
    sw::Sprite inner;
    inner.id = 10;
    sw::PlaceObject maskLayer = placement(3, 1, 300, 200);
    maskLayer.clipDepth = 2;
    inner.frames.push_back(sw::Frame{std::nullopt,
                                     {maskLayer, placement(1, 2, 0, 0), placement(2, 3, 200, 1100),
                                      placement(4, 4, 1500, 300), placement(5, 5, 1300, 100)}});
    sw::MovieDescription description;
    description.version = 10;
    description.frameSize = sw::Rect{0, 200 * 20, 0, 150 * 20};
    std::vector<sw::Tag> tags{sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}},
                              rectangleShape(1, sw::Rgba{220, 30, 30, 255}, 1400, 1000),
                              rectangleShape(2, sw::Rgba{20, 170, 40, 255}, 1000, 600),
                              blobShape(3, black, black, 500),
                              rectangleShape(4, black, 500, 700),
                              rectangleShape(5, sw::Rgba{40, 60, 230, 255}, 1200, 1200),
                              inner};
    if (nested) {
        sw::Sprite outer;
        outer.id = 11;
        outer.frames.push_back(sw::Frame{std::nullopt, {filteredPlacement(10, 1, 300, 500)}});
        tags.push_back(outer);
        tags.push_back(filteredPlacement(11, 1, 200, -200));
    } else {
        tags.push_back(filteredPlacement(10, 1, 500, 300));
    }
    if (maskOnStage) tags.push_back(placement(4, 2, 2500, 700));
    description.frames.push_back(sw::Frame{std::nullopt, std::move(tags)});
    return description;
}

}  // namespace rendertest
