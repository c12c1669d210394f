/*
 * Turns a shader key into GLSL text, links it and hands the program to the cache. `programFor`
 * looks in the cache first, `assembleProgram` picks one of three assemblers by the whole kind
 * word, and `linkAndCache` links and stores the result; `buildFillProgram` skips both the lookup
 * and the dispatch. Each fragment body works on one variable, `cur_color`: it is declared first,
 * changed step by step, and written to `gl_FragColor` last. The append and emit calls therefore
 * have to keep their order.
 */
#include "render/gpu/programs/ProgramAssembly.h"

#include "render/gpu/programs/ShaderSnippets.h"

namespace render {

namespace {

using stage3d::GLSLProgramBuilder;
constexpr int kVertexStage = GLSLProgramBuilder::kVertexStage;
constexpr int kFragmentStage = GLSLProgramBuilder::kFragmentStage;

// Compares the whole kind word, so a fill kind with any variant bit set in its lower half is not a
// fill kind here.
bool isFillKind(uint32_t kindWord) {
    return kindWord == kSolidFillProgram || kindWord == kBitmapFillProgram ||
           kindWord == kGradientFillProgram;
}

uint32_t yuvCodeOf(const ShaderKey& key) {
    // When both layout flags are set, `kShaderOpaqueYUV` wins because it is tested first.
    uint32_t code = key.has(kShaderOpaqueYUV)      ? kYUVOpaque
                    : key.has(kShaderYUVWithAlpha) ? kYUVWithAlpha
                                                   : kYUVNone;
    // The range is added on top of the layout, so one number carries both choices to the sampling
    // snippet.
    if (key.has(kShaderFullRangeYUV)) code += kYUVFullRange;
    return code;
}

void assembleFillProgram(GLSLProgramBuilder& builder, const ShaderKey& key, const ProgramSettings& settings) {
    // Solid fills take their colour from a uniform, so only the bitmap and gradient kinds ask the
    // vertex stage for texture coordinates.
    bool textured = key.kindWord == kBitmapFillProgram || key.kindWord == kGradientFillProgram;
    emitVertexProgram(builder, VertexProgramInputs{.scale9 = key.has(kShaderScale9),
                                                   .scale9Mapping = key.has(kShaderScale9Mapping),
                                                   .strokeKind = key.strokeKind(),
                                                   .projective = key.has(kShaderProjective),
                                                   .textured = textured,
                                                   .uvt = key.has(kShaderUVT)});
    builder.appendDeclarations(kFragmentStage, "precision mediump float;\n");
    // Declared before any kind-specific code, because every branch below and the final write share
    // this variable.
    builder.appendBody(kFragmentStage, "vec4 cur_color;\n");
    if (key.kindWord == kSolidFillProgram) {
        builder.appendDeclarations(kFragmentStage, "uniform vec4 u_solidColor;\n");
        builder.appendBody(kFragmentStage, "cur_color = u_solidColor;\n");
    } else if (key.kindWord == kBitmapFillProgram) {
        emitBitmapSampling(builder, BitmapSamplingInputs{.projective = key.has(kShaderProjective),
                                                         .swapRedBlue = key.has(kShaderSwapRedBlue),
                                                         .repeat = key.has(kShaderRepeat),
                                                         .yuv = yuvCodeOf(key),
                                                         .useTextureProj = settings.useTextureProj});
        // Only the bitmap branch reads the two transform flags. On a solid or gradient key they
        // change the cache key but not the shader text, so setting them there costs a second,
        // identical program.
        emitColorTransform(builder, key.has(kShaderColorTransform), key.has(kShaderAlphaOnlyTransform), true);
    } else {
        emitGradientSampling(builder, key.gradientType());
    }
    // Blending comes after sampling and the colour transform, so it works on the finished source
    // colour.
    emitBlend(builder, key.blendMode, settings.framebufferFetch);
    builder.appendBody(kFragmentStage, "gl_FragColor = cur_color;\n");
}

// The texture blit: positions as two floats (variant 0) or as a per-vertex offset in xy
// and the local position in zw (variant 1).
void assembleTextureBlitProgram(GLSLProgramBuilder& builder, const ShaderKey& key,
                                const ProgramSettings& settings) {
    // The two variants differ only in the vertex stage; the fragment stage below is common to
    // both.
    bool offsets = key.kindWord == kTextureBlitOffsetsProgram;
    builder.appendDeclarations(kVertexStage, "precision mediump float;\n");
    builder.appendDeclarations(kVertexStage,
                               offsets ? "attribute vec4 a_position;\n" : "attribute vec2 a_position;\n");
    builder.appendDeclarations(
        kVertexStage,
        "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 "
        "u_modelOffset;\nuniform mat4 u_textureMatrix;\nvarying vec2 v_texCoord;\nuniform float "
        "u_screenDepth;\n");
    builder.addAttributeBinding(kPositionAttribute, "a_position");
    if (offsets) {
        // Here the translation comes from `a_position.xy` instead of `u_modelOffset`, so quads at
        // different places can share one draw call. The texture coordinate is taken from the local
        // position before the model transform, so moving or turning a quad does not shift its
        // image.
        builder.appendBody(kVertexStage,
                           "vec4 object_pos = vec4(vec3(a_position.zw,0.0),1.0);\n"
                           "v_texCoord = (u_textureMatrix * object_pos).xy;\n"
                           "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                           "object_pos.yx*u_modelTransform.zy, 0) + vec3(a_position.xy, 0.0),1.0);\n");
    } else {
        // The swizzles spell out a 2 x 2 matrix: x' = x * T.x + y * T.z and y' = x * T.y + y *
        // T.w, with T as `u_modelTransform`. For T = (0, 1, -1, 0) the point (3, 2) becomes (-2,
        // 3), a quarter turn.
        builder.appendBody(kVertexStage,
                           "vec4 object_pos = vec4(vec3(a_position,0.0),1.0);\n"
                           "v_texCoord = (u_textureMatrix * object_pos).xy;\n"
                           "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                           "object_pos.yx*u_modelTransform.zy, 0)+u_modelOffset.xyz,1.0);\n");
    }
    // `u_viewTransform` holds the scale in xy and the offset in zw. With w fixed at 1 there is no
    // perspective divide, so `u_screenDepth` reaches clip space unchanged.
    builder.appendBody(
        kVertexStage,
        "gl_Position = vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n");

