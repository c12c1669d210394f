// The text device's drawing on the software path. An embedded-font field draws in twips:
// its glyph outlines, mapped through the field's text matrix, become edges of the owner's
// render cache, so the rasterizer paints them with the owner's other content until the
// cache is freed. The box behind the text and the rectangle that clips the text area are
// kept apart in the field's own lists (`RichEdit::decorations`, `RichEdit::clipShapes`),
// because the clip applies to the glyphs alone.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/geom/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/swf/EdgeCollector.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"
#include "text/classic/maravex/SMaravexRenderer.h"

namespace textclassic {

namespace {

using coreplayer::SObject;
using render::RColor;

// A remainder below half the step rounds down, one of half or more rounds up.
int64_t roundToMultiple(int64_t value, int64_t step) {
    const int64_t below = value >= 0 ? value / step * step : -((-value + step - 1) / step) * step;
    return value - below < (step + 1) / 2 ? below : below + step;
}

}  // namespace

Zunder::MATRIX EDevice::toRaster() const {
    if (mode_ == DeviceMode::EmbeddedOutlines) return field_.textMatrix;
    Zunder::MATRIX scale;
    const int32_t aa = field_.owner ? field_.owner->getAntialiasScale() : 1;
    scale.setFixedScale(aa << 16, aa << 16);
    return scale;
}

int32_t EDevice::pixelInUnits(bool vertical) const {
    if (mode_ != DeviceMode::EmbeddedOutlines || !field_.owner) return 1;
    const Zunder::MATRIX& m = field_.textMatrix;
    const double scale = vertical ? std::hypot(m.getC(), m.getD()) : std::hypot(m.getA(), m.getB());
    if (!(scale > 0)) return 1;
    return std::max(1, int32_t(std::lround(field_.owner->getAntialiasScale() / scale)));
}

// A solid colour at the head of the list, ordered above every colour the list holds.
RColor* EDevice::newSolidColor(uint32_t argb, RColor** listHead) {
    SObject* owner = field_.owner;
    if (!owner) return nullptr;
    uint32_t highest = 0;
    for (RColor* colour = *listHead; colour; colour = colour->nextInShape)
        highest = std::max(highest, colour->order & 0xFFFF);
    RColor* colour = new (std::nothrow) RColor();
    if (!colour) return nullptr;
    colour->order = (highest + 1) & 0xFFFF;
    colour->setKind(RColor::kSolid);
    colour->setSolid(&field_.colorTransform, int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF),
                     int(argb & 0xFF), int(argb >> 24));
    colour->nextInShape = *listHead;
    *listHead = colour;
    if (render::RasterContext* rasterizer = owner->getRasterContext()) colour->buildCache(rasterizer);
    return colour;
}

RColor* EDevice::getSolidColor(uint32_t argb, RColor** listHead) {
    RColor probe(1);
    probe.setKind(RColor::kSolid);
    probe.setSolid(&field_.colorTransform, int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF),
                   int(argb & 0xFF), int(argb >> 24));
    for (RColor* colour = *listHead; colour; colour = colour->nextInShape)
        if (colour->kind == RColor::kSolid && colour->color == probe.color) return colour;
    return newSolidColor(argb, listHead);
}

void EDevice::addRect(const Zunder::SRECT& rect, RColor* fill, render::REdge** listHead) {
    SObject* owner = field_.owner;
    if (!owner || !fill || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax) return;
    coreplayer::addRectEdges(owner->player, owner->paintList(), listHead, rect, toRaster(), fill);
}

void EDevice::fillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    if (mode_ == DeviceMode::DeviceText && fillDeviceRect(x1, y1, x2, y2, colour)) return;
    render::EEdgeList& list = field_.decorations;
    addRect({std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)},
            getSolidColor(colour, &list.colours), &list.edges);
}

// The border is four one-pixel lines along the box's sides, the right and bottom ones
// just outside it, laid so that they do not overlap: an even-odd fill would cut the
// corners out of overlapping sides.
void EDevice::drawBackgroundAndBorder(const Zunder::SRECT& box, uint32_t borderColour,
                                      uint32_t backgroundColour, bool border, bool background) {
    if (!border && !background) return;
    if (background) fillRect(box.xmin, box.ymin, box.xmax, box.ymax, backgroundColour);
    if (!border) return;
    render::EEdgeList& list = field_.decorations;
    RColor* colour = getSolidColor(borderColour, &list.colours);
    const int32_t px = pixelInUnits(false), py = pixelInUnits(true);
    const Zunder::SRECT sides[] = {
        {box.xmin, box.xmax + px, box.ymin, box.ymin + py},
        {box.xmin, box.xmax + px, box.ymax, box.ymax + py},
        {box.xmin, box.xmin + px, box.ymin + py, box.ymax},
        {box.xmax, box.xmax + px, box.ymin + py, box.ymax},
    };
    // A box thinner than the lines is all border.
    if (box.xmax - box.xmin <= px || box.ymax - box.ymin <= py) {
        addRect({box.xmin, box.xmax + px, box.ymin, box.ymax + py}, colour, &list.edges);
        return;
    }
    for (const Zunder::SRECT& side : sides) addRect(side, colour, &list.edges);
}

