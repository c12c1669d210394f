// Translated fragment programs draw one pixel on Mesa that matches a small interpreter
// of the instruction semantics: odd swizzles, partial masks, the matrix and comparison
// instructions and nested conditionals.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "stage3d/GLSLProgramBuilder.h"
#include "stage3d/shaders/VessikGLSLTranslation.h"
#include "stage3d/shaders/VessikValidation.h"
#include "tests/stage3d/MesaShaderWorld.h"
#include "tests/stage3d/VessikAssembler.h"

namespace stage3d::vessiktest {
namespace render_test {

using Vec = std::array<float, 4>;

// The registers of a fragment program whose varying 0 and constants are fixed.
struct Machine {
    Vec varying0{0.2f, 0.5f, 0.7f, 0.9f};
    // Uploaded by draw() as fc0 to fc7. A matrix instruction reads consecutive rows, so a kM44
    // starting at c2 uses c2 to c5, and its last row must stay below 8 because read() does not
    // check the index.
    Vec constants[8] = {{0.3f, 0.6f, 0.1f, 0.8f},   {0.25f, 0.75f, 0.5f, 2.0f}, {0.5f, 0.1f, 0.2f, 0.3f},
                        {0.1f, 0.4f, 0.2f, 0.1f},   {0.3f, 0.2f, 0.1f, 0.4f},   {0.2f, 0.2f, 0.3f, 0.1f},
                        {0.05f, 0.1f, 0.15f, 0.2f}, {0.6f, 0.4f, 0.2f, 0.0f}};
    Vec temporaries[8]{};
    Vec output{};

