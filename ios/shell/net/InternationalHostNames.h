#pragma once
// Host names with characters beyond ASCII, in the ASCII form a URL carries. The name is
// split into labels at the four full stops (U+002E, U+3002, U+FF0E, U+FF61); a label of
// ASCII code units is taken as it is, any other is prepared first: code points, case
// folding (characters that fold to nothing go), compatibility normalisation (NFKC), the
// prohibited characters and the right-to-left rule, in that order, the first failing
// step giving the result. Each label is then held to the host-name characters and, when
// something beyond ASCII is left, written as "xn--" and its Punycode encoding.
//
// Every length is bounded before a byte is written: a name of at most kMaxDomainUnits
// code units, a label of at most kMaxLabelUnits, at most kMaxPreparedPoints code points
// after normalisation, and at most kMaxDomainBytes of output.

#include <cstddef>
#include <cstdint>

namespace ios {

enum IdnResult : int32_t {
    kIdnSuccess = 0,
    kIdnBadArguments = 1,  // also: the Punycode output does not fit
    kIdnTooLong = 3,       // input or output over its limit, or Punycode overflow
    kIdnFailed = 4,        // idnToAscii only; the detail goes through its error output
    kIdnProhibitedCharacter = 201,
    kIdnNulInLabel = 202,
    kIdnRightToLeftEnds = 203,  // an R/AL label that does not begin and end with R/AL
    kIdnRightToLeftHasL = 204,  // an R/AL label that holds an L character
    kIdnEmptyNormalisation = 205,
    kIdnNormalisedTooLong = 207,
    kIdnMappedToNothing = 208,
    kIdnBeyondUnicode = 209,
    kIdnNotHostCharacter = 300,
    kIdnHyphenAtEnd = 301,
    kIdnAlreadyEncoded = 302,  // a label beyond ASCII that begins with "xn--"
    kIdnLabelLength = 303,     // a label outside 1 to 63 bytes
    kIdnUnpairedSurrogate = 400,
};

constexpr int32_t kMaxDomainUnits = 1024;
constexpr int32_t kMaxDomainBytes = 1024;
constexpr int32_t kMaxLabelUnits = 128;
constexpr int32_t kMaxPreparedPoints = 256;
constexpr int32_t kLabelBufferBytes = 256;
constexpr int32_t kMinIdnOutputBytes = 256;

// The conversion the URL builder calls: 1 for a null text, size or error, a length below
// 1 or a capacity (`*size`) below kMinIdnOutputBytes; otherwise the whole capacity is
// zeroed, `*error` set to 0 and the name converted. 0 on success (`*size` its length,
// NUL-terminated when room is left), else 4 with the detailed result in `*error`.
int32_t idnToAscii(const char16_t* text, int32_t length, char* output, int32_t* size, int32_t* error);

// A whole name: 1 for null pointers or a length or capacity below 1; 3 for a length over
// kMaxDomainUnits, a capacity below kMaxDomainBytes or an output that would exceed it.
// Empty labels keep their dots. `*size` becomes the output's length.
int32_t domainToAscii(const char16_t* text, int32_t length, char* output, int32_t* size);

// One label: 1 for null pointers or a length or capacity below 1; 3 for a label over
// kMaxLabelUnits code units or a capacity below kLabelBufferBytes. `*size` becomes the
// label's length; the output is NUL-terminated.
int32_t labelToAscii(const char16_t* label, int32_t length, char* output, int32_t* size);

}  // namespace ios
