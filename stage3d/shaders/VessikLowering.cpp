// One iteration of the lowering copies the header, zeroes the varyings that are written
// only under a condition, and rewrites each token by the first rule that takes it (the
// rules are tried in a fixed order, each under its option bit); a token no rule takes
// is copied. T is the iteration's internal temporary n, T2 the one after it.

#include "stage3d/shaders/VessikLowering.h"

#include <cstring>

#include "stage3d/shaders/VessikFormat.h"
#include "stage3d/shaders/VessikValidation.h"

namespace stage3d {

namespace {

using namespace vessik;

// The highest temporary an iteration may take as its T. As each iteration uses a new one, this
// also bounds the number of iterations.
constexpr int kMaxFirstTemporary = 25;
// Given to the validator for every rewritten program, whatever the version of the original.
constexpr int kLoweredProgramLevel = 5;
// In order: the four broadcasts xxxx, yyyy, zzzz and wwww, then xyzw, yzxw, zxyw and wzyx. A
// selector takes two bits, the one for x lowest. The order matters to the fitting in
// rewriteSwizzles, which returns the first match.
constexpr uint8_t kAllowedSwizzles[] = {0x00, 0x55, 0xAA, 0xFF, 0xE4, 0xC9, 0xD2, 0x1B};

bool isAllowedSwizzle(uint8_t swizzle) {
    for (uint8_t allowed : kAllowedSwizzles)
        if (allowed == swizzle) return true;
    return false;
}
// Multiplying by 0x55 repeats the two bits four times: selector 2 gives 0xAA, zzzz.
uint8_t broadcast(uint8_t selector) {
    return uint8_t((selector & 3) * 0x55);
}
// Only the swizzle is replaced; register, offset and index fields go through unchanged.
uint64_t withSwizzle(uint64_t bits, uint8_t swizzle) {
    Source source = Source::decode(bits);
    source.swizzle = swizzle;
    return source.encode();
}
uint8_t swizzleOf(uint64_t bits) {
    return Source::decode(bits).swizzle;
}
uint8_t typeOf(uint64_t bits) {
    return Source::decode(bits).type;
}
// The swizzle with its w selector replaced by its z selector.
uint8_t wFromZ(uint8_t swizzle) {
    // Turns xyzw (0xE4) into xyzz (0xA4). It is used where the instruction ignores w, so the
    // result stays the same.
    return uint8_t((swizzle & 0x3F) | selectorOf(swizzle, 2) << 6);
}
bool isTemporaryType(uint8_t type) {
    return type == kTemporary || type == kInternalTemporary;
}

// One pass over the program. T holds a value only while a single token is being rewritten, so all
// tokens of the pass can share it; the next pass gets the next number. Code emitted here is not
// looked at again in this pass, so chained rewrites need further passes, and a rule must not take
// its own output or the passes would never settle.
class LoweringIteration {
public:
    LoweringIteration(uint64_t options, int temporary) : m_options(options), m_t(uint16_t(temporary)) {}

