#pragma once
// The game-like vector frame of the rasterizer benchmark, 1024x768: a background, 220
// filled paths (curved blobs, stars and polygons, some translucent, overlapping) and
// 90 stroked paths (lines and curves, 2 to 8 pixels wide, round, bevel and miter
// joins), from a fixed seed. The frame checksum test paints the same scene.

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "render/bitmaps/Canvas.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeBuilder.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/StrokeBuilder.h"

namespace vectorscene {

using render::EdgeBuilder;
using render::RasterContext;
using render::RColor;
using render::REdge;
using render::StrokeBuilder;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A point of a path in pixels; a curve segment ends at `to` through `control`.
struct Segment {
    bool curve;
    double cx, cy, x, y;
};
struct ScenePath {
    double startX, startY;
    std::vector<Segment> segments;
    uint32_t argb;
    bool stroked;
    bool evenOdd;
    double strokeWidth;
    uint16_t join;
};

inline std::vector<ScenePath> makeScene() {
    uint32_t seed = 20261217;
    auto random = [&](double low, double high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * double(seed >> 8) / double(1u << 24);
    };
    std::vector<ScenePath> scene;
    for (int i = 0; i < 220; ++i) {
        ScenePath path;
        const double cx = random(0, kWidth), cy = random(0, kHeight), radius = random(12, 90);
        const int kind = i % 3;
        const int points = kind == 1 ? 5 : int(random(5, 9));
        const double alpha = i % 4 == 0 ? random(0.35, 0.8) : 1.0;
        path.argb = uint32_t(alpha * 255) << 24 | (uint32_t(random(0, 0xFFFFFF)) & 0xFFFFFF);
        path.stroked = false;
        path.evenOdd = kind == 1 && i % 2;
        path.strokeWidth = 0;
        path.join = 0;
        const int step = kind == 1 ? 2 : 1;
        auto at = [&](int k, double r) {
            const double angle = 2 * M_PI * k * step / points;
            return std::pair<double, double>{cx + r * std::cos(angle), cy + r * std::sin(angle)};
        };
        path.startX = at(0, radius).first;
        path.startY = at(0, radius).second;
        for (int k = 1; k <= points; ++k) {
            const auto [x, y] = at(k, radius);
            if (kind == 0) {
                const double angle = 2 * M_PI * (k - 0.5) / points;
                const double bulge = radius * random(1.05, 1.4);
                path.segments.push_back(
                    {true, cx + bulge * std::cos(angle), cy + bulge * std::sin(angle), x, y});
            } else {
                path.segments.push_back({false, 0, 0, x, y});
            }
        }
        scene.push_back(path);
    }
    const uint16_t joins[] = {StrokeBuilder::kJoinRound, StrokeBuilder::kJoinBevel,
                              StrokeBuilder::kJoinMiter};
    for (int i = 0; i < 90; ++i) {
        ScenePath path;
        path.argb = 0xFF000000u | (uint32_t(random(0, 0xFFFFFF)) & 0xFFFFFF);
        path.stroked = true;
        path.evenOdd = false;
        path.strokeWidth = random(2, 8);
        path.join = joins[i % 3];
        double x = random(0, kWidth), y = random(0, kHeight);
        path.startX = x;
        path.startY = y;
        for (int k = 0; k < 4; ++k) {
            const double nx = x + random(-120, 120), ny = y + random(-120, 120);
            if (k % 2) {
                path.segments.push_back(
                    {true, (x + nx) / 2 + random(-60, 60), (y + ny) / 2 + random(-60, 60), nx, ny});
            } else {
                path.segments.push_back({false, 0, 0, nx, ny});
            }
            x = nx;
            y = ny;
        }
        scene.push_back(path);
    }
    return scene;
}

inline const std::vector<ScenePath>& scene() {
    static const std::vector<ScenePath> paths = makeScene();
    return paths;
}

// The scene's colours and builders for one scale, kept across frames as a display
// list keeps its shapes' fills.
struct RasterScene {
    explicit RasterScene(int32_t scale) : scale(scale) {
        for (const ScenePath& path : scene()) {
            auto colour = std::make_unique<RColor>();
            colour->setKind(RColor::kSolid);
            colour->setSolid(nullptr, int((path.argb >> 16) & 0xFF), int((path.argb >> 8) & 0xFF),
                             int(path.argb & 0xFF), int(path.argb >> 24));
            colours.push_back(std::move(colour));
        }
    }

    void paintFrame(RasterContext& context, render::Canvas& canvas) {
        context.beginPaint(&canvas, nullptr, scale);
        context.resetEdges();
        context.setBackground(0x2A6E3F, 0, nullptr, 0);
        const double s = scale;
        auto sub = [&](double x, double y) { return Zunder::SPOINT{int32_t(x * s), int32_t(y * s)}; };
        fills.clear();
        strokes.clear();
        const std::vector<ScenePath>& paths = scene();
        for (size_t i = 0; i < paths.size(); ++i) {
            const ScenePath& path = paths[i];
            RColor* colour = colours[i].get();
            colour->freeData();
            colour->buildCache(&context);
            Zunder::SPOINT at = sub(path.startX, path.startY);
            if (path.stroked) {
                auto& builder =
                    *strokes.emplace_back(std::make_unique<StrokeBuilder>(scale, path.join, 4 * 256));
                builder.setLineStyle(int32_t(path.strokeWidth * s), colour);
                for (const Segment& segment : path.segments) {
                    const Zunder::SPOINT to = sub(segment.x, segment.y);
                    builder.addCurve(segment.curve ? render::quadCurve(at, sub(segment.cx, segment.cy), to)
                                                   : render::lineCurve(at, to));
                    at = to;
                }
                builder.finish();
                context.addShape(builder.edges(), colour, 0, nullptr);
            } else {
                auto& builder = *fills.emplace_back(std::make_unique<EdgeBuilder>(
                    colour, path.evenOdd ? REdge::kEvenOdd : REdge::kNonZeroWinding));
                for (const Segment& segment : path.segments) {
                    const Zunder::SPOINT to = sub(segment.x, segment.y);
                    if (segment.curve)
                        builder.addCurve(at, sub(segment.cx, segment.cy), to);
                    else
                        builder.addLine(at, to);
                    at = to;
                }
                context.addShape(builder.edges(), colour, 0, nullptr);
            }
        }
        context.flush();
    }

    int32_t scale;
    std::vector<std::unique_ptr<RColor>> colours;
    std::vector<std::unique_ptr<EdgeBuilder>> fills;
    std::vector<std::unique_ptr<StrokeBuilder>> strokes;
};

}  // namespace vectorscene
