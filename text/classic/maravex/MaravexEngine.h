#pragma once
// The process-wide anti-aliased glyph engine: its context, its two glyph caches (created
// on first use by the drawing code), the built-in CSM table and the settings every
// advanced text shares. Its users hold the glyph lock around every call that touches the
// caches; the frame advance ages both caches so that entries unused for 30 seconds leave.

#include <cstdint>

#include "text/classic/maravex/CSMTable.h"
#include "text/classic/maravex/GlyphCache.h"
#include "text/classic/maravex/MaravexRecords.h"

namespace textclassic {

// What tells two renderings of a glyph apart in the glyph-image cache. Only the
// fractional part of the pen matters: images are placed again at any whole-pixel offset.
struct GlyphImageKeyFields {
    uint32_t gridFit = 0;
    uint32_t displayMode = 0;
    uint32_t fontIdentity = 0;
    uint32_t code = 0;
    float penX = 0, penY = 0;
    float size = 0;
    float xScale = 1, yScale = 1;
    float insideCutoff = 0, outsideCutoff = 0;
    uint32_t rootSwfVersion = 0, effectiveSwfVersion = 0;
    float angle = 0;
};

class MaravexEngine {
public:
    static constexpr uint32_t kImplicitGlyphBudget = 0x300000;
    static constexpr uint32_t kGlyphImageBudget = 10480000;
    static constexpr uint32_t kCacheEntryLimit = 0xD00000;
    static constexpr uint32_t kCacheBucketBits = 13;
    static constexpr uint32_t kImplicitGlyphKeyWords = 3;
    static constexpr uint32_t kGlyphImageKeyWords = 11;
    static constexpr uint32_t kGlyphImageExtraWords = 12;  // a `PlacementInfo`
    static constexpr uint32_t kUnusedEntryAge = 30000;     // milliseconds
    static constexpr uint32_t kNoDefaultGridFit = 999;

    explicit MaravexEngine(uint32_t rootSwfVersion);
    virtual ~MaravexEngine();
    MaravexEngine(const MaravexEngine&) = delete;
    MaravexEngine& operator=(const MaravexEngine&) = delete;

    // Destroy the cache if present and create it anew; the new cache (null when it
    // cannot be made).
    GlyphCache* resetImplicitGlyphCache();
    GlyphCache* resetGlyphImageCache();
    GlyphCacheConfig implicitGlyphCacheConfig() const;
    GlyphCacheConfig glyphImageCacheConfig() const;

    // Evicts from both caches every entry last used at or before `time`.
    void purgeCaches(uint32_t time);
    // The frame advance: the stamp becomes the clock and entries older than 30 seconds
    // (all stamped 0 while the clock is below that) leave both caches.
    void advanceClock(uint32_t clockMilliseconds);

    // The keys of the two caches, in 32-bit words; values in 16.16 fixed point. The
    // outline size of an implicit glyph is 0 unless the font's outlines depend on it.
    static void implicitGlyphKey(uint32_t fontIdentity, uint32_t code, float outlineSize,
                                 uint32_t key[kImplicitGlyphKeyWords]);
    static void glyphImageKey(const GlyphImageKeyFields& fields, uint32_t key[kGlyphImageKeyWords]);

    MaravexContext context;
    GlyphCache* implicitGlyphs = nullptr;
    GlyphCache* glyphImages = nullptr;
    uint32_t swfVersion = 0;
    CSMTable builtinTable;
    uint32_t implicitGlyphBudget = kImplicitGlyphBudget;
    uint32_t glyphImageBudget = kGlyphImageBudget;
    uint32_t displayMode = kDisplayGrey;
    uint32_t defaultGridFitType = kNoDefaultGridFit;
    bool automaticZones = false;
    uint32_t stamp = 0;
};

}  // namespace textclassic
