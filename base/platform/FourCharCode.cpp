#include "base/platform/FourCharCode.h"

#include "base/text/ByteString.h"

namespace Zunder {

char* fourCharCodeToString(uint32_t code) {
    const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), '\0'};
    return copyCString(text);
}

}  // namespace Zunder
