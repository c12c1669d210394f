#pragma once
// The two ways the scan puts its active edges (a list linked both ways from `head`) back
// in ascending x after stepping. Both are the same stable insertion sort: an edge left
// of one before it goes right after the last edge before it with x at or left of its
// own, the edges taken in list order; an edge at or right of every one before it stays
// where it is.

#include <cstddef>
#include <cstdint>

#include "render/soft/raster/REdge.h"

namespace render {

// Unlinks `edge`, which lies left of the edge before it, and links it again right after
// the last edge before it at or left of its x, walking left; at the head when there is none.
inline void moveBack(RActiveEdge*& head, RActiveEdge* edge) {
    RActiveEdge* place = edge->prev;
    place->next = edge->next;
    if (edge->next) edge->next->prev = place;
    const int32_t x = edge->x;
    while (place && place->x > x) place = place->prev;
    if (place) {
        edge->prev = place;
        edge->next = place->next;
        place->next->prev = edge;
        place->next = edge;
    } else {
        edge->prev = nullptr;
        edge->next = head;
        head->prev = edge;
        head = edge;
    }
}

// Sorts the edges from `edge` through `last` (null: the list's end), the edges before
// `edge` being sorted and at or left of all after them.
inline void sortEdgeRange(RActiveEdge*& head, RActiveEdge* edge, const RActiveEdge* last) {
    // The x of the edge before `edge`: the edge before it, or the one before an edge moved
    // back, which then stands before the next.
    int32_t leftX = edge && edge->prev ? edge->prev->x : INT32_MIN;
    // The walk is one chain of dependent loads. A second chain, from the range's last
    // edge back towards the walk, brings the far half's records in alongside, until the
    // two meet; it only reads links the walk has not yet changed.
    const RActiveEdge* ahead = last;
    while (edge) {
        RActiveEdge* following = edge->next;
        if (ahead) {
            ahead = ahead == edge || ahead == following ? nullptr : ahead->prev;
            __builtin_prefetch(ahead);
        }
        if (leftX <= edge->x) {
            leftX = edge->x;
        } else {
            moveBack(head, edge);
        }
        edge = edge == last ? nullptr : following;
    }
}

// Moves back the `count` edges of `moved`, in list order, which are exactly the edges
// that lie left of one before them: every other edge stays put, so only the moved ones
// and the edges they pass are touched.
inline void moveEdgesBack(RActiveEdge*& head, RActiveEdge* const* moved, size_t count) {
    for (size_t i = 0; i < count; ++i) moveBack(head, moved[i]);
}

// How many edges a scan records that it stepped left of one before it; with more, the
// sort walks the range from the first of them to the last.
inline constexpr uint32_t kSteppedBackRecord = 32;

// Sorts after a scan that stepped `steppedBack` edges left of one before them, recorded
// in list order in `recorded` while they fit, or walks from `from` through `last` when
// they did not or no record was kept (a count above kSteppedBackRecord).
inline void sortSteppedEdges(RActiveEdge*& head, RActiveEdge* const* recorded, uint32_t steppedBack,
                             RActiveEdge* from, const RActiveEdge* last) {
    if (steppedBack <= kSteppedBackRecord)
        moveEdgesBack(head, recorded, steppedBack);
    else
        sortEdgeRange(head, from, last);
}

}  // namespace render
