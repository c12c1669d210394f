// The program sources assembled per key, checked as text: what each kind declares, the
// order of the snippets, and the framebuffer-fetch blends, which no driver here runs.

#include <gtest/gtest.h>

#include <string>

#include "render/gpu/programs/ProgramAssembly.h"

using namespace render;
using stage3d::GLSLProgramBuilder;

namespace {

// Assembles shader programs for chosen keys and compares the resulting GLSL as text, so no
// compiler or GL context takes part. Each check goes through sourcesOf, which runs assembleProgram
// on a fresh builder and hands back both stage sources, and nearly all of them then search those
// sources with contains. The match is by exact characters: blanks, line ends and doubled spaces in
// the expected snippets belong to the contract with the generator. Snippets that run on into the
// next statement also pin the order in which the generator emits its steps.
struct AssembledSources {
    std::string vertex;
    std::string fragment;
};

// Builds one program's text from start to end. The expectation on assembleProgram is non-fatal, so
// a refused key is reported here while the caller still goes on to compare whatever text the
// builder holds. The returned strings belong to the caller and outlive the local builder.
AssembledSources sourcesOf(const ShaderKey& key, ProgramSettings settings = {}) {
    // A default-constructed function table stands in for a driver, which is enough because
    // building text issues no GL calls. Being static, it outlives each builder that is given it.
    static const GLFunctions noDriver;
    GLSLProgramBuilder builder(noDriver);
    EXPECT_TRUE(assembleProgram(builder, key, settings));
    return {builder.source(GLSLProgramBuilder::kVertexStage),
            builder.source(GLSLProgramBuilder::kFragmentStage)};
}

// Plain substring search without any GLSL parsing. An empty snippet would be found in every text,
// so expected strings must not be empty.
bool contains(const std::string& text, const std::string& snippet) {
    return text.find(snippet) != std::string::npos;
}

// The line end is part of the match, so the directive has to stand as a complete line.
const char kFetchExtension[] = "#extension GL_NV_shader_framebuffer_fetch : enable\n";

}  // namespace

// Pins the overall layout that the other tests rely on when they look for fragments of it.
TEST(ShaderSnippets, EachStageIsDeclarationsThenMainThenBody) {
    AssembledSources solid = sourcesOf(ShaderKey{.kindWord = kSolidFillProgram});
    // Equality over the whole fragment stage: one more declaration, a changed blank or a line end
    // after the closing brace would fail here, where a substring search would let it pass.
    EXPECT_EQ(solid.fragment,
              "precision mediump float;\nuniform vec4 u_solidColor;\nvoid main() {\nvec4 cur_color;\n"
              "cur_color = u_solidColor;\ngl_FragColor = cur_color;\n}");
    // The view transform keeps its scale in xy and its offset in zw. With (0.5, 0.5, -1, 1), a
    // world position of (10, 20) becomes (10 * 0.5 - 1, 20 * 0.5 + 1) = (4, 11); the screen depth
    // goes into z.
    EXPECT_TRUE(
        solid.vertex.ends_with("gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + "
                               "u_viewTransform.zw,u_screenDepth),1.0);\n}"));
    // Ties the last declaration to the opening of main, so nothing can slip between the two
    // sections.
    EXPECT_TRUE(contains(solid.vertex, "attribute vec2 a_position;\nvoid main() {\nvec4 world_pos;\n"));
}

// Runs the six combinations of scale-9 on or off with the three stroke kinds, since each of them
// could pull a texture declaration into a program that binds no texture.
TEST(ShaderSnippets, SolidFillsNeverSampleAndDeclareTheModelTransformUnlessScale9) {
    // Both entries are cast because a braced list in a range-for needs a single element type.
    for (uint16_t flags : {uint16_t(0), uint16_t(kShaderScale9)}) {
        for (uint8_t stroke : {kStrokeNone, kStrokeHairline, kStrokeExtruded}) {
            // The stroke kind sits in the upper four bits of the byte; the low bits, left zero
            // here, take the gradient type. The shift promotes to int, so the cast back avoids a
            // narrowing error in the braces.
            AssembledSources solid = sourcesOf(ShaderKey{
                .kindWord = kSolidFillProgram, .flags = flags, .strokeAndGradient = uint8_t(stroke << 4)});
            for (const std::string* text : {&solid.vertex, &solid.fragment}) {
                EXPECT_FALSE(contains(*text, "u_texture")) << flags << " " << int(stroke);
                EXPECT_FALSE(contains(*text, "v_texCoord")) << flags << " " << int(stroke);
            }
            // Scale-9 is the one nonzero flag value in this loop, so exactly one of the two
            // transforms is expected: the model transform without it, the composite with it.
            EXPECT_EQ(contains(solid.vertex, "uniform vec4 u_modelTransform;"), flags == 0);
            EXPECT_EQ(contains(solid.vertex, "s9_composite"), flags != 0);
            // Normals are an attribute of extruded strokes alone; a hairline declares none, just
            // like a fill.
            EXPECT_EQ(contains(solid.vertex, "attribute vec2 a_normal;"), stroke == kStrokeExtruded);
        }
    }
}

