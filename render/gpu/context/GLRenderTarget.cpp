/*
 * Builds and runs the chain of framebuffers, renderbuffers and textures behind one drawing
 * surface, which is the screen, an offscreen area or a texture owned by the caller. Setters only
 * store state and raise needsRebuild; the next bind calls rebuild, which plans up to a few resolve
 * steps, sizes the storage and attaches it. A frame then runs through bindForDrawing, drawing, and
 * resolve, which plays the planned steps to carry pixels from framebuffer 0 to their destination.
 * Raw GL calls bypass the display context's cached state, so markDisplayDirty follows them. A
 * failed build leaves needsRebuild set, and the next bind tries again.
 */
#include "render/gpu/context/GLRenderTarget.h"

#include <algorithm>
#include <iterator>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"

namespace render {

namespace {

constexpr int32_t kAppleMultisample = kPrefixAPPLE;
constexpr int32_t kRenderTargetSizeStep = 32;

// Maps positions from 0..1 to clip space -1..1, so 0.25 lands at -0.5. drawDownsampled therefore
// passes corners as fractions of the target's size.
const char* const kBlitVertexSource[] = {
    "attribute vec2 posAttr;\n",
    "attribute vec2 texAttr;\n",
    "varying vec2   texVary;\n",
    "void main() {\n",
    "    gl_Position.xy = 2.0*posAttr - 1.0;\n",
    "    gl_Position.zw = vec2(0.0, 1.0);\n",
    "    texVary = texAttr;\n",
    "}\n",
};
const char* const kBlitFragmentSource[] = {
    "precision mediump float;\n",
    "varying vec2      texVary;\n",
    "uniform sampler2D img;\n",
    "void main() {\n",
    "    gl_FragColor = texture2D(img, texVary);\n",
    "}\n",
};

// The smallest power of two at least `value`, and at least 2.
int32_t renderTargetPowerOfTwo(int32_t value) {
    // Growth stops at 1 << 30, because one more shift would overflow int32_t. A value of 100 gives
    // 128.
    int32_t power = 2;
    while (power < value && power < (1 << 30)) power <<= 1;
    return power;
}

// Needs a non-negative value and a positive step: 100 with step 32 gives 131 / 32 * 32 = 128,
// while 128 stays 128.
int32_t renderTargetRoundUp(int32_t value, int32_t step) {
    return (value + step - 1) / step * step;
}

// The casts cut off fractions, but rebuild only sets a scale of 1 or 2, so whole coordinates stay
// whole. Note the field order of SRECT: xmin, xmax, ymin, ymax.
Zunder::SRECT renderTargetScaled(const Zunder::SRECT& rect, float scale) {
    return Zunder::SRECT{int32_t(float(rect.xmin) * scale), int32_t(float(rect.xmax) * scale),
                         int32_t(float(rect.ymin) * scale), int32_t(float(rect.ymax) * scale)};
}

}  // namespace

// A target made this way has no context to draw with; releaseGL returns early for it, so
// destroying it makes no GL call.
GLRenderTarget::GLRenderTarget() : GpuResource(nullptr) {}

GLRenderTarget::GLRenderTarget(GLES2DisplayContext* displayContext)
    : GpuResource(displayContext), context(displayContext->getGLContext()), displayContext(displayContext) {
    copyBackRect.setEmpty();
    changedArea.setEmpty();
}

// Deletes GL objects, so the GL context has to be current on this thread when the target dies.
GLRenderTarget::~GLRenderTarget() {
    releaseGL();
}

const GLFunctions& GLRenderTarget::gl() const {
    return context->gl();
}

// True when colour is drawn by attaching textures to framebuffers. When false, an external texture
// is filled by copying out of a renderbuffer at the start of resolve.
bool GLRenderTarget::colorToTextures() const {
    return directExternalTexture || directTextures || context->renderToTextures;
}

// True when storage must match the wanted size instead of merely covering it. A colour
// renderbuffer supplied from outside has a fixed size, and the attachments beside it have to agree
// with it. The attachingExternalColor flag covers the rebuild that runs before that renderbuffer's
// name is recorded.
bool GLRenderTarget::exactSize() const {
    if (!simple && context->framebufferObjectNonOES == 0) return true;
    return isScreen && (renderbuffers[kExternalColor] != 0 || attachingExternalColor);
}

// An index past the end yields 0, the default framebuffer. rebuild relies on this: it drops the
// last framebuffer but leaves the step's destination index alone, and the step then writes to the
// display.
GLuint GLRenderTarget::framebufferName(int32_t index) const {
    if (index < 0 || index >= framebufferCount) return 0;
    return framebuffers[index];
}

// The external texture has no slot in textures; it takes the index just past the last one,
// textureCount. With textureCount 1, index 0 is an own texture and index 1 is the external one. A
// step without a texture has -1 and gets 0, which unbinds.
GLuint GLRenderTarget::stepTexture(int32_t index) const {
    if (index < 0) return 0;
    if (externalTexture && index == textureCount) return externalTexture;
    return index < textureCount ? textures[index] : 0;
}

void GLRenderTarget::markDisplayDirty() {
    if (displayContext) displayContext->invalidateStateCache();
}

// An unchanged size returns early, so calling a size setter each frame costs no rebuild.
void GLRenderTarget::takeSize(int32_t w, int32_t h) {
    if (w == width && h == height) return;
    width = w;
    height = h;
    needsRebuild = 1;
}

GLenum GLRenderTarget::drainGLErrors() {
    return displayContext ? displayContext->drainGLErrors() : takeGLErrors(gl());
}

// Screen and external texture exclude each other, so becoming a screen drops the external one. The
// change of role forces a rebuild even at the same size, because the resolve steps differ.
void GLRenderTarget::setScreenSize(int32_t w, int32_t h) {
    if (!isScreen) {
        isScreen = 1;
        directExternalTexture = 0;
        externalTexture = 0;
        needsRebuild = 1;
    }
    takeSize(w, h);
}

void GLRenderTarget::setOffscreenSize(int32_t w, int32_t h) {
    if (isScreen || externalTexture) {
        isScreen = 0;
        directExternalTexture = 0;
        externalTexture = 0;
        needsRebuild = 1;
    }
    takeSize(w, h);
}

// A new texture name forces a rebuild as well as a new size does. The name is only stored here;
// bindForDrawing attaches it. The texture remains the caller's and is never deleted by this class.
void GLRenderTarget::setExternalTexture(GLuint texture, int32_t w, int32_t h, bool direct) {
    if (texture != externalTexture || uint8_t(direct) != directExternalTexture) {
        externalTexture = texture;
        directExternalTexture = direct;
        isScreen = 0;
        needsRebuild = 1;
    }
    takeSize(w, h);
}

// Compares the raw value with the one last built, before rebuild clamps it, so two out-of-range
// values that clamp to the same level still cause a rebuild. Going back to the built value does
// not withdraw a rebuild already asked for.
void GLRenderTarget::setQuality(int32_t q) {
    quality = q;
    if (q != builtQuality) needsRebuild = 1;
}

void GLRenderTarget::setSimple(bool b) {
    simple = b;
    if (simple != builtSimple) needsRebuild = 1;
}

void GLRenderTarget::setDepthStencil(bool b) {
    depthStencil = b;
    if (depthStencil != builtDepthStencil) needsRebuild = 1;
}

// Stores a request that the next bindForDrawing carries out or drops. The rectangle counts y from
// the top.
void GLRenderTarget::setCopyBackRect(const Zunder::SRECT& rect) {
    copyBackPending = 1;
    copyBackRect = rect;
}

// Declares the contents lost: the whole surface counts as changed, so the next resolve can't limit
// itself to a part. The argument replaces needsRebuild.
void GLRenderTarget::invalidate(bool rebuildNeeded) {
    needsRebuild = rebuildNeeded;
    frameResolved = 0;
    changedAll = 1;
    sampleCountChanged = 1;
}

// Writes to the sample mode table of the context, at level 0 of the screen row. This target picks
// the count up at its next rebuild, which this call does not request.
void GLRenderTarget::setScreenSampleCount(int32_t samples) {
    context->setSampleModeColorSamples(0, kScreenRow, samples);
}

// True when the resolved frame is still held in the multisampled renderbuffer, so drawing may go
// on from it. The first step has to read framebuffer 0, where that renderbuffer is attached.
bool GLRenderTarget::keepsFrame() const {
    return isScreen && !needsRebuild && frameResolved && renderbuffers[kMultisampleColor] != 0 &&
           resolveStepCount > 0 && resolveSteps[0].source == 0;
}

// Collects what was drawn since the last whole resolve. Null means everything, and an empty
// rectangle adds nothing. The union is one bounding box, so two small distant rectangles make a
// large changed area.
void GLRenderTarget::noteDrawn(const Zunder::SRECT* rect) {
    if (!rect) {
        changedAll = 1;
    } else if (!rect->isEmpty()) {
        Zunder::SRECT::setUnion(changedArea, changedArea, *rect);
    }
}

// Recognises the two-blit plan of rebuild by its shape: both steps are blits and the first one
// writes to a texture. A new plan with the same shape would also be taken for it, and resolve
// would then skip unchanged areas.
bool GLRenderTarget::keepsSingleSampleCopy() const {
    return isScreen && resolveStepCount == 2 && resolveSteps[0].kind == kBlitStep &&
           resolveSteps[1].kind == kBlitStep && resolveSteps[0].texture >= 0;
}

// Plans the steps first, counting framebuffers and textures, then works out sizes, then makes GL
// objects, and attaches them last. Storage that still fits is kept. needsRebuild is cleared only
// at the very end, so an early return leaves the target to be tried again.
bool GLRenderTarget::rebuild() {
    frameResolved = 0;
    changedAll = 1;
    if (width <= 0 || height <= 0) return false;
    resolveStepCount = framebufferCount = textureCount = 0;
    // A simple target is pinned to level 0 whatever its quality; other values are clamped into the
    // range of the table.
    const int32_t level = simple ? 0 : std::clamp(quality, 0, GLContext::kQualityLevels - 1);
    const SampleMode& mode = *context->sampleMode(level, isScreen ? kScreenRow : kOffscreenRow);
    const int32_t n = mode.colorSamples, v = mode.coverageSamples, s = mode.supersample;
    const bool toTextures = colorToTextures();
    const bool exact = exactSize();
    const bool externalColor = isScreen && (renderbuffers[kExternalColor] != 0 || attachingExternalColor);

    // An intermediate step is needed when samples must be merged. Without multisampling or
    // supersampling it is also needed for an external texture whose size isn't a power of two on a
    // context that demands such sizes: drawing goes to a padded texture and is then moved over.
    bool intermediate = n > 1 || v > 1;
    if (s < 2 && n < 2 && v < 2)
        intermediate = externalTexture && toTextures && exact && context->needsPowerOfTwoTextures &&
                       (renderTargetPowerOfTwo(width) != width || renderTargetPowerOfTwo(height) != height);

    bool needed[kRenderbufferKinds] = {};
    for (int32_t& index : framebufferTexture) index = -1;
    framebufferCount = 1;
    // Framebuffer 0 draws straight into a texture when there are no samples to merge. Otherwise it
    // gets a multisampled renderbuffer, which has to be resolved before anything can sample the
    // result. With an external colour renderbuffer no texture is made, as that renderbuffer will
    // be the colour attachment.
    if (n < 2 && (v < 2 || mode.coverageOnly) &&
        (externalTexture || directTextures || context->renderToTextures)) {
        if (!externalColor) framebufferTexture[0] = newTexture();
    } else {
        needed[kMultisampleColor] = true;
    }

    // A step with a new framebuffer writes into the texture made along with it. Without one the
    // destination stays -1, and the step copies from its source framebuffer into the texture.
    auto addStep = [&](int32_t kind, int32_t source, bool newFramebuffer, bool withTexture) {
        ResolveStep& step = resolveSteps[resolveStepCount++];
        step.kind = kind;
        step.source = source;
        step.destination = -1;
        step.texture = withTexture ? newTexture() : -1;
        if (newFramebuffer) {
            step.destination = framebufferCount++;
            framebufferTexture[step.destination] = step.texture;
        }
    };
    // The texture drawn so far is noted before addStep makes another. The step then samples that
    // one, while its framebuffer writes into the new one; without the swap it would read the
    // texture it is drawing to.
    auto addDownsample = [&] {
        const int32_t drawn = textureCount - 1;
        addStep(kDownsampleStep, -1, true, true);
        resolveSteps[resolveStepCount - 1].texture = drawn;
    };
    // The route depends on what the context offers. For example, an offscreen target with blit, 4
    // colour samples and no supersampling draws to a renderbuffer on framebuffer 0, and a single
    // blit step goes from framebuffer 0 to framebuffer 1, which holds texture 0.
    const bool blit = context->framebufferBlit != 0 && gl().blitFramebufferProc;
    const int32_t multisampleKind = context->framebufferMultisample;
    if (!blit && multisampleKind == kAppleMultisample) {
        if (intermediate) addStep(kMultisampleResolveStep, framebufferCount - 1, true, !externalColor);
        if (s > 1) addDownsample();
    } else if (!blit) {
        if (intermediate) addStep(kCopyStep, framebufferCount - 1, false, true);
        // Without blit, a screen reaches the display only by drawing a textured rectangle, so this
        // step is added even when nothing is scaled down.
        if (s > 1 || isScreen) addDownsample();
    } else if (isScreen && externalColor && s < 2 && intermediate && toTextures &&
               context->sampleMode(0, kScreenRow)->colorSamples < 2) {
        // A multisampled screen over the platform's single-sample colour renderbuffer
        // keeps a single-sample copy of its frame in a texture: the first blit resolves
        // into it what changed, the second sends it whole to that renderbuffer, which
        // keeps nothing of the frame before.
        addStep(kBlitStep, framebufferCount - 1, true, true);
        addStep(kBlitStep, framebufferCount - 1, true, false);
    } else if (s > 1 || intermediate) {
        // A screen with a colour renderbuffer of its own resolves into it: the step's
        // framebuffer takes that renderbuffer, not a texture.
        addStep(kBlitStep, framebufferCount - 1, true, !externalColor);
    }

    // The last framebuffer stands for framebuffer 0 on a screen drawn straight into the
    // display frame; a screen given a colour renderbuffer keeps it, since that
    // renderbuffer is attached there.
    if (framebufferCount > 1 && !(externalColor && multisampleKind != kAppleMultisample) &&
        ((isScreen && multisampleKind != kAppleMultisample) ||
         (sampleCountChanged && multisampleKind == kAppleMultisample))) {
        // The step keeps its destination index, which now lies past the end, and framebufferName
        // turns it into 0. The texture made for the dropped framebuffer is given back only if it
        // was the last one, since indices must stay without gaps.
        --framebufferCount;
        if (framebufferTexture[framebufferCount] >= 0 &&
            framebufferTexture[framebufferCount] == textureCount - 1)
            --textureCount;
        framebufferTexture[framebufferCount] = -1;
    }

    // The last planned texture is the external one, so it needs no storage here. Its index now
    // equals textureCount, the value that bindForDrawing, detachExternalTexture and stepTexture
    // look for.
    if (externalTexture && textureCount > 0) {
        --textureCount;
        if (!toTextures) needed[kExternalTextureColor] = true;
    }

    // Only a simple target that did not ask for depth and stencil goes without them.
    if (!simple || depthStencil) {
        if (context->packedDepthStencil)
            needed[kDepthStencil] = true;
        else
            needed[kDepth] = needed[kStencil] = true;
    }
    if (mode.coverageOnly) needed[kCoverage] = true;

    // Sizes.
    if (s < 2) {
        allocWidth = width;
        allocHeight = height;
        scale = 1.0f;
    } else {
        const int32_t m = std::max(width, height);
        scale = 2.0f;
        // When twice the longer side is too large, the integer division gives 1 or 0 and the scale
        // falls back to 1. With a limit of 4096, a side of 3000 would need 6000, and 4096 / 3000
        // is 1.
        if (int64_t(2) * m > context->maxSurfaceSize) scale = float(std::max(context->maxSurfaceSize / m, 1));
        allocWidth = int32_t(float(width) * scale);
        allocHeight = int32_t(float(height) * scale);
    }
    Size wanted{allocWidth, allocHeight};
    if (!isScreen && context->needsPowerOfTwoTextures)
        wanted = Size{renderTargetPowerOfTwo(wanted.width), renderTargetPowerOfTwo(wanted.height)};
    // Adopts the size of an existing renderbuffer that is large enough and has the same samples,
    // so a shrinking target keeps its storage. Only the first needed kind that exists is looked
    // at, because the attachments are meant to share one size.
    if (!exact && framebufferTexture[0] < 0) {
        for (int32_t kind = 0; kind < kRenderbufferKinds; ++kind) {
            if (!needed[kind] || renderbuffers[kind] == 0) continue;
            const Size& have = renderbufferSize[kind];
            if (have.width >= wanted.width && have.height >= wanted.height &&
                renderbufferColorSamples[kind] == n && renderbufferCoverageSamples[kind] == v)
                wanted = have;
            break;
        }
    }
    // The platform fixes the size of its own renderbuffer, so that size is taken as it is and not
    // rounded up.
    if (externalColor) context->drawableSize(&wanted.width, &wanted.height);
    if (!externalColor) {
        wanted.width = renderTargetRoundUp(wanted.width, kRenderTargetSizeStep);
        wanted.height = renderTargetRoundUp(wanted.height, kRenderTargetSizeStep);
    }
    // Sizes come from content: nothing is allocated beyond the largest surface.
    const int32_t largest = context->maxSurfaceSize;
    if (largest > 0 && (wanted.width > largest || wanted.height > largest || allocWidth > largest ||
                        allocHeight > largest)) {
        // Releasing also sets needsRebuild, so a later bind tries again, perhaps with a smaller
        // size.
        releaseGL();
        return false;
    }

    // Framebuffers.
    for (int32_t i = 0; i < kMaxFramebuffers; ++i) {
        if (i < framebufferCount && framebuffers[i] == 0) gl().glGenFramebuffers(1, &framebuffers[i]);
        if (i >= framebufferCount && framebuffers[i] != 0) {
            // The display context is told before the deletion, because GL may hand the same name
            // out again for a new framebuffer.
            if (displayContext) displayContext->forgetFramebuffer(framebuffers[i]);
            gl().glDeleteFramebuffers(1, &framebuffers[i]);
            framebuffers[i] = 0;
        }
    }
    // Everything is detached before storage is replaced. GL detaches a deleted object only from
    // the framebuffer bound at that moment; left on another one, it would keep its memory alive.
    for (int32_t i = 0; i < framebufferCount; ++i) {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        if (i == 0) {
            gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            if (context->coverageSample)
                gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COVERAGE_ATTACHMENT_NV, GL_RENDERBUFFER, 0);
        }
    }
    markDisplayDirty();

