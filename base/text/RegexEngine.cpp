/*
 * Wraps one compiled pattern that is replaced on each compile and run by match with results kept
 * in the caller's state. A pattern must compile before matching, and a match must succeed before
 * groups are copied out. The stack guard is shared by all engines, while contexts and pattern
 * belong to each engine.
 */
#include "base/text/RegexEngine.h"

#include <atomic>
#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"

namespace Zunder {

namespace {

std::atomic<RegexEngine::StackGuard> s_stackGuard{nullptr};

void* allocate(PCRE2_SIZE size, void*) {
    if (size == 0) return nullptr;
    if (size >= 0xFFFFFFFFu) GCHeap::signalObjectTooLarge();
    return systemAlloc(size, kSystemAllocZero);
}

void release(void* block, void*) {
    systemFree(block);
}

int guardStack(uint32_t depth, void* data) {
    // The acquire load pairs with the release store in setStackGuard, so data prepared before
    // installing a guard is visible to it. Without a guard, 0 lets compilation go on.
    const RegexEngine::StackGuard guard = s_stackGuard.load(std::memory_order_acquire);
    return guard ? guard(depth, data) : 0;
}

}  // namespace

void RegexEngine::setStackGuard(StackGuard guard) {
    s_stackGuard.store(guard, std::memory_order_release);
}

// The offset vector lies inside the match data, so its pointer dies with the state.
RegexMatchState::~RegexMatchState() {
    pcre2_match_data_free(matchData);
}

RegexEngine::RegexEngine() {
    m_generalContext = pcre2_general_context_create(allocate, release, nullptr);
    m_compileContext = pcre2_compile_context_create(m_generalContext);
    m_matchContext = pcre2_match_context_create(m_generalContext);
    // The limits sit in the match context, which every match of this engine uses.
    pcre2_set_match_limit(m_matchContext, kMatchLimit);
    pcre2_set_depth_limit(m_matchContext, kDepthLimit);
    pcre2_set_heap_limit(m_matchContext, kHeapLimit);
}

RegexEngine::~RegexEngine() {
    if (m_notOwner) return;
    pcre2_code_free(m_code);
    pcre2_compile_context_free(m_compileContext);
    pcre2_match_context_free(m_matchContext);
    pcre2_general_context_free(m_generalContext);
}

bool RegexEngine::compile(const char* pattern, size_t length, uint32_t options, const char** errorText,
                          size_t* errorOffset) {
    if (errorText) *errorText = nullptr;
    if (errorOffset) *errorOffset = 0;
    pcre2_set_compile_recursion_guard(m_compileContext, guardStack, nullptr);
    // The old pattern goes first, so a failed compile leaves the engine with none and later
    // matches return PCRE2_ERROR_NULL.
    pcre2_code_free(m_code);
    int errorCode = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), length, options | kCompileOptions,
                           &errorCode, &offset, m_compileContext);
    return m_code != nullptr;
}

int32_t RegexEngine::match(const char* subject, size_t length, size_t startOffset, uint32_t options,
                           RegexMatchState& state) {
    // Match data is created on first use and sized for the current pattern. A state should not be
    // carried over to another pattern, since its number of pairs would stay that of the first.
    if (!state.matchData && m_code)
        state.matchData = pcre2_match_data_create_from_pattern(m_code, m_generalContext);
    if (!m_code || !state.matchData) return PCRE2_ERROR_NULL;
    const int result = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject), length, startOffset,
                                   options, state.matchData, m_matchContext);
    if (result < 0) return result;
    state.ovector = pcre2_get_ovector_pointer(state.matchData);
    state.ovectorCount = pcre2_get_ovector_count(state.matchData);
    // The library's own result stops at the last group that took part. For (a)|(b) on "a" it is 2,
    // while this returns 3, so callers see unset groups too.
    return int32_t(state.ovectorCount);
}

int32_t RegexEngine::copySubstring(RegexMatchState& state, uint32_t group, char** out) {
    *out = nullptr;
    PCRE2_SIZE length = 0;
    // A group that is unset or does not exist ends here with -1 and a null output.
    if (!state.matchData || pcre2_substring_length_bynumber(state.matchData, group, &length) < 0) return -1;
    if (length >= 0xFFFFFFFFu) GCHeap::signalObjectTooLarge();
    auto* buffer = static_cast<char*>(systemAlloc(length + 1, kSystemAllocZero));
    // The library takes the capacity including the NUL: a group "abc" needs 4 bytes, and 3 is
    // returned.
    PCRE2_SIZE size = length + 1;
    if (pcre2_substring_copy_bynumber(state.matchData, group, reinterpret_cast<PCRE2_UCHAR*>(buffer), &size) <
        0) {
        systemFree(buffer);
        return -1;
    }
    *out = buffer;
    return int32_t(length);
}

// The requested item decides what type the output must point to.
int RegexEngine::patternInfo(uint32_t what, void* out) const {
    return pcre2_pattern_info(m_code, what, out);
}

}  // namespace Zunder
