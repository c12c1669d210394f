#pragma once
// A seeded outline of random lines and curves for the tessellator tests: one subpath of
// `segments` segments with every coordinate in [-range, range].

#include <cstdint>
#include <random>

#include "render/gpu/tess/ShapePathBuilder.h"

inline void drawRandomOutline(render::ShapePathBuilder& builder, std::mt19937& random, int32_t range,
                              int segments) {
    std::uniform_int_distribution<int32_t> coordinate(-range, range);
    builder.moveTo(coordinate(random), coordinate(random));
    for (int i = 0; i < segments; ++i) {
        if (random() % 2)
            builder.lineTo(coordinate(random), coordinate(random));
        else
            builder.curveTo(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
    }
}