    // The row offset applies to constants only, which lets the matrix instructions step through
    // their rows. A varying's number is ignored, and a type other than varying or constant is read
    // as a temporary.
    Vec read(uint64_t bits, int row = 0) const {
        const Source source = Source::decode(bits);
        const Vec& value = source.type == kVarying    ? varying0
                           : source.type == kConstant ? constants[source.number + row]
                                                      : temporaries[source.number];
        Vec swizzled;
        for (int c = 0; c < 4; ++c) swizzled[c] = value[selectorOf(source.swizzle, c)];
        return swizzled;
    }
    // A mask of 5 is binary 0101, so x and z are stored while y and w keep their old values.
    void write(const Token& token, const Vec& value) {
        Vec& target = token.destinationType == kOutput ? output : temporaries[token.destinationNumber];
        for (int c = 0; c < 4; ++c)
            if (token.destinationMask >> c & 1) target[c] = value[c];
    }
};

float dot(const Vec& a, const Vec& b, int n) {
    float sum = 0;
    for (int c = 0; c < n; ++c) sum += a[c] * b[c];
    return sum;
}

// Runs the tokens; conditionals skip by nesting depth.
Vec interpret(const VessikProgram& program) {
    Machine m;
    std::vector<Token> tokens;
    for (size_t at = kHeaderSize; at + kTokenSize <= program.size(); at += kTokenSize)
        tokens.push_back(Token::read(program.data() + at));
    std::vector<bool> taken;  // per open block: is the current branch running
    // With no open block the list is empty and all_of gives true, so instructions outside
    // conditionals run.
    auto running = [&] { return std::all_of(taken.begin(), taken.end(), [](bool t) { return t; }); };
    for (const Token& token : tokens) {
        const uint32_t op = token.opcode;
        if (opensConditional(op)) {
            // Evaluated and pushed even inside a skipped branch, so that each kEif finds its own
            // entry to pop. The result cannot matter there, because the enclosing false entry
            // keeps running() false. Only the first swizzled component is compared.
            const float a = m.read(token.source1)[0], b = m.read(token.source2)[0];
            const bool holds = op == kIfe ? a == b : op == kIne ? a != b : op == kIfg ? a >= b : a < b;
            taken.push_back(holds);
            continue;
        }
        if (op == kEls) {
            // Flips only the innermost block, so an else inside a skipped branch stays skipped. A
            // block must be open, as back() on an empty vector is undefined.
            taken.back() = !taken.back();
            continue;
        }
        if (op == kEif) {
            taken.pop_back();
            continue;
        }
        if (!running()) continue;
        // Both operands are copied before the write, so an instruction may overwrite the register
        // it reads. One-operand instructions read the second operand too and ignore its value.
        const Vec a = m.read(token.source1), b = m.read(token.source2);
        Vec r{};
        auto each = [&](auto f) {
            for (int c = 0; c < 4; ++c) r[c] = f(a[c], b[c]);
        };
        switch (op) {
            case kMov:
                r = a;
                break;
            case kAdd:
                each([](float x, float y) { return x + y; });
                break;
            case kSub:
                each([](float x, float y) { return x - y; });
                break;
            case kMul:
                each([](float x, float y) { return x * y; });
                break;
            case kDiv:
                each([](float x, float y) { return x / y; });
                break;
            case kRcp:
                each([](float x, float) { return 1 / x; });
                break;
            case kMin:
                each([](float x, float y) { return std::min(x, y); });
                break;
            case kMax:
                each([](float x, float y) { return std::max(x, y); });
                break;
            case kFrc:
                each([](float x, float) { return x - std::floor(x); });
                break;
            case kSqt:
                each([](float x, float) { return std::sqrt(std::fabs(x)); });
                break;
            case kRsq:
                each([](float x, float) { return 1 / std::sqrt(std::fabs(x)); });
                break;
            case kPow:
                each([](float x, float y) { return std::pow(std::fabs(x), y); });
                break;
            case kLog:
                each([](float x, float) { return std::log2(std::fabs(x)); });
                break;
            case kExp:
                each([](float x, float) { return std::exp2(x); });
                break;
            case kSin:
                each([](float x, float) { return std::sin(x); });
                break;
            case kCos:
                each([](float x, float) { return std::cos(x); });
                break;
            case kAbs:
                each([](float x, float) { return std::fabs(x); });
                break;
            case kNeg:
                each([](float x, float) { return -x; });
                break;
            case kSat:
                each([](float x, float) { return std::clamp(x, 0.0f, 1.0f); });
                break;
            case kSge:
                each([](float x, float y) { return x >= y ? 1.0f : 0.0f; });
                break;
            case kSlt:
                each([](float x, float y) { return x < y ? 1.0f : 0.0f; });
                break;
            case kSeq:
                each([](float x, float y) { return x == y ? 1.0f : 0.0f; });
                break;
            case kSne:
                each([](float x, float y) { return x != y ? 1.0f : 0.0f; });
                break;
            case kDp3:
                r.fill(dot(a, b, 3));
                break;
            case kDp4:
                r.fill(dot(a, b, 4));
                break;
            case kNrm: {
                const float length = std::sqrt(dot(a, a, 3));
                for (int c = 0; c < 3; ++c) r[c] = a[c] / length;
                break;
            }
            case kCrs:
                // For v0 and c2 this gives x = 0.5 * 0.2 - 0.7 * 0.1 = 0.03, y = 0.31 and z =
                // -0.23.
                r = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0};
                break;
            case kM33:
            case kM44:
            case kM43:
                // Component k is the product with the k-th constant row after the first. The
                // three-row forms leave w at the 0 that r started with.
                for (int k = 0; k < (op == kM44 ? 4 : 3); ++k)
                    r[k] = dot(a, m.read(token.source2, k), op == kM33 ? 3 : 4);
                break;
            default:
                ADD_FAILURE() << "no semantics for opcode " << op;
        }
        m.write(token, r);
    }
    return m.output;
}

// Takes a fragment program through validation, usage, translation and linking before it is drawn,
// so a wrong pixel can come from any of these stages.
class VessikRenderOnMesa : public MesaShaderWorld {
protected:
    // The pixel the pair draws over the whole 4x4 target, as four bytes.
    std::array<int, 4> draw(const VessikProgram& fragment, int glslLevel) {
        VessikProgram vertex(kVertexProgram, versionOf(fragment.data()));
        vertex.op(kMov, out(kOutput, 0), reg(kAttribute, 0)).op(kMov, out(kVarying, 0), reg(kAttribute, 1));
        GLSLProgramBuilder builder(gl);
        // The cast gives both list elements one type. A plain &vertex is a pointer to non-const,
        // and the list's type could not be deduced.
        for (const VessikProgram* program : {static_cast<const VessikProgram*>(&vertex), &fragment}) {
            EXPECT_TRUE(
                validateVessikProgram(program->data(), program->size(), false, 5, nullptr, nullptr, nullptr));
            VessikUsage usage;
            computeVessikUsage(program->data(), program->size(), usage);
            VessikShaderText text;
            VessikTranslationTarget target;
            target.glslLevel = glslLevel;
            EXPECT_TRUE(translateVessikToGLSL(program->bytes[6], program->data(), program->size(), usage,
                                              target, text));
            text.applyTo(builder, program->bytes[6]);
        }
        std::unique_ptr<GLSLProgram> program = builder.link();
        if (!program) {
            // ASSERT macros need a void function, so the failure is recorded by hand and zeros are
            // returned for the caller to compare.
            ADD_FAILURE() << builder.lastError() << builder.source(1);
            return {};
        }
        program->use();
        program->setUniform1f("yflip", 1.0f);
        const Machine machine;
        for (int i = 0; i < 8; ++i)
            program->setUniform4fv(("fc" + std::to_string(i)).c_str(), machine.constants[i].data(), 1);
        // One triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole clip square, since
        // its long edge passes through (1,1). No pixel of the target is left at the clear color by
        // its shape.
        const GLfloat corners[] = {-1, -1, 0.5f, 1, 3, -1, 0.5f, 1, -1, 3, 0.5f, 1};
        // With no buffer bound, the pointer below refers to client memory, so the corners array
        // must stay alive until glDrawArrays.
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, corners);
        gl.glEnableVertexAttribArray(0);
        // With its array disabled, attribute 1 takes the single value set by glVertexAttrib4fv for
        // all three vertices, so varying 0 is the same at each pixel.
        gl.glDisableVertexAttribArray(1);
        auto vertexAttrib4fv =
            reinterpret_cast<PFNGLVERTEXATTRIB4FVPROC>(eglGetProcAddress("glVertexAttrib4fv"));
        vertexAttrib4fv(1, machine.varying0.data());
        gl.glViewport(0, 0, 4, 4);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        uint8_t pixel[4] = {};
        gl.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }
};

