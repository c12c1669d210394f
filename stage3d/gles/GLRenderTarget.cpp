/*
 * Allocates, binds and releases the GL objects behind a render target, and moves textures on and
 * off its colour outputs. A configuration that differs from the allocated one releases everything
 * and builds it again, either on the surface's platform framebuffer or as a framebuffer object.
 * Single-sampled outputs draw straight into the attached texture, while multisampled ones draw
 * into renderbuffers that are resolved into the texture on detach. The context caches the bound
 * framebuffer, the texture of unit 0, the viewport and the scissor, so code here that changes GL
 * behind that cache must update or invalidate it. Draw buffer changes are only marked, and reach
 * GL in the next `bindForDrawing`.
 */
#include "stage3d/gles/GLRenderTarget.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/Stage3DSurface.h"
#include "stage3d/core/TextureCore.h"
#include "stage3d/gles/GLDeviceCapabilities.h"
#include "stage3d/gles/GLResourceOwner.h"
#include "stage3d/gles/GLTextureBinding.h"

namespace stage3d {

namespace {

// The GL target a texture is attached through: its cube face, or its own target.
GLenum attachTarget(const GLTextureBinding& binding, uint32_t face) {
    // GL numbers the six cube faces in sequence from positive X, so face 3 gives negative Y. The
    // face is not range-checked here, and is ignored for other targets.
    return binding.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                                 : binding.target;
}

// Takes the name by reference and zeroes it, so that a repeated call does nothing and a later test
// for zero shows the buffer as gone.
void deleteRenderbuffer(const render::GLFunctions& gl, uint32_t& name) {
    if (name) gl.glDeleteRenderbuffers(1, &name);
    name = 0;
}

}  // namespace

GLRenderTarget::GLRenderTarget(GLResourceOwner* context, render::Stage3DSurface* surface, bool isBackBuffer)
    : drawBuffers{GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE},
      surface(surface),
      context(context),
      isBackBuffer(isBackBuffer) {}

GLRenderTarget::~GLRenderTarget() {
    releaseGLObjects();
}

bool GLRenderTarget::matches(const RenderTargetConfig& config, uint32_t textureFormat, bool optimize) const {
    return isSameConfiguration(config.width, config.height, config.antiAlias, config.enableDepthAndStencil,
                               textureFormat, optimize, nullptr, nullptr);
}

bool GLRenderTarget::configure(const RenderTargetConfig& config, uint32_t textureFormat, bool optimize) {
    // `isBackBuffer` is passed as `platform`, but `create` uses the platform framebuffer only if
    // the surface has one.
    return configure(config.width, config.height, config.antiAlias, config.enableDepthAndStencil,
                     textureFormat, optimize, isBackBuffer);
}

void GLRenderTarget::attach(uint32_t colorIndex, TextureCore* texture, uint32_t surfaceSelector) {
    // Output 0 has its own path because it replaces the target's colour texture or shares its
    // multisampled buffer, whereas the others add an attachment and a draw buffer.
    if (colorIndex == 0)
        attachTexture(texture, surfaceSelector);
    else
        attachTextureAt(texture, surfaceSelector, colorIndex);
}

void GLRenderTarget::detach(uint32_t colorIndex) {
    if (colorIndex >= 4 || !attached[colorIndex] || !context) return;
    GLTextureBinding* binding = attached[colorIndex];
    const uint32_t face = attachedFaces[colorIndex];
    // The slot is emptied before the GL work, so it is free for another texture even if
    // `finishDetach` returns early.
    attached[colorIndex] = nullptr;
    attachedFaces[colorIndex] = 0;
    // `finishDetach` edits the attachments of whichever framebuffer is bound, so this one must be
    // bound first.
    bindFramebufferCached();
    finishDetach(binding, face, colorIndex);
}

// Compares a request with what is allocated, not with the size drawn now. The rounded size is
// handed back whether or not the request matches, provided that both pointers are given.
bool GLRenderTarget::isSameConfiguration(uint32_t w, uint32_t h, uint32_t antiAliasWanted, bool depthWanted,
                                         uint32_t formatWanted, bool optimize, uint32_t* outWidth,
                                         uint32_t* outHeight) const {
    if (surface->needsPowerOfTwo()) {
        // A request for 300 by 200 becomes 512 by 256, and a zero side becomes 1.
        w = std::bit_ceil(std::max(w, 1u));
        h = std::bit_ceil(std::max(h, 1u));
    }
    const bool same = w == allocatedWidth && h == allocatedHeight &&
                      depthWanted == bool(allocatedDepthAndStencil) &&
                      antiAliasWanted == allocatedAntiAlias && formatWanted == format &&
                      optimize == bool(optimizeForRenderToTexture);
    if (outWidth && outHeight) {
        *outWidth = w;
        *outHeight = h;
    }
    return same;
}

bool GLRenderTarget::configure(uint32_t w, uint32_t h, uint32_t antiAliasWanted, bool depthWanted,
                               uint32_t formatWanted, bool optimize, bool platform) {
    // On a match this is the whole change. With power-of-two sizes, a target allocated at 512 by
    // 256 thus serves a request for 300 by 200 without new storage.
    width = w;
    height = h;
    uint32_t allocatedW = w, allocatedH = h;
    if (isSameConfiguration(w, h, antiAliasWanted, depthWanted, formatWanted, optimize, &allocatedW,
                            &allocatedH))
        return true;
    return create(allocatedW, allocatedH, antiAliasWanted, depthWanted, formatWanted, optimize, platform);
}

bool GLRenderTarget::ensureCapacity(uint32_t w, uint32_t h, uint32_t antiAliasWanted, bool depthWanted,
                                    uint32_t formatWanted, bool platform) {
    // Reuse is for the platform framebuffer alone. One allocated at 800 by 600 takes 640 by 480 as
    // it is, while 900 by 600 goes to `create`. An unneeded depth buffer does no harm, but the
    // antialiasing and format must be equal.
    if (platformMode && allocatedWidth >= w && allocatedHeight >= h &&
        (allocatedDepthAndStencil || !depthWanted) && antiAlias == antiAliasWanted &&
        format == formatWanted) {
        // The allocated size stays as it was, so growing back to it later needs no new allocation
        // either.
        width = w;
        height = h;
        depthAndStencil = depthWanted;
        return true;
    }
    return create(w, h, antiAliasWanted, depthWanted, formatWanted, false, platform);
}

// Builds the target from nothing. The old objects and sizes go first, and the new sizes are
// recorded only at the end, so after a failure the allocated size is 0 and a request with a
// nonzero size does not match it.
bool GLRenderTarget::create(uint32_t w, uint32_t h, uint32_t antiAliasWanted, bool depthWanted,
                            uint32_t formatWanted, bool optimize, bool platform) {
    if (!context) return false;
    const render::GLFunctions& gl = context->gl();
    releaseGLObjects();
    context->invalidateViewport();
    context->invalidateScissor();
    if (platform && surface->hasPlatformFramebuffer()) {
        platformMode = 1;
        if (formatWanted != kFormatBgra) return false;
        if (!surface->configurePlatformBackBuffer(w, h, antiAliasWanted, depthWanted)) return false;
        surface->setPlatformSamples(antiAliasWanted);
        multisampled = antiAliasWanted != 0;
        // The antialiasing level is an exponent: 0, 1 and 2 give 1, 2 and 4 samples, and higher
        // levels stay at 4.
        samples = antiAliasWanted <= 2 ? uint32_t(1) << antiAliasWanted : 4;
        if (!surface->bindPlatformFramebuffer()) return false;
    } else if (!createTextureTarget(w, h, antiAliasWanted, depthWanted, formatWanted)) {
        return false;
    }
    // Both branches leave their framebuffer bound, so this one check covers either.
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    context->setCachedUnitTexture(0, 0);
    // A framebuffer object has a nonzero name, so recording 0 makes the next `bindForDrawing` bind
    // it again and invalidate the viewport and scissor.
    context->setCachedFramebuffer(0);
    currentColorTexture = 0;
    width = allocatedWidth = w;
    height = allocatedHeight = h;
    antiAlias = allocatedAntiAlias = antiAliasWanted;
    depthAndStencil = allocatedDepthAndStencil = depthWanted;
    format = formatWanted;
    optimizeForRenderToTexture = optimize;
    return true;
}

// A framebuffer object with a colour texture, a multisampled colour buffer in its place
// when GL grants one, and the depth and stencil buffers asked for.
bool GLRenderTarget::createTextureTarget(uint32_t w, uint32_t h, uint32_t antiAliasWanted, bool depthWanted,
                                         uint32_t formatWanted) {
    const render::GLFunctions& gl = context->gl();
    platformMode = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    if (!framebuffer) return false;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    samples = 0;
    uint32_t wanted = 0;
    if (antiAliasWanted != 0) {
        GLint most = 0;
        gl.glGetIntegerv(GL_MAX_SAMPLES, &most);
        // If the query fails the limit counts as 0, which turns multisampling off rather than
        // failing the target.
        if (!noGLError(gl)) most = 0;
        // The level is a power of two held to GL's limit: level 3 asks for 8 samples, and a limit
        // of 4 brings that to 4. Levels from 31 up give 0, since the shift would leave the 32-bit
        // range.
        wanted =
            std::min<uint32_t>(uint32_t(std::max(most, 0)), antiAliasWanted < 31 ? 1u << antiAliasWanted : 0);
    }

    const uint32_t textureTarget = surface->textureTarget();
    gl.glGenTextures(1, &colorTextures[0]);
    if (!colorTextures[0]) return false;
    const GLTextureFormat none{};
    // A format past the end of the table uses the empty entry, so the array is not read out of
    // bounds.
    const GLTextureFormat& allocation =
        formatWanted < kGLTextureFormatCount ? context->device().textureFormats[formatWanted] : none;
    // Unit 0, whose cache entry the target zeroes; any other unit's entry would go stale.
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(textureTarget, colorTextures[0]);
    gl.glTexImage2D(textureTarget, 0, GLint(allocation.internalFormat), GLsizei(w), GLsizei(h), 0,
                    allocation.format, allocation.type, nullptr);
    gl.glTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(textureTarget, 0);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textureTarget, colorTextures[0], 0);
    multisampled = 0;

