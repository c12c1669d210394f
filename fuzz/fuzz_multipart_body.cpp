// Bytes from outside as a request: a Content-Type value, a NUL, then the body. Whatever they
// hold the check answers harmless or refused, and a body whose content type does not say
// multipart is always harmless.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "player/net/MultipartBodyCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    if (split == std::string::npos) return 0;
    const std::string contentType = input.substr(0, split), body = input.substr(split + 1);
    const int verdict = coreplayer::MultipartBodyCheck::checkMultipartBody(contentType.c_str(), body.data(),
                                                                           int32_t(body.size()));
    if (verdict != 0 && verdict != 1) __builtin_trap();
    if (!body.empty() && !contentType.empty() && strcasestr(contentType.c_str(), "multipart") == nullptr &&
        verdict != 0)
        __builtin_trap();
    return 0;
}
