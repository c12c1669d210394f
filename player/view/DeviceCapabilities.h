#pragma once
// What the player tells scripts about the device and itself: the device profile the
// shell gives (system name, version and model, idiom, scales, key-window size and the
// preferred languages, in the device's order), and the capability record the player
// derives from it once, when it builds its legacy global object, to fill
// `System.capabilities` (the script class `Capabilities` reads that object back).
//
// A profile starts as the stand-in device does: an iPhone10,3 phone on system 14.0, a
// 375 by 812 point key window at scale 3, no preferred language. The record's fields
// hold this platform's fixed answers except where the profile, the player's settings
// or the root movie decide; `serverString` is built from the other fields, so it is
// made after all of them are final.

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct DeviceProfile {
    std::string systemName = "iOS";
    std::string systemVersion = "14.0";
    std::string model = "iPhone10,3";
    bool tablet = false;
    // Pixels per point of the main screen, and the engine's own scale factor.
    double screenScale = 3.0;
    double scaleFactor = 3.0;
    // The key window's bounds, in points.
    double windowWidth = 375;
    double windowHeight = 812;
    // Locale identifiers as the user defaults list them.
    std::vector<std::string> preferredLanguages;
};

// The one language code scripts see for the first preferred language ("en" without
// one): its language subtag, with the script subtag for the languages written in more
// than one script ("zh-Hant" as "zh-TW", "zh-Hans" as "zh-CN"), kept when it is one of
// the codes the player knows, else "xu".
std::string capabilitiesLanguage(const std::vector<std::string>& preferredLanguages);
// A locale identifier in the platform's canonical form: its subtags ("-" or "_" between
// them) joined by "-", the language in lower case, a script in title case, a region in
// upper case ("zh_hant_tw" gives "zh-Hant-TW").
std::string canonicalLocaleIdentifier(const std::string& identifier);
// "<system name> <version> <model>", "iOS" written "iPhone OS"; empty parts and their
// blanks left out.
std::string capabilitiesOsText(const DeviceProfile& profile);
int32_t capabilitiesScreenDpi(const DeviceProfile& profile);
uint32_t capabilitiesResolutionX(const DeviceProfile& profile);
uint32_t capabilitiesResolutionY(const DeviceProfile& profile);

struct CapabilitiesRecord {
    bool avHardwareDisable = false;
    std::string cpuArchitecture = "ARM";
    bool hasAccessibility = false;
    bool hasAudio = true;
    bool hasAudioEncoder = true;
    bool hasEmbeddedVideo = true;
    bool hasIME = false;
    bool hasMP3 = true;
    bool hasPrinting = false;
    bool hasScreenBroadcast = false;
    bool hasScreenPlayback = false;
    bool hasStreamingAudio = true;
    bool hasStreamingVideo = true;
    bool hasTLS = true;
    bool hasVideoEncoder = true;
    bool isDebugger = false;
    bool isEmbeddedInDovrek = false;
    std::string language;
    std::vector<std::string> languages;
    bool localFileReadDisable = false;
    std::string manufacturer;
    std::string maxLevelIDC = "5.1";
    std::string os;
    int32_t pixelAspectRatio = 1;
    std::string playerType = "Desktop";
    std::string screenColor = "color";
    int32_t screenDPI = 0;
    uint32_t screenResolutionX = 0;
    uint32_t screenResolutionY = 0;
    bool supports32BitProcesses = true;
    bool supports64BitProcesses = false;
    std::string version = "VEZ 28,0,0,126";
    // The version as the server string names it.
    std::string serverVersion = "IOS 28,0,0,126";
    bool windowlessDisable = true;
    std::string serverString;
};

struct CapabilitiesSettings {
    bool avHardwareDisable = false;
    bool localFileReadDisable = false;
    bool isDebugger = false;
    int32_t rootSwfVersion = 0;
};

// The whole record for a device, the player's settings and its root movie, server
// string included.
CapabilitiesRecord capabilitiesOf(const DeviceProfile& profile, const CapabilitiesSettings& settings);
// The summary for servers: every flag as "t" or "f", the version with its blanks and
// commas escaped, and this platform's fields with their blanks as %20.
std::string capabilitiesServerString(const CapabilitiesRecord& record);

}  // namespace coreplayer