    // The multisampled buffer is RGBA8, so only the BGRA format gets one; other formats stay
    // single-sampled.
    if (formatWanted == kFormatBgra && wanted != 0 && gl.renderbufferStorageMultisampleProc &&
        (surface->glMajorVersion() > 2 || surface->hasExtension("GL_APPLE_framebuffer_multisample")))
        addMultisampledColor(wanted, w, h);
    // Comes after the colour buffer because the depth storage must have the sample count settled
    // there; GL calls a framebuffer with mixed counts incomplete. Failing to get depth fails the
    // target, unlike failing to get multisampling.
    return !depthWanted || addDepthAndStencil(w, h);
}

// Asks for `wanted` samples, halving after each refusal; without a count GL takes, or
// with a framebuffer GL cannot draw into, the target stays single-sampled.
void GLRenderTarget::addMultisampledColor(uint32_t wanted, uint32_t w, uint32_t h) {
    const render::GLFunctions& gl = context->gl();
    const uint32_t textureTarget = surface->textureTarget();
    gl.glGenRenderbuffers(1, &msaaColor[0]);
    if (!msaaColor[0]) return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, msaaColor[0]);
    // Starting at 8, the loop tries 8, 4, 2 and 1, and ends with `wanted` at 0 when all are
    // refused. That 0 then skips the attachment below.
    for (; wanted != 0; wanted >>= 1) {
        gl.renderbufferStorageMultisampleProc(GL_RENDERBUFFER, GLsizei(wanted), GL_RGBA8, GLsizei(w),
                                              GLsizei(h));
        if (noGLError(gl)) break;
    }
    samples = wanted;
    if (samples != 0) {
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor[0]);
        // GL may accept the storage and still not draw into it, so `multisampled` is set only once
        // the framebuffer is complete.
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) multisampled = 1;
    }
    if (multisampled) return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    deleteRenderbuffer(gl, msaaColor[0]);
    samples = 0;
    // The renderbuffer had taken the place of the colour texture at attachment 0, so the texture
    // is put back.
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textureTarget, colorTextures[0], 0);
}