    builder.appendDeclarations(
        kFragmentStage, "precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    builder.addSamplerBinding(0, "u_texture", 1);
    // This kind declares and fills `cur_color` in one statement, so the transform and blend steps
    // that follow already have it.
    builder.appendBody(kFragmentStage, "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    emitColorTransform(builder, key.has(kShaderColorTransform), key.has(kShaderAlphaOnlyTransform), true);
    emitBlend(builder, key.blendMode, settings.framebufferFetch);
    builder.appendBody(kFragmentStage, "gl_FragColor = cur_color;\n");
}

// Glyph runs: a per-vertex colour (stored blue first) whose alpha the texture scales.
void assembleVertexColoredAlphaProgram(GLSLProgramBuilder& builder, const ShaderKey& key,
                                       const ProgramSettings& settings) {
    builder.appendDeclarations(
        kVertexStage,
        "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 "
        "u_modelOffset;\nuniform float u_screenDepth;\nuniform mat4 u_textureMatrix;\nattribute "
        "vec2 a_position;\nattribute vec2 a_texCoord;\nattribute vec4 a_color;\nvarying vec2 "
        "v_texCoord;\nvarying vec4 v_color;\n");
    builder.addAttributeBinding(kPositionAttribute, "a_position");
    builder.addAttributeBinding(kTexCoordAttribute, "a_texCoord");
    builder.addAttributeBinding(kColorAttribute, "a_color");
    // Unlike the blit, the texture coordinate has its own attribute, so each glyph can address its
    // own part of the texture independently of its position.
    builder.appendBody(kVertexStage,
                       "vec4 object_pos = vec4(vec3(a_position,0.0),1.0);\n"
                       "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                       "object_pos.yx*u_modelTransform.zy, 0)+u_modelOffset.xyz,1.0);\n"
                       "v_texCoord = (u_textureMatrix * vec4(vec3(a_texCoord, 0.0), 1.0)).xy;\n"
                       "v_color = a_color.bgra;\n"
                       "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + "
                       "u_viewTransform.zw,u_screenDepth),1.0);\n");

