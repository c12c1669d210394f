#pragma once
// The process-wide quantisation tables of the Spark codec, reference counted: the first
// acquisition builds a table, the release that brings its count to 0 frees it. Levels
// and reconstructions follow H.263 for quantisers 1 to 31.

#include <cstdint>

namespace coreplayer {

// Level of coefficient f (-2048..2047) at quantiser q: entry q x 4096 + f of the table.
const int16_t* acquireQuantTable();
void releaseQuantTable();
// Reconstruction of level l (-1024..1023) at quantiser q: entry q x 2048 + l.
const int16_t* acquireDequantTable();
void releaseDequantTable();
// The inverse quantisation table while anyone holds it, else null.
const int16_t* currentDequantTable();

int32_t quantiseLevel(int32_t coefficient, int32_t quantiser);
int32_t dequantiseLevel(int32_t level, int32_t quantiser);

}  // namespace coreplayer
