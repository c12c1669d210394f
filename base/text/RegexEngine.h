#pragma once
// One compiled PCRE2 pattern (8-bit code units, UTF-8) with the library's contexts,
// whose memory comes from the engine's system allocator. Every compile adds UCP,
// unset back references matching empty, the alternative escapes and empty classes;
// every match skips the UTF check, since subjects are always well-formed UTF-8 copies.
//
// Every match runs under limits that end a runaway backtrack within a few
// milliseconds: a pattern from content must not stall the thread that runs it. A
// match that reaches a limit answers a limit error, never "no match", so a caller can
// tell a refused subject from one that was searched in full.

#include <cstddef>
#include <cstdint>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace Zunder {

// The state of one match operation, on the caller's stack. Its match data belongs to
// the operation and is freed with the state.
struct RegexMatchState {
    RegexMatchState() = default;
    ~RegexMatchState();
    RegexMatchState(const RegexMatchState&) = delete;
    RegexMatchState& operator=(const RegexMatchState&) = delete;

    uint32_t ovectorCount = 0;
    pcre2_match_data* matchData = nullptr;
    PCRE2_SIZE* ovector = nullptr;
};

class RegexEngine {
public:
    static constexpr uint32_t kCompileOptions =
        PCRE2_UCP | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS;
    static constexpr uint32_t kMatchOptions = PCRE2_NO_UTF_CHECK;
    // Backtracking steps of one match: about 1.5 to 4 ms on a catastrophic pattern.
    static constexpr uint32_t kMatchLimit = 100000;
    // Nested backtracking frames of one match.
    static constexpr uint32_t kDepthLimit = 100000;
    // KiB of backtracking frames one match may hold.
    static constexpr uint32_t kHeapLimit = 16384;

    // A match result that says a limit ended the match before it was decided.
    static bool isLimitError(int32_t result) {
        return result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
               result == PCRE2_ERROR_HEAPLIMIT;
    }

    // The recursion guard installed in every compile context. It answers 0 to go on; the
    // VM installs its stack-limit check here. It must never throw: the library's frames
    // are below it.
    using StackGuard = int (*)(uint32_t depth, void* data);
    static void setStackGuard(StackGuard guard);

    RegexEngine();
    ~RegexEngine();
    RegexEngine(const RegexEngine&) = delete;
    RegexEngine& operator=(const RegexEngine&) = delete;

    // True when the pattern compiled; the error outputs are always cleared.
    bool compile(const char* pattern, size_t length, uint32_t options, const char** errorText = nullptr,
                 size_t* errorOffset = nullptr);
    // The number of offset pairs (capture groups + 1), or the library's negative result
    // (a limit error included).
    int32_t match(const char* subject, size_t length, size_t startOffset, uint32_t options,
                  RegexMatchState& state);
    // A new system-allocated copy of a group, its length, or -1.
    int32_t copySubstring(RegexMatchState& state, uint32_t group, char** out);
    int patternInfo(uint32_t what, void* out) const;
    pcre2_code* code() const { return m_code; }

private:
    bool m_notOwner = false;
    pcre2_code* m_code = nullptr;
    pcre2_general_context* m_generalContext = nullptr;
    pcre2_compile_context* m_compileContext = nullptr;
    pcre2_match_context* m_matchContext = nullptr;
};

}  // namespace Zunder
