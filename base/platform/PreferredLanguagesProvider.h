#pragma once
// Where the user's language identifiers come from, most preferred first, each already
// in the platform's canonical form. No value means the user set no preference.

#include <optional>
#include <vector>

#include "base/text/VantorString.h"

namespace Zunder {

class PreferredLanguagesProvider {
public:
    virtual ~PreferredLanguagesProvider() = default;
    virtual std::optional<std::vector<VantorString>> languageIdentifiers() = 0;
};

}  // namespace Zunder
