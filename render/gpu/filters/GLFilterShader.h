#pragma once
// The pass framework of the GPU bitmap filters. A filter shader splits its filter into
// passes; each pass draws the unit quad, through a program generated for that pass,
// from a source texture into a scratch render target of the drawing context, and the
// last pass may draw into the drawing context's current target instead. The next pass
// reads the target the previous one drew: two scratch targets take turns, and a third
// keeps a preserved copy of the source for the passes that composite with it.
//
// Rectangles of passes are (x0, y0, x1, y1) in the pixels of the texture or target
// they name, in GL's orientation (row 0 at the bottom), so a pass samples exactly the
// texels it covers. A scratch target spans (0, 0) to the maximum corner of its pass's
// `destSize`.
//
// A chain never shows half its work: every pass but the last draws offscreen, and any
// failure (a program that does not link, a target larger than the driver's largest
// surface, a target that cannot be made, GL running out of memory) ends the chain
// before the last pass draws.

#include <cstdint>
#include <memory>

#include "base/geom/ColorTransform.h"
#include "render/gpu/programs/ShaderKey.h"
#include "stage3d/GLSLProgram.h"
#include "stage3d/GLSLProgramBuilder.h"

namespace render {

class BitmapFilter;
class GLDrawContext;
class GLLayerSurface;
class TextureSource;

struct FilterRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

struct FilterPixelRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t width() const { return x1 - x0; }
    int32_t height() const { return y1 - y0; }
};

// Pass flags.
enum FilterPassFlag : uint8_t {
    kPassClear = 0x01,
    kPassClearBandOnly = 0x02,
    kPassTwoTextures = 0x08,
    kPassIntoPreserved = 0x40,
    kPassNoSource = 0x80,
};

// Pass kinds, the low 16 bits of a pass's program key.
enum FilterPassKind : uint32_t {
    kColorMatrixPass = 0x101,
    kConvolutionPlainPass = 0x102,
    kConvolutionPass = 0x103,
    kBlurCopyPass = 0x104,
    kBlurFirstPass = 0x105,
    kBlurDownsamplePass = 0x106,
    kBlurTapsPass = 0x107,
    kBlurFinalPass = 0x108,
    kShadowPreservePass = 0x10b,
    kShadowAlphaPass = 0x10c,
    kShadowDownsamplePass = 0x10d,
    kShadowTapsPass = 0x10e,
    kShadowCompositePass = 0x10f,
    kDisplacementPass = 0x110,
};

struct FilterPass {
    uint8_t flags = 0;
    uint32_t sampling = 0;  // 1 linear, else nearest
    uint32_t programKey = 0;
    FilterRect preservedRect;
    FilterRect sourceRect;
    FilterRect destRect;
    FilterPixelRect destSize;
    FilterPixelRect innerRect;
    FilterPixelRect outerRect;
    float clearColor[4] = {0, 0, 0, 0};
    float offset[2] = {0, 0};

    // `destRect` at (x0, y0, x1, y1) in a target of the same extent.
    void setDest(float x0, float y0, float x1, float y1);
    // `destRect` inside a larger target; the band between the two is cleared with the
    // colour.
    void setDestWithBand(const FilterRect& dest, const FilterPixelRect& size, const float color[4]);
};

class GLFilterShader {
public:
    explicit GLFilterShader(GLDrawContext* drawContext) : drawContext(drawContext) {}
    virtual ~GLFilterShader() = default;
    GLFilterShader(const GLFilterShader&) = delete;
    GLFilterShader& operator=(const GLFilterShader&) = delete;

    // Runs the passes over `srcRect` of `source`. `outRect`'s first pair is where the
    // result goes in the current target; drawing to the destination draws the last pass
    // there, else the result stays in a scratch target (`resultTexture`) and `outRect`
    // becomes where it lies. False, with nothing drawn to the destination, on any
    // failure.
    virtual bool apply(TextureSource* source, const FilterRect& srcRect, FilterRect& outRect,
                       bool drawToDestination, const Zunder::ColorTransform* colorTransform);
    // The passes a source of `srcRect` takes (0: nothing to draw).
    virtual int32_t passCount(const FilterRect& srcRect, const FilterRect& dstRect) = 0;
    // Fills `pass` for pass `index`; `srcRect` is the pass's input rectangle.
    virtual void setupPass(int32_t index, const FilterRect& srcRect, const FilterRect& passRect,
                           FilterPass* pass) = 0;
    virtual void emitShader(int32_t index, const FilterPass& pass, stage3d::GLSLProgramBuilder& builder) {}
    virtual void setUniforms(float preservedTexelW, float preservedTexelH, float texelW, float texelH,
                             int32_t index, const FilterPass& pass, stage3d::GLSLProgram& program) {}
    virtual void finishPass(int32_t index) {}

    // The program of a pass, from the drawing context's cache or built and cached; null
    // when it does not link (nothing cached then).
    stage3d::GLSLProgram* getProgram(int32_t index, bool toDestination, const FilterPass& pass,
                                     const Zunder::ColorTransform* colorTransform);
    // The scratch target holding the result after `apply` without drawing to the
    // destination.
    GLLayerSurface* resultTexture() const { return m_result; }

    GLDrawContext* drawContext;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

    // Float uniforms through names of array elements ("name[i]"), one call each.
    static void setFloatArray(stage3d::GLSLProgram& program, const char* name, const float* values,
                              int32_t count);
    // vec2 uniforms of the current program, which the program object has no setter for.
    void setVec2Array(const char* name, const float* values, int32_t count);

protected:
    // True when the drawing context's world y axis points down (its targets hold rows
    // bottom-up).
    bool yAxisDown() const;
    // Binds the texture on the unit with the pass's sampling and clamped edges.
    void bindSource(TextureSource* texture, uint32_t unit, const FilterPass& pass);

private:
    // The preserved copy for a two-texture pass, else null.
    GLLayerSurface* preservedFor(const FilterPass& pass) const;
    bool drawPass(stage3d::GLSLProgram* program, GLLayerSurface* preserved, TextureSource* source,
                  int32_t index, bool toDestination, FilterPass& pass,
                  const Zunder::ColorTransform* colorTransform);
    void clearPass(const FilterPass& pass, bool toDestination);
    // Clears the up to four bands of `outer` outside `inner` under a scissor.
    void clearBand(const FilterPixelRect& inner, const FilterPixelRect& outer);

    GLLayerSurface* m_result = nullptr;
};

// The shader of a filter's type; null for a type with no GPU form (the shader filter).
std::unique_ptr<GLFilterShader> createFilterShader(GLDrawContext* drawContext, const BitmapFilter& filter);

}  // namespace render
