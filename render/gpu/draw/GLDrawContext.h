#pragma once
// The drawing context of the GPU render mode: what the display list, meshes and
// filters draw through. This part of it owns the texture format table adapted to the
// driver, the plain textures and ramp cache of gradient fills, the program cache, and
// the per-draw set-up of a fill: blend mode, program, uniforms, texture and the
// fixed-function blend state.
//
// GL state it caches: the program in use (`currentProgram`), whether GL_BLEND is on
// (`blendEnabled`) and the id of the blend factors last sent (`blendStateId`, -1 while
// unknown). Each is sent to GL only when it differs. Building a program leaves it
// current in GL, so `currentProgram` is reset after every build.
//
// While `suspended` is set every set-up and draw answers success and nothing reaches GL.
//
// Draw calls feed the attribute locations of the programs (0 position, 1 normal, 2
// texture coordinate or (u, v, t), 3 colour) and cache, per location, the pointer (or
// buffer offset), size, stride, type and normalization last sent and whether the array
// is enabled: glVertexAttribPointer and glEnableVertexAttribArray go out only when the
// entry differs. After each draw the locations other than 0 it enabled are disabled
// again; location 0 stays enabled. A draw from buffer objects forgets the whole cache,
// since the cached client pointers no longer describe the bound buffers.
//
// Vertex buffers (`GLVertexBuffer`) made here are registered in `vertexBuffers`; the
// names of released buffers wait in `freeBufferNames` for the next buffer and are
// deleted only by `releaseGLResources`.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/RenderTargetState.h"
#include "render/gpu/draw/DeviceGlyphCache.h"
#include "render/gpu/draw/DeviceTextCache.h"
#include "render/gpu/draw/GradientRampCache.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/filters/DisplacementMapTextures.h"
#include "render/gpu/programs/ProgramCache.h"
#include "render/gpu/programs/ShaderKey.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/LineStyle.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "render/gpu/textures/TextureFormats.h"

namespace coreplayer {
struct Scale9Mapping;
}

namespace render {

class BitmapFilter;
class GLBitmapTexture;
class GLFilterShader;
class GLContext;
class GLES2DisplayContext;
class GLLayerSurface;
class GLTexture;
class GLVertexBuffer;
class TextureSource;

// One level per nesting of blend modes, outermost first.
struct BlendModeStack {
    static constexpr uint32_t kMaxLevels = 24;
    uint8_t count = 0;
    uint16_t targetIds[kMaxLevels] = {};
    uint8_t modes[kMaxLevels] = {};
};

struct DrawState {
    Zunder::MATRIX matrix;
    Zunder::ColorTransform colorTransform;
    BlendModeStack blendStack;
};

// Blend modes of the GPU renderer.
enum GPUBlendMode : int32_t {
    kGPUBlendNone = 0,
    kGPUBlendNormal = 1,
    kGPUBlendLayer = 2,
    kGPUBlendMultiply = 3,
    kGPUBlendScreen = 4,
    kGPUBlendLighten = 5,
    kGPUBlendDarken = 6,
    kGPUBlendDifference = 7,
    kGPUBlendAdd = 8,
    kGPUBlendSubtract = 9,
    kGPUBlendInvert = 10,
    kGPUBlendAlpha = 11,
    kGPUBlendErase = 12,
    kGPUBlendOverlay = 13,
    kGPUBlendHardLight = 14,
};

// What the drawing context last told GL about one vertex attribute location; `size` 0
// while unknown.
struct VertexAttributeState {
    const void* pointer = nullptr;
    uint32_t size = 0;
    uint32_t stride = 0;
    uint32_t type = 0;
    uint8_t normalized = 0;
    uint8_t enabled = 0;
};

// Per channel ((multiplier × value) >> 8) + offset, clamped to 0..255.
uint32_t applyColorTransform(const Zunder::ColorTransform& transform, uint32_t argb);

class GLDrawContext {
public:
    // `displayContext` may be null (a context over a bare GL context): then GL errors
    // are drained here and nothing is made current.
    GLDrawContext(GLContext* glContext, GLES2DisplayContext* displayContext);
    virtual ~GLDrawContext();
    GLDrawContext(const GLDrawContext&) = delete;
    GLDrawContext& operator=(const GLDrawContext&) = delete;