// A combined depth-and-stencil buffer, else separate ones: 24-bit depth where the device
// has it (16-bit otherwise) and an 8-bit stencil buffer, dropped when GL cannot draw with
// it.
bool GLRenderTarget::addDepthAndStencil(uint32_t w, uint32_t h) {
    const render::GLFunctions& gl = context->gl();
    gl.glGenRenderbuffers(1, &depthStencilBuffer);
    if (!depthStencilBuffer) return false;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depthStencilBuffer);
    // The sample count must equal that of the colour buffer, or the framebuffer is incomplete.
    if (multisampled)
        gl.renderbufferStorageMultisampleProc(GL_RENDERBUFFER, GLsizei(samples), GL_DEPTH24_STENCIL8,
                                              GLsizei(w), GLsizei(h));
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h));
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (noGLError(gl)) {
        // The one buffer is attached twice, as depth and as stencil, which also works where GL has
        // no combined attachment point.
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                     depthStencilBuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                     depthStencilBuffer);
        if (noGLError(gl)) return true;
    }
    // Both points are cleared before the buffer is deleted, so the separate buffers below start
    // from a framebuffer without depth or stencil.
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    deleteRenderbuffer(gl, depthStencilBuffer);

    gl.glGenRenderbuffers(1, &depthBuffer);
    if (!depthBuffer) return false;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    bool deep = false;
    if (surface->hasExtension("GL_OES_depth24")) {
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(w), GLsizei(h));
        deep = noGLError(gl);
    }
    // Runs both when the extension is absent and when GL refused the 24-bit storage; the second
    // call then replaces the storage of the same buffer.
    if (!deep) gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(w), GLsizei(h));
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    gl.glGenRenderbuffers(1, &stencilBuffer);
    if (!stencilBuffer) return false;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, stencilBuffer);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, GLsizei(w), GLsizei(h));
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilBuffer);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Only stencil is given up. The depth buffer stays, and the result is still true; `create`
        // makes the final completeness check.
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        deleteRenderbuffer(gl, stencilBuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    }
    return true;
}

