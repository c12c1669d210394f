/*
 * Answers settings from the main bundle's Info.plist, picks the launch image for the device, and
 * holds the launch arguments. Most getters pass a cache field, a key and the matching default
 * field to the cached helpers, which store what they find. The launch image choice runs from
 * currentLaunchImage through the orientation routines down to launchImageFileBase, which builds
 * the file name stem. defaultImage may set m_landscapeImageAbsent on the way, and later stems and
 * rotations depend on it, so the order of those calls matters. The launch arguments sit apart from
 * the caches, under a mutex.
 */
#include "ios/shell/runtime/CTAppDescriptor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "host/foundation/NSBundle.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIImage.h"
#include "host/uikit/UIScreen.h"
#include "ios/shell/runtime/CTImageExtensions.h"

namespace ios {

using host::NSBundle;
using host::PropertyListValue;
using host::UIImage;

namespace {

std::string lastPathComponent(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned. A
    // path ending in a slash gives the empty text.
    return path.substr(path.rfind('/') + 1);
}

std::string withoutPathExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The longer side of the main screen's bounds in points, truncated.
int screenLength() {
    host::CGSize size = host::UIScreen::mainScreen().bounds().size;
    return static_cast<int>(std::max(size.width, size.height));
}

bool isLandscapeInterfaceOrientation(int64_t orientation) {
    return orientation == 3 || orientation == 4;
}

bool isLargestPhoneScreen(int length) {
    return length == 812 || length == 736;
}

bool isLandscapeSuffix(const std::string& suffix) {
    return suffix == "LandscapeLeft" || suffix == "LandscapeRight" || suffix == "Landscape";
}

// The system version's leading number, as its text's float value reads it.
bool systemVersionIsBelow8() {
    return std::strtod(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr) < 8.0;
}

// The default root content: the bundle's folder name and the executable's name with
// ".swf". A bundle that names no executable has one of the bundle's own name, as
// the packager lays it out; without a main bundle the application is TestApp.
std::string defaultInitialWindowContent() {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return "TestApp.app/TestApp.swf";
    std::string bundleName = lastPathComponent(bundle->bundlePath());
    std::string executable = bundle->executablePath();
    // An executable at "/x/Demo.app/Demo" in the bundle "/x/Demo.app" gives "Demo.app/Demo.swf";
    // with an empty executable path the name comes from "Demo.app" less its extension, which gives
    // the same text.
    std::string executableName =
        executable.empty() ? withoutPathExtension(bundleName) : lastPathComponent(executable);
    return bundleName + "/" + executableName + ".swf";
}

}  // namespace

CTAppDescriptor& CTAppDescriptor::activeDescriptor() {
    // Made on the first call and never deleted, so the returned reference stays good until the
    // process ends. The default descriptor is made first, as the argument.
    static CTAppDescriptor* active = new CTAppDescriptor(FilledWith::InfoPlist, &defaultDescriptor());
    return *active;
}

CTAppDescriptor& CTAppDescriptor::defaultDescriptor() {
    static CTAppDescriptor* defaults = new CTAppDescriptor(FilledWith::Defaults, nullptr);
    return *defaults;
}

CTAppDescriptor::CTAppDescriptor() : CTAppDescriptor(FilledWith::InfoPlist, nullptr) {}

CTAppDescriptor::CTAppDescriptor(FilledWith filling, CTAppDescriptor* defaults) : m_defaults(defaults) {
    if (filling == FilledWith::Defaults) {
        // Pointing at itself is what marks a default descriptor: isDefaultDescriptor tests this,
        // and infoValue then answers null without touching the bundle.
        m_defaults = this;
        fillWithDefaults();
    } else if (!m_defaults) {
        // The nested descriptor takes the Defaults branch, so construction goes one level deep.
        // m_ownDefaults keeps it alive as long as m_defaults points to it.
        m_ownDefaults.reset(new CTAppDescriptor(FilledWith::Defaults, nullptr));
        m_defaults = m_ownDefaults.get();
    }
}

CTAppDescriptor::~CTAppDescriptor() = default;

// Each flag and number set here counts as read except the port, whose -1 equals kNotRead; asking
// for it just copies the same -1 back. debugHost and the two device lists stay unset, since their
// getters use no default.
void CTAppDescriptor::fillWithDefaults() {
    m_initialWindowContent = defaultInitialWindowContent();
    m_initialWindowTitle = "TestApp";
    m_version = "1.0";
    m_namespaceURI.emplace(kDescriptorNamespacePrefix);
    *m_namespaceURI += "2.7";
    m_appID = kDefaultApplicationId;
    m_renderMode = "auto";
    m_softKeyboardBehavior = "pan";
    m_displayMode = "standard";
    m_incomingDebugPort = -1;
    m_autoOrients = 0;
    m_wantsLandscape = 0;
    m_wantsPortrait = 0;
    m_hasDefaultOrientation = 0;
    m_wantsFullScreen = 1;
    m_exitsOnSuspend = 0;
    m_resolveURLAgainstRootSWF = 0;
    m_maxSWFMajorVersion = 39;
    m_wantsTextureUploadTracking = 0;
    m_debugMode = 0;
    m_enablePingback = 0;
    m_pushNotificationEnabled = 0;
    m_isPadDevice = 0;
    m_extensions = std::vector<std::string>{};
}

const PropertyListValue* CTAppDescriptor::infoValue(const std::string& key) const {
    if (isDefaultDescriptor()) return nullptr;
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
}

std::optional<std::string> CTAppDescriptor::infoString(const std::string& key) const {
    const PropertyListValue* value = infoValue(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::string CTAppDescriptor::cachedString(std::optional<std::string>& field, const char* key,
                                          std::optional<std::string> CTAppDescriptor::*defaultField) {
    if (field) return *field;
    field = infoString(key);
    // The default is copied into the field, so later calls return at the first line even when the
    // key is absent. value_or covers a default field that holds no text itself.
    if (!field) field = m_defaults->*defaultField;
    return field.value_or(std::string());
}

std::optional<std::string> CTAppDescriptor::cachedStringWithoutDefault(std::optional<std::string>& field,
                                                                       const char* key) {
    // Absence is not stored: an empty field makes the next call look the key up again, and the
    // caller gets nullopt until the key has a string.
    if (!field) field = infoString(key);
    return field;
}

int32_t CTAppDescriptor::cachedInt(int32_t& field, const char* key, int32_t CTAppDescriptor::*defaultField) {
    if (field != kNotRead) return field;
    const PropertyListValue* value = infoValue(key);
    // A stored value of -1 looks the same as kNotRead, so the port's key is read again on each
    // call for as long as the answer is -1.
    field = value ? value->intValue() : m_defaults->*defaultField;
    return field;
}

int32_t CTAppDescriptor::cachedBool(int32_t& field, const char* key, int32_t CTAppDescriptor::*defaultField) {
    if (field != kNotRead) return field;
    const PropertyListValue* value = infoValue(key);
    // The bool is widened to 0 or 1, so a value found in the plist can never be mistaken for
    // kNotRead.
    field = value ? int32_t{value->boolValue()} : m_defaults->*defaultField;
    return field;
}

int32_t CTAppDescriptor::cachedAspectRatio(int32_t& field, const char* aspectRatio) {
    // A missing key compares unequal to the text, so it stores 0. The match is exact and
    // case-sensitive; a value that is neither of the two names leaves both wantsLandscape and
    // wantsPortrait false.
    if (field == kNotRead) field = infoString("CTAspectRatio") == aspectRatio;
    return field;
}

std::string CTAppDescriptor::initialWindowContent() {
    return cachedString(m_initialWindowContent, "CTInitialWindowContent",
                        &CTAppDescriptor::m_initialWindowContent);
}

std::string CTAppDescriptor::initialWindowTitle() {
    return cachedString(m_initialWindowTitle, "CTInitialWindowTitle", &CTAppDescriptor::m_initialWindowTitle);
}

std::string CTAppDescriptor::version() {
    return cachedString(m_version, "CFBundleShortVersionString", &CTAppDescriptor::m_version);
}

std::string CTAppDescriptor::namespaceURI() {
    return cachedString(m_namespaceURI, "CTNamespaceURI", &CTAppDescriptor::m_namespaceURI);
}

std::string CTAppDescriptor::appID() {
    return cachedString(m_appID, "CFBundleIdentifier", &CTAppDescriptor::m_appID);
}

std::string CTAppDescriptor::softKeyboardBehavior() {
    return cachedString(m_softKeyboardBehavior, "CTSoftKeyboardBehavior",
                        &CTAppDescriptor::m_softKeyboardBehavior);
}

std::optional<std::string> CTAppDescriptor::debugHost() {
    return cachedStringWithoutDefault(m_debugHost, "DebugHost");
}

std::string CTAppDescriptor::displayMode() {
    return cachedString(m_displayMode, "CTRequestedDisplayResolution", &CTAppDescriptor::m_displayMode);
}

std::optional<std::string> CTAppDescriptor::forceRenderModeCPUDevices() {
    return cachedStringWithoutDefault(m_forceRenderModeCPUDevices, "CTForceRenderModeCPUDevices");
}

std::optional<std::string> CTAppDescriptor::displayModeExcludedDevices() {
    return cachedStringWithoutDefault(m_displayModeExcludedDevices, "CTDisplayResolutionExcludedDevices");
}

// A device the package lists as too weak for the GPU renders on the CPU. The list is
// matched once, when the mode is first read, and the answer is kept.
std::string CTAppDescriptor::renderMode() {
    if (m_renderMode) return *m_renderMode;
    // cachedString fills m_renderMode as well as returning it, which is why the code below can
    // overwrite the field and dereference it at the end. A mode that is already "cpu" skips the
    // device list.
    std::string mode = cachedString(m_renderMode, "renderMode", &CTAppDescriptor::m_renderMode);
    if (mode == "cpu") return mode;
    if (auto devices = forceRenderModeCPUDevices();
        devices && deviceListNamesMachine(*devices, host::UIDevice::currentDevice().machine()))
        m_renderMode = "cpu";
    return *m_renderMode;
}

// With the list "iPad2 iPhone3,1", the machine "iPad2,5" matches the first entry by prefix, while
// "iPhone3,2" matches nothing because the comma makes the second entry an exact name.
bool CTAppDescriptor::deviceListNamesMachine(const std::string& deviceList, const std::string& machine) {
    size_t start = 0;
    while (start <= deviceList.size()) {
        size_t end = deviceList.find(' ', start);
        if (end == std::string::npos) end = deviceList.size();
        std::string entry = deviceList.substr(start, end - start);
        // start must move on before the empty-entry test, or a double blank would loop forever. At
        // the last entry end is the list's size, so start becomes size + 1 and ends the loop. An
        // empty list runs once with an empty entry and answers false.
        start = end + 1;
        if (entry.empty()) continue;
        bool namesOneMachine = entry.find(',') != std::string::npos;
        if (namesOneMachine ? entry == machine : startsWith(machine, entry)) return true;
    }
    return false;
}

int32_t CTAppDescriptor::incomingDebugPort() {
    return cachedInt(m_incomingDebugPort, "incomingDebugPort", &CTAppDescriptor::m_incomingDebugPort);
}

bool CTAppDescriptor::autoOrients() {
    return cachedBool(m_autoOrients, "CTAutoOrients", &CTAppDescriptor::m_autoOrients) != 0;
}

bool CTAppDescriptor::wantsLandscape() {
    return cachedAspectRatio(m_wantsLandscape, "landscape") != 0;
}

bool CTAppDescriptor::wantsPortrait() {
    return cachedAspectRatio(m_wantsPortrait, "portrait") != 0;
}

bool CTAppDescriptor::hasDefaultOrientation() {
    if (m_hasDefaultOrientation == kNotRead)
        m_hasDefaultOrientation = infoValue("UIInterfaceOrientation") != nullptr;
    return m_hasDefaultOrientation != 0;
}

bool CTAppDescriptor::wantsFullScreen() {
    return cachedBool(m_wantsFullScreen, "UIStatusBarHidden", &CTAppDescriptor::m_wantsFullScreen) != 0;
}

bool CTAppDescriptor::exitsOnSuspend() {
    return cachedBool(m_exitsOnSuspend, "UIApplicationExitsOnSuspend", &CTAppDescriptor::m_exitsOnSuspend) !=
           0;
}

bool CTAppDescriptor::resolveURLAgainstRootSWF() {
    return cachedBool(m_resolveURLAgainstRootSWF, "CTResolveURLAgainstRootSWF",
                      &CTAppDescriptor::m_resolveURLAgainstRootSWF) != 0;
}

int32_t CTAppDescriptor::maxSWFMajorVersion() {
    return cachedInt(m_maxSWFMajorVersion, "CTMaxSWFMajorVersion", &CTAppDescriptor::m_maxSWFMajorVersion);
}

int32_t CTAppDescriptor::wantsTextureUploadTracking() {
    return cachedBool(m_wantsTextureUploadTracking, "CTTextureUploadTracking",
                      &CTAppDescriptor::m_wantsTextureUploadTracking);
}

bool CTAppDescriptor::debugMode() {
    return cachedBool(m_debugMode, "DebugMode", &CTAppDescriptor::m_debugMode) != 0;
}

bool CTAppDescriptor::enablePingback() {
    return cachedBool(m_enablePingback, "EnablePingback", &CTAppDescriptor::m_enablePingback) != 0;
}

bool CTAppDescriptor::pushNotificationEnabled() {
    return cachedBool(m_pushNotificationEnabled, "CTPushNotificationEnabled",
                      &CTAppDescriptor::m_pushNotificationEnabled) != 0;
}

// The extension ids are the array's strings; an entry of another kind names no
// extension. The default descriptor's empty list is never the answer: without the key
// there are none.
std::optional<std::vector<std::string>> CTAppDescriptor::extensions() {
    // A stored list, even an empty one, is returned at once. nullopt for a missing or non-array
    // value is not stored, so the next call reads the key again.
    if (m_extensions) return m_extensions;
    const PropertyListValue* value = infoValue("Extensions");
    if (!value || !value->array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const PropertyListValue& entry : *value->array())
        if (entry.string()) ids.push_back(*entry.string());
    m_extensions = std::move(ids);
    return m_extensions;
}

bool CTAppDescriptor::isPadDevice() {
    if (m_isPadDevice == kNotRead) m_isPadDevice = host::UIDevice::currentDevice().model() == "iPad";
    return m_isPadDevice != 0;
}

std::string CTAppDescriptor::deviceModelSuffix() {
    std::string model = host::UIDevice::currentDevice().model();
    if (model == "iPad") return "ipad";
    if (model == "iPhone") return "iphone";
    if (model == "iPod Touch") return "ipod";
    // A name such as "iPhone Simulator" becomes "iphone simulator", so the prefix tests made on
    // this suffix still see an iPhone. The lambda takes unsigned char because tolower is undefined
    // for negative values other than EOF.
    std::transform(model.begin(), model.end(), model.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return model;
}

// The stem names the launch image drawn for this screen: a package may name one per
// device model; otherwise the tall phone screens have stems of their own, and the
// largest two show a landscape image while the status bar is landscape unless the
// package has none.
std::string CTAppDescriptor::launchImageFileBase() {
    std::string suffix = deviceModelSuffix();
    if (auto perModel = infoString("UILaunchImageFile~" + suffix)) return *perModel;
    std::string base = infoString("UILaunchImageFile").value_or("Default");
    int length = screenLength();
    bool phone = startsWith(suffix, "iphone");
    if ((phone || startsWith(suffix, "ipod")) && length == 568) return base + "-568h";
    if (phone && length == 667) return base + "-375w-667h";
    if (phone && (length == 812 || length == 736)) {
        // The landscape stem replaces the package's own base name: a landscape status bar on an
        // 812 point screen gives "Default-Landscape-812h", an upright one with no name set gives
        // "Default-812h". Once m_landscapeImageAbsent is set, the package's base is used whatever
        // the status bar says.
        if (!m_landscapeImageAbsent &&
            isLandscapeInterfaceOrientation(host::UIApplication::sharedApplication().statusBarOrientation()))
            base = "Default-Landscape";
        return base + (length == 812 ? "-812h" : "-414w-736h");
    }
    return base;
}

std::shared_ptr<UIImage> CTAppDescriptor::defaultImage() {
    auto nativeScale = host::UIScreen::mainScreen().nativeScale();
    // A native scale of 2, or an unknown one, fails this test and goes to the plain ".png" name at
    // the end, even on a screen of the right length.
    if (nativeScale && *nativeScale > 2.1 && isLargestPhoneScreen(screenLength())) {
        auto bundle = NSBundle::mainBundle();
        if (bundle && bundle->pathForResource_ofType("Default-Portrait", "png"))
            return UIImage::imageNamed("Default-Portrait.png");
        if (bundle && bundle->pathForResource_ofType("Default-Portrait@2x", "png"))
            return UIImage::imageNamed("Default-Portrait@2x.png");
        if (auto image = UIImage::imageNamed(launchImageFileBase() + "@3x.png")) return image;
        // Setting the flag before asking again is what changes the name: launchImageFileBase now
        // skips its landscape stem. Nothing in this class clears the flag except
        // setLandscapeImageAbsent, so later calls keep to the portrait stem.
        m_landscapeImageAbsent = true;
        return UIImage::imageNamed(launchImageFileBase() + "@3x.png");
    }
    return UIImage::imageNamed(launchImageFileBase() + ".png");
}

// The two largest pads have fixed images of their own whatever the package names.
std::shared_ptr<UIImage> CTAppDescriptor::defaultImageForOrientationSuffix_fallback_doFallback_didFallback(
    const std::string& suffix, const std::optional<std::string>& fallback, bool doFallback,
    LaunchImageFallback* didFallback) {
    *didFallback = LaunchImageFallback::None;
    // With the stem "Default", the suffix "LandscapeLeft" and the fallback "Landscape", the names
    // tried are "Default-LandscapeLeft.png" and then "Default-Landscape.png". didFallback has been
    // written unconditionally, so the caller must pass a real pointer; None also covers the fixed
    // pad images below.
    auto image = UIImage::imageNamed(launchImageFileBase() + "-" + suffix + ".png");
    int length = screenLength();
    if (length == 1112)
        return UIImage::imageNamed(isLandscapeSuffix(suffix) ? "Default-Landscape-1112h@2x.png"
                                                             : "Default-Portrait-1112h@2x.png");
    if (length == 1366)
        return UIImage::imageNamed(isLandscapeSuffix(suffix) ? "IpadPro12inchLandscape.png"
                                                             : "IpadPro12inchPortrait.png");
    if (image || !doFallback) return image;
    if (!fallback) {
        *didFallback = LaunchImageFallback::DefaultImage;
        return defaultImage();
    }
    *didFallback = LaunchImageFallback::FallbackSuffix;
    return UIImage::imageNamed(launchImageFileBase() + "-" + *fallback + ".png");
}

std::shared_ptr<UIImage> CTAppDescriptor::launchImageForIpadPro12inch() {
    // These are device orientations: 0 is unknown and 1 upright portrait. Upside down (2) and
    // lying flat (5 and 6) give null, and currentLaunchImage then tries its other routes.
    switch (host::UIDevice::currentDevice().orientation()) {
        case 0:
        case 1:
            return UIImage::imageNamed("IpadPro12inchPortrait.png");
        case 3:
        case 4:
            return UIImage::imageNamed("IpadPro12inchLandscape.png");
        default:
            return nullptr;
    }
}

std::shared_ptr<UIImage> CTAppDescriptor::launchImageForDescriptorOrientation() {
    auto orientation = infoString("UIInterfaceOrientation");
    if (!orientation) return nullptr;
    std::string suffix = *orientation;
    // "UIInterfaceOrientationLandscapeLeft" becomes "LandscapeLeft". Each pass removes one
    // occurrence and shortens the text, so the loop ends.
    for (size_t at; (at = suffix.find("UIInterfaceOrientation")) != std::string::npos;)
        suffix.erase(at, std::string("UIInterfaceOrientation").size());
    LaunchImageFallback didFallback;
    auto image = defaultImageForOrientationSuffix_fallback_doFallback_didFallback(suffix, std::nullopt, false,
                                                                                  &didFallback);
    if (!image) return nullptr;
    return imageRotatedToOrientation(image, wantsLandscape() ? 3 : 0);
}

// Before system 8 a launch image is drawn turned to the device; from 8 on the system
// turns the screen, and only the largest phones' portrait images need turning.
std::shared_ptr<UIImage> CTAppDescriptor::defaultImageForDeviceOrientation(int64_t deviceOrientation) {
    if (startsWith(deviceModelSuffix(), "ipad")) {
        std::string suffix = "Portrait";
        std::optional<std::string> fallback;
        int32_t rotation = 0;
        // The numbers are device orientations, while the suffixes are interface orientations.
        // UIKit names the two landscapes the opposite way round, since the interface turns against
        // the device, so device 4 (landscape right) takes "LandscapeLeft".
        switch (deviceOrientation) {
            case 4:
                suffix = "LandscapeLeft", fallback = "Landscape", rotation = 2;
                break;
            case 3:
                suffix = "LandscapeRight", fallback = "Landscape", rotation = 3;
                break;
            case 2:
                suffix = "PortraitUpsideDown", fallback = "Portrait", rotation = 1;
                break;
            default:
                break;
        }
        LaunchImageFallback didFallback;
        auto image = defaultImageForOrientationSuffix_fallback_doFallback_didFallback(suffix, fallback, true,
                                                                                      &didFallback);
        // Only the default case passes no fallback, so only there can the result be DefaultImage.
        // The rotation then follows the device's present orientation instead of the argument: 2, 3
        // and 4 give 1, 2 and 3, and other values give 0.
        int64_t current = host::UIDevice::currentDevice().orientation();
        if (current != 1 && didFallback == LaunchImageFallback::DefaultImage)
            rotation = current >= 2 && current <= 4 ? static_cast<int32_t>(current - 1) : 0;
        return systemVersionIsBelow8() ? imageRotatedToOrientation(image, rotation) : image;
    }
    // defaultImage has to run before the checks below, because it may set the
    // m_landscapeImageAbsent flag they read.
    auto image = defaultImage();
    if (systemVersionIsBelow8()) return image;
    if (isLargestPhoneScreen(screenLength())) {
        if (deviceOrientation == 2) return imageRotatedToOrientation(image, 1);
        // The turn is for a portrait image standing in for a missing landscape one; otherwise the
        // image is returned as it is.
        if ((deviceOrientation == 3 || deviceOrientation == 4) && m_landscapeImageAbsent)
            return imageRotatedToOrientation(image, 2);
        return image;
    }
    return imageRotatedToOrientation(image, wantsLandscape() ? 2 : 0);
}

std::shared_ptr<UIImage> CTAppDescriptor::currentLaunchImage() {
    if (!startsWith(deviceModelSuffix(), "ipad")) return defaultImage();
    // A pad tries its sources in order: the fixed image or the plist's orientation, then the
    // device's orientation if the app auto-orients, and last a plain Landscape or Portrait name
    // that may fall back to defaultImage. The first image found wins, so the order is the
    // priority.
    auto image =
        screenLength() == 1366 ? launchImageForIpadPro12inch() : launchImageForDescriptorOrientation();
    if (image) return image;
    int64_t deviceOrientation = host::UIDevice::currentDevice().orientation();
    if (autoOrients()) {
        if (auto turned = defaultImageForDeviceOrientation(deviceOrientation)) return turned;
    }
    LaunchImageFallback didFallback;
    image = defaultImageForOrientationSuffix_fallback_doFallback_didFallback(
        wantsLandscape() ? "Landscape" : "Portrait", std::nullopt, true, &didFallback);
    return imageRotatedToOrientation(image, wantsLandscape() && deviceOrientation == 1 ? 3 : 0);
}

// The copy is made while the lock is held, and no reference to the field leaves it. Each argument
// is locked by itself, so two getters called in a row may see values from different launches.
std::optional<std::vector<std::string>> CTAppDescriptor::args() const {
    std::lock_guard lock(m_launchArgumentsLock);
    return m_args;
}

void CTAppDescriptor::setArgs(std::optional<std::vector<std::string>> args) {
    std::lock_guard lock(m_launchArgumentsLock);
    m_args = std::move(args);
}

std::optional<std::string> CTAppDescriptor::urlToOpen() const {
    std::lock_guard lock(m_launchArgumentsLock);
    return m_urlToOpen;
}

void CTAppDescriptor::setUrlToOpen(std::optional<std::string> url) {
    std::lock_guard lock(m_launchArgumentsLock);
    m_urlToOpen = std::move(url);
}

std::optional<std::string> CTAppDescriptor::annotation() const {
    std::lock_guard lock(m_launchArgumentsLock);
    return m_annotation;
}

void CTAppDescriptor::setAnnotation(std::optional<std::string> annotation) {
    std::lock_guard lock(m_launchArgumentsLock);
    m_annotation = std::move(annotation);
}

std::optional<std::string> CTAppDescriptor::sourceApp() const {
    std::lock_guard lock(m_launchArgumentsLock);
    return m_sourceApp;
}

void CTAppDescriptor::setSourceApp(std::optional<std::string> sourceApp) {
    std::lock_guard lock(m_launchArgumentsLock);
    m_sourceApp = std::move(sourceApp);
}

std::optional<host::PropertyListDictionary> CTAppDescriptor::notificationPayload() const {
    std::lock_guard lock(m_launchArgumentsLock);
    return m_notificationPayload;
}

void CTAppDescriptor::setNotificationPayload(std::optional<host::PropertyListDictionary> payload) {
    std::lock_guard lock(m_launchArgumentsLock);
    m_notificationPayload = std::move(payload);
}

}  // namespace ios
