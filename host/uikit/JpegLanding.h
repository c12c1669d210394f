#pragma once
// Where libjpeg's fatal errors land in the stand-ins that encode and decode JPEG: the
// error manager's exit jumps back to the `setjmp` of the frame that set `landing`, whose
// locals must be trivially destructible (no C++ object lives across the library's
// frames).

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace host {

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf landing;
};

inline void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->landing, 1);
}

}  // namespace host
