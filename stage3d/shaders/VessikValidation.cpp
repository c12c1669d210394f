// Validation of one Vessik program. The rules run in a fixed order per token (opcode,
// sources, constant and indirect pairs, conditionals, destination, the texture rules,
// the token limit) and the first one broken ends the walk.
//
// Temporaries must be written before they are read. The written components live in a
// state of 26 masks: the base state, and per open conditional a then-state and an
// else-state. Opening a block copies the current state into its then-state; `els`
// starts the else-state (from the enclosing block's then-state when nested, else from
// this block's then-state); `eif` gives the parent only what both branches wrote, and
// nothing when there was no `els`.

#include <cstring>

#include "stage3d/shaders/ShaderErrorId.h"
#include "stage3d/shaders/VessikFormat.h"
#include "stage3d/shaders/VessikValidation.h"
#include "vm/core/AvmCore.h"

namespace stage3d {

namespace {

namespace Id = ShaderErrorId;
using namespace vessik;
using Kind = VessikErrorReport::Kind;

// Both arrays of WrittenState and the bound test in checkTemporaryRead use this size.
constexpr int kTemporaryCount = 26;
constexpr int kMaxNesting = 4;

// One byte per temporary register, one bit per component: bit 0 is the first component, bit 3 the
// fourth, and a zero byte means nothing was written.
struct WrittenState {
    uint8_t temporaries[kTemporaryCount];
};

// States of one open conditional. Slots are reused by later blocks at the same depth, so opening a
// block must reset `elseSeen` and overwrite `thenState`.
struct ConditionalLevel {
    bool elseSeen;
    WrittenState thenState;
    WrittenState elseState;
};

// A broken rule: the walk unwinds to `validateVessikProgram` with it.
struct Failure {
    uint32_t kind;
    uint32_t errorId;
    uint32_t number;
};

// The order matters: validateVessikProgram uses the value as an index into kOperandNames.
enum class Operand { Source1, Source2, Destination };
// Interned, these are the very strings of the player's constant table of the same texts.
constexpr const char* kOperandNames[] = {"source operand 1", "source operand 2", "destination operand"};

// Checks one program and is then spent: written masks, samplers and nesting build up over the walk
// and are not reset, so each program needs a new instance. The program bytes are borrowed and must
// outlive it.
class ProgramValidator {
public:
    ProgramValidator(const uint8_t* bytes, size_t length, bool internal, int profileLevel)
        : m_bytes(bytes), m_length(length), m_internal(internal), m_profileLevel(profileLevel) {}

    // Answers the failure, or kind 0 for a valid program.
    Failure run(uint32_t& tokenNumber, Operand& operand, const char*& opcodeName);

private:
    void checkHeader();
    void checkToken(const Token& token);
    void checkConstantAndIndirectPairs(const Token& token, const OpcodeInfo& info);
    void checkConditional(uint32_t opcode);
    void checkTextureInstruction(const Token& token);
    void checkSource(uint64_t bits, SourceKind kind, bool noIndirect);
    void checkSampler(uint64_t bits, SourceKind kind);
    void checkDirectRead(const Source& source, SourceKind kind);
    void checkIndirectRead(const Source& source, bool noIndirect);
    void checkDestination(const Token& token);
    void checkRegisterNumber(uint8_t type, uint32_t number, bool vertexProgram);
    void checkTemporaryRead(uint32_t number, uint8_t components);

    // Throws, so no rule needs a return path and the first failure skips all later checks. Being
    // noreturn, it also lets switch cases end in a failure without a `break`.
    [[noreturn]] void fail(uint32_t kind, uint32_t errorId, uint32_t number = 0) {
        throw Failure{kind, errorId, number};
    }
    [[noreturn]] void failOperand(uint32_t errorId, uint32_t number = 0) {
        fail(Kind::kOperandError, errorId, number);
    }
    bool isVertex() const { return m_programType == kVertexProgram; }
    bool isFragment() const { return m_programType == kFragmentProgram; }
    // Register types 16 to 31 exist only for internal programs; in others they count as reserved
    // bits.
    uint8_t typeLimit() const { return m_internal ? 32 : 16; }
    bool insideConditional() const { return m_depth > 0; }