// Checks which position feeds the texture matrix and how much of the product is kept.
TEST(ShaderSnippets, TextureCoordinatesFollowTheKeysOptions) {
    struct Case {
        uint16_t flags;
        uint8_t stroke;
        const char* coordinates;
    };
    // A plain fill maps its object position, while a stroke or scale-9 switches to the world
    // position. Projective keys keep the whole product instead of its xy, because the fragment
    // stage later divides by z; adding UVT then replaces the object position as the input.
    const Case cases[] = {
        {0, kStrokeNone, "v_texCoord = (u_textureMatrix * object_pos).xy;"},
        {kShaderProjective, kStrokeNone, "v_texCoord = u_textureMatrix * object_pos;"},
        {kShaderProjective | kShaderUVT, kStrokeNone, "v_texCoord = u_textureMatrix * tmpuvt;"},
        {0, kStrokeHairline, "v_texCoord = (u_textureMatrix * world_pos).xy;"},
        {kShaderScale9, kStrokeNone, "v_texCoord = (u_textureMatrix * world_pos).xy;"},
        {kShaderScale9 | kShaderScale9Mapping, kStrokeNone,
         "v_texCoord = ( u_textureMatrix * s9_mapping * world_pos).xy;"},
        // The mapping is only taken together with scale-9, where its uniform is declared.
        {kShaderScale9Mapping, kStrokeExtruded, "v_texCoord = (u_textureMatrix * world_pos).xy;"},
    };
    for (const Case& c : cases) {
        AssembledSources bitmap = sourcesOf(ShaderKey{
            .kindWord = kBitmapFillProgram, .flags = c.flags, .strokeAndGradient = uint8_t(c.stroke << 4)});
        EXPECT_TRUE(contains(bitmap.vertex, c.coordinates)) << c.flags << " " << int(c.stroke) << "\n"
                                                            << bitmap.vertex;
        // Declaration and use must come together or not at all. The searched use ends in an
        // asterisk, so the declaration, which ends in a semicolon, cannot satisfy it by itself.
        EXPECT_EQ(contains(bitmap.vertex, "uniform mat4 s9_mapping;"),
                  contains(bitmap.vertex, "s9_mapping *"));
    }
}

TEST(ShaderSnippets, BitmapSamplingByProjectionRepeatAndTextureProj) {
    struct Case {
        uint16_t flags;
        bool useTextureProj;
        const char* sampling;
    };
    // texture2DProj divides by the last component itself, so (3, 1, 2) samples at (1.5, 0.5). The
    // manual form also wraps with fract, giving (0.5, 0.5). Repeat needs that wrap, which is why
    // it takes the manual form even when useTextureProj is set. The YUV rows differ in alpha:
    // constant 1.0 for opaque, read from the y texture otherwise.
    const Case cases[] = {
        {0, true, "cur_color = texture2D(u_texture, v_texCoord);\n"},
        {kShaderRepeat, false, "vec2 tmptexCoord = fract(v_texCoord);\n"},
        {kShaderProjective, true, "cur_color = texture2DProj(u_texture, v_texCoord.xyz);\n"},
        {kShaderProjective, false, "fract(v_texCoord.xy/v_texCoord.z);\n"},
        {kShaderProjective | kShaderRepeat, true, "fract(v_texCoord.xy/v_texCoord.z);\n"},
        {kShaderOpaqueYUV, false, "cur_color.r = texture2D(u_ytexture, v_texCoord).r;\ncur_color.a = 1.0;\n"},
        {kShaderYUVWithAlpha | kShaderFullRangeYUV, false,
         "cur_color.ra = texture2D(u_ytexture, v_texCoord).ra;\n"},
    };
    for (const Case& c : cases) {
        AssembledSources bitmap = sourcesOf(ShaderKey{.kindWord = kBitmapFillProgram, .flags = c.flags},
                                            ProgramSettings{.useTextureProj = c.useTextureProj});
        EXPECT_TRUE(contains(bitmap.fragment, c.sampling)) << c.flags << "\n" << bitmap.fragment;
    }
    AssembledSources swapped =
        sourcesOf(ShaderKey{.kindWord = kBitmapFillProgram, .flags = kShaderSwapRedBlue});
    // The swizzle turns (0.1, 0.2, 0.3, 1) into (0.3, 0.2, 0.1, 1). Running on into gl_FragColor
    // shows that the swap is the last step before the write.
    EXPECT_TRUE(contains(swapped.fragment, "cur_color = cur_color.zyxw;\ngl_FragColor"));
}