    virtual void ensureCurrent();
    // Copies the texture format table and adapts it to the driver.
    virtual bool initialize();
    const GLFunctions& gl() const;
    GLContext* getGLContext() const { return glContext; }
    // Reads GL errors until none is left (through the display context, which reports
    // running out of memory); the last one read, 0 for none.
    GLenum drainGLErrors();

    // Textures.
    std::unique_ptr<GLTexture> createTexture(TextureSource* owner);
    void registerTexture(TextureSource* source);
    void unregisterTexture(TextureSource* source);
    bool isTextureRegistered(TextureSource* source) const;
    bool formatSwappable(uint32_t index) const {
        return index < kTextureFormatCount && formatTable[index].swappable != 0;
    }
    void clampTextureSize(uint32_t* width, uint32_t* height) const;
    GradientRampEntry* gradientRamp(const GradientStops& stops, const Zunder::ColorTransform* transform);
    // Destroys the device text caches, empties the mesh cache, releases every registered
    // texture and vertex buffer, deletes the ramp cache, the displacement maps' textures,
    // the programs, the free buffer names and the pooled layers.
    void releaseGLResources();

    // Frames. A frame begins on a surface with its dirty rectangles (pixels, y down;
    // empty ones skipped) and holds the display context's GPU lock until `endRender`.
    // Unless `keepBuffers`, depth and stencil start cleared; `beginRenderCleared` also
    // clears colour: one rectangle through a colour clear, two or three by drawing them
    // into a stencil level that clips the rest of the frame to them.
    bool beginRender(DrawSurface* surface, const Zunder::SRECT* rect, bool keepBuffers);
    bool beginRenderCleared(DrawSurface* surface, const Zunder::SRECT* rects, int32_t count,
                            uint32_t clearColor);
    void endRender(DrawSurface* surface);
    // Forgets the attribute cache and the program, and puts blending and the buffer
    // bindings back to what every draw assumes.
    void resetState();
    bool isInFrame() const { return inFrame != 0; }

    // Render targets. `pushTarget` binds the target (false, and nothing pushed, when it
    // cannot be bound); `popTarget` runs its pending colour clear, drops its other
    // requests and binds the target below again.
    bool pushTarget(RenderTargetState* target);
    void popTarget();
    // Finishes a target already popped (its resolve), then binds the top target again,
    // since a resolve leaves its own framebuffers bound; false when the resolve or the
    // bind fails.
    bool finishPopped(RenderTargetState* popped);
    RenderTargetState* topTarget() const { return targetStack.empty() ? nullptr : targetStack.back(); }
    // (xmin, xmax, height - ymax, height - ymin) of the top target while `flipY` is set.
    Zunder::SRECT toTargetCoordinates(const Zunder::SRECT& rect) const;
    // Sets the antialiasing level and the mipmap bias that go with `scale` world units
    // per pixel.
    bool setCoordinateScale(uint32_t scale);

    // Deferred clears: a request only records; the clear runs at the next draw, pop,
    // clip change or colour request. Null clears the current clip rectangle.
    void requestColorClear(const Zunder::SRECT* rect, uint32_t argb);
    void requestDepthClear(bool stepped);
    void requestStencilClear(uint32_t mask);
    void flushClears();

    // Scissor rectangles, in pixels (y down), each limited by the one below.
    void pushClipRect(const Zunder::SRECT& rect);
    void popClipRect();

    // Offscreen layers: drawing between the two goes into a layer of the top target's
    // size, limited to `rect` when given, which `popLayer` blends over the target below.
    bool pushLayer(const Zunder::SRECT* rect);
    void popLayer(int32_t blendHint);
    // The pooled layer of that kind (0 drawing, 1 into a texture) that needs the least
    // growth to hold w x h, else a new one.
    std::unique_ptr<GLLayerSurface> acquireLayer(int32_t kind, int32_t w, int32_t h);

