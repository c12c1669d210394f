#pragma once
// `FontInstance` is the entry through which the display code obtains the outlines of
// one embedded font's glyphs: one opened `SfntFont` with its render settings and the
// per-transform state of its glyph engine. Every operation clears the instance's own
// status first and reports the first error into the caller's `FontStatus`; on failure
// an outline is left with zero counts and box and its advance at the request's origin.
//
// A request maps em units to pixels: x′ = a·x + c·y + tx, y′ = b·x + d·y + ty, all 16.16.
// Its 2×2 part is decomposed into the engine's x scale, shear and y scale and a residual
// rotation applied to the engine's output points.

#include <cstdint>

#include "text/layout/fonts/OutlineSink.h"
#include "text/layout/fonts/ScanConverter.h"
#include "text/layout/fonts/SfntFont.h"
#include "text/layout/fonts/TrueTypeGlyphLoader.h"

namespace coreplayer {

struct GlyphRequest {
    int32_t a = kFixedOne, b = 0, c = 0, d = kFixedOne, tx = 0, ty = 0;
};

// The transform's decomposition: factors from em units to device pixels and the
// rotation (r00, r01, r10, r11) applied after them.
struct DecomposedTransform {
    int32_t xScale = 0, shear = 0, yScale = 0;
    int32_t rotation[4] = {kFixedOne, 0, 0, kFixedOne};
};
DecomposedTransform decomposeTransform(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t oversampling);

struct CffRenderer;
struct TtHintingEngine;

enum class FontEngineKind : uint32_t { Cff = 0, TrueType = 1 };

class FontInstance {
public:
    static FontInstance* create(FontAllocator* memory, FontStatus* status, SfntFont* font,
                                FontAllocator* clientAllocator, uint32_t renderKind, uint32_t renderFlags);
    static void destroy(FontInstance* instance);

    void setRenderKind(FontStatus* status, uint32_t kind);
    void setRenderFlags(FontStatus* status, uint32_t flags);
    void setOutlineFormat(FontStatus* status, uint32_t format);
    void getOutline(FontStatus* status, uint32_t glyph, const GlyphRequest& request, Outline& outline);
    // Renders the glyph's coverage into `bitmap`: 8 bits per pixel (render kind 1),
    // filtered LCD samples three to a pixel (kind 2) or 1 bit per pixel at the
    // monochrome threshold (kind 0). The buffer grows through the client allocator.
    void renderGlyph(FontStatus* status, uint32_t glyph, const GlyphRequest& request, GlyphBitmap& bitmap);
    uint32_t glyphCount() const;

    FontEngineKind kind() const { return m_kind; }
    uint32_t renderKind() const { return m_renderKind; }
    uint32_t renderFlags() const { return m_renderFlags; }
    uint32_t outlineFormat() const { return m_outlineFormat; }

private:
    bool transformInRange(const GlyphRequest& request);
    void setTransform(uint32_t glyph, const GlyphRequest& request, uint32_t sampleFactor);
    int32_t runTrueTypeGlyph(uint32_t glyph, const GlyphRequest& request, PathSlots* sink,
                             FontPoint& advance);
    // Runs the glyph through the kind's engine into `sink`; false when the status is set.
    bool runGlyph(uint32_t glyph, const GlyphRequest& request, uint32_t sampleFactor, PathSlots* sink,
                  bool bitmap, FontPoint& advance);

    FontEngineKind m_kind = FontEngineKind::TrueType;
    FontAllocator* m_memory = nullptr;
    FontAllocator* m_client = nullptr;
    FontStatus m_status = 0;
    SfntFont* m_font = nullptr;
    uint32_t m_renderKind = 0;
    uint32_t m_renderFlags = 0;
    uint32_t m_outlineFormat = 0;
    uint32_t m_sinkMode = 1;
    int32_t m_transform[4] = {};
    bool m_setUpForced = true;
    uint32_t m_sampleFactor = 1;
    uint32_t m_monoThreshold = 128;
    DecomposedTransform m_decomposed;
    OutlineSink m_sink;
    ScanConverter m_scan;
    MaxProfile m_maxp{};
    TtGlyphZone m_zone;
    TtGlyphZone m_unhintedZone;  // the anti-aliased mode's refit target
    CffRenderer* m_cff = nullptr;
    // TrueType hinting, set up with every transform while render flag bit 0 is set.
    TtHintingEngine* m_hinting = nullptr;
    bool m_hintingReady = false;
    uint32_t m_engineMode = 0;
    int32_t m_hintScaleX = 0, m_hintScaleY = 0;
    uint32_t m_oversamplingX = 1;
};

}  // namespace coreplayer
