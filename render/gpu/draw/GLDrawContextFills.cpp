// The set-up of one fill before its draw call: blend mode, program, uniforms, texture
// and the fixed-function blend state.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/geom/CoordinateUnits.h"
#include "display/node/Scale9Mapping.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/programs/ProgramAssembly.h"
#include "render/gpu/tess/MeshMatrices.h"
#include "render/gpu/textures/TextureSource.h"
#include "render/gpu/video/YUVConversion.h"

namespace render {

namespace {

constexpr float kChannelScale = 0.003921569f;  // 1/255

// `stateId` names one combination of factors and equation, and rows with equal settings share it,
// so going from multiply to overlay (both 2) sends nothing. A row whose factors change needs an id
// of its own, or `applyBlendState` would take the old GL state for the new one.
struct BlendRow {
    GLenum sourceRGB, destinationRGB, sourceAlpha, destinationAlpha, equation;
    int32_t stateId;
};

// Modes 1 to 14; sources are premultiplied.
constexpr BlendRow kBlendRows[14] = {
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 5},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT, 4},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 6},
    {GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA, GL_FUNC_ADD, 8},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 7},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
};

// p -> outer(inner(p)) for affine (a, b, c, d, tx, ty).
void concatAffine(const float inner[6], const float outer[6], float out[6]) {
    // The result is built in a local array because `out` may be one of the inputs:
    // `setupBitmapUniforms` passes `toTexture` as both `inner` and `out`.
    const float r[6] = {
        outer[0] * inner[0] + outer[2] * inner[1],
        outer[1] * inner[0] + outer[3] * inner[1],
        outer[0] * inner[2] + outer[2] * inner[3],
        outer[1] * inner[2] + outer[3] * inner[3],
        outer[0] * inner[4] + outer[2] * inner[5] + outer[4],
        outer[1] * inner[4] + outer[3] * inner[5] + outer[5],
    };
    std::memcpy(out, r, sizeof(r));
}

// The inverse as a column-major 4x4 matrix; the identity when `m` is singular.
void invertAffineInto4x4(const float m[6], float out[16]) {
    std::fill(out, out + 16, 0.0f);
    out[10] = out[15] = 1.0f;
    // The determinant is taken in double, since products of large and small matrix entries lose
    // too much in float. For (2, 0, 0, 2, 10, 0) it is 4, which gives a scale of 0.5 and a
    // translation of -5, so 12 maps back to 1.
    const double det = double(m[0]) * m[3] - double(m[1]) * m[2];
    if (det == 0 || !std::isfinite(det)) {
        out[0] = out[5] = 1.0f;
        return;
    }
    const double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
    out[0] = float(a);
    out[1] = float(b);
    out[4] = float(c);
    out[5] = float(d);
    out[12] = float(-(a * m[4] + c * m[5]));
    out[13] = float(-(b * m[4] + d * m[5]));
}

// Scales row 0 and row 1 of a column-major 4x4 matrix.
void scaleFirstRows(float m[16], float rowScale0, float rowScale1) {
    // The translation column is scaled too, so this acts after the matrix: the u and v it yields
    // are multiplied by the two factors.
    for (int column = 0; column < 4; ++column) {
        m[column * 4] *= rowScale0;
        m[column * 4 + 1] *= rowScale1;
    }
}

// A multiplier of 256 means one. The answer is cautious: a multiplier of 128 counts as translucent
// even when a positive offset would bring alpha back up.
bool translucentUnder(const Zunder::ColorTransform* transform) {
    if (!transform) return false;
    const Zunder::ColorTransform::Pair& alpha = transform->pairs[Zunder::ColorTransform::kAlpha];
    return alpha.multiplier < 256 || alpha.offset < 0;
}

}  // namespace

// Only the innermost run of levels with the same target id counts, and when that id is not 0 the
// first level of the run is left out as well. With ids {0, 7, 7}, modes {3, 8, 1} and hint 0, the
// run starts at level 1, counting starts at level 2, and the result is 1.
int32_t GLDrawContext::resolveBlendMode(const BlendModeStack* stack, int32_t hint) {
    if (!stack || stack->count == 0) return hint;
    const int32_t count = std::min<int32_t>(stack->count, BlendModeStack::kMaxLevels);
    // A single level decides alone, whatever the hint says and whatever its target id is.
    if (count == 1) return stack->modes[0];
    const uint16_t lastId = stack->targetIds[count - 1];
    int32_t first = count - 1;
    while (first > 0 && stack->targetIds[first - 1] == lastId) --first;
    const int32_t start = lastId != 0 ? first + 1 : first;
    // A hint above normal outranks the stack here, and with no level left to count the hint stands
    // as it is.
    if (hint > 1 || start >= count) return hint;
    int32_t result = hint;
    for (int32_t level = start; level < count; ++level) {
        result = std::max<int32_t>(result, stack->modes[level]);
        // The outermost counted level above normal wins. Modes {1, 3, 8} under hint 0 give 3;
        // without the break the maximum would run on to 8.
        if (result > 1) break;
    }
    return result;
}

