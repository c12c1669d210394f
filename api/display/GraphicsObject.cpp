/*
 * Turns the drawing calls of a script's Graphics into commands on its owner's display node, and
 * reads a node's drawing back as script objects. A drawing call fetches the node's
 * GraphicsCommandList through `list`, converts its arguments and passes them on; without a list it
 * draws nothing. Fill and line variants of gradients and bitmaps share one helper, told apart by a
 * flag. Where a method checks arguments that can raise, it does so before it gives up for want of
 * a list, so bad arguments raise even on an object without a node. `copyFrom` and
 * `nativeGetGraphicsData` work on the node directly.
 */
#include "api/display/GraphicsObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayObject.h"
#include "api/geom/MatrixObject.h"
#include "base/geom/CoordinateUnits.h"
#include "base/memory/GC.h"
#include "base/telemetry/TelemetrySpan.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/draw/GraphicsDataCollection.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerBitmapHost.h"
#include "player/script/PlayerErrorId.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::GraphicsCommandList;

namespace {

using coreplayer::kTwipsPerPixel;
// The colour that `beginFill` reads as no colour given. A plain white, 0xFFFFFF, differs from it
// in the top byte and stays a real fill.
constexpr uint32_t kColourAbsent = 0xFFFFFFFFu;
// In the 1/256 steps `lineStyle` uses for miter limits this is 3.0; it is passed for round and
// bevel joints alike, and only a miter joint replaces it.
constexpr int32_t kRoundJointMiter = 768;

// For positions, where NaN counts as 0. Sizes are multiplied by kTwipsPerPixel directly instead,
// because their NaN has to survive until the check that raises. Infinities pass through and
// saturate later, in `roundSaturated`.
double timesTwenty(double value) {
    const double twips = value * kTwipsPerPixel;
    return std::isnan(twips) ? 0.0 : twips;
}

// Rounded to the nearest integer (halves to even), saturated at the 32-bit range.
int32_t roundSaturated(double value) {
    // NaN has to go first: it fails both range comparisons below and would reach `lrint`, whose
    // result for it is unspecified. With the range cut off next, the final cast always fits; 2.5
    // gives 2 and 3.5 gives 4.
    if (std::isnan(value)) return 0;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(std::lrint(value));
}

// Takes a script alpha of 0 to 1 to percent, so 0.5 gives 50. NaN becomes fully transparent;
// values outside 0 to 1 are passed on unclamped.
float alphaPercent(double alpha) {
    return std::isnan(alpha) ? 0.0f : float(alpha * 100.0);
}

// A null string matches no name, so callers that test names in turn fall through to their default
// for null.
bool is(const String* value, const char* name) {
    return value && value->equalsLatin1(name);
}

// Unit directions at every 22.5 degrees, y downward; the odd ones scaled out to the
// control points of 45-degree quadratic arcs.
constexpr double kCos22 = 0.923879532511, kSin22 = 0.382683432365, kCos45 = 0.707106781187;
// Index 0 points right, 4 down, 8 left and 12 up, so counting upward turns clockwise on the
// screen. Even entries serve as arc end points and odd ones as control points; the entries are all
// unit length, and the scaling happens in `drawRoundRect`.
constexpr double kDirections[16][2] = {{1, 0},  {kCos22, kSin22},   {kCos45, kCos45},   {kSin22, kCos22},
                                       {0, 1},  {-kSin22, kCos22},  {-kCos45, kCos45},  {-kCos22, kSin22},
                                       {-1, 0}, {-kCos22, -kSin22}, {-kCos45, -kCos45}, {-kSin22, -kCos22},
                                       {0, -1}, {kSin22, -kCos22},  {kCos45, -kCos45},  {kCos22, -kSin22}};

}  // namespace

GraphicsObject::GraphicsObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool GraphicsObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_owner);
    return ScriptObject::gcTrace(gc, cursor);
}

void GraphicsObject::setOwner(DisplayObject* owner) {
    m_owner = owner;
}

// Saturates instead of overflowing, and rounds once, after the scaling: 1.26 pixels are 25.2 twips
// and give 25.
int32_t GraphicsObject::toTwips(double pixels) {
    return roundSaturated(timesTwenty(pixels));
}

// Looked up again on each use, never kept, because the owner loses its node when the node is
// destroyed.
coreplayer::SObject* GraphicsObject::node() const {
    return m_owner ? m_owner->sobject() : nullptr;
}

// May answer null, and every caller has to test for it before drawing.
GraphicsCommandList* GraphicsObject::list() {
    coreplayer::SObject* object = node();
    return object ? object->ensureGraphics() : nullptr;
}

void GraphicsObject::clear() {
    if (GraphicsCommandList* drawing = list()) drawing->clear(node());
}

void GraphicsObject::beginFill(uint32_t color, double alpha) {
    GraphicsCommandList* drawing = list();
    if (!drawing) return;
    // An absent colour is sent on as white together with the `absent` flag, so the list can tell
    // it from a white the script asked for.
    const bool absent = color == kColourAbsent;
    drawing->beginFill(node(), int32_t(absent ? 0xFFFFFFu : color), absent, alphaPercent(alpha));
}

