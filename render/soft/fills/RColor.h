#pragma once
// One fill of the scan-line rasterizer. A colour is set up to a kind (solid, bitmap,
// gradient, glyph batch, clip, perspective bitmap, shader, erase), prepared for one
// RasterContext at a time (`buildCache`), painted through the three paint functions
// preparation installs, and released with `freeData` before it is prepared for another
// target. Only a prepared colour is ever painted: the scan skips edges whose colour is
// not prepared for its context, which is how fills that cannot be painted yet (glyph
// fills) are refused without harm. A gradient is prepared only when its context has a
// ramp cache to take the ramp from; a bitmap or perspective fill whose pixels cannot be
// had becomes transparent black.
//
// During a paint on several threads each rendering thread works on its own clone
// (`forThread`), made in that thread's temporary arena; the original is then only read.

#include <cstdint>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "render/soft/raster/RGBI.h"

namespace render {

class RasterContext;
class GlyphBatch;
class SBitmapCore;
class ShaderInterpreterSet;
struct BitmapFillData;
struct PerspectiveBitmapFillData;
struct ShaderFillData;
struct LayerGroupStack;

// The stops of a gradient: ratios ascending in 0..255, colours ARGB not premultiplied.
struct GradientRecord {
    uint8_t count = 0;
    uint8_t ratio[16] = {};
    uint32_t colour[16] = {};
};

class GradRampHashTable;

struct GradientFillData {
    static constexpr uint32_t kLinear = 16;
    static constexpr uint32_t kRadial = 18;
    static constexpr uint32_t kFocal = 19;

    // The ramp cache the ramp was acquired from, while the colour is prepared.
    GradRampHashTable* owner;
    uint32_t type;  // kLinear, kRadial or kFocal
    Zunder::MATRIX matrix;
    Zunder::MATRIX inverse;
    GradientRecord gradient;
    const uint32_t* ramp;
    float* floatRamp;
    uint8_t spreadAndInterpolation;
    int16_t focalPoint;
};

class RColor {
public:
    enum Kind : uint8_t {
        kSolid = 0,
        kBitmap = 1,
        kGradient = 2,
        kSubpixelGlyphs = 3,
        kGreyGlyphs = 4,
        kClip = 5,
        kPerspectiveBitmap = 6,
        kShader = 7,
        kErase = 8,
    };
    static constexpr uint8_t kPreparedFlag = 0x80;
    static constexpr uint32_t kNoCachedPixel = 0x80008000u;
    // The clip-chain value that ends a chain.
    static constexpr uintptr_t kEndOfClipChain = 1;
    // The paint-run flag that writes alpha 255.
    static constexpr int kForceOpaque = 1;