// True for modes 3 to 10, 13 and 14. None, normal, layer, alpha and erase need no layer for their
// own sake, and `force` overrides the choice.
bool GLDrawContext::requiresBlendLayer(const BlendModeStack* stack, int32_t hint, bool force) const {
    if (force) return true;
    const int32_t mode = resolveBlendMode(stack, hint);
    return (mode >= kGPUBlendMultiply && mode <= kGPUBlendInvert) || mode == kGPUBlendOverlay ||
           mode == kGPUBlendHardLight;
}

// The uniform helpers below write through `currentProgram`, so this has to succeed before any of
// them runs.
stage3d::GLSLProgram* GLDrawContext::useProgramFor(const ShaderKey& key) {
    stage3d::GLSLProgram* program = programCache.findProgram(key);
    if (!program) {
        const ProgramSettings settings{.framebufferFetch = framebufferFetch != 0,
                                       .useTextureProj = glContext->useTextureProj != 0};
        program = programFor(gl(), programCache, key, settings);
        currentProgram = nullptr;  // linking left the new program current behind our back
        if (!program) return nullptr;
    }
    // After a build `currentProgram` is null, so the new program always takes this branch. After a
    // failed build the null stays, which makes the next successful call send its program again.
    if (program != currentProgram) {
        program->use();
        currentProgram = program;
    }
    return program;
}

bool GLDrawContext::beginStrokePass(const DrawState& state, bool stylesTranslucent) {
    if (writingClipMask || maskMode != 0 || !topTarget()) return false;
    return stylesTranslucent || translucentUnder(&state.colorTransform);
}

