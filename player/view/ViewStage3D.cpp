#include "api/display3D/Context3DObject.h"
#include "api/display3D/Stage3DObject.h"
#include "player/view/View.h"

namespace coreplayer {

Quenvar::Stage3DObject* View::getStage3D(uint32_t index) const {
    return index < kStage3DSlots ? stage3D.get() : nullptr;
}

// A context left behind in a replaced Stage3D would keep drawing into the view's
// plane; it goes, and its listeners hear of a replacement.
void View::setStage3D(uint32_t index, Quenvar::Stage3DObject* replacement) {
    if (index >= kStage3DSlots) return;
    Quenvar::Stage3DObject* held = stage3D.get();
    if (held && held != replacement)
        if (Quenvar::Context3DObject* context = held->context()) context->dispose(true);
    stage3D = replacement;
}

void View::pollStage3D() {
    if (!player) return;
    if (Quenvar::Stage3DObject* first = stage3D.get()) first->createPendingContext(this);
}

Zunder::SRECT View::stage3DLayerInDevicePixels() const {
    if (const Quenvar::Stage3DObject* first = stage3D.get()) return first->layerRectInDevicePixels(*this);
    Zunder::SRECT none;
    none.setEmpty();
    return none;
}

Zunder::SRECT View::stage3DLayerAsPlaced() const {
    Zunder::SRECT layer;
    layer.setEmpty();
    const Quenvar::Stage3DObject* first = stage3D.get();
    if (!first || stage3DLayerInDevicePixels().isEmpty()) return layer;
    return Zunder::SRECT{int32_t(first->layerLeft()), int32_t(first->layerRight()),
                         int32_t(first->layerTop()), int32_t(first->layerBottom())};
}

}  // namespace coreplayer
