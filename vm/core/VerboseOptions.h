#pragma once
// The option word that switches the VM's traces on, parsed from the host's text, and
// the verbose-only rules that restrict method-level traces to chosen methods.
//
// A rule text is a list of rules separated by commas (double-quote characters and
// commas between rules are skipped): "-N" methods 0..N, "A" methods A and above at the
// end of the text and method A alone before a delimiter, "A-B" the range, "%re%" the
// methods whose printable name contains a match of the pattern, anything else a method
// whose printable name is exactly the text. The core parses its rule text once, on the
// first method-level query, and owns the rules.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/text/RegexEngine.h"

namespace Quenvar {

class MethodInfo;
class PrintWriter;

constexpr uint32_t kVerboseParse = 0x40000000;
constexpr uint32_t kVerboseVerify = 0x20000000;
constexpr uint32_t kVerboseInterp = 0x10000000;
constexpr uint32_t kVerboseTraits = 0x04000000;
constexpr uint32_t kVerboseBuiltins = 0x80000000;
constexpr uint32_t kVerboseExecPolicy = 0x02000000;

// The OR of the bits of the tokens in `text` (separated by ',', ended by any character
// below 32). A token matches a word it begins with; "memstats" and "occupancy" switch
// the page heap's collection statistics and occupancy output on, "sweep" is accepted.
// An unknown token's start goes to `unknownToken` (the last one wins).
uint32_t parseVerboseFlags(const char* text, const char** unknownToken);

class MethodRule {
public:
    virtual bool match(MethodInfo* method) const = 0;
    virtual ~MethodRule() = default;
    virtual void describe(PrintWriter& writer) const = 0;

    // One rule from `position`, left on the character after it (the delimiter or the
    // end). Every text gives a rule.
    static MethodRule* parse(const char*& position, char delimiter);
};

class MethodNameRule : public MethodRule {
public:
    // The text is not copied: it points into the rule string.
    MethodNameRule(const char* text, size_t length) : m_text(text), m_length(length) {}
    bool match(MethodInfo* method) const override;
    void describe(PrintWriter& writer) const override;

private:
    const char* m_text;
    size_t m_length;
};

class MethodPatternRule : public MethodRule {
public:
    MethodPatternRule(const char* pattern, size_t length);
    bool match(MethodInfo* method) const override;
    void describe(PrintWriter& writer) const override;

private:
    std::vector<char> m_pattern;
    std::unique_ptr<Zunder::RegexEngine> m_regex;
    bool m_invalid = false;
};

class MethodRangeRule : public MethodRule {
public:
    // 0 leaves that end open.
    MethodRangeRule(uint64_t low, uint64_t high) : m_low(low), m_high(high) {}
    bool match(MethodInfo* method) const override;
    void describe(PrintWriter& writer) const override;

private:
    uint64_t m_low;
    uint64_t m_high;
};

// The parsed rules, in text order.
struct MethodRuleList {
    std::vector<std::unique_ptr<MethodRule>> rules;
};

}  // namespace Quenvar