    // Clip masks: shapes drawn between `beginClipMask` and `endClipMask` become a stencil
    // level that clips what follows until `popClip`. A rectangle clip is a scissor
    // while it stays axis-aligned, else a level of its own.
    void beginClipMask(const Zunder::SRECT& bounds);
    void endClipMask();
    void pushRectClip(const Zunder::SRECT& rect, const Zunder::MATRIX* matrix);
    void popClip();
    // Stencil-and-cover fills: geometry drawn after `beginStencilFill` zeroes the winding
    // bits, after `accumulateStencilFill` counts winding (even-odd: toggles), after
    // `coverStencilFill` reaches colour where the winding is not zero.
    void beginStencilFill(bool evenOdd);
    void accumulateStencilFill();
    void coverStencilFill();
    void endStencilFill();
    // One translucent object: each pixel of it is blended once, through a depth value
    // of its own.
    void beginSingleCoverage();
    void endSingleCoverage();
    // Asked before the strokes of one shape draw: true when each of its line paths is to
    // be drawn as one single-coverage object (bracketed by the two calls above), so a
    // translucent stroke blends once where its strips, caps and joins overlap. Only a
    // translucent pass (`stylesTranslucent`, or a colour transform that lowers alpha)
    // is accepted, and none while mask geometry is drawn.
    bool beginStrokePass(const DrawState& state, bool stylesTranslucent);
    // Sends the colour mask, depth and stencil state the modes above ask for.
    void applyDepthStencilState(RenderTargetState* target);
    // The scissor through the display context (or GL itself without one); null: off.
    void setScissorRect(const Zunder::SRECT* rect);

    // Fill set-up.
    bool setupFill(const DrawState* state, const coreplayer::Scale9Mapping* scale9, int32_t strokeKind,
                   FillStyle* fill, const StrokeParameters* stroke, int32_t blendHint,
                   const Zunder::MATRIX* scale9Mapping);
    bool setupTextureBlit(TextureSource* texture, const Zunder::SRECT* source,
                          const Zunder::SRECT* destination, const DrawState* state, int32_t blendHint);
    // Many copies of one texture rectangle, each quad placed by its vertices' offsets.
    bool setupTextureBlitOffsets(TextureSource* texture, const Zunder::SRECT* rect, const DrawState* state,
                                 int32_t blendHint);
    // Vertex-coloured glyph quads sampling the alpha of `texture`, in the glyph blend mode.
    bool setupGlyphProgram(const DrawState* state, TextureSource* texture);
    // The glyph program for quads placed in pixels (the model transform scales them by
    // the coordinate scale) in the blend of `state`'s blend stack, normal without one:
    // coverage makes every glyph translucent.
    bool setupGlyphQuads(const DrawState& state, TextureSource* texture);
    bool requiresBlendLayer(const BlendModeStack* stack, int32_t hint, bool force) const;
    int32_t resolveGlyphBlendMode(const BlendModeStack* stack, int32_t hint) {
        glyphBlendMode = resolveBlendMode(stack, hint);
        return glyphBlendMode;
    }
    virtual void setColorTransformUniforms(const Zunder::ColorTransform* transform);
    // The grid, its nine cell matrices, the two outer matrices and, when given, the
    // matrix mapping the mesh's corners onto the grid's.
    virtual void setScale9Uniforms(const coreplayer::Scale9Mapping* scale9, const Zunder::MATRIX* mapping);
    void applyBlendState(int32_t mode);

    static int32_t resolveBlendMode(const BlendModeStack* stack, int32_t hint);

