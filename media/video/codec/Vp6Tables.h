#pragma once
// The fixed tables of the VP6 bitstream (On2 VP6 bitstream guide, the default, update and
// predefined model tables of its frame header and coefficient sections, its dequantisation,
// loop-filter and interpolation tables), held as data.

#include <cstdint>

namespace coreplayer::Vp6Tables {

// Default macroblock-type statistics (3 contexts x 10 types x 2 counts), the key-frame reset of the type
// models.
extern const uint8_t kDefaultMacroblockTypeStats[3][10][2];
// The 16 predefined macroblock-type statistics sets selectable by an inter frame.
extern const uint8_t kPredefinedMacroblockTypeStats[16][3][10][2];
// Default short-form motion vector tree probabilities, x then y.
extern const uint8_t kDefaultShortVectorProbabilities[2][7];
// Default long-form motion vector bit probabilities, x then y.
extern const uint8_t kDefaultLongVectorProbabilities[2][8];
// Update probabilities of the vector selector and sign probabilities, x then y.
extern const uint8_t kVectorSelectorSignUpdate[2][2];
// Update probabilities of the short-form vector probabilities.
extern const uint8_t kShortVectorUpdate[2][7];
// Update probabilities of the long-form vector probabilities.
extern const uint8_t kLongVectorUpdate[2][8];
// Default coefficient reorder: the band of each coefficient position.
extern const uint8_t kDefaultReorder[64];
// Update probabilities of the coefficient reorder bands.
extern const uint8_t kReorderUpdate[64];
// Default zero-run probabilities (runs starting below position 6, then from 6).
extern const uint8_t kDefaultRunProbabilities[2][14];
// Update probabilities of the zero-run probabilities.
extern const uint8_t kRunUpdate[2][14];
// Update probabilities of the DC token probabilities (luma, chroma).
extern const uint8_t kDcUpdate[2][11];
// Update probabilities of the AC token probabilities (code type x plane x group x node).
extern const uint8_t kAcUpdate[3][2][6][11];
// DC context linear combination (a, b) per context and node.
extern const int16_t kDcLinearCombination[3][5][2];
// Four-tap (bicubic) interpolation filters per filter selection and eighth-pixel fraction.
extern const int16_t kBicubicFilter[17][8][4];
// DC dequantisation per quantizer (before the factor 4).
extern const uint8_t kDcDequant[64];
// AC dequantisation per quantizer (before the factor 4).
extern const uint8_t kAcDequant[64];
// Loop-filter threshold per quantizer.
extern const uint8_t kLoopFilterThreshold[64];

}  // namespace coreplayer::Vp6Tables
