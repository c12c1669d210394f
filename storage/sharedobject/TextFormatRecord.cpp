#include "storage/sharedobject/TextFormatRecord.h"

#include <algorithm>

#include "vm/core/AvmCore.h"

namespace storage {

namespace {

bool endsFontName(char16_t unit) {
    return unit < 32 || unit == 127 || unit == u'"' || unit == u'<' || unit == u'>' || unit == u'\\';
}

}  // namespace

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

void TextFormatRecord::clearTabStops() {
    tabStops.reset();
    tabCount = 0;
}

void TextFormatRecord::setFont(Quenvar::String* name) {
    const int32_t limit = std::min(name->length(), kFontNameLimit);
    int32_t end = 0;
    while (end < limit && !endsFontName(name->charAt(end))) ++end;
    font = end == name->length() ? name : name->substring(0, end);
    setMask |= kFontSet;
}

}  // namespace storage
