#pragma once
// Small helpers over the pattern engine for the engine's own fixed patterns: compile
// from a formatted pattern, match once, take a capture, split, replace and escape.
// A formatted pattern expands its arguments as they are: text from outside must go
// through regexEscape before it becomes part of a pattern.
// Results: -1 for bad arguments, option letters other than i, m, s and x, patterns that
// do not compile and engine errors; 0 for no match.

#include <cstdarg>
#include <cstdint>

#include "base/text/RegexEngine.h"

namespace Zunder {

class VantorString;

// Bytes owned by the piece, from the system allocator.
class RegexPiece {
public:
    RegexPiece() = default;
    virtual ~RegexPiece();
    RegexPiece(const RegexPiece&) = delete;
    RegexPiece& operator=(const RegexPiece&) = delete;

    // Takes `data` (or null), freeing what the piece held.
    void set(char* data, int32_t length);

    char* data = nullptr;
    int32_t length = 0;
};

class RegexPieceList {
public:
    RegexPieceList();
    ~RegexPieceList();
    RegexPieceList(const RegexPieceList&) = delete;
    RegexPieceList& operator=(const RegexPieceList&) = delete;

    // Appends a copy of `length` bytes.
    void add(const char* bytes, int32_t length);

    int32_t count = 0;
    int32_t capacity = 10;
    RegexPiece** pieces;
};

// The result of regexMatch: the match state and the number of captured pairs.
struct RegexMatch {
    RegexMatchState state;
    int32_t pairs = 0;
};

// The option bits for the letters, or false for a letter other than i, m, s and x.
bool regexOptionBits(const char* letters, uint32_t& bits);

bool regexCompileFormatted(const char* patternFormat, RegexEngine& engine, const char* optionLetters, ...);
bool regexCompileFormattedV(const char* patternFormat, RegexEngine& engine, const char* optionLetters,
                            va_list arguments);

int32_t regexMatch(const char* subject, int32_t length, const char* patternFormat, const char* optionLetters,
                   RegexEngine& engine, RegexMatch& match, ...);
int32_t regexGetSubstring(const char* subject, RegexMatch& match, int32_t index, RegexPiece& out,
                          RegexEngine& engine);
int32_t regexSplit(const char* subject, int32_t length, const char* patternFormat, const char* optionLetters,
                   RegexPieceList& out, ...);
int32_t regexReplace(const char* subject, int32_t length, const char* patternFormat,
                     const char* optionLetters, const char* replacement, int32_t replacementLength,
                     RegexPiece& out, ...);
int32_t regexEscape(const char* bytes, int32_t count, VantorString* out);

}  // namespace Zunder
