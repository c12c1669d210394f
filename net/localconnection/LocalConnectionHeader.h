#pragma once
// The header of a received LocalConnection message: the AMF0 values before the
// arguments, whose shape tells the form the sender wrote for the target's protocol
// version:
//   form 6  name, host, method
//   form 7  name, host, exactness flag, https flag, method
//   form 8  as 7, then sandbox type, SWF version, (the file path for sandbox type 1), method
//   form 9  as 8, then a number, method
// Only strings (short or long), booleans and numbers appear here; a value of another
// kind where the form needs one, or bytes that end inside a value, make the header
// malformed.

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

struct LocalConnectionHeader {
    std::string host;
    std::string methodName;
    int form = 0;
    bool exactDomain = false;
    bool https = true;
    int32_t sandboxType = 1;
    int32_t swfVersion = 0;
    std::string filePath;
    double formNineNumber = 0;
};

// The number of bytes the header takes (the arguments follow), or 0 when it is malformed.
size_t parseLocalConnectionHeader(const uint8_t* data, size_t size, LocalConnectionHeader& header);

}  // namespace net
