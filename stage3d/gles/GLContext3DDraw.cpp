// Command execution of the GL Context3D: a clear or a draw, each turned into the GL
// calls for the state that differs from what the `GLStateCache` says GL already has.
// The order of the draw's steps is part of the contract: samplers, blending, culling,
// depth, stencil, colour mask, vertex streams, program and constants, scissor, indices,
// then the draw call.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/gpu/context/Stage3DSurface.h"
#include "stage3d/core/TextureCore.h"
#include "stage3d/gles/GLContext3D.h"
#include "stage3d/gles/GLIndexBuffer.h"
#include "stage3d/gles/GLProgram3D.h"
#include "stage3d/gles/GLRenderTarget.h"
#include "stage3d/gles/GLTextureBinding.h"
#include "stage3d/gles/GLVertexBuffer.h"

namespace stage3d {

namespace {

// Indexed by the blend code of the render state, so the order is fixed. Source code 3 with
// destination code 4 is ordinary alpha blending: GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
constexpr GLenum kBlendFactors[] = {GL_ZERO,
                                    GL_ONE,
                                    GL_SRC_COLOR,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_DST_COLOR,
                                    GL_DST_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_ONE_MINUS_DST_COLOR};
// Shared by the depth and stencil tests. Row 0 has to stay GL_ALWAYS, because `applyDepth` treats
// code 0 as a comparison that passes everything.
constexpr GLenum kCompareModes[] = {GL_ALWAYS, GL_NEVER,  GL_LESS,    GL_LEQUAL,
                                    GL_EQUAL,  GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
constexpr GLenum kStencilActions[] = {GL_KEEP,   GL_ZERO,      GL_INCR,      GL_DECR,
                                      GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP, GL_REPLACE};
// Culling codes 1 to 3. A texture is drawn upside down (the programs flip y), which
// turns the winding over, so the same code culls the opposite GL face.
constexpr GLenum kTextureCulling[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
// Indexed by the culling code minus 1, as code 0 means no culling and never reaches the table.
// Code 1 culls GL_BACK here and GL_FRONT in a texture.
constexpr GLenum kBackBufferCulling[] = {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK};

// Minification filters by mipmapping code, with magnification NEAREST and LINEAR.
constexpr GLenum kNearestMinFilters[] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR};
// Row 0 of both filter tables reads the base level only; rows 1 and 2 need a complete mipmap
// chain.
constexpr GLenum kLinearMinFilters[] = {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
// A texture whose colour and alpha are two GL textures: encoding 32 always, encoding 64
// when read with mode 6.
constexpr uint32_t kSplitAlphaEncoding = 32, kOptionalAlphaEncoding = 64, kSplitAlphaReadMode = 6;

// Source times one plus destination times zero is just the source, so `applyBlend` turns blending
// off for this pair.
constexpr uint32_t kBlendOne = 1, kBlendZero = 0;
constexpr uint32_t kBytes4Format = uint32_t(VertexFormat::Bytes4);
// Where `applyScissor` puts all four edges of a rectangle that lies outside the target; its width
// and height then come out as 0.
constexpr int32_t kEmptyScissorEdge = 0x7FFFFFF;

// Codes come from setters that check them; anything else maps to the table's first row.
template <size_t N>
GLenum lookup(const GLenum (&table)[N], uint32_t code) {
    return code < N ? table[code] : table[0];
}

bool drawsIntoTexture(const RenderState3D& state) {
    // The first target decides for the whole command: with no texture there, it goes to the back
    // buffer.
    return state.targets[0].texture != nullptr;
}

// A slot the fragment program does not declare takes the vertex stage's descriptor on
// the slots the two stages share.
uint64_t effectiveSampler(const RenderState3D& state, int slot) {
    const uint64_t descriptor = state.samplers[slot];
    // The slot check also keeps the index below inside the vertex stage's shorter list. The result
    // can still be undeclared when neither stage declares the slot.
    if (sampler::isDeclared(descriptor) || slot >= kVertexSamplers) return descriptor;
    return state.vertexSamplers[slot];
}

ResourceKind kindOf(const TextureCore* texture) {
    return ResourceKind(texture->resourceType());
}

}  // namespace

// A command scope leaves the record alone when it shows this context's own other GL work
// (uploads, initialisation), and the scope then reports `changed` because the recorded
// kind is not the command's. That work keeps the state cache true, so the cache is only
// dropped when another user of the shared context was recorded in between, which the
// work scope that replaced that record has noted.
bool GLContext3D::keptOwnWork(const GPUContextScope& scope) const {
    return scope.lock && scope.lock->operation == GPUUser::Context3DWork && scope.lock->holder == this;
}

// Runs the recorded state as one clear or draw. False when the state is not valid, the scope
// cannot be used or no target can be bound; a command without effect succeeds before any scope is
// opened.
bool GLContext3D::executeCommand() {
    RenderState3D& state = *executingState();
    if (!validateDraw(&state, nullptr)) return false;
    if (isNoOpCommand(&state)) return true;
    GPUContextScope scope(m_surface, GPUUser::Context3DCommand, this, GPUUser::Context3DWork, this);
    if (!scope.usable()) return false;
    // Two sources say that GL's state is unknown: this scope, unless the record it replaced was
    // this context's own work, and the flag that work scopes, presents and bitmap reads leave
    // behind.
    bool changed = (scope.changed && !keptOwnWork(scope)) || m_foreignUseSeen;
    // Cleared only once the scope is known to be usable; a command that returned earlier leaves
    // the flag for the next one.
    m_foreignUseSeen = false;
    const bool drawing = state.command == uint32_t(Command3D::DrawTriangles);
    // Gets the address of `changed`, so it has to come before the reset that tests it.
    if (drawing) prepareVideoSamplers(&changed);
    if (changed) m_cache.reset();
    // Programs released while GL could not be used are deleted here, inside a scope that is known
    // to work.
    deleteRetiredPrograms();
    if (!bindTargetAndViewport(state, changed)) return false;
    if (drawing)
        draw(state, changed);
    else
        clearTarget(state);
    return true;
}

bool GLContext3D::bindTargetAndViewport(RenderState3D& state, bool force) {
    bool attachmentsChanged = true;
    // The drawing framebuffer has to be settled first: the viewport, and later the clear or draw,
    // use the size in `currentTarget`.
    auto* target = static_cast<GLRenderTarget*>(bindRenderTargets(&attachmentsChanged));
    if (!target) return false;
    target->bindForDrawing();
    const uint32_t width = state.currentTarget.width, height = state.currentTarget.height;
    const bool sizeDiffers = width != m_cache.viewportWidth || height != m_cache.viewportHeight;
    // A texture's viewport starts at 0, 0, so its size alone tells whether it must be sent again.
    if (drawsIntoTexture(state)) {
        if (sizeDiffers) {
            m_cache.viewportWidth = width;
            m_cache.viewportHeight = height;
            m_gl.glViewport(0, 0, GLsizei(width), GLsizei(height));
        }
    } else if (force || sizeDiffers) {
        // The back buffer is only the plane's part of the framebuffer, so the viewport starts at
        // the plane's origin. The cache holds no origin, which is why a forced command sends the
        // viewport even at an unchanged size.
        m_cache.viewportWidth = width;
        m_cache.viewportHeight = height;
        m_gl.glViewport(m_surface->originX(), m_surface->originY(), GLsizei(width), GLsizei(height));
    }
    return true;
}

// Into the back buffer the clear is scissored to the plane's part of the shared
// framebuffer. Depth and stencil are cleared only on targets that have them.
void GLContext3D::clearTarget(const RenderState3D& state) {
    const bool depthAndStencil = state.currentTarget.enableDepthAndStencil;
    GLbitfield bits = 0;
    if ((state.clearMask & kClearDepth) && depthAndStencil) {
        m_gl.glClearDepthf(state.clearDepth);
        // `glClear` obeys the write masks, so a mask left closed by an earlier draw would keep the
        // old contents. Each mask opened here is noted in the cache, and the next draw that wants
        // it closed sees the difference.
        m_gl.glDepthMask(GL_TRUE);
        m_cache.depthWrite = 1;
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((state.clearMask & kClearStencil) && depthAndStencil) {
        m_gl.glClearStencil(state.clearStencil);
        m_gl.glStencilMask(0xFF);
        m_cache.stencilWriteMask = 0xFF;
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (state.clearMask & kClearColor) {
        m_gl.glClearColor(state.clearRed, state.clearGreen, state.clearBlue, state.clearAlpha);
        m_gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_cache.colorMask = 0xF;
        bits |= GL_COLOR_BUFFER_BIT;
    }
    // An empty box in the cache stands for a disabled scissor test, which is how this function
    // leaves GL. A next draw without a scissor then sends nothing, and one with a scissor sends
    // it.
    m_cache.scissorX = m_cache.scissorY = m_cache.scissorWidth = m_cache.scissorHeight = 0;
    // Forgetting the program together with unbinding it makes the next draw call `use` again, even
    // for the program that was current before the clear.
    m_cache.program = 0;
    m_gl.glUseProgram(0);
    if (drawsIntoTexture(state)) {
        m_gl.glDisable(GL_SCISSOR_TEST);
    } else {
        // `glClear` ignores the viewport and is limited only by the scissor; without this box it
        // would wipe what others drew into the shared framebuffer.
        m_gl.glEnable(GL_SCISSOR_TEST);
        m_gl.glScissor(m_surface->originX(), m_surface->originY(), GLsizei(state.currentTarget.width),
                       GLsizei(state.currentTarget.height));
    }
    m_gl.glClear(bits);
    // Brings GL back in line with the empty scissor box cached above.
    m_gl.glDisable(GL_SCISSOR_TEST);
    noteCleared(&state);
}

void GLContext3D::draw(RenderState3D& state, bool changed) {
    applySamplers(state);
    auto* program = static_cast<GLProgram3D*>(state.program);
    // Has to be worked out before `applyProgramAndConstants` stores the new id in the cache.
    // `applyVertexStreams`, which runs in between, reads the result.
    if (m_device.adrenoWorkarounds) programChanged = m_cache.program != program->id;
    const bool toTexture = drawsIntoTexture(state);
    // Culling faces, stencil faces and scissor rows are turned over between textures and the back
    // buffer, while the cache holds only the unturned codes. On a change of direction these
    // entries are dropped, or equal codes would leave the wrong GL values in place.
    if (uint8_t(toTexture) != m_cache.toTexture) {
        m_cache.toTexture = toTexture;
        m_cache.culling = GLStateCache::kUnknownCode;
        m_cache.stencilMode = GLStateCache::kUnknownStencilMode;
        m_cache.forgetScissor();
    }
    applyBlend(state);
    applyCulling(state, toTexture);
    applyDepth(state);
    applyStencil(state, toTexture);
    applyColorMask(state);
    applyVertexStreams(state, changed);
    applyProgramAndConstants(state, toTexture);
    applyScissor(state, toTexture);
    drawElements(state);
    programChanged = false;
}

// Textures drawn into since they were last sampled get their mipmaps again, unless the
// sampler reads no mipmaps; a video texture latches its frame's name instead.
void GLContext3D::regenerateMipmaps(const RenderState3D& state) {
    for (int slot = 0; slot < kFragmentSamplers; ++slot) {
        TextureCore* texture = state.textures[slot];
        GLTextureBinding* binding = glTextureBindingOf(texture);
        if (!binding) continue;
        const ResourceKind kind = kindOf(texture);
        if (kind == ResourceKind::VideoTexture) {
            binding->updateSamplerName(uint32_t(slot));
            continue;
        }
        auto* plane = kind == ResourceKind::Texture ? static_cast<Texture2DCore*>(texture) : nullptr;
        auto* cube = kind == ResourceKind::CubeTexture ? static_cast<CubeTextureCore*>(texture) : nullptr;
        // Only plane textures and cube textures carry a mark for having been drawn into; anything
        // unmarked still has the mipmaps it had.
        if (!(plane && plane->renderedInto) && !(cube && cube->renderedFaces != 0)) continue;
        const uint64_t d = effectiveSampler(state, slot);
        // A cube texture never counts as read without mipmaps, so its chain is always rebuilt. A
        // plane texture skipped here keeps its mark, and a later draw that does read mipmaps
        // rebuilds them.
        const bool noMip = sampler::mipmapping(d) == 0 && (sampler::lodBias(d) & 0xFF) == 0 && !cube;
        if (noMip) continue;
        // Unit 0 serves as a work place, which is why this has to run before `applySamplers` binds
        // anything: done later, it would take away the texture of the first slot.
        m_gl.glActiveTexture(GL_TEXTURE0);
        m_gl.glBindTexture(binding->target,
                           binding->copyTextureName ? binding->copyTextureName : binding->textureName);
        m_gl.glGenerateMipmap(binding->target);
        m_gl.glBindTexture(binding->target, 0);
        if (plane) plane->renderedInto = false;
        if (cube) cube->renderedFaces = 0;
        // Unit 0 is empty now, so the cache forgets its texture and the binding loop puts it back.
        m_cache.textureUnits[0] = 0;
    }
}

// Sampler slot i binds unit i plus the number of two-unit textures on the slots before
// it, as the GLSL program numbers its samplers; an empty slot keeps its unit.
void GLContext3D::applySamplers(const RenderState3D& state) {
    regenerateMipmaps(state);
    uint32_t unit = 0;
    for (int slot = 0; slot < kFragmentSamplers && unit < GLStateCache::kTextureUnits; ++slot) {
        TextureCore* texture = state.textures[slot];
        GLTextureBinding* binding = glTextureBindingOf(texture);
        if (!binding || (kindOf(texture) == ResourceKind::VideoTexture && binding->samplingName == 0)) {
            // The program numbers its samplers by slot, so an empty slot still uses up a unit.
            // With a two-unit texture on slot 0, slot 1 empty and a texture on slot 2, the last
            // one goes to unit 3.
            ++unit;
            continue;
        }
        uint64_t d = effectiveSampler(state, slot);
        const bool isCube = binding->target == GL_TEXTURE_CUBE_MAP;
        // On devices with this quirk a cube texture read without mipmaps is switched to mipmapping
        // code 1, with wrapping and filter kept. The changed descriptor is also the one cached
        // below, so it compares equal next time.
        if (sampler::mipmapping(d) == 0 && m_device.cubeNearestMipmapQuirk && isCube)
            d = sampler::withSampling(d, sampler::wrapping(d), 1, sampler::filter(d));
        const uint32_t encoding = texture->compressedEncodingInUse();
        // The second unit has to exist as well: a split texture on the last unit is bound as a
        // single one, so the writes to `unit + 1` stay inside the cache array.
        const bool two = (encoding == kSplitAlphaEncoding || (encoding == kOptionalAlphaEncoding &&
                                                              sampler::readMode(d) == kSplitAlphaReadMode)) &&
                         unit + 1 < GLStateCache::kTextureUnits;
        const uint32_t units = two ? 2 : 1;
        // No unit is taken as active at first, so the first call for a slot always selects one;
        // repeated calls for the same unit cost nothing.
        int32_t active = -1;
        auto activate = [&](uint32_t u) {
            if (active == int32_t(u)) return;
            m_gl.glActiveTexture(GL_TEXTURE0 + u);
            active = int32_t(u);
        };

        // The second unit holds a marker instead of an id. If another texture has since taken that
        // unit the marker is gone, and both halves are bound again.
        const bool bound = m_cache.textureUnits[unit] == texture->id &&
                           (!two || m_cache.textureUnits[unit + 1] == GLStateCache::kSecondUnit);
        if (!bound)
            for (uint32_t k = 0; k < units; ++k) {
                m_cache.textureUnits[unit + k] = k == 0 ? texture->id : GLStateCache::kSecondUnit;
                activate(unit + k);
                // A copy texture, where there is one, goes to every unit used; otherwise colour
                // goes to the first unit and alpha to the second.
                const uint32_t name = binding->copyTextureName ? binding->copyTextureName
                                      : k == 0                 ? binding->samplingName
                                                               : binding->samplingAlphaName;
                m_gl.glBindTexture(binding->target, name);
            }

        // Set with `glTexParameteri`, filters and wrapping belong to the texture object and not to
        // the unit, so the last values sent are remembered with the texture and stay valid when it
        // moves to another slot.
        const uint64_t cached = binding->samplerStateCache;
        // A reset cache holds 15 in every sampling field, which no descriptor equals.
        const bool cachedApplied = sampler::isDeclared(cached) && sampler::isDeclared(d);
        // The GL minification filter depends on filter and mipmapping together, so a change of
        // either sends both filters. Filter 1 with mipmapping 2 gives GL_LINEAR and
        // GL_LINEAR_MIPMAP_LINEAR.
        if (!cachedApplied || sampler::filter(cached) != sampler::filter(d) ||
            sampler::mipmapping(cached) != sampler::mipmapping(d)) {
            const bool nearest = sampler::filter(d) == 0;
            const GLint mag = nearest ? GL_NEAREST : GL_LINEAR;
            const GLint min =
                GLint(lookup(nearest ? kNearestMinFilters : kLinearMinFilters, sampler::mipmapping(d)));
            for (uint32_t k = 0; k < units; ++k) {
                // The texture may have counted as bound without its unit being the active one, and
                // `glTexParameteri` changes whatever the active unit holds.
                activate(unit + k);
                m_gl.glTexParameteri(binding->target, GL_TEXTURE_MAG_FILTER, mag);
                m_gl.glTexParameteri(binding->target, GL_TEXTURE_MIN_FILTER, min);
            }
        }
        if (!isCube && (!cachedApplied || sampler::wrapping(cached) != sampler::wrapping(d))) {
            // Code 1 repeats both ways, 2 repeats only vertically, 3 only horizontally, and the
            // rest clamp. Cube textures skip this step.
            const uint32_t wrap = sampler::wrapping(d);
            const GLint s = wrap == 1 || wrap == 3 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            const GLint t = wrap == 1 || wrap == 2 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            for (uint32_t k = 0; k < units; ++k) {
                activate(unit + k);
                m_gl.glTexParameteri(binding->target, GL_TEXTURE_WRAP_S, s);
                m_gl.glTexParameteri(binding->target, GL_TEXTURE_WRAP_T, t);
            }
        }
        binding->samplerStateCache = d;
        unit += units;
    }
}

void GLContext3D::applyBlend(const RenderState3D& state) {
    // While blending is off GL keeps its old factors. That does no harm, as leaving the one and
    // zero pair always differs from the cache and sends both the enable and the factors.
    if (state.blendSource == m_cache.blendSource && state.blendDestination == m_cache.blendDestination)
        return;
    m_cache.blendSource = state.blendSource;
    m_cache.blendDestination = state.blendDestination;
    if (state.blendSource == kBlendOne && state.blendDestination == kBlendZero) {
        m_gl.glDisable(GL_BLEND);
        return;
    }
    m_gl.glEnable(GL_BLEND);
    m_gl.glBlendFunc(lookup(kBlendFactors, state.blendSource), lookup(kBlendFactors, state.blendDestination));
}

void GLContext3D::applyCulling(const RenderState3D& state, bool toTexture) {
    // The cached code says nothing about the direction of the target; `draw` clears it when that
    // changes, so comparing codes is enough here.
    if (state.culling == m_cache.culling) return;
    m_cache.culling = state.culling;
    if (state.culling == 0) {
        m_gl.glDisable(GL_CULL_FACE);
        return;
    }
    m_gl.glEnable(GL_CULL_FACE);
    const uint32_t row = state.culling - 1;
    m_gl.glCullFace(toTexture ? lookup(kTextureCulling, row) : lookup(kBackBufferCulling, row));
}

// Compare "always" without depth writes has no effect, so the test is off; with writes
// it stays on, since GL writes depth only while the test is enabled.
void GLContext3D::applyDepth(const RenderState3D& state) {
    const uint8_t depthAndStencil = state.currentTarget.enableDepthAndStencil;
    const uint8_t depthWrite = (state.writeFlags & kWriteDepth) != 0;
    // The target's own depth buffer is part of the comparison: the same compare mode needs the
    // test on for one target and off for another without depth.
    if (state.depthCompare == m_cache.depthCompare && depthAndStencil == m_cache.depthAndStencil &&
        depthWrite == m_cache.depthWrite)
        return;
    m_cache.depthCompare = state.depthCompare;
    m_cache.depthAndStencil = depthAndStencil;
    m_cache.depthWrite = depthWrite;
    // With code 0, which always passes, and writes on, the test is enabled only so that depth gets
    // written.
    if (depthAndStencil && (state.depthCompare != 0 || depthWrite)) {
        m_gl.glEnable(GL_DEPTH_TEST);
        m_gl.glDepthFunc(lookup(kCompareModes, state.depthCompare));
        m_gl.glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    } else {
        m_gl.glDisable(GL_DEPTH_TEST);
    }
}

void GLContext3D::applyStencil(const RenderState3D& state, bool toTexture) {
    // 0 means the stencil cannot change the result, 3 that the two faces need their own records; 1
    // uses the back record for both faces, and other values use the front one.
    const uint32_t mode = stencilHasEffect(&state);
    if (mode == 0) {
        // Only the mode is stored when the test goes off. Turning it on again is then a change of
        // mode, which sends every stencil value whatever the other entries say.
        if (m_cache.stencilMode != 0) {
            m_cache.stencilMode = 0;
            m_gl.glDisable(GL_STENCIL_TEST);
        }
        return;
    }
    if (mode == m_cache.stencilMode && state.stencilWriteMask == m_cache.stencilWriteMask &&
        state.stencilReadMask == m_cache.stencilReadMask &&
        state.stencilReference == m_cache.stencilReference && state.backStencil == m_cache.backStencil &&
        state.frontStencil == m_cache.frontStencil)
        return;
    m_cache.stencilMode = mode;
    m_cache.stencilWriteMask = state.stencilWriteMask;
    m_cache.stencilReadMask = state.stencilReadMask;
    m_cache.stencilReference = state.stencilReference;
    m_cache.backStencil = state.backStencil;
    m_cache.frontStencil = state.frontStencil;
    m_gl.glEnable(GL_STENCIL_TEST);
    m_gl.glStencilMask(state.stencilWriteMask);
    auto apply = [&](GLenum face, const StencilFace& record) {
        m_gl.glStencilFuncSeparate(face, lookup(kCompareModes, record.compare), state.stencilReference,
                                   state.stencilReadMask);
        // GL expects the actions in the order stencil fails, depth fails, both pass. The action
        // for a failed stencil test therefore comes first.
        m_gl.glStencilOpSeparate(face, lookup(kStencilActions, record.actionOnDepthPassStencilFail),
                                 lookup(kStencilActions, record.actionOnDepthFail),
                                 lookup(kStencilActions, record.actionOnBothPass));
    };
    if (mode == 3) {
        // Drawing upside down into a texture reverses the winding, so the back record goes to the
        // opposite GL face there, just as in the culling tables.
        apply(toTexture ? GL_BACK : GL_FRONT, state.backStencil);
        apply(toTexture ? GL_FRONT : GL_BACK, state.frontStencil);
        return;
    }
    const StencilFace& record = mode == 1 ? state.backStencil : state.frontStencil;
    m_gl.glStencilFunc(lookup(kCompareModes, record.compare), state.stencilReference, state.stencilReadMask);
    m_gl.glStencilOp(lookup(kStencilActions, record.actionOnDepthPassStencilFail),
                     lookup(kStencilActions, record.actionOnDepthFail),
                     lookup(kStencilActions, record.actionOnBothPass));
}

void GLContext3D::applyColorMask(const RenderState3D& state) {
    // The low four bits are red, green, blue and alpha: 7 writes colour and leaves alpha alone.
    // Depth writing is a flag of the same word and is handled by `applyDepth`.
    const uint32_t mask = state.writeFlags & 0xF;
    if (mask == m_cache.colorMask) return;
    m_cache.colorMask = mask;
    m_gl.glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// Set streams take attribute locations 0, 1, 2, ... in slot order; the program binds
// the k-th attribute register it reads to location k.
void GLContext3D::applyVertexStreams(const RenderState3D& state, bool force) {
    const int n = maxAttributes();
    // A program reads these constant values from any attribute that has no array. Other users of
    // the context may have changed them, so they are set again after foreign use.
    if (force)
        for (int a = 0; a < n; ++a) m_gl.glVertexAttrib4f(GLuint(a), 0, 0, 0, 1);
    const bool adreno = m_device.adrenoWorkarounds && programChanged;
    int location = 0;
    for (const VertexStream& stream : state.streams) {
        // Empty slots take no location: with streams only in slots 0 and 2, they become locations
        // 0 and 1.
        if (!stream.buffer || stream.format == 0) continue;
        const int a = location++;
        auto* buffer = static_cast<GLVertexBuffer*>(stream.buffer);
        GLStateCache::Stream& cachedStream = m_cache.streams[a];
        if (!force && cachedStream.byteOffset == stream.byteOffset && cachedStream.bufferId == buffer->id &&
            cachedStream.format == stream.format && !adreno)
            continue;
        cachedStream = {stream.byteOffset, buffer->id, stream.format};
        const bool normalised = stream.format == kBytes4Format;
        GLStateCache::Pointer wanted{};
        // The bits above the low four of a format code are its number of components.
        wanted.size = stream.format >> 4;
        wanted.type = normalised ? GL_UNSIGNED_BYTE : GL_FLOAT;
        wanted.normalised = normalised;
        // Stride is in bytes: a vertex of 5 dwords takes 20. Bytes4 data is normalised, so a byte
        // of 255 reaches the program as 1.0.
        wanted.stride = 4 * buffer->dwordsPerVertex;
        wanted.bufferId = buffer->id;
        GLStateCache::Pointer& cachedPointer = m_cache.pointers[a];
        if (buffer->storage.useBufferObject) {
            // The bind has to come first: the upload goes to the bound buffer, and
            // `glVertexAttribPointer` records the buffer bound at the time of the call. The
            // pointer is then an offset into that buffer.
            buffer->bindForUse(*this);
            buffer->sendPending(*this);
            wanted.pointer = stream.byteOffset;
        } else {
            // Drawn from the CPU copy, with no array buffer bound.
            if (m_cache.arrayBuffer != 0) {
                // With a buffer still bound GL would take the CPU address below for an offset into
                // it.
                m_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
                m_cache.arrayBuffer = 0;
            }
            wanted.pointer =
                uint64_t(reinterpret_cast<uintptr_t>(buffer->storage.shadow.get())) + stream.byteOffset;
            // A CPU address is never treated as already sent: the unknown value makes the
            // comparison below fail.
            cachedPointer.pointer = GLStateCache::kUnknownPointer;
        }
        if (m_cache.attributeEnabled[a] != 1) {
            m_cache.attributeEnabled[a] = 1;
            // An attribute that was not known to be enabled gets its pointer sent again too,
            // whatever the cache held for it.
            cachedPointer.pointer = GLStateCache::kUnknownPointer;
            if (a < n) m_gl.glEnableVertexAttribArray(GLuint(a));
        }
        if (!adreno && cachedPointer == wanted) continue;
        cachedPointer = wanted;
        // Locations beyond what the device offers are tracked in the cache but not passed to GL,
        // which would refuse them.
        if (a >= n) continue;
        m_gl.glVertexAttribPointer(GLuint(a), GLint(wanted.size), wanted.type,
                                   normalised ? GL_TRUE : GL_FALSE, GLsizei(wanted.stride),
                                   reinterpret_cast<const void*>(uintptr_t(wanted.pointer)));
        if (buffer->instancesPerElement != 0 && m_gl.glVertexAttribDivisor)
            m_gl.glVertexAttribDivisor(GLuint(a), buffer->instancesPerElement);
    }
    // The count of streams used is the first free location, so arrays left on by an earlier draw
    // with more streams are switched off.
    disableUnusedAttributes(location);
}

void GLContext3D::disableUnusedAttributes(int firstUnused) {
    const int n = maxAttributes();
    for (int a = firstUnused; a < GLStateCache::kAttributes; ++a) {
        // Skipped only when the cache says plainly that the array is off and no stream is
        // recorded; any other value leads to a disable call.
        if (m_cache.attributeEnabled[a] == 0 && m_cache.streams[a].format == 0) continue;
        m_cache.streams[a] = {};
        m_cache.attributeEnabled[a] = 0;
        m_cache.pointers[a].pointer = GLStateCache::kUnknownPointer;
        if (a < n) m_gl.glDisableVertexAttribArray(GLuint(a));
    }
}

// Constants are compared register by register with the copy the program keeps of what
// it last sent; only differing registers go to GL, neighbours in the vertex-constant
// array in one call.
void GLContext3D::applyProgramAndConstants(const RenderState3D& state, bool toTexture) {
    auto* program = static_cast<GLProgram3D*>(state.program);
    GLSLProgram& glsl = *program->glslProgram;
    // `glUniform` calls act on the program in use, so the switch has to come before any constant
    // is sent.
    if (m_cache.program != program->id) {
        m_cache.program = program->id;
        glsl.use();
    }
    const VessikUniformTable* table = glsl.vessikUniforms();
    // A program without a uniform table has no constants to send, and none of the steps below
    // apply to it.
    if (!table) return;
    GLSLProgram::ConstantValues& sent = glsl.constantValues();
    constexpr size_t kRegisterBytes = sizeof(float[4]);
    auto differs = [&](const float* value, const float* copy) {
        // Compared as raw bytes: a NaN equals its own copy and is not sent at every draw, while
        // 0.0 and -0.0 count as different.
        return std::memcmp(value, copy, kRegisterBytes) != 0;
    };
    if (table->vertexConstantArray != -1) {
        int runStart = -1;
        // Sends the registers from `runStart` up to but not including `end`. If 3, 4 and 5 differ
        // and 6 does not, `flush`(6) sends three vectors from the location of register 3.
        auto flush = [&](int end) {
            if (runStart < 0) return;
            m_gl.glUniform4fv(table->vertexConstants[size_t(runStart)], end - runStart,
                              sent.vertex[runStart]);
            runStart = -1;
        };
        for (int r = 0; r <= table->highestVertexConstant; ++r) {
            // A register without a location ends the run just as an unchanged one does.
            const bool send =
                table->vertexConstants[size_t(r)] != -1 && differs(state.vertexConstants[r], sent.vertex[r]);
            if (!send) {
                flush(r);
                continue;
            }
            // Copied before the run is sent, because `flush` uploads from the program's copy,
            // where the registers lie next to each other.
            std::memcpy(sent.vertex[r], state.vertexConstants[r], kRegisterBytes);
            if (runStart < 0) runStart = r;
        }
        // The loop sends a run only on meeting a register that does not belong to it, so a run
        // reaching the highest register is still open here.
        flush(table->highestVertexConstant + 1);
    } else {
        for (int r = 0; r <= table->highestVertexConstant; ++r) {
            const GLint location = table->vertexConstants[size_t(r)];
            // Without a vertex-constant array each register is a uniform of its own, and
            // neighbouring registers cannot share a call.
            if (location == -1 || !differs(state.vertexConstants[r], sent.vertex[r])) continue;
            std::memcpy(sent.vertex[r], state.vertexConstants[r], kRegisterBytes);
            m_gl.glUniform4fv(location, 1, sent.vertex[r]);
        }
    }
    for (int r = 0; r <= table->highestFragmentConstant; ++r) {
        const GLint location = table->fragmentConstants[size_t(r)];
        if (location == -1 || !differs(state.fragmentConstants[r], sent.fragment[r])) continue;
        std::memcpy(sent.fragment[r], state.fragmentConstants[r], kRegisterBytes);
        m_gl.glUniform4fv(location, 1, sent.fragment[r]);
    }
    if (table->yFlip != -1) {
        // -1 turns the picture over for textures. The last value is kept with the program, as
        // uniforms are part of the program object and survive switching to another one.
        const float yFlip = toTexture ? -1.0f : 1.0f;
        if (yFlip != sent.yFlip) {
            sent.yFlip = yFlip;
            m_gl.glUniform1f(table->yFlip, yFlip);
        }
    }
}

// The scissor is in target pixels scaled by the target's contents and zoom scales,
// clamped to the target; the back buffer's rows count from the top, GL's from the
// bottom of the plane.
void GLContext3D::applyScissor(const RenderState3D& state, bool toTexture) {
    if (state.scissorX == m_cache.scissorX && state.scissorY == m_cache.scissorY &&
        state.scissorWidth == m_cache.scissorWidth && state.scissorHeight == m_cache.scissorHeight)
        return;
    m_cache.scissorX = state.scissorX;
    m_cache.scissorY = state.scissorY;
    m_cache.scissorWidth = state.scissorWidth;
    m_cache.scissorHeight = state.scissorHeight;
    // An empty scissor means no scissor at all, not a draw without pixels.
    if (state.scissorWidth < 1 || state.scissorHeight < 1) {
        m_gl.glDisable(GL_SCISSOR_TEST);
        return;
    }
    const RenderTargetConfig& target = state.currentTarget;
    auto scaled = [&](int64_t value) {
        // Taken as 64-bit so that position plus size cannot overflow. With a contents scale of 2
        // and zoom 1, x = 10 and width = 50 give the edges 20 and 120.
        return int64_t(lrintf(float(value) * target.contentsScale * target.zoomScale));
    };
    int64_t x0 = std::max<int64_t>(scaled(state.scissorX), 0);
    int64_t y0 = std::max<int64_t>(scaled(state.scissorY), 0);
    int64_t x1 = std::min<int64_t>(scaled(int64_t(state.scissorX) + state.scissorWidth), target.width);
    int64_t y1 = std::min<int64_t>(scaled(int64_t(state.scissorY) + state.scissorHeight), target.height);
    // A rectangle wholly outside the target has crossed edges after clamping. GL refuses a
    // negative size and would keep the old box, so an empty box far away is used and nothing is
    // drawn.
    if (x0 > x1 || y0 > y1) x0 = y0 = x1 = y1 = kEmptyScissorEdge;
    m_gl.glEnable(GL_SCISSOR_TEST);
    if (toTexture) {
        // Texture rows are drawn upside down already, so y is used as it is.
        m_gl.glScissor(GLint(x0), GLint(y0), GLsizei(x1 - x0), GLsizei(y1 - y0));
        return;
    }
    // On a target 600 high, rows 20 to 120 from the top start 600 - 120 = 480 above the plane's
    // lower edge, with a height of 100.
    m_gl.glScissor(GLint(m_surface->originX() + x0),
                   GLint(m_surface->originY() + int64_t(target.height) - y1), GLsizei(x1 - x0),
                   GLsizei(y1 - y0));
}

bool GLContext3D::drawElements(const RenderState3D& state) {
    auto* indices = static_cast<GLIndexBuffer*>(state.indexBuffer);
    // Indices are 16-bit, so a draw from index 6 starts at byte 12.
    const uint64_t firstByte = uint64_t(state.firstIndex) * 2;
    const void* pointer;
    // As with the vertex streams, the pointer is an offset while an element buffer is bound and a
    // CPU address while none is, so the binding has to match the storage before the draw call.
    if (indices->storage.useBufferObject) {
        indices->bindForUse(*this);
        indices->sendPending(*this);
        pointer = reinterpret_cast<const void*>(uintptr_t(firstByte));
    } else {
        if (m_cache.elementBuffer != 0) {
            m_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            m_cache.elementBuffer = 0;
        }
        pointer = indices->storage.shadow.get() + firstByte;
    }
    const uint64_t count = uint64_t(state.numTriangles) * 3;
    if (state.instanced) {
        // The entry point can be null in the function table; an instanced draw then sends no draw
        // call and answers false.
        if (!m_gl.glDrawElementsInstanced) return false;
        m_gl.glDrawElementsInstanced(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT, pointer,
                                     GLsizei(state.numInstances));
    } else {
        m_gl.glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT, pointer);
    }
    return true;
}

}  // namespace stage3d