    // Renderbuffers; an attached external colour renderbuffer must be attached again.
    renderbuffers[kExternalColor] = 0;
    // The name stays 0 until attachColorRenderbuffer supplies it, but the size is recorded now
    // because the output size below may be read from it.
    if (externalColor) renderbufferSize[kExternalColor] = wanted;
    for (int32_t kind = 0; kind < kRenderbufferKinds; ++kind) {
        if (kind == kExternalColor) continue;
        if (!needed[kind]) {
            if (renderbuffers[kind] != 0) gl().glDeleteRenderbuffers(1, &renderbuffers[kind]);
            renderbuffers[kind] = 0;
            continue;
        }
        if (!buildRenderbuffer(kind, wanted, n, v, exact)) return false;
    }

    // Textures.
    const int32_t lastTexture = textureCount - 1;
    // Surplus textures are deleted before the needed ones are built, which keeps peak memory
    // lower.
    for (int32_t i = 0; i < kMaxTextures; ++i) {
        if (i < textureCount) continue;
        if (textures[i] != 0) gl().glDeleteTextures(1, &textures[i]);
        textures[i] = 0;
        textureSize[i] = Size{};
    }
    // Texture 0 takes the same size as the renderbuffers, since it may share framebuffer 0 with
    // them. The last texture of an offscreen target holds the finished image and needs only the
    // logical size. Others take the supersampled size.
    for (int32_t i = 0; i < textureCount; ++i) {
        Size size{allocWidth, allocHeight};
        if (i == 0)
            size = wanted;
        else if (i == lastTexture && !isScreen && !externalTexture)
            size = Size{width, height};
        if (!buildTexture(i, size, i == 0 && exact)) return false;
    }