TEST(ShaderSnippets, ColourTransformOfBitmapFillsAndBlits) {
    struct Case {
        uint32_t kind;
        uint16_t flags;
        const char* declared;  // null: no transform uniform
    };
    // The alpha-only flag is set together with the transform flag in these rows and narrows the
    // two vec4 uniforms to a single float. The same flags are tried on blits, which have to
    // declare the uniforms the way bitmap fills do.
    const Case cases[] = {
        {kBitmapFillProgram, 0, nullptr},
        {kBitmapFillProgram, kShaderColorTransform, "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n"},
        {kBitmapFillProgram, kShaderColorTransform | kShaderAlphaOnlyTransform,
         "uniform float u_alpha_scale;\n"},
        {kTextureBlitProgram, kShaderColorTransform | kShaderAlphaOnlyTransform,
         "uniform float u_alpha_scale;\n"},
        {kTextureBlitOffsetsProgram, kShaderColorTransform, "uniform vec4 u_ct_scale;\n"},
        // Gradients carry their transform in the ramp texture.
        {kGradientFillProgram, kShaderColorTransform, nullptr},
    };
    for (const Case& c : cases) {
        AssembledSources program = sourcesOf(ShaderKey{.kindWord = c.kind, .flags = c.flags});
        if (c.declared) {
            EXPECT_TRUE(contains(program.fragment, c.declared)) << c.kind << " " << c.flags;
        } else {
            // A null row must rule out both forms, as either one would be a transform uniform.
            EXPECT_FALSE(contains(program.fragment, "u_ct_scale")) << c.kind << " " << c.flags;
            EXPECT_FALSE(contains(program.fragment, "u_alpha_scale")) << c.kind << " " << c.flags;
        }
    }
    AssembledSources alphaOnly = sourcesOf(ShaderKey{
        .kindWord = kBitmapFillProgram, .flags = kShaderColorTransform | kShaderAlphaOnlyTransform});
    // A scalar times a vec4 scales all four channels, so with a scale of 0.5 the colour (0.4, 0.2,
    // 0, 0.8) becomes (0.2, 0.1, 0, 0.4).
    EXPECT_TRUE(contains(alphaOnly.fragment, "  cur_color *= u_alpha_scale;\ngl_FragColor"));
}

TEST(ShaderSnippets, WithoutFetchOnlyInvertChangesTheFragmentStage) {
    for (uint32_t kind : {kSolidFillProgram, kBitmapFillProgram, kGradientFillProgram, kTextureBlitProgram,
                          kVertexColoredAlphaProgram}) {
        // The key leaves the blend mode at its default; this text is the baseline for every mode
        // below.
        std::string unblended = sourcesOf(ShaderKey{.kindWord = kind}).fragment;
        for (uint8_t mode = 1; mode <= 14; ++mode) {
            std::string blended = sourcesOf(ShaderKey{.kindWord = kind, .blendMode = mode}).fragment;
            // Mode 10 spreads alpha over the colour channels, so an alpha of 0.5 gives rgb (0.5,
            // 0.5, 0.5). The other modes must yield identical text, leaving the blend to state
            // outside the shader.
            if (mode == 10)
                EXPECT_TRUE(contains(blended, "cur_color.rgb = cur_color.aaa;\ngl_FragColor")) << kind;
            else
                EXPECT_EQ(blended, unblended) << kind << " " << int(mode);
            // Holds for mode 10 as well: its rewrite works from the source colour alone.
            EXPECT_FALSE(contains(blended, "gl_LastFragColor"));
        }
    }
}

