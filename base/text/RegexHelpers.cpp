/*
 * Turns printf-style patterns and option letters into compiled expressions, then matches, splits,
 * replaces and escapes with them. Formatted calls meet in regexCompileFormattedV, which maps the
 * letters to PCRE2 bits and expands the pattern before the engine compiles it. A capture is
 * fetched after regexMatch from the same RegexMatch and engine. Replacing is built on splitting:
 * the pieces between matches are joined again around the replacement.
 */
#include "base/text/RegexHelpers.h"

#include <algorithm>
#include <cstring>

#include "base/memory/SystemAlloc.h"
#include "base/text/TextEncoding.h"
#include "base/text/VantorString.h"

namespace Zunder {

RegexPiece::~RegexPiece() {
    systemFree(data);
}

void RegexPiece::set(char* bytes, int32_t count) {
    // The old bytes are freed before the new pointer is stored, so `bytes` must not be the buffer
    // the piece already holds.
    systemFree(data);
    data = bytes;
    length = count;
}

// `capacity` is declared before `pieces`, so its default of 10 is in place when the array is
// sized; swapping the two members would break this.
RegexPieceList::RegexPieceList()
    : pieces(
          static_cast<RegexPiece**>(systemAlloc(size_t(capacity) * sizeof(RegexPiece*), kSystemAllocZero))) {}

RegexPieceList::~RegexPieceList() {
    for (int32_t i = 0; i < count; ++i) delete pieces[i];
    systemFree(pieces);
}

void RegexPieceList::add(const char* bytes, int32_t length) {
    // A full list moves its pointers to an array with ten more slots. The pieces themselves stay
    // where they are, so pointers to them outlive the growth.
    if (count == capacity) {
        auto** grown = static_cast<RegexPiece**>(
            systemAlloc(size_t(capacity + 10) * sizeof(RegexPiece*), kSystemAllocZero));
        std::memcpy(grown, pieces, size_t(count) * sizeof(RegexPiece*));
        systemFree(pieces);
        pieces = grown;
        capacity += 10;
    }
    // The extra byte stays zero and ends the copy with a NUL that `length` does not count; an
    // empty piece still gets this one byte.
    auto* copy = static_cast<char*>(systemAlloc(size_t(length) + 1, kSystemAllocZero));
    if (length) std::memcpy(copy, bytes, size_t(length));
    auto* piece = new RegexPiece;
    piece->set(copy, length);
    pieces[count++] = piece;
}

bool regexOptionBits(const char* letters, uint32_t& bits) {
    bits = 0;
    // Null letters mean no options, and repeated letters change nothing. After a false return
    // `bits` may hold the letters read so far.
    for (const char* p = letters ? letters : ""; *p; ++p) {
        switch (*p) {
            case 'i':
                bits |= PCRE2_CASELESS;
                break;
            case 'm':
                bits |= PCRE2_MULTILINE | PCRE2_ALLOW_EMPTY_CLASS;
                break;
            case 's':
                bits |= PCRE2_DOTALL;
                break;
            case 'x':
                bits |= PCRE2_EXTENDED;
                break;
            default:
                return false;
        }
    }
    return true;
}

bool regexCompileFormattedV(const char* patternFormat, RegexEngine& engine, const char* optionLetters,
                            va_list arguments) {
    uint32_t bits;
    if (!patternFormat || !regexOptionBits(optionLetters, bits)) return false;
    VantorString pattern;
    pattern.appendFormatV(patternFormat, arguments);
    // Arguments can expand to nothing, as "%s" with an empty string does, so emptiness is tested
    // after formatting.
    if (pattern.length() == 0) return false;
    return engine.compile(pattern.buffer(), size_t(pattern.length()), bits);
}

bool regexCompileFormatted(const char* patternFormat, RegexEngine& engine, const char* optionLetters, ...) {
    va_list arguments;
    va_start(arguments, optionLetters);
    const bool compiled = regexCompileFormattedV(patternFormat, engine, optionLetters, arguments);
    va_end(arguments);
    return compiled;
}

int32_t regexMatch(const char* subject, int32_t length, const char* patternFormat, const char* optionLetters,
                   RegexEngine& engine, RegexMatch& match, ...) {
    if (subject && length == 0) return 0;
    if (!subject || !patternFormat || !*patternFormat) return -1;
    va_list arguments;
    va_start(arguments, match);
    const bool compiled = regexCompileFormattedV(patternFormat, engine, optionLetters, arguments);
    va_end(arguments);
    if (!compiled) return -1;
    // The earlier match's data is freed and its pointers and count are cleared together, so one
    // RegexMatch can serve many calls.
    pcre2_match_data_free(match.state.matchData);
    match.state.matchData = nullptr;
    match.state.ovector = nullptr;
    match.state.ovectorCount = 0;
    const int32_t result = engine.match(subject, size_t(length), 0, 0, match.state);
    match.pairs = result == PCRE2_ERROR_NOMATCH ? 0 : result < 0 ? -1 : result;
    return match.pairs;
}

int32_t regexGetSubstring(const char* subject, RegexMatch& match, int32_t index, RegexPiece& out,
                          RegexEngine& engine) {
    if (!subject || match.pairs <= 0 || index < 0 || index >= match.pairs) return -1;
    char* copy = nullptr;
    const int32_t length = engine.copySubstring(match.state, uint32_t(index), &copy);
    // An empty capture gives -1 just like an error, and `out` then keeps what it held. On success
    // `out` takes over the copy.
    if (length <= 0) {
        systemFree(copy);
        return -1;
    }
    out.set(copy, length);
    return length;
}

namespace {

// Splits [subject, subject + length) at every match. An empty match splits before the
// next character and the search moves on by that character, so the split always ends.
int32_t splitWith(RegexEngine& engine, const char* subject, int32_t length, RegexPieceList& out) {
    RegexMatchState state;
    size_t offset = 0;
    size_t searchFrom = 0;
    const size_t end = size_t(length);
    while (searchFrom <= end) {
        const int32_t result = engine.match(subject, end, searchFrom, 0, state);
        if (result == PCRE2_ERROR_NOMATCH) break;
        if (result < 0) return -1;
        const size_t matchStart = state.ovector[0];
        const size_t matchEnd = state.ovector[1];
        // With x* on "abc" the empty match at 0 splits nothing off, those at 1 and 2 split off "a"
        // and "b", the one at 3 ends the loop, and "c" is added last.
        if (matchStart == matchEnd) {
            if (matchStart >= end) break;
            const size_t step = size_t(std::max(1, utf8SequenceLength(uint8_t(subject[matchStart]))));
            searchFrom = std::min(end, matchStart + step);
            if (matchStart == offset) continue;  // nothing before it to split off
            out.add(subject + offset, int32_t(matchStart - offset));
            offset = matchStart;
            continue;
        }
        out.add(subject + offset, int32_t(matchStart - offset));
        offset = searchFrom = matchEnd;
    }
    // The rest is added even when empty: "," on "a," gives "a" and "". The result counts the whole
    // list, including pieces it held before the call.
    out.add(subject + offset, int32_t(end - offset));
    return out.count;
}

int32_t splitFormatted(const char* subject, int32_t length, const char* patternFormat,
                       const char* optionLetters, RegexPieceList& out, va_list arguments) {
    if (length == 0) {
        out.add("", 0);
        return out.count;
    }
    if (!subject || length < 0) return -1;
    RegexEngine engine;
    if (!regexCompileFormattedV(patternFormat, engine, optionLetters, arguments)) return -1;
    return splitWith(engine, subject, length, out);
}

}  // namespace

int32_t regexSplit(const char* subject, int32_t length, const char* patternFormat, const char* optionLetters,
                   RegexPieceList& out, ...) {
    va_list arguments;
    va_start(arguments, out);
    const int32_t count = splitFormatted(subject, length, patternFormat, optionLetters, out, arguments);
    va_end(arguments);
    return count;
}

int32_t regexReplace(const char* subject, int32_t length, const char* patternFormat,
                     const char* optionLetters, const char* replacement, int32_t replacementLength,
                     RegexPiece& out, ...) {
    if (length == 0) {
        out.set(nullptr, 0);
        return 0;
    }
    RegexPieceList pieces;
    va_list arguments;
    va_start(arguments, out);
    const int32_t count = splitFormatted(subject, length, patternFormat, optionLetters, pieces, arguments);
    va_end(arguments);
    if (count < 0) return -1;
    // Each split is one join. Replacing "," by "--" in "a,b,c" gives 3 pieces and 2 joins, so 2 *
    // 2 + 3 = 7 bytes plus the NUL. The replacement is copied literally, without group references.
    const size_t joins = size_t(count - 1);
    size_t total = joins * size_t(replacementLength > 0 ? replacementLength : 0);
    for (int32_t i = 0; i < count; ++i) total += size_t(pieces.pieces[i]->length);
    auto* joined = static_cast<char*>(systemAlloc(total + 1, kSystemAllocZero));
    char* at = joined;
    for (int32_t i = 0; i < count; ++i) {
        if (i && replacementLength > 0) {
            std::memcpy(at, replacement, size_t(replacementLength));
            at += replacementLength;
        }
        std::memcpy(at, pieces.pieces[i]->data, size_t(pieces.pieces[i]->length));
        at += pieces.pieces[i]->length;
    }
    out.set(joined, int32_t(total));
    return count - 1;
}

int32_t regexEscape(const char* bytes, int32_t count, VantorString* out) {
    if (out) out->clear();
    if (!bytes || !out) return -1;
    static const char kHex[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < count; ++i) {
        const auto byte = uint8_t(bytes[i]);
        // Letters, digits and underscore stay bare because a backslash could give them a meaning,
        // as in \d or \1.
        const bool word = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '_';
        if (word) {
            const char one[2] = {char(byte), 0};
            out->append(one);
        } else if (byte >= 32 && byte <= 126) {
            const char escaped[3] = {'\\', char(byte), 0};
            out->append(escaped);
        } else {
            // Two hex digits are written each time, so a newline becomes \x0A and a digit that
            // follows it in the text is not read as part of the escape.
            const char escaped[5] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15], 0};
            out->append(escaped);
        }
    }
    return 1;
}

}  // namespace Zunder
