#pragma once
// The Punycode encoding of RFC 3492: a label's code points as the letters, digits and
// hyphen that host names allow. Its parameters are the RFC's: base 36, tmin 1, tmax 26,
// skew 38, damp 700, initial bias 72, initial n 128, delimiter '-'; digits 0 to 25 are
// 'a' to 'z' and 26 to 35 are '0' to '9'.

#include <cstddef>
#include <cstdint>

namespace ios {

enum PunycodeResult : int32_t {
    kPunycodeSuccess = 0,
    kPunycodeBigOutput = 1,  // the encoding does not fit in the output
    kPunycodeOverflow = 3,   // a delta exceeds what the encoder can count
};

// Encodes `count` code points into `output`, whose capacity `*size` gives in bytes; on
// success `*size` becomes the encoding's length (no terminating NUL is written). The
// basic code points (below 128) come first, then the delimiter when there were any,
// then the deltas of the others.
int32_t punycodeEncode(size_t count, const int64_t* codePoints, size_t* size, char* output);

}  // namespace ios
