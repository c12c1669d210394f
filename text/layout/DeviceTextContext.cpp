/*
 * Turns glyphs, rectangles and lines into solid-filled edges for the rasterizer. Points pass
 * through the current transform in `toRaster`, and the clip is kept in the same raster units, so
 * shapes are tested against it after conversion. A drawing call makes its colour in `newColour`,
 * then feeds glyph outlines or four-sided polygons through an `EdgeCollector` that carries that
 * colour and its order. One font instance is kept between glyphs of the same face, and it has to
 * be let go while the text engine lock is still held.
 */
#include "text/layout/DeviceTextContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "base/geom/CURVE.h"
#include "display/swf/EdgeCollector.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"
#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/FontInstance.h"
#include "text/layout/fonts/OutlineSink.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {

namespace {

using Zunder::SPOINT;
using Zunder::SRECT;

// Sizes and outline coordinates are exchanged with the font library in 16.16 fixed point: a size
// of 12 is passed as 786432.
constexpr double kDeviceFixedUnit = 65536.0;
// Raster coordinates stay well inside the rasterizer's range.
constexpr double kRasterLimit = 0x3FFFFFF;

// The clamp comes before the rounding so that the result fits an int32_t whatever the transform
// produced. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t rasterCoordinate(double value) {
    return int32_t(std::lround(std::clamp(value, -kRasterLimit, kRasterLimit)));
}

SPOINT rasterPoint(double x, double y) {
    return SPOINT{rasterCoordinate(x), rasterCoordinate(y)};
}

int channelByte(double value) {
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// The smallest raster rectangle holding the points.
SRECT boundsOf(const DeviceTextContext::Point* points, size_t count) {
    // The first point seeds the extremes, so `count` must be at least 1.
    double xmin = points[0].x, xmax = points[0].x, ymin = points[0].y, ymax = points[0].y;
    for (size_t i = 1; i < count; ++i) {
        xmin = std::min(xmin, points[i].x), xmax = std::max(xmax, points[i].x);
        ymin = std::min(ymin, points[i].y), ymax = std::max(ymax, points[i].y);
    }
    // Minimums round down and maximums round up, so the rectangle never loses part of the shape: x
    // from 1.2 to 3.1 becomes 1 to 4.
    return SRECT{rasterCoordinate(std::floor(xmin)), rasterCoordinate(std::ceil(xmax)),
                 rasterCoordinate(std::floor(ymin)), rasterCoordinate(std::ceil(ymax))};
}

}  // namespace

// Points are row vectors (x' = a·x + c·y + tx), which makes `first` the left factor. If `first`
// moves x by 3 and this doubles it, tx is 6; with the roles swapped it is 3.
DeviceTextContext::Transform DeviceTextContext::Transform::after(const Transform& first) const {
    Transform out;
    out.a = first.a * a + first.b * c;
    out.b = first.a * b + first.b * d;
    out.c = first.c * a + first.d * c;
    out.d = first.c * b + first.d * d;
    out.tx = first.tx * a + first.ty * c + tx;
    out.ty = first.tx * b + first.ty * d + ty;
    return out;
}

DeviceTextContext::DeviceTextContext(CorePlayer* player, DisplayList* displayList,
                                     render::RasterContext* rasterizer, render::REdge** edges,
                                     render::RColor** colours, int32_t height, int32_t aaScale)
    : player_(player),
      displayList_(displayList),
      rasterizer_(rasterizer),
      edges_(edges),
      colours_(colours),
      height_(height),
      aaScale_(std::max(aaScale, 1)) {
    // A huge clip lets everything through the culling tests until `clipToRect` narrows it.
    state_.clip.setHuge();
}

DeviceTextContext::~DeviceTextContext() {
    releaseFaceState();
}

void DeviceTextContext::releaseFaceState() {
    if (instance_) FontInstance::destroy(instance_);
    // Both pointers are cleared, so a second call does nothing and the next glyph makes a new
    // instance even for the same face.
    instance_ = nullptr;
    instanceFont_ = nullptr;
}

void DeviceTextContext::setLists(render::REdge** edges, render::RColor** colours) {
    edges_ = edges;
    colours_ = colours;
}

void DeviceTextContext::saveState() {
    // The whole state is copied, text position and clip included, so a restore also undoes the pen
    // movement of text shown in between.
    saved_.push_back(state_);
}

void DeviceTextContext::restoreState() {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
}

void DeviceTextContext::translate(double x, double y) {
    Transform move;
    move.tx = x;
    move.ty = y;
    concat(move);
}

void DeviceTextContext::concat(const Transform& transform) {
    // The new transform runs before the one already set, so later calls work inside the
    // coordinates of earlier ones: a translate by 10 followed by a doubling of x puts x = 5 at 20.
    state_.transform = state_.transform.after(transform);
}

DeviceTextContext::Point DeviceTextContext::toRaster(Point user) const {
    const Transform& m = state_.transform;
    const double x = m.a * user.x + m.c * user.y + m.tx;
    const double y = m.b * user.x + m.d * user.y + m.ty;
    // With a height of 100 and a scale of 4, the point (10, 30) lands at (40, 280).
    return {x * aaScale_, (height_ - y) * aaScale_};
}

