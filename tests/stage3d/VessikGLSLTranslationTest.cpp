// The GLSL text of translated Vessik programs: a few whole texts fix the templates and
// the declarations; the rest checks single statements and bindings.

#include <gtest/gtest.h>

#include <string>

#include "stage3d/shaders/VessikGLSLTranslation.h"
#include "stage3d/shaders/VessikValidation.h"
#include "tests/stage3d/VessikAssembler.h"

namespace stage3d::vessiktest {
namespace translation_test {

// Collects the usage first, because the translation takes it as input for the same bytes. Nothing
// is validated here, so a test has to pass a well-formed program. The expectation does not stop
// the test: after a failed translation the caller still receives the text and its own comparisons
// fail as well. Without a target the result is GLSL ES 1.00.
VessikShaderText translate(const VessikProgram& program, VessikTranslationTarget target = {}) {
    VessikUsage usage;
    computeVessikUsage(program.data(), program.size(), usage);
    VessikShaderText text;
    EXPECT_TRUE(translateVessikToGLSL(program.bytes[6], program.data(), program.size(), usage, target, text));
    return text;
}

VessikTranslationTarget es3Target() {
    VessikTranslationTarget target;
    target.glslLevel = 3;
    return target;
}

const Destination to0 = out(kOutput, 0);

// The rows are gathered in an internal temporary and moved to the destination in one statement, so
// the destination never holds a half-finished product.
TEST(VessikGLSLTranslation, AMatrixVertexProgramBecomesDotProductsIntoAnInternalTemporary) {
    VessikProgram vertex(kVertexProgram);
    vertex.op(kM44, to0, reg(kAttribute, 0), reg(kConstant, 0));
    const VessikShaderText text = translate(vertex);
    // The whole string is compared, so the order of the declarations and the last line break count
    // too. Constants 0 to 3 appear although the program names only constant 0, because m44 reads
    // four rows.
    EXPECT_EQ(text.declarations,
              "uniform highp float yflip;\n"
              "uniform highp vec4 vc0;\n"
              "uniform highp vec4 vc1;\n"
              "uniform highp vec4 vc2;\n"
              "uniform highp vec4 vc3;\n"
              "highp vec4 intt0;\n"
              "attribute highp vec4 a0;\n"
              "highp vec4 outpos;\n");
    // The last line adapts the position to OpenGL: depth from 0 to w becomes -w to w. With w = 1,
    // a z of 0 gives -1, 0.5 gives 0 and 1 gives 1. The yflip uniform lets the caller turn the
    // picture over without another translation.
    EXPECT_EQ(text.body,
              "intt0.x=float(dot(vec4(a0),vec4(vc0)));\n"
              "intt0.y=float(dot(vec4(a0),vec4(vc1)));\n"
              "intt0.z=float(dot(vec4(a0),vec4(vc2)));\n"
              "intt0.w=float(dot(vec4(a0),vec4(vc3)));\n"
              "outpos=vec4(intt0);\n"
              "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n");
    ASSERT_EQ(text.attributes.size(), 1u);
    EXPECT_EQ(text.attributes[0].name, "a0");
    EXPECT_FALSE(text.constantsAsArray);
}

TEST(VessikGLSLTranslation, AFragmentProgramInBothDialects) {
    VessikProgram fragment(kFragmentProgram, 2);
    fragment.op(kTex, out(kTemporary, 1), reg(kVarying, 0), sampler2D(0));
    // The mask decides which selectors are used: for xy, the swizzle (2, 3, 0, 1) yields fc2.zw
    // and the identity swizzle yields t1.xy. The next mov with mask 12 also ends up at fc2.zw,
    // this time from the identity swizzle.
    fragment.op(kAdd, out(kTemporary, 0, 3), reg(kTemporary, 1), reg(kConstant, 2, swizzle(2, 3, 0, 1)));
    fragment.op(kMov, out(kTemporary, 0, 12), reg(kConstant, 2));
    fragment.cond(kKil, reg(kTemporary, 0, kWWWW));
    fragment.op(kMov, to0, reg(kTemporary, 0));
    // A version 2 kil becomes a plain discard at its place in the program, taken when the value is
    // below zero. The text is shared with the GLSL ES 1.00 check only, as the texture function has
    // another name in GLSL ES 3.00.
    const std::string body =
        "t1=vec4(texture2D(s0,vec2(v0)));\n"
        "t0.xy=vec2(t1.xy + fc2.zw);\n"
        "t0.zw=vec2(fc2.zw);\n"
        "if(float(t0.w)<0.0) discard;\n;\n"
        "gl_FragColor=vec4(t0);\n";
    const VessikShaderText es1 = translate(fragment);
    EXPECT_EQ(es1.declarations,
              "uniform highp vec4 fc2;\n"
              "mediump vec4 t0;\n"
              "mediump vec4 t1;\n"
              "varying highp vec4 v0;\n"
              "uniform sampler2D s0;\n");
    EXPECT_EQ(es1.body, body);
    const VessikShaderText es3 = translate(fragment, es3Target());
    // GLSL requires the version directive before anything else. The varying becomes an input, and
    // the color needs an output declared by the program, since gl_FragColor does not exist in this
    // dialect.
    EXPECT_EQ(es3.declarations,
              "#version 300 es\n"
              "out mediump vec4 FragColor;\n"
              "uniform highp vec4 fc2;\n"
              "mediump vec4 t0;\n"
              "mediump vec4 t1;\n"
              "in mediump vec4 v0;\n"
              "uniform sampler2D s0;\n");
    // The first statement with its line break takes 31 characters, and the two after it show that
    // the next statement follows directly.
    EXPECT_EQ(es3.body.substr(0, 33), "t1=vec4(texture(s0,vec2(v0)));\nt0");
    EXPECT_NE(es3.body.find("FragColor=vec4(t0);"), std::string::npos);
}

TEST(VessikGLSLTranslation, AnIndirectReadMakesEveryConstantAnArrayElement) {
    VessikProgram vertex(kVertexProgram);
    // Component 2 of a1 with offset -3 is the element a1.z - 3. It is printed as +-3, which GLSL
    // reads as a sum with a negative number, so the offset needs no case of its own for its sign.
    vertex.op(kAdd, out(kTemporary, 0), indirect(kAttribute, 1, 2, -3), reg(kConstant, 7, kXXXX));
    vertex.op(kMov, to0, reg(kTemporary, 0));
    const VessikShaderText text = translate(vertex);
    EXPECT_NE(text.declarations.find("uniform highp vec4 vcarrr[250];\n"), std::string::npos);
    // One indirect read moves all constants into the array, the directly read constant 7 included.
    // A separate vc7 would be a second uniform that an upload to the array does not reach.
    EXPECT_EQ(text.declarations.find("vec4 vc7;"), std::string::npos);
    EXPECT_NE(text.body.find("t0=vec4(vcarrr[int(a1.z)+-3] + vcarrr[7].xxxx);\n"), std::string::npos);
    // The caller depends on this flag to know whether constants are set as elements of one array
    // or as single uniforms.
    EXPECT_TRUE(text.constantsAsArray);
}

// A sampler's unit is found by counting the entries before it, used or not. Sampler 2 therefore
// gets unit 2 although sampler 1 is absent. With separate alpha, sampler 0 takes units 0 and 1,
// the unused entry 1 counts as unit 2, and sampler 2 moves to unit 3.
TEST(VessikGLSLTranslation, SamplerUnitsCountEveryEntryAndTheAlphaCompanions) {
    VessikProgram fragment(kFragmentProgram);
    fragment.op(kTex, out(kTemporary, 0), reg(kVarying, 0), sampler({.number = 0, .readMode = 2}));
    fragment.op(kTex, out(kTemporary, 1), reg(kVarying, 0), sampler({.number = 2, .dimension = 1}));
    fragment.op(kAdd, to0, reg(kTemporary, 0), reg(kTemporary, 1));
    const VessikShaderText plain = translate(fragment);
    ASSERT_EQ(plain.samplers.size(), 2u);
    EXPECT_EQ(plain.samplers[0].name, "s0");
    EXPECT_EQ(plain.samplers[0].value, 0);
    EXPECT_EQ(plain.samplers[1].name, "s2");
    EXPECT_EQ(plain.samplers[1].value, 2);
    EXPECT_NE(plain.body.find("t1=vec4(textureCube(s2,vec3(v0)));"), std::string::npos);

    VessikTranslationTarget separateAlpha;
    separateAlpha.separateAlpha = true;
    const VessikShaderText split = translate(fragment, separateAlpha);
    // The companion w0 comes right behind s0. Sampler 2 has no companion, because only sampler 0
    // asks for read mode 2.
    ASSERT_EQ(split.samplers.size(), 3u);
    EXPECT_EQ(split.samplers[1].name, "w0");
    EXPECT_EQ(split.samplers[1].value, 1);
    EXPECT_EQ(split.samplers[2].name, "s2");
    EXPECT_EQ(split.samplers[2].value, 3);
    // The alpha texture is read whole first, and the color read then replaces xyz only, so the
    // alpha value has to be in w by that time.
    EXPECT_NE(split.body.find("intt0=vec4(texture2D(w0,vec2(v0)));"), std::string::npos);
    EXPECT_NE(split.body.find("intt0.xyz=vec3(texture2D(s0,vec2(v0)).xyz);"), std::string::npos)
        << split.body;
}

// The location is the attribute's rank among those in use and not its register number: registers 1
// and 3 get locations 0 and 1. The binding list must agree in both dialects, and GLSL ES 3.00 also
// writes the location into the declaration.
TEST(VessikGLSLTranslation, AttributesAreBoundAtTheirRankInBothDialects) {
    for (int level : {2, 3}) {
        VessikProgram vertex(kVertexProgram, 2);
        vertex.op(kAdd, to0, reg(kAttribute, 1), reg(kAttribute, 3));
        VessikTranslationTarget target;
        target.glslLevel = level;
        const VessikShaderText text = translate(vertex, target);
        ASSERT_EQ(text.attributes.size(), 2u);
        EXPECT_EQ(text.attributes[0].name, "a1");
        EXPECT_EQ(text.attributes[0].value, 0);
        EXPECT_EQ(text.attributes[1].name, "a3");
        EXPECT_EQ(text.attributes[1].value, 1);
        if (level == 3) {
            EXPECT_NE(text.declarations.find("layout(location=1) in highp vec4 a3;"), std::string::npos);
        }
    }
}

// Each row looks for one fragment of the body, so a change elsewhere in the text does not break
// it. The line breaks at the end of the expected strings keep a longer statement from matching.
TEST(VessikGLSLTranslation, StatementsOfTheAdjustedTemplates) {
    struct Case {
        const char* name;
        VessikProgram program;
        VessikTranslationTarget target;
        const char* expected;
    };
    VessikTranslationTarget adreno;
    // The renderer string alone selects the workaround: normalize then takes its argument through
    // an assignment to a helper variable. The other rows use a default target.
    adreno.renderer = "Adreno (TM) 330";
    const uint64_t v0 = reg(kVarying, 0), fc0 = reg(kConstant, 0);
    // Some rows hide a calculation. A bias of -4 is in eighths and prints as -0.500000. The mask 2
    // of sge picks .y on both sides and needs a single float comparison. kIfg turns into >=. A
    // version 1 kil reverses its test, wraps the rest of the program in the block and discards in
    // the else branch, so the remaining statements run only for pixels that are kept.
    const Case cases[] = {
        {"ddy follows the flip",
         VessikProgram(kFragmentProgram, 2).op(kDdy, out(kTemporary, 0), v0).op(kMov, to0, fc0),
         {},
         "t0=vec4(-yflip*dFdy(v0));\n"},
        {"one-component comparison",
         VessikProgram(kFragmentProgram).op(kSge, out(kTemporary, 0, 2), v0, fc0).op(kMov, to0, fc0),
         {},
         "t0.y=float(v0.y>=fc0.y);\n"},
        {"texture bias",
         VessikProgram(kFragmentProgram)
             .op(kTex, out(kTemporary, 0), v0, sampler({.bias = -4}))
             .op(kMov, to0, fc0),
         {},
         "t0=vec4(texture2D(s0,vec2(v0),float(-0.500000)));\n"},
        {"condition",
         VessikProgram(kFragmentProgram, 2)
             .cond(kIfg, reg(kVarying, 0, kZZZZ), reg(kConstant, 1, kYYYY))
             .op(kMov, out(kTemporary, 0), fc0)
             .cond(kEif)
             .op(kMov, to0, fc0),
         {},
         "if (float(v0.z)>=float(fc1.y)) {;\nt0=vec4(fc0);\n};\n"},
        {"version 1 kil opens a block",
         VessikProgram(kFragmentProgram).cond(kKil, reg(kVarying, 0, kXXXX)).op(kMov, to0, fc0),
         {},
         "if(float(v0.x)>=0.0) {\n;\ngl_FragColor=vec4(fc0);\n} else { discard;}\n"},
        {"normalize workaround",
         VessikProgram(kFragmentProgram).op(kNrm, out(kTemporary, 0, 7), v0).op(kMov, to0, fc0), adreno,
         "t0.xyz=vec3(normalize((ht.xyz=v0.xyz)));\n"},
        {"depth output",
         VessikProgram(kFragmentProgram, 2)
             .op(kMov, out(kDepthOutput, 0, 1), reg(kVarying, 0, kZZZZ))
             .op(kMov, to0, fc0),
         {},
         "tmp_FragDepth=float(v0.z);\ngl_FragDepthEXT = clamp(tmp_FragDepth,0.0,1.0);\n"},
    };
    for (const Case& row : cases) {
        const VessikShaderText text = translate(row.program, row.target);
        // The whole body is printed on failure, since a missing fragment alone does not show what
        // was written in its place.
        EXPECT_NE(text.body.find(row.expected), std::string::npos) << row.name << "\n" << text.body;
    }
}

TEST(VessikGLSLTranslation, DiscardAppearsOnlyWithKil) {
    const VessikShaderText text = translate(minimalFragment());
    EXPECT_EQ(text.body.find("discard"), std::string::npos);
    EXPECT_EQ(text.body, "gl_FragColor=vec4(fc0);\n");
}

// For this driver a version 1 kil only sets a flag, and the color goes into a variable that starts
// as opaque white. The output is assigned from that variable, so it has a defined value even when
// the branch with the color write was skipped.
TEST(VessikGLSLTranslation, TheTegraEmulationKeepsTheColourOfAVersionOneProgram) {
    VessikTranslationTarget tegra;
    tegra.vendor = "NVIDIA Corporation";
    tegra.renderer = "NVIDIA Tegra";
    VessikProgram fragment(kFragmentProgram);
    fragment.cond(kKil, reg(kVarying, 0, kXXXX)).op(kMov, to0, reg(kConstant, 0));
    const VessikShaderText text = translate(fragment, tegra);
    EXPECT_NE(text.declarations.find("highp vec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\n"), std::string::npos);
    EXPECT_NE(text.body.find("outColor=vec4(fc0);\n} else { dodiscard=true;}\n"), std::string::npos);
    EXPECT_NE(text.body.find("gl_FragColor=outColor;\n"), std::string::npos);

    // The same two instructions in version 2 serve as the control: the program version, together
    // with the renderer, decides on the emulation.
    VessikProgram version2(kFragmentProgram, 2);
    version2.cond(kKil, reg(kVarying, 0, kXXXX)).op(kMov, to0, reg(kConstant, 0));
    const VessikShaderText direct = translate(version2, tegra);
    EXPECT_EQ(direct.body.find("outColor"), std::string::npos) << "version 2 discards directly";
}

}  // namespace translation_test
}  // namespace stage3d::vessiktest

