// The counted stream: declarations, literal definitions, the instructions of each token
// and, in vertex programs, the closing multiply-add that writes the position. Each
// instruction keeps its opcode and the registers it names (class and number); that is
// all the counting reads.

#include "stage3d/shaders/NativeShaderModel.h"

#include <set>
#include <vector>

#include "stage3d/shaders/ShaderErrorId.h"
#include "stage3d/shaders/VessikFormat.h"
#include "stage3d/shaders/VessikLowering.h"
#include "stage3d/shaders/VessikValidation.h"

namespace stage3d {

namespace {

using namespace vessik;

// The instruction set's opcodes used here, by their numbers in the published format.
enum NativeOpcode : uint8_t {
    kNativeMov = 1,
    kNativeAdd = 2,
    kNativeMad = 4,
    kNativeMul = 5,
    kNativeRcp = 6,
    kNativeRsq = 7,
    kNativeDp3 = 8,
    kNativeDp4 = 9,
    kNativeMin = 10,
    kNativeMax = 11,
    kNativeSlt = 12,
    kNativeSge = 13,
    kNativeExp = 14,
    kNativeLog = 15,
    kNativeFrc = 19,
    kNativeM4x4 = 20,
    kNativeM4x3 = 21,
    kNativeM3x3 = 23,
    kNativeDcl = 31,
    kNativePow = 32,
    kNativeCrs = 33,
    kNativeSgn = 34,
    kNativeAbs = 35,
    kNativeNrm = 36,
    kNativeSinCos = 37,
    kNativeIfc = 41,
    kNativeElse = 42,
    kNativeEndIf = 43,
    kNativeMova = 46,
    kNativeTexKill = 65,
    kNativeTex = 66,
    kNativeDef = 81,
    kNativeCmp = 88,
    kNativeDsx = 91,
    kNativeDsy = 92,
    kNativeSetp = 94,
    kNativeTexLdl = 95,
};

struct SlotCost {
    uint8_t alu;
    uint8_t texture;
};
SlotCost slotCost(uint8_t opcode) {
    switch (opcode) {
        case kNativeDcl:
        case kNativeDef:
            return {0, 0};
        case kNativeCrs:
        case kNativeDsx:
        case kNativeDsy:
            return {2, 0};
        case kNativePow:
        case kNativeNrm:
        case kNativeM4x3:
        case kNativeM3x3:
        case kNativeIfc:
            return {3, 0};
        case kNativeM4x4:
            return {4, 0};
        case kNativeSinCos:
            return {8, 0};
        case kNativeTex:
            return {0, 1};
        case kNativeTexKill:
            return {0, 2};
        case kNativeTexLdl:
            return {0, 5};
        default:
            return {1, 0};
    }
}

enum class RegisterClass : uint8_t { Temporary, Constant, Input, Other };
struct NativeRegister {
    RegisterClass kind;
    uint16_t number;
};
struct NativeInstruction {
    uint8_t opcode;
    std::vector<NativeRegister> parameters;  // the destination first, where it has one
};

const NativeRegister kUncounted{RegisterClass::Other, 0};

class NativeStreamBuilder {
public:
    NativeStreamBuilder(NativeShaderModel& model, bool vertex, bool shaderModel3)
        : m_model(model), m_vertex(vertex), m_shaderModel3(shaderModel3) {}

    bool buildTokens(const uint8_t* bytes, size_t length, const VessikUsage& usage);
    void declare(const VessikUsage& usage, const bool attributeUsed[16]);
    void defineLiterals(const VessikUsage& usage);
    void closePosition();
    void count();

private:
    void add(uint8_t opcode, std::vector<NativeRegister> parameters) {
        m_stream.push_back({opcode, std::move(parameters)});
    }
    NativeRegister temporary(uint16_t number) const { return {RegisterClass::Temporary, number}; }
    NativeRegister constant(uint16_t number) const { return {RegisterClass::Constant, number}; }
    NativeRegister literal(int index) const { return constant(uint16_t(m_model.literalBase + index)); }
    NativeRegister registerOf(uint8_t type, uint16_t number) const;
    // A source's register; an indirect read also names the address register.
    void addSource(std::vector<NativeRegister>& parameters, uint64_t bits) const;
    bool addToken(const Token& token);
    void addSinCos(const Token& token);
    void addComparison(const Token& token);

