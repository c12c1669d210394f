#pragma once

#include <cstdio>
#include <string>

#include "host/eagl/PresentedFrame.h"

namespace host {

// Writes the frame as an 8-bit RGBA PNG file at `path`; throws std::runtime_error with
// the reason when the file cannot be written.
void writePresentedFramePNG(const PresentedFrame& frame, const std::string& path);
// The same into an open file, which the caller closes: the exception's text is the
// reason alone, and a failure of the file itself shows in its error indicator.
void writePresentedFramePNG(const PresentedFrame& frame, std::FILE* file);

}  // namespace host
