#pragma once
// The class object of Camera: its static natives go to the camera helper that the
// player's component factory makes on first use (api/media/CameraCompanion.h), kept
// until the class object goes. Without a helper (a platform with no cameras) there is no
// camera: `getCamera` and `names` answer null, `isSupported` false, and
// `permissionStatus` is the permission service's own answer.

#include <memory>

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CameraCompanion;
}

namespace Quenvar {

class CameraObject;
class String;

class CameraClass : public ClassClosure {
public:
    explicit CameraClass(VTable* classVTable);
    ~CameraClass() override;

    // ----- natives
    ScriptObject* get_names();
    bool get_isSupported();
    CameraObject* getCamera(String* name);
    String* get_permissionStatus();
    void _scanHardware();

private:
    coreplayer::CameraCompanion* companion();

    std::unique_ptr<coreplayer::CameraCompanion> m_companion;
    bool m_askedFactory = false;
};

}  // namespace Quenvar