    // Attachments.
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    markDisplayDirty();
    // Only running out of memory counts as failure here; attachments that don't fit together show
    // up in the completeness checks made once colour is attached.
    auto attachRenderbuffer = [&](GLenum point, int32_t kind) {
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, renderbuffers[kind]);
        return drainGLErrors() != GL_OUT_OF_MEMORY;
    };
    bool attached = true;
    // One packed renderbuffer goes to both attachment points, because OpenGL ES 2 has no combined
    // depth and stencil point.
    if (renderbuffers[kDepthStencil]) {
        attached = attachRenderbuffer(GL_DEPTH_ATTACHMENT, kDepthStencil) &&
                   attachRenderbuffer(GL_STENCIL_ATTACHMENT, kDepthStencil);
    } else {
        if (renderbuffers[kDepth]) attached = attachRenderbuffer(GL_DEPTH_ATTACHMENT, kDepth);
        if (attached && renderbuffers[kStencil])
            attached = attachRenderbuffer(GL_STENCIL_ATTACHMENT, kStencil);
    }
    if (attached && renderbuffers[kCoverage])
        attached = attachRenderbuffer(GL_COVERAGE_ATTACHMENT_NV, kCoverage);
    const int32_t colorKind = renderbuffers[kMultisampleColor]       ? kMultisampleColor
                              : renderbuffers[kExternalTextureColor] ? kExternalTextureColor
                                                                     : -1;
    if (attached && colorKind >= 0)
        attached = attachRenderbuffer(GL_COLOR_ATTACHMENT0, colorKind) &&
                   gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (attached && toTextures) {
        for (int32_t i = 0; i < framebufferCount && attached; ++i) {
            // Skips framebuffers without a texture, and the external texture, whose index equals
            // textureCount and which bindForDrawing attaches on each bind.
            const int32_t index = framebufferTexture[i];
            if (index < 0 || index >= textureCount) continue;
            gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
            gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[index],
                                        0);
            attached = gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
    }
    if (!attached) {
        releaseGL();
        return false;
    }

    // The result's size.
    if (externalTexture) {
        outputWidth = width;
        outputHeight = height;
    } else if (textureCount == 0) {
        int32_t kind = colorKind >= 0 ? colorKind : -1;
        // With no colour renderbuffer of its own, the target reports the size of the first one it
        // has. The external one is tested by flag, as its name is still 0.
        for (int32_t k = 0; kind < 0 && k < kRenderbufferKinds; ++k)
            if (renderbuffers[k] || (k == kExternalColor && externalColor)) kind = k;
        const Size size = kind >= 0 ? renderbufferSize[kind] : wanted;
        outputWidth = size.width;
        outputHeight = size.height;
    } else {
        outputWidth = textureSize[lastTexture].width;
        outputHeight = textureSize[lastTexture].height;
    }
    // If the last step did not write the scaled-down image into the last texture, the size found
    // above is in supersampled pixels and is divided back. A screen 100 wide drawn at scale 2 into
    // a new texture gets 200, rounded up to 224, and reports 112.
    if (s > 1) {
        bool producesLast = false;
        if (resolveStepCount > 0) {
            const ResolveStep& last = resolveSteps[resolveStepCount - 1];
            const int32_t produced = last.kind == kCopyStep ? last.texture
                                     : last.destination < framebufferCount
                                         ? framebufferTexture[last.destination]
                                         : -1;
            producesLast = produced >= 0 && produced == (externalTexture ? textureCount : lastTexture);
        }
        if (!producesLast) {
            outputWidth = int32_t(float(outputWidth) / scale);
            outputHeight = int32_t(float(outputHeight) / scale);
        }
    }

    needsRebuild = 0;
    builtQuality = quality;
    builtSimple = simple;
    builtDepthStencil = depthStencil;
    return true;
}

