// The layout space of a field shown by a display node: `textMatrix` maps the field's
// twips to the raster units of the target the node draws into (antialias scale kept) for
// an embedded-font field, and to device pixels for device text; `bounds` is the record's
// rectangle inset by the two-pixel gutter, in device units.

#include <algorithm>

#include "base/geom/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"

namespace textclassic {

namespace {

// The gutter between a field's record bounds and its text area.
constexpr int32_t kGutter = 40;

void followByScale(Zunder::MATRIX& m, double factor) {
    Zunder::MATRIX scale;
    if (m.isFloat())
        scale.setFloatScale(float(factor), float(factor));
    else
        scale.setFixedScale(int32_t(factor * 65536), int32_t(factor * 65536));
    Zunder::MATRIX product;
    Zunder::MATRIX::concat(m, scale, product);
    m = product;
}

bool sameLinearPart(const Zunder::MATRIX& a, const Zunder::MATRIX& b, bool inFloat) {
    Zunder::MATRIX x = a, y = b;
    if (inFloat) {
        if (!x.isFloat()) x.convertToFloat();
        if (!y.isFloat()) y.convertToFloat();
        return x._fp.a == y._fp.a && x._fp.b == y._fp.b && x._fp.c == y._fp.c && x._fp.d == y._fp.d;
    }
    if (x.isFloat()) x.convertToFixed();
    if (y.isFloat()) y.convertToFixed();
    return x._fixed.a == y._fixed.a && x._fixed.b == y._fixed.b && x._fixed.c == y._fixed.c &&
           x._fixed.d == y._fixed.d;
}

}  // namespace

// The owner's matrix, then its ancestors' up to the display list's root and the stage
// matrix. A node that reaches no root, or is transformed in 3D, ends the walk at the
// uniform scale of its raster units.
bool RichEdit::updateTextMatrix() {
    if (!owner) return false;
    coreplayer::CorePlayer* player = owner->player;
    const bool embedded = has(kEmbeddedFonts);
    coreplayer::RenderContext chain;
    Zunder::MATRIX candidate = owner->matrix;
    coreplayer::DisplayList* list = owner->getDisplayList();
    const int32_t aa = list ? list->getAntialiasScale() : player->displayList.getAntialiasScale();
    if (!owner->transform3D && owner->getConcatenatedContext(chain, false)) {
        Zunder::MATRIX product;
        Zunder::MATRIX::concat(candidate, chain.matrix, product);
        candidate = product;
        if (!embedded) followByScale(candidate, 1.0 / aa);
    } else {
        followByScale(candidate,
                      embedded ? aa / double(coreplayer::kTwipsPerPixel) : coreplayer::kPixelsPerTwip);
    }
    const bool inFloat = swfVersion >= 8 && player->isSwf8OrLater();
    const bool linearChanged = !sameLinearPart(candidate, textMatrix, inFloat);
    const bool moved = candidate.tx != textMatrix.tx || candidate.ty != textMatrix.ty;
    if (!linearChanged && !moved) return false;
    if (linearChanged) invalidateMetrics();
    textMatrix = candidate;
    Zunder::SRECT area = recordBounds;
    if (int64_t(area.xmax) - area.xmin <= 2 * kGutter || int64_t(area.ymax) - area.ymin <= 2 * kGutter) {
        area.setEmpty();
    } else {
        area = {area.xmin + kGutter, area.xmax - kGutter, area.ymin + kGutter, area.ymax - kGutter};
        if (!embedded) {
            Zunder::SRECT mapped;
            textMatrix.transformRect(area, mapped);
            area = mapped;
        }
    }
    setBounds(area);
    return true;
}

bool RichEdit::setBounds(const Zunder::SRECT& area) {
    const bool wordWrap = has(kWordWrap);
    const bool sameSize = int64_t(area.xmax) - area.xmin == int64_t(bounds.xmax) - bounds.xmin &&
                          int64_t(area.ymax) - area.ymin == int64_t(bounds.ymax) - bounds.ymin;
    const bool samePlace = area.xmin == bounds.xmin && area.ymin == bounds.ymin;
    if (sameSize && samePlace && wordWrap == (laidOutWordWrap != 0)) return false;
    const bool moveOnly = sameSize && wordWrap == (laidOutWordWrap != 0);
    bounds = area;
    laidOutWordWrap = wordWrap ? 1 : 0;
    const bool relayout = !(moveOnly && swfVersion >= 8);
    if (relayout) {
        invalidateMetrics();
        relayoutFrom(0, 0);
    }
    scrollV = std::clamp(scrollV, 0, std::max(getMaxScrollV(), 0));
    scrollH = std::clamp(scrollH, 0, std::max(getMaxScrollH(), 0));
    // The images follow the new box and scroll position, their masks the new box.
    if (!images.empty()) {
        if (!relayout) placeTrailingImages();
        repositionImages();
    }
    return relayout;
}

}  // namespace textclassic