// Chooses the style and blend mode first, since both go into the program key, then fetches the
// program, then sends uniforms and texture, and sets the blend state last. False means either a
// failure or a fill that would leave no mark, so it should be read as "skip the draw", not as an
// error.
bool GLDrawContext::setupFill(const DrawState* state, const coreplayer::Scale9Mapping* scale9,
                              int32_t strokeKind, FillStyle* fill, const StrokeParameters* stroke,
                              int32_t blendHint, const Zunder::MATRIX* scale9Mapping) {
    if (suspended) return true;
    // Stroke kinds 2 and up add nothing to a clip mask; 0 and 1 go on with the mask fill.
    if (writingClipMask && strokeKind > 1) return false;
    // While a mask is being made the geometry matters and the paint does not, so `maskFill`
    // replaces the caller's fill and no bitmap or gradient is bound. A null `fill` is therefore
    // accepted in these modes only.
    FillStyle* style = (writingClipMask || maskMode == 1 || maskMode == 2) ? &maskFill : fill;
    if (!style) return false;
    // A transform without flags becomes null here, so the later tests of `transform` also decide
    // whether the program gets colour transform code.
    const Zunder::ColorTransform* transform =
        state && state->colorTransform.flags != 0 ? &state->colorTransform : nullptr;
    const bool translucent = style->translucent != 0 || translucentUnder(transform);

    // Mask geometry keeps mode none, whatever the blend stack holds.
    int32_t mode = kGPUBlendNone;
    if (!writingClipMask) {
        mode = resolveBlendMode(state ? &state->blendStack : nullptr, blendHint);
        // An opaque fill in mode none is drawn without blending. An opaque fill under an alpha
        // multiplier of 128 is translucent and has to be raised to normal, or it would overwrite
        // what lies below.
        if (mode == kGPUBlendNone && translucent) mode = kGPUBlendNormal;
        // With a multiplier and offset that add up to 0 or less, such as 128 and -128, even full
        // alpha ends at 0. In normal blending a premultiplied source of zero leaves the target as
        // it was, so the draw can be skipped; other modes are not cut short here.
        if (mode == kGPUBlendNormal && transform &&
            transform->pairs[0].multiplier + transform->pairs[0].offset < 1)
            return false;
    }

    // The stroke kind takes the high four bits and the gradient type the low four: stroke kind 3
    // with gradient type 1 gives 0x31.
    ShaderKey key{.kindWord = (style->kind + 1) << 16,
                  .strokeAndGradient = uint8_t((strokeKind & 15) << 4),
                  .owner = this};
    uint32_t solidColor = 0;
    TextureSource* texture = nullptr;
    switch (style->kind) {
        case kSolidFill:
            solidColor = static_cast<SolidFillStyle*>(style)->color;
            // While a clip mask is written the colour is neither transformed nor tested, so a
            // transparent colour cannot drop the shape from the mask.
            if (!writingClipMask) {
                if (transform) solidColor = applyColorTransform(*transform, solidColor);
                if (mode == kGPUBlendNormal && (solidColor >> 24) == 0) return false;
            }
            break;
        case kBitmapFill: {
            auto* bitmap = static_cast<BitmapFillStyle*>(style);
            texture = bitmap->bitmap;
            if (!texture) return false;
            uint16_t flags = 0;
            if (bitmap->perspective) flags |= kShaderProjective;
            if (bitmap->usesUVT) flags |= kShaderUVT;
            if (bitmap->repeat == 1) flags |= kShaderRepeat;
            // The flags describe the texture as this context holds it, so the same bitmap may need
            // different programs in different contexts. `setupBitmapUniforms` asks for them again
            // and must see the same YUV flags for its uniforms to match the program.
            const uint32_t description = texture->descriptionFlags(this);
            if (description & kTextureOpaqueYUV) flags |= kShaderOpaqueYUV;
            if (description & kTextureRedBlueSwapped) flags |= kShaderSwapRedBlue;
            if (description & kTextureYUVWithAlpha) flags |= kShaderYUVWithAlpha;
            if (description & kTextureFullRangeYUV) flags |= kShaderFullRangeYUV;
            if (transform) {
                flags |= kShaderColorTransform;
                // This must be decided by the same `isAlphaOnly` test as in
                // `setColorTransformUniforms`: that method sends either `u_alpha_scale` alone or
                // the scale and bias vectors, and the program has to read the ones sent.
                if (transform->isAlphaOnly()) flags |= kShaderAlphaOnlyTransform;
            }
            key.flags = flags;
            break;
        }
        case kGradientFill:
            // No colour transform flag is set for gradients, because `gradientRamp` receives the
            // transform and the ramp already carries its effect.
            key.strokeAndGradient |= uint8_t(static_cast<GradientFillStyle*>(style)->stops.type & 15);
            break;
        default:
            return false;
    }
    // These flags are added after the switch because the bitmap case assigns `key.flags` as a
    // whole and would wipe them.
    if (scale9) key.flags |= kShaderScale9;
    if (scale9Mapping) key.flags |= kShaderScale9Mapping;
    // The mode is part of the key because with `framebufferFetch` the fixed-function blending is
    // switched off and the blend is left to the program.
    key.blendMode = uint8_t(mode);

    stage3d::GLSLProgram* program = useProgramFor(key);
    if (!program) return false;

    const float scale = float(coordinateScale);
    setViewTransform(scale);
    float model[6];
    static const Zunder::MATRIX kIdentity;
    // Under a grid the model uniforms are not sent, since the scale-9 matrices place the vertices,
    // but `model` is still filled in for the stroke and texture steps below.
    setModelTransform(state ? state->matrix : kIdentity, scale9 != nullptr, model);
    if (scale9) setScale9Uniforms(scale9, scale9Mapping);
    if (strokeKind >= 2 && stroke) {
        // Under a grid a stroke is as wide as the grid's outer matrices draw it: the
        // cells' stretch does not widen it.
        float widthModel[6];
        if (scale9) toFloatMatrix(scale9->lineMatrix(), widthModel);
        setupStrokeUniforms(model, scale9 ? widthModel : model, scale, strokeKind, *stroke);
    }
    // With `world` set, the texture matrix inverts the fill's matrix and the model matrix
    // together, so it expects positions that are already transformed. Otherwise it takes the
    // mesh's local positions.
    const bool world = scale9 != nullptr || strokeKind >= 2;
    switch (style->kind) {
        case kGradientFill:
            if (!setupGradientUniforms(static_cast<GradientFillStyle*>(style), transform, model, world))
                return false;
            break;
        case kBitmapFill:
            if (!setupBitmapUniforms(static_cast<BitmapFillStyle*>(style), transform, model, world))
                return false;
            break;
        default: {
            // The blend factors expect premultiplied colour, so each channel is multiplied by
            // alpha: 0x80FF0000 becomes about (0.502, 0, 0, 0.502).
            const float alpha = float(solidColor >> 24) * kChannelScale;
            const float rgba[4] = {float(solidColor >> 16 & 0xFF) * alpha * kChannelScale,
                                   float(solidColor >> 8 & 0xFF) * alpha * kChannelScale,
                                   float(solidColor & 0xFF) * alpha * kChannelScale, alpha};
            program->setUniform4fv("u_solidColor", rgba, 1);
            break;
        }
    }
    // Coming last, this leaves the blend state untouched when a step above has failed.
    applyBlendState(mode);
    return true;
}

