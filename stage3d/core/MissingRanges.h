#pragma once
// The parts of a buffer that have not been uploaded yet, as half-open ranges; an empty
// list means the whole buffer has data.

#include <cstdint>
#include <vector>

namespace stage3d {

class MissingRanges {
public:
    struct Range {
        uint32_t start;
        uint32_t end;
    };

    // One range [0, total).
    void reset(uint32_t total);
    // Cuts [start, start + count) out of every range it overlaps; false when the range
    // reaches beyond `total` (computed in 64 bits). Count 0 succeeds without change.
    bool markUploaded(uint32_t start, uint32_t count);
    bool empty() const { return m_ranges.empty(); }
    const std::vector<Range>& ranges() const { return m_ranges; }
    uint32_t total() const { return m_total; }

private:
    uint32_t m_total = 0;
    std::vector<Range> m_ranges;
};

}  // namespace stage3d