// The version source for the matrices built here: the player while the node has a parent, null for
// a detached node or none. The same drawing call can therefore build its matrix with a different
// source before and after the object is placed.
const Zunder::ContentVersionSource* GraphicsObject::matrixForm() {
    coreplayer::SObject* object = node();
    return object && object->parent ? object->player : nullptr;
}

void GraphicsObject::beginGradientFill(String* type, ScriptObject* colors, ScriptObject* alphas,
                                       ScriptObject* ratios, ScriptObject* matrix, String* spreadMethod,
                                       String* interpolationMethod, double focalPointRatio) {
    gradient(type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio, false);
}

void GraphicsObject::lineGradientStyle(String* type, ScriptObject* colors, ScriptObject* alphas,
                                       ScriptObject* ratios, ScriptObject* matrix, String* spreadMethod,
                                       String* interpolationMethod, double focalPointRatio) {
    gradient(type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio, true);
}

// Common body of the gradient fill and the gradient line; `lineFill` tells the list which one it
// is. A null type or null colours raise first, then an unknown type, and only then are the lengths
// compared. An unknown spread or interpolation name raises nothing and leaves its flag unset.
void GraphicsObject::gradient(String* type, ScriptObject* colors, ScriptObject* alphas, ScriptObject* ratios,
                              ScriptObject* matrix, String* spreadMethod, String* interpolationMethod,
                              double focalPointRatio, bool lineFill) {
    GraphicsCommandList* drawing = list();
    if (!type) toplevel()->throwNullArgumentError("type");
    if (!colors) toplevel()->throwNullArgumentError("colors");
    uint32_t flags = 0;
    if (is(spreadMethod, "reflect"))
        flags |= GraphicsCommandList::kSpreadReflect;
    else if (is(spreadMethod, "repeat"))
        flags |= GraphicsCommandList::kSpreadRepeat;
    if (is(interpolationMethod, "linearRGB")) flags |= GraphicsCommandList::kLinearRgb;
    GraphicsCommandList::GradientType kind;
    if (is(type, "radial")) {
        kind = GraphicsCommandList::kRadialGradient;
        // The focal point is kept in 1/255 steps: a ratio of 0.5 is 127.5 and rounds to 128.
        // Ratios past either end are held at 255 or at 257, which is -255 in nine-bit two's
        // complement; negative values between are cut to the mask's bits.
        const double scaled = focalPointRatio * 255.0;
        const int32_t focal = std::isnan(scaled) ? 0 : roundSaturated(scaled);
        flags |= focal < -255   ? 257u
                 : focal >= 255 ? 255u
                                : uint32_t(focal) & GraphicsCommandList::kFocalMask;
    } else if (is(type, "linear")) {
        kind = GraphicsCommandList::kLinearGradient;
    } else {
        // This call must not return: `kind` has no value on this branch.
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration,
                                       core()->newStringLatin1("type"));
    }
    const uint32_t n = colors->getLengthProperty();
    // Arrays of unequal length draw nothing and raise nothing, so the fill that was current stays.
    // A null `alphas` or `ratios` is allowed and gets defaults below.
    if (alphas && alphas->getLengthProperty() != n) return;
    if (ratios && ratios->getLengthProperty() != n) return;
    if (!drawing) return;
    // The three arrays below have room for kMaxGradientStops entries, so further stops are dropped
    // silently. The lengths were compared uncut, before this limit.
    const int count = int(std::min<uint32_t>(n, GraphicsCommandList::kMaxGradientStops));
    Zunder::MATRIX box;
    if (matrix) {
        box = static_cast<MatrixObject*>(matrix)->toMATRIX(matrixForm());
    } else {
        // The 32768-unit gradient square on a 200-pixel box about the origin.
        box.setIdentity(matrixForm());
        // The arguments run tx, ty, a, b, c, d. 32768 units times 8000/65536 make 4000 twips,
        // which are the 200 pixels.
        box.setComponents(0, 0, 8000.0 / 65536, 0, 0, 8000.0 / 65536);
    }
    AvmCore* avm = core();
    uint32_t colours[GraphicsCommandList::kMaxGradientStops];
    double alphaPercents[GraphicsCommandList::kMaxGradientStops];
    int32_t stops[GraphicsCommandList::kMaxGradientStops];
    for (int i = 0; i < count; ++i) {
        colours[i] = uint32_t(avm->toInt32(colors->getUintProperty(uint32_t(i))));
        alphaPercents[i] = alphas ? 100.0 * avm->toNumber(alphas->getUintProperty(uint32_t(i))) : 100.0;
        // Without ratios the stops are spread evenly over 0 to 255 with integer division: three
        // stops get 0, 127 and 255. The `max` keeps a single stop from dividing by zero and puts
        // it at 0.
        stops[i] =
            ratios ? avm->toInt32(ratios->getUintProperty(uint32_t(i))) : i * 255 / std::max(count - 1, 1);
    }
    drawing->beginGradientFill(node(), kind, count, colours, alphaPercents, stops, box, flags, lineFill);
}

void GraphicsObject::beginBitmapFill(ScriptObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth) {
    bitmapFill(bitmap, matrix, repeat, smooth, false);
}

void GraphicsObject::lineBitmapStyle(ScriptObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth) {
    bitmapFill(bitmap, matrix, repeat, smooth, true);
}