// Keeps the renderbuffer if samples and size allow, otherwise replaces it. All kinds are built
// with the same sample counts, because GL calls a framebuffer incomplete when its attachments
// disagree on them.
bool GLRenderTarget::buildRenderbuffer(int32_t kind, Size wanted, int32_t colorSamples,
                                       int32_t coverageSamples, bool exact) {
    GLuint& name = renderbuffers[kind];
    Size& have = renderbufferSize[kind];
    if (name != 0) {
        const bool samplesMatch = renderbufferColorSamples[kind] == colorSamples &&
                                  renderbufferCoverageSamples[kind] == coverageSamples;
        const bool fits = exact ? have.width == wanted.width && have.height == wanted.height
                                : have.width >= wanted.width && have.height >= wanted.height;
        if (samplesMatch && fits) return true;
        gl().glDeleteRenderbuffers(1, &name);
        name = 0;
        // A replacement never shrinks in either direction: 256x128 asked for 128x256 becomes
        // 256x256. Sizes that alternate therefore stop causing new allocations.
        if (!exact) wanted = Size{std::max(have.width, wanted.width), std::max(have.height, wanted.height)};
    }
    // Clears errors left by earlier calls, so that the check below judges only the creation of the
    // name.
    drainGLErrors();
    gl().glGenRenderbuffers(1, &name);
    if (drainGLErrors() != GL_NO_ERROR || name == 0) {
        name = 0;
        return false;
    }
    gl().glBindRenderbuffer(GL_RENDERBUFFER, name);
    // Formats are tried in order until the driver accepts one. With low precision targets the
    // 4-bit colour format goes first and the 8-bit one becomes the fallback.
    GLenum formats[3] = {GL_RGBA8, GL_RGBA4, GL_RGBA};
    int32_t formatCount = 3;
    if (kind == kMultisampleColor || kind == kExternalTextureColor) {
        if (context->lowPrecisionTargets) std::swap(formats[0], formats[1]);
    } else if (kind == kDepth) {
        formats[0] = GL_DEPTH_COMPONENT16;
        formats[1] = GL_DEPTH_COMPONENT;
        formatCount = 2;
    } else {
        formats[0] = kind == kStencil        ? GL_STENCIL_INDEX8
                     : kind == kDepthStencil ? GL_DEPTH24_STENCIL8
                                             : GL_COVERAGE_COMPONENT_NV;
        formatCount = 1;
    }
    bool stored = false;
    for (int32_t i = 0; i < formatCount && !stored; ++i) {
        if (colorSamples > 0 || coverageSamples > 0)
            context->renderbufferStorageSamples(GL_RENDERBUFFER, coverageSamples, colorSamples, formats[i],
                                                wanted.width, wanted.height);
        else
            gl().glRenderbufferStorage(GL_RENDERBUFFER, formats[i], wanted.width, wanted.height);
        stored = drainGLErrors() == GL_NO_ERROR;
    }
    gl().glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!stored) {
        // Drops the whole target, not just this renderbuffer. It also resets the name and size
        // that the references above point to.
        releaseGL();
        return false;
    }
    have = wanted;
    renderbufferColorSamples[kind] = colorSamples;
    renderbufferCoverageSamples[kind] = coverageSamples;
    return true;
}

