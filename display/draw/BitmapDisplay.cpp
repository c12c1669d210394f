/*
 * Shows the pixels of a bitmap core on the display list, either as a rectangle with a bitmap fill
 * or, where nothing stands in the way, as a straight pixel copy. The reference classes register
 * with the core as users, so a pixel change comes back as a dirty mark on the node that shows it.
 * drawBitmapDisplay and addBitmapRectangle turn bounds, matrix and pixels into one colour and four
 * edges at the heads of the caller's lists. drawBitmapDirect tries the copy and leaves the snapped
 * matrix behind when it declines. Both paths share one snapping rule, so a bitmap does not shift
 * when it changes from one to the other.
 */
#include "display/draw/BitmapDisplay.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/swf/EdgeCollector.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SShapeParser.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/surfaces/PixelBlocks.h"

namespace coreplayer {

namespace {

// One device pixel per bitmap pixel: a positive scale only, a and d within 10/65536 of
// s/20 (20 twips to s anti-aliasing units).
bool isOneToOne(const Zunder::MATRIX& matrix, int32_t aaScale) {
    // At an anti-aliasing scale of 4 the unit is 4/20 = 0.2 and the tolerance about 0.00015, so a
    // scale of 0.2001 still counts as one to one and 0.2002 does not.
    constexpr double kTolerance = 10.0 / 65536;
    const double unit = double(aaScale) / kTwipsPerPixel;
    return matrix.isPositiveScaleOnly() && std::fabs(matrix.getA() - unit) <= kTolerance &&
           std::fabs(matrix.getD() - unit) <= kTolerance;
}

// The node's matrix with its translation on whole device pixels where the reference
// snaps: always, or for auto at unit scale without rotation.
Zunder::MATRIX snappedMatrix(const BitmapDisplayRef& shown, const Zunder::MATRIX& matrix, int32_t aaScale) {
    const bool snap = shown.pixelSnapping == BitmapDisplayRef::kSnapAlways ||
                      (shown.pixelSnapping == BitmapDisplayRef::kSnapAuto && isOneToOne(matrix, aaScale));
    // kSnapNever ends here, and so does auto for a scaled, mirrored or turned bitmap; these keep
    // their sub-pixel position.
    if (!snap) return matrix;
    Zunder::MATRIX snapped = matrix;
    // Halves round up: (v + s/2) AND (-s).
    auto toPixel = [aaScale](int32_t v) { return int32_t((int64_t(v) + aaScale / 2) & -int64_t(aaScale)); };
    // With a scale of 4, 5 goes to 4, 6 goes to 8 and -6 goes to -4. The mask finds multiples only
    // for a power-of-two scale; at scale 1 it changes nothing.
    snapped.tx = toPixel(matrix.tx);
    snapped.ty = toPixel(matrix.ty);
    return snapped;
}

// An unturned bitmap with alpha drawn reduced and smoothed covers whole device pixels:
// its corners go outward to multiples of the anti-aliasing scale, so its smoothed,
// partly transparent border pixels are not faded a second time by edge coverage.
bool roundsOutward(const BitmapRectangle& rectangle, const render::RColor* colour,
                   const render::RasterContext* rasterContext) {
    // The kind is tested before bitmapData() is read below, because a clip colour carries no
    // bitmap. At a scale of 1 there are no sub-pixels for an edge to cover in part.
    if (!rasterContext || rasterContext->aaScale <= 1 || colour->kind != render::RColor::kBitmap)
        return false;
    if (rectangle.toDevice.getB() != 0 || rectangle.toDevice.getC() != 0) return false;
    // The inverse leads from the device back to the bitmap, so factors above 1 mean the bitmap is
    // drawn reduced. A mirrored axis gives a negative factor and fails the test.
    const Zunder::MATRIX& inverse = colour->bitmapData()->inverse;
    return rectangle.pixels->transparent && rectangle.smoothing && inverse.getA() > 1.0 &&
           inverse.getD() > 1.0;
}

// Puts a new colour at the head of the list, whose owner must delete it. When memory runs out it
// returns null and the list stays as it was.
render::RColor* newCacheColour(render::RColor** colours, render::RasterContext* rasterContext) {
    auto* colour = new (std::nothrow) render::RColor();
    if (!colour) return nullptr;
    colour->order = 1;
    colour->context = rasterContext;
    colour->nextInShape = *colours;
    *colours = colour;
    return colour;
}

}  // namespace

BitmapDisplayRef::BitmapDisplayRef(std::shared_ptr<render::BitmapDataCore> core, SObject* user)
    : m_core(std::move(core)) {
    // m_user is still null here, so setUser only registers and has no earlier user to let go.
    setUser(user);
}

BitmapDisplayRef::~BitmapDisplayRef() {
    // The node is kept in a local because setUser(nullptr) clears m_user. The cache goes while
    // m_presented still exists, since members are destroyed after this body. The character is
    // taken away only if it still shows this very reference, not one that has replaced it.
    SObject* node = m_user;
    setUser(nullptr);
    if (node) node->freeCache();
    if (node && node->character && node->character->bitmapDisplay == this) node->setCharacter(nullptr);
}

render::SBitmapCore* PresentedBitmap::present(const render::BitmapDataCore* core) {
    if (!core || !core->hasCanvas()) return nullptr;
    // One SBitmapCore serves all calls, so a pointer handed out earlier stays valid and shows the
    // canvas presented last. A core without a canvas returns before this, leaving the previous
    // canvas held.
    if (!m_bitmap) m_bitmap = std::make_unique<render::SBitmapCore>();
    m_canvas = core->canvasHolder();
    m_bitmap->attachCanvas(m_canvas.get(), core->getWidth(), core->getHeight());
    return m_bitmap.get();
}

// Lets the old user go completely before the new one is entered, so registration and node flag
// move together. Passing null only unregisters.
void BitmapDisplayRef::setUser(SObject* node) {
    if (m_user) {
        if (m_core) m_core->removeUser(this);
        m_user->flags &= ~uint32_t(SObject::kShowsBitmapData);
    }
    m_user = node;
    if (m_user) {
        if (m_core) m_core->addUser(this);
        m_user->flags |= SObject::kShowsBitmapData;
    }
}

void BitmapDisplayRef::forgetUser(SObject* node) {
    // A late call from a former node does not match and so cannot detach the present user.
    if (m_user == node) setUser(nullptr);
}

void BitmapDisplayRef::bitmapDataChanged(const Zunder::SRECT& pixels) {
    if (!m_user) return;
    // Changes add up until takeChangedPixels is called: x 0 to 10 followed by x 20 to 30 leaves
    // one rectangle from 0 to 30, gap included.
    Zunder::SRECT::setUnion(m_changedPixels, m_changedPixels, pixels);
    m_user->setDirty(SObject::kBitmapPixelsChanged);
}

Zunder::SRECT BitmapDisplayRef::takeChangedPixels() {
    const Zunder::SRECT changed = m_changedPixels;
    // Emptying the record hands each change out once; a second call with no change between returns
    // an empty rectangle.
    m_changedPixels.setEmpty();
    return changed;
}

BitmapFillRef::BitmapFillRef(std::shared_ptr<render::BitmapDataCore> core, SObject* user)
    : m_core(std::move(core)), m_user(user) {
    // The user is fixed for the life of the reference, so the destructor can repeat this same
    // condition and remove exactly what was added here.
    if (m_core && m_user) m_core->addUser(this);
}

BitmapFillRef::~BitmapFillRef() {
    if (m_core && m_user) m_core->removeUser(this);
}

void BitmapFillRef::bitmapDataChanged(const Zunder::SRECT& /*pixels*/) {
    if (!m_user) return;
    // The changed rectangle is not used: the node is marked dirty as a whole and its render cache
    // dropped, to be built again from the new pixels.
    m_user->setDirty(SObject::kDirty);
    m_user->freeCache();
}

void setBitmapCharacterBounds(SCharacter& character, const render::BitmapDataCore& core) {
    auto side = [](int32_t pixels) { return int32_t(int64_t(pixels) * int64_t(kTwipsPerPixel)); };
    // A core of 100 by 50 pixels gives bounds of 0 to 2000 and 0 to 1000 twips. The min and max
    // below keep each pair in order even for a negative side.
    const int32_t width = side(core.getWidth()), height = side(core.getHeight());
    character.bounds =
        Zunder::SRECT{std::min(0, width), std::max(0, width), std::min(0, height), std::max(0, height)};
    // A bitmap rectangle has no stroke reaching past its edges, so both bounds are equal.
    character.edgeBounds = character.bounds;
}

void addBitmapRectangle(CorePlayer* player, DisplayList* list, render::RasterContext* rasterContext,
                        const BitmapRectangle& rectangle, bool prepare, render::RColor** colours,
                        render::REdge** edges) {
    // The colour comes before the edges because the collector needs it as its fill and
    // roundsOutward reads its kind and inverse.
    render::RColor* colour = newCacheColour(colours, rasterContext);
    if (!colour) return;
    if (rectangle.clipOnly) {
        colour->setKind(render::RColor::kClip);
    } else {
        Zunder::MATRIX pixelsToTwips;
        pixelsToTwips.setFixedIdentity();
        // The factor is 16.16 fixed point: 20 << 16 is 1310720, which stands for 20.0.
        pixelsToTwips.setFixedScale(int32_t(kTwipsPerPixel) << 16, int32_t(kTwipsPerPixel) << 16);
        colour->setBitmap(rectangle.colorTransform, rectangle.pixels,
                          rectangle.pixelsToTwips ? *rectangle.pixelsToTwips : pixelsToTwips, true,
                          rectangle.smoothing);
        // The inverse is set only if the colour really ended up as a bitmap fill; for another kind
        // there is no bitmap data to write it to.
        if (colour->kind == render::RColor::kBitmap)
            setBitmapFillInverse(*colour->bitmapData(), nullptr, 0, rectangle.toDevice, rasterContext);
    }
    if (prepare && rasterContext) colour->buildCache(rasterContext);

    EdgeCollector collector(player, list, edges);
    collector.fill0 = colour;
    collector.edgeKind = render::REdge::kEvenOdd;
    collector.order = colour->order;
    const Zunder::SRECT& bounds = rectangle.bounds;
    const Zunder::SPOINT corners[] = {{bounds.xmin, bounds.ymin},
                                      {bounds.xmax, bounds.ymin},
                                      {bounds.xmax, bounds.ymax},
                                      {bounds.xmin, bounds.ymax}};
    Zunder::SPOINT device[4];
    // The corners run round the rectangle, so entries 0 and 2 are opposite and span the whole of
    // an unturned one.
    for (int i = 0; i < 4; ++i) rectangle.toDevice.transformPoint(corners[i], device[i]);
    if (roundsOutward(rectangle, colour, rasterContext)) {
        const int32_t s = rasterContext->aaScale;
        // With a scale of 4, a left edge at 5 moves to 4 and a right edge at 13 to (13 + 3) & -4 =
        // 16, while one already at 16 stays. Only the edges move; the fill's matrix is left alone,
        // so the pixels do not stretch.
        const int32_t left = std::min(device[0].x, device[2].x) & -s,
                      top = std::min(device[0].y, device[2].y) & -s;
        const int32_t right = int32_t((int64_t(std::max(device[0].x, device[2].x)) + s - 1) & -int64_t(s)),
                      bottom = int32_t((int64_t(std::max(device[0].y, device[2].y)) + s - 1) & -int64_t(s));
        device[0] = {left, top};
        device[1] = {right, top};
        device[2] = {right, bottom};
        device[3] = {left, bottom};
    }
    collector.addQuad(device);
}

bool drawBitmapDirect(SObject& node, render::RasterContext& rasterizer, Zunder::MATRIX& matrix,
                      const RenderClipState& state, uintptr_t clipColour, bool forFilters) {
    if (!node.character || !node.character->bitmapDisplay) return false;
    BitmapDisplayRef& shown = *node.character->bitmapDisplay;
    const render::BitmapDataCore* core = shown.core();
    // No canvas counts as drawn, so the caller does not go on to build a shape for nothing.
    if (!core || !core->hasCanvas()) return true;
    render::Canvas* source = core->canvas();
    const int32_t p = std::max(rasterizer.aaScale, 1);
    const bool oneToOne = isOneToOne(matrix, p);
    // Snapping changes only the translation, so the one-to-one answer taken before it still holds.
    // The caller's matrix is changed even when the function then returns false.
    matrix = snappedMatrix(shown, matrix, p);
    // At scale 4 a tx of 8 is pixel 2 and passes, while 6, possible when snapping is off, lies
    // between pixels and needs the shape path.
    if (!oneToOne || matrix.tx % p != 0 || matrix.ty % p != 0 || state.colorTransform.flags != 0 ||
        forFilters)
        return false;
    if (clipColour || state.layers.count || state.hasScale9 || node.aux().clipDepth ||
        (node.flags & SObject::kIsMask))
        return false;
    if (!rasterizer.canvas || !rasterizer.pixelBase) return false;
    const bool opaque = !core->isTransparent();
    // The copy is not used to blend a transparent bitmap onto a 15-bit target.
    if (!opaque && rasterizer.pixelFormat == render::kPixelFormat15) return false;
    // Copying also needs a row function for this pair of canvas kinds.
    if (!render::pixelRowFunction(rasterizer.canvas->kind.get(), source->kind.get())) return false;
    PlayerBitmapHost host(node.player);
    // The divisions are exact, as the remainders were tested above, so negative positions come out
    // right too: -8 / 4 is pixel -2.
    render::blitIntoPaint(rasterizer, render::BlitSource(*source), matrix.tx / p, matrix.ty / p, opaque,
                          host.pixelBandWorkers());
    return true;
}

Zunder::MATRIX snapBitmapMatrix(const BitmapDisplayRef& shown, const Zunder::MATRIX& matrix,
                                int32_t aaScale) {
    return snappedMatrix(shown, matrix, aaScale);
}

void drawBitmapDisplay(SObject& node, const RenderClipState& state, bool forHitTest) {
    if (!node.character || !node.character->bitmapDisplay) return;
    BitmapDisplayRef& shown = *node.character->bitmapDisplay;
    render::SBitmapCore* pixels = shown.fillBitmap();
    if (!pixels) return;
    render::RasterContext* rasterContext = node.getRasterContext();
    DisplayList* list = node.paintList();
    // A node without a raster context is built at scale 1.
    const int32_t aaScale = rasterContext && rasterContext->aaScale > 1 ? rasterContext->aaScale : 1;
    const bool clipOnly = node.aux().clipDepth != 0;
    // Masks and hit tests take the node's own place, not a snapped one.
    const BitmapRectangle rectangle{
        pixels,
        node.character->bounds,
        clipOnly || forHitTest ? state.matrix : snappedMatrix(shown, state.matrix, aaScale),
        &state.colorTransform,
        shown.smoothing,
        clipOnly};
    // The results go straight into the node's own colour and edge lists, which are its render
    // cache.
    addBitmapRectangle(node.player, list, rasterContext, rectangle, !forHitTest, &node.colorList,
                       &node.edgeCache);
}

}  // namespace coreplayer