    using PaintRunFunction = void (*)(RColor* colour, int32_t xStart, int32_t xEnd, int flags);
    using FetchRunFunction = void (*)(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
    using FetchPixelFunction = void (*)(RColor* colour, int32_t x);

    // Bit 0 of `noThreadCopies` leaves the colour without per-thread slots.
    explicit RColor(int noThreadCopies = 0);
    virtual ~RColor();
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    // The colour the rendering thread of `context` paints with: this colour on the main
    // context, else that thread's clone.
    virtual RColor* forThread(RasterContext& context);

    void setKind(uint8_t newKind);
    // Channels 0..255, not premultiplied; the caller sets kind 0.
    void setSolid(const Zunder::ColorTransform* colorTransform, int red, int green, int blue, int alpha);
    void setGradient(const Zunder::ColorTransform* colorTransform, bool linear,
                     uint8_t spreadAndInterpolation, int32_t focal, const Zunder::MATRIX& matrix,
                     const GradientRecord& gradientRecord);
    // A bitmap fill (kind 1) of `bitmap` through `matrix`; without a bitmap of some size,
    // transparent black (kind 0). `clipped` extends the edge pixels instead of repeating.
    void setBitmap(const Zunder::ColorTransform* colorTransform, SBitmapCore* bitmap,
                   const Zunder::MATRIX& matrix, bool clipped, bool smoothed);
    // A perspective-mapped bitmap fill (kind 6): device pixel (x, y) reads the bitmap at
    // `projection` applied to (x + offsetX, y + offsetY, 1), in 16.16 after the division.
    // Without a bitmap of some size, transparent black (kind 0).
    void setPerspectiveBitmap(const Zunder::ColorTransform* colorTransform, SBitmapCore* bitmap,
                              const float (&projection)[3][4], int32_t offsetX, int32_t offsetY, bool clipped,
                              bool smoothed);
    // A shader fill (kind 7) run by the first of `interpreters`, which the caller keeps
    // and whose input images past the output it has set.
    void setShader(const Zunder::ColorTransform* colorTransform, const Zunder::MATRIX& matrix,
                   ShaderInterpreterSet* interpreters);
    // A text fill (kind 3 for sub-pixel, else 4) painting the batch, which the colour
    // then owns.
    void setGlyphBatch(GlyphBatch* batch, bool subpixel);
    GlyphBatch* glyphBatch() const {
        return kind == kGreyGlyphs || kind == kSubpixelGlyphs ? static_cast<GlyphBatch*>(data) : nullptr;
    }
    // The batch of a prepared grey text fill that composites straight over what lies
    // below it (no blend mode, no layer groups), its context's row prepared; else null.
    GlyphBatch* plainGreyGlyphsAtRow();
    Zunder::SRECT* getFillExtent();
    // Switches a prepared colour to the blending fetch of its kind, once it is painted
    // inside layer groups or with a blend mode.
    void installBlendingFetch();

    void buildCache(RasterContext* rasterContext);
    void freeData();
    void releaseKindData();

    bool isPrepared() const { return (flags & kPreparedFlag) != 0; }
    bool isPreparedFor(const RasterContext* target) const { return isPrepared() && context == target; }
    bool hasClipChain() const { return clipChain > kEndOfClipChain; }
    RColor* firstClip() const { return hasClipChain() ? reinterpret_cast<RColor*>(clipChain) : nullptr; }
    // Opaque for the scan: normal blending of an opaque fill, unclipped and ungrouped. A
    // clip is never painted, so it hides nothing beneath it.
    bool isOpaque() const {
        return blendMode == 0 && kind != kClip && !hasClipChain() && layerGroups == nullptr;
    }
    GradientFillData* gradientData() const { return static_cast<GradientFillData*>(data); }
    BitmapFillData* bitmapData() const { return static_cast<BitmapFillData*>(data); }
    PerspectiveBitmapFillData* perspectiveData() const {
        return static_cast<PerspectiveBitmapFillData*>(data);
    }
    ShaderFillData* shaderData() const { return static_cast<ShaderFillData*>(data); }
    uint32_t solidWord() const { return *static_cast<const uint32_t*>(data); }
    const uint16_t* solidPattern() const { return static_cast<const uint16_t*>(data); }
    // Forgets every per-thread clone (they live in the threads' arenas).
    void clearThreadCopies();

    uint32_t cachedPixel = kNoCachedPixel;
    uint32_t order = 0;
    RGBI color;
    RasterContext* context = nullptr;
    RColor* activeNext = nullptr;
    RColor* activePrev = nullptr;
    RColor* insertHint = nullptr;
    RColor* nextInShape = nullptr;
    uintptr_t clipChain = 0;
    uint8_t blendMode = 0;
    int8_t insideCount = 0;
    uint8_t kind = kSolid;
    uint8_t flags = 0;
    void* blendContext = nullptr;
    PaintRunFunction paintRun;
    FetchRunFunction fetchRun;
    FetchPixelFunction fetchPixel;
    Zunder::SRECT* fillExtent = nullptr;
    LayerGroupStack* layerGroups = nullptr;
    RColor** threadCopies = nullptr;
    uint8_t savedKind = kSolid;
    void* data = nullptr;

protected:
    struct ThreadCopyTag {};
    explicit RColor(ThreadCopyTag);

private:
    RColor* cloneForThread(RasterContext& context);
    void markPrepared();
    void installNothing();
    void installSolid(RasterContext& target);
    void prepareSolid(RasterContext& target);
    void prepareGradient(RasterContext& target);
    void releaseGradientRamps();
    void prepareBitmap(RasterContext& target);
    void releaseBitmap();
    // The common start of the bitmap set-ups: false when there is no bitmap of some size
    // and the colour became transparent black; the common end: the transform and the
    // blending the bitmap and the transform call for.
    bool beginBitmapSetUp(SBitmapCore* bitmap, uint8_t bitmapKind);
    void endBitmapSetUp(const Zunder::ColorTransform* colorTransform, const SBitmapCore& bitmap,
                        Zunder::ColorTransform& copy);
    // Whether a bitmap fill can have pixels of `bitmap`: its bits, a cache item to make
    // them from, or the frame source of a bitmap of format 6.
    static bool hasPixelSource(const SBitmapCore* bitmap);
    // A bitmap fill whose pixels cannot be had: transparent black, painted as
    // transparent whatever the fill was set up as.
    void fallBackToTransparent(RasterContext& target);
    void preparePerspective(RasterContext& target);
    void releasePerspective();
    void prepareShader(RasterContext& target);
    void prepareGlyphs(RasterContext& target);
    void releaseShader();
    void releaseLayerGroups();

    bool m_isThreadCopy = false;
};

// The run fetch of a solid fill: composites the colour over the run, or blends it with
// the colour's blend mode.
void fetchSolid(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);

// The paint functions of gradient fills. The plain fetch writes the gradient's pixels
// over the run; the blending one composites them over it, or blends them with the
// colour's blend mode after its layer levels' transforms. Spans are at most 256 pixels
// except for the run painter, which works in pieces of that size.
void fetchGradient(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void fetchGradientBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void paintGradient(RColor* colour, int32_t xStart, int32_t xEnd, int flags);
void gradientPixel(RColor* colour, int32_t x);

// The end of every blending fetch: a fill's own pixels, fetched into `scratch`, blended
// onto `run` with the colour's blend mode after its layer levels' transforms (modes 2
// and above), else laid over it.
void blendFetchedRun(const RColor& colour, RGBI* scratch, RGBI* run, int32_t count);
// A blending fetch made of a plain one: at most 256 of the fill's pixels through
// `plainFetch` into a scratch run, then blendFetchedRun onto `run`.
void fetchBlendedThrough(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run,
                         RColor::FetchRunFunction plainFetch);

// The colour transforms of the layer levels a colour painted alone applies to its own
// pixels (from the level its stack's current byte names, when its single-colour bit is
// set).
void applyLayerTransforms(const RColor& colour, RGBI* pixels, int count);

// The fetch-one-pixel function of a new colour: writes transparent black into the
// target for an erase fill, nothing for any other kind.
void erasePixel(RColor* colour, int32_t x);

// 257 entries of premultiplied ARGB, entry i for gradient position i of 0..256.
void buildGradientRamp(const GradientRecord& gradientRecord, uint32_t* ramp, int interpolation);
// The same into 257 entries of four floats (red, green, blue, alpha, 0..255).
void buildGradientRampFloat(const GradientRecord& gradientRecord, float* floatRamp, int interpolation);
void makeGradientRecord(GradientRecord& record, int count, const int* ratios, const uint32_t* colours,
                        const double* alphas);
int srgbToLinear8(int channel);
int linearToSrgb8(int channel);
float linearToSrgbFloat(float channel);

// Applies an active colour transform to unpremultiplied pixels.
void applyToRGBI(const Zunder::ColorTransform& transform, RGBI* pixels, int count);
// The same on premultiplied pixels: undone, transformed, premultiplied again.
void applyToPremultipliedRGBI(const Zunder::ColorTransform& transform, RGBI* pixels, int count);

}  // namespace render