// Sends the scale (x, y) and offset (z, w) from world units to clip space, where `scale` is units
// per pixel and the target's rectangle is in pixels. For a flipped 200 x 100 target at the origin
// with scale 20 this is (0.0005, -0.001, -1, 1): y = 0 lands on 1 and y = 2000 on -1. An empty
// rectangle leaves the uniform as it was.
void GLDrawContext::setViewTransform(float scale) {
    RenderTargetState* target = topTarget();
    if (!target || !currentProgram) return;
    const Zunder::SRECT& r = target->rect;
    const float width = float(r.xmax - r.xmin), height = float(r.ymax - r.ymin);
    if (width <= 0 || height <= 0) return;
    float y = float(r.ymin);
    float view[4] = {2.0f / (width * scale), 2.0f / (height * scale), -2.0f * float(r.xmin) / width - 1.0f,
                     0};
    if (flipY) {
        // Negating the scale turns y down into GL's y up; the offset then has to count from the
        // other edge, which is why the target's height is subtracted.
        view[1] = -view[1];
        y = float(r.ymin) - float(target->height());
    }
    view[3] = -2.0f * y / height - 1.0f;
    currentProgram->setUniform4fv("u_viewTransform", view, 1);
}

// `model` is filled before any early exit, so callers can rely on it even without a program or
// with the uniforms skipped.
void GLDrawContext::setModelTransform(const Zunder::MATRIX& matrix, bool skipUniforms, float model[6]) {
    toFloatMatrix(matrix, model);
    if (!currentProgram) return;
    if (!skipUniforms) {
        const float linear[4] = {model[0], model[1], model[2], model[3]};
        const float offset[4] = {model[4], model[5], 0, 1};
        currentProgram->setUniform4fv("u_modelTransform", linear, 1);
        currentProgram->setUniform4fv("u_modelOffset", offset, 1);
    }
    RenderTargetState* target = topTarget();
    // The depth is sent at every set-up because it belongs to the target and can change between
    // two draws of the same program.
    currentProgram->setUniform1f("u_screenDepth", target ? target->depth : 0.0f);
}

// A null transform sends the identity, scale 1 and bias 0. Multipliers and offsets are both
// divided by 256, so a multiplier of 128 halves a channel and an offset of 64 adds a quarter.
void GLDrawContext::setColorTransformUniforms(const Zunder::ColorTransform* transform) {
    if (!currentProgram) return;
    if (transform && transform->flags != 0 && transform->isAlphaOnly()) {
        currentProgram->setUniform1f("u_alpha_scale", float(transform->pairs[0].multiplier) / 256.0f);
        return;
    }
    float scale[4] = {1, 1, 1, 1}, bias[4] = {0, 0, 0, 0};
    if (transform && transform->flags != 0) {
        using CT = Zunder::ColorTransform;
        // The uniforms are in red, green, blue, alpha order, so the pairs are looked up by channel
        // instead of being copied in storage order.
        const CT::Channel order[4] = {CT::kRed, CT::kGreen, CT::kBlue, CT::kAlpha};
        for (int i = 0; i < 4; ++i) {
            scale[i] = float(transform->pairs[order[i]].multiplier) / 256.0f;
            bias[i] = float(transform->pairs[order[i]].offset) / 256.0f;
        }
    }
    currentProgram->setUniform4fv("u_ct_scale", scale, 1);
    currentProgram->setUniform4fv("u_ct_bias", bias, 1);
}

namespace {

// Only the linear part goes through the float conversion; the translation is taken from the
// matrix's own fields. The result is column-major with z passed through unchanged.
void matrixAs4x4(const Zunder::MATRIX& matrix, float out[16]) {
    Zunder::FloatMatrix floats;
    matrix.toFloatMatrix(floats);
    const float columns[16] = {floats.a, floats.b, 0, 0, floats.c,         floats.d,         0, 0,
                               0,        0,        1, 0, float(matrix.tx), float(matrix.ty), 0, 1};
    std::memcpy(out, columns, sizeof(columns));
}

}  // namespace

void GLDrawContext::setScale9Uniforms(const coreplayer::Scale9Mapping* scale9,
                                      const Zunder::MATRIX* mapping) {
    if (!currentProgram || !scale9) return;
    const Zunder::SRECT& grid = scale9->grid;
    const float inner[4] = {float(grid.xmin), float(grid.ymin), float(grid.xmax), float(grid.ymax)};
    currentProgram->setUniform4fv("s9_inner", inner, 1);
    float slices[9 * 16];
    // The nine matrices are packed back to back, since they go out as one uniform array, in the
    // order of `cellMatrices`.
    for (int i = 0; i < 9; ++i) matrixAs4x4(scale9->cellMatrices[i], slices + i * 16);
    currentProgram->setUniformMatrix4fv("s9_slice", slices, 9);
    float matrix[16];
    matrixAs4x4(scale9->objectMatrix, matrix);
    currentProgram->setUniformMatrix4fv("s9_toRoot", matrix, 1);
    matrixAs4x4(scale9->toGridMatrix, matrix);
    currentProgram->setUniformMatrix4fv("s9_composite", matrix, 1);
    // `setupFill` sets `kShaderScale9Mapping` from the same pointer, so the uniform is sent
    // exactly when the program was keyed for it.
    if (mapping) {
        matrixAs4x4(*mapping, matrix);
        currentProgram->setUniformMatrix4fv("s9_mapping", matrix, 1);
    }
}