    std::vector<uint8_t> run(const uint8_t* bytes, size_t length, VessikUsage& usage);

private:
    // Takes a bit position, not a mask.
    bool has(int bit) const { return (m_options >> bit) & 1; }
    // Appends one encoded token. Operands left out are encoded as 0.
    void emit(uint32_t opcode, Destination d, uint64_t source1 = 0, uint64_t source2 = 0) {
        const Token token{opcode, d.number, d.mask, d.type, source1, source2};
        const size_t at = m_out.size();
        // Growing may move the buffer, so the write address is taken from data() afterwards.
        m_out.resize(at + kTokenSize);
        token.write(m_out.data() + at);
    }
    void emit(const Token& token) {
        emit(token.opcode, {token.destinationType, token.destinationNumber, token.destinationMask},
             token.source1, token.source2);
    }
    Destination T(uint8_t mask = kFullMask) const { return {kInternalTemporary, m_t, mask}; }
    Destination T2(uint8_t mask = kFullMask) const { return {kInternalTemporary, uint16_t(m_t + 1), mask}; }
    uint64_t readT(uint8_t swizzle = kIdentitySwizzle) const {
        return Source{m_t, 0, swizzle, kInternalTemporary, 0, 0, 0}.encode();
    }
    uint64_t readT2() const {
        return Source{uint16_t(m_t + 1), 0, kIdentitySwizzle, kInternalTemporary, 0, 0, 0}.encode();
    }
    // Reads literal constant 0. The rules rely on its x being 0 and its y being 1.
    static uint64_t literal(uint8_t swizzle) {
        return Source{0, 0, swizzle, kLiteralConstant, 0, 0, 0}.encode();
    }
    static Destination destinationOf(const Token& token) {
        return {token.destinationType, token.destinationNumber, token.destinationMask};
    }
    // The token computed into T (with `mask`), then moved to its destination.
    void throughT(Token token, uint8_t mask) {
        // The destination is saved before the token is redirected. Token and move use the same
        // component positions, so T is read unswizzled; `mask` must cover at least what the
        // destination takes.
        const Destination d = destinationOf(token);
        token.destinationType = kInternalTemporary;
        token.destinationNumber = m_t;
        token.destinationMask = mask;
        emit(token);
        emit(kMov, d, readT());
    }
    // Source 1 (or 2) moved into T first, the token then reading T with `swizzle`.
    void sourceThroughT(Token token, bool second, uint8_t swizzle = kIdentitySwizzle) {
        // The move already applies the swizzle and any indirect access of the operand, so by
        // default T is read back in plain order.
        emit(kMov, T(), second ? token.source2 : token.source1);
        (second ? token.source2 : token.source1) = readT(swizzle);
        emit(token);
    }

    bool rewriteIndirect(const Token& token);
    bool rewriteSwizzles(const Token& token);
    bool rewriteComparisons(const Token& token);
    bool rewriteOperandPairs(const Token& token);
    bool rewriteOutputs(const Token& token);
    bool rewriteScalarOperations(const Token& token);
    bool rewriteArithmetic(const Token& token);
    bool rewriteNormalize(const Token& token);
    bool rewriteCross(const Token& token);
    bool rewriteMatrix(const Token& token);
    bool rewriteTexture(const Token& token);
    bool rewriteKill(const Token& token);
    void forgetIndexWrittenBy(const Token& token);

