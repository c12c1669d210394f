#include "host/foundation/NSStringCompare.h"

namespace host {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digit run at `at`, leading zeros skipped; `at` moves past the run.
std::string_view digitRun(std::string_view text, size_t& at) {
    while (at < text.size() && text[at] == '0') ++at;
    const size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return text.substr(start, at - start);
}

}  // namespace

int32_t compareStringsNumerically(std::string_view first, std::string_view second) {
    size_t i = 0, j = 0;
    while (i < first.size() && j < second.size()) {
        if (isDigit(first[i]) && isDigit(second[j])) {
            const std::string_view a = digitRun(first, i), b = digitRun(second, j);
            if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
            if (const int order = a.compare(b); order != 0) return order < 0 ? -1 : 1;
            continue;
        }
        if (first[i] != second[j]) return uint8_t(first[i]) < uint8_t(second[j]) ? -1 : 1;
        ++i, ++j;
    }
    if (i < first.size()) return 1;
    if (j < second.size()) return -1;
    return 0;
}

}  // namespace host