namespace stage3d::vessiktest {
namespace translation_test {

TEST(VessikGLSLTranslation, ExtensionDirectivesComeFirst) {
    // GLSL refuses an extension directive after any declaration.
    VessikProgram fragment(kFragmentProgram, 2);
    // ddx comes first in the program but its directive second in the text, so the directives do
    // not follow the order of the instructions.
    fragment.op(kDdx, out(kTemporary, 0), reg(kVarying, 0))
        .op(kMov, out(kDepthOutput, 0, 1), reg(kVarying, 0, kZZZZ));
    fragment.op(kMov, to0, reg(kTemporary, 0));
    const VessikShaderText text = translate(fragment);
    // The two directive lines are 39 and 49 characters long with their line breaks, together 88.
    // Any declaration in front of them would shift the prefix and fail the comparison.
    EXPECT_EQ(text.declarations.substr(0, 88),
              "#extension GL_EXT_frag_depth : enable \n"
              "#extension GL_OES_standard_derivatives : enable \n");
    // Derivatives and the depth output are part of GLSL ES 3.00 itself, so no directive is needed
    // and the version line stands first.
    const VessikShaderText es3 = translate(fragment, es3Target());
    EXPECT_EQ(es3.declarations.find("#extension"), std::string::npos);
    EXPECT_EQ(es3.declarations.find("#version 300 es\n"), 0u);
}

}  // namespace translation_test
}  // namespace stage3d::vessiktest
