#pragma once
// How the ICU-backed stand-ins read a text of ICU's into a new string: a size query,
// then the read into a buffer of that size.

#include <unicode/utypes.h>

#include <vector>

#include "host/corefoundation/CFObjects.h"

namespace host {

// `read(buffer, capacity, error)` is one ICU call that answers the length of its text;
// null when either call fails.
template <class Read>
CFStringRef copyICUText(Read&& read) {
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = read(nullptr, 0, &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return nullptr;
    std::vector<UChar> units(size_t(length) + 1);
    error = U_ZERO_ERROR;
    const int32_t produced = read(units.data(), length + 1, &error);
    if (U_FAILURE(error)) return nullptr;
    return CFStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(units.data()), produced);
}

}  // namespace host
