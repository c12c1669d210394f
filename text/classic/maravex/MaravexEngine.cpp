#include "text/classic/maravex/MaravexEngine.h"

namespace textclassic {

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
    purgeCaches(clockMilliseconds >= kUnusedEntryAge ? clockMilliseconds - kUnusedEntryAge : 0);
}

}  // namespace textclassic