// Every line has a colour of its own: glyphs of the same colour fill even-odd, and an
// underline sharing their colour would cut through their descenders.
void EDevice::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, bool toFieldList) {
    if (mode_ == DeviceMode::DeviceText && drawDeviceLine(x1, y1, x2, y2, colour, toFieldList)) return;
    SObject* owner = field_.owner;
    if (!owner) return;
    Zunder::SRECT rect;
    if (y1 == y2)
        rect = {std::min(x1, x2), std::max(x1, x2), y1, y1 + pixelInUnits(true)};
    else if (x1 == x2)
        rect = {x1, x1 + pixelInUnits(false), std::min(y1, y2), std::max(y1, y2)};
    else
        return;
    RColor* fill = newSolidColor(colour, toFieldList ? &field_.decorations.colours : &owner->colorList);
    addRect(rect, fill, toFieldList ? &field_.decorations.edges : &owner->edgeCache);
}

void EDevice::setClipRect(const Zunder::SRECT& rect) {
    if (mode_ == DeviceMode::DeviceText) setDeviceClipRect(rect);
    SObject* owner = field_.owner;
    if (!owner || rect.isEmpty()) return;
    render::EEdgeList& list = field_.clipShapes;
    RColor* clip = owner->paintList()->newClipColor(&list.colours);
    if (!clip) return;
    addRect(rect, clip, &list.edges);
}

// The pen moves as on the outline path; the glyph renderer quantises it on the surface.
void EDevice::drawAdvancedGlyphs(const EmbeddedRun& run, int64_t x, int64_t y, uint32_t colour) {
    render::RGBI lanes = render::RGBI::fromWord(colour);
    if (field_.colorTransform.flags != 0) render::applyToRGBI(field_.colorTransform, &lanes, 1);
    const uint32_t transformed = lanes.toWord();
    if (run.snapToPixels) {
        x = roundToMultiple(x, coreplayer::kTwipsPerPixel);
        y = roundToMultiple(y, coreplayer::kTwipsPerPixel);
    }
    for (const EmbeddedRun::Glyph& glyph : run.glyphs) {
        maravex->drawGlyph(*run.font, glyph.code, transformed, run.height, float(x), float(y), false);
        x += glyph.advance;
    }
}

// Glyphs are placed as measuring places them (`layoutEmbeddedRun`): missing codes take
// no room, and with pixel snapping the pen starts on a whole pixel and every glyph's
// origin lands on a whole raster unit of the antialias scale.
void EDevice::drawText(int32_t x, int32_t y, const EChar* cells, uint16_t nextCell, int32_t count,
                       uint32_t colour) {
    SObject* owner = field_.owner;
    if (!owner || count <= 0) return;
    if (mode_ == DeviceMode::DeviceText) {
        drawDeviceText(cells, count, colour, x, y);
        return;
    }
    const EmbeddedRun run = layoutEmbeddedRun(cells, nextCell, count);
    if (!run.font || run.glyphs.empty()) return;
    if (maravex) {
        drawAdvancedGlyphs(run, x, y, colour);
        return;
    }
    RColor* fill = getSolidColor(colour, &owner->colorList);
    if (!fill) return;
    coreplayer::CorePlayer* player = owner->player;
    int64_t penX = x, penY = y;
    if (run.snapToPixels) {
        penX = roundToMultiple(penX, coreplayer::kTwipsPerPixel);
        penY = roundToMultiple(penY, coreplayer::kTwipsPerPixel);
    }
    Zunder::MATRIX runMatrix;
    if (player->isSwf8OrLater()) {
        const float scale =
            float(run.height) * (run.emSquare == kThirdFormEmSquare ? 1.0f / 20480 : 1.0f / 1024);
        runMatrix.setFloatScale(scale, scale);
    } else {
        const int32_t scale =
            int32_t(std::min<int64_t>(int64_t(run.height) * 65536 / run.emSquare, INT32_MAX));
        runMatrix.setFixedScale(scale, scale);
    }
    const int32_t aa = owner->getAntialiasScale();
    coreplayer::DisplayList* list = owner->paintList();
    const Zunder::ColorTransform identity;
    // A glyph's matrix is the run's moved to the pen, so every glyph's product with the
    // text matrix has the linear part of the first; only the translation is worked out
    // per glyph, by the product's own arithmetic on the operands in the form it left them.
    Zunder::MATRIX textMatrix = field_.textMatrix;
    Zunder::MATRIX toDevice;
    Zunder::MATRIX::concat(runMatrix, textMatrix, toDevice);
    for (const EmbeddedRun::Glyph& glyph : run.glyphs) {
        const Zunder::SPOINT moved = Zunder::MATRIX::concatTranslation(
            runMatrix, textMatrix, int32_t(std::clamp<int64_t>(penX, INT32_MIN, INT32_MAX)),
            int32_t(std::clamp<int64_t>(penY, INT32_MIN, INT32_MAX)));
        toDevice.tx = moved.x;
        toDevice.ty = moved.y;
        if (run.snapToPixels && aa > 1) {
            toDevice.tx = int32_t(roundToMultiple(toDevice.tx, aa));
            toDevice.ty = int32_t(roundToMultiple(toDevice.ty, aa));
        }
        if (!owner->addGlyphShape(list, *run.font, glyph.index, toDevice, fill, identity, false,
                                  &field_.cacheBox)) {
            player->signalResourceLimitHit();
            return;
        }
        penX += glyph.advance;
    }
}

}  // namespace textclassic