void GLDrawContext::setupStrokeUniforms(const float m[6], const float widthModel[6], float scale,
                                        int32_t strokeKind, const StrokeParameters& stroke) {
    {
        const float a = m[0], b = m[1], c = m[2], d = m[3];
        const float det = a * d - b * c;
        if (det != 0 && currentProgram) {
            // Normals need the inverse of the linear part, in the same a, b, c, d order, to stay
            // square to their edges under skew or uneven scaling. A singular model has no inverse
            // and leaves the uniform at its last value.
            const float normal[4] = {d / det, -b / det, -c / det, a / det};
            currentProgram->setUniform4fv("u_normalMatrix", normal, 1);
        }
    }
    const float a = widthModel[0], b = widthModel[1], c = widthModel[2], d = widthModel[3];
    float s;
    // Mode 2 lets only the x outputs of the matrix widen the stroke, mode 4 only the y outputs,
    // and mode 6 ignores the matrix.
    switch (uint32_t(stroke.scaleMode)) {
        case 2:
            s = a + c;
            break;
        case 4:
            s = b + d;
            break;
        case 6:
            // The coordinate scale cancels out below, so the line is `width` times pixels per twip
            // wide at any zoom.
            s = scale * coreplayer::kPixelsPerTwipFloat;
            break;
        default:
            // This is the length of the transformed diagonal (1, 1) over that of the original. A
            // uniform scale of 2 gives 2; a scale of 3 in x and 1 in y gives about 2.24.
            s = std::sqrt(2.0f * ((a + c) * (a + c) + (b + d) * (b + d))) * 0.5f;
            break;
    }
    // Kinds below 3 are drawn as GL lines, whose width is state in pixels and not a uniform, hence
    // the division by `scale`.
    if (strokeKind < 3) {
        gl().glLineWidth(std::max(s * stroke.width / scale, 1.0f));
        return;
    }
    if (currentProgram)
        currentProgram->setUniform1f("u_halfStrokeWidth", std::max(s * stroke.width * 0.5f, scale * 0.5f));
}

bool GLDrawContext::setupBitmapUniforms(BitmapFillStyle* fill, const Zunder::ColorTransform* transform,
                                        const float m[6], bool world) {
    TextureSource* texture = fill->bitmap;
    if (!texture) return false;
    if (transform) setColorTransformUniforms(transform);
    const float w = float(texture->storageWidth()), h = float(texture->storageHeight());
    const uint32_t description = texture->descriptionFlags(this);
    const bool contentSmaller = (description & kTextureContentSmaller) != 0;
    // Maps coordinate 1 to half a texel inside the content's edge, so linear filtering does not
    // mix in the unused storage beyond it. Content of 100 in storage of 128 gives 99.5 / 128,
    // about 0.777.
    const float rowScaleX = w > 0 ? (float(texture->contentWidth()) - 0.5f) / w : 1.0f;
    const float rowScaleY = h > 0 ? (float(texture->contentHeight()) - 0.5f) / h : 1.0f;
    int32_t lodBias = 0;
    float textureMatrix[16];
    if (fill->perspective || fill->usesUVT) {
        std::memcpy(textureMatrix, fill->matrix4x4, sizeof(textureMatrix));
        if (contentSmaller) scaleFirstRows(textureMatrix, rowScaleX, rowScaleY);
    } else {
        const float* bm = fill->matrix;
        if (description & kTextureMipmapped) {
            // `s1` holds the squared scales of an unrotated image and `s2` those of one turned by
            // a right angle; their sum stands for the square of the overall scale.
            const float s1 = std::max((bm[0] * m[0] + bm[2] * m[1]) * (bm[0] * m[0] + bm[2] * m[1]),
                                      (bm[1] * m[2] + bm[3] * m[3]) * (bm[1] * m[2] + bm[3] * m[3]));
            const float s2 = std::max((bm[0] * m[2] + bm[2] * m[3]) * (bm[0] * m[2] + bm[2] * m[3]),
                                      (m[0] * bm[1] + m[1] * bm[3]) * (m[0] * bm[1] + m[1] * bm[3]));
            const int32_t bits = std::bit_cast<int32_t>(s1 + s2);
            // Subtracting the float's bits from those of 1.0 gives a rough -log2 in units of 1 <<
            // 23; shifting by 24 instead of 23 halves it, which undoes the square. An image drawn
            // at a quarter of its size has s1 + s2 = 0.0625, bits 0x3D800000, and so gets 2 levels
            // plus `mipBias`.
            lodBias = (0x3F800000 + int32_t(mipBias << 24) - (bits & 0x7F800000) - (bits & 0x7FFFFF)) >> 24;
        }
        // Without the model matrix the result depends on the fill and its texture alone, so it is
        // kept on the fill and reused from draw to draw.
        if (!world && fill->computedTextureMatrix) {
            std::memcpy(textureMatrix, fill->matrix4x4, sizeof(textureMatrix));
        } else {
            // Scaled by the storage size, the fill's matrix takes the unit texture square to mesh
            // positions, and its inverse takes positions to texture coordinates. With an identity
            // matrix and a width of 100, x = 50 gives 0.5.
            float toTexture[6] = {bm[0] * w, bm[1] * w, bm[2] * h, bm[3] * h, bm[4], bm[5]};
            if (world) concatAffine(toTexture, m, toTexture);
            invertAffineInto4x4(toTexture, textureMatrix);
            if (contentSmaller) scaleFirstRows(textureMatrix, rowScaleX, rowScaleY);
            // A world matrix must not be stored: it contains this draw's model matrix and would be
            // wrong as soon as the object moved.
            if (!world) fill->setComputedTextureMatrix(textureMatrix);
        }
    }
    if ((description & (kTextureOpaqueYUV | kTextureYUVWithAlpha)) && currentProgram) {
        const bool fullRange = (description & kTextureFullRangeYUV) != 0;
        // Limited-range luma starts at 16 of 256, hence 0.0625; chroma is centred on 0.5 in both
        // ranges.
        const float offset[3] = {fullRange ? 0.0f : -0.0625f, -0.5f, -0.5f};
        // The first matching flag wins, and 0 is the choice when none of the three is set.
        const int which = (description & kTextureBT709)       ? 1
                          : (description & kTextureSMPTE240M) ? 2
                          : (description & kTextureFCC)       ? 3
                                                              : 0;
        float matrix[9];
        yuvToRGBColumns(which, fullRange, matrix);
        currentProgram->setUniform3fv("u_yuvoffset", offset, 1);
        currentProgram->setUniformMatrix3fv("u_yuvtorgb", matrix, 1);
    }
    if (currentProgram) currentProgram->setUniformMatrix4fv("u_textureMatrix", textureMatrix, 1);
    return texture->bind(this, 0, lodBias, fill->smoothing ? kFilterLinear : kFilterNearest);
}

