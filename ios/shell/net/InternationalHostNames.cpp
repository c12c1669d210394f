#include "ios/shell/net/InternationalHostNames.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ios/shell/net/Punycode.h"

namespace ios {

namespace {

using CodePoints = std::vector<int64_t>;
using Utf16 = std::u16string;

constexpr int32_t kMaxLabelBytes = 63;
constexpr int64_t kMaxCodePoint = 0x10FFFF;
constexpr char kAcePrefix[] = "xn--";
constexpr size_t kAcePrefixLength = 4;

bool isLabelSeparator(char16_t unit) {
    return unit == 0x002E || unit == 0x3002 || unit == 0xFF0E || unit == 0xFF61;
}

// Characters that the mapping drops: the soft hyphen, the joiners and the invisible
// formatting and variation characters that a name never shows.
bool mapsToNothing(int64_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) ||
           (c >= 0x200B && c <= 0x200D) || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

bool isRightToLeft(int64_t c) {
    const UCharDirection direction = u_charDirection(UChar32(c));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

bool isLeftToRight(int64_t c) {
    return u_charDirection(UChar32(c)) == U_LEFT_TO_RIGHT;
}

// Letters, digits and '-' are the host-name characters of ASCII; every code point from
// 128 on is left to the encoding.
bool isHostCharacter(int64_t c) {
    return !(c < 45 || c == 46 || c == 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
             (c >= 123 && c <= 127));
}

Utf16 toUtf16(const CodePoints& points) {
    Utf16 text;
    for (int64_t c : points) {
        if (c > 0xFFFF) {
            text += char16_t(U16_LEAD(c));
            text += char16_t(U16_TRAIL(c));
        } else {
            text += char16_t(c);
        }
    }
    return text;
}

CodePoints toCodePoints(const Utf16& text) {
    CodePoints points;
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        points.push_back(c);
    }
    return points;
}

// ICU's answer of a string operation, run again with the room its first try asked for.
template <typename Operation>
bool runIcu(const Utf16& source, Utf16& result, Operation operation) {
    result.assign(source.size() * 3 + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = operation(source, result, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.assign(size_t(length), u'\0');
        status = U_ZERO_ERROR;
        length = operation(source, result, status);
    }
    if (U_FAILURE(status)) return false;
    result.resize(size_t(length));
    return true;
}

bool foldCase(const Utf16& source, Utf16& result) {
    return runIcu(source, result, [](const Utf16& from, Utf16& to, UErrorCode& status) {
        return u_strFoldCase(reinterpret_cast<UChar*>(to.data()), int32_t(to.size()),
                             reinterpret_cast<const UChar*>(from.data()), int32_t(from.size()),
                             U_FOLD_CASE_DEFAULT, &status);
    });
}

bool compatibilityNormalise(const Utf16& source, Utf16& result) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status)) return false;
    return runIcu(source, result, [nfkc](const Utf16& from, Utf16& to, UErrorCode& error) {
        return unorm2_normalize(nfkc, reinterpret_cast<const UChar*>(from.data()), int32_t(from.size()),
                                reinterpret_cast<UChar*>(to.data()), int32_t(to.size()), &error);
    });
}

// UTF-16 to code points: a high surrogate followed by a low one is one code point; any
// other surrogate is unpaired.
int32_t decodeUtf16(const char16_t* text, int32_t length, CodePoints& points) {
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (U16_IS_LEAD(unit) && i + 1 < length && U16_IS_TRAIL(text[i + 1])) {
            points.push_back(U16_GET_SUPPLEMENTARY(unit, text[i + 1]));
            ++i;
        } else if (U16_IS_SURROGATE(unit)) {
            return kIdnUnpairedSurrogate;
        } else {
            points.push_back(unit);
        }
    }
    return kIdnSuccess;
}

// The mapping drops what maps to nothing and folds case. Folding is done again after a
// compatibility form, so that what the normalisation step makes of a folded character
// (U+2103 becomes a degree sign and a capital C) is folded too.
int32_t mapLabel(CodePoints& points) {
    CodePoints kept;
    for (int64_t c : points)
        if (!mapsToNothing(c)) kept.push_back(c);
    if (kept.empty()) return kIdnMappedToNothing;
    Utf16 folded, compatible, refolded;
    if (!foldCase(toUtf16(kept), folded) || !compatibilityNormalise(folded, compatible) ||
        !foldCase(compatible, refolded))
        return kIdnMappedToNothing;
    points = toCodePoints(refolded);
    return points.empty() ? kIdnMappedToNothing : kIdnSuccess;
}

int32_t normaliseLabel(CodePoints& points) {
    if (points.empty()) return kIdnEmptyNormalisation;
    if (std::find(points.begin(), points.end(), 0) != points.end()) return kIdnNulInLabel;
    Utf16 normalised;
    if (!compatibilityNormalise(toUtf16(points), normalised)) return kIdnNormalisedTooLong;
    CodePoints result = toCodePoints(normalised);
    if (result.size() > size_t(kMaxPreparedPoints)) return kIdnNormalisedTooLong;
    if (result.empty()) return kIdnEmptyNormalisation;
    points = std::move(result);
    return kIdnSuccess;
}

int32_t checkProhibited(const CodePoints& points) {
    for (int64_t c : points) {
        if (c > kMaxCodePoint) return kIdnBeyondUnicode;
        if (c >= 0x80 && c <= 0xA0) return kIdnProhibitedCharacter;
    }
    return kIdnSuccess;
}

