/*
 * Links filters into an owning list and clones or compares whole lists.
 */
#include "render/soft/filters/FilterList.h"

namespace render {

void FilterList::append(BitmapFilter* filter) {
    // The list takes ownership and overwrites the filter's links, so the filter must not be in
    // another list.
    filter->previousFilter = tail;
    filter->nextFilter = nullptr;
    if (tail)
        tail->nextFilter = filter;
    else
        head = filter;
    tail = filter;
    ++count;
}

void FilterList::clear() {
    for (BitmapFilter* filter = head; filter;) {
        // Read before the delete frees the link.
        BitmapFilter* next = filter->nextFilter;
        delete filter;
        filter = next;
    }
    head = tail = nullptr;
    count = 0;
}

void FilterList::copy(FilterList& to, const FilterList& from) {
    // Clearing first would destroy the source of a self-copy.
    if (&to == &from) return;
    to.clear();
    for (const BitmapFilter* filter = from.head; filter; filter = filter->nextFilter)
        to.append(filter->clone());
}

bool FilterList::equals(const FilterList& a, const FilterList& b) {
    if (&a == &b) return true;
    // Equal counts make both chains end together.
    if (a.count != b.count) return false;
    for (const BitmapFilter *x = a.head, *y = b.head; x && y; x = x->nextFilter, y = y->nextFilter)
        if (x->getFilterType() != y->getFilterType() || !x->equals(*y)) return false;
    return true;
}

}  // namespace render
