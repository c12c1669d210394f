#pragma once
// The user's preferred languages as one ";"-separated list of locale names
// ("fr-CA;en"), computed once per process from a provider and kept until the provider
// changes. Identifiers that do not parse are left out; an empty result is "en".

#include "base/platform/PreferredLanguagesProvider.h"
#include "base/text/VantorString.h"

namespace Zunder {

// Installs a provider (null restores the environment one) and forgets the cached list.
// The caller keeps ownership and keeps it alive until it is replaced.
void setPreferredLanguagesProvider(PreferredLanguagesProvider* provider);

VantorString getPreferredLanguages();

}  // namespace Zunder