    // Draw calls, from the program and uniforms a set-up left. Indices are unsigned
    // 16-bit; float attributes tightly packed. Each answers true when drawn (or
    // suspended).
    bool drawUnitQuad();
    bool drawIndexed(const float* positions, const float* normals, const uint16_t* indices, uint32_t count);
    // Vertices from the position buffer (floats, its component count per vertex),
    // triangles from the index buffer; false when either has no name or holds nothing.
    bool drawMesh(GLVertexBuffer* positions, GLVertexBuffer* indices);
    bool drawColoredGlyphs(const float* positions, const float* textureCoordinates, const uint8_t* colors,
                           const uint16_t* indices, uint32_t count);
    bool drawRect(float x0, float y0, float x1, float y1);
    // A hairline loop of the four corners, or a band of 18 vertices whose width the
    // stroke program extrudes along their normals.
    bool drawRectOutline(float x0, float y0, float x1, float y1, bool hairline);
    bool drawLine(const float p0[2], const float p1[2], bool hairline);
    bool drawLineIndices(const float* positions, const uint16_t* indices, uint32_t count);
    // Interleaved vertices of 20 bytes: x, y, then u, v, t. Culling < 0 culls front
    // faces, > 0 back faces, 0 none.
    bool drawUVTriangles(const float* vertices, uint32_t vertexCount, const uint16_t* indices,
                         uint32_t indexCount, int32_t culling);
    // Four floats a vertex: the offset in x, y and the local position in z, w.
    bool drawTriangles4(const float* vertices, uint32_t vertexCount);
    // The rectangle (scaled by `coordinateScale`) in an opaque solid colour, untransformed.
    bool fillRect(const Zunder::SRECT& rect, uint32_t argb);
    // A convex polygon of 3 to 16 points filled with the texture through a 4 x 4 texture
    // matrix; any other count draws nothing and answers false.
    bool drawTexturedPolygon(TextureSource* texture, const DrawState* state, uint32_t count,
                             const float* points, const float textureMatrix[16]);

    // Bitmap filters on the GPU. `drawFilteredSurface` runs `sourceRect` of `source`
    // (rectangles and `position` in target coordinates, where the source's origin lands)
    // through the filter list from `filters` on, scaled by the display transform's
    // scale, and draws the result into the top target under the colour transform. False,
    // with nothing drawn, when a filter has no GPU form or any pass fails.
    bool drawFilteredSurface(TextureSource* source, const Zunder::SRECT& sourceRect,
                             const BitmapFilter* filters, float positionX, float positionY, float scaleX,
                             float scaleY, const Zunder::ColorTransform* colorTransform);
    // The GPU form of a filter's type, none for the shader filter.
    std::unique_ptr<GLFilterShader> createFilter(const BitmapFilter& filter);
    // The scratch targets of filter passes: the preserved copy (0) and the two that
    // passes take turns on (1 and 2, `nextFilterTarget` the one the next pass draws).
    static constexpr int32_t kPreservedFilterTarget = 0;
    static constexpr int32_t kFilterTargetCount = 3;
    GLLayerSurface* filterTarget(int32_t index);
    void swapFilterTargets() { nextFilterTarget = nextFilterTarget == 1 ? 2 : 1; }
    int32_t nextFilterTarget = 1;
    std::unique_ptr<GLLayerSurface> filterTargets[kFilterTargetCount];
    // The displacement filters' map textures, uploaded once per change of a map.
    DisplacementMapTextures displacementMaps;

    // Vertex buffers: a recycled name when one is free, else a new one.
    std::unique_ptr<GLVertexBuffer> createVertexBuffer();
    void recycleVertexBuffer(GLVertexBuffer* buffer);
    void forgetVertexAttributes();
    static constexpr uint32_t kVertexAttributeSlots = 6;

