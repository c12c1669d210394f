#pragma once
// A player's list of camera instances: the only way scripts reach a camera. It answers
// `Camera.get` and `Camera.getCamera` with the instance for a device, default flag and
// security domain (making one when needed), lists the device names, chooses the default
// camera from the "defaultcamera" setting, forwards rescans to the platform, finds the
// instance behind a legacy Camera object and runs every instance once a tick.
//
// The devices are the platform's (`CoreGlobals::cameraManager`); without a platform list
// there is no camera. The list only grows while the player runs; `destroyAll` (and the
// destructor) destroys every instance. A camera the platform reports gone is destroyed
// only when no instance of any player uses it. Main thread only.

#include <memory>
#include <string>
#include <vector>

namespace avm1 {
class ScriptObject;
}

namespace coreplayer {

class CameraInstance;
class CoreCamera;
class CorePlayer;
class PlatformCameraManager;

class CameraInstanceManager {
public:
    // The index string `getNames` scans with.
    static constexpr const char* kScanAllIndex = "999999";
    static constexpr int32_t kLastDefaultIndex = 9998;

    explicit CameraInstanceManager(CorePlayer& player);
    ~CameraInstanceManager();
    CameraInstanceManager(const CameraInstanceManager&) = delete;
    CameraInstanceManager& operator=(const CameraInstanceManager&) = delete;

    CorePlayer& player() const { return owner; }
    PlatformCameraManager* platform() const;

    // Null (no index) asks for the default camera. Null when no device has the index.
    CameraInstance* getCamera(const std::string* index);
    // Element i is the name of device i; devices whose index string is not a plain
    // decimal number are left out.
    std::vector<std::pair<uint32_t, std::string>> getNames();
    std::string defaultCameraIndex();
    void scanHardware();
    CameraInstance* findCamera(const avm1::ScriptObject* object);
    bool updateAll();
    void destroyAll();
    // The effective security domain new instances belong to.
    const void* currentSecurityDomain() const;

    const std::vector<std::unique_ptr<CameraInstance>>& instances() const { return list; }

private:
    // By an instance of any player of the process.
    static bool isUsed(const CoreCamera* camera);

    CorePlayer& owner;
    std::vector<std::unique_ptr<CameraInstance>> list;  // in creation order
};

// The decimal value of an index string ("0", "12"); -1 for any other text.
int32_t parseCameraIndex(const std::string& text);

}  // namespace coreplayer
