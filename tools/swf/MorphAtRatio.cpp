/*
 * A morph shape is blended into an ordinary shape, styles first and then geometry. The overloads
 * of one blending function build on each other, from single numbers up to whole fills. The path
 * walk follows the start path's records and pairs its moves and edges with those of the end path
 * in order, throwing where a paired move or a needed edge does not match.
 */
#include "tools/swf/MorphAtRatio.h"

#include <cmath>
#include <stdexcept>

namespace swfwriter {
namespace {

struct Point {
    int32_t x = 0, y = 0;
};

// With t from 0 to 1 the result stays between the two ends, so callers can narrow it back to the
// type the ends had. From 10 to 21 at ratio 32768 it is 15.50008, rounded to 16.
int32_t between(int32_t start, int32_t end, double t) {
    return int32_t(std::lround(start + (end - start) * t));
}

Rgba between(const Rgba& start, const Rgba& end, double t) {
    return {uint8_t(between(start.red, end.red, t)), uint8_t(between(start.green, end.green, t)),
            uint8_t(between(start.blue, end.blue, t)), uint8_t(between(start.alpha, end.alpha, t))};
}

// The six numbers are blended separately, not as an angle and a scale, so a half turn passes
// through a collapsed matrix instead of rotating.
Matrix between(const Matrix& start, const Matrix& end, double t) {
    return {between(start.a, end.a, t), between(start.b, end.b, t),   between(start.c, end.c, t),
            between(start.d, end.d, t), between(start.tx, end.tx, t), between(start.ty, end.ty, t)};
}

// Colour, matrix and focal point are blended whatever the kind is; the kind, modes and bitmap id
// have no end value and are copied.
FillStyle between(const MorphFillStyle& morph, double t) {
    FillStyle fill;
    fill.kind = morph.kind;
    fill.color = between(morph.startColor, morph.endColor, t);
    fill.matrix = between(morph.startMatrix, morph.endMatrix, t);
    fill.spreadMode = morph.spreadMode;
    fill.interpolationMode = morph.interpolationMode;
    for (const MorphGradientStop& stop : morph.stops)
        fill.stops.push_back({uint8_t(between(stop.startRatio, stop.endRatio, t)),
                              between(stop.startColor, stop.endColor, t)});
    fill.focalPoint = int16_t(between(morph.startFocalPoint, morph.endFocalPoint, t));
    fill.bitmapId = morph.bitmapId;
    return fill;
}

}  // namespace

Shape shapeAtRatio(const MorphShape& morph, uint16_t ratio) {
    double t = ratio / 65535.0;
    Shape shape;
    // Version 4 is the one whose line styles carry stroke options and fills.
    shape.version = 4;
    for (const MorphFillStyle& fill : morph.fills) shape.styles.fills.push_back(between(fill, t));
    for (const MorphLineStyle& line : morph.lines) {
        LineStyle style;
        style.width = uint16_t(between(line.startWidth, line.endWidth, t));
        style.color = between(line.startColor, line.endColor, t);
        style.stroke = line.stroke;
        if (line.fill) style.fill = between(*line.fill, t);
        shape.styles.lines.push_back(style);
    }
    // Only moves and edges are listed, since an end record that merely selects styles has no
    // partner in the walk. The pointers refer into `morph`.
    std::vector<const ShapeRecord*> endGeometry;
    for (const ShapeRecord& record : morph.endPath.records)
        if (std::holds_alternative<Edge>(record) || std::get<StyleChange>(record).move)
            endGeometry.push_back(&record);
    size_t next = 0;
    // The pen's place in each unblended path, needed to find the middle of a straight edge; both
    // begin at the origin.
    Point startPoint, endPoint;
    for (const ShapeRecord& record : morph.startPath.records) {
        if (const auto* change = std::get_if<StyleChange>(&record)) {
            // The copy keeps the start path's style selections, and only its move is blended.
            StyleChange copy = *change;
            if (change->move && next < endGeometry.size()) {
                const auto* endChange = std::get_if<StyleChange>(endGeometry[next++]);
                if (!endChange)
                    throw std::invalid_argument("a morph's start and end paths differ in their moves");
                copy.moveX = between(change->moveX, endChange->moveX, t);
                copy.moveY = between(change->moveY, endChange->moveY, t);
                startPoint = {change->moveX, change->moveY};
                endPoint = {endChange->moveX, endChange->moveY};
            }
            shape.path.records.push_back(copy);
            continue;
        }
        const Edge& start = std::get<Edge>(record);
        if (next >= endGeometry.size() || !std::holds_alternative<Edge>(*endGeometry[next]))
            throw std::invalid_argument("a morph's end path has fewer edges than its start path");
        const Edge& end = std::get<Edge>(*endGeometry[next++]);
        // A straight edge morphs as a curve whose control point is its middle.
        auto control = [](const Edge& edge, Point from) {
            return edge.curved ? Point{edge.controlX, edge.controlY}
                               : Point{(from.x + edge.x) / 2, (from.y + edge.y) / 2};
        };
        // A straight edge from (0, 0) to (100, 0) has its control at (50, 0). Paired with a curve
        // whose control is (50, 80), it gets (50, 40) at ratio 32768.
        Point startControl = control(start, startPoint), endControl = control(end, endPoint);
        // The edge stays straight only when both partners are straight.
        Edge edge{start.curved || end.curved, between(startControl.x, endControl.x, t),
                  between(startControl.y, endControl.y, t), between(start.x, end.x, t),
                  between(start.y, end.y, t)};
        shape.path.records.push_back(edge);
        // The pens advance by the original end points, not the blended one, because each middle is
        // taken within its own path.
        startPoint = {start.x, start.y};
        endPoint = {end.x, end.y};
    }
    return shape;
}

}  // namespace swfwriter
