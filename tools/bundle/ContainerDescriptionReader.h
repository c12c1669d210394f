#pragma once

// Reads a container description (BundleDescription.md). File contents are
// text, hexadecimal bytes, a file to copy (relative to the given folder) or a
// scene description, which becomes the movie it describes.

#include <stdexcept>
#include <string>

#include "tools/bundle/ApplicationContainer.h"

namespace bundlewriter {

class ContainerDescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

ContainerDescription readContainerDescription(const std::string& jsonText, const std::string& baseFolder);

}  // namespace bundlewriter
