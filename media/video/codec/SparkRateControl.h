#pragma once
// The quantiser choice of a Sorenson Spark encoder. In quality mode (a budget of 0 bits)
// a quality of 0..100 maps to one fixed quantiser: 100 gives 1, 0 gives 31, capped by the
// maximum. With a budget of bits per picture the bits written follow it: a balance of
// budget minus bits spent carries from picture to picture, a P picture's target shrinks
// to half a budget while the balance is more than half a budget behind, and within a P
// picture the quantiser is steered row by row toward a target, moving by at most 2 per
// macroblock (the largest change DQUANT carries). Key pictures keep one quantiser; the
// next key picture starts from half the last P picture's average, or is corrected by the
// relative bit error of a key picture just before it.
//
// The encoder calls it at fixed points: `setBudget` and `startPicture` before a picture,
// `startMacroblock` and `endMacroblock` around each macroblock (`cancelQuantChange` for
// one that ends up skipped), `endRow` after each row and `endPicture` after the picture.

#include <cstdint>

namespace coreplayer {

class CodecBitstream;

class SparkRateControl {
public:
    static constexpr int32_t kLargestQuant = 31;
    static constexpr int32_t kLargestQuantChange = 2;
    static constexpr int32_t kFirstKeyQuant = 5;

    void setBudget(uint32_t budgetBits, int32_t macroblockCount, int32_t quality, int32_t keyQuantSource);
    // Sets the picture's quantiser, which the encoder writes in the picture header.
    void startPicture(const CodecBitstream& writer, bool isP);
    // Mode 0 becomes 1 and mode 3 becomes 4 when a quantiser change is applied; mode 2
    // carries none.
    void startMacroblock(int32_t& mode);
    void cancelQuantChange();
    void endMacroblock();
    void endRow();
    void endPicture();
    // Whether to drop the next picture; asked only under the encoder's quantiser limit.
    bool shouldSkip();
    void setMaxQuant(int32_t value);

    int32_t quant() const { return m_quant; }
    int32_t quantChange() const { return m_quantChange; }
    int32_t rowTarget() const { return m_rowTarget; }
    int32_t keyQuant() const { return m_keyQuant; }
    int32_t pQuant() const { return m_pQuant; }
    int32_t balance() const { return m_balance; }
    uint32_t target() const { return m_target; }
    void setBalance(int32_t balance) { m_balance = balance; }

private:
    bool budgetMode() const { return m_budget != 0; }
    uint32_t bitsWritten() const;

    int32_t m_balance = 0;
    const CodecBitstream* m_writer = nullptr;
    uint32_t m_startPosition = 0;
    bool m_isP = false;
    bool m_firstPicture = true;
    int32_t m_quant = 0;
    int32_t m_quantChange = 0;
    bool m_uninitialised = true;
    uint32_t m_budget = 0;
    uint32_t m_target = 0;
    int32_t m_keyQuant = 0;
    int32_t m_pQuant = 0;
    int32_t m_rowTarget = 0;
    int32_t m_macroblocksCoded = 0;
    int32_t m_macroblockCount = 0;
    int32_t m_quantSum = 0;
    int32_t m_quality = 0;
    int32_t m_maxQuant = kLargestQuant;
    int32_t m_keyQuantSource = 0;
};

}  // namespace coreplayer
