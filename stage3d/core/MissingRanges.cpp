/*
 * Starts with one gap covering the whole buffer and cuts each uploaded span out of the list, so
 * the gaps stay disjoint and in ascending order.
 */
#include "stage3d/core/MissingRanges.h"

namespace stage3d {

void MissingRanges::reset(uint32_t total) {
    m_total = total;
    m_ranges.clear();
    if (total) m_ranges.push_back(Range{0, total});
}

bool MissingRanges::markUploaded(uint32_t start, uint32_t count) {
    uint64_t end = uint64_t(start) + count;
    if (start > m_total || end > m_total) return false;
    if (count == 0) return true;
    std::vector<Range> kept;
    kept.reserve(m_ranges.size() + 1);
    for (const Range& range : m_ranges) {
        if (range.end <= start || range.start >= end) {
            kept.push_back(range);
            continue;
        }
        // Uploading [4, 6) into [0, 10) leaves [0, 4) and [6, 10); a fully covered range adds
        // neither piece.
        if (range.start < start) kept.push_back(Range{range.start, start});
        if (range.end > end) kept.push_back(Range{uint32_t(end), range.end});
    }
    m_ranges.swap(kept);
    return true;
}

}  // namespace stage3d