void GLDrawContext::setGradientTextureMatrix(const float gradient[6], const float m[6], bool world,
                                             bool linear, bool radial) {
    float g[6];
    std::memcpy(g, gradient, sizeof(g));
    if (world) concatAffine(gradient, m, g);
    // When either off-diagonal entry is 0 the determinant is just g[0] * g[3], so a zero there
    // makes the matrix singular and the inversion would fall back to the identity.
    if (g[1] == 0 || g[2] == 0) {
        // A linear ramp runs along x only, so a missing height can be replaced freely: (200, 0, 0,
        // 0) then inverts to u = x / 200.
        if (linear && g[3] == 0) g[3] = 1.0f;
        if (radial) {
            // A radial gradient uses both axes, so a collapsed one is given a tiny extent instead
            // of 1, which keeps it practically collapsed yet invertible.
            if (g[0] == 0) g[0] = 1e-06f;
            if (g[3] == 0) g[3] = 1e-06f;
        }
    }
    float textureMatrix[16];
    invertAffineInto4x4(g, textureMatrix);
    if (currentProgram) currentProgram->setUniformMatrix4fv("u_textureMatrix", textureMatrix, 1);
}

bool GLDrawContext::setupGradientUniforms(GradientFillStyle* fill, const Zunder::ColorTransform* transform,
                                          const float m[6], bool world) {
    const uint32_t type = fill->stops.type;
    if (type == kGradientFocal && currentProgram) {
        const float f = fill->stops.focalPoint;
        currentProgram->setUniform1f("u_focal", f);
        currentProgram->setUniform1f("u_focalDenom", 1.0f - f * f);
    }
    setGradientTextureMatrix(fill->gradientMatrix, m, world, type == kGradientLinear,
                             type != kGradientLinear);
    GradientRampEntry* ramp = gradientRamp(fill->stops, transform);
    // The ramp has to be bound before the wrap modes are set, because `glTexParameteri` changes
    // the texture that is currently bound.
    if (!ramp->bind(this, 0, 0, kFilterLinear)) return false;
    // Wrapping does the work of the spread mode outside 0 to 1: at 1.25 repeat reads 0.25, reflect
    // reads 0.75 and the default stays at the end colour.
    const GLint wrap = fill->stops.spread == kMeshSpreadRepeat    ? GL_REPEAT
                       : fill->stops.spread == kMeshSpreadReflect ? GL_MIRRORED_REPEAT
                                                                  : GL_CLAMP_TO_EDGE;
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return true;
}

