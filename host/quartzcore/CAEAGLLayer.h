#pragma once
// The layer a GL context renders into: its drawable storage is its bounds size times its
// contents scale, each truncated to whole pixels, with the drawable properties set last
// (no retained backing and RGBA8 until set).

#include "host/eagl/EAGLDrawable.h"
#include "host/quartzcore/CALayer.h"

namespace host {

class CAEAGLLayer : public CALayer, public EAGLDrawable {
public:
    EAGLDrawableProperties drawableProperties() const override { return m_drawableProperties; }
    void setDrawableProperties(const EAGLDrawableProperties& properties) {
        m_drawableProperties = properties;
    }
    EAGLDrawablePixelSize drawablePixelSize() const override;

private:
    EAGLDrawableProperties m_drawableProperties;
};

}  // namespace host