void DeviceTextContext::clipToRect(double x, double y, double width, double height) {
    // All four corners are converted because a rotation can make any of them an extreme; the clip
    // then takes the upright box around the turned rectangle.
    const Point corners[] = {toRaster({x, y}), toRaster({x + width, y}), toRaster({x, y + height}),
                             toRaster({x + width, y + height})};
    SRECT rect = boundsOf(corners, 4);
    SRECT::setIntersection(state_.clip, state_.clip, rect);
}

render::RColor* DeviceTextContext::newColour(const Colour& colour) {
    // A null result means nothing is drawn: `addPolygon` and `drawGlyph` both return on a null
    // colour.
    if (!colours_ || !edges_ || !player_) return nullptr;
    // Only the low 16 bits of an order are compared. A list holding orders 3 and 7 gives the new
    // colour 8, and an empty list gives 1.
    uint32_t highest = 0;
    for (render::RColor* each = *colours_; each; each = each->nextInShape)
        highest = std::max(highest, each->order & 0xFFFF);
    auto* made = new (std::nothrow) render::RColor();
    if (!made) return nullptr;
    made->order = (highest + 1) & 0xFFFF;
    made->setKind(render::RColor::kSolid);
    const Zunder::ColorTransform identity;
    made->setSolid(&identity, channelByte(colour.red), channelByte(colour.green), channelByte(colour.blue),
                   channelByte(colour.alpha));
    made->nextInShape = *colours_;
    *colours_ = made;
    // The rasterizer the edges go to: a bitmap's drawing paints with its own, not the
    // display list's.
    render::RasterContext* rasterizer = rasterizer_    ? rasterizer_
                                        : displayList_ ? displayList_->getRasterContext()
                                                       : nullptr;
    if (rasterizer) made->buildCache(rasterizer);
    return made;
}

void DeviceTextContext::addPolygon(const Point (&corners)[4], render::RColor* colour) {
    if (!colour) return;
    const SRECT bounds = boundsOf(corners, 4);
    if (!SRECT::intersects(bounds, state_.clip)) return;
    EdgeCollector collector(player_, displayList_, edges_);
    collector.fill0 = colour;
    collector.edgeKind = render::REdge::kNonZeroWinding;
    collector.order = colour->order;
    for (int i = 0; i < 4; ++i) {
        const Point& from = corners[i];
        // Each corner is joined to the next and the last back to the first, so callers must pass
        // them in order around the outline. Their direction is free, since non-zero winding fills
        // either way.
        const Point& to = corners[(i + 1) % 4];
        Zunder::CURVE side;
        side.setLine(rasterPoint(from.x, from.y), rasterPoint(to.x, to.y));
        collector.addCurve(side);
    }
}

void DeviceTextContext::fillRect(double x, double y, double width, double height) {
    if (width == 0 || height == 0) return;
    // Corners run around the perimeter, unlike the order in `clipToRect`, because here they become
    // sides. A negative width or height only reverses the direction.
    const Point corners[] = {toRaster({x, y}), toRaster({x + width, y}), toRaster({x + width, y + height}),
                             toRaster({x, y + height})};
    addPolygon(corners, newColour(state_.fill));
}

void DeviceTextContext::strokeLineSegment(Point from, Point to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    // A line without length has no normal, and the division below would be by zero.
    if (length == 0) return;
    // Half a unit to each side of the line.
    const double nx = -dy / length * 0.5, ny = dx / length * 0.5;
    const Point corners[] = {toRaster({from.x + nx, from.y + ny}), toRaster({to.x + nx, to.y + ny}),
                             toRaster({to.x - nx, to.y - ny}), toRaster({from.x - nx, from.y - ny})};
    addPolygon(corners, newColour(state_.stroke));
}

FontInstance* DeviceTextContext::instanceFor(const SfntFont* font) {
    // A run in one face reuses a single instance. After a failed creation `instance_` is null, so
    // the next glyph tries again.
    if (font == instanceFont_ && instance_) return instance_;
    releaseFaceState();
    instanceFont_ = font;
    if (!font) return nullptr;
    FontStatus status = 0;
    // Unhinted coverage outlines, quadratic curves only.
    instance_ = FontInstance::create(processFontAllocator(), &status, const_cast<SfntFont*>(font),
                                     processFontAllocator(), 1, 0);
    if (instance_) instance_->setOutlineFormat(&status, 1);
    return instance_;
}