void GLDrawContext::applyBlendState(int32_t mode) {
    const GLFunctions& functions = gl();
    // `blendStateId` is kept while blending is off, since GL remembers the factors; switching it
    // on again with the same row costs a single call.
    if (mode == kGPUBlendNone || framebufferFetch) {
        if (blendEnabled) {
            functions.glDisable(GL_BLEND);
            blendEnabled = 0;
        }
        return;
    }
    // A mode outside 1 to 14 turns blending off and uses this all-zero row, whose id 0 matches
    // none in the table.
    BlendRow row{GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, GL_FUNC_ADD, 0};
    if (mode >= 1 && mode <= 14) {
        row = kBlendRows[mode - 1];
        if (!blendEnabled) {
            functions.glEnable(GL_BLEND);
            blendEnabled = 1;
        }
    } else if (blendEnabled) {
        functions.glDisable(GL_BLEND);
        blendEnabled = 0;
    }
    if (row.stateId != blendStateId) {
        // The row's equation applies to colour only; alpha is always added, so subtract mode does
        // not take alpha away from the target.
        functions.glBlendEquationSeparate(row.equation, GL_FUNC_ADD);
        functions.glBlendFuncSeparate(row.sourceRGB, row.destinationRGB, row.sourceAlpha,
                                      row.destinationAlpha);
        blendStateId = row.stateId;
    }
}

namespace {

// Maps the unit square onto `rect` of a texture of that storage size.
void rectTextureMatrix(const Zunder::SRECT& rect, float width, float height, float out[16]) {
    // A rectangle from 32 to 96 in a width of 128 gives scale 0.5 and offset 0.25, so 0 to 1
    // covers 0.25 to 0.75. Width and height must not be zero, which the callers ensure through
    // `canBlitFrom`.
    std::fill(out, out + 16, 0.0f);
    out[0] = float(rect.xmax - rect.xmin) / width;
    out[5] = float(rect.ymax - rect.ymin) / height;
    out[10] = out[15] = 1.0f;
    out[12] = float(rect.xmin) / width;
    out[13] = float(rect.ymin) / height;
}

}  // namespace

// A blit needs a texture with storage and a target with area: the matrices divide by both.
bool GLDrawContext::canBlitFrom(TextureSource* texture) const {
    RenderTargetState* target = topTarget();
    return texture && target && target->width() > 0 && target->height() > 0 && texture->storageWidth() > 0 &&
           texture->storageHeight() > 0;
}

stage3d::GLSLProgram* GLDrawContext::beginTextureBlit(uint32_t kind, const DrawState* state,
                                                      int32_t blendHint, int32_t* mode) {
    *mode = resolveBlendMode(state ? &state->blendStack : nullptr, blendHint);
    const Zunder::ColorTransform* transform =
        state && state->colorTransform.flags != 0 ? &state->colorTransform : nullptr;
    // Unlike in `setupFill`, mode none is not raised to normal for translucent content. A caller
    // that wants blending has to ask for it through the hint or the blend stack.
    ShaderKey key{.kindWord = kind, .blendMode = uint8_t(*mode), .owner = this};
    if (transform) {
        key.flags |= kShaderColorTransform;
        if (transform->isAlphaOnly()) key.flags |= kShaderAlphaOnlyTransform;
    }
    return useProgramFor(key);
}

bool GLDrawContext::finishTextureBlit(TextureSource* texture, const float textureMatrix[16],
                                      const float model[4], const float* offset, const DrawState* state,
                                      int32_t mode) {
    // The target is used without a test: both callers have passed `canBlitFrom`, and
    // `beginTextureBlit` has made the program current.
    RenderTargetState* target = topTarget();
    const float targetWidth = float(target->width()), targetHeight = float(target->height());
    // Blits are placed in pixels of the whole target, without the coordinate scale. With y flipped
    // and a height of 100, y = 25 lands on 0.5.
    const float view[4] = {2.0f / targetWidth, (flipY ? -2.0f : 2.0f) / targetHeight, -1.0f,
                           flipY ? 1.0f : -1.0f};
    currentProgram->setUniformMatrix4fv("u_textureMatrix", textureMatrix, 1);
    currentProgram->setUniform4fv("u_viewTransform", view, 1);
    currentProgram->setUniform4fv("u_modelTransform", model, 1);
    // The offsets variant passes null, because there each vertex carries its own offset.
    if (offset) currentProgram->setUniform4fv("u_modelOffset", offset, 1);
    currentProgram->setUniform1f("u_screenDepth", target->depth);
    applyBlendState(mode);
    if (state && state->colorTransform.flags != 0) setColorTransformUniforms(&state->colorTransform);
    return texture->bind(this, 0, 0, kFilterLinearDefault);
}

