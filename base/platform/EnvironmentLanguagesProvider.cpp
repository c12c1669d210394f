#include "base/platform/EnvironmentLanguagesProvider.h"

#include <cstring>

#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

void appendIdentifier(std::vector<VantorString>& identifiers, const char* start, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (start[i] == '.' || start[i] == '@') {
            length = i;
            break;
        }
    }
    VantorString identifier;
    identifier.assign(start, int(length));
    if (identifier.length() == 0 || identifier.equalsCString("C") || identifier.equalsCString("POSIX"))
        return;
    identifiers.push_back(identifier);
}

}  // namespace

std::optional<std::vector<VantorString>> EnvironmentLanguagesProvider::languageIdentifiers() {
    const char* value = vmpiGetenv("LANGUAGE");
    if (!value || !*value) value = vmpiGetenv("LANG");
    if (!value || !*value) return std::nullopt;
    std::vector<VantorString> identifiers;
    for (const char* start = value;;) {
        const char* end = std::strchr(start, ':');
        const size_t length = end ? size_t(end - start) : std::strlen(start);
        appendIdentifier(identifiers, start, length);
        if (!end) break;
        start = end + 1;
    }
    return identifiers;
}

}  // namespace Zunder
