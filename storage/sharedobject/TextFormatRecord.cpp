#include "storage/sharedobject/TextFormatRecord.h"

#include <algorithm>

#include "vm/core/AvmCore.h"

namespace storage {

TextFormatRecord::TextFormatRecord(Quenvar::AvmCore* owner) : core(owner) {
    font = core->emptyString;
    url = core->emptyString;
    target = core->emptyString;
}

void TextFormatRecord::setTabStops(const int32_t* positions, int32_t count) {
    tabStops.reset();
    tabCount = 0;
    if (positions && count > 0) {
        tabStops = std::make_unique<int32_t[]>(size_t(count));
        std::copy(positions, positions + count, tabStops.get());
        tabCount = count;
    }
    setMask |= kTabStopsSet;
}

}  // namespace storage
