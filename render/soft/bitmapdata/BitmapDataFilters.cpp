/*
 * Runs a filter from one bitmap into another, or into itself, and tells the users which pixels
 * changed. The source rectangle is clipped, the filter says how far its result extends, and that
 * result is placed at the destination and checked against 32-bit range and the host's size limit
 * before the filter writes anything.
 */
#include <algorithm>
#include <climits>

#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BitmapFilter.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

BitmapDataCore::FilterOutcome BitmapDataCore::applyFilter(BitmapDataCore& source, const SRECT& sourceRect,
                                                          SPOINT destinationPoint, const BitmapFilter& filter,
                                                          int32_t swfVersion) {
    // This bitmap's own pixels first: when it is also the source, its canvas changes.
    Canvas* destination = writableCanvas();
    Canvas* from = source.canvas();
    if (!destination || !from) return FilterOutcome::kFailed;
    const SRECT bounds = {0, source.getWidth(), 0, source.getHeight()};
    // Swapped edges are put in order before clipping: 8 and 2 in a source 5 wide become 2 to 5.
    SRECT rect = {std::max(std::min(sourceRect.xmin, sourceRect.xmax), 0),
                  std::min(std::max(sourceRect.xmin, sourceRect.xmax), bounds.xmax),
                  std::max(std::min(sourceRect.ymin, sourceRect.ymax), 0),
                  std::min(std::max(sourceRect.ymin, sourceRect.ymax), bounds.ymax)};
    // Nothing to filter counts as success, with no pixels reported as changed.
    if (rect.xmin >= rect.xmax || rect.ymin >= rect.ymax) return FilterOutcome::kApplied;
    SRECT out;
    filter.generateFilterRect(bounds, rect, out, 1, {});
    if (out.isEmpty()) return FilterOutcome::kApplied;
    // The out rectangle placed at the destination point, and less the filter's leading
    // margins the rectangle `applyFilter` takes; every sum must stay in 32 bits.
    const SPOINT lead = filter.leadingMargins({});
    // The shift from source to destination coordinates: a rectangle at 10 sent to 30 moves by 20,
    // so an out rectangle of 6 to 24 lands on 26 to 44.
    const int64_t dx = int64_t(destinationPoint.x) - rect.xmin, dy = int64_t(destinationPoint.y) - rect.ymin;
    const int64_t area[4] = {out.xmin + dx, out.xmax + dx, out.ymin + dy, out.ymax + dy};
    const int64_t given[4] = {area[0] - lead.x, area[1] - lead.x, area[2] - lead.y, area[3] - lead.y};
    for (int64_t v : given)
        if (v < INT32_MIN || v > INT32_MAX) return FilterOutcome::kBadArea;
    for (int64_t v : area)
        if (v < INT32_MIN || v > INT32_MAX) return FilterOutcome::kBadArea;
    // Edges that each fit can still lie too far apart: -2000000000 to 2000000000 is 4000000000
    // wide.
    const int64_t width = area[1] - area[0], height = area[3] - area[2];
    if (width > INT32_MAX || height > INT32_MAX ||
        !m_host.isBitmapSizeAllowed(int32_t(width), int32_t(height)))
        return FilterOutcome::kBadArea;
    const FilterEnvironment environment{&m_host, m_host.pixelBandWorkers(), swfVersion};
    const SRECT destinationRect = {int32_t(given[0]), int32_t(given[1]), int32_t(given[2]),
                                   int32_t(given[3])};
    if (!filter.applyFilter(environment, from, rect, destination, destinationRect, bounds, {}))
        return FilterOutcome::kFailed;
    // Taken from the placed out rectangle, not the one passed to the filter, and clipped to this
    // bitmap. A result wholly outside it leaves the edges crossed, so nothing is invalidated.
    const SRECT changed = {
        std::max<int32_t>(int32_t(area[0]), 0), std::min<int32_t>(int32_t(area[1]), getWidth()),
        std::max<int32_t>(int32_t(area[2]), 0), std::min<int32_t>(int32_t(area[3]), getHeight())};
    if (changed.xmin < changed.xmax && changed.ymin < changed.ymax) invalidateRect(changed, true);
    return FilterOutcome::kApplied;
}

}  // namespace render
