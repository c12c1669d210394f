// The regular-expression helpers with pattern and subject from outside. The input is an
// option byte, the pattern up to a NUL, the replacement up to a NUL, then the subject.
// The pattern goes in as the argument of "%s", as a caller passes outside text; and the
// escaped subject, as a pattern, must match the subject itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text/RegexEngine.h"
#include "base/text/RegexHelpers.h"
#include "base/text/VantorString.h"

namespace {

// The option letters of the bits; bit 4 adds a letter the helpers refuse.
std::string optionLetters(uint8_t bits) {
    std::string letters;
    const char kLetters[] = "imsxg";
    for (int i = 0; i < 5; ++i) {
        if (bits & (1 << i)) letters += kLetters[i];
    }
    return letters;
}

// The next piece up to a NUL (or the end), and the cursor moved past it.
std::string takePiece(const uint8_t*& p, const uint8_t* end) {
    const uint8_t* stop = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(end - p)));
    if (!stop) stop = end;
    std::string piece(reinterpret_cast<const char*>(p), size_t(stop - p));
    p = stop < end ? stop + 1 : end;
    return piece;
}

void matchAndTake(const std::string& subject, const std::string& pattern, const std::string& letters) {
    Zunder::RegexEngine engine;
    Zunder::RegexMatch match;
    const int32_t pairs = Zunder::regexMatch(subject.data(), int32_t(subject.size()), "%s", letters.c_str(),
                                             engine, match, pattern.c_str());
    for (int32_t i = 0; i < pairs; ++i) {
        Zunder::RegexPiece piece;
        Zunder::regexGetSubstring(subject.data(), match, i, piece, engine);
    }
}

void escapedSubjectMatchesItself(const std::string& subject) {
    if (subject.empty()) return;
    Zunder::VantorString escaped;
    if (Zunder::regexEscape(subject.data(), int32_t(subject.size()), &escaped) != 1) __builtin_trap();
    Zunder::RegexEngine engine;
    Zunder::RegexMatch match;
    const int32_t pairs = Zunder::regexMatch(subject.data(), int32_t(subject.size()), "%s", "", engine, match,
                                             escaped.buffer());
    if (pairs < 1 || match.state.ovector[0] != 0 || match.state.ovector[1] != subject.size())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string letters = optionLetters(data[0]);
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    const std::string pattern = takePiece(p, end);
    const std::string replacement = takePiece(p, end);
    const std::string subject(reinterpret_cast<const char*>(p), size_t(end - p));

    matchAndTake(subject, pattern, letters);
    {
        Zunder::RegexPieceList pieces;
        Zunder::regexSplit(subject.data(), int32_t(subject.size()), "%s", letters.c_str(), pieces,
                           pattern.c_str());
    }
    {
        Zunder::RegexPiece out;
        Zunder::regexReplace(subject.data(), int32_t(subject.size()), "%s", letters.c_str(),
                             replacement.data(), int32_t(replacement.size()), out, pattern.c_str());
    }
    escapedSubjectMatchesItself(subject);
    return 0;
}