// A label with a right-to-left character begins and ends with one and holds no
// left-to-right character.
int32_t checkBidi(const CodePoints& points) {
    if (std::none_of(points.begin(), points.end(), isRightToLeft)) return kIdnSuccess;
    if (!isRightToLeft(points.front()) || !isRightToLeft(points.back())) return kIdnRightToLeftEnds;
    if (std::any_of(points.begin(), points.end(), isLeftToRight)) return kIdnRightToLeftHasL;
    return kIdnSuccess;
}

int32_t prepareLabel(const char16_t* label, int32_t length, CodePoints& points) {
    if (int32_t result = decodeUtf16(label, length, points)) return result;
    if (int32_t result = mapLabel(points)) return result;
    if (int32_t result = normaliseLabel(points)) return result;
    if (int32_t result = checkProhibited(points)) return result;
    return checkBidi(points);
}

bool beginsWithAcePrefix(const CodePoints& points) {
    if (points.size() < kAcePrefixLength) return false;
    for (size_t i = 0; i < kAcePrefixLength; ++i)
        if (points[i] != kAcePrefix[i]) return false;
    return true;
}

// "xn--", the encoding and a NUL into `output` (capacity `*size`, at least
// kLabelBufferBytes); `*size` becomes the label's length. An encoding that would not
// leave room for the prefix and the NUL is too long.
int32_t punycodeLabel(const CodePoints& points, char* output, int32_t* size) {
    if (points.size() > size_t(kMaxLabelUnits)) return kIdnTooLong;
    char encoded[kLabelBufferBytes];
    size_t encodedLength = sizeof encoded;
    if (int32_t result = punycodeEncode(points.size(), points.data(), &encodedLength, encoded)) return result;
    if (encodedLength + kAcePrefixLength + 1 > size_t(*size)) return kIdnTooLong;
    std::memcpy(output, kAcePrefix, kAcePrefixLength);
    std::memcpy(output + kAcePrefixLength, encoded, encodedLength);
    output[kAcePrefixLength + encodedLength] = '\0';
    *size = int32_t(kAcePrefixLength + encodedLength);
    return kIdnSuccess;
}

}  // namespace

int32_t labelToAscii(const char16_t* label, int32_t length, char* output, int32_t* size) {
    if (!label || !output || !size || length < 1 || *size < 1) return kIdnBadArguments;
    if (length > kMaxLabelUnits || *size < kLabelBufferBytes) return kIdnTooLong;

    CodePoints points;
    if (std::all_of(label, label + length, [](char16_t unit) { return unit < 128; })) {
        points.assign(label, label + length);
    } else if (int32_t result = prepareLabel(label, length, points)) {
        return result;
    }

    if (!std::all_of(points.begin(), points.end(), isHostCharacter)) return kIdnNotHostCharacter;
    if (points.front() == '-' || points.back() == '-') return kIdnHyphenAtEnd;

    if (std::any_of(points.begin(), points.end(), [](int64_t c) { return c >= 128; })) {
        if (beginsWithAcePrefix(points)) return kIdnAlreadyEncoded;
        if (int32_t result = punycodeLabel(points, output, size)) return result;
        return *size >= 1 && *size <= kMaxLabelBytes ? kIdnSuccess : kIdnLabelLength;
    }

    // An ASCII label has at most kMaxLabelUnits code points, within the capacity.
    for (size_t i = 0; i < points.size(); ++i) output[i] = static_cast<char>(points[i]);
    output[points.size()] = '\0';
    *size = int32_t(points.size());
    return *size >= 1 && *size <= kMaxLabelBytes ? kIdnSuccess : kIdnLabelLength;
}

int32_t domainToAscii(const char16_t* text, int32_t length, char* output, int32_t* size) {
    if (!text || !output || !size || length < 1 || *size < 1) return kIdnBadArguments;
    if (length > kMaxDomainUnits || *size < kMaxDomainBytes) return kIdnTooLong;

    std::string name;
    for (int32_t start = 0;;) {
        int32_t end = start;
        while (end < length && !isLabelSeparator(text[end])) ++end;
        if (end > start) {
            char label[kLabelBufferBytes];
            int32_t labelSize = sizeof label;
            if (int32_t result = labelToAscii(text + start, end - start, label, &labelSize)) return result;
            if (name.size() + size_t(labelSize) > size_t(kMaxDomainBytes)) return kIdnTooLong;
            name.append(label, size_t(labelSize));
        }
        if (end == length) break;
        if (name.size() + 1 > size_t(kMaxDomainBytes)) return kIdnTooLong;
        name += '.';
        start = end + 1;
    }

    std::memcpy(output, name.data(), name.size());
    if (name.size() < size_t(*size)) output[name.size()] = '\0';
    *size = int32_t(name.size());
    return kIdnSuccess;
}

// The output is checked too: it is zeroed before anything else.
int32_t idnToAscii(const char16_t* text, int32_t length, char* output, int32_t* size, int32_t* error) {
    if (!text || !output || !size || !error || length < 1 || *size < kMinIdnOutputBytes)
        return kIdnBadArguments;
    std::memset(output, 0, size_t(*size));
    *error = 0;
    const int32_t result = domainToAscii(text, length, output, size);
    if (result == kIdnSuccess) return kIdnSuccess;
    *error = result;
    return kIdnFailed;
}

}  // namespace ios
