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
#include "render/gpu/GLFunctions.h"
#include "render/gpu/GradientRampCache.h"
#include "render/gpu/ProgramCache.h"
#include "render/gpu/ShaderKey.h"
#include "render/gpu/TextureFormats.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/LineStyle.h"

namespace coreplayer {
struct Scale9Mapping;
}

namespace render {

class GLContext;
class GLES2DisplayContext;
class GLTexture;
class GLVertexBuffer;
class TextureSource;

// What every drawable surface shares as a render target: its rectangle in pixels and
// the depth its next draw takes.
class RenderTargetState {
public:
    virtual ~RenderTargetState() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    void resetRect() { rect = Zunder::SRECT{0, width(), 0, height()}; }

    Zunder::SRECT rect;
    float depth = 0.999f;
    float depthStep = 0.001f;
};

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
    // Releases every registered texture and deletes the ramp cache and the programs.
    void releaseGLResources();

    // Render targets.
    void pushTarget(RenderTargetState* target) { targetStack.push_back(target); }
    void popTarget() { targetStack.pop_back(); }
    RenderTargetState* topTarget() const { return targetStack.empty() ? nullptr : targetStack.back(); }
    void setCoordinateScale(uint32_t scale) { coordinateScale = scale; }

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

    // Vertex buffers: a recycled name when one is free, else a new one.
    std::unique_ptr<GLVertexBuffer> createVertexBuffer();
    void recycleVertexBuffer(GLVertexBuffer* buffer);
    void forgetVertexAttributes();
    static constexpr uint32_t kVertexAttributeSlots = 6;

    GLContext* glContext;
    GLES2DisplayContext* displayContext;
    std::vector<RenderTargetState*> targetStack;
    uint8_t flipY = 1;
    uint8_t suspended = 0;
    uint8_t blendEnabled = 0;
    uint8_t writingClipMask = 0;
    uint32_t maskMode = 0;
    uint8_t unpackSubimage = 0;
    uint8_t framebufferFetch = 0;
    int32_t blendStateId = -1;
    int32_t glyphBlendMode = 1;
    uint32_t coordinateScale = 1;
    uint32_t mipBias = 0;
    stage3d::GLSLProgram* currentProgram = nullptr;
    ProgramCache programCache;
    uint32_t maxTextureSize = 0;
    std::vector<TextureSource*> textures;
    GradientRampCache gradientCache;
    SolidFillStyle maskFill;
    Zunder::ColorTransform identityColorTransform;
    TextureFormatEntry formatTable[kTextureFormatCount + 1] = {};
    VertexAttributeState vertexAttributes[kVertexAttributeSlots];
    std::vector<GLuint> freeBufferNames;
    std::vector<GLVertexBuffer*> vertexBuffers;

private:
    // Compares with the location's cache entry and sends only what differs.
    void setVertexAttribute(uint32_t location, uint32_t size, GLenum type, bool normalized, uint32_t stride,
                            const void* pointer);
    // Disables the locations other than 0 left enabled by a draw.
    void finishDraw();
    bool beginDraw() const { return suspended == 0; }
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
    void setupStrokeUniforms(const float model[6], float scale, int32_t strokeKind,
                             const StrokeParameters& stroke);
    bool setupBitmapUniforms(BitmapFillStyle* fill, const Zunder::ColorTransform* transform,
                             const float model[6], bool world);
    bool setupGradientUniforms(GradientFillStyle* fill, const Zunder::ColorTransform* transform,
                               const float model[6], bool world);
    void setGradientTextureMatrix(const float gradient[6], const float model[6], bool world, bool linear,
                                  bool radial);
};

}  // namespace render