    uint64_t m_options;
    uint16_t m_t;
    std::vector<uint8_t> m_out;
    // The register component the index register holds, when known.
    bool m_indexKnown = false;
    uint8_t m_indexType = 0;
    uint16_t m_indexNumber = 0;
    uint8_t m_indexComponent = 0;
};

// Translates the input into m_out and returns it. It also changes the caller's `usage`, and since
// the buffer is moved out, an object can run only once.
std::vector<uint8_t> LoweringIteration::run(const uint8_t* bytes, size_t length, VessikUsage& usage) {
    m_out.assign(bytes, bytes + kHeaderSize);
    for (uint16_t varying = 0; varying < 10; ++varying) {
        if (!usage.varyingsInConditional[varying]) continue;
        emit(kMov, {kVarying, varying, kFullMask}, literal(kXXXX));
        // Cleared so that the next pass does not add the same move again; otherwise the program
        // would grow with each pass and never come to rest.
        usage.varyingsInConditional[varying] = 0;
    }
    const uint32_t tokens = tokenCountOf(length);
    for (uint32_t index = 0; index < tokens; ++index) {
        const Token token = Token::read(bytes + kHeaderSize + size_t(index) * kTokenSize);
        // The `||` stops at the first rule that returns true, so the order is a priority and a
        // token goes through one rule per pass. A rule that returns false must not have emitted
        // anything, or the token would be copied as well.
        const bool rewritten = rewriteIndirect(token) || rewriteSwizzles(token) ||
                               rewriteComparisons(token) || rewriteOperandPairs(token) ||
                               rewriteOutputs(token) || rewriteScalarOperations(token) ||
                               rewriteArithmetic(token) || rewriteNormalize(token) || rewriteCross(token) ||
                               rewriteMatrix(token) || rewriteTexture(token) || rewriteKill(token);
        if (!rewritten) emit(token);
        // Done after the token is emitted, because an instruction reads its index before it writes
        // its destination.
        forgetIndexWrittenBy(token);
    }
    return std::move(m_out);
}

void LoweringIteration::forgetIndexWrittenBy(const Token& token) {
    if (m_indexKnown && !hasNoDestination(token.opcode) && token.destinationType == m_indexType &&
        token.destinationNumber == m_indexNumber && (token.destinationMask >> m_indexComponent & 1))
        m_indexKnown = false;
}

// Bit 8: indirect reads go through index register 0, loaded when it holds another value.
bool LoweringIteration::rewriteIndirect(const Token& token) {
    if (!has(8) || token.opcode >= kOpcodeCount) return false;
    // The second operand of `tex` and `tld` is a sampler field and must not be decoded as a
    // register.
    const bool secondCounts = token.opcode != kTex && token.opcode != kTld && readsSource2(token.opcode);
    Token rewritten = token;
    bool changed = false;
    for (uint64_t* bits : {&rewritten.source1, secondCounts ? &rewritten.source2 : nullptr}) {
        if (!bits) continue;
        Source source = Source::decode(*bits);
        // Reads that already go through the index register are left alone, which lets the next
        // pass find nothing to do.
        if (!source.isIndirect() || source.indexType == kIndexRegister) continue;
        if (!m_indexKnown || m_indexType != source.indexType || m_indexNumber != source.number ||
            m_indexComponent != source.indexComponent) {
            // Example: a read indexed by t2.y first gets a move of t2.yyyy into the x component of
            // index register 0. A later read indexed by t2.y needs no second move while the cache
            // holds.
            emit(kMov, {kIndexRegister, 0, 1},
                 Source{source.number, 0, broadcast(source.indexComponent), source.indexType, 0, 0, 0}
                     .encode());
            m_indexKnown = true;
            m_indexType = source.indexType;
            m_indexNumber = source.number;
            m_indexComponent = source.indexComponent;
        }
        // Only the index part is redirected; the constant offset stays in the operand.
        source.indexType = kIndexRegister;
        source.number = 0;
        source.indexComponent = 0;
        *bits = source.encode();
        changed = true;
    }
    if (changed) emit(rewritten);
    return changed;
}

// Bit 27: only the allowed swizzles, fitted to the components that matter.
bool LoweringIteration::rewriteSwizzles(const Token& token) {
    if (!has(27) || token.opcode >= kOpcodeCount) return false;
    const uint32_t opcode = token.opcode;
    const OpcodeInfo& info = opcodeInfo(opcode);
    const bool reads1 = info.source1 != SourceKind::None;
    // A sampler operand has no swizzle, so it is neither tested nor fitted.
    const bool reads2 = info.source2 != SourceKind::None && info.source2 != SourceKind::Sampler;
    const bool bad1 = reads1 && !isAllowedSwizzle(swizzleOf(token.source1));
    const bool bad2 = reads2 && !isAllowedSwizzle(swizzleOf(token.source2));
    if (!bad1 && !bad2) return false;

    // The components the instruction really reads. Component-wise instructions read those of their
    // destination mask, three-component products read xyz and a 2D `tex` reads xy; without a
    // closer rule all four count.
    uint8_t mask = kFullMask;
    if (opcode <= kExp || opcode == kSin || opcode == kCos || opcode == kAbs || opcode == kNeg ||
        opcode == kSat || (opcode >= kDdx && opcode <= kEif) || opcode == kKil || opcode == kSge ||
        opcode == kSlt || opcode == kSeq || opcode == kSne)
        mask = token.destinationMask & kFullMask;
    else if (opcode == kCrs || opcode == kDp3 || opcode == kM33)
        mask = 7;
    else if (opcode == kTex)
        mask = Sampler::dimension(token.source2) == Sampler::kDimensionCube ? 15 : 3;

    // Selectors outside the mask are free, so they are borrowed from each allowed pattern in turn.
    // Example: yzxx under mask xyz fails with the first three patterns, but w taken from wwww
    // forms yzxw, which is allowed. If nothing fits, the swizzle comes back unchanged and still
    // not allowed.
    auto fit = [mask](uint8_t swizzle) {
        for (uint8_t pattern : kAllowedSwizzles) {
            uint8_t formed = 0;
            for (int c = 0; c < 4; ++c)
                formed |= uint8_t(selectorOf((mask >> c & 1) ? swizzle : pattern, c) << (2 * c));
            if (isAllowedSwizzle(formed)) return formed;
        }
        return swizzle;
    };
    const uint8_t fitted1 = reads1 ? fit(swizzleOf(token.source1)) : swizzleOf(token.source1);
    const uint8_t fitted2 = reads2 ? fit(swizzleOf(token.source2)) : swizzleOf(token.source2);
    const bool fits1 = !reads1 || isAllowedSwizzle(fitted1);
    const bool fits2 = !reads2 || isAllowedSwizzle(fitted2);
    Token rewritten = token;
    if (reads1) rewritten.source1 = withSwizzle(token.source1, fitted1);
    if (reads2) rewritten.source2 = withSwizzle(token.source2, fitted2);
    // Changing the free selectors was enough, so no temporary is needed.
    if (fits1 && fits2) {
        emit(rewritten);
        return true;
    }
    // Only one operand can go through T in a pass. If both are unfit, source 1 goes first and
    // source 2 waits for the next pass and its new temporary.
    const bool second = fits1;
    const uint64_t source = second ? token.source2 : token.source1;
    const uint8_t fitted = second ? fitted2 : fitted1;
    // Each move reads a broadcast, which is allowed. For xzyw under mask xyz these are T.x from
    // xxxx, T.y from zzzz and T.z from yyyy; the instruction then reads T in plain order.
    for (int c = 0; c < 4; ++c)
        if (mask >> c & 1)
            emit(kMov, T(uint8_t(1u << c)), withSwizzle(source, broadcast(selectorOf(fitted, c))));
    (second ? rewritten.source2 : rewritten.source1) = readT();
    emit(rewritten);
    return true;
}

// Bits 21, 14 (source 1 moved first) and 31 (equality from two orderings).
bool LoweringIteration::rewriteComparisons(const Token& token) {
    const uint32_t opcode = token.opcode;
    if (opcode >= kOpcodeCount) return false;
    // Limits both rules below to instructions that read a second source, leaving out the range
    // that isElseToTed covers.
    const bool pair = readsSource2(opcode) && !isElseToTed(opcode);
    // Afterwards source 1 is T, which is not indirect, so the rule does not take the token again.
    if (has(21) && pair && Source::decode(token.source1).isIndirect()) {
        sourceThroughT(token, false);
        return true;
    }
    // Moving one of the two attributes is enough, since the rule asks for both.
    if (has(14) && pair && typeOf(token.source1) == kAttribute && typeOf(token.source2) == kAttribute) {
        sourceThroughT(token, false);
        return true;
    }
    if (has(31) && (opcode == kSne || opcode == kSeq)) {
        // Unequal means that one value is less than the other, and equal that each is at least the
        // other. For 2 and 3, the two `slt` give 1 and 0, whose maximum is 1 (unequal); the two
        // `sge` give 0 and 1, whose minimum is 0 (not equal).
        const uint32_t compare = opcode == kSne ? kSlt : kSge;
        emit(compare, T(), token.source1, token.source2);
        emit(compare, T2(), token.source2, token.source1);
        emit(opcode == kSne ? kMax : kMin, destinationOf(token), readT(), readT2());
        return true;
    }
    return false;
}

// Bits 18 (two varyings) and 36 (two constants): source 1 moved into T first.
bool LoweringIteration::rewriteOperandPairs(const Token& token) {
    const uint32_t opcode = token.opcode;
    if (opcode >= kOpcodeCount || !readsSource2(opcode)) return false;
    if (has(18) && typeOf(token.source1) == kVarying && typeOf(token.source2) == kVarying) {
        sourceThroughT(token, false);
        return true;
    }
    if (has(36) && typeOf(token.source1) == kConstant && typeOf(token.source2) == kConstant) {
        // Conditions look at the first component only. The move puts the selected component into
        // T.x, so xxxx reads the right value and is a broadcast as well.
        sourceThroughT(token, false, opensConditional(opcode) || opcode == kKil ? kXXXX : kIdentitySwizzle);
        return true;
    }
    return false;
}

// Bits 22 (color outputs) and 35 (depth output) are written only by moves.
bool LoweringIteration::rewriteOutputs(const Token& token) {
    if (token.opcode >= kOpcodeCount || hasNoDestination(token.opcode)) return false;
    if (has(22) && token.destinationType == kOutput &&
        !(token.opcode == kMov && swizzleOf(token.source1) == kIdentitySwizzle)) {
        // Computes all four components into T; the move that follows keeps the original mask, so
        // the output gets just the components it asked for. That move is unswizzled and therefore
        // passes the test above in the next pass.
        throughT(token, kFullMask);
        return true;
    }
    if (has(35) && token.destinationType == kDepthOutput) {
        // Depth takes one value. When every source is a broadcast, each component of the result is
        // the same and the token can stay as it is.
        const bool broadcast1 = isBroadcastSwizzle(swizzleOf(token.source1));
        const bool broadcast2 = !readsSource2(token.opcode) || isBroadcastSwizzle(swizzleOf(token.source2));
        if (broadcast1 && broadcast2) return false;
        Token intoT = token;
        intoT.destinationType = kInternalTemporary;
        intoT.destinationNumber = m_t;
        // Only x is computed, and xxxx passes it on. This read is a broadcast, so the new move is
        // not rewritten again.
        intoT.destinationMask = 1;
        emit(intoT);
        emit(kMov, destinationOf(token), readT(kXXXX));
        return true;
    }
    return false;
}

// Bit 16: the scalar operations run one component at a time.
bool LoweringIteration::rewriteScalarOperations(const Token& token) {
    const uint32_t opcode = token.opcode;
    if (!has(16) || !(opcode == kRcp || opcode == kSqt || opcode == kRsq || opcode == kPow ||
                      opcode == kLog || opcode == kExp))
        return false;
    const bool two = opcode == kPow;
    // With broadcast sources one scalar result serves all components. This also ends the
    // rewriting, because the tokens emitted below have broadcast sources.
    if (isBroadcastSwizzle(swizzleOf(token.source1)) &&
        (!two || isBroadcastSwizzle(swizzleOf(token.source2))))
        return false;
    for (int c = 0; c < 4; ++c) {
        if (!(token.destinationMask >> c & 1)) continue;
        // Example: `rcp` of t1.zwzz into t0.xy becomes t0.x from t1.zzzz and t0.y from t1.wwww.
        Token single = token;
        single.destinationMask = uint8_t(1u << c);
        single.source1 = withSwizzle(token.source1, broadcast(selectorOf(swizzleOf(token.source1), c)));
        if (two)
            single.source2 = withSwizzle(token.source2, broadcast(selectorOf(swizzleOf(token.source2), c)));
        emit(single);
    }
    return true;
}

// Bits 4 and 9 (division and square root from reciprocals), 15 and 23 (`pow` and `crs`
// into a temporary, and away from their own source), 10 (negation as a subtraction) and
// 5 (saturation as a minimum and a maximum).
bool LoweringIteration::rewriteArithmetic(const Token& token) {
    const Destination d = destinationOf(token);
    switch (token.opcode) {
        case kDiv:
            // a / b as a * (1 / b). The reciprocal is taken in all components with source 2's own
            // swizzle, so T lines up with source 1.
            if (!has(4)) return false;
            emit(kRcp, T(), token.source2);
            emit(kMul, d, token.source1, readT());
            return true;
        case kSqt:
            // The reciprocal square root of 1/x is the square root of x: 4 gives 0.25 and then 2.
            if (!has(9)) return false;
            emit(kRcp, T(d.mask), token.source1);
            emit(kRsq, d, readT());
            return true;
        case kPow: {
            const Source exponent = Source::decode(token.source2);
            const bool notTemporary = has(15) && !isTemporaryType(d.type);
            // Compares whole registers, regardless of masks, and only with the exponent, not with
            // the base.
            const bool ownSource = has(23) && d.type == exponent.type && d.number == exponent.number;
            if (!notTemporary && !ownSource) return false;
            // T is an internal temporary and new in this pass, so neither condition holds for the
            // rewritten `pow`.
            throughT(token, d.mask);
            return true;
        }
        case kCrs:
            if (!(has(15) && !isTemporaryType(d.type))) return false;
            throughT(token, d.mask);
            return true;
        case kNeg:
            if (!has(10)) return false;
            // Zero minus the source; the source keeps its swizzle.
            emit(kSub, d, literal(kXXXX), token.source1);
            return true;
        case kSat:
            if (!has(5)) return false;
            // T is loaded with 1, then takes the minimum with the source, and the destination gets
            // the maximum with 0. So 1.7 becomes 1, and -0.3 stays through the minimum and ends as
            // 0.
            emit(kMov, T(), literal(kYYYY));
            emit(kMin, T(), token.source1, readT());
            emit(kMax, d, readT(), literal(kXXXX));
            return true;
        default:
            return false;
    }
}

// Bits 1 (normalize from dot product and reciprocal square root), 6 and 17.
bool LoweringIteration::rewriteNormalize(const Token& token) {
    if (token.opcode != kNrm) return false;
    const Destination d = destinationOf(token);
    const Source source = Source::decode(token.source1);
    if (has(1)) {
        // `dp3` does not use w, so pointing it at z changes nothing in the result.
        const uint64_t a = withSwizzle(token.source1, wFromZ(source.swizzle));
        // Example: (3, 0, 4) gives 25, then 0.2, then (0.6, 0, 0.8). The destination is written
        // last, so it may be the source register itself.
        emit(kDp3, T(1), a, a);
        emit(kRsq, T(1), readT(kXXXX));
        emit(kMul, d, readT(kXXXX), token.source1);
        return true;
    }
    // An internal temporary counts as a temporary here: the rewrite writes one, and
    // would otherwise rewrite its own output until the temporaries run out.
    if (has(6) && ((d.type == source.type && d.number == source.number) || !isTemporaryType(d.type))) {
        emit(kNrm, T(7), token.source1);
        // Swizzle xyzz: only xyz of T were written, so w must not be read from it.
        emit(kMov, d, readT(0xA4));
        return true;
    }
    // Masks up to 6 have no w and lack at least one of x, y and z. The new `nrm` writes mask 7, so
    // this rule does not take it again.
    if (has(17) && d.mask <= 6) {
        emit(kNrm, T(7), withSwizzle(token.source1, 0xA4));
        emit(kMov, d, readT(source.swizzle));
        return true;
    }
    return false;
}

// Bits 20 (unswizzled sources) and 24 (a destination apart from the sources).
bool LoweringIteration::rewriteCross(const Token& token) {
    if (token.opcode != kCrs) return false;
    if (has(20)) {
        // One source per pass: source 2 gets its turn in the next pass, when source 1 is already a
        // plain read of T.
        if (swizzleOf(token.source1) != kIdentitySwizzle) {
            sourceThroughT(token, false);
            return true;
        }
        if (swizzleOf(token.source2) != kIdentitySwizzle) {
            sourceThroughT(token, true);
            return true;
        }
    }
    if (has(24)) {
        const Source a = Source::decode(token.source1), b = Source::decode(token.source2);
        // Compares registers only, so an overlap counts even if the masks share no component.
        const bool overlaps = (token.destinationType == a.type && token.destinationNumber == a.number) ||
                              (token.destinationType == b.type && token.destinationNumber == b.number);
        if (overlaps) {
            throughT(token, token.destinationMask);
            return true;
        }
    }
    return false;
}

// Bits 0 and 26 (matrix instructions as one dot product per row) and 25 (a destination
// apart from the matrix and the vector).
bool LoweringIteration::rewriteMatrix(const Token& token) {
    const uint32_t opcode = token.opcode;
    if (opcode != kM33 && opcode != kM44 && opcode != kM43) return false;
    // A product with `m33` or `m43` yields three components, one per matrix row, and one with
    // `m44` yields four.
    const int rows = opcode == kM44 ? 4 : 3;
    const uint8_t fullMask = opcode == kM44 ? 15 : 7;
    // Bit 0 expands every matrix instruction, bit 26 only those that write some of their
    // components.
    const bool expand = has(0) || (has(26) && token.destinationMask != fullMask);
    const Source vector = Source::decode(token.source1);
    const Source matrix = Source::decode(token.source2);
    if (expand) {
        const uint32_t dot = opcode == kM33 ? kDp3 : kDp4;
        uint64_t source1 = token.source1;
        if (opcode == kM33) source1 = withSwizzle(source1, wFromZ(vector.swizzle));
        for (int k = 0; k < rows; ++k) {
            // Rows lie in consecutive registers. A direct operand advances its register number; in
            // an indirect one `number` names the index register, so the offset has to move
            // instead.
            Source row = matrix;
            if (row.isIndirect())
                row.offset = int8_t(row.offset + k);
            else
                row.number = uint16_t(row.number + k);
            if (opcode == kM33) row.swizzle = wFromZ(row.swizzle);
            // Row k goes to component k of T. All rows are computed before the destination is
            // written, so it may overlap the vector or the matrix.
            emit(dot, T(uint8_t(1u << k)), source1, row.encode());
        }
        // With three rows T.w is never written, hence the swizzle xyzz.
        emit(kMov, destinationOf(token), readT(opcode == kM44 ? kIdentitySwizzle : 0xA4));
        return true;
    }
    if (has(25)) {
        const bool intoVector =
            token.destinationType == vector.type && token.destinationNumber == vector.number;
        // The matrix takes up `rows` registers: an `m44` starting at t2 covers t2 to t5, and a
        // write to any of them counts as overlap.
        const bool intoMatrix = token.destinationType == matrix.type &&
                                token.destinationNumber >= matrix.number &&
                                token.destinationNumber < matrix.number + rows;
        if (intoVector || intoMatrix) {
            throughT(token, token.destinationMask);
            return true;
        }
    }
    return false;
}

// Bit 32 (formats without some channels), 30 (a separate alpha texture), 28, 12, 19
// and 29.
bool LoweringIteration::rewriteTexture(const Token& token) {
    if (!isTextureInstruction(token.opcode)) return false;
    const uint8_t readMode = Sampler::readMode(token.source2);
    const bool lowered = token.source2 & Sampler::kLoweredFlag;
    const Destination d = destinationOf(token);
    bool emitted = false;
    if (has(32) && (readMode == 4 || readMode == 5) && !lowered) {
        Token flagged = token;
        // The flag marks the lookup as handled, so the next pass does not take it again. It stays
        // in the sampler bits for later stages.
        flagged.source2 |= Sampler::kLoweredFlag;
        emit(flagged);
        // Mask bits of the channels to be zeroed: z for mode 5, y and z for mode 4. Only those
        // that the token writes get the move.
        const uint8_t missing = readMode == 5 ? 4 : 6;
        if (d.mask & missing) emit(kMov, {d.type, d.number, uint8_t(d.mask & missing)}, literal(kXXXX));
        emitted = true;
    }
    // Makes two lookups of one. The GLSL translation tells them apart by mask: the one with the
    // full mask reads the alpha texture, the one with mask xyz the color texture.
    if (has(30) && readMode == 2 && !lowered) {
        Token alpha = token;
        alpha.source2 |= Sampler::kLoweredFlag;
        alpha.destinationType = kInternalTemporary;
        alpha.destinationNumber = m_t;
        alpha.destinationMask = kFullMask;
        emit(alpha);
        // The alpha value arrives in the y channel of its texture and is put into T.w. The color
        // lookup must come after this, since it overwrites T.xyz and leaves w alone.
        emit(kMov, T(8), readT(kYYYY));
        // Copied from the alpha token, so it keeps T as its destination and carries the lowered
        // flag too.
        Token color = alpha;
        color.destinationMask = 7;
        emit(color);
        emit(kMov, {d.type, d.number, kFullMask}, readT());
        return true;
    }
    if (has(28) && readMode == 1 && !lowered) {
        Token flagged = token;
        flagged.source2 |= Sampler::kLoweredFlag;
        emit(flagged);
        emit(kMov, T(8), literal(kYYYY));
        return true;
    }
    // The lookup then writes all four components and the move applies the mask; the new lookup has
    // a full mask and is not taken again.
    if (has(12) && d.mask != kFullMask) {
        throughT(token, kFullMask);
        return true;
    }
    // Coordinates that are swizzled or come from a constant are copied first. T is read unswizzled
    // and is no constant, so neither test holds afterwards.
    if ((has(19) && swizzleOf(token.source1) != kIdentitySwizzle) ||
        (has(29) && typeOf(token.source1) == kConstant)) {
        sourceThroughT(token, false);
        return true;
    }
    return emitted;
}

// Bit 13: `kil` reads an internal temporary.
bool LoweringIteration::rewriteKill(const Token& token) {
    // The type test also ends the rewriting: the new `kil` reads an internal temporary.
    if (!has(13) || token.opcode != kKil || typeOf(token.source1) == kInternalTemporary) return false;
    emit(kMov, T(), token.source1);
    // The move has put the tested component into T.x, whatever the source's swizzle was.
    emit(kKil, kNoDestination, readT(kXXXX));
    return true;
}

}  // namespace

// Runs passes until one changes nothing. On success an empty `output` means the program needed no
// lowering, so callers must go on with their own bytes. It also stays empty on failure, so the
// return value must be checked. `usage` loses its marks for conditional varyings either way once a
// pass has handled them.
bool lowerVessikProgram(const uint8_t* bytes, size_t length, uint64_t options, std::vector<uint8_t>& output,
                        VessikUsage& usage, int firstTemporary) {
    output.clear();
    std::vector<uint8_t> current;
    const uint8_t* input = bytes;
    size_t inputLength = length;
    for (int temporary = firstTemporary;; ++temporary) {
        // Starting from 0 there are at most 26 passes, the one that only confirms the end
        // included. A program that is still changing after that fails.
        if (temporary < 0 || temporary > kMaxFirstTemporary) return false;
        std::vector<uint8_t> next = LoweringIteration(options, temporary).run(input, inputLength, usage);
        // Counts whole tokens only, so stray bytes after the last one do not make an unchanged
        // program look different.
        const size_t wholeLength = kHeaderSize + size_t(tokenCountOf(inputLength)) * kTokenSize;
        if (next.size() == wholeLength && std::memcmp(next.data(), input, wholeLength) == 0) break;
        // Each rewritten program is validated before the next pass reads it. The null arguments
        // mean that the caller learns of a failure only through the return value.
        if (!validateVessikProgram(next.data(), next.size(), true, kLoweredProgramLevel, nullptr, nullptr,
                                   nullptr))
            return false;
        // `input` may point into the old `current`, which this assignment releases; the pass and
        // the comparison are finished with it by now, and both input variables are set anew.
        current = std::move(next);
        input = current.data();
        inputLength = current.size();
    }
    output = std::move(current);
    return true;
}

}  // namespace stage3d
