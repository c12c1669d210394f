#include "api/text/engine/TextLineGpu.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "api/text/engine/TextLineDisplayObject.h"
#include "api/text/engine/TextLineObject.h"
#include "display/draw/EditTextDraw.h"
#include "display/draw/RenderClipState.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathSink.h"
#include "render/gpu/textures/GLBitmapTexture.h"
#include "render/soft/fills/GlyphBatch.h"
#include "render/soft/fills/RColor.h"

namespace coreplayer {

TextLineGpuOutlines::TextLineGpuOutlines(render::ShapePathSink& sink, render::ShapeMeshGroup& group,
                                         bool clipOnly, int32_t antialiasScale)
    : m_sink(sink), m_group(group), m_clipOnly(clipOnly), m_antialiasScale(std::max(antialiasScale, 1)) {
    m_toMesh.setFixedScale(kUnitsPerTwip << 16, kUnitsPerTwip << 16);
}

void TextLineGpuOutlines::beginRun(uint32_t argb) {
    m_colour = argb;
    m_open = false;
    m_sink.begin(1, 0);
    m_sink.setFill0(1, false);
}

void TextLineGpuOutlines::addCurve(const Zunder::CURVE& segment) {
    if (!m_open || segment.anchor1.x != m_pen.x || segment.anchor1.y != m_pen.y) {
        m_sink.moveTo(segment.anchor1.x, segment.anchor1.y);
        m_open = true;
    }
    if (segment.isLine)
        m_sink.lineTo(segment.anchor2.x, segment.anchor2.y);
    else
        m_sink.curveTo(segment.control.x, segment.control.y, segment.anchor2.x, segment.anchor2.y);
    m_pen = segment.anchor2;
}

// A run whose outlines cannot be tessellated is left out, as a glyph of static text is.
void TextLineGpuOutlines::endRun() {
    std::unique_ptr<render::ShapeMesh> mesh = m_sink.end();
    m_open = false;
    if (!mesh || !mesh->isUsable() || mesh->isEmpty()) return;
    auto fill = std::make_unique<render::SolidFillStyle>();
    fill->setColor(m_colour);
    mesh->setFillStyle(1, std::move(fill));
    m_group.append(std::move(mesh));
}

void TextLineDisplayObject::forgetGpuOutlines(void* node, render::MeshCacheEntry*) {
    static_cast<TextLineDisplayObject*>(node)->m_gpuOutlines = nullptr;
}

// The build is kept while the render cache is: a cache of the software road, one built
// for another kind of drawing (into a clip level or not) or another matrix or colour
// transform (a filter's layer moves the matrix without the display list knowing), or
// meshes the mesh cache let go are built again.
bool TextLineDisplayObject::drawWithGPU(render::GLDrawContext& gpu, const render::DrawState& state) {
    Quenvar::TextLineObject* shown = line();
    if (!shown || !shown->layoutLine() || player->isAborted()) return true;
    const bool clipOnly = gpu.writingClipMask || aux().clipDepth != 0 || (flags & kIsMask);
    const bool sameState =
        std::memcmp(&m_gpuMatrix, &state.matrix, sizeof(m_gpuMatrix)) == 0 &&
        std::memcmp(&m_gpuColorTransform, &state.colorTransform, sizeof(m_gpuColorTransform)) == 0;
    const bool rebuild = !m_gpuBuilt || !m_gpuOutlines || m_gpuOutlines->cache() != &gpu.meshCache ||
                         clipOnly != m_gpuClipOnly || !sameState;
    // The device pass first: its surface painted again with the rest of the build.
    bool drawn = true;
    if (takesDevicePass(*shown, false, clipOnly))
        drawn = drawDeviceSurfaceWithGPU(gpu, state, *shown, rebuild);
    if (rebuild) freeCache();
    if (!keepsRenderCache(0)) {
        delete m_gpuOutlines;
        m_gpuOutlines = nullptr;
        RenderClipState built;
        built.matrix = state.matrix;
        built.colorTransform = state.colorTransform;
        auto group = std::make_unique<render::ShapeMeshGroup>();
        TextLineGpuOutlines outlines(gpu.pathBuilder, *group, clipOnly, int32_t(gpu.coordinateScale));
        buildForGPU(built, outlines);
        group->setEvictionCallback(&TextLineDisplayObject::forgetGpuOutlines, this);
        m_gpuOutlines = group.get();
        gpu.meshCache.add(std::move(group));
        m_gpuBuilt = true;
        m_gpuClipOnly = clipOnly;
        m_gpuMatrix = state.matrix;
        m_gpuColorTransform = state.colorTransform;
    }
    if (m_gpuOutlines) {
        render::DrawState meshState = state;
        // In float form: a fixed 1/16 would lose the matrix's low bits.
        Zunder::MATRIX fromMesh;
        fromMesh.setFloatScale(1.0f / TextLineGpuOutlines::kUnitsPerTwip,
                               1.0f / TextLineGpuOutlines::kUnitsPerTwip);
        Zunder::MATRIX::concatFloat(fromMesh, state.matrix, meshState.matrix, false);
        drawn = static_cast<render::ShapeMeshGroup*>(m_gpuOutlines)->draw(&gpu, meshState, nullptr);
    }
    for (render::RColor* fill = colorList; fill; fill = fill->nextInShape)
        if (render::GlyphBatch* batch = fill->glyphBatch()) drawn = batch->drawOnGPU(gpu, state) && drawn;
    return drawn;
}

// The device surface over the line's device-pixel box, drawn as one textured rectangle
// of a texel to a pixel at the box's corner; painted again when the build is made again
// or the surface is new.
bool TextLineDisplayObject::drawDeviceSurfaceWithGPU(render::GLDrawContext& gpu,
                                                     const render::DrawState& state,
                                                     Quenvar::TextLineObject& shown, bool repaint) {
    DevicePassConditions conditions;
    conditions.gpu = true;
    m_lastDevicePassRoad = chooseDevicePassRoad(conditions);
    const int32_t scale = int32_t(std::max<uint32_t>(gpu.coordinateScale, 1));
    const int32_t largest = gpu.maxTextureSize ? int32_t(gpu.maxTextureSize) : 4096;
    const Zunder::SRECT rect =
        textLineSurfaceRect(boundsThrough(state.matrix), scale, Zunder::SRECT{0, largest, 0, largest});
    if (rect.isEmpty()) return true;
    const bool kept =
        m_deviceSurface && m_surfaceBitmap && std::memcmp(&rect, &m_surfaceRect, sizeof(rect)) == 0;
    if (repaint || !kept) {
        RenderClipState painted;
        painted.matrix = state.matrix;
        painted.colorTransform = state.colorTransform;
        if (!paintDeviceSurface(painted, shown, rect, scale)) return false;
    } else {
        touchSurfaceEntry();
    }
    return drawPixelsWithGPU(gpu, *m_surfaceBitmap, state, rect.xmin, rect.ymin, rect, scale);
}

}  // namespace coreplayer