// Common body of the bitmap fill and the bitmap line. A null bitmap and one without a canvas raise
// different errors, and both do so before the missing list is considered. The list is handed the
// bitmap's shared core itself, not a copy of its pixels.
void GraphicsObject::bitmapFill(ScriptObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth,
                                bool lineFill) {
    GraphicsCommandList* drawing = list();
    if (!bitmap) toplevel()->throwNullArgumentError("bitmap");
    // The parameter's type makes it a BitmapData.
    const std::shared_ptr<render::BitmapDataCore>& core =
        static_cast<BitmapDataObject*>(bitmap)->sharedCore();
    if (!core || !core->hasCanvas())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    if (!drawing) return;
    // Bitmap pixels to twips: one pixel a pixel without a matrix.
    Zunder::MATRIX pixelsToTwips;
    // `setIdentity` comes first because it takes the version source; `setComponents` afterwards
    // replaces only the numbers.
    pixelsToTwips.setIdentity(matrixForm());
    if (matrix) {
        const auto* given = static_cast<MatrixObject*>(matrix);
        const auto& slots = given->m_slots;
        // The translation is truncated toward zero, unlike the drawing coordinates: a tx of 1.99
        // pixels is 39.8 twips and gives 39, where `toTwips` would give 40. The other four are
        // scaled as well, so an `a` of 1 makes each bitmap pixel 20 twips wide.
        pixelsToTwips.setComponents(
            saturatingInt32(std::trunc(slots.tx * kTwipsPerPixel)),
            saturatingInt32(std::trunc(slots.ty * kTwipsPerPixel)),
            saturatingFloatRange(slots.a * kTwipsPerPixel), saturatingFloatRange(slots.b * kTwipsPerPixel),
            saturatingFloatRange(slots.c * kTwipsPerPixel), saturatingFloatRange(slots.d * kTwipsPerPixel));
    } else {
        pixelsToTwips.setComponents(0, 0, kTwipsPerPixel, 0, 0, kTwipsPerPixel);
    }
    // The list takes the opposite of `repeat`, hence the negation.
    drawing->beginBitmapFill(node(), core, pixelsToTwips, !repeat, smooth, lineFill);
}

void GraphicsObject::beginShaderFill(ScriptObject* /*shader*/, ScriptObject* /*matrix*/) {}

void GraphicsObject::lineShaderStyle(ScriptObject* /*shader*/, ScriptObject* /*matrix*/) {}

void GraphicsObject::lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting,
                               String* scaleMode, String* caps, String* joints, double miterLimit) {
    GraphicsCommandList* drawing = list();
    if (!drawing) return;
    // A NaN thickness asks for no line. The width then goes out as 0, and only the flag tells this
    // from a real line of thickness 0.
    const bool noLine = std::isnan(thickness);
    const int32_t width = noLine ? 0 : roundSaturated(thickness);
    uint16_t flags = pixelHinting ? GraphicsCommandList::kPixelHinting : 0;
    // Null or an unknown scale mode sets no flag and raises nothing, unlike the winding and
    // culling names further down. Caps and joints behave the same way.
    if (is(scaleMode, "vertical"))
        flags |= GraphicsCommandList::kScaleVertical;
    else if (is(scaleMode, "horizontal"))
        flags |= GraphicsCommandList::kScaleHorizontal;
    else if (is(scaleMode, "none"))
        flags |= GraphicsCommandList::kScaleNone;
    if (is(caps, "none"))
        flags |= GraphicsCommandList::kNoCaps;
    else if (is(caps, "square"))
        flags |= GraphicsCommandList::kSquareCaps;
    int32_t miter = kRoundJointMiter;
    if (is(joints, "bevel")) {
        flags |= GraphicsCommandList::kBevelJoint;
    } else if (is(joints, "miter")) {
        flags |= GraphicsCommandList::kMiterJoint;
        // The limit becomes a fixed-point number with 8 fraction bits, truncated: 3 gives 768 and
        // 1.999 gives 511. It is clamped before the cast, since converting a double outside the
        // 32-bit range is undefined.
        const double fixed = std::trunc(miterLimit * 256.0);
        miter = std::isnan(fixed) ? 0 : int32_t(std::clamp(fixed, double(INT32_MIN), double(INT32_MAX)));
    }
    drawing->lineStyle(node(), width, color, noLine, flags, miter, alphaPercent(alpha));
}

void GraphicsObject::moveTo(double x, double y) {
    if (GraphicsCommandList* drawing = list()) drawing->moveTo(node(), toTwips(x), toTwips(y));
}

void GraphicsObject::lineTo(double x, double y) {
    if (GraphicsCommandList* drawing = list()) drawing->lineTo(node(), toTwips(x), toTwips(y));
}

void GraphicsObject::curveTo(double controlX, double controlY, double anchorX, double anchorY) {
    if (GraphicsCommandList* drawing = list())
        drawing->curveTo(node(), toTwips(controlX), toTwips(controlY), toTwips(anchorX), toTwips(anchorY));
}

