#pragma once
// The file forms of an image: JPEG at a quality from 0 to 1, or PNG with its alpha. Each
// encodes the image's pixels as stored (its orientation is not applied) and answers
// none for an image without pixels or when the encoder fails.

#include <cstdint>
#include <optional>
#include <vector>

#include "host/uikit/UIImage.h"

namespace host {

std::optional<std::vector<uint8_t>> UIImageJPEGRepresentation(const UIImage& image, double quality);
std::optional<std::vector<uint8_t>> UIImagePNGRepresentation(const UIImage& image);

}  // namespace host