bool GLDrawContext::setupTextureBlit(TextureSource* texture, const Zunder::SRECT* source,
                                     const Zunder::SRECT* destination, const DrawState* state,
                                     int32_t blendHint) {
    if (suspended) return true;
    if (!source || !destination || !canBlitFrom(texture)) return false;
    const float width = float(texture->storageWidth()), height = float(texture->storageHeight());
    int32_t mode;
    if (!beginTextureBlit(kTextureBlitProgram, state, blendHint, &mode)) return false;
    float textureMatrix[16];
    rectTextureMatrix(*source, width, height, textureMatrix);
    if (flipY) {
        textureMatrix[5] = -textureMatrix[5];
        // This comes to (content height - ymin) / height: rows are counted down from the top of
        // the content, not of the storage. For content of 100 in storage of 128, a source from 10
        // to 30 runs from 90 / 128 down to 70 / 128.
        textureMatrix[13] =
            1.0f - float(source->ymin) / height - (height - float(texture->contentHeight())) / height;
    }
    const float model[4] = {float(destination->xmax - destination->xmin), 0, 0,
                            float(destination->ymax - destination->ymin)};
    const float offset[4] = {float(destination->xmin), float(destination->ymin), 0, 1};
    return finishTextureBlit(texture, textureMatrix, model, offset, state, mode);
}

bool GLDrawContext::setupTextureBlitOffsets(TextureSource* texture, const Zunder::SRECT* rect,
                                            const DrawState* state, int32_t blendHint) {
    if (suspended) return true;
    if (!rect || !canBlitFrom(texture)) return false;
    const float width = float(texture->storageWidth()), height = float(texture->storageHeight());
    int32_t mode;
    if (!beginTextureBlit(kTextureBlitOffsetsProgram, state, blendHint, &mode)) return false;
    float textureMatrix[16];
    rectTextureMatrix(*rect, width, height, textureMatrix);
    if (flipY) {
        textureMatrix[5] = -textureMatrix[5];
        textureMatrix[13] = 1.0f - float(rect->ymin) / height;
    }
    // This follows the flip so that the offset, already turned around, is shrunk along with the
    // scale. Elements 0, 12, 5 and 13 are the only ones in the first two rows that are not zero.
    if (texture->descriptionFlags(this) & kTextureContentSmaller) {
        const float scaleX = (float(texture->contentWidth()) - 0.5f) / width;
        const float scaleY = (float(texture->contentHeight()) - 0.5f) / height;
        textureMatrix[0] *= scaleX;
        textureMatrix[12] *= scaleX;
        textureMatrix[5] *= scaleY;
        textureMatrix[13] *= scaleY;
    }
    const float model[4] = {float(rect->xmax - rect->xmin), 0, 0, float(rect->ymax - rect->ymin)};
    return finishTextureBlit(texture, textureMatrix, model, nullptr, state, mode);
}

bool GLDrawContext::setupGlyphQuads(const DrawState& state, TextureSource* texture) {
    DrawState placed;
    const int32_t scale = int32_t(std::max<uint32_t>(coordinateScale, 1));
    // The matrix takes 16.16 fixed point, so a coordinate scale of 20 is passed as 20 << 16.
    // `setViewTransform` divides by the same scale, which leaves the quads in pixels.
    placed.matrix.setFixedScale(scale << 16, scale << 16);
    // Only the blend stack is copied from `state`: its matrix and colour transform have no effect
    // on these quads, so the vertices must already hold final positions and colours.
    placed.blendStack = state.blendStack;
    // Resolving also stores the mode in `glyphBlendMode`, which `setupGlyphProgram` reads, so this
    // has to come first.
    if (resolveGlyphBlendMode(&placed.blendStack, 0) == kGPUBlendNone) glyphBlendMode = kGPUBlendNormal;
    return setupGlyphProgram(&placed, texture);
}

// The blend mode comes from `glyphBlendMode`, not from `state`, so `resolveGlyphBlendMode` must
// have run for this draw or the mode of an earlier one is used.
bool GLDrawContext::setupGlyphProgram(const DrawState* state, TextureSource* texture) {
    if (suspended) return true;
    ShaderKey key{
        .kindWord = kVertexColoredAlphaProgram, .blendMode = uint8_t(glyphBlendMode), .owner = this};
    if (!useProgramFor(key)) return false;
    setViewTransform(float(coordinateScale));
    float model[6];
    static const Zunder::MATRIX kIdentity;
    setModelTransform(state ? state->matrix : kIdentity, false, model);
    // A temporary fill lets glyphs share the texture set-up of bitmap fills. The texture matrix
    // cached on it goes away with it, so nothing carries over to the next texture.
    BitmapFillStyle glyphs;
    glyphs.translucent = 1;
    glyphs.bitmap = texture;
    glyphs.repeat = 1;
    setupBitmapUniforms(&glyphs, nullptr, model, false);
    applyBlendState(glyphBlendMode);
    return true;
}

}  // namespace render
