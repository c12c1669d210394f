/*
 * Computes drawable pixels on demand: 100.5 points at scale 1.5 give 150.
 */
#include "host/quartzcore/CAEAGLLayer.h"

namespace host {

EAGLDrawablePixelSize CAEAGLLayer::drawablePixelSize() const {
    CGSize size = bounds().size;
    return {int32_t(size.width * contentsScale()), int32_t(size.height * contentsScale())};
}

}  // namespace host
