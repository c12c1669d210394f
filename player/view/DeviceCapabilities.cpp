/*
 * Turns a device profile and the player's settings into a capabilities record, then encodes that
 * record as one string of key=value pairs. Locale identifiers are split into subtags and put in
 * canonical case first, so the later table look-ups can compare exactly. The record's other fields
 * must be filled before the string is built, because the string is made from the record alone.
 */
#include "player/view/DeviceCapabilities.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace coreplayer {

namespace {

// For these languages the script subtag stays part of the code; for others it is dropped.
constexpr const char* kScriptedLanguages[] = {"az", "bs", "ha", "iu", "sr", "tg", "uz", "zh"};
constexpr const char* kKnownLanguages[] = {"en", "ja", "fr", "de", "ko", "es", "it", "pt", "ru",
                                           "sv", "pl", "hu", "cs", "tr", "fi", "da", "no", "nl"};

// Empty pieces are kept, so "en__US" gives "en", "" and "US". The result has at least one element
// even for empty text, which capabilitiesLanguage relies on when it takes the front.
std::vector<std::string> subtagsOf(const std::string& identifier) {
    std::vector<std::string> subtags;
    std::string current;
    for (char c : identifier) {
        if (c == '-' || c == '_') {
            subtags.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    subtags.push_back(current);
    return subtags;
}

bool isScriptSubtag(const std::string& subtag) {
    if (subtag.size() != 4) return false;
    for (char c : subtag)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// Two letters, or three digits.
bool isRegionSubtag(const std::string& subtag) {
    // The casts matter because the character functions are undefined for negative char values,
    // which bytes above 127 can be.
    if (subtag.size() == 2)
        return std::isalpha(static_cast<unsigned char>(subtag[0])) &&
               std::isalpha(static_cast<unsigned char>(subtag[1]));
    if (subtag.size() != 3) return false;
    for (char c : subtag)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

template <size_t N>
bool listed(const char* const (&table)[N], const std::string& code) {
    for (const char* entry : table)
        if (code == entry) return true;
    return false;
}

// With commasToo, "a b,c" becomes "a%20b%2Cc"; without it the comma stays.
std::string blanksEscaped(const std::string& text, bool commasToo) {
    std::string escaped;
    for (char c : text) {
        if (c == ' ')
            escaped += "%20";
        else if (c == ',' && commasToo)
            escaped += "%2C";
        else
            escaped += c;
    }
    return escaped;
}

const char* flag(bool value) {
    return value ? "t" : "f";
}
const char* word(bool value) {
    return value ? "true" : "false";
}

// The first call only measures. The second may write size() + 1 bytes because its terminator lands
// on the string's own closing null. The values pass through C variable arguments, so texts must be
// given as char pointers, not std::string.
std::string formatted(const char* format, auto... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(size_t(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

}  // namespace

// The platform's canonical form: subtags joined by "-", the language in lower case, a
// script in title case and a region in upper case; empty subtags are dropped and the
// others kept as they are.
std::string canonicalLocaleIdentifier(const std::string& identifier) {
    std::string canonical;
    // Counts only the subtags kept, so an empty piece does not shift the roles: "_en__us" still
    // becomes "en-US".
    size_t position = 0;
    for (std::string subtag : subtagsOf(identifier)) {
        if (subtag.empty()) continue;
        if (position == 0) {
            for (char& c : subtag) c = char(std::tolower(static_cast<unsigned char>(c)));
        } else if (position == 1 && isScriptSubtag(subtag)) {
            for (char& c : subtag) c = char(std::tolower(static_cast<unsigned char>(c)));
            subtag[0] = char(std::toupper(static_cast<unsigned char>(subtag[0])));
        } else if (position <= 2 && isRegionSubtag(subtag)) {
            // A region is accepted second or, after a script for instance, third: "zh_hant_tw"
            // becomes "zh-Hant-TW". Digits are unchanged by toupper, so "es_419" becomes "es-419".
            for (char& c : subtag) c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        if (!canonical.empty()) canonical += '-';
        canonical += subtag;
        ++position;
    }
    return canonical;
}

// Only the most preferred language counts, with "en" standing in for an empty list. The region is
// dropped, so "pt_BR" gives "pt".
std::string capabilitiesLanguage(const std::vector<std::string>& preferredLanguages) {
    const std::string first =
        preferredLanguages.empty() ? "en" : canonicalLocaleIdentifier(preferredLanguages.front());
    const std::vector<std::string> subtags = subtagsOf(first);
    std::string code = subtags.front();
    if (listed(kScriptedLanguages, code) && subtags.size() > 1 && isScriptSubtag(subtags[1]))
        code += "-" + subtags[1];
    if (code == "zh-Hant") return "zh-TW";
    if (code == "zh-Hans") return "zh-CN";
    // The known list holds no code with a script, so apart from the two Chinese cases above such a
    // code ends as "xu": "sr-Latn" does, for example.
    return listed(kKnownLanguages, code) ? code : "xu";
}

std::string capabilitiesOsText(const DeviceProfile& profile) {
    std::string name = profile.systemName;
    // Only the first match is replaced: "iOS" with version "16.1" starts the text as "iPhone OS
    // 16.1".
    if (const size_t at = name.find("iOS"); at != std::string::npos) name.replace(at, 3, "iPhone OS");
    std::string text;
    const std::string* parts[] = {&name, &profile.systemVersion, &profile.model};
    for (const std::string* part : parts) {
        if (part->empty()) continue;
        if (!text.empty()) text += ' ';
        text += *part;
    }
    return text;
}

int32_t capabilitiesScreenDpi(const DeviceProfile& profile) {
    // Parsing stops where the number ends, so "8.4.1" is read as 8.4. Text without a leading
    // number gives 0 and fails both version tests below.
    const double version = std::strtod(profile.systemVersion.c_str(), nullptr);
    int32_t dpi = profile.tablet ? 132 : 163;
    // Both scales must be exactly 2.0 here. A phone on version 9.3 then gets 326 and a tablet 264.
    if (version >= 4.0 && profile.screenScale == 2.0 && profile.scaleFactor == 2.0)
        dpi = profile.tablet ? 264 : 326;
    // Tested last, so it overrides the values above, for tablets as well.
    if (profile.scaleFactor == 3.0 && version >= 8.0) dpi = 401;
    return dpi;
}

uint32_t capabilitiesResolutionX(const DeviceProfile& profile) {
    // The conversion drops the fraction: a scale factor of 1.5 and a width of 375 give 562.5,
    // stored as 562. The product must not be negative, since converting such a double to unsigned
    // is undefined.
    return uint32_t(profile.scaleFactor * profile.windowWidth);
}

uint32_t capabilitiesResolutionY(const DeviceProfile& profile) {
    return uint32_t(profile.scaleFactor * profile.windowHeight);
}

CapabilitiesRecord capabilitiesOf(const DeviceProfile& profile, const CapabilitiesSettings& settings) {
    CapabilitiesRecord record;
    record.avHardwareDisable = settings.avHardwareDisable;
    record.localFileReadDisable = settings.localFileReadDisable;
    record.isDebugger = settings.isDebugger;
    // Version 8 itself still takes the second name.
    record.manufacturer = settings.rootSwfVersion > 8 ? "Quarn iOS" : "Ostrevan iOS";
    record.language = capabilitiesLanguage(profile.preferredLanguages);
    for (const std::string& language : profile.preferredLanguages)
        record.languages.push_back(canonicalLocaleIdentifier(language));
    record.os = capabilitiesOsText(profile);
    record.screenDPI = capabilitiesScreenDpi(profile);
    record.screenResolutionX = capabilitiesResolutionX(profile);
    record.screenResolutionY = capabilitiesResolutionY(profile);
    // Stays last, since it reads the fields set above.
    record.serverString = capabilitiesServerString(record);
    return record;
}

std::string capabilitiesServerString(const CapabilitiesRecord& r) {
    std::string languageList;
    for (const std::string& language : r.languages) {
        if (!languageList.empty()) languageList += ';';
        languageList += language;
    }
    // The suffix is built apart so that its blanks can be escaped in one pass while commas stay as
    // they are. The language list is inside it and gets the same treatment.
    const std::string suffix =
        formatted("&M=%s&R=%ux%u&COL=%s&AR=%d&OS=%s&ARCH=%s&L=%s&IME=%s&PR32=%s&PR64=%s",
                  r.manufacturer.c_str(), r.screenResolutionX, r.screenResolutionY, r.screenColor.c_str(),
                  r.pixelAspectRatio, r.os.c_str(), r.cpuArchitecture.c_str(), r.language.c_str(),
                  word(r.hasIME), word(r.supports32BitProcesses), word(r.supports64BitProcesses)) +
        "&LS=" + languageList;
    // The suffix fills the second placeholder after "V=", so its pairs stand between V and PT. The
    // values must match the placeholders in order and type. The escaped temporaries live until the
    // whole call ends, which keeps their pointers valid through both formatting passes.
    return formatted(
        "A=%s&SA=%s&SV=%s&EV=%s&MP3=%s&AE=%s&VE=%s&ACC=%s&PR=%s&SP=%s&SB=%s&DEB=%s&V=%s%s&PT=%s"
        "&AVD=%s&LFD=%s&WD=%s&TLS=%s&ML=%s&DP=%d",
        flag(r.hasAudio), flag(r.hasStreamingAudio), flag(r.hasStreamingVideo), flag(r.hasEmbeddedVideo),
        flag(r.hasMP3), flag(r.hasAudioEncoder), flag(r.hasVideoEncoder), flag(r.hasAccessibility),
        flag(r.hasPrinting), flag(r.hasScreenPlayback), flag(r.hasScreenBroadcast), flag(r.isDebugger),
        blanksEscaped(r.serverVersion, true).c_str(), blanksEscaped(suffix, false).c_str(),
        r.playerType.c_str(), flag(r.avHardwareDisable), flag(r.localFileReadDisable),
        flag(r.windowlessDisable), flag(r.hasTLS), r.maxLevelIDC.c_str(), r.screenDPI);
}

}  // namespace coreplayer
