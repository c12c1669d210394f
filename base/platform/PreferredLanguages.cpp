/*
 * Builds the language list on first request and hands out copies of the stored one afterwards.
 * Installing a provider empties the store under the same lock, so the next request asks the new
 * provider. With none installed, the environment provider is used.
 */
#include "base/platform/PreferredLanguages.h"

#include <mutex>

#include "base/platform/EnvironmentLanguagesProvider.h"
#include "base/platform/LocaleId.h"

namespace Zunder {

namespace {

// The cached list is valid only while `filled` is set; both change under `mutex`, so a
// reader never sees a half-written list. Destroyed at process exit, which clears it.
struct PreferredLanguagesCache {
    std::mutex mutex;
    bool filled = false;
    VantorString list;
    PreferredLanguagesProvider* provider = nullptr;

    ~PreferredLanguagesCache() { filled = false; }
};

PreferredLanguagesCache& cache() {
    static PreferredLanguagesCache instance;
    return instance;
}

EnvironmentLanguagesProvider& environmentProvider() {
    static EnvironmentLanguagesProvider instance;
    return instance;
}

}  // namespace

void setPreferredLanguagesProvider(PreferredLanguagesProvider* provider) {
    PreferredLanguagesCache& holder = cache();
    std::lock_guard<std::mutex> lock(holder.mutex);
    holder.provider = provider;
    holder.filled = false;
    holder.list.clear();
}

VantorString getPreferredLanguages() {
    PreferredLanguagesCache& holder = cache();
    // The lock stays held while the provider runs, so threads asking at once compute the list a
    // single time. A provider must not call back into this function or the setter, as the mutex is
    // not recursive.
    std::lock_guard<std::mutex> lock(holder.mutex);
    if (holder.filled) return holder.list;

    PreferredLanguagesProvider& provider = holder.provider ? *holder.provider : environmentProvider();
    VantorString list("");
    if (auto identifiers = provider.languageIdentifiers()) {
        for (const VantorString& identifier : *identifiers) {
            LocaleId locale;
            if (!locale.parse(identifier.buffer())) continue;
            // The separator goes in only before a second or later name, so skipped identifiers
            // leave no empty fields.
            if (list.length() > 0) list.appendChar(';');
            VantorString name = locale.toName('-');
            list.append(name.buffer());
        }
    }
    if (list.length() == 0) list = "en";
    holder.list = list;
    holder.filled = true;
    return list;
}

}  // namespace Zunder
