#pragma once
// The result codes the security framework's calls share.

#include "host/corefoundation/MacTypes.h"

namespace host {

constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecParam = -50;

}  // namespace host
