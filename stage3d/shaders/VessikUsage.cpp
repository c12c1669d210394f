// The usage record of a validated program: one pass over its tokens marking what each
// instruction reads and writes, then the fix-ups that need the whole program (varyings
// written only under a condition, the constant ranges).

#include <cstring>

#include "stage3d/shaders/VessikFormat.h"
#include "stage3d/shaders/VessikValidation.h"

namespace stage3d {

namespace {

using namespace vessik;

// The mask slot of register `number` of `type` in the record, or null for a type the
// record does not keep (or a number beyond its bank).
uint8_t* maskOf(VessikUsage& usage, uint8_t type, uint32_t number) {
    auto slot = [number](uint8_t* bank, uint32_t size) { return number < size ? bank + number : nullptr; };
    switch (type) {
        case kAttribute:
            return slot(usage.attributes, 16);
        case kConstant:
            return slot(usage.constants, 250);
        case kTemporary:
            return slot(usage.temporaries, 26);
        case kVarying:
            return slot(usage.varyings, 10);
        case kLiteralConstant:
            return slot(usage.literals, 4);
        case kInternalTemporary:
            return slot(usage.internalTemporaries, 4);
        case kIndexRegister:
            return &usage.indexRegister;
        default:
            return nullptr;
    }
}

void markRead(VessikUsage& usage, uint8_t type, uint32_t number, uint8_t components) {
    if (type == kInstanceId) {
        usage.usesInstanceId = 1;
        return;
    }
    if (uint8_t* mask = maskOf(usage, type, number)) *mask |= components;
}

void markSource(VessikUsage& usage, uint64_t bits, uint32_t registers) {
    const Source source = Source::decode(bits);
    if (source.isIndirect()) {
        usage.usesIndirect = 1;
        markRead(usage, source.indexType, source.number, uint8_t(1u << (source.indexComponent & 3)));
        return;
    }
    const uint8_t components = componentsOf(source.swizzle);
    for (uint32_t row = 0; row < registers; ++row)
        markRead(usage, source.type, source.number + row, components);
}

void markDestination(VessikUsage& usage, const Token& token, int depth) {
    const uint8_t mask = token.destinationMask;
    const uint32_t number = token.destinationNumber;
    switch (token.destinationType) {
        case kTemporary:
            if (number < 26) usage.temporaries[number] |= mask;
            break;
        case kOutput:
            if (number < 4) usage.outputs[number] |= mask;
            break;
        case kDepthOutput:
            usage.depthOutput |= mask;
            break;
        case kInternalTemporary:
            if (number < 4) usage.internalTemporaries[number] |= mask;
            break;
        case kIndexRegister:
            usage.indexRegister |= mask;
            break;
        case kVarying:
            if (number < 10) (depth != 0 ? usage.varyingsInConditional : usage.varyings)[number] |= mask;
            break;
        default:
            break;
    }
}

// Runs of used constants; past the last range a run extends the last range to its end.
void collectConstantRanges(VessikUsage& usage) {
    const int scanned = usage.programType == kFragmentProgram ? 200 : 250;
    for (int first = 0; first < scanned;) {
        if (usage.constants[first] == 0) {
            ++first;
            continue;
        }
        int end = first;
        while (end < scanned && usage.constants[end] != 0) ++end;
        if (usage.constantRangeCount < VessikUsage::kMaxConstantRanges) {
            usage.constantRanges[usage.constantRangeCount++] = {uint16_t(first), uint16_t(end - first)};
        } else {
            VessikUsage::ConstantRange& last = usage.constantRanges[VessikUsage::kMaxConstantRanges - 1];
            last.count = uint16_t(end - last.first);
        }
        first = end;
    }
}

}  // namespace

void computeVessikUsage(const uint8_t* bytes, size_t length, VessikUsage& usage) {
    std::memset(&usage, 0, sizeof usage);
    if (length < kHeaderSize) return;
    usage.programType = bytes[6];
    usage.version = versionOf(bytes);
    int depth = 0;
    const uint32_t tokens = tokenCountOf(length);
    for (uint32_t index = 0; index < tokens; ++index) {
        const Token token = Token::read(bytes + kHeaderSize + size_t(index) * kTokenSize);
        const uint32_t opcode = token.opcode;
        if (opcode >= kOpcodeCount) continue;
        if (!isElseToTed(opcode)) {
            markSource(usage, token.source1, 1);
            if (readsSource2(opcode))
                markSource(usage, token.source2,
                           opcode == kM44                     ? 4
                           : opcode == kM33 || opcode == kM43 ? 3
                                                              : 1);
        }
        if (opensConditional(opcode)) ++depth;
        if (opcode == kEif && depth > 0) --depth;
        if (!hasNoDestination(opcode)) markDestination(usage, token, depth);

        if (opcode == kSin || opcode == kCos) usage.usesSinCos = 1;
        if (opcode == kDdx || opcode == kDdy) usage.usesDerivatives = 1;
        if (opcode == kTed || opcode == kTex) {
            ++usage.textureCount;
            usage.fragmentSamplers[Sampler::number(token.source2) & 15] = token.source2;
        }
        if (opcode == kKil) ++usage.killCount;
        if (opcode == kKil || opcode == kSge || opcode == kSlt || opcode == kSgn || opcode == kSeq ||
            opcode == kSne)
            usage.usesCompareOrKill = 1;
        if (opcode == kTld) usage.vertexSamplers[Sampler::number(token.source2) & 3] = token.source2;
        ++usage.tokenCount;
    }
    for (int varying = 0; varying < 10; ++varying) {
        uint8_t& conditional = usage.varyingsInConditional[varying];
        if ((conditional & ~usage.varyings[varying]) == 0)
            conditional = 0;
        else
            usage.varyings[varying] |= conditional;
    }
    if (usage.usesIndirect) std::memset(usage.constants, 15, sizeof usage.constants);
    collectConstantRanges(usage);
    for (uint8_t mask : usage.varyings) usage.varyingCount += mask != 0;
}

}  // namespace stage3d