bool GLRenderTarget::bindForDrawing() {
    if (!context) return false;
    const render::GLFunctions& gl = context->gl();
    // The platform framebuffer is recorded as 0, the value `framebuffer` has in platform mode. A
    // change of target also invalidates the viewport and scissor, which were set for the previous
    // one.
    if (context->cachedFramebuffer() != framebuffer) {
        context->setCachedFramebuffer(framebuffer);
        context->invalidateViewport();
        context->invalidateScissor();
        if (platformMode) {
            if (!surface->bindPlatformFramebuffer()) return false;
        } else {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        }
    }
    // The draw buffer list belongs to the framebuffer object, so it is sent only after a change.
    // If the profile or GL does not allow it, the mark stays set.
    if (!platformMode && drawBuffersDirty && context->core()->profile() >= uint32_t(Profile::Standard) &&
        gl.drawBuffersProc) {
        gl.drawBuffersProc(4, drawBuffers);
        drawBuffersDirty = 0;
    }
    // Runs until `depthStencilReady` is set, so new depth and stencil contents are defined before
    // the first draw. Depth is cleared to 0, not to GL's default of 1. Colour is left alone, as
    // the clear names only the depth and stencil bits.
    if (depthStencilBuffer && !depthStencilReady) {
        gl.glClearStencil(0);
        // A clear obeys the write masks, so they are opened first. The context is told afterwards,
        // because its own record of the masks would otherwise be out of date.
        gl.glStencilMask(0xFF);
        gl.glClearDepthf(0.0f);
        gl.glDepthMask(GL_TRUE);
        gl.glClearColor(0, 0, 0, 1);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        depthStencilReady = 1;
        context->noteFullWriteMasks();
    }
    return true;
}

void GLRenderTarget::setReadRectangle(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    readX = x;
    readY = y;
    readWidth = w;
    readHeight = h;
}

void GLRenderTarget::setReadOffset(uint32_t x, uint32_t y) {
    readOffsetX = x;
    readOffsetY = y;
}

void GLRenderTarget::restoreDefaultFramebuffer() {
    // A recorded 0 already stands for the platform framebuffer, so there is nothing to bind.
    if (!context || context->cachedFramebuffer() == 0) return;
    context->setCachedFramebuffer(0);
    surface->bindPlatformFramebuffer();
}

// Binds without touching the viewport or scissor, unlike `bindForDrawing`; the attach and detach
// paths invalidate the viewport when they finish.
void GLRenderTarget::bindFramebufferCached() {
    if (context->cachedFramebuffer() == framebuffer) return;
    context->gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    context->setCachedFramebuffer(framebuffer);
}

