#include "base/text/XMLToken.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"

namespace Zunder {

namespace {

bool isLegacySpace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the decimal number [p, end), which does not fit a double, is too large for one
// rather than too small: the power of ten of its first significant digit decides.
bool isBeyondLargest(const char* p, const char* end) {
    int64_t magnitude = -1;
    while (p < end && *p == '0') ++p;
    for (; p < end && isDigit(*p); ++p) ++magnitude;
    if (p < end && *p == '.') {
        for (++p; magnitude < 0 && p < end && *p == '0'; ++p) --magnitude;
    }
    while (p < end && (isDigit(*p) || *p == '.')) ++p;
    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        // Bounded far beyond any exponent a double reaches.
        for (; p < end && isDigit(*p); ++p)
            exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), 1000000000);
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// Decimal with one optional sign, fraction and exponent; what follows the number is
// ignored. Numbers beyond the range of a double are infinite or a zero of their sign.
bool parseLegacyNumber(const char* text, double* out) {
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // Only a digit or a point before a digit starts a number (no "inf", "nan" or hex).
    if (!isDigit(p[0]) && !(p[0] == '.' && isDigit(p[1]))) return false;
    double value = 0;
    const auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return false;
    if (result.ec == std::errc::result_out_of_range)
        value = isBeyondLargest(p, result.ptr) ? std::numeric_limits<double>::infinity() : 0;
    *out = negative ? -value : value;
    return true;
}

// Leading tab, line feed, carriage return and blank skipped, optional sign, decimal digits;
// saturates at the ends of the 32-bit range.
bool parseLegacyInt(const char* text, int* out) {
    const char* p = text;
    while (isLegacySpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!isDigit(*p)) return false;
    int64_t value = 0;
    for (; isDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    *out = int(value);
    return true;
}

}  // namespace

XMLToken::XMLToken()
    : inlineBuffer{}, text(inlineBuffer), kind(kNone), emptyElement(0), attributes(nullptr) {}

void XMLToken::clear() {
    if (text != inlineBuffer) systemFree(text);
    text = inlineBuffer;
    inlineBuffer[0] = 0;
    while (attributes) {
        Attribute* node = attributes;
        attributes = node->next;
        systemFree(node->name);
        systemFree(node->value);
        systemFree(node);
    }
    kind = kNone;
    emptyElement = 0;
}

bool XMLToken::addAttribute(char* name, char* value) {
    auto* node = static_cast<Attribute*>(systemAlloc(sizeof(Attribute), kSystemAllocMayFail));
    if (!node) {
        systemFree(name);
        systemFree(value);
        return false;
    }
    node->next = attributes;
    node->name = name;
    node->value = value;
    attributes = node;
    return true;
}

const char* XMLToken::findAttribute(const char* name) const {
    for (const Attribute* node = attributes; node; node = node->next) {
        if (equalsNoCase(node->name, name)) return node->value;
    }
    return nullptr;
}

bool XMLToken::findAttributeNumber(const char* name, double* out) const {
    const char* value = findAttribute(name);
    return value && parseLegacyNumber(value, out);
}

bool XMLToken::findAttributeInt(const char* name, int* out) const {
    const char* value = findAttribute(name);
    return value && parseLegacyInt(value, out);
}

}  // namespace Zunder
