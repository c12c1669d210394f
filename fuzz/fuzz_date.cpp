// The date parser with text from outside, as 8-bit characters and as little-endian
// 16-bit units. A date it reads whose UTC form it can read again (a year of 100 or
// more, inside the valid range) must read back to the same time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/date/DateMath.h"
#include "vm/date/DateValue.h"

namespace {

using Quenvar::DateValue;
namespace DateMath = Quenvar::DateMath;

void parseAndReadBack(const std::vector<char16_t>& units) {
    const double time = DateMath::parseDateString(units.data(), int32_t(units.size()));
    if (!std::isfinite(time)) return;
    const DateValue value(time);
    char16_t text[DateValue::kFormatCapacity];
    int32_t length = 0;
    for (int32_t format = 0; format < DateValue::kFormatCount; ++format) value.format(text, format, length);
    if (std::fabs(time) > DateMath::kMaxTime || value.getField(DateValue::kUTCFullYear) < 100) return;
    if (!value.format(text, DateValue::kToUTCString, length)) __builtin_trap();
    if (DateMath::parseDateString(text, length) != time) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> units(data, data + size);
    parseAndReadBack(units);
    units.clear();
    for (size_t i = 0; i + 1 < size; i += 2) units.push_back(char16_t(data[i] | data[i + 1] << 8));
    parseAndReadBack(units);
    return 0;
}
