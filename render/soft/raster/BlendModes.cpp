/*
 * Blends a run of premultiplied source pixels onto a destination run in place. blendRun picks the
 * path: the shader for its own code when one is given, plain source-over for codes without a
 * formula, and otherwise blendPixel one pixel at a time. blendPixel settles the modes that treat
 * alpha in their own way and sends the rest through blendLane once per colour lane, adding the
 * alpha itself. The shader path writes its images and steppings into the caller's interpreter
 * before running it.
 */
#include "render/soft/raster/BlendModes.h"

#include <algorithm>

#include "render/soft/raster/LayerGroupStack.h"
#include "render/soft/shader/ShaderInterpreter.h"

namespace render {

namespace {

// Divides by 255 without a division, dropping the remainder, for v from 0 to 65025: 254 gives 0,
// 255 gives 1 and 65025 gives 255.
inline int32_t r1(int32_t v) {
    return (v + (v >> 8) + 1) >> 8;
}
// Over the same range this is one more than the whole quotient, also when the division is exact:
// 254 gives 1, 255 gives 2.
inline int32_t r2(int32_t v) {
    return (v + ((v + 255) >> 8) + 256) >> 8;
}
inline uint16_t lane(int32_t v) {
    return uint16_t(std::clamp(v, 0, 255));
}

// The colour-lane formula of one mode; alpha is handled by the caller.
int32_t blendLane(uint8_t mode, int32_t s, int32_t d, int32_t sa, int32_t da) {
    switch (mode) {
        case kBlendMultiply:
            return r1(d * (255 - sa) + (255 - da + d) * s);
        case kBlendScreen:
            return r1((d + s) * 255 - s * d);
        case kBlendLighten:
            return std::max(s + r1(d * (255 - sa)), d + r1(s * (255 - da)));
        case kBlendDarken:
            return std::min(s + r1(d * (255 - sa)), d + r1(s * (255 - da)));
        case kBlendDifference:
            return r1((s + d) * 255 - 2 * std::min(s * da, d * sa));
        case kBlendInvert:
            // Reads the source's alpha but not its colour: with sa 255 the result is 255 - d, so d
            // = 40 becomes 215.
            return r1((sa + d) * 255 - 2 * sa * d);
        case kBlendOverlay:
            // Overlay and hardlight share both formulas and differ only in the test: overlay asks
            // whether the destination is in the darker half of its alpha, hardlight asks it of the
            // source.
            if (2 * d <= da) return r1(d * (255 - sa) + s * (255 - da + 2 * d));
            return d + s - r2((sa - s) * da + (2 * s - sa) * d);
        case kBlendHardlight:
            if (2 * s <= sa) return r1(d * (255 - sa) + s * (255 - da + 2 * d));
            return d + s - r2((sa - s) * da + (2 * s - sa) * d);
        default:
            return d;
    }
}

RGBI blendPixel(uint8_t mode, RGBI s, RGBI d) {
    const int32_t sa = s.alpha, da = d.alpha;
    switch (mode) {
        case kBlendAdd:
            return RGBI{lane(s.blue + d.blue), lane(s.green + d.green), lane(s.red + d.red),
                        lane(s.alpha + d.alpha)};
        case kBlendSubtract:
            // Colours stop at 0 through the clamp in lane, while the alphas are added, not
            // subtracted.
            return RGBI{lane(d.blue - s.blue), lane(d.green - s.green), lane(d.red - s.red), lane(da + sa)};
        case kBlendAlpha:
            return RGBI{lane(r1(d.blue * sa)), lane(r1(d.green * sa)), lane(r1(d.red * sa)),
                        lane(r1(da * sa))};
        case kBlendErase:
            return RGBI{lane(r1(d.blue * (255 - sa))), lane(r1(d.green * (255 - sa))),
                        lane(r1(d.red * (255 - sa))), lane(r1(da * (255 - sa)))};
        default:
            break;
    }
    RGBI out{lane(blendLane(mode, s.blue, d.blue, sa, da)), lane(blendLane(mode, s.green, d.green, sa, da)),
             lane(blendLane(mode, s.red, d.red, sa, da)), d.alpha};
    // An opaque destination stays opaque, so the step is skipped. Otherwise the alphas join as in
    // source-over: sa = da = 128 gives 128 + 63 = 191.
    if (da != 255) out.alpha = lane(sa + r1(da * (255 - sa)));
    return out;
}

// The blend shader's output and first input are the destination run, its second input
// the source run (one pixel repeated for a constant source); it runs four pixels per
// pass, then over the rest.
void blendWithShader(ShaderInterpreter& shader, const RGBI* src, RGBI* dst, int count, bool srcIsConstant) {
    const int whole = count & ~3;
    for (int start = 0; start < count;) {
        // With count 10 the first turn covers 8 pixels and the second the last 2; with count 3
        // whole is 0 and a single turn takes all three.
        const int width = start < whole ? whole : count - start;
        auto image = [&](const void* pixels, int w) {
            return ShaderImage{uint16_t(w), 1, ShaderImage::formatWord(kShaderChannels16, 4, uint32_t(w) * 8),
                               const_cast<void*>(pixels)};
        };
        // Output and first input are the same pixels, so the result replaces the destination. The
        // images are set anew each turn because start and width change.
        shader.inputs[0] = image(dst + start, width);
        shader.inputs[1] = image(dst + start, width);
        shader.inputs[2] = image(srcIsConstant ? src : src + start, srcIsConstant ? 1 : width);
        shader.steppings[1].flags = ShaderStepping::kSequential;
        shader.steppings[2].flags =
            ShaderStepping::kSequential | (srcIsConstant ? uint32_t(ShaderStepping::kSamePixel) : 0u);
        shader.run(width, 1, std::min(width, ShaderInterpreter::kMaxPassWidth));
        start += width;
    }
}

}  // namespace

void blendConstantOver(RGBI pixel, RGBI* dst, int count) {
    // A top alpha of 0 keeps the pixel below unchanged (256 / 256), and one of 255 replaces it,
    // since 1 x below >> 8 is 0.
    for (int i = 0; i < count; ++i) dst[i] = compositeOver(pixel, dst[i]);
}

void blendRun(const RGBI* src, RGBI* dst, int count, uint8_t mode, bool srcIsConstant, void* shader) {
    if (mode == kBlendShader && shader && count > 0) {
        blendWithShader(*static_cast<ShaderInterpreter*>(shader), src, dst, count, srcIsConstant);
        return;
    }
    // The shader code without a shader also lands here, because the test includes kBlendShader
    // itself.
    if (mode < kBlendMultiply || mode >= kBlendShader) {
        if (srcIsConstant) {
            blendConstantOver(src[0], dst, count);
        } else {
            for (int i = 0; i < count; ++i) dst[i] = compositeOver(src[i], dst[i]);
        }
        return;
    }
    for (int i = 0; i < count; ++i) dst[i] = blendPixel(mode, srcIsConstant ? src[0] : src[i], dst[i]);
}

}  // namespace render