    GLContext* glContext;
    GLES2DisplayContext* displayContext;
    std::vector<RenderTargetState*> targetStack;
    // Three layers made with the context (over a display context only) that live as
    // long as it; releasing the GL resources releases their render targets.
    static constexpr int32_t kStageSurfaceCount = 3;
    std::unique_ptr<GLLayerSurface> stageSurfaces[kStageSurfaceCount];
    std::vector<std::unique_ptr<GLLayerSurface>> layerPool;
    std::vector<std::unique_ptr<GLLayerSurface>> screenLayerPool;
    // The layers pushed by `pushLayer`, innermost last.
    std::vector<std::unique_ptr<GLLayerSurface>> activeLayers;
    int32_t dirtyRectCount = 0;
    Zunder::SRECT dirtyRects[3];
    uint8_t inFrame = 0;
    uint8_t flipY = 1;
    uint8_t destroying = 0;
    uint8_t suspended = 0;
    uint8_t blendEnabled = 0;
    uint8_t singleCoverage = 0;
    uint8_t writingClipMask = 0;
    uint8_t maskWritesColor = 0;
    uint32_t maskMode = 0;
    uint8_t evenOddMask = 0;
    uint8_t unpackSubimage = 0;
    uint8_t framebufferFetch = 0;
    uint8_t coverageSample = 0;
    uint8_t dirtyRectMask = 0;
    uint32_t clipDepth = 0;
    uint32_t clipBit = 0;
    uint32_t usedClipBits = 0;
    uint32_t stencilBits = 8;
    uint32_t stencilMask = 255;
    int32_t blendStateId = -1;
    int32_t glyphBlendMode = 1;
    uint32_t coordinateScale = 1;
    uint32_t aaLevel = 0;
    uint32_t mipBias = 0;
    stage3d::GLSLProgram* currentProgram = nullptr;
    ProgramCache programCache;
    uint32_t maxTextureSize = 0;
    std::vector<TextureSource*> textures;
    // The textures of the bitmaps drawn through this context (owned; each also hangs on
    // its bitmap, which frees it when it goes first).
    std::vector<GLBitmapTexture*> bitmapTextures;
    GradientRampCache gradientCache;
    SolidFillStyle maskFill;
    Zunder::ColorTransform identityColorTransform;
    TextureFormatEntry formatTable[kTextureFormatCount + 1] = {};
    VertexAttributeState vertexAttributes[kVertexAttributeSlots];
    std::vector<GLuint> freeBufferNames;
    std::vector<GLVertexBuffer*> vertexBuffers;
    // Shapes are read and morphs replayed through this builder; their mesh groups are
    // kept in the cache (emptied first when the context goes, so every eviction
    // callback runs while the context is whole).
    ShapePathBuilder pathBuilder;
    MeshCache meshCache;
    // Device text painted once and drawn again while unchanged (emptied first when the
    // context goes, while its textures are whole).
    DeviceTextCacheList deviceTextCaches;
    // Device text runs painted once and drawn in any colour from their textures, shared
    // by every field of the context (emptied with the device text caches).
    DeviceGlyphCache deviceGlyphs{*this};

private:
    // Compares with the location's cache entry and sends only what differs.
    void setVertexAttribute(uint32_t location, uint32_t size, GLenum type, bool normalized, uint32_t stride,
                            const void* pointer);
    // Disables the locations other than 0 left enabled by a draw.
    void finishDraw();
    // False while suspended; else runs the pending clears first.
    bool beginDraw();
    void clearNow(uint32_t mask);
    // The state at the start and end of a frame (holding the lock, no clip of the frame).
    bool beginFrame(DrawSurface* surface, const Zunder::SRECT* rects, int32_t count, bool keepBuffers,
                    uint32_t clearColor, bool clear);
    void enterLock();
    void leaveLock();
    // Pushes a stencil level on the top target for the innermost clip and asks for the
    // bits it may use to be cleared.
    void pushStencilLevel(RenderTargetState* target);
    void incrementClipDepth();
    // Fetches or builds the key's program and makes it current; null when it cannot
    // be built.
    stage3d::GLSLProgram* useProgramFor(const ShaderKey& key);
    bool canBlitFrom(TextureSource* texture) const;
    stage3d::GLSLProgram* beginTextureBlit(uint32_t kind, const DrawState* state, int32_t blendHint,
                                           int32_t* mode);
    bool finishTextureBlit(TextureSource* texture, const float textureMatrix[16], const float model[4],
                           const float* offset, const DrawState* state, int32_t mode);
    void setViewTransform(float scale);
    // The six floats (a, b, c, d, tx, ty) of the matrix, also the model matrix later
    // steps take.
    void setModelTransform(const Zunder::MATRIX& matrix, bool skipUniforms, float model[6]);
    // The normals turn with `model`; the width scales with `widthModel`.
    void setupStrokeUniforms(const float model[6], const float widthModel[6], float scale, int32_t strokeKind,
                             const StrokeParameters& stroke);
    bool setupBitmapUniforms(BitmapFillStyle* fill, const Zunder::ColorTransform* transform,
                             const float model[6], bool world);
    bool setupGradientUniforms(GradientFillStyle* fill, const Zunder::ColorTransform* transform,
                               const float model[6], bool world);
    void setGradientTextureMatrix(const float gradient[6], const float model[6], bool world, bool linear,
                                  bool radial);
};

}  // namespace render
