#pragma once
// Bundle files for the file-manager and configuration tests, written as text.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/bundle/ApplicationContainer.h"

namespace coreplayer {

using bundlewriter::ApplicationContainer;
using bundlewriter::ContainerDescription;

inline std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

inline ContainerDescription withBundleFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    ContainerDescription description;
    for (const auto& [name, text] : files) description.bundleFiles.push_back({name, bytesOf(text)});
    return description;
}

}  // namespace coreplayer