bool GLRenderTarget::buildTexture(int32_t index, Size wanted, bool exact) {
    GLuint& name = textures[index];
    Size& have = textureSize[index];
    if (name != 0) {
        const bool fits = exact ? have.width == wanted.width && have.height == wanted.height
                                : have.width >= wanted.width && have.height >= wanted.height;
        if (fits) return true;
        gl().glDeleteTextures(1, &name);
        name = 0;
        if (!exact) wanted = Size{std::max(have.width, wanted.width), std::max(have.height, wanted.height)};
    }
    gl().glGenTextures(1, &name);
    gl().glBindTexture(GL_TEXTURE_2D, name);
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, wanted.width, wanted.height, 0, GL_RGBA,
                      context->lowPrecisionTargets ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE, nullptr);
    // At scale 2 the centre of each destination pixel falls where four texels meet, so linear
    // filtering averages them. At scale 1 texels map one to one. bindOutputTexture compares its
    // filter with this field.
    textureFilter = scale == 1.0f ? GL_NEAREST : GL_LINEAR;
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(textureFilter));
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(textureFilter));
    // OpenGL ES 2 samples textures whose sides aren't powers of two only with clamped edges and no
    // mipmaps; other settings would read as black.
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl().glBindTexture(GL_TEXTURE_2D, 0);
    // Storage the driver could not give leaves no half-made target behind.
    if (drainGLErrors() == GL_OUT_OF_MEMORY) {
        releaseGL();
        return false;
    }
    have = wanted;
    return true;
}

