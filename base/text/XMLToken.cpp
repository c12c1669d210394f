#include "text/XMLToken.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "memory/SystemAlloc.h"
#include "text/ByteString.h"

namespace Zunder {

namespace {

bool isLegacySpace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal with an optional sign, fraction and exponent; what follows the number is ignored.
bool parseLegacyNumber(const char* text, double* out) {
    const char* p = text;
    if (*p == '+') ++p;
    const char* digits = *p == '-' ? p + 1 : p;
    // Only a digit or a point before a digit starts a number (no "inf", "nan" or hex).
    if (!isDigit(digits[0]) && !(digits[0] == '.' && isDigit(digits[1]))) return false;
    double value = 0;
    const auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return false;
    *out = value;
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
