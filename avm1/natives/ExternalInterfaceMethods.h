#pragma once
// The method indexes of the ExternalInterface natives, `ASnative(14, index)`.

#include <cstdint>

namespace avm1 {

struct ExternalInterfaceMethod {
    enum : uint64_t {
        kInitScript = 0,
        kObjectId = 1,
        kAddCallback = 2,
        kEvaluate = 3,
        kCallOut = 4,
        kEscapeXml = 5,
        kUnescapeXml = 6,
        kQuoteForScript = 7,
        kActiveX = 8,
        kAvailable = 100,
    };
};

}  // namespace avm1
