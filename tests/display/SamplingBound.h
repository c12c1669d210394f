#pragma once
// A drawn frame against its SVG picture rendered by rsvg-convert, within the
// rasterizer's sampling bound.
//
// The bound is the rasterizer's: a pixel no edge comes near is exact (here: within 2
// per channel, for the SVG renderer's own rounding of blended colours), and a pixel
// an edge passes through may differ by 255 / s per edge at scale s, counting a curve
// as two edges, plus 2. A pixel counts as interior when the SVG picture is uniform
// over its 3 x 3 neighbourhood. Lines are 2.5 px wide: the rasterizer moves long
// straight 1, 2 and 3 px strokes onto pixel centres or edges to keep them crisp, which
// the picture does not do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/display/Picture.h"

namespace rendertest {

constexpr int32_t kAntialiasShift = 2;
constexpr int kScale = 1 << kAntialiasShift;

inline int channelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

inline bool uniformAround(const Picture& picture, int x, int y) {
    const uint32_t centre = picture.at(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height) continue;
            if (channelDifference(picture.at(nx, ny), centre) > 1) return false;
        }
    return true;
}

inline void expectWithinSamplingBound(const Picture& ours, const Picture& svg, const std::string& name) {
    ASSERT_EQ(svg.width, ours.width) << name;
    ASSERT_EQ(svg.height, ours.height) << name;
    const int edgeBound = std::min(255, 255 * 2 / kScale + 2);
    double edgeError = 0;
    int edgePixels = 0;

    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            const int difference = channelDifference(ours.at(x, y), svg.at(x, y));
            if (uniformAround(svg, x, y)) {
                ASSERT_LE(difference, 2) << name << " interior pixel " << x << "," << y << std::hex
                                         << " ours " << ours.at(x, y) << " svg " << svg.at(x, y);
            } else {
                ASSERT_LE(difference, edgeBound) << name << " edge pixel " << x << "," << y << std::hex
                                                 << " ours " << ours.at(x, y) << " svg " << svg.at(x, y);
                edgeError += difference;
                ++edgePixels;
            }
        }
    if (edgePixels) {
        EXPECT_LE(edgeError / edgePixels, 255.0 / (2 * kScale) + 2) << name;
    }
}

}  // namespace rendertest