void GraphicsObject::cubicCurveTo(double controlX1, double controlY1, double controlX2, double controlY2,
                                  double anchorX, double anchorY) {
    if (GraphicsCommandList* drawing = list())
        drawing->cubicCurveTo(node(), toTwips(controlX1), toTwips(controlY1), toTwips(controlX2),
                              toTwips(controlY2), toTwips(anchorX), toTwips(anchorY));
}

// Checks the path and copies both vectors into plain arrays for the list. The values go out as the
// script gave them, in pixels, and the command codes are not checked here.
void GraphicsObject::drawPath(ScriptObject* commands, ScriptObject* data, String* winding) {
    GraphicsCommandList* drawing = list();
    // The parameters' types make them a Vector.<int> and a Vector.<Number>.
    auto* commandVector = static_cast<IntVectorObject*>(commands);
    auto* dataVector = static_cast<DoubleVectorObject*>(data);
    // Null or empty vectors return before any check, so a wrong winding name raises only when
    // there is something to draw.
    if (!commandVector || !dataVector || commandVector->getLength() == 0 || dataVector->getLength() == 0)
        return;
    // The data are x, y pairs, so an odd count cannot be a path.
    if (dataVector->getLength() % 2 != 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    int32_t rule = GraphicsCommandList::kEvenOddWinding;
    if (is(winding, "nonZero"))
        rule = GraphicsCommandList::kNonZeroWinding;
    else if (winding && !is(winding, "evenOdd"))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration,
                                       core()->newStringLatin1("winding"));
    if (!drawing) return;
    std::vector<int32_t> codes(commandVector->getLength());
    for (uint32_t i = 0; i < codes.size(); ++i) codes[i] = commandVector->getNativeUintProperty(i);
    std::vector<double> values(dataVector->getLength());
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = dataVector->getNativeUintProperty(i);
    drawing->drawPath(node(), codes.data(), uint32_t(codes.size()), values.data(), uint32_t(values.size()),
                      rule);
}

// Checks that the vectors' lengths agree with each other, then copies them into plain arrays for
// the list. The index values themselves are not compared with the number of vertices here.
void GraphicsObject::drawTriangles(ScriptObject* vertices, ScriptObject* indices, ScriptObject* uvtData,
                                   String* culling) {
    GraphicsCommandList* drawing = list();
    // The parameters' types make them Vector.<Number> and Vector.<int>.
    auto* vertexVector = static_cast<DoubleVectorObject*>(vertices);
    auto* indexVector = static_cast<IntVectorObject*>(indices);
    auto* uvtVector = static_cast<DoubleVectorObject*>(uvtData);
    if (!vertexVector || vertexVector->getLength() == 0) return;
    const uint32_t vertexValues = vertexVector->getLength();
    // With indices, three make a triangle. Without them the vertices are taken in turn, three x, y
    // pairs to a triangle, so the count of numbers has to be a multiple of six.
    if (indexVector ? indexVector->getLength() % 3 != 0 : vertexValues % 6 != 0)
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    if (uvtVector) {
        // One u, v pair or one u, v, t triple for each vertex: 8 vertex numbers are 4 vertices and
        // take 8 or 12 values. The division drops a stray odd number, and 64 bits keep the triple
        // count from wrapping.
        const uint64_t pairs = uint64_t(vertexValues / 2) * 2;
        if (uvtVector->getLength() != pairs && uvtVector->getLength() != pairs / 2 * 3)
            toplevel()->throwArgumentError(ErrorId::InvalidParam);
    }
    // 0 draws without culling, and a null name means that too; 1 and -1 stand for the two named
    // directions.
    int32_t cull = 0;
    if (is(culling, "positive"))
        cull = 1;
    else if (is(culling, "negative"))
        cull = -1;
    else if (culling && !is(culling, "none"))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration,
                                       core()->newStringLatin1("culling"));
    if (!drawing) return;
    // A missing vector gives an empty array, so the optional `uvtData` needs no branch of its own.
    auto numbers = [](DoubleVectorObject* vector) {
        std::vector<double> out(vector ? vector->getLength() : 0);
        for (uint32_t i = 0; i < out.size(); ++i) out[i] = vector->getNativeUintProperty(i);
        return out;
    };
    const std::vector<double> points = numbers(vertexVector), uvt = numbers(uvtVector);
    std::vector<int32_t> corners(indexVector ? indexVector->getLength() : 0);
    for (uint32_t i = 0; i < corners.size(); ++i) corners[i] = indexVector->getNativeUintProperty(i);
    drawing->drawTriangles(node(), points.data(), uint32_t(points.size()),
                           indexVector ? corners.data() : nullptr, uint32_t(corners.size()),
                           uvtVector ? uvt.data() : nullptr, uint32_t(uvt.size()), cull);
}

void GraphicsObject::endFill() {
    if (GraphicsCommandList* drawing = list()) drawing->endFill(node());
}

