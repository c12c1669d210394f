// The drawable configuration of the GL display contexts: the scored choice of pixel
// formats, the antialiasing level and whether frames go through an offscreen target.

#include <algorithm>
#include <cstdint>

#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/DisplayGPULock.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/context/GLRenderTarget.h"

namespace render {

namespace {

// A measure that loses to any real bit difference. scoreFormats overwrites all eight for each
// record, so it stays only in the initial `best`.
constexpr int32_t kUnscored = 9999;
constexpr int32_t kScoreMeasures = 8;
constexpr int32_t kHighestConfiguredLevel = 2;

// Comparing first keeps the unsigned subtraction from wrapping. Wanting 8 bits and finding 5 gives
// a shortfall of 3 and an excess of 0, so at most one of the pair is nonzero.
int32_t shortfall(uint32_t wanted, uint32_t bits) {
    return wanted > bits ? int32_t(wanted - bits) : 0;
}

int32_t excess(uint32_t wanted, uint32_t bits) {
    return bits > wanted ? int32_t(bits - wanted) : 0;
}

// What a record is measured by, in the order of comparison: colour shortfall and excess,
// then alpha, stencil and depth likewise; with its level words and retained flag.
struct FormatScore {
    int32_t measures[kScoreMeasures] = {kUnscored, kUnscored, kUnscored, kUnscored,
                                        kUnscored, kUnscored, kUnscored, kUnscored};
    uint32_t formatLevel = 0;
    uint32_t samples = 0;
    bool retained = false;
};

// Whether format level `f` and sample count `s` can serve an antialiasing level. The ranges
// overlap: f = 4 with s = 0 passes for levels 1 and 2, while f = 0 needs samples, so s = 4 suits
// level 1 and s = 8 level 2. Levels above 2 match nothing.
bool qualifiesForLevel(int32_t level, uint32_t f, uint32_t s) {
    switch (level) {
        case 0:
            return f == 0 && s == 0;
        case 1:
            return ((f >= 2 && f <= 4) || (f <= 1 && s >= 2)) && s <= 5;
        case 2:
            return ((f >= 4 && f <= 16) || (f <= 3 && s >= 6)) && s <= 16;
        default:
            return false;
    }
}

// Whether `candidate` replaces `best` at the level.
bool replacesBest(const FormatScore& candidate, const FormatScore& best, int32_t level) {
    // A retained backing outranks everything below, bit depths included.
    if (best.retained && !candidate.retained) return false;
    if (candidate.retained && !best.retained) return true;
    if (level == 1 || level == 2) {
        const uint32_t f = candidate.formatLevel, s = candidate.samples;
        const uint32_t bf = best.formatLevel, bs = best.samples;
        if (f != bf) {
            // While either side is below 4, the higher format level wins: 4 replaces 2, and 2
            // doesn't replace 4.
            if (bf < 4 && bf < f) return true;
            if (f < 4 && f < bf) return false;
        }
        // Both format levels are at least 4 here. Level 1 takes the lower one. Level 2 takes the
        // lower one only if the shared sample count reaches the candidate's level: with 8 samples,
        // 4 replaces 8, but with 0 samples, 8 replaces 4.
        if (s == bs && f != bf) {
            if (level == 1 || bs >= f) return bf >= f;
            return bf < f;
        }
        if (s != bs) return bs < s;
    }
    // The first measure that differs decides, so one missing colour bit outweighs any difference
    // in alpha, stencil or depth. A complete tie returns false and the earlier record stays.
    for (int32_t i = 0; i < kScoreMeasures; ++i)
        if (candidate.measures[i] != best.measures[i]) return candidate.measures[i] < best.measures[i];
    return false;
}

}  // namespace

// Maps scales 0 and 1 to level 0, 2 to level 1 and anything higher to level 2, then caps the
// result at what the GL context supports. With `apply` false the level is just stored, which suits
// initGL because it configures the drawable afterwards.
bool GLES2DisplayContext::setAntialiasLevel(uint32_t aaScale, bool apply) {
    uint32_t level = aaScale < 2 ? 0 : aaScale == 2 ? 1 : 2;
    if (glContext) level = std::min<uint32_t>(level, uint32_t(std::max(glContext->maxAntialiasQuality, 0)));
    if (level == aaLevelRequested) return true;
    aaLevelRequested = level;
    return apply ? selectConfig(false, true) : true;
}

// A release leaves the drawable unconfigured (and the GL context without surfaces), so
// the formats are chosen again after one: applying nothing would leave the drawable's
// renderbuffer without the layer's storage.
bool GLES2DisplayContext::selectConfig(bool reselect, bool release) {
    if (release) releaseGL();
    DisplayGPULockScope lock(gpuLock, GpuLockOperation::Configuration, nullptr);
    if (!glContext) return false;
    // With neither flag set, as after a pure size change, the formats chosen earlier are applied
    // again and just the surfaces are rebuilt.
    if ((reselect || release) && !chooseConfigs()) return false;
    if (!applyConfig()) return false;
    // The surfaces are GL objects of the context: it is current while they are made.
    if (!makeCurrent() || !glContext->createSurfaces()) {
        if (glContext->takePendingFault() != 0 && !view->gpuOutOfMemoryHandled())
            view->runGpuOutOfMemoryHandler();
        return false;
    }
    uint8_t keepsPixels = 0;
    // The surface's own answer replaces the value applyConfig took from the format record; if the
    // query fails, the record's value stands.
    if (glContext->querySurfaceOption(&keepsPixels)) m_preservesContents = keepsPixels != 0;
    return true;
}

bool GLES2DisplayContext::chooseConfigs() {
    // Full screen takes precedence over visibility: 1 is full screen, 0 visible in a window, 2
    // neither.
    const uint32_t surface = config.fullScreen ? 1 : config.visible ? 0 : 2;
    uint32_t count = 0;
    const uint32_t* records = glContext->pixelFormats(surface, &count);
    if (!records || count == 0) {
        if (glContext->takePendingFault() != 0 && !view->gpuOutOfMemoryHandled())
            view->runGpuOutOfMemoryHandler();
        return false;
    }
    // Copies the record's words, so applyConfig can read them later without the list. A negative
    // index yields a default ChosenFormat, the sign that nothing fitted.
    auto chosen = [&](int32_t index) {
        ChosenFormat format;
        if (index < 0) return format;
        format.index = index;
        std::copy_n(records + size_t(index) * GLContext::kPixelFormatWords, GLContext::kPixelFormatWords,
                    format.record);
        return format;
    };
    const int32_t highest = std::min(glContext->maxAntialiasQuality, kHighestConfiguredLevel);
    for (int32_t level = 0; level < GLContext::kQualityLevels; ++level)
        levelConfigs[level] =
            level <= highest ? chosen(scoreFormats(records, count, level, false)) : ChosenFormat{};
    // A separate choice for the drawable when frames go through the offscreen target. It is scored
    // by the rules of level 2, but without the depth and stencil that the GPU renderer asks for by
    // itself.
    stencilConfig = chosen(scoreFormats(records, count, 2, true));
    if (contextCanAttachTargets && stencilConfig.index < 0) return false;
    // Set last, so a choice that fails after a release leaves the index at -1 and the next initGL
    // configures again.
    surfaceIndex = int32_t(surface);
    return true;
}

// Returns the index of the best acceptable record, or -1. Records that break a hard requirement
// are skipped, and replacesBest ranks the rest.
int32_t GLES2DisplayContext::scoreFormats(const uint32_t* records, uint32_t count, int32_t level,
                                          bool stencilPass) {
    const bool depthAndStencil = config.depthAndStencil != 0;
    const bool gpuLevelPass = !stencilPass && getRenderKind() == kGPURender;
    // With `depthAndStencil` set, depth 24 and stencil 8 are wanted. Otherwise a GPU renderer's
    // level pass wants 8 and 8, and the direct renderer or the stencil pass wants none.
    const uint32_t wantedDepth = depthAndStencil ? 24 : gpuLevelPass ? 8 : 0;
    const uint32_t wantedStencil = depthAndStencil || gpuLevelPass ? 8 : 0;
    const uint32_t* wantedColour = config.surfaceParams;

    int32_t bestIndex = -1;
    FormatScore best;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t* record = records + size_t(i) * GLContext::kPixelFormatWords;
        FormatScore score;
        score.measures[0] = score.measures[1] = 0;
        // One index reads both arrays, so surfaceParams must list its channels in the order of the
        // record's words. The three channels are summed: wanting 8, 8, 8 and finding 5, 6, 5 gives
        // a shortfall of 8.
        for (uint32_t channel = GLContext::kRedBits; channel <= GLContext::kBlueBits; ++channel) {
            score.measures[0] += shortfall(wantedColour[channel], record[channel]);
            score.measures[1] += excess(wantedColour[channel], record[channel]);
        }
        score.measures[2] = shortfall(wantedColour[3], record[GLContext::kAlphaBits]);
        score.measures[3] = excess(wantedColour[3], record[GLContext::kAlphaBits]);
        score.measures[4] = shortfall(wantedStencil, record[GLContext::kStencilBits]);
        score.measures[5] = excess(wantedStencil, record[GLContext::kStencilBits]);
        score.measures[6] = shortfall(wantedDepth, record[GLContext::kDepthBits]);
        score.measures[7] = excess(wantedDepth, record[GLContext::kDepthBits]);
        score.formatLevel = record[GLContext::kFormatLevel];
        score.samples = record[GLContext::kCoverageSamples];
        score.retained = record[GLContext::kRetainedBacking] != 0;

        const bool colourDiffers = score.measures[0] != 0 || score.measures[1] != 0;
        const bool alphaDiffers = score.measures[2] != 0 || score.measures[3] != 0;
        const uint32_t stencil = record[GLContext::kStencilBits], depth = record[GLContext::kDepthBits];
        if (glContext->rendererOption1 && colourDiffers) continue;
        // Stencil and depth must be present exactly when wanted, but their amount is merely
        // scored: a 16-bit depth passes where 24 is wanted, with a shortfall of 8.
        if (wantedStencil == 0 && stencil != 0) continue;
        if (alphaDiffers && glContext->rendererOption2) continue;
        if (wantedStencil != 0 && stencil == 0) continue;
        if (wantedDepth != 0 && depth == 0) continue;
        if (wantedDepth == 0 && depth != 0) continue;
        if (!glContext->allowScreenCoverageSamples && score.samples != 0) continue;
        if (!qualifiesForLevel(level, score.formatLevel, score.samples)) continue;
        if (score.retained && !glContext->configGpuModeA) continue;

        if (bestIndex < 0 || replacesBest(score, best, level)) {
            bestIndex = int32_t(i);
            best = score;
        }
    }
    return bestIndex;
}

