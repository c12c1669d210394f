#pragma once
// An activity handed over from another device or application: its type and, for a web
// activity, the page it was on.

#include <optional>
#include <string>

#include "host/foundation/NSURL.h"

namespace host {

inline constexpr const char* NSUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

struct NSUserActivity {
    std::string activityType;
    std::optional<NSURL> webpageURL;
};

}  // namespace host