// A NaN position counts as 0, but a NaN size raises. The outline runs from the top left corner
// through the top right one and is closed by an explicit last line.
void GraphicsObject::drawRect(double x, double y, double width, double height) {
    const double left = timesTwenty(x), top = timesTwenty(y);
    const double w = width * kTwipsPerPixel, h = height * kTwipsPerPixel;
    if (std::isnan(w) || std::isnan(h)) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    GraphicsCommandList* drawing = list();
    if (!drawing) return;
    coreplayer::SObject* object = node();
    const int32_t xi = roundSaturated(left), yi = roundSaturated(top);
    // The far edges are added up before rounding, so they round once. With x and width both 0.125
    // pixels, the left edge is 2.5 twips and gives 2, and the right edge is 5; rounding the parts
    // first would give 4.
    const int32_t r = roundSaturated(left + w), b = roundSaturated(top + h);
    drawing->moveTo(object, xi, yi);
    drawing->lineTo(object, r, yi);
    drawing->lineTo(object, r, b);
    drawing->lineTo(object, xi, b);
    drawing->lineTo(object, xi, yi);
}

void GraphicsObject::drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                                   double ellipseHeight) {
    const double X = timesTwenty(x), Y = timesTwenty(y);
    const double W = width * kTwipsPerPixel, H = height * kTwipsPerPixel, EW = ellipseWidth * kTwipsPerPixel;
    // A NaN height for the corner ellipse means the same as its width, so leaving it out gives
    // round corners.
    const double EH = std::isnan(ellipseHeight) ? EW : ellipseHeight * kTwipsPerPixel;
    if (std::isnan(W) || std::isnan(H) || std::isnan(EW) || std::isnan(EH))
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    GraphicsCommandList* drawing = list();
    if (!drawing) return;
    coreplayer::SObject* object = node();
    auto move = [&](double px, double py) {
        drawing->moveTo(object, roundSaturated(px), roundSaturated(py));
    };
    auto line = [&](double px, double py) {
        drawing->lineTo(object, roundSaturated(px), roundSaturated(py));
    };
    // The corner ellipse is never wider or taller than the rectangle. If either size is then 0, a
    // plain rectangle is drawn, starting at the bottom right corner as the rounded one does on its
    // right edge.
    const double cw = std::min(EW, W), ch = std::min(EH, H);
    if (cw == 0 || ch == 0) {
        move(X + W, Y + H);
        line(X, Y + H);
        line(X, Y);
        line(X + W, Y);
        line(X + W, Y + H);
        return;
    }
    // The ellipse sizes are whole diameters: 20 pixels are 400 twips and give a radius of 200.
    const double rx = cw / 2, ry = ch / 2;
    // A quarter ellipse about (cx, cy) from direction `from` (in 22.5-degree steps).
    auto corner = [&](double cx, double cy, int from) {
        // Each quarter is two 45-degree curves. From 12 the controls are entries 13 and 15 and the
        // anchors 14 and, wrapped by the remainder, 0. Dividing by the cosine of 22.5 degrees
        // moves a control point out to where the tangents at both arc ends cross, which keeps the
        // two halves smooth at their joint.
        for (int half = 0; half < 2; ++half) {
            const double* control = kDirections[(from + 2 * half + 1) % 16];
            const double* anchor = kDirections[(from + 2 * half + 2) % 16];
            drawing->curveTo(object, roundSaturated(cx + rx * control[0] / kCos22),
                             roundSaturated(cy + ry * control[1] / kCos22),
                             roundSaturated(cx + rx * anchor[0]), roundSaturated(cy + ry * anchor[1]));
        }
    };
    // The pen starts on the right edge just above the bottom right corner and goes clockwise on
    // the screen. `corner` does not move to its own start, so each line has to end exactly where
    // the next corner begins.
    move(X + W, Y + H - ry);
    corner(X + W - rx, Y + H - ry, 0);
    line(X + rx, Y + H);
    corner(X + rx, Y + H - ry, 4);
    line(X, Y + ry);
    corner(X + rx, Y + ry, 8);
    line(X + W - rx, Y);
    corner(X + W - rx, Y + ry, 12);
    line(X + W, Y + H - ry);
}