bool GLES2DisplayContext::applyConfig() {
    if (surfaceIndex < 0) return true;
    // The request may exceed the table of levels, so it is capped to a valid index.
    int32_t level = int32_t(std::min<uint32_t>(aaLevelRequested, GLContext::kQualityLevels - 1));
    bool offscreen = contextCanAttachTargets;
    bool decided = false;
    // Walks down from the requested level to the first that can be delivered. Without attachable
    // targets a matching drawable format is preferred; otherwise the level needs a sample mode of
    // exactly that quality. The break inside keeps the decrement from running once a level is
    // decided.
    for (; level >= 1 && !decided; --level) {
        if (!contextCanAttachTargets && levelConfigs[level].index >= 0) {
            offscreen = false;
            decided = true;
        } else if (glContext->sampleMode(level, kScreenRow)->quality == level) {
            offscreen = true;
            decided = true;
        }
        if (decided) break;
    }
    // No antialiased level was possible. `offscreen` still holds its starting value, so a context
    // that can attach targets uses one even at level 0.
    if (!decided) level = 0;

    if (offscreen) {
        if (stencilConfig.index < 0) return false;
        if (!offscreenTarget) offscreenTarget = std::make_unique<GLRenderTarget>(this);
        m_preservesContents = stencilConfig.record[GLContext::kRetainedBacking] != 0;
        contentsScaled = glContext->sampleMode(level, kScreenRow)->coverageOnly != 0;
        offscreenTarget->setSimple(getRenderKind() == kDirectRender);
        offscreenTarget->setQuality(level);
        offscreenTarget->setDepthStencil(config.depthAndStencil != 0);
        usesOffscreenTarget = true;
        aaLevel = uint32_t(level);
        // Antialiasing belongs to the target here, so the drawable gets the stencil-pass format
        // instead of the level's own.
        return glContext->setPixelFormat(uint32_t(surfaceIndex), uint32_t(stencilConfig.index));
    }
    const ChosenFormat& format = levelConfigs[level];
    if (format.index < 0) return false;
    // Frames now go straight to the drawable. The target's GL storage is freed, but the object
    // stays for a later switch back.
    if (offscreenTarget) offscreenTarget->releaseGL();
    m_preservesContents = format.record[GLContext::kRetainedBacking] != 0;
    contentsScaled =
        format.record[GLContext::kCoverageSamples] >= 2 && format.record[GLContext::kFormatLevel] == 0;
    usesOffscreenTarget = false;
    aaLevel = uint32_t(level);
    return glContext->setPixelFormat(uint32_t(surfaceIndex), uint32_t(format.index));
}

}  // namespace render
