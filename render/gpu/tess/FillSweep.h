#pragma once
// The fill sweep: cuts the area of one `FillPath` into vertical trapezoids, left to
// right, and links the trapezoids of successive slabs into x-monotone chains.
//
// Events (edge starts and ends, crossings of two edges) leave a min-heap in x order; a
// slab is closed whenever the truncated event x moves, so slab boundaries are integer
// twips and every edge start, end and crossing lies on one. Inside a slab the active
// edges keep one y order (re-sorted by their y at the slab's middle), and the filled
// spans between them follow the path's rule: pairs of edges under even-odd, the runs
// where the winding sum (+1 per edge, -1 per right-to-left edge) is not zero under
// non-zero. A vertical edge starts and ends at one stop, so it never bounds a span.
//
// Every loop and store is bounded by what the edges can reach: the event queue starts
// with room for eight events per edge and grows, but a sweep that would queue more than
// `kMaxSweepEvents` events in all, or emit more than `kMaxSweepTrapezoids` trapezoids,
// fails, as does a failed allocation. A failed sweep leaves the path without
// trapezoids, so it draws nothing.

#include <cstddef>

namespace render {

struct FillPath;

constexpr size_t kMaxSweepEvents = size_t{1} << 22;
constexpr size_t kMaxSweepTrapezoids = size_t{1} << 18;

// Builds the path's trapezoids from its edges in its owner mesh. False when the path has
// no edges or the sweep fails.
bool sweep(FillPath& path);

}  // namespace render