// Like `drawRoundRect`, but with a radius, not a diameter, for each corner, and with edges of no
// length left out. A NaN in any size or radius raises before anything is drawn.
void GraphicsObject::drawRoundRectComplex(double x, double y, double width, double height,
                                          double topLeftRadius, double topRightRadius,
                                          double bottomLeftRadius, double bottomRightRadius) {
    const double X = timesTwenty(x), Y = timesTwenty(y);
    double W = width * kTwipsPerPixel, H = height * kTwipsPerPixel;
    double TL = topLeftRadius * kTwipsPerPixel, TR = topRightRadius * kTwipsPerPixel;
    double BL = bottomLeftRadius * kTwipsPerPixel, BR = bottomRightRadius * kTwipsPerPixel;
    for (double value : {W, H, TL, TR, BL, BR})
        if (std::isnan(value)) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    GraphicsCommandList* drawing = list();
    if (!drawing) return;
    // Two radii that do not fit on their common edge both become half of it: on a width of 2000
    // twips, 1600 and 800 become 1000 each, so the smaller one can grow. Top, bottom, left and
    // right are settled in this order, each on the results of those before, so reordering them
    // changes the shape.
    if (TL + TR > W) TL = TR = W / 2;
    if (BL + BR > W) BL = BR = W / 2;
    if (TL + BL > H) TL = BL = H / 2;
    if (TR + BR > H) TR = BR = H / 2;
    coreplayer::SObject* object = node();
    // Distances from the rectangle's corner as shares of the radius, for two 45-degree curves: 1 -
    // tan(22.5°) for the control points and 1 - cos(45°) for the arc's middle. A radius of 100
    // twips puts the controls 58.6 twips from the corner along the edges, and the middle 29.3
    // twips in from both.
    constexpr double kControl = 0.585786437626905, kMiddle = 0.292893218813453;
    // The pen position in whole twips. `curve` and `edge` both have to keep it current, since
    // `edge` decides by it whether a line is needed.
    int32_t lastX = roundSaturated(X + W), lastY = roundSaturated(Y + H - BR);
    drawing->moveTo(object, lastX, lastY);
    auto curve = [&](double cx, double cy, double ax, double ay) {
        lastX = roundSaturated(ax);
        lastY = roundSaturated(ay);
        drawing->curveTo(object, roundSaturated(cx), roundSaturated(cy), lastX, lastY);
    };
    // An edge line only when its end differs, along the edge, from where the corner ended.
    auto edge = [&](double ax, double ay, bool horizontal) {
        const int32_t ex = roundSaturated(ax), ey = roundSaturated(ay);
        // Compared after rounding, so an edge that shrinks to nothing in whole twips is dropped,
        // as when two radii fill a side completely.
        if (horizontal ? ex == lastX : ey == lastY) return;
        drawing->lineTo(object, ex, ey);
        lastX = ex;
        lastY = ey;
    };
    // A corner of radius 0 needs no curves: the edges before and after it then meet in the corner
    // point itself.
    if (BR != 0) {
        curve(X + W, Y + H - kControl * BR, X + W - kMiddle * BR, Y + H - kMiddle * BR);
        curve(X + W - kControl * BR, Y + H, X + W - BR, Y + H);
    }
    edge(X + BL, Y + H, true);
    if (BL != 0) {
        curve(X + kControl * BL, Y + H, X + kMiddle * BL, Y + H - kMiddle * BL);
        curve(X, Y + H - kControl * BL, X, Y + H - BL);
    }
    edge(X, Y + TL, false);
    if (TL != 0) {
        curve(X, Y + kControl * TL, X + kMiddle * TL, Y + kMiddle * TL);
        curve(X + kControl * TL, Y, X + TL, Y);
    }
    edge(X + W - TR, Y, true);
    if (TR != 0) {
        curve(X + W - kControl * TR, Y, X + W - kMiddle * TR, Y + kMiddle * TR);
        curve(X + W, Y + kControl * TR, X + W, Y + TR);
    }
    // Returns to the starting point and so closes the outline, unless the last curve already ended
    // there.
    edge(X + W, Y + H - BR, false);
}

// Replaces this object's drawing with a copy of the source's. A null source, or one without a node
// or a drawing, just leaves this one empty.
void GraphicsObject::copyFrom(GraphicsObject* source) {
    coreplayer::SObject* object = node();
    if (!object) return;
    if (object->graphics()) {
        // The node's cache is freed before the drawing goes; a node that had no drawing skips
        // both.
        object->freeCache();
        if (coreplayer::SObjectAuxiliaryData* own = object->ensureOwnAuxiliaryData()) own->graphics.reset();
    }
    coreplayer::SObject* from = source ? source->node() : nullptr;
    if (from && from->graphics()) {
        // The copy is made for this node, so later drawing on either object does not go through a
        // list held by both.
        if (coreplayer::SObjectAuxiliaryData* own = object->ensureOwnAuxiliaryData())
            own->graphics = from->graphics()->copyFor(object);
    }
    // Marked even when nothing was copied, because removing the old drawing alone changes what is
    // shown.
    object->setDirty(coreplayer::SObject::kDirty);
}