TEST(ShaderSnippets, FetchBlendsReadTheDestinationInTheFragmentStage) {
    struct Case {
        uint8_t mode;
        const char* snippet;
    };
    // Modes 1 and 2 share the source-over formula: (0.5, 0, 0, 0.5) over (0, 0, 1, 1) gives a =
    // 0.5 and the result (0.5, 0, 0.5, 1). In mode 4, two channels of 0.5 give 1.0 - 0.25 = 0.75.
    // Modes 13 and 14 differ in whose colour is held against half its alpha, destination or
    // source; where the test is true, mix picks k0.
    const Case cases[] = {
        {1, "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n"},
        {2, "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n"},
        {3, "cur_color = sa * gl_LastFragColor + (da + gl_LastFragColor) * cur_color;\n"},
        {4, "cur_color = ( gl_LastFragColor + cur_color ) - ( gl_LastFragColor * cur_color );\n"},
        {5, "k0.a = k1.a;\ncur_color = max(k0,k1);\n"},
        {6, "k0.a = k1.a;\ncur_color = min(k0,k1);\n"},
        {7, "t.rgb += t.rgb;\ncur_color = gl_LastFragColor + cur_color - t;\n"},
        {8, "cur_color += gl_LastFragColor;\n"},
        {9, "cur_color.rgb = gl_LastFragColor.rgb - cur_color.rgb;\ncur_color.a += gl_LastFragColor.a;\n"},
        {10, "    cur_color = gl_LastFragColor + cur_color.a - tf;\n}\n"},
        {11, "cur_color = gl_LastFragColor * cur_color.a;\n"},
        {12, "cur_color = gl_LastFragColor * ( 1.0 - cur_color.a );\n"},
        {13,
         "bvec4 selk = lessThanEqual ( gl_LastFragColor, vec4(gl_LastFragColor.a*0.5) );\n"
         "cur_color = mix ( k1,k0,vec4(selk) );\n"},
        {14,
         "bvec4 selk = lessThanEqual ( cur_color, vec4(cur_color.a*0.5) );\n"
         "cur_color = mix ( k1,k0,vec4(selk) );\n"},
    };
    const ProgramSettings fetch{.framebufferFetch = true};
    for (uint32_t kind :
         {kSolidFillProgram, kBitmapFillProgram, kTextureBlitProgram, kVertexColoredAlphaProgram}) {
        // Allowing fetch is not enough to use it: with the default blend mode the extension must
        // stay out.
        std::string unblended = sourcesOf(ShaderKey{.kindWord = kind}, fetch).fragment;
        EXPECT_FALSE(contains(unblended, "GL_NV_shader_framebuffer_fetch"));
        for (const Case& c : cases) {
            std::string fragment =
                sourcesOf(ShaderKey{.kindWord = kind, .blendMode = c.mode}, fetch).fragment;
            EXPECT_TRUE(contains(fragment, kFetchExtension)) << int(c.mode);
            // GLSL wants the directive ahead of the code that depends on it. A missing directive
            // gives npos, which fails this comparison too.
            EXPECT_LT(fragment.find(kFetchExtension), fragment.find("void main()"));
            // Joining the snippet to the write and the closing brace proves that the blend is the
            // final change to cur_color.
            std::string blendThenWrite = std::string(c.snippet) + "gl_FragColor = cur_color;\n}";
            EXPECT_TRUE(contains(fragment, blendThenWrite)) << kind << " " << int(c.mode) << "\n" << fragment;
        }
    }
    // A mode past the table adds the extension line only.
    std::string beyond = sourcesOf(ShaderKey{.kindWord = kSolidFillProgram, .blendMode = 15}, fetch).fragment;
    EXPECT_TRUE(contains(beyond, kFetchExtension));
    // The fill colour reaches the write with no statement between, so no blend was emitted.
    EXPECT_TRUE(contains(beyond, "cur_color = u_solidColor;\ngl_FragColor"));
}

TEST(ShaderSnippets, GradientTypesSampleTheRampTheirWay) {
    struct Case {
        uint8_t type;
        const char* sampling;
    };
    // The first entry names its type so that the list's element type can be deduced; the others
    // convert to it. Linear uses the coordinate as it is, radial its distance from the origin, so
    // (0.3, 0.4) gives 0.5, and focal solves a root involving u_focal.
    for (auto [type, sampling] : {Case{kGradientLinear, "cur_color = texture2D(u_texture, v_texCoord);\n"},
                                  {kGradientRadial, "float len = length( v_texCoord );\n"},
                                  {kGradientFocal, "x = ((x*u_focal) + sqrt( x*x + "}}) {
        // The gradient type goes in unshifted, which leaves the stroke bits of the byte zero.
        AssembledSources gradient =
            sourcesOf(ShaderKey{.kindWord = kGradientFillProgram, .strokeAndGradient = type});
        EXPECT_TRUE(contains(gradient.fragment, sampling)) << int(type);
        EXPECT_EQ(contains(gradient.fragment, "uniform float u_focal;"), type == kGradientFocal);
    }
}

// A kind word without sources is reported through the return value, so a caller must test it
// before using the builder. The second call reuses the builder that refused the first.
TEST(ShaderSnippets, KindsWithoutAProgramAssembleNothing) {
    static const GLFunctions noDriver;
    GLSLProgramBuilder builder(noDriver);
    EXPECT_FALSE(assembleProgram(builder, ShaderKey{.kindWord = 0x00040000}, {}));
    EXPECT_FALSE(assembleProgram(builder, ShaderKey{.kindWord = 0x03000000}, {}));
}
