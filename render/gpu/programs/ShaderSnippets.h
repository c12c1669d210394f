#pragma once
// The source snippets GPU programs are put together from. Each emitter appends constant
// texts to the declarations or body of one stage of the builder; only the choice and
// order of snippets varies between programs. Attribute locations are fixed (`a_position`
// 0, `a_normal` 1, `a_uvt` and `a_texCoord` 2, `a_color` 3); sampler units too
// (`u_texture` and `u_ytexture` 0, `u_uvtexture` 1).

#include <cstdint>

#include "stage3d/GLSLProgramBuilder.h"

namespace render {

enum AttributeLocation : GLuint {
    kPositionAttribute = 0,
    kNormalAttribute = 1,
    kUVTAttribute = 2,
    kTexCoordAttribute = 2,
    kColorAttribute = 3,
};

struct VertexProgramInputs {
    bool scale9 = false;
    bool scale9Mapping = false;  // only with `scale9`
    uint8_t strokeKind = 0;
    bool projective = false;
    bool textured = false;
    bool uvt = false;
};

// The YUV codes of bitmap sampling: which texture pair, plus the full-range bit.
enum YUVCode : uint32_t { kYUVNone = 0, kYUVOpaque = 8, kYUVWithAlpha = 16, kYUVFullRange = 0x400 };

struct BitmapSamplingInputs {
    bool projective = false;
    bool swapRedBlue = false;
    bool repeat = false;
    uint32_t yuv = kYUVNone;
    bool useTextureProj = false;  // the GL context's `useTextureProj`
};

void emitVertexProgram(stage3d::GLSLProgramBuilder& builder, const VertexProgramInputs& inputs);
void emitBitmapSampling(stage3d::GLSLProgramBuilder& builder, const BitmapSamplingInputs& inputs);
void emitGradientSampling(stage3d::GLSLProgramBuilder& builder, uint8_t gradientType);
void emitColorTransform(stage3d::GLSLProgramBuilder& builder, bool hasTransform, bool alphaOnly,
                        bool premultipliedInput);
// With framebuffer fetch the fragment stage blends with the destination itself; without
// it the GL blend stage does, and only invert (10) needs a line here.
void emitBlend(stage3d::GLSLProgramBuilder& builder, uint8_t blendMode, bool framebufferFetch);

}  // namespace render