namespace {

using coreplayer::CollectedGraphics;
using coreplayer::CollectedStyle;

// The fill object of a collected style; null for a bitmap style without a bitmap.
ScriptObject* fillObjectOf(Toplevel* toplevel, const CollectedStyle& style, const Zunder::MATRIX& matrix) {
    namespace Api = abcblock::Api;
    AvmCore* core = toplevel->core();
    auto construct = [&](uint32_t classIndex, std::initializer_list<Atom> arguments) {
        return constructBlockClass(toplevel, ClassBlock::Api, classIndex, arguments);
    };
    auto newArray = [&]() -> ScriptObject* { return ArrayClass::of(toplevel)->newArray(0); };
    switch (style.kind) {
        case CollectedStyle::kSolid: {
            // Undone premultiplication.
            auto channel = [&](uint8_t value) -> uint32_t {
                // Adding half of alpha rounds to nearest: a stored 64 at alpha 128 is (16320 + 64)
                // / 128 = 128. Alpha 0 gives 0 instead of dividing by zero, and the limit holds
                // channels that exceed their alpha at 255.
                return style.alpha
                           ? std::min<uint32_t>(255, (uint32_t(value) * 255 + style.alpha / 2) / style.alpha)
                           : 0;
            };
            const uint32_t colour =
                channel(style.red) << 16 | channel(style.green) << 8 | channel(style.blue);
            return construct(Api::vantor_display_GraphicsSolidFill::classIndex,
                             {uintToAtom(colour & 0xFFFFFF), core->doubleToAtom(style.alpha / 255.0)});
        }
        case CollectedStyle::kBitmap: {
            // A copy of the pixels; a library bitmap's are shared until the copy is written.
            std::shared_ptr<render::BitmapDataCore> copy;
            // The style's own bitmap wins over a library one. It is cloned so that a script
            // writing to the BitmapData it gets back leaves the drawing alone.
            if (style.bitmap) {
                copy = style.bitmap->clone();
            } else if (style.libraryBitmap) {
                coreplayer::PlayerBitmapHost& host =
                    static_cast<coreplayer::PlayerAvmCore*>(core)->bitmapHost();
                if (std::shared_ptr<render::Canvas> pixels = style.libraryBitmap->libraryPixels(host))
                    copy = std::make_shared<render::BitmapDataCore>(host, std::move(pixels));
            }
            // Without pixels there is no fill object, and `nativeGetGraphicsData` then leaves out
            // the path drawn under this style.
            if (!copy || !copy->hasCanvas()) return nullptr;
            ScriptObject* bitmapData = BitmapDataObject::createForCore(toplevel, std::move(copy));
            ScriptObject* fill = construct(Api::vantor_display_GraphicsBitmapFill::classIndex, {});
            Api::vantor_display_GraphicsBitmapFill::instance::set_bitmapData(fill, bitmapData);
            // Bitmap pixels through the style's matrix, back to pixels by the fixed 3276/65536.
            Zunder::MATRIX bitmapMatrix = style.fillMatrix, styleMatrix = matrix, combined, scale, result;
            Zunder::MATRIX::concat(bitmapMatrix, styleMatrix, combined);
            scale.setIdentity(nullptr);
            // 3276/65536 falls just short of 1/20, so a bitmap drawn at 20 twips a pixel reads
            // back with a scale of 65520/65536, about 0.99976, and not exactly 1.
            scale.setFixedScale(3276, 3276);
            Zunder::MATRIX::concat(combined, scale, result);
            ScriptObject* fillMatrix =
                construct(Api::vantor_geom_Matrix::classIndex,
                          {core->doubleToAtom(result.getA()), core->doubleToAtom(result.getB()),
                           core->doubleToAtom(result.getC()), core->doubleToAtom(result.getD()),
                           core->doubleToAtom(result.tx), core->doubleToAtom(result.ty)});
            Api::vantor_display_GraphicsBitmapFill::instance::set_matrix(fill, fillMatrix);
            return fill;
        }
        case CollectedStyle::kGradient: {
            ScriptObject* colours = newArray();
            ScriptObject* alphas = newArray();
            ScriptObject* ratios = newArray();
            for (uint32_t i = 0; i < style.stops.count && i < 16; ++i) {
                colours->setUintProperty(i, uintToAtom(style.stops.colour[i]));
                // The stop's top byte is its alpha: 0x80 gives 128/255, about 0.502.
                alphas->setUintProperty(i, core->doubleToAtom((style.stops.colour[i] >> 24) / 255.0));
                ratios->setUintProperty(i, uintToAtom(style.stops.ratio[i]));
            }
            Zunder::MATRIX square = style.fillMatrix, styleMatrix = matrix, result;
            Zunder::MATRIX::concat(square, styleMatrix, result);
            ScriptObject* gradientMatrix =
                construct(Api::vantor_geom_Matrix::classIndex,
                          {core->doubleToAtom(result.getA()), core->doubleToAtom(result.getB()),
                           core->doubleToAtom(result.getC()), core->doubleToAtom(result.getD()),
                           core->doubleToAtom(double(coreplayer::twipsToWholePixels(result.tx))),
                           core->doubleToAtom(double(coreplayer::twipsToWholePixels(result.ty)))});
            const uint8_t flags = style.gradientFlags;
            // Reflect wins if both bits are set, and neither means pad.
            const char* spread = flags & CollectedStyle::kReflect  ? "reflect"
                                 : flags & CollectedStyle::kRepeat ? "repeat"
                                                                   : "pad";
            return construct(
                Api::vantor_display_GraphicsGradientFill::classIndex,
                {core->newStringLatin1(style.gradientShape == CollectedStyle::kLinearShape ? "linear"
                                                                                           : "radial")
                     ->toAtom(),
                 colours->toAtom(), alphas->toAtom(), ratios->toAtom(), gradientMatrix->toAtom(),
                 core->newStringLatin1(spread)->toAtom(),
                 core->newStringLatin1(flags & CollectedStyle::kLinearRgb ? "linearRGB" : "rgb")->toAtom(),
                 core->doubleToAtom(style.focal / 255.0)});
        }
        default:
            return nullptr;
    }
}

}  // namespace

