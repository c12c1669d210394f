// The draw validation of a Context3D: the rule book of the interface applied to a render
// state, in a fixed order, so that a failed clear or draw is explained by the first rule
// it breaks. It runs only to explain a failure (the natives, with error checking on) or
// when a backend asks before executing; commands that succeed never pay for it.
//
// Counts from scripts (`firstIndex` + 3 x `numTriangles`, offsets plus format sizes) are
// computed in 64 bits before they are compared.

#include "stage3d/core/BufferCores.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/Stage3DErrors.h"
#include "stage3d/core/TextureCore.h"

namespace stage3d {

namespace {

// 2^24 = 16777216. The comparison is unsigned, so a negative script value stored as uint32_t (-1
// is 0xFFFFFFFF) is caught by the same test.
constexpr int32_t kSanityLimit = 1 << 24;
// Content below SWF version 30 gets the RequiresStandardProfile text; 30 and above gets
// RequiresStandardProfileOrAbove.
constexpr int32_t kSwfVersionOfStandardOrAboveText = 30;

// Dereferences the program unchecked, as do the three helpers below, so validateProgramAndIndices
// has to pass before they are used.
bool writesOutput(const ProgramCore* program, int slot) {
    return program->fragmentUsage.outputs[slot] != 0;
}

bool readsAttribute(const ProgramCore* program, int stream) {
    return program->vertexUsage.attributes[stream] != 0;
}

uint64_t fragmentDeclaration(const ProgramCore* program, int k) {
    return program->fragmentUsage.fragmentSamplers[k];
}

// The vertex stage has kVertexSamplers entries. Answering 0 beyond them lets a loop over the
// fragment samplers ask for any k without reading past the array.
uint64_t vertexDeclaration(const ProgramCore* program, int k) {
    return k < kVertexSamplers ? program->vertexUsage.vertexSamplers[k] : 0;
}

bool descriptorsAgree(uint64_t a, uint64_t b, uint64_t mask) {
    return (a & mask) == (b & mask);
}

// Masks over packed sampler descriptors, used where two samplers must agree: 0xFFFFFFFFFF000000
// here, and 0x0FFFFFFFFF000000 below, which leaves bits 60 to 63 free to differ.
constexpr uint64_t kBits24To63 = ~uint64_t(0) << 24;
constexpr uint64_t kBits24To59 = kBits24To63 & ~(uint64_t(0xF) << 60);
constexpr uint64_t kBits0To15 = 0xFFFF;

uint32_t targetHeightOf(const RenderTargetConfig& config) {
    return config.height;
}

}  // namespace

// Null is tested first because the other two tests dereference the texture. A texture created by
// another context fails even if it is valid there.
bool Context3DCore::ownsValidTexture(TextureCore* texture) const {
    return texture && texture->context == this && texture->isValid();
}

bool Context3DCore::validateRenderTargets(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    // The back buffer must be configured even when the command renders to a texture.
    if (state->backBuffer.width == 0 || state->backBuffer.height == 0)
        return fail(toplevel, Stage3DErrorId::BackBufferNotConfigured);
    for (int slot = 0; slot < kRenderTargetSlots; ++slot) {
        const RenderTargetSlot& target = state->targets[slot];
        if (!target.texture) continue;
        const TextureFormatInfo* info = textureFormatInfo(target.texture->requestedFormat);
        if (!info || !info->renderable) return fail(toplevel, Stage3DErrorId::RenderToCompressedTexture);
        // Slot 0 needs nothing beyond a renderable format; the rules below are for the additional
        // colour outputs.
        if (slot == 0) continue;
        if (!isStandardOrAbove(m_profile))
            return fail(toplevel, m_contentSwfVersion < kSwfVersionOfStandardOrAboveText
                                      ? Stage3DErrorId::RequiresStandardProfile
                                      : Stage3DErrorId::RequiresStandardProfileOrAbove);
        // Slot 0 is the reference for every further slot. The formats themselves may differ as
        // long as their bytes per block match, but the whole target configuration and the
        // optimizeForRenderToTexture flag have to be equal.
        const RenderTargetSlot& first = state->targets[0];
        if (!first.texture) return fail(toplevel, Stage3DErrorId::MultipleTargetsNeedSlotZero);
        const TextureFormatInfo* firstInfo = textureFormatInfo(first.texture->requestedFormat);
        if (!(target.config == first.config) || !firstInfo ||
            firstInfo->bytesPerBlock != info->bytesPerBlock ||
            target.texture->optimizeForRenderToTexture != first.texture->optimizeForRenderToTexture)
            return fail(toplevel, Stage3DErrorId::MultipleTargetsDiffer);
    }
    // Compares each pair of slots once. One texture may fill two slots if the surface selectors
    // differ; the same texture with the same selector would make two outputs write one surface.
    for (int a = 0; a < kRenderTargetSlots; ++a)
        for (int b = a + 1; b < kRenderTargetSlots; ++b) {
            const RenderTargetSlot& first = state->targets[a];
            const RenderTargetSlot& second = state->targets[b];
            if (first.texture && first.texture == second.texture &&
                first.surfaceSelector == second.surfaceSelector)
                return fail(toplevel, Stage3DErrorId::MultipleTargetsShareTexture);
        }
    return true;
}

// Three cases decide what must have been cleared: the back buffer against its own mask, each bound
// texture by itself under perTextureClearRule, or all texture targets together through
// m_textureTargetCleared.
bool Context3DCore::checkCleared(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    uint32_t required = 0;
    uint32_t cleared = 0;
    if (!state->targets[0].texture) {
        required = state->backBuffer.enableDepthAndStencil ? kClearAll : kClearColor;
        cleared = m_backBufferCleared;
    } else if (m_switches.perTextureClearRule) {
        // A target passes if it already has content or is complete, so a texture filled by an
        // upload need not be cleared first. The cleared masks play no part in this case.
        for (const RenderTargetSlot& target : state->targets)
            if (target.texture && !target.texture->hasContent && !target.texture->isComplete(true))
                return fail(toplevel, Stage3DErrorId::BuffersNotClearedBeforeFirstDraw);
        return true;
    } else {
        // Below the standard profile `required` stays 0, so the mask test further down passes
        // whatever was cleared.
        if (isStandardOrAbove(m_profile))
            required = state->targets[0].config.enableDepthAndStencil ? kClearAll : kClearColor;
        cleared = m_textureTargetCleared;
    }
    // Fails if any required bit is absent from `cleared`; extra cleared bits do no harm. With
    // depth and stencil enabled, clearing colour alone is therefore not enough.
    if ((required & ~cleared) != 0) return fail(toplevel, Stage3DErrorId::BuffersNotCleared);
    return true;
}

// Checks one declared sampler against the texture bound to it. Some paths answer false without
// raising an error of their own; validateSamplers then reports SamplerFormatMismatch for them.
bool Context3DCore::checkSampler(uint64_t descriptor, TextureCore* texture, uint32_t index,
                                 Quenvar::Toplevel* toplevel) {
    // A sampler the descriptor does not declare passes with any texture, null included, so the
    // texture must not be touched before this point.
    if (!sampler::isDeclared(descriptor)) return true;
    if (!ownsValidTexture(texture)) return fail(toplevel, Stage3DErrorId::SamplerUndefinedTexture, {index});
    uint32_t dimension = sampler::dimension(descriptor);
    bool unmipped = sampler::mipmapping(descriptor) == 0 && sampler::lodBias(descriptor) == 0;
    switch (ResourceKind(texture->resourceType())) {
        case ResourceKind::Texture:
            if (dimension != 0) return fail(toplevel, Stage3DErrorId::SamplerDimensionMismatch);
            break;
        case ResourceKind::CubeTexture:
            if (dimension != 1) return fail(toplevel, Stage3DErrorId::SamplerDimensionMismatch);
            break;
        case ResourceKind::RectangleTexture:
            if (dimension != 0) return fail(toplevel, Stage3DErrorId::SamplerDimensionMismatch);
            if (!unmipped) return fail(toplevel, Stage3DErrorId::RectangleTextureSampling);
            break;
        case ResourceKind::VideoTexture:
            if (dimension != 0) return false;
            if (!unmipped) return fail(toplevel, Stage3DErrorId::VideoTextureSampling);
            break;
        default:
            return false;
    }
    // Cube, rectangle and video textures all require wrapping mode 0; plain 2D textures are
    // exempt.
    if (texture->resourceType() != uint32_t(ResourceKind::Texture) && sampler::wrapping(descriptor) != 0)
        return fail(toplevel, Stage3DErrorId::SamplerNeedsClamp);
    const TextureFormatInfo* info = textureFormatInfo(texture->requestedFormat);
    // The read mode is compared only under strictFormats and when the format is known.
    // reportReadModeMismatch decides between the specific error and a silent false; the check
    // fails either way.
    if (m_switches.strictFormats && info && sampler::readMode(descriptor) != info->samplerFormat) {
        if (m_switches.reportReadModeMismatch)
            return fail(toplevel, Stage3DErrorId::SamplerReadModeMismatch, {index});
        return false;
    }
    return true;
}

// Applies the target and clear rules without the program, index or stream rules, since reading
// pixels back uses none of those. It works on m_state directly because state() is null while a
// command executes.
bool Context3DCore::validateReadback(Quenvar::Toplevel* toplevel) {
    return validateRenderTargets(&m_state, toplevel) && checkCleared(&m_state, toplevel);
}

// Establishes that the program and index buffer are non-null, valid and owned by this context. The
// later steps dereference both without testing again.
bool Context3DCore::validateProgramAndIndices(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    ProgramCore* program = state->program;
    if (!program || program->context != this || !program->isValid())
        return fail(toplevel, Stage3DErrorId::NoValidProgram);
    IndexBufferCore* indices = state->indexBuffer;
    if (!indices || indices->context != this || !indices->isValid())
        return fail(toplevel, Stage3DErrorId::NoValidIndexBuffer);
    if (state->numTriangles >= uint32_t(kSanityLimit) || state->firstIndex >= uint32_t(kSanityLimit))
        return fail(toplevel, Stage3DErrorId::DrawParameterSanity, {state->numTriangles, state->firstIndex});
    if (!indices->missing.empty()) return fail(toplevel, Stage3DErrorId::NoValidIndexBuffer);
    // `end` is one past the last index read. Starting at index 6 with 10 triangles gives 6 + 30 =
    // 36, so a buffer of 36 indices passes and one of 35 fails.
    uint64_t end = uint64_t(state->firstIndex) + 3 * uint64_t(state->numTriangles);
    if (end > indices->numIndices)
        return failRange(toplevel, Stage3DErrorId::NotEnoughIndices,
                         {state->numTriangles, state->firstIndex, indices->numIndices});
    return true;
}

bool Context3DCore::validateTargetsAgainstProgram(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    ProgramCore* program = state->program;
    for (int slot = 0; slot < kRenderTargetSlots; ++slot) {
        TextureCore* texture = state->targets[slot].texture;
        if (!texture) {
            // An empty slot 0 means drawing to the back buffer and is accepted. An empty higher
            // slot is an error if the program writes that output, and further down a bound slot is
            // an error if the program does not.
            if (slot > 0 && writesOutput(program, slot))
                return fail(toplevel, Stage3DErrorId::RenderTargetsMatchOutputs);
            continue;
        }
        if (texture->streamingLevels != 0) return fail(toplevel, Stage3DErrorId::RenderToStreamingTexture);
        if (!writesOutput(program, slot)) return fail(toplevel, Stage3DErrorId::RenderTargetsMatchOutputs);
        // A texture cannot be rendered to and sampled by the fragment stage in one draw. The
        // texture pointers are compared, so choosing another surface selector does not avoid the
        // error.
        for (int k = 0; k < kFragmentSamplers; ++k)
            if (state->textures[k] == texture)
                return fail(toplevel, Stage3DErrorId::SamplerBindsRenderTarget, {k});
    }
    if (program->fragmentUsage.depthOutput) {
        // The depth-and-stencil setting comes from slot 0 when a texture is bound there, otherwise
        // from the back buffer.
        const RenderTargetConfig& target =
            state->targets[0].texture ? state->targets[0].config : state->backBuffer;
        if (!target.enableDepthAndStencil)
            return fail(toplevel, Stage3DErrorId::DepthOutputNeedsDepthStencil);
    }
    for (int k = 0; k < kFragmentSamplers; ++k) {
        TextureCore* texture = state->textures[k];
        if (!texture) continue;
        if (!ownsValidTexture(texture)) return fail(toplevel, Stage3DErrorId::SamplerInvalidTexture, {k});
        // A texture that is set but not read is an error too. A declaration of the same index k in
        // either stage counts as use.
        bool declared = sampler::isDeclared(fragmentDeclaration(program, k)) ||
                        sampler::isDeclared(vertexDeclaration(program, k));
        if (!declared) return fail(toplevel, Stage3DErrorId::SamplerTextureNotUsed, {k});
    }
    return true;
}

// Sampler formats and completeness; an anisotropic filter on a fragment sampler without
// mipmapping becomes linear in the state.
bool Context3DCore::validateSamplers(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    // The descriptor is taken by reference because the filter correction below is written back
    // into the render state.
    auto checkOne = [&](uint64_t& descriptor, TextureCore* texture, int k, bool fragment) {
        if (!checkSampler(descriptor, texture, uint32_t(k), toplevel))
            return fail(toplevel, Stage3DErrorId::SamplerFormatMismatch, {k});
        if (texture && sampler::isDeclared(descriptor)) {
            // Dimension 1 is what checkSampler demands of cube textures, so for them noMip is
            // always false and isComplete is asked with false even when mipmapping is off.
            bool noMip = sampler::mipmapping(descriptor) == 0 && (sampler::lodBias(descriptor) & 0xFF) == 0 &&
                         sampler::dimension(descriptor) != 1;
            // Tested before the general completeness rule so that a streaming texture gets its own
            // error.
            if (texture->streamingLevels != 0 && sampler::mipmapping(descriptor) == 0 &&
                !texture->isComplete(true))
                return fail(toplevel, Stage3DErrorId::IncompleteStreamingTexture);
            if (!texture->isComplete(noMip)) return fail(toplevel, Stage3DErrorId::IncompleteTexture);
        }
        // validateSharedTextures compares descriptors after this rewrite, so two fragment samplers
        // that differ only by anisotropic against linear filtering can agree there. Vertex
        // samplers are left as they were set.
        if (fragment && sampler::mipmapping(descriptor) == 0 &&
            sampler::isAnisotropic(sampler::filter(descriptor)))
            descriptor =
                sampler::withSampling(descriptor, sampler::wrapping(descriptor), 0, sampler::kFilterLinear);
        // Resets the scratch index that validateSharedTextures keeps in the texture itself; it
        // takes a negative value to mean "not seen yet".
        if (texture) texture->firstSamplerIndex = -1;
        return true;
    };
    // Vertex samplers go first, so their errors win over those of the fragment samplers.
    for (int k = 0; k < kVertexSamplers; ++k)
        if (!checkOne(state->vertexSamplers[k], state->vertexTextures[k], k, false)) return false;
    for (int k = 0; k < kFragmentSamplers; ++k)
        if (!checkOne(state->samplers[k], state->textures[k], k, true)) return false;
    return true;
}

// Requires samplers sharing one texture to use matching settings. The first sampler seen is
// remembered in texture->firstSamplerIndex and later ones are compared with it: with one texture
// on samplers 1 and 3, k = 1 stores 1, then k = 3 compares descriptors 3 and 1 and reports {3, 1}
// if they differ.
bool Context3DCore::validateSharedTextures(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    ProgramCore* program = state->program;
    // The descriptor compared for a sampler and whether it is read by the vertex stage.
    auto compared = [&](int k, bool& vertexStage) {
        // The fragment declaration takes precedence; the vertex descriptor is used only when the
        // fragment stage does not declare sampler k.
        vertexStage = !sampler::isDeclared(fragmentDeclaration(program, k)) && k < kVertexSamplers &&
                      sampler::isDeclared(vertexDeclaration(program, k));
        return vertexStage ? state->vertexSamplers[k] : state->samplers[k];
    };
    bool failed = false;
    int firstJ = 0, failedK = 0;
    for (int k = 0; k < kFragmentSamplers && !failed; ++k) {
        TextureCore* texture = state->textures[k];
        if (!texture) continue;
        if (texture->firstSamplerIndex < 0) {
            texture->firstSamplerIndex = k;
            continue;
        }
        int j = texture->firstSamplerIndex;
        bool kVertex = false, jVertex = false;
        uint64_t dk = compared(k, kVertex), dj = compared(j, jVertex);
        // Two samplers of the same stage must agree in bits 24 to 63. Across stages bits 60 to 63
        // are ignored.
        uint64_t mask = kVertex == jVertex ? kBits24To63 : kBits24To59;
        if (!descriptorsAgree(dk, dj, mask)) {
            failed = true;
            firstJ = j;
            failedK = k;
        }
    }
    // Runs before the failure is reported, so no index stays behind in a texture to be mistaken
    // for a first use by the next validation.
    for (TextureCore* texture : state->textures)
        if (texture) texture->firstSamplerIndex = -1;
    if (failed) return fail(toplevel, Stage3DErrorId::SharedSamplerMismatch, {failedK, firstJ});
    // Covers a sampler index declared by both stages, which the loop above looks at through its
    // fragment descriptor only. Bits 0 to 15 and 24 to 59 must agree; 16 to 23 and 60 to 63 may
    // differ.
    for (int k = 0; k < kVertexSamplers; ++k) {
        if (!state->vertexTextures[k]) continue;
        uint64_t fragment = state->samplers[k], vertex = state->vertexSamplers[k];
        if (sampler::isDeclared(fragment) && sampler::isDeclared(vertex) &&
            !(descriptorsAgree(fragment, vertex, kBits0To15) &&
              descriptorsAgree(fragment, vertex, kBits24To59)))
            return fail(toplevel, Stage3DErrorId::SharedSamplerMismatch, {k, k});
    }
    return true;
}

bool Context3DCore::validateStreams(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    ProgramCore* program = state->program;
    // Only the first stream with a non-zero format is examined: it may not advance per instance.
    // The loop ends there, so later streams may.
    for (int k = 0; k < kVertexStreams; ++k) {
        const VertexStream& stream = state->streams[k];
        if (stream.format == 0) continue;
        if (stream.buffer && stream.buffer->instancesPerElement != 0)
            return fail(toplevel, Stage3DErrorId::InstanceStreamAtFirstIndex, {k});
        break;
    }
    for (int k = 0; k < kVertexStreams; ++k) {
        const VertexStream& stream = state->streams[k];
        VertexBufferCore* buffer = stream.buffer;
        // An unset stream is fine unless the program reads it and the backend offers no default
        // for it.
        if (!buffer) {
            if (readsAttribute(program, k) && !providesDefaultStream(uint32_t(k)))
                return fail(toplevel, Stage3DErrorId::StreamReadButNotSet, {k});
            continue;
        }
        if (!readsAttribute(program, k)) return fail(toplevel, Stage3DErrorId::StreamNotUsed, {k});
        if (buffer->context != this || !buffer->isValid())
            return fail(toplevel, Stage3DErrorId::StreamInvalid, {k});
        // Per-vertex data must reach the index buffer's highest index, whatever part this draw
        // uses: maxIndex 99 needs 100 vertices. Per-instance data must cover the instance count: 5
        // elements at 4 instances each serve up to 20.
        if (buffer->instancesPerElement == 0) {
            if (buffer->numVertices <= state->indexBuffer->maxIndex)
                return failRange(toplevel, Stage3DErrorId::StreamTooFewVertices, {k});
        } else if (uint64_t(buffer->numVertices) * buffer->instancesPerElement < state->numInstances) {
            return fail(toplevel, Stage3DErrorId::NotEnoughInstances, {k});
        }
        if (!buffer->missing.empty()) return fail(toplevel, Stage3DErrorId::StreamInvalid, {k});
        // The attribute must end within the vertex. With 8 dwords (32 bytes), a 12-byte format
        // fits at offset 20 but not at 24. The signed test also rejects offsets from 0x80000000
        // up.
        uint64_t end = uint64_t(stream.byteOffset) + vertexFormatSize(stream.format);
        if (int32_t(stream.byteOffset) < 0 || end > 4 * uint64_t(buffer->dwordsPerVertex))
            return failRange(toplevel, Stage3DErrorId::StreamOffsetOutOfBounds, {k});
    }
    return true;
}

bool Context3DCore::validateScissor(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    if (!state->hasScissor()) return true;
    const RenderTargetConfig& target = state->currentTarget;
    int64_t x = state->scissorX, y = state->scissorY;
    // The scissor needs at least one pixel in common with the target. At x = -10 a width of 10
    // ends at 0 and fails, while 11 covers one column. The 64-bit sums cannot wrap for large
    // script values.
    bool overlaps = x + state->scissorWidth > 0 && x < int64_t(target.width) &&
                    y + state->scissorHeight > 0 && y < int64_t(targetHeightOf(target));
    if (!overlaps) return fail(toplevel, Stage3DErrorId::ScissorOutsideFramebuffer);
    return true;
}

// Runs the rules in order and stops at the first that fails. The order matters beyond the choice
// of error: target, sampler and stream checks rely on the program and index buffer being proven,
// and the shared-texture check on the indices validateSamplers reset.
bool Context3DCore::validateDraw(RenderState3D* state, Quenvar::Toplevel* toplevel) {
    if (!state) return false;
    if (!validateRenderTargets(state, toplevel)) return false;
    // A clear uses no program, textures or streams, so valid render targets are enough. Any
    // command other than a clear or a triangle draw answers false without an error.
    if (state->command == uint32_t(Command3D::Clear)) return true;
    if (state->command != uint32_t(Command3D::DrawTriangles)) return false;
    return checkCleared(state, toplevel) && validateProgramAndIndices(state, toplevel) &&
           validateTargetsAgainstProgram(state, toplevel) && validateSamplers(state, toplevel) &&
           validateSharedTextures(state, toplevel) && validateStreams(state, toplevel) &&
           validateScissor(state, toplevel);
}

}  // namespace stage3d
