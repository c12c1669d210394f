#include "player/globals/ConfigLineReader.h"

#include <cstring>

#include "base/memory/GCHeapConfig.h"
#include "vm/core/VerboseOptions.h"

namespace coreplayer {

namespace {

bool isConfigLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool atEnd(const char* position, const char* end) {
    return position >= end || *position == 0;
}

const char* skipSeparators(const char* position, const char* end) {
    while (!atEnd(position, end) && (*position == ' ' || *position == '=')) ++position;
    return position;
}

bool isNumberBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int digitValue(char c, int base) {
    int digit = -1;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (base == 16 && asciiLower(c) >= 'a' && asciiLower(c) <= 'f')
        digit = asciiLower(c) - 'a' + 10;
    return digit < base ? digit : -1;
}

// The arithmetic wraps at 32 bits, as the value readers promise, so it runs unsigned.
int32_t readConfigNumber(const char* value, const char* end, int base) {
    const char* p = skipSeparators(value, end);
    while (!atEnd(p, end) && isNumberBlank(*p)) ++p;
    bool negative = false;
    if (!atEnd(p, end) && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint32_t number = 0;
    for (; !atEnd(p, end) && digitValue(*p, base) >= 0; ++p)
        number = number * uint32_t(base) + uint32_t(digitValue(*p, base));
    return int32_t(negative ? 0u - number : number);
}

bool valueStartsWith(const char* value, const char* end, const char* word) {
    const size_t length = std::strlen(word);
    return size_t(end - value) >= length && std::memcmp(value, word, length) == 0;
}

struct VerboseWord {
    const char* word;
    uint32_t bit;
};

constexpr VerboseWord kVerboseWords[] = {
    {"parse", Quenvar::kVerboseParse},       {"verify", Quenvar::kVerboseVerify},
    {"interp", Quenvar::kVerboseInterp},     {"traits", Quenvar::kVerboseTraits},
    {"builtins", Quenvar::kVerboseBuiltins}, {"execpolicy", Quenvar::kVerboseExecPolicy},
};

}  // namespace

// One pass: a letter hands its line to the handler, '#' starts a comment, and either
// way the scan then skips to the next CR or LF.
void parseConfigLines(const char* text, size_t length, ConfigKeyHandler handler, CoreGlobals& globals) {
    const char* end = text + length;
    bool skipToEndOfLine = false;
    for (const char* p = text; p < end && *p; ++p) {
        if (skipToEndOfLine) {
            if (*p == '\r' || *p == '\n') skipToEndOfLine = false;
        } else if (*p == '#') {
            skipToEndOfLine = true;
        } else if (isConfigLetter(*p)) {
            handler(globals, p, end);
            skipToEndOfLine = true;
        }
    }
}

bool lineStartsWithKey(const char* line, const char* end, const char* key, const char** value) {
    const char* p = line;
    for (const char* k = key; *k; ++k, ++p)
        if (atEnd(p, end) || asciiLower(*p) != asciiLower(*k)) return false;
    *value = p;
    return true;
}

bool readConfigBool(const char* value, const char* end) {
    const char* p = skipSeparators(value, end);
    if (atEnd(p, end)) return false;
    return *p == '1' || valueStartsWith(p, end, "true") || valueStartsWith(p, end, "yes");
}

int32_t readConfigInt(const char* value, const char* end) {
    return readConfigNumber(value, end, 10);
}

int32_t readConfigHex(const char* value, const char* end) {
    return readConfigNumber(value, end, 16);
}

std::string readConfigString(const char* value, const char* end) {
    const char* start = skipSeparators(value, end);
    const char* stop = start;
    while (!atEnd(stop, end) && *stop != '\n' && *stop != '\r') ++stop;
    while (stop > start && stop[-1] == ' ') --stop;
    return std::string(start, stop);
}

uint32_t readConfigVerboseFlags(const char* value, const char* end, Zunder::GCHeapConfig* heapConfiguration) {
    if (readConfigBool(value, end)) return 0xFFFFFFFFu;
    uint32_t flags = 0;
    const char* p = skipSeparators(value, end);
    for (;;) {
        const char* word = p;
        while (!atEnd(p, end) && uint8_t(*p) >= 32 && *p != ',') ++p;
        const std::string text(word, p);
        for (const VerboseWord& known : kVerboseWords)
            if (text == known.word) flags |= known.bit;
        if (text == "memstats" && heapConfiguration) heapConfiguration->collectionStats = true;
        if (atEnd(p, end) || *p != ',') return flags;
        ++p;
    }
}

}  // namespace coreplayer