// Appends the node's drawing to `result` as graphics data objects. The collected points mix two
// things: a marker point followed by a header point opens a style, and the points after them
// belong to its path. Styles and commands lie in lists of their own, read by the cursors `style`
// and `command`, which have to keep step with the points.
void GraphicsObject::nativeGetGraphicsData(ScriptObject* result, bool recurse) {
    namespace Api = abcblock::Api;
    coreplayer::SObject* object = node();
    if (!object || !result) return;
    Zunder::GC* collector = object->player ? object->player->heap() : nullptr;
    Zunder::TelemetrySpan span(collector ? collector->telemetry : nullptr, ".as.readGraphicsData");
    CollectedGraphics collected;
    Zunder::MATRIX identity;
    identity.setIdentity(object->player);
    // `m_owner` cannot be null here, since `node` found a node through it.
    coreplayer::SecurityContext* caller = m_owner->callerSecurityContext();
    // Answers yes or no and raises no SecurityError, as `checkAccessTo` would. A child without a
    // script object is judged by a null context.
    auto mayDescend = [caller](coreplayer::SObject& child) {
        DisplayObject* script = child.scriptObject;
        return DisplayObject::contentAccessResult(caller, script ? script->securityContext() : nullptr) == 1;
    };
    coreplayer::collectGraphicsData(*object, identity, Zunder::ColorTransform(), recurse, mayDescend,
                                    collected);

    Toplevel* top = toplevel();
    AvmCore* avm = core();
    auto construct = [&](uint32_t classIndex, std::initializer_list<Atom> arguments) {
        return constructBlockClass(top, ClassBlock::Api, classIndex, arguments);
    };
    auto append = [&](ScriptObject* item) {
        // Writing at the current length makes the list one longer.
        result->setUintProperty(result->getLengthProperty(), item->toAtom());
    };
    // The state of the open style. `commands` and `data` may be used only while `fill` is set, and
    // `stroke` is set only together with `fill`.
    ScriptObject* fill = nullptr;
    ScriptObject* stroke = nullptr;
    ScriptObject* commands = nullptr;
    ScriptObject* data = nullptr;
    size_t style = 0, command = 0;
    const std::vector<Zunder::SPOINT>& points = collected.points;
    // The loop has no step of its own: each pass has to use up a command or points, or leave.
    for (size_t i = 0; i < points.size();) {
        if (points[i].x != CollectedGraphics::kStyleMarker) {
            while (i < points.size() && points[i].x != CollectedGraphics::kStyleMarker &&
                   command < collected.commands.size()) {
                const int32_t code = collected.commands[command++];
                // The number of points a command uses: one for a move or line, two for a curve
                // (control, then anchor), none for any other code.
                const size_t taken = code == CollectedGraphics::kMove || code == CollectedGraphics::kLine ? 1
                                     : code == CollectedGraphics::kCurve                                  ? 2
                                                                                                          : 0;
                // For a style without a fill object the commands and points are still read, just
                // not stored; skipping them would give the next style the wrong commands.
                if (fill) commands->setUintProperty(commands->getLengthProperty(), intToAtom(code));
                for (size_t k = 0; k < taken && i < points.size(); ++k, ++i) {
                    if (!fill) continue;
                    data->setUintProperty(data->getLengthProperty(),
                                          avm->doubleToAtom(coreplayer::twipsToPixels(points[i].x)));
                    data->setUintProperty(data->getLengthProperty(),
                                          avm->doubleToAtom(coreplayer::twipsToPixels(points[i].y)));
                }
                if (taken == 0) break;
            }
            // Points left without a command would never be passed, and the loop would not end.
            if (command >= collected.commands.size()) break;
            continue;
        }
        // Stops at a marker that has no header after it or no style left to go with it.
        if (i + 1 >= points.size() || style >= collected.styles.size()) break;
        const Zunder::SPOINT header = points[i + 1];
        // Closes the style before this one, an empty stroke for a line and an end-fill for a fill.
        // It has to come before `fill` and `stroke` are overwritten.
        if (stroke)
            append(construct(Api::vantor_display_GraphicsStroke::classIndex, {}));
        else if (fill)
            append(construct(Api::vantor_display_GraphicsEndFill::classIndex, {}));
        fill = fillObjectOf(top, collected.styles[style], collected.matrices[style]);
        ++style;
        stroke = nullptr;
        if (fill) {
            // The header's y is a line's thickness in twips, so 40 gives a stroke of 2 pixels that
            // carries the fill object inside it. 0 marks an area fill, which is appended itself.
            if (header.y != 0) {
                stroke = construct(Api::vantor_display_GraphicsStroke::classIndex, {});
                Api::vantor_display_GraphicsStroke::instance::set_thickness(
                    stroke, coreplayer::twipsToPixels(header.y));
                Api::vantor_display_GraphicsStroke::instance::set_fill(stroke, fill);
                append(stroke);
            } else {
                append(fill);
            }
            commands = static_cast<IntVectorClass*>(top->builtinClass(IntVectorKind::kClassId))->newVector();
            data =
                static_cast<DoubleVectorClass*>(top->builtinClass(DoubleVectorKind::kClassId))->newVector();
            // The path is appended while both vectors are still empty. The points that follow are
            // written into these same vectors, so the path has to refer to them and not to copies.
            append(construct(Api::vantor_display_GraphicsPath::classIndex,
                             {commands->toAtom(), data->toAtom(),
                              avm->newStringLatin1(header.x == 1 ? "evenOdd" : "nonZero")->toAtom()}));
        }
        // Past the marker and its header.
        i += 2;
    }
    // The last style has no marker after it to close it, so that happens here.
    if (stroke) append(construct(Api::vantor_display_GraphicsStroke::classIndex, {}));
    if (fill) append(construct(Api::vantor_display_GraphicsEndFill::classIndex, {}));
}

}  // namespace Quenvar
