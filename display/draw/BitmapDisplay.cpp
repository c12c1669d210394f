#include "display/draw/BitmapDisplay.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "display/draw/RenderClipState.h"
#include "display/node/SObject.h"
#include "player/SCharacter.h"
#include "render/soft/bitmapdata/BitmapDataDraw.h"
#include "render/soft/raster/RasterContext.h"

namespace coreplayer {

namespace {

constexpr double kTwipsPerPixel = 20;

// The map from the bitmap's pixels to the target's: twips to AA units through the
// object's matrix, then AA units to pixels.
Zunder::FloatMatrix pixelMap(const Zunder::MATRIX& matrix, int32_t aaScale) {
    const double toPixels = 1.0 / aaScale;
    Zunder::FloatMatrix map;
    map.a = float(matrix.getA() * kTwipsPerPixel * toPixels);
    map.b = float(matrix.getB() * kTwipsPerPixel * toPixels);
    map.c = float(matrix.getC() * kTwipsPerPixel * toPixels);
    map.d = float(matrix.getD() * kTwipsPerPixel * toPixels);
    map.tx = float(matrix.tx * toPixels);
    map.ty = float(matrix.ty * toPixels);
    return map;
}

bool isUnitLinear(const Zunder::FloatMatrix& map) {
    constexpr float kTolerance = 1.0f / 1024;
    return std::fabs(map.a - 1) < kTolerance && std::fabs(map.d - 1) < kTolerance &&
           std::fabs(map.b) < kTolerance && std::fabs(map.c) < kTolerance;
}

}  // namespace

BitmapDisplayRef::BitmapDisplayRef(std::shared_ptr<render::BitmapDataCore> core, SObject* user)
    : m_core(std::move(core)) {
    setUser(user);
}

BitmapDisplayRef::~BitmapDisplayRef() {
    SObject* node = m_user;
    setUser(nullptr);
    if (node && node->character && node->character->bitmapDisplay == this) node->setCharacter(nullptr);
}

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
    if (m_user == node) setUser(nullptr);
}

void BitmapDisplayRef::bitmapDataChanged(const Zunder::SRECT& /*pixels*/) {
    if (m_user) m_user->setDirty(SObject::kDirty);
}

void setBitmapCharacterBounds(SCharacter& character, const render::BitmapDataCore& core) {
    auto side = [](int32_t pixels) { return int32_t(int64_t(pixels) * int64_t(kTwipsPerPixel)); };
    const int32_t width = side(core.getWidth()), height = side(core.getHeight());
    character.bounds =
        Zunder::SRECT{std::min(0, width), std::max(0, width), std::min(0, height), std::max(0, height)};
    character.edgeBounds = character.bounds;
}

// What the rasterizer holds lies below the bitmap, so it is painted first; shapes added
// afterwards compose over the target's pixels.
void drawBitmapDisplay(SObject& node, render::RasterContext& rasterizer, const RenderClipState& state) {
    if (!node.character || !node.character->bitmapDisplay) return;
    const BitmapDisplayRef& shown = *node.character->bitmapDisplay;
    render::BitmapDataCore* core = shown.core();
    if (!core || !core->hasCanvas() || !rasterizer.canvas) return;
    Zunder::FloatMatrix map = pixelMap(state.matrix, rasterizer.aaScale);
    const bool snap = shown.pixelSnapping == BitmapDisplayRef::kSnapAlways ||
                      (shown.pixelSnapping == BitmapDisplayRef::kSnapAuto && isUnitLinear(map));
    if (snap) {
        map.tx = std::round(map.tx);
        map.ty = std::round(map.ty);
    }
    rasterizer.flush();
    render::drawBitmapPixels(*rasterizer.canvas, rasterizer.targetRect, *core->canvas(), map,
                             shown.smoothing);
}

}  // namespace coreplayer
