#pragma once

#include <string>

#include "host/eagl/PresentedFrame.h"

namespace host {

// Writes the frame as an 8-bit RGBA PNG file at `path`; throws std::runtime_error with
// the reason when the file cannot be written.
void writePresentedFramePNG(const PresentedFrame& frame, const std::string& path);

}  // namespace host