    builder.appendDeclarations(
        kFragmentStage,
        "precision mediump float;\nuniform sampler2D u_texture;\nvarying vec2 v_texCoord;\nvarying "
        "vec4 v_color;\n");
    builder.addSamplerBinding(0, "u_texture", 1);
    // The vertex colour must arrive with straight alpha, since the last line premultiplies it.
    // Alpha is scaled first so that the texture's coverage reaches the colour too: (1, 0.5, 0,
    // 0.8) with texture alpha 0.5 gives alpha 0.4 and rgb (0.4, 0.2, 0).
    builder.appendBody(
        kFragmentStage,
        "vec4 cur_color;\ncur_color = v_color;\ncur_color.a *= texture2D(u_texture, v_texCoord).a;\n"
        "cur_color.rgb *= cur_color.a;\n");
    emitBlend(builder, key.blendMode, settings.framebufferFetch);
    builder.appendBody(kFragmentStage, "gl_FragColor = cur_color;\n");
}

// Writes `error` only when the link fails; after a success the caller's string keeps whatever it
// held.
stage3d::GLSLProgram* linkAndCache(GLSLProgramBuilder& builder, ProgramCache& cache, const ShaderKey& key,
                                   std::string* error) {
    std::unique_ptr<stage3d::GLSLProgram> program = builder.link();
    if (!program) {
        if (error) *error = builder.lastError();
        return nullptr;
    }
    // The cache now owns the program, and the returned pointer is borrowed. It survives growth of
    // the table, which relinks nodes without touching their programs, but not
    // `ProgramCache::clear`.
    return cache.insert(std::move(program), key)->program.get();
}

}  // namespace

// An unknown kind is rejected before anything is appended, so the builder is left as it came.
bool assembleProgram(GLSLProgramBuilder& builder, const ShaderKey& key, const ProgramSettings& settings) {
    if (isFillKind(key.kindWord)) {
        assembleFillProgram(builder, key, settings);
    } else if (key.kindWord == kTextureBlitProgram || key.kindWord == kTextureBlitOffsetsProgram) {
        assembleTextureBlitProgram(builder, key, settings);
    } else if (key.kindWord == kVertexColoredAlphaProgram) {
        assembleVertexColoredAlphaProgram(builder, key, settings);
    } else {
        return false;
    }
    return true;
}

stage3d::GLSLProgram* buildFillProgram(const GLFunctions& gl, ProgramCache& cache, const ShaderKey& key,
                                       const ProgramSettings& settings, std::string* error) {
    // A key of another kind gives null with `error` untouched, so null with an empty message does
    // not mean the driver failed. No lookup happens here: callers that want one program per key
    // ask the cache first.
    if (!isFillKind(key.kindWord)) return nullptr;
    GLSLProgramBuilder builder(gl);
    assembleFillProgram(builder, key, settings);
    return linkAndCache(builder, cache, key, error);
}

stage3d::GLSLProgram* programFor(const GLFunctions& gl, ProgramCache& cache, const ShaderKey& key,
                                 const ProgramSettings& settings, std::string* error) {
    // The settings are not part of the key, so a hit returns the program built with the settings
    // of its first use. They have to stay the same for as long as the cache keeps its programs.
    if (stage3d::GLSLProgram* cached = cache.findProgram(key)) return cached;
    GLSLProgramBuilder builder(gl);
    if (!assembleProgram(builder, key, settings)) return nullptr;
    return linkAndCache(builder, cache, key, error);
}

}  // namespace render
