#pragma once
// The user's languages from the environment: LANGUAGE (a ":"-separated list) when it is
// set and not empty, else LANG. Each identifier loses its ".codeset" and "@modifier";
// "C" and "POSIX" name no language.

#include "base/platform/PreferredLanguagesProvider.h"

namespace Zunder {

class EnvironmentLanguagesProvider final : public PreferredLanguagesProvider {
public:
    std::optional<std::vector<VantorString>> languageIdentifiers() override;
};

}  // namespace Zunder