TEST_F(VessikRenderOnMesa, EachProgramDrawsWhatTheInterpreterComputes) {
    const uint64_t v0 = reg(kVarying, 0), t0 = reg(kTemporary, 0), t1 = reg(kTemporary, 1);
    const Destination o0 = out(kOutput, 0), tt0 = out(kTemporary, 0), tt1 = out(kTemporary, 1);
    auto c = [](uint16_t n, uint8_t sw = kIdentitySwizzle) { return reg(kConstant, n, sw); };
    struct Case {
        const char* name;
        VessikProgram program;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, uint32_t version, auto build) {
        VessikProgram program(kFragmentProgram, version);
        build(program);
        cases.push_back({name, program});
    };
    // Mask 5 sets x = 0.2 + 0.1 = 0.3 and z = 0.7 + 0.3 = 1, mask 2 sets y = 0.9 * 0.25 = 0.225,
    // and w keeps 0.3 from the reversed c0. A translation that ignores a mask or moves a swizzle
    // changes one of these.
    add("partial masks and odd swizzles", 1, [&](VessikProgram& p) {
        p.op(kMov, tt0, c(0, swizzle(3, 2, 1, 0)));
        p.op(kAdd, out(kTemporary, 0, 5), v0, c(2, swizzle(1, 1, 3, 0)));
        p.op(kMul, out(kTemporary, 0, 2), reg(kVarying, 0, kWWWW), c(1, swizzle(0, 0, 2, 2)));
        p.op(kMov, o0, t0);
    });
    // The result is {0.05, 0.25, 1.11, 0.9}. The z component is the reciprocal 1 / 0.9, which
    // exceeds 1 and is clamped on both sides of the comparison.
    add("arithmetic", 1, [&](VessikProgram& p) {
        p.op(kSub, tt0, c(1), v0).op(kAbs, tt0, t0);
        p.op(kDiv, out(kTemporary, 1, 3), v0, c(1, swizzle(3, 3, 1, 1)));
        p.op(kRcp, out(kTemporary, 1, 4), reg(kVarying, 0, kWWWW))
            .op(kFrc, out(kTemporary, 1, 8), reg(kVarying, 0, kWWWW));
        p.op(kMin, out(kTemporary, 0, 3), t0, t1).op(kMax, out(kTemporary, 0, 12), t1, c(6));
        p.op(kMov, o0, t0);
    });
    // kLog undoes kExp: 2 to the power 0.5 is 1.414, whose log2 is 0.5 again, and the factor 0.3
    // brings w to 0.15.
    add("powers and roots", 1, [&](VessikProgram& p) {
        p.op(kSqt, out(kTemporary, 0, 1), v0).op(kRsq, out(kTemporary, 0, 2), reg(kVarying, 0, kWWWW));
        p.op(kPow, out(kTemporary, 0, 4), v0, c(1));
        p.op(kExp, out(kTemporary, 1), reg(kVarying, 0, kYYYY))
            .op(kLog, out(kTemporary, 0, 8), reg(kTemporary, 1, kXXXX));
        p.op(kMul, out(kTemporary, 0, 8), t0, c(0, kXXXX)).op(kMov, o0, t0);
    });
    // The sines and cosines are all positive here, so their negation saturates to 0 and the sum
    // shows just the swapped t0. A missing clamp would pull the components down.
    add("trigonometry, negation and saturation", 1, [&](VessikProgram& p) {
        p.op(kSin, out(kTemporary, 0, 3), v0).op(kCos, out(kTemporary, 0, 12), v0);
        p.op(kNeg, tt1, t0).op(kSat, tt1, t1).op(kAdd, o0, t1, reg(kTemporary, 0, swizzle(1, 0, 3, 2)));
    });
    // The cross product has a negative z, which kAbs makes visible. At that point t1.w is still
    // unwritten, so the operand's swizzle must keep off w: validation counts each component a
    // swizzle names, whatever the mask.
    add("vectors", 1, [&](VessikProgram& p) {
        p.op(kNrm, out(kTemporary, 0, 7), v0).op(kMov, out(kTemporary, 0, 8), c(0));
        p.op(kCrs, out(kTemporary, 1, 7), v0, c(2)).op(kAbs, out(kTemporary, 1, 7), reg(kTemporary, 1, 0xA4));
        p.op(kDp3, out(kTemporary, 1, 8), t0, c(0)).op(kMul, out(kTemporary, 0, 8), t1, c(0, kXXXX));
        p.op(kAdd, o0, t0, reg(kTemporary, 1, swizzle(2, 1, 0, 3)));
    });
    // The kM43 writes t0 while reading it, so its three rows must all use the old t0. Its x is
    // 0.56 * 0.3 + 0.45 * 0.2 + 0.59 * 0.1 + 0.44 * 0.4 = 0.493.
    add("matrices", 1, [&](VessikProgram& p) {
        p.op(kM44, tt0, v0, c(2))
            .op(kM33, out(kTemporary, 1, 7), v0, c(3))
            .op(kMov, out(kTemporary, 1, 8), c(0));
        p.op(kM43, out(kTemporary, 0, 7), t0, c(4)).op(kAdd, o0, t0, t1);
    });
    // t0 becomes {0, 0, 1, 1} and t1 {1, 0, 0, 1}. Scaling t1 by c1 and adding gives {0.25, 0, 1,
    // 3}, where w clamps to 1.
    add("comparisons", 1, [&](VessikProgram& p) {
        p.op(kSge, tt0, v0, c(0)).op(kSlt, out(kTemporary, 1, 1), c(0, kZZZZ), v0);
        p.op(kSeq, out(kTemporary, 1, 6), v0, c(6, swizzle(0, 1, 0, 3)))
            .op(kSne, out(kTemporary, 1, 8), v0, c(0));
        p.op(kMul, tt1, t1, c(1)).op(kAdd, o0, t0, t1);
    });
    // 0.5 >= 0.3 enters the outer block and sets x to 0.25. Inside, 0.9 < 0.75 fails, so the inner
    // else sets y to 0.2. The outer else is skipped and z stays 0.1. The last condition compares
    // 0.2 with 0.2, so w stays 0.8.
    add("nested conditionals", 2, [&](VessikProgram& p) {
        p.op(kMov, tt0, c(0));
        p.cond(kIfg, reg(kVarying, 0, kYYYY), c(0, kXXXX)).op(kMov, out(kTemporary, 0, 1), c(1, kXXXX));
        p.cond(kIfl, reg(kVarying, 0, kWWWW), c(1, kYYYY)).op(kMov, out(kTemporary, 0, 2), c(2, kZZZZ));
        p.cond(kEls).op(kMov, out(kTemporary, 0, 2), c(6, kWWWW)).cond(kEif);
        p.cond(kEls).op(kMov, out(kTemporary, 0, 4), c(7, kXXXX)).cond(kEif);
        p.cond(kIne, reg(kVarying, 0, kXXXX), c(6, kWWWW))
            .op(kMov, out(kTemporary, 0, 8), c(7, kYYYY))
            .cond(kEif);
        p.op(kMov, o0, t0);
    });
    for (const Case& row : cases) {
        const Vec expected = interpret(row.program);
        for (int level : {2, 3}) {
            // Programs of version 1 are drawn at level 2 only.
            if (level == 3 && versionOf(row.program.data()) < 2) continue;
            const std::array<int, 4> pixel = draw(row.program, level);
            for (int k = 0; k < 4; ++k) {
                // Clamps and rounds as an 8-bit color target does. A value such as 0.3 lands on
                // 76.5, so the comparison below allows a distance of 2 for rounding and shader
                // precision.
                const int want = int(std::lround(std::clamp(expected[k], 0.0f, 1.0f) * 255));
                EXPECT_NEAR(pixel[k], want, 2) << row.name << " component " << k << " at level " << level;
            }
        }
    }
}

}  // namespace render_test
}  // namespace stage3d::vessiktest
