#include "vm/core/VerboseOptions.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/memory/GCHeap.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {

namespace {

struct OptionWord {
    const char* word;
    uint32_t bit;
};

// In the order tokens are compared; the first match wins.
constexpr OptionWord kOptionWords[] = {
    {"parse", kVerboseParse},
    {"verify", kVerboseVerify},
    {"interp", kVerboseInterp},
    {"traits", kVerboseTraits},
    {"builtins", kVerboseBuiltins},
    {"execpolicy", kVerboseExecPolicy},
    {"memstats", 0},
    {"sweep", 0},
    {"occupancy", 0},
};

bool endsToken(char c) {
    return c == ',' || uint8_t(c) < 32;
}

void switchHeapOption(const char* word) {
    Zunder::GCHeap* heap = Zunder::GCHeap::instance();
    if (!heap) return;
    if (std::strcmp(word, "memstats") == 0) heap->config().collectionStats = true;
    if (std::strcmp(word, "occupancy") == 0) heap->config().verbose = true;
}

// As atoi reads digits; the position moves past them.
uint64_t readNumber(const char*& position) {
    uint64_t value = 0;
    while (*position >= '0' && *position <= '9') value = value * 10 + uint64_t(*position++ - '0');
    return value;
}

}  // namespace

uint32_t parseVerboseFlags(const char* text, const char** unknownToken) {
    uint32_t bits = 0;
    const char* position = text;
    for (;;) {
        const char* start = position;
        while (!endsToken(*position)) ++position;
        const size_t length = size_t(position - start);
        bool matched = false;
        for (const OptionWord& option : kOptionWords) {
            const size_t wordLength = std::strlen(option.word);
            if (length >= wordLength && std::strncmp(start, option.word, wordLength) == 0) {
                bits |= option.bit;
                if (!option.bit) switchHeapOption(option.word);
                matched = true;
                break;
            }
        }
        if (!matched && unknownToken) *unknownToken = start;
        if (*position != ',') break;
        ++position;
    }
    return bits;
}

// ----- rules

MethodRule* MethodRule::parse(const char*& position, char delimiter) {
    const char first = *position;
    if (first == '-') {
        ++position;
        return new MethodRangeRule(0, readNumber(position));
    }
    if (first >= '0' && first <= '9') {
        const uint64_t low = readNumber(position);
        if (*position == 0) return new MethodRangeRule(low, 0);
        if (*position == '-') {
            ++position;
            return new MethodRangeRule(low, readNumber(position));
        }
        return new MethodRangeRule(low, low);
    }
    if (first == '%') {
        const char* start = ++position;
        while (*position && *position != '%') ++position;
        MethodRule* rule = new MethodPatternRule(start, size_t(position - start));
        if (*position == '%') ++position;
        return rule;
    }
    const char* start = position;
    while (*position && *position != delimiter) ++position;
    return new MethodNameRule(start, size_t(position - start));
}

bool MethodNameRule::match(MethodInfo* method) const {
    String* name = method->getMethodName();
    if (!name || size_t(name->length()) != m_length) return false;
    for (size_t i = 0; i < m_length; ++i)
        if (name->charAt(int32_t(i)) != char16_t(uint8_t(m_text[i]))) return false;
    return true;
}

void MethodNameRule::describe(PrintWriter& writer) const {
    writer.writeCString("methods with a name that exactly matches '")
        .writeBytes(m_text, m_length)
        .writeCString("'");
}

namespace {

// The library's message for a pattern that does not compile (the engine keeps only the verdict).
std::string compileError(const char* pattern, size_t length) {
    int errorCode = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), length, PCRE2_UTF, &errorCode, &offset, nullptr);
    if (code) {
        pcre2_code_free(code);
        return std::string();
    }
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(errorCode, message, sizeof message) < 0) return std::string();
    return std::string(reinterpret_cast<const char*>(message));
}

}  // namespace

MethodPatternRule::MethodPatternRule(const char* pattern, size_t length)
    : m_pattern(pattern, pattern + length), m_regex(std::make_unique<Zunder::RegexEngine>()) {
    m_pattern.push_back(0);
    if (!m_regex->compile(m_pattern.data(), length, PCRE2_UTF)) {
        m_invalid = true;
        std::string text = std::string("*** REGULAR EXPRESSION PARSE ERROR *** : ") +
                           compileError(pattern, length) + " in " + std::string(pattern, length);
        m_pattern.assign(text.begin(), text.end());
        m_pattern.push_back(0);
    }
}

bool MethodPatternRule::match(MethodInfo* method) const {
    if (m_invalid) return false;
    String* name = method->getMethodName();
    if (!name) return false;
    Utf8StringHolder utf8(name);
    Zunder::RegexMatchState state;
    return m_regex->match(utf8.data, size_t(utf8.length), 0, PCRE2_NO_UTF_CHECK, state) > 0;
}

void MethodPatternRule::describe(PrintWriter& writer) const {
    writer.writeCString("methods with names matching '").writeCString(m_pattern.data()).writeCString("'");
}

bool MethodRangeRule::match(MethodInfo* method) const {
    PoolObject* pool = method->pool();
    const uint64_t n = uint64_t(int64_t(method->methodId()) + (pool ? pool->methodNumberBase : 0));
    if (m_low == 0) return n <= m_high;
    if (m_high == 0) return n >= m_low;
    return n >= m_low && n <= m_high;
}

void MethodRangeRule::describe(PrintWriter& writer) const {
    writer.writeCString("methods processed in the range ");
    if (m_low) writer.writeUint64(m_low);
    writer.writeChar('-');
    if (m_high) writer.writeUint64(m_high);
}

// ----- the core's question

bool AvmCore::isVerbose(uint32_t mask, MethodInfo* method) {
    const uint32_t bits = verboseFlags & mask;
    if (!method || bits == 0) return bits != 0;
    if (!verboseOnly) return true;
    if (!verboseOnlyRuleList) {
        verboseOnlyRuleList = new MethodRuleList();
        const char* position = verboseOnly;
        for (;;) {
            while (*position == '"' || *position == ',') ++position;
            if (!*position) break;
            MethodRule* rule = MethodRule::parse(position, ',');
            verboseOnlyRuleList->rules.emplace_back(rule);
            console.writeCString("verbose only for ");
            rule->describe(console);
            console.writeCString("\n");
        }
    }
    for (const auto& rule : verboseOnlyRuleList->rules)
        if (rule->match(method)) return true;
    return false;
}

}  // namespace Quenvar