// Makes the target ready to receive drawing, rebuilding it first if needed. False means nothing
// can be drawn. The order matters: the external texture is attached and old pixels are copied back
// before framebuffer 0 is bound, as both change the binding.
bool GLRenderTarget::bindForDrawing(const Zunder::SRECT* viewport, bool setViewport) {
    if (needsRebuild) {
        markDisplayDirty();
        if (!rebuild()) return false;
    }
    if (externalTexture) {
        const bool toTextures = colorToTextures();
        for (int32_t i = 0; i < framebufferCount; ++i) {
            if (framebufferTexture[i] != textureCount) continue;
            displayContext->bindFramebuffer(framebuffers[i]);
            if (toTextures) {
                gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                            externalTexture, 0);
            } else {
                gl().glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[kExternalTextureColor]);
                gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                               renderbuffers[kExternalTextureColor]);
            }
            if (gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        }
    }
    // Brings pixels already on the display back into texture 0, so drawing can continue over them.
    // It needs a screen that has a texture and at least one resolve step.
    if (copyBackPending && isScreen && resolveStepCount > 0 && textureCount > 0 && !copyBackRect.isEmpty()) {
        displayContext->bindFramebuffer(0);
        gl().glBindTexture(GL_TEXTURE_2D, textures[0]);
        const Zunder::SRECT& r = copyBackRect;
        // GL counts y from the bottom, so both offsets are flipped, each by its own height. With
        // height 480, a texture 512 high and y from 20 to 100, 80 rows are read from 380 and
        // written at 412.
        gl().glCopyTexSubImage2D(GL_TEXTURE_2D, 0, r.xmin, textureSize[0].height - r.ymax, r.xmin,
                                 height - r.ymax, r.xmax - r.xmin, r.ymax - r.ymin);
    }
    // Cleared even if no copy was made, so a request that did not apply is not carried into a
    // later frame.
    copyBackPending = 0;
    displayContext->bindFramebuffer(framebuffers[0]);
    if (setViewport) {
        if (viewport)
            displayContext->setViewport(*viewport, 1.0f);
        else
            displayContext->setViewport(Zunder::SRECT{0, allocWidth, 0, allocHeight}, scale);
    }
    return true;
}

// Binds the finished image for sampling: the external texture if there is one, otherwise the last
// texture. A target that holds only renderbuffers has nothing to sample and returns false. A
// filterMode of 2 means linear, other values nearest.
bool GLRenderTarget::bindOutputTexture(uint32_t unit, int32_t filterMode) {
    if (needsRebuild) {
        markDisplayDirty();
        if (!rebuild()) return false;
    }
    const GLuint texture = externalTexture    ? externalTexture
                           : textureCount > 0 ? textures[textureCount - 1]
                                              : 0;
    if (texture == 0) return false;
    gl().glActiveTexture(GL_TEXTURE0 + unit);
    gl().glBindTexture(GL_TEXTURE_2D, texture);
    const GLenum filter = filterMode == 2 ? GL_LINEAR : GL_NEAREST;
    if (filter != textureFilter) {
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
        textureFilter = filter;
    }
    return true;
}

// Undoes the attachment made in bindForDrawing, which has to run again before the next drawing. GL
// leaves results undefined when a texture is sampled while it is attached to the framebuffer being
// drawn to.
void GLRenderTarget::detachExternalTexture() {
    const bool toTextures = colorToTextures();
    for (int32_t i = 0; i < framebufferCount; ++i) {
        if (framebufferTexture[i] != textureCount) continue;
        displayContext->bindFramebuffer(framebuffers[i]);
        if (toTextures) {
            gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        } else {
            gl().glBindRenderbuffer(GL_RENDERBUFFER, 0);
            gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        }
    }
}

// Attaches a colour renderbuffer owned by the caller to the last framebuffer, the one the final
// step writes to. The same name is skipped unless force is set. On failure the recorded name goes
// back to 0, so the next call tries again.
bool GLRenderTarget::attachColorRenderbuffer(GLuint renderbuffer, bool force) {
    if (needsRebuild) {
        markDisplayDirty();
        // Tells rebuild to plan for an external renderbuffer although none is recorded yet.
        // Without the flag it would plan a colour buffer of its own and a rounded size.
        attachingExternalColor = 1;
        const bool built = rebuild();
        attachingExternalColor = 0;
        if (!built) return false;
    }
    if (!force && renderbuffer != 0 && renderbuffers[kExternalColor] == renderbuffer) return true;
    const int32_t last = std::max(framebufferCount - 1, 0);
    displayContext->bindFramebuffer(framebuffers[last]);
    drainGLErrors();
    gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    if (drainGLErrors() != GL_NO_ERROR ||
        gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        renderbuffers[kExternalColor] = 0;
        return false;
    }
    renderbuffers[kExternalColor] = renderbuffer;
    return true;
}