    NativeShaderModel& m_model;
    bool m_vertex;
    bool m_shaderModel3;
    std::vector<NativeInstruction> m_stream;
};

NativeRegister NativeStreamBuilder::registerOf(uint8_t type, uint16_t number) const {
    switch (type) {
        case kAttribute:
            return {RegisterClass::Input, m_model.attributeMap[number & 15]};
        case kConstant:
            return constant(number);
        case kLiteralConstant:
            return literal(number & 3);
        case kTemporary:
            return temporary(number);
        case kInternalTemporary:
            return temporary(uint16_t(m_model.internalBase + number));
        case kOutput:
            return m_vertex ? temporary(m_model.positionTemp) : kUncounted;
        case kVarying:
            return m_shaderModel3 && !m_vertex ? NativeRegister{RegisterClass::Input, number} : kUncounted;
        case kInstanceId:
            return m_model.instanceInput >= 0
                       ? NativeRegister{RegisterClass::Input, uint16_t(m_model.instanceInput)}
                       : kUncounted;
        default:
            return kUncounted;
    }
}

void NativeStreamBuilder::addSource(std::vector<NativeRegister>& parameters, uint64_t bits) const {
    const Source source = Source::decode(bits);
    if (source.isIndirect()) {
        parameters.push_back(constant(uint16_t(source.offset < 0 ? 0 : source.offset)));
        parameters.push_back(kUncounted);  // the relative-address token
        return;
    }
    parameters.push_back(registerOf(source.type, source.number));
}

void NativeStreamBuilder::declare(const VessikUsage& usage, const bool attributeUsed[16]) {
    if (m_vertex) {
        for (int i = 0; i < 16; ++i)
            if (attributeUsed[i]) add(kNativeDcl, {{RegisterClass::Input, m_model.attributeMap[i]}});
        if (m_shaderModel3) {
            for (int i = 0; i < 10; ++i)
                if (usage.varyings[i]) add(kNativeDcl, {kUncounted});
            add(kNativeDcl, {kUncounted});  // the position output
        }
        return;
    }
    for (uint16_t i = 0; i < 10; ++i)
        if (usage.varyings[i])
            add(kNativeDcl, {m_shaderModel3 ? NativeRegister{RegisterClass::Input, i} : kUncounted});
    for (int i = 0; i < 16; ++i)
        if (Sampler::type(usage.fragmentSamplers[i]) == kSampler) add(kNativeDcl, {kUncounted});
}

void NativeStreamBuilder::defineLiterals(const VessikUsage& usage) {
    for (int i = 0; i < 4; ++i) {
        const bool needed = usage.literals[i] || usage.usesSinCos || (i == 0 && usage.usesCompareOrKill);
        if (needed) add(kNativeDef, {literal(i)});
    }
}

void NativeStreamBuilder::closePosition() {
    add(kNativeMad, {kUncounted, temporary(m_model.positionTemp), constant(m_model.positionConstant),
                     temporary(m_model.positionTemp)});
}

bool NativeStreamBuilder::buildTokens(const uint8_t* bytes, size_t length, const VessikUsage&) {
    const uint32_t tokens = tokenCountOf(length);
    for (uint32_t index = 0; index < tokens; ++index)
        if (!addToken(Token::read(bytes + kHeaderSize + size_t(index) * kTokenSize))) return false;
    return true;
}

bool NativeStreamBuilder::addToken(const Token& token) {
    const uint32_t opcode = token.opcode;
    std::vector<NativeRegister> parameters;
    if (!hasNoDestination(opcode))
        parameters.push_back(registerOf(token.destinationType, token.destinationNumber));
    auto withSources = [&](int sources) {
        if (sources >= 1) addSource(parameters, token.source1);
        if (sources >= 2) addSource(parameters, token.source2);
        return parameters;
    };
    switch (opcode) {
        case kMov:
            add(token.destinationType == kIndexRegister ? kNativeMova : kNativeMov, withSources(1));
            return true;
        case kAdd:
        case kSub:
            add(kNativeAdd, withSources(2));
            return true;
        case kMul:
            add(kNativeMul, withSources(2));
            return true;
        case kRcp:
            add(kNativeRcp, withSources(1));
            return true;
        case kMin:
            add(kNativeMin, withSources(2));
            return true;
        case kMax:
            add(kNativeMax, withSources(2));
            return true;
        case kFrc:
            add(kNativeFrc, withSources(1));
            return true;
        case kRsq:
            add(kNativeRsq, withSources(1));
            return true;
        case kPow:
            add(kNativePow, withSources(2));
            return true;
        case kLog:
            add(kNativeLog, withSources(1));
            return true;
        case kExp:
            add(kNativeExp, withSources(1));
            return true;
        case kNrm:
            add(kNativeNrm, withSources(1));
            return true;
        case kCrs:
            add(kNativeCrs, withSources(2));
            return true;
        case kDp3:
            add(kNativeDp3, withSources(2));
            return true;
        case kDp4:
            add(kNativeDp4, withSources(2));
            return true;
        case kAbs:
            add(kNativeAbs, withSources(1));
            return true;
        case kNeg:
        case kSat:
            add(kNativeMov, withSources(1));
            return true;
        case kM33:
            add(kNativeM3x3, withSources(2));
            return true;
        case kM44:
            add(kNativeM4x4, withSources(2));
            return true;
        case kM43:
            add(kNativeM4x3, withSources(2));
            return true;
        case kDdx:
            add(kNativeDsx, withSources(1));
            return true;
        case kDdy:
            add(kNativeDsy, withSources(1));
            return true;
        case kIfe:
        case kIne:
        case kIfg:
        case kIfl:
            add(kNativeIfc, withSources(2));
            return true;
        case kEls:
            add(kNativeElse, {});
            return true;
        case kEif:
            add(kNativeEndIf, {});
            return true;
        case kKil:
            add(kNativeTexKill, withSources(1));
            return true;
        case kTed:
        case kTex:
            add(opcode == kTex ? kNativeTex : kNativeTexLdl, withSources(1));
            return true;
        case kSin:
        case kCos:
            addSinCos(token);
            return true;
        case kSge:
        case kSlt:
        case kSeq:
        case kSne:
            if (m_vertex && (opcode == kSge || opcode == kSlt)) {
                add(opcode == kSge ? kNativeSge : kNativeSlt, withSources(2));
                return true;
            }
            addComparison(token);
            return true;
        case kSgn:
            if (!m_vertex) return false;
            add(kNativeSgn, withSources(1));
            return true;
        default:  // tld, div, sqt and the refused opcodes
            return false;
    }
}

// Range reduction into [-pi, pi] with literal 3, then one SINCOS and one move per
// written component.
void NativeStreamBuilder::addSinCos(const Token& token) {
    const NativeRegister destination = registerOf(token.destinationType, token.destinationNumber);
    const NativeRegister scratch =
        destination.kind == RegisterClass::Temporary ? destination : temporary(m_model.internalBase);
    std::vector<NativeRegister> move{scratch};
    addSource(move, token.source1);
    add(kNativeMov, move);
    add(kNativeMad, {scratch, scratch, literal(3), literal(3)});
    add(kNativeFrc, {scratch, scratch});
    add(kNativeMad, {scratch, scratch, literal(3), literal(3)});
    for (int c = 0; c < 4; ++c) {
        if (!(token.destinationMask >> c & 1)) continue;
        if (m_shaderModel3)
            add(kNativeSinCos, {scratch, scratch});
        else
            add(kNativeSinCos, {scratch, scratch, literal(1), literal(2)});
        add(kNativeMov, {destination, scratch});
    }
}

void NativeStreamBuilder::addComparison(const Token& token) {
    const NativeRegister destination = registerOf(token.destinationType, token.destinationNumber);
    std::vector<NativeRegister> sources;
    addSource(sources, token.source1);
    addSource(sources, token.source2);
    if (!m_model.constrained) {
        std::vector<NativeRegister> setp{kUncounted};  // the predicate register
        setp.insert(setp.end(), sources.begin(), sources.end());
        add(kNativeSetp, setp);
        add(kNativeMov, {destination, literal(0)});
        add(kNativeMov, {destination, literal(0)});
        return;
    }
    std::vector<NativeRegister> difference{destination};
    difference.insert(difference.end(), sources.begin(), sources.end());
    add(kNativeAdd, difference);
    add(kNativeCmp, {destination, destination, literal(0), literal(0)});
    if (token.opcode == kSge || token.opcode == kSlt) return;
    add(kNativeAdd, difference);
    add(kNativeCmp, {destination, destination, literal(0), literal(0)});
    add(token.opcode == kSeq ? kNativeMul : kNativeAdd, {destination, destination, destination});
}

// The counts of the stream: slots by opcode, the registers each opcode group names
// (each class without its highest-numbered register), and the dependent texture reads.
void NativeStreamBuilder::count() {
    NativeShaderCounts& counts = m_model.counts;
    std::set<uint16_t> marked[3];
    std::set<uint16_t> writtenByTexture;
    auto mark = [&](const NativeRegister& reg) {
        if (reg.kind != RegisterClass::Other) marked[int(reg.kind)].insert(reg.number);
    };
    for (const NativeInstruction& instruction : m_stream) {
        const SlotCost cost = slotCost(instruction.opcode);
        counts.aluSlots += cost.alu;
        counts.textureSlots += cost.texture;
        counts.instructionSlots += cost.alu + cost.texture;
        const std::vector<NativeRegister>& p = instruction.parameters;
        size_t named = 0;
        switch (instruction.opcode) {
            case kNativeMov:
            case kNativeRcp:
            case kNativeRsq:
            case kNativeExp:
            case kNativeLog:
            case kNativeFrc:
            case kNativeSgn:
            case kNativeAbs:
            case kNativeNrm:
            case kNativeMova:
            case kNativeDsx:
            case kNativeDsy:
                named = 2;
                break;
            case kNativeAdd:
            case kNativeMul:
            case kNativeDp3:
            case kNativeDp4:
            case kNativeMin:
            case kNativeMax:
            case kNativeSlt:
            case kNativeSge:
            case kNativeM4x4:
            case kNativeM4x3:
            case kNativeM3x3:
            case kNativePow:
            case kNativeCrs:
            case kNativeSetp:
                named = 3;
                break;
            case kNativeMad:
            case kNativeSinCos:
            case kNativeCmp:
                named = p.size() > 2 ? 4 : 2;
                break;
            case kNativeIfc:
                named = 2;
                break;
            case kNativeDcl:
            case kNativeDef:
                named = 1;
                break;
            default:
                break;
        }
        for (size_t i = 0; i < named && i < p.size(); ++i) mark(p[i]);
        if (instruction.opcode == kNativeTexKill && !p.empty() && p[0].kind == RegisterClass::Temporary)
            ++counts.dependentReads;
        if (instruction.opcode == kNativeTex || instruction.opcode == kNativeTexLdl) {
            if (!p.empty() && p[0].kind == RegisterClass::Temporary) {
                if (!writtenByTexture.insert(p[0].number).second) ++counts.dependentReads;
            }
            if (p.size() > 1 && p[1].kind == RegisterClass::Temporary) ++counts.dependentReads;
        }
    }
    auto belowHighest = [](const std::set<uint16_t>& registers) {
        return registers.empty() ? 0u : uint32_t(registers.size() - 1);
    };
    counts.temporaries = belowHighest(marked[int(RegisterClass::Temporary)]);
    counts.constants = belowHighest(marked[int(RegisterClass::Constant)]);
    counts.inputs = belowHighest(marked[int(RegisterClass::Input)]);
}

}  // namespace

NativeShaderModel::NativeShaderModel(bool isConstrained, bool compact)
    : constrained(isConstrained ? 1 : 0),
      compactAttributes(compact ? 1 : 0),
      version(isConstrained ? 0x00020000u : 0x00020001u) {}

bool NativeShaderModel::build(uint8_t programType, const uint8_t* bytes, size_t length, VessikUsage& usage) {
    if (length < kMinimumProgramSize || programType > kFragmentProgram) return false;
    const bool vertex = programType == kVertexProgram;
    const uint32_t vessikVersion = versionOf(bytes);
    const bool shaderModel3 = vessikVersion >= 2;
    version = shaderModel3 ? 0x00030000u : constrained ? 0x00020000u : 0x00020001u;

    namespace Option = VessikLoweringOption;
    const uint64_t options =
        vertex ? (constrained ? Option::kNativeVertexConstrained : Option::kNativeVertex)
               : (constrained ? Option::kNativeFragmentConstrained : Option::kNativeFragment);
    std::vector<uint8_t> lowered;
    if (!lowerVessikProgram(bytes, length, options, lowered, usage, 0)) return false;
    if (!lowered.empty()) {
        computeVessikUsage(lowered.data(), lowered.size(), usage);
        bytes = lowered.data();
        length = lowered.size();
    }

    bool attributeUsed[16];
    uint16_t rank = 0;
    for (int i = 0; i < 16; ++i) attributeUsed[i] = usage.attributes[i] != 0;
    instanceInput = -1;
    if (usage.usesInstanceId) {
        for (int i = 15; i >= 0 && instanceInput < 0; --i)
            if (!attributeUsed[i]) instanceInput = int16_t(i);
        if (instanceInput >= 0) attributeUsed[instanceInput] = true;
    }
    for (int i = 0; i < 16; ++i)
        attributeMap[i] = compactAttributes ? (attributeUsed[i] ? rank++ : 0) : uint16_t(i);

    const LimitRow& level = limitRow(constrained ? 0 : int(vessikVersion > 5 ? 5 : vessikVersion));
    literalBase = vertex ? level.vertexConstants : level.fragmentConstants;
    internalBase = level.temporaries;
    positionTemp = uint16_t(internalBase + 4);

    counts = NativeShaderCounts{};
    NativeStreamBuilder stream(*this, vertex, shaderModel3);
    stream.declare(usage, attributeUsed);
    stream.defineLiterals(usage);
    if (!stream.buildTokens(bytes, length, usage)) return false;
    if (vertex) stream.closePosition();
    stream.count();

    const bool c = constrained;
    counts.instructionLimit = c ? (vertex ? 256 : 96) : 2048;
    counts.aluLimit = c ? 64 : 2048;
    counts.textureLimit = c ? 32 : 2048;
    counts.constantLimit = c ? (vertex ? 256 : 32) : 1024;
    counts.temporaryLimit = 12;
    counts.inputLimit = c ? 8 : 16;
    counts.dependentReadLimit = c ? 4 : 2048;
    return true;
}

bool checkNativeLimits(const NativeShaderCounts& counts, VessikErrorReport* report, bool isVertex) {
    auto refuse = [&](uint32_t errorId, uint32_t limit, uint32_t detected) {
        if (report) report->setNativeLimitError(errorId, limit, detected, isVertex);
        return false;
    };
    namespace Id = ShaderErrorId;
    if (counts.instructionSlots > counts.instructionLimit)
        return refuse(Id::NativeShaderTooManyInstructions, counts.instructionLimit, counts.instructionSlots);
    if (!isVertex) {
        if (counts.aluSlots > counts.aluLimit)
            return refuse(Id::NativeShaderTooManyAluInstructions, counts.aluLimit, counts.aluSlots);
        if (counts.textureSlots > counts.textureLimit)
            return refuse(Id::NativeShaderTooManyTextureInstructions, counts.textureLimit,
                          counts.textureSlots);
    }
    if (counts.constants > counts.constantLimit)
        return refuse(Id::NativeShaderTooManyConstants, counts.constantLimit, counts.constants);
    if (counts.inputs > counts.inputLimit)
        return refuse(Id::NativeShaderTooManyVaryings, counts.inputLimit, counts.inputs);
    if (counts.temporaries > counts.temporaryLimit)
        return refuse(Id::NativeShaderTooManyTemporaries, counts.temporaryLimit, counts.temporaries);
    if (counts.dependentReads >= counts.dependentReadLimit)
        return refuse(Id::NativeShaderTooManyIndirectReads, counts.dependentReadLimit - 1,
                      counts.dependentReads);
    return true;
}

}  // namespace stage3d