// Puts a texture on output 0, which must be empty: an occupied slot is refused, so the old texture
// has to be detached first. A single-sampled target then draws directly into the texture; a
// multisampled one keeps its own buffer attached and fills the texture on detach.
bool GLRenderTarget::attachTexture(TextureCore* texture, uint32_t face) {
    if (!context) return false;
    GLTextureBinding* binding = glTextureBindingOf(texture);
    if (!binding || attached[0]) return false;
    attached[0] = binding;
    attachedFaces[0] = face;
    if (!binding->prepareAsRenderTarget(face)) return false;
    const render::GLFunctions& gl = context->gl();
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(binding->target, binding->textureName);
    const GLenum target = attachTarget(*binding, face);
    if (!multisampled) {
        bindFramebufferCached();
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, binding->textureName, 0);
    } else if (!texture->clearedFlag) {
        // A texture not cleared since it was last drawn takes what the multisampled
        // buffer holds (unclipped by any scissor).
        resolveInto(binding->textureName, target, 0);
    }
    // A texture marked as cleared lets `bindForDrawing` skip its first depth and stencil clear.
    // The mark is used up here, so the next attach sees it only if it has been set again.
    if (!depthStencilReady && texture->clearedFlag) depthStencilReady = 1;
    texture->clearedFlag = false;
    gl.glBindTexture(binding->target, 0);
    binding->resetSamplerState();
    // Unit 0 was used for this work and left empty, so the record must say so, or a later bind
    // could be skipped by mistake.
    context->setCachedUnitTexture(0, 0);
    context->invalidateViewport();
    return true;
}

// Puts a texture on one of outputs 1 to 3. Besides the attachment itself, the output needs an
// entry in the draw buffer list, and that reaches GL in the next `bindForDrawing`.
bool GLRenderTarget::attachTextureAt(TextureCore* texture, uint32_t face, uint32_t output) {
    if (!context || output >= 4) return false;
    GLTextureBinding* binding = glTextureBindingOf(texture);
    if (!binding || attached[output]) return false;
    attached[output] = binding;
    attachedFaces[output] = face;
    if (!binding->prepareAsRenderTarget(face)) return false;
    bindFramebufferCached();
    if (output < 1) return false;
    const render::GLFunctions& gl = context->gl();
    const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0 + output);
    // Entry and attachment share a number, as GL ES requires: output 2 writes to colour attachment
    // 2 or to nothing.
    drawBuffers[output] = attachment;
    const GLenum target = attachTarget(*binding, face);
    if (multisampled) {
        // The buffer is made the first time this output is used and kept until `releaseGLObjects`,
        // so later attaches reuse it. It takes the sample count of output 0, since the counts must
        // agree.
        if (!msaaColor[output]) {
            gl.glGenRenderbuffers(1, &msaaColor[output]);
            if (!msaaColor[output]) return false;
            gl.glBindRenderbuffer(GL_RENDERBUFFER, msaaColor[output]);
            gl.renderbufferStorageMultisampleProc(GL_RENDERBUFFER, GLsizei(samples), GL_RGBA8, GLsizei(width),
                                                  GLsizei(height));
            if (!noGLError(gl)) return false;
        }
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, msaaColor[output]);
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    } else {
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(binding->target, binding->textureName);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, binding->textureName, 0);
        gl.glBindTexture(binding->target, 0);
    }
    binding->resetSamplerState();
    context->setCachedUnitTexture(0, 0);
    context->invalidateViewport();
    drawBuffersDirty = 1;
    return true;
}

void GLRenderTarget::detachTexture(TextureCore* texture, uint32_t face) {
    if (!context) return;
    GLTextureBinding* binding = glTextureBindingOf(texture);
    // A request for a texture or face that is no longer in the slot is ignored, so it cannot take
    // off one attached since.
    if (!binding || binding != attached[0] || face != attachedFaces[0]) return;
    detach(0);
}

void GLRenderTarget::detachTextureAt(TextureCore* texture, uint32_t face, uint32_t output) {
    if (!context || output >= 4) return;
    GLTextureBinding* binding = glTextureBindingOf(texture);
    if (!binding || binding != attached[output] || face != attachedFaces[output]) return;
    detach(output);
}

// Resolves a multisampled output into the texture, or takes the texture off the
// framebuffer; the texture keeps what was drawn.
void GLRenderTarget::finishDetach(GLTextureBinding* binding, uint32_t face, uint32_t output) {
    if (!binding->finishRenderTarget(face)) return;
    const render::GLFunctions& gl = context->gl();
    const GLenum target = attachTarget(*binding, face);
    const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0 + output);
    if (output > 0 && output < 4) {
        if (multisampled) {
            resolveInto(binding->textureName, target, output);
            // The renderbuffer only leaves the framebuffer; its name stays in `msaaColor` for the
            // next attach.
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        } else {
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, 0, 0);
        }
        // Without this the list would still name an attachment that is now empty.
        drawBuffers[output] = GL_NONE;
        drawBuffersDirty = 1;
    } else if (multisampled) {
        // The multisampled buffer stays attached at output 0, so the target can go on drawing
        // after the resolve.
        resolveInto(binding->textureName, target, 0);
    } else {
        if (binding->target == GL_TEXTURE_CUBE_MAP && context->device().cubeTargetDetachQuirk) {
            gl.glActiveTexture(GL_TEXTURE0);
            gl.glBindTexture(GL_TEXTURE_CUBE_MAP, binding->textureName);
            // The copy is 0 by 0, so it moves no pixels. It is issued while the face is still
            // attached, and only on devices with the quirk.
            gl.glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, 0, 0);
            gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            context->setCachedUnitTexture(0, 0);
        }
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
    }
    context->invalidateViewport();
}