// Copies from the framebuffer being read into the texture bound by the caller, at the same offset
// in both.
void GLRenderTarget::copyIntoTexture(const Zunder::SRECT& scaled) {
    if (scaled.isEmpty()) return;
    gl().glCopyTexSubImage2D(GL_TEXTURE_2D, 0, scaled.xmin, scaled.ymin, scaled.xmin, scaled.ymin,
                             scaled.xmax - scaled.xmin, scaled.ymax - scaled.ymin);
}

// Compiles the program on first use and keeps it. On failure all three names return to 0, so
// nothing half-made remains and a later call starts over.
bool GLRenderTarget::ensureBlitProgram() {
    if (blitProgram) return true;
    auto compile = [&](GLenum type, const char* const* lines, GLsizei count) -> GLuint {
        const GLuint shader = gl().glCreateShader(type);
        gl().glShaderSource(shader, count, lines, nullptr);
        gl().glCompileShader(shader);
        GLint status = 0;
        gl().glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        if (status != GL_TRUE) {
            gl().glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    blitVertexShader = compile(GL_VERTEX_SHADER, kBlitVertexSource, GLsizei(std::size(kBlitVertexSource)));
    blitFragmentShader =
        compile(GL_FRAGMENT_SHADER, kBlitFragmentSource, GLsizei(std::size(kBlitFragmentSource)));
    bool linked = false;
    if (blitVertexShader && blitFragmentShader) {
        blitProgram = gl().glCreateProgram();
        gl().glAttachShader(blitProgram, blitVertexShader);
        gl().glAttachShader(blitProgram, blitFragmentShader);
        blitPositionLocation = 0;
        blitTextureLocation = 1;
        // Attribute locations take effect only when the program is linked, so they are bound
        // before that.
        gl().glBindAttribLocation(blitProgram, GLuint(blitPositionLocation), "posAttr");
        gl().glBindAttribLocation(blitProgram, GLuint(blitTextureLocation), "texAttr");
        gl().glLinkProgram(blitProgram);
        GLint status = 0;
        gl().glGetProgramiv(blitProgram, GL_LINK_STATUS, &status);
        linked = status == GL_TRUE;
    }
    if (!linked) {
        if (blitProgram) gl().glDeleteProgram(blitProgram);
        if (blitVertexShader) gl().glDeleteShader(blitVertexShader);
        if (blitFragmentShader) gl().glDeleteShader(blitFragmentShader);
        blitProgram = blitVertexShader = blitFragmentShader = 0;
        return false;
    }
    blitImageLocation = gl().glGetUniformLocation(blitProgram, "img");
    // A uniform is set on the program in use, hence the order. Unit 0 matches the GL_TEXTURE0 that
    // resolve selects before each step.
    gl().glUseProgram(blitProgram);
    gl().glUniform1i(blitImageLocation, 0);
    return true;
}

// Draws one rectangle from the larger texture into the bound framebuffer. rect is in logical
// pixels and scaled in those of the source. The scissor stays enabled afterwards, which is one
// reason the blit step turns it off.
void GLRenderTarget::drawDownsampled(const Zunder::SRECT& rect, const Zunder::SRECT& scaled,
                                     int32_t sourceTexture) {
    gl().glViewport(0, 0, width, height);
    gl().glEnable(GL_SCISSOR_TEST);
    gl().glScissor(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
    const float w = float(width), h = float(height);
    const Size source = sourceTexture >= 0 && sourceTexture < kMaxTextures ? textureSize[sourceTexture]
                                                                           : Size{allocWidth, allocHeight};
    // Divides by the real size of the texture, which may be larger than the image. An image 200
    // wide in a texture 224 wide ends at about 0.89, not at 1. The minimum of 1 prevents division
    // by zero.
    const float sw = float(std::max(source.width, 1)), sh = float(std::max(source.height, 1));
    const float positions[8] = {float(rect.xmin) / w, float(rect.ymin) / h, float(rect.xmin) / w,
                                float(rect.ymax) / h, float(rect.xmax) / w, float(rect.ymin) / h,
                                float(rect.xmax) / w, float(rect.ymax) / h};
    const float coordinates[8] = {float(scaled.xmin) / sw, float(scaled.ymin) / sh, float(scaled.xmin) / sw,
                                  float(scaled.ymax) / sh, float(scaled.xmax) / sw, float(scaled.ymin) / sh,
                                  float(scaled.xmax) / sw, float(scaled.ymax) / sh};
    gl().glUseProgram(blitProgram);
    // With a buffer bound, GL would read the two array pointers as offsets into it instead of as
    // client memory.
    gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl().glDisable(GL_BLEND);
    gl().glDisable(GL_DEPTH_TEST);
    gl().glDisable(GL_STENCIL_TEST);
    gl().glVertexAttribPointer(GLuint(blitPositionLocation), 2, GL_FLOAT, GL_FALSE, 0, positions);
    gl().glEnableVertexAttribArray(GLuint(blitPositionLocation));
    gl().glVertexAttribPointer(GLuint(blitTextureLocation), 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    gl().glEnableVertexAttribArray(GLuint(blitTextureLocation));
    gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl().glDisableVertexAttribArray(GLuint(blitTextureLocation));
}

// Plays the planned steps for one rectangle, or for the whole target when rect is null. It expects
// framebuffer 0 still bound from bindForDrawing. Returns false only when the downsampling program
// can't be built.
bool GLRenderTarget::resolve(const Zunder::SRECT* rect) {
    const Zunder::SRECT whole{0, width, 0, height};
    const Zunder::SRECT area = rect ? *rect : whole;
    const Zunder::SRECT scaled = renderTargetScaled(area, scale);
    // Into a kept single-sample copy goes only what was drawn since the last resolve.
    Zunder::SRECT changed = area;
    if (!changedAll && keepsSingleSampleCopy()) Zunder::SRECT::setIntersection(changed, area, changedArea);
    const bool nothingChanged =
        changed.isEmpty() || changed.xmin >= changed.xmax || changed.ymin >= changed.ymax;
    // Fills an external texture that could not be attached. The copy reads the framebuffer bound
    // at this point, so it has to come before the loop binds others.
    if (externalTexture && !colorToTextures()) {
        gl().glBindTexture(GL_TEXTURE_2D, externalTexture);
        copyIntoTexture(scaled);
    }
    for (int32_t i = 0; i < resolveStepCount; ++i) {
        const ResolveStep& step = resolveSteps[i];
        if (step.kind == kDownsampleStep && !ensureBlitProgram()) {
            markDisplayDirty();
            return false;
        }
        // A blit or multisample resolve has both ends and binds them to the separate read and draw
        // points. A copy step has only a source, and a downsample step only a destination.
        if (step.source >= 0 && step.destination >= 0) {
            gl().glBindFramebuffer(GL_READ_FRAMEBUFFER, framebufferName(step.source));
            gl().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebufferName(step.destination));
        } else if (step.source >= 0) {
            gl().glBindFramebuffer(GL_FRAMEBUFFER, framebufferName(step.source));
        } else if (step.destination >= 0) {
            gl().glBindFramebuffer(GL_FRAMEBUFFER, framebufferName(step.destination));
        }
        gl().glActiveTexture(GL_TEXTURE0);
        gl().glBindTexture(GL_TEXTURE_2D, stepTexture(step.texture));
        switch (step.kind) {
            case kBlitStep: {
                // A blit is clipped by the scissor, which the frame may have left on.
                gl().glDisable(GL_SCISSOR_TEST);
                const bool intoCopy = i == 0 && keepsSingleSampleCopy();
                // Leaves the switch but not the loop: the copy is already up to date, and the
                // second blit still has to send it to the platform's renderbuffer.
                if (intoCopy && nothingChanged) break;
                const Zunder::SRECT& to = intoCopy ? changed : area;
                const Zunder::SRECT from = intoCopy ? renderTargetScaled(changed, scale) : scaled;
                context->blitFramebuffer(from.xmin, from.ymin, from.xmax, from.ymax, to.xmin, to.ymin,
                                         to.xmax, to.ymax, GL_COLOR_BUFFER_BIT,
                                         scale == 1.0f ? GL_NEAREST : GL_LINEAR);
                break;
            }
            case kMultisampleResolveStep:
                gl().glEnable(GL_SCISSOR_TEST);
                // This resolve call takes no rectangle, so the scissor is what limits it to the
                // area.
                gl().glScissor(scaled.xmin, scaled.ymin, scaled.xmax - scaled.xmin,
                               scaled.ymax - scaled.ymin);
                context->resolveMultisampleFramebuffer();
                break;
            case kCopyStep:
                copyIntoTexture(scaled);
                break;
            default:
                drawDownsampled(area, scaled, step.texture);
                break;
        }
        // Once the source is resolved, the depth and stencil of a screen are not needed, and
        // dropping them spares tiled hardware from writing them to memory. Colour is left out of
        // the list, which leaves the multisampled frame there for keepsFrame.
        if (step.source >= 0 && isScreen && context->discardFramebuffer) {
            GLenum attachments[3];
            GLsizei count = 0;
            if (renderbuffers[kDepthStencil] || renderbuffers[kDepth])
                attachments[count++] = GL_DEPTH_ATTACHMENT;
            if (renderbuffers[kDepthStencil] || renderbuffers[kStencil])
                attachments[count++] = GL_STENCIL_ATTACHMENT;
            if (count > 0) context->discardAttachments(GL_READ_FRAMEBUFFER, count, attachments);
        }
        markDisplayDirty();
    }
    if (isScreen) frameResolved = 1;
    // A resolve of part of the target leaves the rest of what changed still to go.
    if (!rect) {
        changedAll = 0;
        changedArea.setEmpty();
    }
    return true;
}

// Deletes what this target owns and returns it to the unbuilt state; the next bind rebuilds it.
// Calling it twice does no harm, as deleted names are set to 0.
void GLRenderTarget::releaseGL() {
    if (!context) return;
    for (GLuint& framebuffer : framebuffers) {
        if (framebuffer == 0) continue;
        if (displayContext) displayContext->forgetFramebuffer(framebuffer);
        gl().glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
    // The external renderbuffer belongs to the caller, so its name is cleared before the loop that
    // deletes the others.
    renderbuffers[kExternalColor] = 0;
    for (int32_t kind = 0; kind < kRenderbufferKinds; ++kind) {
        if (renderbuffers[kind]) gl().glDeleteRenderbuffers(1, &renderbuffers[kind]);
        renderbuffers[kind] = 0;
        renderbufferSize[kind] = Size{};
        renderbufferColorSamples[kind] = renderbufferCoverageSamples[kind] = 0;
    }
    for (int32_t i = 0; i < kMaxTextures; ++i) {
        if (textures[i]) gl().glDeleteTextures(1, &textures[i]);
        textures[i] = 0;
        textureSize[i] = Size{};
    }
    textureCount = 0;
    framebufferCount = 0;
    if (blitProgram) gl().glDeleteProgram(blitProgram);
    if (blitVertexShader) gl().glDeleteShader(blitVertexShader);
    if (blitFragmentShader) gl().glDeleteShader(blitFragmentShader);
    blitProgram = blitVertexShader = blitFragmentShader = 0;
    resolveStepCount = 0;
    needsRebuild = 1;
    frameResolved = 0;
    changedAll = 1;
}

}  // namespace render