    const uint8_t* m_bytes;
    size_t m_length;
    bool m_internal;
    int m_profileLevel;
    uint8_t m_programType = 0;
    uint32_t m_version = 0;
    int m_limitLevel = 0;
    // Null until checkHeader has picked the row; the token checks use it without testing, so the
    // header must be checked first.
    const LimitRow* m_limits = nullptr;

    // Counts from 1 during the walk. It is 0 for failures that belong to the program as a whole,
    // such as a bad header or a conditional left open.
    uint32_t m_tokenNumber = 0;
    Operand m_operand = Operand::Source1;
    const char* m_opcodeName = nullptr;
    // Starts at a value that no accepted opcode has, so the first token has no real predecessor.
    uint32_t m_previousOpcode = kOpcodeCount;

    WrittenState m_base{};
    ConditionalLevel m_levels[kMaxNesting]{};
    // The state that reads are checked against and writes go to. It points into this object, so a
    // copied validator would go on using the original's masks.
    WrittenState* m_current = &m_base;
    int m_depth = 0;
    // The first descriptor word seen for each sampler slot, later joined by the special flags of
    // further uses; `m_samplerDeclared` tells an unused slot from a word of zero.
    uint64_t m_samplers[16]{};
    bool m_samplerDeclared[16]{};
    // Component masks already written, per colour output of a fragment program.
    uint8_t m_outputsWritten[4]{};
};

// Throws from the checks end here, so nothing of them reaches the caller. The three out parameters
// are filled on success as well as on failure, and tell where the walk stood.
Failure ProgramValidator::run(uint32_t& tokenNumber, Operand& operand, const char*& opcodeName) {
    Failure failure{Kind::kNoError, 0, 0};
    try {
        checkHeader();
        const uint32_t tokens = tokenCountOf(m_length);
        for (uint32_t index = 0; index < tokens; ++index) {
            // Set before the check, so that a failure inside it carries this token's number.
            m_tokenNumber = index + 1;
            checkToken(Token::read(m_bytes + kHeaderSize + size_t(index) * kTokenSize));
        }
        // An unclosed conditional is a fault of the whole program, so it is reported with number 0
        // instead of the last token's.
        m_tokenNumber = 0;
        if (m_depth != 0) fail(Kind::kProgramError, Id::OpenConditional);
    } catch (const Failure& broken) {
        failure = broken;
    }
    tokenNumber = m_tokenNumber;
    operand = m_operand;
    opcodeName = m_opcodeName;
    return failure;
}

void ProgramValidator::checkHeader() {
    // Must come first: the lines below read fixed offsets up to byte 6 without further length
    // tests.
    if (m_length < kMinimumProgramSize) fail(Kind::kProgramError, Id::ProgramTooShort);
    if (m_bytes[0] != kMagic) fail(Kind::kProgramError, Id::WrongMagic);
    m_version = versionOf(m_bytes);
    // The number reported is the highest version accepted, not the one found.
    if (m_version > kCurrentVersion) fail(Kind::kNumberError, Id::BadVersion, kCurrentVersion);
    if (m_bytes[5] != kTypeTag) fail(Kind::kProgramError, Id::BadTypeTag);
    m_programType = m_bytes[6];
    if (m_programType >= 2) fail(Kind::kProgramError, Id::BadShaderType);
    // Version 2 needs profile level 2 or more, version 3 needs level 4 and version 4 needs level
    // 5. A version 3 program at level 3 is therefore refused.
    if ((m_version == 2 && m_profileLevel <= 1) || (m_version == 3 && m_profileLevel <= 3) ||
        (m_version == 4 && m_profileLevel <= 4))
        fail(Kind::kNumberError, Id::VersionNotInProfile, m_version);
    // Limits depend on version and profile together, so this waits until both are known to agree.
    m_limitLevel = limitLevelFor(m_version, m_profileLevel);
    m_limits = &limitRow(m_limitLevel);
}

void ProgramValidator::checkToken(const Token& token) {
    const uint32_t opcode = token.opcode;
    // Guards the opcodeInfo lookup below, which is made only for opcodes in range.
    if (opcode >= kOpcodeCount) fail(Kind::kNumberError, Id::OpcodeOutOfRange, opcode);
    const OpcodeInfo& info = opcodeInfo(opcode);
    // Stored before the remaining rules, so that their failures can name the opcode.
    m_opcodeName = info.name;
    if ((opcode >= kReserved22 && opcode <= kTed) || opcode == kSgn)
        fail(Kind::kOpcodeError, Id::OpcodeNotImplemented);
    if (isVertex() && (opcode == kDdx || opcode == kDdy || opcode == kKil || opcode == kTex))
        fail(Kind::kOpcodeError, Id::FragmentOnlyOpcode);
    if (m_limitLevel <= 1 && opcode >= kDdx && opcode <= kEif)
        fail(Kind::kOpcodeError, Id::OpcodeNeedsVersion2);

    // `m_operand` is set ahead of each operand's checks because failures do not pass it along.
    // Sources also go before the destination: a temporary written by this token must not count as
    // written for its own reads.
    m_operand = Operand::Source1;
    checkSource(token.source1, info.source1, info.source1NoIndirect);
    m_operand = Operand::Source2;
    checkSource(token.source2, info.source2, info.source2NoIndirect);

    checkConstantAndIndirectPairs(token, info);
    // Runs before the destination check, so the branch state is already switched when
    // checkDestination records a write.
    checkConditional(opcode);

    m_operand = Operand::Destination;
    if (hasNoDestination(opcode)) {
        // The whole destination field must be zero, not just its mask.
        if (token.destinationBits() != 0) fail(Kind::kOpcodeError, Id::DestinationNotZero);
    } else {
        checkDestination(token);
    }
    if ((opcode == kDdx || opcode == kDdy) && insideConditional())
        fail(Kind::kNumberError, Id::DerivativeInConditional, m_tokenNumber);
    if (opcode == kTld) {
        if (isFragment()) fail(Kind::kOpcodeError, Id::VertexOnlyOpcode);
        if (m_version <= 3) fail(Kind::kProgramError, Id::VertexTextureNeedsVersion4);
    }
    // Both operands have passed checkSource by now, so the sampler word can be compared field for
    // field.
    if (opcode == kTex || opcode == kTld) checkTextureInstruction(token);
    // Last of the rules, so a token past the limit that also breaks another rule is reported for
    // that one. With a limit of 200, token 201 fails here; internal programs have no limit.
    if (!m_internal && m_tokenNumber > m_limits->tokens)
        fail(Kind::kNumberError, Id::TooManyTokens, m_tokenNumber);
    // Updated only after all checks, since checkConditional needs the opcode before this one.
    m_previousOpcode = opcode;
}

void ProgramValidator::checkConstantAndIndirectPairs(const Token& token, const OpcodeInfo& info) {
    const uint32_t opcode = token.opcode;
    const Source source1 = Source::decode(token.source1);
    const Source source2 = Source::decode(token.source2);
    const bool readsSecond = info.source2 != SourceKind::None;
    if (!isElseToTed(opcode)) {
        // With two sources, one of them must come from something other than constants, except in
        // the opcodes that open a conditional. With one source, a constant is refused too, unless
        // the opcode is `kMov` or the program is internal.
        if (readsSecond) {
            if (source1.type == kConstant && source2.type == kConstant && !opensConditional(opcode))
                fail(Kind::kNumberError, Id::BothSourcesConstant, m_tokenNumber);
        } else if (opcode != kMov && !m_internal && source1.type == kConstant) {
            fail(Kind::kNumberError, Id::BothSourcesConstant, m_tokenNumber);
        }
        // A matrix operand spans consecutive registers, so only the identity swizzle is accepted
        // on it.
        if ((opcode == kM33 || opcode == kM44 || opcode == kM43) && source2.swizzle != kIdentitySwizzle)
            fail(Kind::kOpcodeError, Id::SecondOperandSwizzled);
    }
    if (readsSecond && opcode != kTex && opcode != kTld && !isElseToTed(opcode) && source1.isIndirect() &&
        source2.isIndirect())
        fail(Kind::kOpcodeError, Id::BothSourcesIndirect);
    const bool compares =
        opensConditional(opcode) || opcode == kSge || opcode == kSlt || opcode == kSeq || opcode == kSne;
    // Comparing an operand with itself has a fixed outcome. The raw 64-bit words are compared, so
    // the same register with two different swizzles still passes.
    if (m_limitLevel >= 2 && compares && token.source1 == token.source2)
        fail(Kind::kNumberError, Id::ConstantCondition, m_tokenNumber);
}

void ProgramValidator::checkConditional(uint32_t opcode) {
    // True when the branch now open has no instruction yet; only the closing opcode tests it.
    const bool afterOpening = opensConditional(m_previousOpcode) || m_previousOpcode == kEls;
    if (opensConditional(opcode)) {
        // The limit row gives the rule for this version and profile; the second test keeps
        // `m_depth` inside `m_levels` whatever the row says.
        if (m_depth >= m_limits->nesting || m_depth >= kMaxNesting)
            fail(Kind::kNumberError, Id::NestingOverflow, m_tokenNumber);
        ConditionalLevel& level = m_levels[m_depth];
        // A copy, so the block may read what was written before it while its own writes stay out
        // of the enclosing state until it closes.
        level.thenState = *m_current;
        level.elseSeen = false;
        m_current = &level.thenState;
        ++m_depth;
    } else if (opcode == kEls) {
        // Refuses an else with no open block, and a second else in the same block.
        if (m_depth == 0 || m_levels[m_depth - 1].elseSeen)
            fail(Kind::kNumberError, Id::BrokenElseChain, m_tokenNumber);
        ConditionalLevel& level = m_levels[m_depth - 1];
        level.elseSeen = true;
        level.elseState = m_depth >= 2 ? m_levels[m_depth - 2].thenState : *m_current;
        m_current = &level.elseState;
    } else if (opcode == kEif) {
        if (m_depth == 0) fail(Kind::kNumberError, Id::NestingUnderflow, m_tokenNumber);
        if (afterOpening) fail(Kind::kNumberError, Id::EmptyBranch, m_tokenNumber);
        ConditionalLevel& closed = m_levels[m_depth - 1];
        WrittenState* parent = &m_base;
        if (m_depth >= 2) {
            ConditionalLevel& enclosing = m_levels[m_depth - 2];
            // The enclosing block's active branch receives the result: its else-state once its
            // `els` was seen, its then-state before that.
            parent = enclosing.elseSeen ? &enclosing.elseState : &enclosing.thenState;
        }
        if (closed.elseSeen) {
            // The AND keeps components written on both paths, the OR adds them to what the parent
            // already had. In a nested block, masks 7 and 3 for one register give 3, so only the
            // first two components become readable.
            for (int index = 0; index < kTemporaryCount; ++index)
                parent->temporaries[index] |=
                    closed.thenState.temporaries[index] & closed.elseState.temporaries[index];
        }
        m_current = parent;
        --m_depth;
    }
}

void ProgramValidator::checkTextureInstruction(const Token& token) {
    // Inside a conditional, a fragment program may sample only at coordinates taken straight from
    // a varying; a computed coordinate has to be sampled outside the block.
    if (isFragment() && insideConditional() && Source::decode(token.source1).type != kVarying)
        fail(Kind::kNumberError, Id::ComputedCoordinatesInConditional, m_tokenNumber);
    // The mask keeps the slot inside the 16-entry arrays.
    const int slot = Sampler::number(token.source2) & 15;
    if (!m_samplerDeclared[slot]) {
        m_samplerDeclared[slot] = true;
        m_samplers[slot] = token.source2;
        return;
    }
    // Later uses of a slot must repeat its dimension, filter, wrapping and other bits exactly.
    // Special flags are masked out on both sides, so they may differ between uses and are gathered
    // in the slot.
    if ((m_samplers[slot] & ~Sampler::kSpecialFlagBits) != (token.source2 & ~Sampler::kSpecialFlagBits))
        fail(Kind::kNumberError, Id::SamplerRedeclared, m_tokenNumber);
    m_samplers[slot] |= token.source2 & Sampler::kSpecialFlagBits;
}

void ProgramValidator::checkSource(uint64_t bits, SourceKind kind, bool noIndirect) {
    if (kind == SourceKind::None) {
        // An operand the opcode does not take must be all zero bits, so stray data there is an
        // error and not ignored.
        if (bits != 0) failOperand(Id::UnusedOperandNotZero);
        return;
    }
    const Source source = Source::decode(bits);
    // A sampler word has its own field layout, so it leaves before the tests below, which would
    // misread it as a register operand.
    if (source.type == kSampler) return checkSampler(bits, kind);
    if (kind == SourceKind::Sampler) failOperand(Id::SamplerOperandRequired);
    // The decoded fields are wider than their legal values: of the indirect byte only the top bit
    // may be set, and the index component must be 0 to 3.
    if ((source.indirectByte & 0x7F) != 0 || source.indexComponent > 3 || source.type >= typeLimit() ||
        source.indexType >= typeLimit())
        failOperand(Id::ReservedBitsSet);
    if (source.isIndirect())
        checkIndirectRead(source, noIndirect);
    else
        checkDirectRead(source, kind);
}

void ProgramValidator::checkSampler(uint64_t bits, SourceKind kind) {
    checkRegisterNumber(kSampler, Sampler::number(bits), isVertex());
    // Comes after the number check, which lets every number pass when the limit row has no vertex
    // samplers.
    if (!isFragment() && m_limits->vertexSamplers == 0) failOperand(Id::SamplerInVertexProgram);
    if (kind != SourceKind::Sampler) failOperand(Id::SamplerNotSecondOperand);
    const uint8_t dimension = Sampler::dimension(bits);
    if (dimension >= 2) failOperand(Id::UnknownSamplerDimension, dimension);
    // A cube sampler must have wrapping value 0; a flat one may use 0 to 3.
    if (dimension == Sampler::kDimensionCube && Sampler::wrapping(bits) != 0)
        failOperand(Id::CubeSamplerNotClamped);
    const uint8_t filter = Sampler::filter(bits);
    // Filters 2 to 5 are open to fragment programs only; 6 and above fail for both kinds in the
    // next test.
    if (isVertex() && filter >= 2 && filter <= 5) failOperand(Id::AnisotropicVertexSampler, filter);
    if (filter >= 6) failOperand(Id::UnknownFilterMode, filter);
    if (Sampler::mipmapping(bits) >= 3) failOperand(Id::UnknownMipmapMode, Sampler::mipmapping(bits));
    if (Sampler::wrapping(bits) >= 4) failOperand(Id::UnknownWrappingMode, Sampler::wrapping(bits));
    // Flag 4 is open to all programs, flag 8 to internal ones only. A public program with flags 12
    // fails, since 12 & ~4 leaves 8.
    const uint8_t allowedFlags = m_internal ? 4 | 8 : 4;
    if (Sampler::specialFlags(bits) & ~allowedFlags)
        failOperand(Id::UnknownSpecialFlag, Sampler::specialFlags(bits));
}

void ProgramValidator::checkDirectRead(const Source& source, SourceKind kind) {
    // The fields that only indirect reads use must be zero in a direct one.
    if (source.offset != 0 || source.indexType != 0 || source.indexComponent != 0)
        failOperand(Id::IndirectFieldsNotZero);
    // Block operands read consecutive registers, and each one must be within the limit: a four-row
    // block at register 5 checks 5, 6, 7 and 8.
    const uint32_t registers = kind == SourceKind::Block3 ? 3 : kind == SourceKind::Block4 ? 4 : 1;
    for (uint32_t row = 0; row < registers; ++row)
        checkRegisterNumber(source.type, source.number + row, isVertex());
    // A scalar operand must name one component in all four swizzle places, so there is no doubt
    // which value is read.
    if (kind == SourceKind::Scalar && !isBroadcastSwizzle(source.swizzle)) failOperand(Id::SwizzleNotScalar);
    switch (source.type) {
        case kAttribute:
            if (!isVertex()) failOperand(Id::AttributeReadInFragment);
            break;
        case kTemporary:
            // Internal fragment programs may read temporaries that this walk has not seen written.
            if (!(m_internal && isFragment()))
                checkTemporaryRead(source.number, componentsOf(source.swizzle));
            break;
        case kOutput:
            failOperand(Id::OutputRead);
        case kVarying:
            if (!isFragment()) failOperand(Id::VaryingReadInVertex);
            break;
        case kInstanceId:
            if (!isVertex()) fail(Kind::kOperandError, Id::InstanceIdInFragment);
            break;
        case kConstant:
            break;
        default:
            if (!isInternalType(source.type)) failOperand(Id::UnknownRegisterType);
    }
}

void ProgramValidator::checkIndirectRead(const Source& source, bool noIndirect) {
    if (!isVertex()) failOperand(Id::IndirectInFragmentProgram);
    if (source.type != kConstant) failOperand(Id::IndirectNotConstant);
    if (noIndirect) failOperand(Id::IndirectNotAllowed);
    // In an indirect read the number is that of the index register, so it is held to the limit of
    // `indexType` and not to the constant limit. Only vertex programs get this far, hence `true`.
    checkRegisterNumber(source.indexType, source.number, true);
    switch (source.indexType) {
        case kAttribute:
        case kConstant:
            break;
        case kTemporary:
            // Just the one component used as index must have been written: component 2 asks for
            // mask 4.
            checkTemporaryRead(source.number, uint8_t(1u << source.indexComponent));
            break;
        case kInstanceId:
            if (m_version < 3) failOperand(Id::InstanceIdNeedsVersion3);
            break;
        default:
            if (!isInternalType(source.indexType)) failOperand(Id::BadIndexType);
    }
}

void ProgramValidator::checkTemporaryRead(uint32_t number, uint8_t components) {
    // A number beyond the table counts as never written, which also keeps the lookup in bounds.
    const uint8_t written = number < kTemporaryCount ? m_current->temporaries[number] : 0;
    if (written == 0) failOperand(Id::TemporaryNotWritten);
    // Some components are there but not all that are read: reading mask 7 from a register with
    // mask 3 leaves 4 and fails.
    if ((components & ~written) != 0) failOperand(Id::TemporaryComponentNotWritten);
}

void ProgramValidator::checkRegisterNumber(uint8_t type, uint32_t number, bool vertexProgram) {
    const LimitRow& limits = *m_limits;
    switch (type) {
        case kAttribute:
            if (number >= limits.attributes) failOperand(Id::AttributeOutOfBounds);
            break;
        case kConstant:
            if (number >= (vertexProgram ? limits.vertexConstants : limits.fragmentConstants))
                failOperand(Id::ConstantOutOfBounds);
            break;
        case kTemporary:
            if (number >= limits.temporaries) failOperand(Id::TemporaryOutOfBounds);
            break;
        case kOutput:
            // A vertex program has one output, number 0; a fragment program has as many as the
            // limit row allows.
            if (vertexProgram ? number != 0 : number >= limits.colorOutputs)
                failOperand(Id::OutputOutOfBounds);
            break;
        case kVarying:
            if (number >= limits.varyings) failOperand(Id::VaryingOutOfBounds);
            break;
        case kSampler:
            // A vertex program's bound is computed in 16 bits: with no vertex samplers
            // any number passes, and the operand fails later as a vertex sampler.
            if (vertexProgram ? number > uint16_t(limits.vertexSamplers - 1)
                              : number >= limits.fragmentSamplers)
                failOperand(Id::SamplerOutOfBounds);
            break;
        case kDepthOutput:
            if (vertexProgram) fail(Kind::kOperandError, Id::DepthOutputInVertex);
            if (number >= limits.depthOutputs) failOperand(Id::DepthOutputOutOfBounds);
            break;
        case kInstanceId:
            break;
        default:
            if (!isInternalType(type)) failOperand(Id::UnknownRegisterType);
    }
}

void ProgramValidator::checkDestination(const Token& token) {
    const uint8_t type = token.destinationType;
    const uint8_t mask = token.destinationMask;
    const uint32_t number = token.destinationNumber;
    // Comes first because the later use of the number as an index depends on it.
    checkRegisterNumber(type, number, isVertex());
    if (mask > kFullMask || type >= typeLimit()) failOperand(Id::ReservedBitsSet);
    switch (type) {
        case kAttribute:
            failOperand(Id::AttributeWritten);
        case kConstant:
            failOperand(Id::ConstantWritten);
        case kOutput:
            // A vertex program may write its output in parts; a fragment colour must be written
            // whole.
            if (isFragment() && mask != kFullMask) fail(Kind::kOperandError, Id::ColorOutputMasked);
            break;
        case kVarying:
            if (!isVertex()) failOperand(Id::VaryingWrittenInFragment);
            break;
        case kSampler:
            failOperand(Id::SamplerWritten);
        case kDepthOutput:
            if (isFragment() && mask != 1) failOperand(Id::DepthOutputMasked);
            break;
        case kInstanceId:
            failOperand(Id::InstanceIdWritten);
        case kTemporary:
            break;
        default:
            // The literal constant type is an internal type, but it can only be read.
            if (!isInternalType(type) || type == kLiteralConstant) failOperand(Id::UnknownRegisterType);
    }
    if (mask == 0) failOperand(Id::ZeroWriteMask);
    const uint32_t opcode = token.opcode;
    // These opcodes yield three components, so the mask must be exactly 7; a partial mask such as
    // 3 is refused as well.
    if ((opcode == kNrm || opcode == kCrs || opcode == kM33 || opcode == kM43) && mask != 7)
        fail(Kind::kOpcodeError, Id::MaskMustExcludeW);
    if (type == kOutput || type == kDepthOutput) {
        if (insideConditional()) fail(Kind::kNumberError, Id::OutputInConditional, m_tokenNumber);
        if (type == kOutput && isFragment()) {
            // Overlapping masks mean a second write. As colour writes need the full mask, each
            // colour output can be written once per program.
            uint8_t& written = m_outputsWritten[number & 3];
            if (written & mask) fail(Kind::kNumberError, Id::ColorOutputRewritten, m_tokenNumber);
            written |= mask;
        }
    }
    // Recorded in the active branch state only. The index has no test of its own here: it relies
    // on the register limit, so no limit row may allow more than 26 temporaries.
    if (type == kTemporary) m_current->temporaries[number] |= mask;
}

}  // namespace

bool validateVessikProgram(const uint8_t* bytes, size_t length, bool internal, int profileLevel,
                           VessikErrorReport* report, Quenvar::AvmCore* core, Quenvar::String* programName) {
    // The operand name is preset to the first source whenever there is a report and a core, so it
    // is filled in even for a valid program.
    if (report) {
        report->programName = programName;
        if (core) {
            report->operandName = core->internConstantStringLatin1(kOperandNames[0]);
        }
    }
    ProgramValidator validator(bytes, length, internal, profileLevel);
    uint32_t tokenNumber = 0;
    Operand operand = Operand::Source1;
    const char* opcodeName = nullptr;
    const Failure failure = validator.run(tokenNumber, operand, opcodeName);
    if (failure.kind == Kind::kNoError) return true;
    // Without a core no name can be interned, so then the result is the bare `false` and the
    // report gets no error.
    if (report && core) {
        report->operandName = core->internConstantStringLatin1(kOperandNames[int(operand)]);
        report->record(failure.kind, failure.errorId, failure.number, opcodeName, tokenNumber);
    }
    return false;
}

}  // namespace stage3d