// Copies one multisampled buffer into a texture through two temporary framebuffers, one to read
// and one to draw, so this target's own attachments stay as they are. Does nothing on a
// single-sampled target.
void GLRenderTarget::resolveInto(uint32_t name, uint32_t textureTarget, uint32_t output) {
    if (!context || !multisampled) return;
    const render::GLFunctions& gl = context->gl();
    GLuint temporaries[2] = {};
    gl.glGenFramebuffers(2, temporaries);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, temporaries[0]);
    gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                 msaaColor[output]);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, temporaries[1]);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textureTarget, name, 0);
    context->setCachedScissorBox(0, 0, 0, 0);
    // A blit is clipped by the scissor of the framebuffer it draws into, so the test is turned off
    // to copy the whole area. The cached box is reset to go with it.
    gl.glDisable(GL_SCISSOR_TEST);
    GLint major = 0;
    gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
    // The version query is an error on GL older than 3, which leads to the separate resolve call
    // instead. The blit uses equal rectangles, since a multisampled source cannot be scaled.
    if (noGLError(gl) && major >= 3 && gl.blitFramebufferProc)
        gl.blitFramebufferProc(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height),
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else if (gl.resolveMultisampleProc)
        gl.resolveMultisampleProc();
    gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textureTarget, 0, 0);
    gl.glDeleteFramebuffers(2, temporaries);
    // The temporaries had taken both the read and the draw binding, so both are restored before
    // the cache records this framebuffer.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    context->setCachedFramebuffer(framebuffer);
}

// Deletes what exists and returns the target to its unallocated state. The fields are reset even
// without a context or any GL object, so it can be called repeatedly, as `create` and the
// destructor do.
void GLRenderTarget::releaseGLObjects() {
    if (context &&
        (framebuffer || colorTextures[0] || colorTextures[1] || depthStencilBuffer || depthBuffer ||
         stencilBuffer || msaaColor[0] || msaaColor[1] || msaaColor[2] || msaaColor[3])) {
        const render::GLFunctions& gl = context->gl();
        surface->ensureReady();
        for (uint32_t& name : colorTextures)
            if (name) gl.glDeleteTextures(1, &name);
        for (uint32_t& name : msaaColor) deleteRenderbuffer(gl, name);
        deleteRenderbuffer(gl, stencilBuffer);
        deleteRenderbuffer(gl, depthBuffer);
        deleteRenderbuffer(gl, depthStencilBuffer);
        if (framebuffer) {
            gl.glDeleteFramebuffers(1, &framebuffer);
            // Deleting the bound framebuffer makes GL fall back to 0, and the cache has to follow.
            // A new framebuffer could otherwise get the same name and be taken for bound.
            if (context->cachedFramebuffer() == framebuffer) context->setCachedFramebuffer(0);
        }
    }
    colorTextures[0] = colorTextures[1] = 0;
    std::fill(std::begin(msaaColor), std::end(msaaColor), 0);
    stencilBuffer = depthBuffer = depthStencilBuffer = framebuffer = 0;
    width = height = antiAlias = 0;
    depthAndStencil = 0;
    allocatedWidth = allocatedHeight = allocatedAntiAlias = 0;
    allocatedDepthAndStencil = 0;
    format = 0;
    drawBuffers[1] = drawBuffers[2] = drawBuffers[3] = GL_NONE;
    // A new framebuffer object starts with GL's default draw buffers, so the list has to be sent
    // again.
    drawBuffersDirty = 1;
}

// Gives the size drawn now, which can be smaller than the allocated one. Both pointers must be
// valid.
void GLRenderTarget::getSize(uint32_t* outWidth, uint32_t* outHeight) const {
    *outWidth = width;
    *outHeight = height;
}

}  // namespace stage3d