void DeviceTextContext::drawGlyph(uint16_t glyph, Point origin, render::RColor* colour) {
    FontInstance* instance = instanceFor(state_.font);
    // Written as a negated comparison so that a NaN size is refused too.
    if (!instance || !colour || !(state_.fontSize > 0)) return;
    const double size = state_.fontSize;
    // Sizes from 32768 up would not fit the 16.16 value, so they are capped before the cast.
    const int32_t scale = int32_t(std::min(size * kDeviceFixedUnit, double(INT32_MAX)));
    GlyphRequest request{scale, 0, 0, scale, 0, 0};
    Outline outline;
    FontStatus status = 0;
    instance->getOutline(&status, glyph, request, outline);
    // Frees the outline's buffer on each return below, including those for a failed or culled
    // glyph.
    struct Release {
        Outline& outline;
        ~Release() { std::free(outline.buffer); }
    } release{outline};
    if (status != 0 || outline.wordCount == 0) return;
    // Glyph units (pixels of the size, y up) through the text matrix to the text origin.
    const Transform& text = state_.textMatrix;
    auto place = [&](int32_t fx, int32_t fy) {
        const double gx = fx / kDeviceFixedUnit, gy = fy / kDeviceFixedUnit;
        // Just the linear part of the text matrix is used; the glyph's position comes from
        // `origin`, not from the matrix's tx and ty.
        const Point user{text.a * gx + text.c * gy + origin.x, text.b * gx + text.d * gy + origin.y};
        return toRaster(user);
    };
    const Point box[] = {place(outline.box.xMin, outline.box.yMin), place(outline.box.xMax, outline.box.yMin),
                         place(outline.box.xMin, outline.box.yMax),
                         place(outline.box.xMax, outline.box.yMax)};
    if (!SRECT::intersects(boundsOf(box, 4), state_.clip)) return;

    EdgeCollector collector(player_, displayList_, edges_);
    collector.fill0 = colour;
    collector.edgeKind = render::REdge::kNonZeroWinding;
    collector.order = colour->order;
    Point start{}, pen{};
    bool open = false;
    auto lineTo = [&](Point to) {
        Zunder::CURVE piece;
        piece.setLine(rasterPoint(pen.x, pen.y), rasterPoint(to.x, to.y));
        // A segment whose ends round to the same raster point is dropped, yet the pen still moves
        // to the unrounded end. Two steps of 0.3 from 0 give nothing, then an edge from 0 to 1, so
        // no gap opens.
        if (piece.anchor1.x != piece.anchor2.x || piece.anchor1.y != piece.anchor2.y)
            collector.addCurve(piece);
        pen = to;
    };
    auto close = [&] {
        // A filled contour has to end where it began, so the missing side is added unless the pen
        // is already there.
        if (open && (pen.x != start.x || pen.y != start.y)) lineTo(start);
        open = false;
    };
    const uint32_t* words = outline.buffer;
    for (uint32_t at = 0; at < outline.wordCount;) {
        const uint32_t type = words[at];
        auto point = [&](uint32_t index) {
            // Coordinates follow the type word in pairs: point 0 is at words 1 and 2, point 1 at
            // words 3 and 4. The cast brings back their sign.
            return place(int32_t(words[at + 1 + 2 * index]), int32_t(words[at + 2 + 2 * index]));
        };
        // Each record must fit in the words that remain. A cut-off or unknown one ends the loop,
        // and the contour read so far is still closed and kept.
        if (type == kPathMove && at + 3 <= outline.wordCount) {
            close();
            start = pen = point(0);
            open = true;
            at += 3;
        } else if (type == kPathLine && at + 3 <= outline.wordCount) {
            lineTo(point(0));
            at += 3;
        } else if (type == kPathQuad && at + 5 <= outline.wordCount) {
            const Point control = point(0), to = point(1);
            Zunder::CURVE piece;
            piece.set(rasterPoint(pen.x, pen.y), rasterPoint(control.x, control.y), rasterPoint(to.x, to.y));
            collector.addCurve(piece);
            pen = to;
            at += 5;
        } else if (type == kPathCubic && at + 7 <= outline.wordCount) {
            // Not asked for; taken as its chord.
            lineTo(point(2));
            at += 7;
        } else {
            break;
        }
    }
    // No move follows the last contour, so it is closed here.
    close();
    ++glyphsDrawn_;
}

void DeviceTextContext::showGlyphsWithAdvances(const uint16_t* glyphs, const double* advances, size_t count) {
    if (!glyphs || count == 0) return;
    // The run shares one colour, so all its glyphs have the same order.
    render::RColor* colour = newColour(state_.fill);
    Point pen = state_.textPosition;
    for (size_t i = 0; i < count; ++i) {
        drawGlyph(glyphs[i], pen, colour);
        const double advance = (advances ? advances[i] : 0) + state_.characterSpacing;
        // The pen moves even when the glyph drew nothing, so spaces keep their width. An advance
        // of 6 with spacing 1 and a matrix `a` of 2 moves it by 14.
        pen.x += state_.textMatrix.a * advance;
        pen.y += state_.textMatrix.b * advance;
    }
    state_.textPosition = pen;
}

void DeviceTextContext::showGlyphsAtPositions(const uint16_t* glyphs, const Point* positions, size_t count) {
    if (!glyphs || !positions || count == 0) return;
    render::RColor* colour = newColour(state_.fill);
    // Neither the character spacing nor the text position is read or changed here.
    for (size_t i = 0; i < count; ++i) drawGlyph(glyphs[i], positions[i], colour);
}

}  // namespace coreplayer
