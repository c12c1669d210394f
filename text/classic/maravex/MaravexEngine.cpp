/*
 * Builds the lookup keys of the two glyph caches and manages the caches' lifetime and ageing.
 * Reset replaces a cache with one made from the current settings, and the destructor destroys
 * both. Each frame's clock becomes the stamp and sets the age limit passed to both caches. Key
 * words hold fixed-point values, so nearly equal floats can share an entry.
 */
#include "text/classic/maravex/MaravexEngine.h"

#include <cmath>

namespace textclassic {

namespace {

// lrintf(value × 65536) as a 32-bit word (two's complement of negative values).
uint32_t engineFixed16(float value) {
    // −1.5 becomes −98304 and then 0xFFFE8000.
    return uint32_t(int64_t(std::lrintf(value * 65536.0f)));
}

}  // namespace

void MaravexEngine::implicitGlyphKey(uint32_t fontIdentity, uint32_t code, float outlineSize,
                                     uint32_t key[kImplicitGlyphKeyWords]) {
    key[0] = fontIdentity;
    key[1] = code;
    key[2] = outlineSize == 0 ? 0 : engineFixed16(outlineSize);
}

void MaravexEngine::glyphImageKey(const GlyphImageKeyFields& fields, uint32_t key[kGlyphImageKeyWords]) {
    // The grid fit needs to stay below 256 to keep clear of the display mode.
    key[0] = fields.gridFit + (fields.displayMode << 8);
    key[1] = fields.fontIdentity;
    key[2] = fields.code;
    // The shift and the mask drop whole pixels: pen (2.25, 0.5) gives 0x40008000.
    key[3] = (engineFixed16(fields.penX) << 16) + (engineFixed16(fields.penY) & 0xFFFF);
    key[4] = engineFixed16(fields.size);
    key[5] = engineFixed16(fields.xScale);
    key[6] = engineFixed16(fields.yScale);
    key[7] = engineFixed16(fields.insideCutoff);
    key[8] = engineFixed16(fields.outsideCutoff);
    key[9] = (fields.rootSwfVersion & 0xFFFF) + (fields.effectiveSwfVersion << 16);
    key[10] = engineFixed16(fields.angle);
}

MaravexEngine::MaravexEngine(uint32_t rootSwfVersion) : swfVersion(rootSwfVersion) {
    builtinTable.loadBuiltinEntries();
}

MaravexEngine::~MaravexEngine() {
    GlyphCache::destroy(&context, implicitGlyphs);
    GlyphCache::destroy(&context, glyphImages);
}

GlyphCacheConfig MaravexEngine::implicitGlyphCacheConfig() const {
    return GlyphCacheConfig{implicitGlyphBudget, kCacheEntryLimit, kCacheOwnsRecords, kCacheBucketBits,
                            kImplicitGlyphKeyWords};
}

GlyphCacheConfig MaravexEngine::glyphImageCacheConfig() const {
    return GlyphCacheConfig{glyphImageBudget, kCacheEntryLimit, kCacheSharesImages, kCacheBucketBits,
                            kGlyphImageKeyWords};
}

GlyphCache* MaravexEngine::resetImplicitGlyphCache() {
    GlyphCache::destroy(&context, implicitGlyphs);
    // The configuration is read afresh, so a changed budget is passed on here.
    implicitGlyphs = GlyphCache::create(&context, implicitGlyphCacheConfig());
    return implicitGlyphs;
}

GlyphCache* MaravexEngine::resetGlyphImageCache() {
    GlyphCache::destroy(&context, glyphImages);
    glyphImages = GlyphCache::create(&context, glyphImageCacheConfig());
    return glyphImages;
}

void MaravexEngine::purgeCaches(uint32_t time) {
    GlyphCache::purgeOlderThan(&context, implicitGlyphs, time);
    GlyphCache::purgeOlderThan(&context, glyphImages, time);
}

void MaravexEngine::advanceClock(uint32_t clockMilliseconds) {
    stamp = clockMilliseconds;
    // At clock 45000 entries last used up to 15000 go; the guard stops the unsigned subtraction
    // wrapping during the first 30 seconds.
    purgeCaches(clockMilliseconds >= kUnusedEntryAge ? clockMilliseconds - kUnusedEntryAge : 0);
}

}  // namespace textclassic
