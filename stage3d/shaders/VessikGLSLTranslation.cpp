// Translation of one validated program: lower it for GLSL, write the declarations of
// every register it uses, one statement per token, and the epilogue (the position with
// its vertical flip and depth range in vertex programs; the closing of the blocks that
// version-1 `kil` opens in fragment programs).
//
// A template entry's flags: bit 0 the statement assigns its destination; bits 1 and 2
// source 1 and source 2 are formatted; bit 3 the sources are single components; bit 5
// the sources keep their full swizzle instead of following the destination mask; bit 14
// no template; bit 15 the template is adjusted per token. Bits 18-19, 20-21 and 22-23
// pick the texts of the first three %s: 0 destination, 1 source 1, 2 source 2, 3 the
// destination's cast type. A fourth %s takes the level-of-detail text.

#include "stage3d/shaders/VessikGLSLTranslation.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "stage3d/GLSLProgramBuilder.h"
#include "stage3d/shaders/VessikFormat.h"
#include "stage3d/shaders/VessikLowering.h"
#include "stage3d/shaders/VessikValidation.h"

namespace stage3d {

namespace {

using namespace vessik;

// One row per opcode. The text holds the right-hand side or a whole control line, never the
// `name=` part, which statementOf puts in front when bit 0 is set. A row with bit 14 has a null
// text, so the flag must be tested before the text is used.
struct Template {
    uint32_t flags;
    const char* text;
};

// The two-bit text selectors above these have no constants; statementOf reads them with shifts by
// 18, 20 and 22.
constexpr uint32_t kAssigns = 1u << 0, kFormatsSource1 = 1u << 1, kFormatsSource2 = 1u << 2,
                   kConditionSources = 1u << 3, kFullSwizzle = 1u << 5, kNoTemplate = 1u << 14,
                   kAdjusted = 1u << 15;

// The opcode is the index, so rows must stay in opcode order. Example: 0x9C0007 sets bits 0 to 2
// and selects 3, 1, 2, so an add of a0 and a1 into t0 with mask xy becomes `t0.xy=vec2(a0.xy +
// a1.xy);`. The texture rows, 0x6C8037, select 3, 2, 1 because GLSL wants the sampler (source 2)
// before the coordinates (source 1).
constexpr Template kTemplates[kOpcodeCount] = {
    {0x1C0003, "%s(%s)"},
    {0x9C0007, "%s(%s + %s)"},
    {0x9C0007, "%s(%s - %s)"},
    {0x9C0007, "%s(%s * %s)"},
    {0x9C0007, "%s(%s / %s)"},
    {0x1C0003, "%s(1.0)/%s"},
    {0x9C0007, "%s(min(%s,%s))"},
    {0x9C0007, "%s(max(%s,%s))"},
    {0x1C0003, "%s(fract(%s))"},
    {0x1C0003, "%s(sqrt(abs(%s)))"},
    {0x1C0003, "%s(inversesqrt(abs(%s)))"},
    {0x9C0007, "%s(pow(abs(%s),%s))"},
    {0x1C0003, "%s(log2(abs(%s)))"},
    {0x1C0003, "%s(exp2(%s))"},
    {0x1C8003, "%s(normalize(%s))"},
    {0x1C0003, "%s(sin(%s))"},
    {0x1C0003, "%s(cos(%s))"},
    {0x9C0027, "%s(cross(vec3(%s),vec3(%s)))"},
    {0x9C0027, "%s(dot(vec3(%s),vec3(%s)))"},
    {0x9C0027, "%s(dot(vec4(%s),vec4(%s)))"},
    {0x1C0003, "%s(abs(%s))"},
    {0x1C0003, "%s(%s * -1.0)"},
    {0x1C0003, "%s(clamp(%s,0.0,1.0))"},
    {0x4000, nullptr},
    {0x4000, nullptr},
    {0x4000, nullptr},
    {0x1C0003, "%s(dFdx(%s))"},
    {0x1C0003, "%s(-yflip*dFdy(%s))"},
    {0x24000E, "if (float(%s)==float(%s)) {"},
    {0x24000E, "if (float(%s)!=float(%s)) {"},
    {0x24000E, "if (float(%s)>=float(%s)) {"},
    {0x24000E, "if (float(%s)<float(%s)) {"},
    {0, "} else {"},
    {0, "}"},
    {0x4000, nullptr},
    {0x4000, nullptr},
    {0x4000, nullptr},
    {0x4000, nullptr},
    {0x6C8037, "%s(texture2DLod(%s,vec2(%s)%s)"},
    {0x4800A, "if(float(%s)>=0.0) {\n"},
    {0x6C8037, "%s(texture2D(%s,vec2(%s)%s)"},
    {0x9C8007, "%s(greaterThanEqual(%s,%s))"},
    {0x9C8007, "%s(lessThan(%s,%s))"},
    {0x1C0003, "%s(sign(%s))"},
    {0x9C8007, "%s(equal(%s,%s))"},
    {0x9C8007, "%s(notEqual(%s,%s))"},
    {0x6C8037, "%s(textureLod(%s,vec2(%s)%s)"},
};

// The GLSL ES 3.00 table differs in `ted` and `tex` only.
Template templateFor(uint32_t opcode, bool es3) {
    // GLSL ES 3.00 has no texture2D functions, only the overloaded `texture` and `textureLod`. The
    // flags equal those of the table's rows, so statementOf handles both dialects in the same way.
    if (es3 && opcode == kTed) return {0x6C8037, "%s(textureLod(%s,vec2(%s)%s)"};
    if (es3 && opcode == kTex) return {0x6C8037, "%s(texture(%s,vec2(%s)%s)"};
    // There is no range check here; statementOf turns away opcodes from kOpcodeCount upward before
    // it calls.
    return kTemplates[opcode];
}

// Printf formatting into a fixed buffer: a result longer than 511 characters is cut. It serves
// names and single declarations, while statements are put together by fill, which has no such
// limit. A std::string argument must be passed as c_str(), since the arguments are variadic.
std::string format(const char* pattern, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

// Fills a template's %s in order; a missing text reads as nothing.
std::string fill(const char* pattern, const std::string* texts, int count) {
    // Inserted texts are not scanned again, so a percent sign in one would stay as it is. Only
    // `%s` is special; other characters of the pattern are copied.
    std::string out;
    int next = 0;
    for (const char* at = pattern; *at; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            if (next < count) out += texts[next];
            ++next;
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

constexpr char kComponentLetters[] = "xyzw";

// The letters come out in xyzw order, so mask 1010 in binary gives ".yw". sourceText walks the
// components in the same order, which keeps both sides of an assignment in step. A full mask needs
// no suffix.
std::string maskSuffix(uint8_t mask) {
    if ((mask & kFullMask) == kFullMask) return "";
    std::string suffix = ".";
    for (int c = 0; c < 4; ++c)
        if (mask >> c & 1) suffix += kComponentLetters[c];
    return suffix;
}

// Gives the N of the vecN cast: mask 1011 in binary has three components, hence vec3.
int componentCount(uint8_t mask) {
    int count = 0;
    for (int c = 0; c < 4; ++c) count += mask >> c & 1;
    return count;
}

// The calls must run in the order declarations, statements, epilogue. writeDeclarations decides
// whether constants live in one array, and registerName consults that decision for every constant
// a statement reads; the epilogue closes blocks that the statements opened. One object serves one
// program.
class ProgramTranslator {
public:
    ProgramTranslator(uint8_t programType, uint32_t uploadedVersion, const VessikUsage& usage,
                      const VessikTranslationTarget& target, VessikShaderText& text);

    void writeDeclarations();
    void writeStatements(const uint8_t* bytes, size_t length);
    void writeEpilogue();

private:
    bool isVertex() const { return m_type == kVertexProgram; }
    void declare(const std::string& line) { m_text.declarations += line; }
    std::string registerName(uint8_t type, uint16_t number) const;
    std::string sourceText(uint64_t bits, uint8_t mask, bool singleComponent) const;
    std::string samplerName(uint64_t bits, uint8_t destinationMask) const;
    std::string destinationName(const Token& token) const;
    std::string statementOf(const Token& token, uint32_t index) const;

    uint8_t m_type;
    uint32_t m_version;
    // Borrowed, like m_text: both must outlive the translator. The usage has to describe the very
    // bytes given to writeStatements, or registers would be used without a declaration.
    const VessikUsage& m_usage;
    // Not only the result: its flags (constantsAsArray, multipleOutputs, normalizeWorkaround)
    // steer the naming and the statements, so they must be set before the text that depends on
    // them.
    VessikShaderText& m_text;
    // The generation of the context, not the dialect of the text: a version-1 program on a level 3
    // context is still written as GLSL ES 1.00, with m_es3 false.
    int m_glslLevel;
    bool m_es3;
    bool m_tegraAny;
    bool m_discardEmulation;
    // Ends in a space, so that it can stand directly before a type in a declaration pattern.
    const char* m_precision;
};

ProgramTranslator::ProgramTranslator(uint8_t programType, uint32_t uploadedVersion, const VessikUsage& usage,
                                     const VessikTranslationTarget& target, VessikShaderText& text)
    : m_type(programType),
      m_version(uploadedVersion),
      m_usage(usage),
      m_text(text),
      m_glslLevel(target.glslLevel) {
    // Exact comparisons: a null or slightly different vendor string counts as another vendor and
    // turns these workarounds off.
    const bool nvidia = target.vendor && std::strcmp(target.vendor, "NVIDIA Corporation") == 0;
    const bool tegra = nvidia && target.renderer && std::strcmp(target.renderer, "NVIDIA Tegra") == 0;
    // Wider than `tegra`: this one also takes the Tegra 3 and only raises the precision of
    // fragment programs, while the discard emulation is for the plain name alone.
    m_tegraAny = nvidia && target.renderer &&
                 (std::strcmp(target.renderer, "NVIDIA Tegra") == 0 ||
                  std::strcmp(target.renderer, "NVIDIA Tegra 3") == 0);
    m_es3 = uploadedVersion >= 2 && target.glslLevel == 3;
    m_precision = isVertex() || m_tegraAny ? "highp " : "mediump ";
    // Programs of version 2 and later discard directly, so only version 1 needs the
    // emulation, whose epilogue writes the color it kept.
    m_discardEmulation = tegra && usage.killCount != 0 && uploadedVersion < 2 && !isVertex();
}

// The names made here must agree with those in writeDeclarations, which spells the same patterns
// out again; change both together.
std::string ProgramTranslator::registerName(uint8_t type, uint16_t number) const {
    switch (type) {
        case kAttribute:
            return format("a%d", number);
        case kConstant:
            // Once the array is declared there are no separate constants, so direct reads must go
            // through it too: constant 7 is `vcarrr[7]` then, and otherwise `vc7` or `fc7`.
            return m_text.constantsAsArray ? format("vcarrr[%d]", number)
                                           : format("%cc%d", isVertex() ? 'v' : 'f', number);
        case kTemporary:
            return format("t%d", number);
        case kVarying:
            return format("v%d", number);
        case kSampler:
            return format("s%d", number);
        case kInstanceId:
            // The constructor copies the number into all four components, so whatever swizzle
            // follows selects the same value.
            return "vec4(gl_InstanceID)";
        case kLiteralConstant: {
            // The mask keeps the index within 0 to 3. `%f` prints a decimal point even for whole
            // numbers, which GLSL ES 1.00 needs because it does not convert integers to floats
            // implicitly.
            const float* values = literalValues(number & 3);
            return format("vec4(%f,%f,%f,%f)", values[0], values[1], values[2], values[3]);
        }
        case kInternalTemporary:
            return format("intt%d", number);
        case kInlineTemporary:
            return format("inltmp%d", number);
        case kDepthOutput:
            // A scalar variable, not the built-in: statementOf copies it to the real depth output,
            // clamped.
            return "tmp_FragDepth";
        case kOutput:
            if (isVertex()) return "outpos";
            // Tested before the built-in outputs, because under the emulation the color has to
            // stay in a variable until the epilogue has decided about the discard.
            if (m_discardEmulation) return "outColor";
            if (m_text.multipleOutputs) return format(m_es3 ? "FragData[%d]" : "gl_FragData[%d]", number);
            return m_es3 ? "FragColor" : "gl_FragColor";
        default:
            return format("r%d_%d", type, number);
    }
}

// A source: its name, then the selectors of the components that matter (the first one
// only for conditions and level-of-detail operands).
std::string ProgramTranslator::sourceText(uint64_t bits, uint8_t mask, bool singleComponent) const {
    const Source source = Source::decode(bits);
    std::string name;
    // Example: offset 5 with index a1.z reads `vcarrr[int(a1.z)+5]`. The array exists only where
    // the usage reports indirect access in a vertex program.
    if (source.isIndirect()) {
        const std::string index = registerName(source.indexType, source.number) + "." +
                                  kComponentLetters[source.indexComponent & 3];
        name = format("vcarrr[int(%s)+%d]", index.c_str(), source.offset);
    } else {
        name = registerName(source.type, source.number);
    }
    if (singleComponent) return name + "." + kComponentLetters[selectorOf(source.swizzle, 0)];
    if ((mask & kFullMask) == kFullMask) {
        // An identity read of the whole register needs no suffix.
        if (source.swizzle == kIdentitySwizzle) return name;
        std::string suffix = ".";
        for (int c = 0; c < 4; ++c) suffix += kComponentLetters[selectorOf(source.swizzle, c)];
        return name + suffix;
    }
    // Takes the selectors at the positions the mask names, so that the source has as many
    // components as the destination. Example: swizzle wzyx with mask xz picks positions 0 and 2
    // and gives ".wy".
    std::string suffix = ".";
    for (int c = 0; c < 4; ++c)
        if (mask >> c & 1) suffix += kComponentLetters[selectorOf(source.swizzle, c)];
    return name + suffix;
}

// True for a sampler whose texture comes as a color and an alpha texture. The lowered flag is
// required because only a lowered program holds the two separate lookups that make use of the
// second one.
bool hasAlphaCompanion(uint64_t sampler) {
    const uint8_t mode = Sampler::readMode(sampler);
    return (mode == 2 || mode == 6) && (sampler & Sampler::kLoweredFlag);
}

std::string ProgramTranslator::samplerName(uint64_t bits, uint8_t destinationMask) const {
    const uint16_t number = Sampler::number(bits);
    // The lowering reads the alpha texture with a full mask and the color texture with mask xyz.
    // The mask is thus the only thing that tells the two lookups apart: full goes to `w`, anything
    // else to `s`.
    return format(hasAlphaCompanion(bits) && destinationMask == kFullMask ? "w%d" : "s%d", number);
}

std::string ProgramTranslator::destinationName(const Token& token) const {
    const std::string name = registerName(token.destinationType, token.destinationNumber);
    // The depth variable is a float, and GLSL ES does not allow a swizzle on a scalar.
    return token.destinationType == kDepthOutput ? name : name + maskSuffix(token.destinationMask);
}

// Picks the opcode's template, adjusts it to the token, formats the operands the flags ask for and
// fills the text. `index` is the position of the token in the program and is used to name inline
// temporaries. An empty result means that the token adds nothing to the body.
std::string ProgramTranslator::statementOf(const Token& token, uint32_t index) const {
    const uint32_t opcode = token.opcode;
    if (opcode >= kOpcodeCount) return "";
    Template entry = templateFor(opcode, m_es3);
    if (entry.flags & kNoTemplate) return "";
    const uint8_t mask = token.destinationMask & kFullMask;
    const bool cube =
        isTextureInstruction(opcode) && Sampler::dimension(token.source2) == Sampler::kDimensionCube;
    std::string lod;
    if (entry.flags & kAdjusted) {
        // The assignment inside the call stores the operand in `ht`, which writeDeclarations
        // declares under the same flag.
        if (opcode == kNrm && m_text.normalizeWorkaround) entry.text = "%s(normalize((ht.xyz=%s)))";
        // The vector comparison functions take no scalars, so a single component uses the
        // operator. Either way the boolean result is cast, giving 1.0 for true and 0.0 for false.
        if (componentCount(mask) == 1) {
            if (opcode == kSge) entry.text = "%s(%s>=%s)";
            if (opcode == kSlt) entry.text = "%s(%s<%s)";
            if (opcode == kSeq) entry.text = "%s(%s==%s)";
            if (opcode == kSne) entry.text = "%s(%s!=%s)";
        }
        // From version 2 on a `kil` is complete in itself. The version-1 text instead opens a
        // block around everything that follows, which writeEpilogue closes.
        if (opcode == kKil && m_version >= 2) entry.text = "if(float(%s)<0.0) discard;\n";
        if (opcode == kTex) {
            const int8_t bias = Sampler::bias(token.source2);
            // The bias is stored in eighths: 4 becomes `,float(0.500000)`. Zero leaves the
            // argument out.
            if (bias != 0) lod = format(",float(%f)", bias * 0.125);
            // The template leaves the lookup's parenthesis open, so this text must close it, and
            // then selects the components. With mask xy and a bias of 4 the whole statement is
            // `t0.xy=vec2(texture2D(s0,vec2(v0),float(0.500000)).xy);`.
            lod += ")" + maskSuffix(mask);
            if (cube) entry.text = m_es3 ? "%s(texture(%s,vec3(%s)%s)" : "%s(textureCube(%s,vec3(%s)%s)";
        }
        if (opcode == kTed || opcode == kTld) {
            const Source coordinates = Source::decode(token.source1);
            // The level of detail travels in the fourth selected component of the coordinates: for
            // swizzle xyzz it is the register's z.
            const std::string w = registerName(coordinates.type, coordinates.number) + "." +
                                  kComponentLetters[selectorOf(coordinates.swizzle, 3)];
            lod = ",float(" + w + "))" + maskSuffix(mask);
            if (cube)
                entry.text = opcode == kTld || m_es3 ? "%s(textureLod(%s,vec3(%s)%s)"
                                                     : "%s(textureCubeLod(%s,vec3(%s)%s)";
        }
    }
    const bool condition = entry.flags & kConditionSources;
    // Products and lookups need whole vectors however few components they write: a dot product
    // into t0.x still reads all of its operands, and the casts in the template cut them to size.
    const uint8_t sourceMask = entry.flags & kFullSwizzle ? kFullMask : mask;
    std::string choices[4];
    if (entry.flags & kAssigns) choices[0] = destinationName(token);
    if (entry.flags & kFormatsSource1) choices[1] = sourceText(token.source1, sourceMask, condition);
    // The second operand of a texture instruction holds sampler bits, not a register, so it must
    // not be decoded as a source.
    if (entry.flags & kFormatsSource2)
        choices[2] = isTextureInstruction(opcode) ? samplerName(token.source2, mask)
                                                  : sourceText(token.source2, sourceMask, condition);
    choices[3] = token.destinationType == kDepthOutput ? "float"
                 : componentCount(mask) == 1           ? "float"
                                                       : format("vec%d", componentCount(mask));
    // The selectors put the texts in the order of the template's `%s`. The fourth is fixed and
    // stays empty outside texture lookups.
    const std::string texts[4] = {choices[entry.flags >> 18 & 3], choices[entry.flags >> 20 & 3],
                                  choices[entry.flags >> 22 & 3], lod};

    std::string statement;
    // An inline temporary becomes a macro, so its expression is evaluated where it is read. The
    // macro is named after the index of this token, so a reader's register number has to be that
    // index.
    const bool inlineDefinition = (entry.flags & kAssigns) && token.destinationType == kInlineTemporary;
    if (inlineDefinition)
        statement = format("#define inltmp%d ", index);
    else if (entry.flags & kAssigns)
        statement = choices[0] + "=";
    statement += fill(entry.text, texts, 4);
    // A semicolon in a macro would end up in the middle of the reading expression. After a control
    // line such as `} else {` the semicolon is just an empty statement.
    statement += inlineDefinition ? "\n" : ";\n";
    // Each write to the depth variable is followed at once by the copy to the built-in, whose name
    // is different in GLSL ES 1.00.
    if ((entry.flags & kAssigns) && token.destinationType == kDepthOutput)
        statement += m_glslLevel == 2 ? "gl_FragDepthEXT = clamp(tmp_FragDepth,0.0,1.0);\n"
                                      : "gl_FragDepth = clamp(tmp_FragDepth,0.0,1.0);\n";
    return statement;
}

void ProgramTranslator::writeDeclarations() {
    const char* P = m_precision;
    // The version directive has to be the first line of the shader; the extension insertion below
    // relies on its exact length.
    if (m_es3) declare("#version 300 es\n");
    bool arrayOfConstants = false;
    if (isVertex()) {
        declare("uniform highp float yflip;\n");
        // One indirect read switches the whole program to the array, because the register it
        // reaches is known only at run time.
        if (m_usage.usesIndirect) {
            declare(format("uniform %svec4 vcarrr[%d];\n", P, 250));
            m_text.constantsAsArray = arrayOfConstants = true;
        }
    } else {
        // In fragment programs only the `ddy` template reads yflip. It has the precision of the
        // vertex declaration, as a uniform shared by two linked stages must.
        if (m_usage.usesDerivatives) declare("uniform highp float yflip;\n");
        if (m_es3) {
            // The array must reach the highest output written: with outputs 0, 1 and 2 in use the
            // size is 3.
            int outputs = 1;
            for (int i = 1; i < 4; ++i)
                if (m_usage.outputs[i]) outputs = i + 1;
            declare(m_text.multipleOutputs ? format("out %svec4 FragData[%d];\n", P, outputs)
                                           : format("out %svec4 FragColor;\n", P));
        }
    }
    if (!arrayOfConstants) {
        const int constants = isVertex() ? 250 : 200;
        // Only constants in use are declared, under their own register numbers, so the names can
        // have gaps.
        for (int i = 0; i < constants; ++i)
            if (m_usage.constants[i])
                declare(format("uniform highp vec4 %cc%d;\n", isVertex() ? 'v' : 'f', i));
        m_text.constantsAsArray = false;
    }
    for (int i = 0; i < 4; ++i)
        if (m_usage.internalTemporaries[i]) declare(format("%svec4 intt%d;\n", P, i));
    for (int i = 0; i < 26; ++i)
        if (m_usage.temporaries[i]) declare(format("%svec4 t%d;\n", P, i));
    if (m_text.normalizeWorkaround) declare("highp vec4 ht;\n");
    for (int i = 0; i < 10; ++i) {
        if (!m_usage.varyings[i]) continue;
        // GLSL ES 3.00 replaces `varying` by `out` in the vertex stage and `in` in the fragment
        // stage; the names must match for the two to link.
        if (!m_es3)
            declare(format("varying highp vec4 v%d;\n", i));
        else
            declare(format(isVertex() ? "out %svec4 v%d;\n" : "in %svec4 v%d;\n", P, i));
    }
    // Locations are packed: with a0 and a3 in use, a0 gets location 0 and a3 location 1. The
    // binding list records the same number that the layout qualifier states.
    int location = 0;
    for (int i = 0; i < 16; ++i) {
        if (!m_usage.attributes[i]) continue;
        declare(m_es3 ? format("layout(location=%d) in %svec4 a%d;\n", location, P, i)
                      : format("attribute %svec4 a%d;\n", P, i));
        m_text.attributes.push_back({location++, format("a%d", i)});
    }
    m_text.samplerList = isVertex() ? 0 : 1;
    auto declareSamplers = [&](const uint64_t* samplers, int count) {
        // The unit advances for unused registers too, and once more for each alpha companion. If
        // s0 has a companion, s0 is on unit 0, w0 on unit 1 and s1 on unit 2. Each of the two
        // lists starts again from 0.
        int unit = 0;
        for (int i = 0; i < count; ++i, ++unit) {
            const uint64_t sampler = samplers[i];
            if (Sampler::type(sampler) != kSampler) continue;
            const char* dimension = Sampler::dimension(sampler) == Sampler::kDimensionCube ? "Cube" : "2D";
            declare(format("uniform sampler%s s%d;\n", dimension, i));
            m_text.samplers.push_back({unit, format("s%d", i)});
            if (hasAlphaCompanion(sampler)) {
                declare(format("uniform sampler%s w%d;\n", dimension, i));
                m_text.samplers.push_back({++unit, format("w%d", i)});
            }
        }
    };
    declareSamplers(m_usage.fragmentSamplers, 16);
    declareSamplers(m_usage.vertexSamplers, 4);
    if (isVertex()) declare(format("%svec4 outpos;\n", P));
    // Extension directives must come before everything but the version line, so they
    // go in front of the declarations written so far.
    std::string extensions;
    if (m_usage.depthOutput) {
        if (m_glslLevel == 2) extensions += "#extension GL_EXT_frag_depth : enable \n";
        declare("highp float tmp_FragDepth;\n");
    }
    if (m_glslLevel == 2 && m_usage.usesDerivatives)
        extensions += "#extension GL_OES_standard_derivatives : enable \n";
    if (m_glslLevel == 2 && m_text.multipleOutputs)
        extensions += "#extension GL_EXT_draw_buffers : enable \n";
    // Every extension above requires level 2 and the version line requires level 3, so with that
    // line present the inserted text is empty.
    m_text.declarations.insert(m_es3 ? std::strlen("#version 300 es\n") : 0, extensions);
    // These variables belong to the epilogue's delayed discard. The color starts as opaque white
    // and the flag as false, so a program that kills nothing just passes its color on.
    if (m_discardEmulation) {
        declare(format("%svec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\n", P));
        declare("bool dodiscard=false;\n");
        declare(format("%sfloat dummy;\n", P));
    }
}

void ProgramTranslator::writeStatements(const uint8_t* bytes, size_t length) {
    const uint32_t tokens = tokenCountOf(length);
    // The index handed over must be that of the translated program, since inline temporaries are
    // named by it.
    for (uint32_t index = 0; index < tokens; ++index)
        m_text.body += statementOf(Token::read(bytes + kHeaderSize + size_t(index) * kTokenSize), index);
}

void ProgramTranslator::writeEpilogue() {
    if (isVertex()) {
        // Maps depth from 0..w to the -w..w of OpenGL clip space: with w = 1, z = 0 becomes -1 and
        // z = 1 stays 1.
        m_text.body += "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n";
        return;
    }
    if (m_version >= 2 || m_usage.killCount == 0) return;
    // One closing line per `kil`, since each block stays open to the end of the program. The count
    // must match the blocks the statements opened, or the braces would not balance.
    for (uint32_t i = 0; i < m_usage.killCount; ++i)
        m_text.body += m_discardEmulation ? "} else { dodiscard=true;}\n" : "} else { discard;}\n";
    if (m_discardEmulation) {
        // Both expressions come to r/100 + b, so apart from rounding their difference is 0 and
        // below 0.1: `dodiscard` alone decides, though the condition reads the color.
        m_text.body += "dummy = outColor.r / 100.0 + outColor.b;\n";
        m_text.body +=
            "if (dodiscard && ((outColor.r + outColor.b * 100.0) / 100.0 - dummy) < 0.1) { discard; }\n";
        // Last, because until here the color exists only in `outColor`. The emulation is limited
        // to version 1, where the text is GLSL ES 1.00 and gl_FragColor exists.
        m_text.body += "gl_FragColor=outColor;\n";
    }
}

}  // namespace

bool translateVessikToGLSL(uint8_t programType, const uint8_t* bytes, size_t length, VessikUsage& usage,
                           const VessikTranslationTarget& target, VessikShaderText& text) {
    text = VessikShaderText{};
    // Too short for a header, or neither a vertex nor a fragment program: refused with `text`
    // already emptied.
    if (length < kHeaderSize || programType > kFragmentProgram) return false;
    // Read before the lowering, which copies the header unchanged, so the value also holds for the
    // lowered bytes.
    const uint32_t version = versionOf(bytes);
    text.normalizeWorkaround = target.renderer && programType == kFragmentProgram &&
                               (std::strcmp(target.renderer, "Adreno (TM) 330") == 0 ||
                                std::strcmp(target.renderer, "Adreno (TM) 320") == 0);
    // Output 0 alone keeps the single color variable; any write to outputs 1 to 3 switches all
    // color outputs to the array form.
    text.multipleOutputs = version >= 2 && (usage.outputs[1] || usage.outputs[2] || usage.outputs[3]);

    namespace Option = VessikLoweringOption;
    uint64_t options = programType == kVertexProgram ? Option::kGLSLVertex : Option::kGLSLFragment;
    if (target.separateAlpha) options |= Option::kSeparateAlpha;
    std::vector<uint8_t> lowered;
    // Starts with internal temporary 0. On failure `text` is emptied again, because two of its
    // flags are already set.
    if (!lowerVessikProgram(bytes, length, options, lowered, usage, 0)) {
        text = VessikShaderText{};
        return false;
    }
    // An empty result means that no rule applied; the original bytes and their usage then remain
    // valid. Otherwise the usage is computed anew, since the lowering adds internal temporaries
    // and flags samplers. `lowered` must live until the statements are written, because `bytes`
    // now points into it.
    if (!lowered.empty()) {
        computeVessikUsage(lowered.data(), lowered.size(), usage);
        bytes = lowered.data();
        length = lowered.size();
    }
    ProgramTranslator translator(programType, version, usage, target, text);
    translator.writeDeclarations();
    translator.writeStatements(bytes, length);
    translator.writeEpilogue();
    return true;
}

// Gives the builder both texts and then the names with their locations or units. samplerList tells
// it to which stage's list the samplers belong.
void VessikShaderText::applyTo(GLSLProgramBuilder& builder, int programType) const {
    builder.appendDeclarations(programType, declarations.c_str());
    builder.appendBody(programType, body.c_str());
    builder.markTranslated(programType);
    for (const Binding& attribute : attributes)
        builder.addAttributeBinding(GLuint(attribute.value), attribute.name.c_str());
    for (const Binding& sampler : samplers)
        builder.addSamplerBinding(sampler.value, sampler.name.c_str(), samplerList);
}

}  // namespace stage3d
