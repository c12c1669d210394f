#pragma once
// How the application was packaged, answered from the main bundle's Info.plist, and
// the launch arguments of the current start.
//
// A descriptor reads Info.plist lazily, one key per field, and keeps each answer: a
// field still holding `kNotRead` (or no text) has not been read, and the next ask reads
// its key. A key that is absent, or holds a value of another kind than the field
// reads, gives the field its default: the default descriptor's value, which is a
// descriptor filled with every default and never reads Info.plist. A field whose
// default is none keeps reading its key while the key is absent. Main thread only:
// the caches are unsynchronised.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/PropertyList.h"
#include "host/uikit/UIImage.h"

namespace ios {

class CTAppDescriptor {
public:
    // The descriptor namespace: this prefix followed by the descriptor version text.
    static constexpr const char* kDescriptorNamespacePrefix = "urn:glimmerhop:application:";
    static constexpr const char* kDefaultApplicationId = "test.glimmerhop.TestApp";

    // The descriptor of the running application; its defaults are `defaultDescriptor`.
    static CTAppDescriptor& activeDescriptor();
    static CTAppDescriptor& defaultDescriptor();
    // A descriptor over the current main bundle with defaults of its own, as a fresh
    // process would have: what tests read a written bundle through.
    CTAppDescriptor();
    ~CTAppDescriptor();
    CTAppDescriptor(const CTAppDescriptor&) = delete;
    CTAppDescriptor& operator=(const CTAppDescriptor&) = delete;

    std::string initialWindowContent();
    std::string initialWindowTitle();
    std::string version();
    std::string namespaceURI();
    std::string appID();
    std::string renderMode();
    std::optional<std::string> forceRenderModeCPUDevices();
    std::string softKeyboardBehavior();
    std::optional<std::string> debugHost();
    std::string displayMode();
    std::optional<std::string> displayModeExcludedDevices();
    int32_t incomingDebugPort();
    bool initialWindowVisible() const { return false; }
    bool autoOrients();
    bool wantsLandscape();
    bool wantsPortrait();
    bool hasDefaultOrientation();
    bool wantsFullScreen();
    bool exitsOnSuspend();
    bool resolveURLAgainstRootSWF();
    int32_t maxSWFMajorVersion();
    int32_t wantsTextureUploadTracking();
    bool debugMode();
    bool enablePingback();
    bool pushNotificationEnabled();
    std::optional<std::vector<std::string>> extensions();
    bool isPadDevice();

    // "ipad", "iphone", "ipod" for the three model names, else the model in lower case.
    static std::string deviceModelSuffix();
    // The file-name stem of the launch image for this device and screen.
    std::string launchImageFileBase();
    // The launch image for the current screen, portrait; set `landscapeImageAbsent`
    // when the largest phones have no image of their own and the portrait one is taken.
    std::shared_ptr<host::UIImage> defaultImage();
    // How the image for an orientation suffix was found, in `didFallback`.
    enum class LaunchImageFallback : int32_t { None = 0, FallbackSuffix = 1, DefaultImage = 2 };
    std::shared_ptr<host::UIImage> defaultImageForOrientationSuffix_fallback_doFallback_didFallback(
        const std::string& suffix, const std::optional<std::string>& fallback, bool doFallback,
        LaunchImageFallback* didFallback);
    // The image the launch screen shows now.
    std::shared_ptr<host::UIImage> currentLaunchImage();
    static std::shared_ptr<host::UIImage> launchImageForIpadPro12inch();
    std::shared_ptr<host::UIImage> launchImageForDescriptorOrientation();
    std::shared_ptr<host::UIImage> defaultImageForDeviceOrientation(int64_t deviceOrientation);
    bool landscapeImageAbsent() const { return m_landscapeImageAbsent; }
    void setLandscapeImageAbsent(bool absent) { m_landscapeImageAbsent = absent; }

    // Whether a device list names `machine`: the list is split at single blanks (empty
    // entries dropped); an entry with a comma names exactly one machine, an entry
    // without one every machine whose identifier starts with it.
    static bool deviceListNamesMachine(const std::string& deviceList, const std::string& machine);

    // The launch arguments: nothing until the application delegate sets them. Each is
    // read and written whole under the descriptor's lock, so a reader on another thread
    // sees an old or a new value, never a torn one.
    std::optional<std::vector<std::string>> args() const;
    void setArgs(std::optional<std::vector<std::string>> args);
    std::optional<std::string> urlToOpen() const;
    void setUrlToOpen(std::optional<std::string> url);
    std::optional<std::string> annotation() const;
    void setAnnotation(std::optional<std::string> annotation);
    std::optional<std::string> sourceApp() const;
    void setSourceApp(std::optional<std::string> sourceApp);
    std::optional<host::PropertyListDictionary> notificationPayload() const;
    void setNotificationPayload(std::optional<host::PropertyListDictionary> payload);

private:
    static constexpr int32_t kNotRead = -1;
    enum class FilledWith : uint8_t { InfoPlist, Defaults };

    CTAppDescriptor(FilledWith filling, CTAppDescriptor* defaults);
    void fillWithDefaults();

    bool isDefaultDescriptor() const { return m_defaults == this; }
    // Null for the default descriptor, which answers its defaults only.
    const host::PropertyListValue* infoValue(const std::string& key) const;
    std::optional<std::string> infoString(const std::string& key) const;
    std::string cachedString(std::optional<std::string>& field, const char* key,
                             std::optional<std::string> CTAppDescriptor::*defaultField);
    std::optional<std::string> cachedStringWithoutDefault(std::optional<std::string>& field, const char* key);
    int32_t cachedInt(int32_t& field, const char* key, int32_t CTAppDescriptor::*defaultField);
    int32_t cachedBool(int32_t& field, const char* key, int32_t CTAppDescriptor::*defaultField);
    int32_t cachedAspectRatio(int32_t& field, const char* aspectRatio);

    CTAppDescriptor* m_defaults;  // this descriptor itself for the default one
    std::unique_ptr<CTAppDescriptor> m_ownDefaults;

    std::optional<std::string> m_initialWindowContent, m_initialWindowTitle, m_version, m_namespaceURI,
        m_appID, m_renderMode, m_forceRenderModeCPUDevices, m_softKeyboardBehavior, m_debugHost,
        m_displayMode, m_displayModeExcludedDevices;
    int32_t m_incomingDebugPort = kNotRead, m_autoOrients = kNotRead, m_wantsLandscape = kNotRead,
            m_wantsPortrait = kNotRead, m_hasDefaultOrientation = kNotRead, m_wantsFullScreen = kNotRead,
            m_resolveURLAgainstRootSWF = kNotRead, m_maxSWFMajorVersion = kNotRead,
            m_wantsTextureUploadTracking = kNotRead, m_isPadDevice = kNotRead, m_debugMode = kNotRead,
            m_enablePingback = kNotRead, m_pushNotificationEnabled = kNotRead, m_exitsOnSuspend = kNotRead;
    std::optional<std::vector<std::string>> m_extensions;

    mutable std::mutex m_launchArgumentsLock;
    std::optional<std::vector<std::string>> m_args;
    std::optional<std::string> m_urlToOpen, m_annotation, m_sourceApp;
    std::optional<host::PropertyListDictionary> m_notificationPayload;
    bool m_landscapeImageAbsent = false;
};

}  // namespace ios
