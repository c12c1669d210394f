/*
 * Picks the quantiser of pictures and macroblocks from the bit count a bitstream writer reports.
 * startPicture notes the writer's position, the macroblock calls sum up quantisers, endRow
 * compares progress with the target, and endPicture settles the balance that the next startPicture
 * and shouldSkip read. A budget of zero turns the macroblock and row calls into no-ops.
 */
#include "media/video/codec/SparkRateControl.h"

#include <algorithm>
#include <cmath>

#include "media/video/codec/CodecBitstream.h"

namespace coreplayer {

namespace {

int32_t roundedQuant(float value) {
    return int32_t(std::trunc(value + 0.5f));
}

}  // namespace

void SparkRateControl::setBudget(uint32_t budgetBits, int32_t macroblockCount, int32_t quality,
                                 int32_t keyQuantSource) {
    m_budget = budgetBits;
    m_macroblockCount = macroblockCount;
    m_quality = std::clamp(quality, 0, 100);
    m_keyQuantSource = keyQuantSource;
}

uint32_t SparkRateControl::bitsWritten() const {
    return m_writer ? m_writer->totalBits() - m_startPosition : 0;
}

void SparkRateControl::startPicture(const CodecBitstream& writer, bool isP) {
    // The pointer is kept for bitsWritten, so the writer must outlive the picture.
    m_writer = &writer;
    m_startPosition = writer.totalBits();
    m_isP = isP;
    if (!budgetMode()) {
        // Quality 50 gives 1550 / 100 + 1 = 16.
        const int32_t scaled = (100 - m_quality) * 30 + 50;
        m_quant = scaled < -99 ? 1 : std::min(scaled / 100 + 1, m_maxQuant);
        return;
    }
    const int64_t budget = m_budget;
    if (isP) {
        // With a budget of 10000, a balance of -4000 gives 6000, while -6000 is past half a budget
        // and gives 5000.
        m_target = int64_t(m_balance) < -(budget / 2) ? uint32_t(budget / 2) : uint32_t(m_balance + budget);
        m_quant = m_pQuant;
    } else {
        if (m_uninitialised) {
            m_keyQuant = m_pQuant = kFirstKeyQuant;
            m_uninitialised = false;
        }
        m_quant = m_keyQuantSource != 0 ? m_keyQuant : m_pQuant;
        m_target = m_budget;
    }
    m_quant = std::clamp(m_quant, 1, m_maxQuant);
    m_rowTarget = m_quant;
    m_macroblocksCoded = 0;
    m_quantSum = 0;
}

void SparkRateControl::startMacroblock(int32_t& mode) {
    if (!budgetMode()) return;
    m_quantChange = 0;
    if (mode == 2) return;
    const int32_t difference = m_rowTarget - m_quant;
    if (difference == 0) return;
    // Going from 5 to a row target of 10 takes three macroblocks: 7, 9, 10.
    m_quantChange = std::clamp(difference, -kLargestQuantChange, kLargestQuantChange);
    m_quant += m_quantChange;
    if (mode == 0 || mode == 3) ++mode;
}

void SparkRateControl::cancelQuantChange() {
    if (!budgetMode() || m_quantChange == 0) return;
    // Must run before endMacroblock, which would otherwise add the withdrawn quantiser to the sum.
    m_quant -= m_quantChange;
    m_quantChange = 0;
}

void SparkRateControl::endMacroblock() {
    if (!budgetMode()) return;
    ++m_macroblocksCoded;
    m_quantSum += m_quant;
}

// The row target follows the relative error of the bits spent so far against the share
// of the target the coded macroblocks stand for. Key pictures keep their quantiser.
void SparkRateControl::endRow() {
    if (!budgetMode()) return;
    if (!m_isP) {
        m_rowTarget = m_quant;
        return;
    }
    if (m_macroblocksCoded == 0 || m_macroblockCount == 0 || m_target == 0) return;
    const float expected = float(m_target) * float(m_macroblocksCoded) / float(m_macroblockCount);
    const float average = float(m_quantSum) / float(m_macroblocksCoded);
    // With a target of 10000, 1000 bits over the expected share give an error of 0.1, so an
    // average of 10 becomes 11.2 and rounds to 11.
    const float error = (float(bitsWritten()) - expected) / float(m_target);
    const int32_t target = roundedQuant(average * (1.0f + 1.2f * error));
    m_rowTarget = std::clamp(std::clamp(target, 1, kLargestQuant), 1, m_maxQuant);
}

void SparkRateControl::endPicture() {
    if (!budgetMode()) {
        m_keyQuant = m_quant;
        m_firstPicture = m_isP;
        return;
    }
    const uint32_t bits = bitsWritten();
    m_balance += int32_t(int64_t(m_budget) - int64_t(bits));
    const float average =
        m_macroblockCount > 0 ? float(m_quantSum) / float(m_macroblockCount) : float(m_quant);
    m_keyQuant = m_pQuant = roundedQuant(average);
    if (m_isP) {
        // A P average of 9 makes the next key quantiser 5, since 4.5 rounds up.
        m_keyQuant = std::max(roundedQuant(float(m_pQuant) * 0.5f), 1);
        m_firstPicture = true;
    } else if (m_firstPicture) {
        // A key picture after a P picture keeps its plain average; a further key picture directly
        // after it is corrected by the bit error.
        m_firstPicture = false;
    } else if (m_target != 0) {
        const float error = float(int64_t(bits) - int64_t(m_target)) / float(m_target);
        m_keyQuant = std::clamp(roundedQuant(average * (1.0f + 1.2f * error)), 1, kLargestQuant);
    }
}

bool SparkRateControl::shouldSkip() {
    if (!budgetMode()) return false;
    if (int64_t(m_balance) >= -(int64_t(m_budget) / 2)) return false;
    // A dropped picture earns its budget back: with 10000, a balance of -12000 becomes -2000 and
    // the next call returns false.
    m_balance += int32_t(m_budget);
    return true;
}

void SparkRateControl::setMaxQuant(int32_t value) {
    m_maxQuant = value;
    if (m_quant > value) m_quant = value;
}

}  // namespace coreplayer
