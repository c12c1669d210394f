#pragma once
// Holds the shared inverse quantisation table for a test's decoders, as the engine's
// decoder wrapper does for its own.

#include "media/video/codec/QuantTables.h"

namespace mediatest {

struct HeldDequantTable {
    HeldDequantTable() { coreplayer::acquireDequantTable(); }
    ~HeldDequantTable() { coreplayer::releaseDequantTable(); }
    HeldDequantTable(const HeldDequantTable&) = delete;
    HeldDequantTable& operator=(const HeldDequantTable&) = delete;
};

}  // namespace mediatest
